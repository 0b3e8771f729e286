#pragma once
// The application's own files and rules, free of any window: the temporary work folder
// and its in-use mark, the recent-file list, the page set-up values, the single-instance
// name and the desktop's file-type registration.
#include <string>
#include <vector>

#include "platform/cmdids.h"
#include "platform/types.h"
#include "settings/settings.h"

// ---- the temporary work folder ---------------------------------------------------------------
// settings folder + "Temp". Its in-use mark is a shared lock (flock) on the file ".inuse"
// inside it: the first run to take it empties the folder; the last to leave empties it
// again. A run that ended abruptly leaves no mark behind (its lock died with it).
std::string GetTempFolder();
// Forms the folder (created when missing) and points the raster layers' work files into
// it; FALSE when the folder cannot be made.
BOOL PrepareTempFolder();
void ReleaseTempFolder();
// Removes every entry of the folder whose name does not begin with '.' (sub-folders
// stay); FALSE when the folder does not exist.
BOOL EmptyFolder(const char* folder);
// temporary work folder + "/" + name.
std::string MakeTempPath(const char* name);

// ---- the recent-file list -----------------------------------------------------------------------
// Eight paths, the last opened first, kept in the settings INI (section "Recent File List",
// keys "File1" to "File8") as soon as they change.
inline constexpr int kRecentFileCount = 8;
class CRecentFileList {
public:
    void Load();
    BOOL Save() const;
    // Puts the path first (an entry of the same path moves; the ninth drops off) and saves
    // the list: FALSE, and the user told, when it could not be saved.
    BOOL Add(const char* path);
    void Remove(int index);
    int GetSize() const { return static_cast<int>(m_paths.size()); }
    const std::string& operator[](int i) const { return m_paths[static_cast<size_t>(i)]; }
    // The menu text of entry i: "&n " and the path, shortened in the middle when long.
    std::string MenuText(int i) const;

private:
    std::vector<std::string> m_paths;
};
// The application's list; every path a document takes (open, Save As) joins it, except
// while the temporary save or restore runs.
CRecentFileList& RecentFiles();
// Adds to that list: the main window's recent-file hook (CCommandUi::recentFile).
void AddToApplicationRecentFiles(const char* path);

// ---- page set-up --------------------------------------------------------------------------------
// The page set-up dialog's values in its own units: hundredths of a millimetre, or
// thousandths of an inch when the display unit is inch.
struct CPageSetupValues {
    BOOL inch = FALSE;
    int paperWidth = 0, paperHeight = 0;
    int margins[4] = {};  // left, top, right, bottom
    int orientation = 1;  // 0 portrait, 1 landscape
};
// The paper in mm (width and height as set up), the orientation and margins in mm.
struct CPageSetupMm {
    int width = 0, height = 0;
    int orientation = 1;
    double margins[4] = {};
};
// Into the dialog: the paper and orientation, each margin cut to whole millimetres.
CPageSetupValues PageSetupToDialog(const CPageSetupMm& mm, BOOL inch);
// Out of the dialog: everything in millimetres, whatever unit the dialog used (margins
// and paper to whole millimetres).
CPageSetupMm PageSetupFromDialog(const CPageSetupValues& v);
// The page set-up's source: the document's page when there is one, else the defaults
// of `settings`.
CPageSetupMm PageSetupSource(const struct CAppSettings& settings, const class CQvelDoc* doc);
// Takes the dialog's choice. save: the Save button, which also makes the values the
// defaults of `settings` and writes "paper.ini" (FALSE when that write failed, after message
// kMsgCannotSave).
BOOL ApplyPageSetup(struct CAppSettings& settings, class CQvelDoc* doc, const CPageSetupMm& mm,
                    BOOL save);

// ---- new drawing ----------------------------------------------------------------------------------
// The page of the new-drawing values as it lies (width, height in mm): a table paper by
// its orientation, a custom one from its two sides (customWidth is the width in landscape).
void NewDocumentPage(const struct CNewDocumentValues& v, int* width, int* height);
// The new-drawing dialog's check: 0 when the margins leave paper, else the message to show
// (kMsgMarginsTooWide: left and right margins cover the width; kMsgMarginsTooHigh: top and
// bottom the height).
UINT CheckNewDocumentMargins(const CNewDocumentValues& v);

// ---- one running instance ----------------------------------------------------------------------
// The name of the local socket of the running instance: the registered message, the user
// and the settings folder (one instance per settings folder, which it owns).
std::string SingleInstanceName();
// Start-ups of one settings folder take turns (an exclusive lock on ".instance.lock" in the
// settings folder) from the look for a running instance until the new one listens, so that
// two programs started together never both become the running one. The lock's handle,
// -1 when it cannot be had (the start goes on unguarded).
int LockInstanceStart();
void UnlockInstanceStart(int lock);

// ---- the desktop's file types ---------------------------------------------------------------------
// Writes the desktop entry "varnelquist.desktop" (applications/) and the MIME type
// "application/x-varnelquist" of the native extensions (mime/packages/varnelquist.xml)
// under $XDG_DATA_HOME (else ~/.local/share), each only when missing. The number of files
// written.
int RegisterShellFileTypes(const char* executable);
