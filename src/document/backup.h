#pragma once
// The temporary save and restore of every open drawing: a private backup folder in the
// settings folder holds one native file per document, and "Backup.dat" beside it lists
// them with each document's own path, title, active layer, layer visibility, guideline
// display and modified state.
//
// A save writes a complete new set under file names the previous set does not use and
// only then puts the new "Backup.dat" in place in one step, so that a save that is cut
// short leaves the previous set whole. The restore trusts nothing in "Backup.dat": an
// entry is opened only from a file of the backup folder itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cmdids.h"
#include "platform/types.h"

class CQvelDoc;

inline constexpr char kBackupMagic[] = "VQ_BACKUP_FILE_V40";  // 18 bytes, no terminator
inline constexpr int kBackupMagicSize = 18;
inline constexpr int kBackupPathSize = 260;
inline constexpr int kBackupTitleSize = 256;
// Set to a number n, the save ends the process abruptly after writing n documents (before
// the list is switched): how tests cut a save short. Unset, it does nothing.
inline constexpr char kBackupStopEnv[] = "VARNELQUIST_BACKUP_STOP_AFTER";

struct tagBackupEntry {
    char szSavedPath[kBackupPathSize] = {};
    char szPathName[kBackupPathSize] = {};
    char szTitle[kBackupTitleSize] = {};
    std::int32_t nActiveLayer = 0;
    std::vector<std::int32_t> visible;
    std::int32_t bShowGuides = 0;
    std::int32_t nModified = 0;
};

class CBackupList {
public:
    // What Read found besides the whole entries.
    struct ReadReport {
        BOOL magicOk = FALSE;
        int declared = 0;  // the count the file states
        int damaged = 0;   // entries declared but not read whole (or unreadable)
    };

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    tagBackupEntry& operator[](int i) { return *m_entries[i]; }
    const tagBackupEntry& operator[](int i) const { return *m_entries[i]; }
    tagBackupEntry& Add();
    void RemoveAll() { m_entries.clear(); }

    // The stored form: magic, count, entries.
    std::string Serialize() const;
    // Takes every whole entry of the stored form; FALSE when the magic differs. Entries
    // after the first damaged one (truncated, a string without its terminator, a layer
    // count that cannot be) cannot be found and count as damaged.
    BOOL Parse(const std::string& bytes, ReadReport* report);
    // The file put in place in one step (a temporary file in its folder, flushed, renamed
    // over); FALSE with the old file untouched when any step fails.
    BOOL Write(const char* path) const;
    // FALSE when the file cannot be read or its magic differs.
    BOOL Read(const char* path, ReadReport* report = nullptr);

private:
    std::vector<std::unique_ptr<tagBackupEntry>> m_entries;
};

// settings folder + "Backup" (no trailing '/') and settings folder + "Backup.dat".
std::string GetBackupFolder();
std::string GetBackupListPath();
// The saved file of running number n: backup folder + "/Backup<n>.rvx".
std::string BackupFilePath(int n);
// The running number of a saved file path when it names a file directly inside the
// backup folder as "Backup<n>.rvx" (no link leading out of it), else -1.
int BackupFileNumber(const char* savedPath);

// What the two commands need of the application: its open documents in window order,
// new documents, and the windows that show them.
class CBackupHost {
public:
    virtual ~CBackupHost() = default;
    virtual std::vector<CQvelDoc*> OpenDocuments() = 0;
    // A new, empty document object of the kind the windows show.
    virtual std::unique_ptr<CQvelDoc> MakeDocument() = 0;
    // Gives a restored document its window.
    virtual void ShowDocument(std::unique_ptr<CQvelDoc> doc) = 0;
    // The main window's layer list follows the active document.
    virtual void RefreshLayers() {}
};

// TRUE when some document has a vector element or a layer whose raster is not blank.
BOOL AnyDocumentHasContent(const std::vector<CQvelDoc*>& docs);
// TRUE when a document has this path (any letter case), or for an empty path this title.
BOOL FindOpenDocument(const std::vector<CQvelDoc*>& docs, const char* path, const char* title);
// Enabled rules of the two commands.
BOOL CanBackupSave(CBackupHost& host);
BOOL CanBackupRestore();

// The temporary save (asks first); TRUE when the new set is in place.
BOOL OnBackupSave(CBackupHost& host);
// The restore; the number of documents restored. Entries that cannot be restored are
// skipped and named to the user in one message.
int OnBackupRestore(CBackupHost& host);
