/*
 * Saves all open drawings as a numbered set of copies with a list file, and restores them from it.
 * OnBackupSave writes the copies under numbers the present list does not use, then replaces the
 * list, and only then deletes files the new list does not name; this order keeps the old set
 * usable until the new one is complete. OnBackupRestore reads the list, skips drawings that are
 * already open and rebuilds the rest with their path, title, layer state and modified state.
 * CBackupList turns the entries into bytes and back, counting damaged ones instead of giving up on
 * the file. BackupFileNumber decides for both commands which paths belong to the set.
 */
#include "document/backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "document/convdriver.h"
#include "document/docfile.h"
#include "document/document.h"
#include "platform/cfile.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// An entry is not even tried when fewer bytes than this are left.
constexpr int kEntryFixedSize = 792;
// A list file larger than this is no list of ours.
constexpr long long kMaxListBytes = 64ll << 20;

// Fills exactly the given size and always ends in a zero, cutting longer text. In a field of 8,
// "abc" becomes 3 bytes and 5 zeros, while a text of 9 keeps 7 bytes and one zero.
void PutFixed(std::string& out, const char* s, int size) {
    const size_t n = strnlen(s, static_cast<size_t>(size) - 1);
    out.append(s, n);
    out.append(static_cast<size_t>(size) - n, '\0');
}

// Lowest byte first, whatever the machine's own order: 258 is written as 2, 1, 0, 0. The unsigned
// copy makes the shifts well defined for negative values.
void PutI32(std::string& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Reads the list's bytes in order. The position never passes the end, so Left cannot wrap around.
// It refers to the caller's string without copying it, so that string must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string& b) : m_b(b) {}
    size_t Left() const { return m_b.size() - m_pos; }
    bool I32(std::int32_t* v) {
        if (Left() < 4) return false;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= std::uint32_t(static_cast<unsigned char>(m_b[m_pos + i])) << (8 * i);
        *v = static_cast<std::int32_t>(u);
        m_pos += 4;
        return true;
    }
    // A zero-terminated string in a fixed field; false without its terminator.
    bool Fixed(char* out, int size) {
        if (Left() < static_cast<size_t>(size)) return false;
        const char* p = m_b.data() + m_pos;
        const void* nul = std::memchr(p, 0, static_cast<size_t>(size));
        m_pos += static_cast<size_t>(size);
        // The position has already moved past the field, so a string without its terminator spoils
        // this entry but leaves the next field where it is expected.
        if (!nul) return false;
        std::memcpy(out, p, static_cast<size_t>(size));
        return true;
    }
    void Skip(size_t n) { m_pos += std::min(n, Left()); }

private:
    const std::string& m_b;
    size_t m_pos = 0;
};

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Does not follow links, unlike IsFolder: a symbolic link is not a regular file here, wherever it
// leads.
bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Paths and titles of documents are in the local encoding, which is UTF-8 here.
std::string Utf8Of(const char* local) { return local ? local : ""; }

// The abrupt end that tests ask for, after n documents of a save.
void MaybeStopForTest(int written) {
    const char* env = std::getenv(kBackupStopEnv);
    if (!env || !*env) return;
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    // Text that does not start with a number asks for nothing. The signal used below cannot be
    // caught, so the process ends with no clean-up at all, as in a real crash.
    if (end == env || n != written) return;
    ::kill(::getpid(), SIGKILL);
}

}  // namespace

// ---- the list -------------------------------------------------------------------------------

tagBackupEntry& CBackupList::Add() {
    // Each entry is allocated separately, so the returned reference stays valid when the vector
    // grows.
    m_entries.push_back(std::make_unique<tagBackupEntry>());
    return *m_entries.back();
}

// The order and sizes of the fields must match Parse exactly, because the format has no field
// names or entry lengths to recover by.
std::string CBackupList::Serialize() const {
    std::string out(kBackupMagic, kBackupMagicSize);
    PutI32(out, GetCount());
    for (const auto& e : m_entries) {
        PutFixed(out, e->szSavedPath, kBackupPathSize);
        PutFixed(out, e->szPathName, kBackupPathSize);
        PutFixed(out, e->szTitle, kBackupTitleSize);
        PutI32(out, e->nActiveLayer);
        PutI32(out, static_cast<std::int32_t>(e->visible.size()));
        for (std::int32_t v : e->visible) PutI32(out, v);
        PutI32(out, e->bShowGuides);
        PutI32(out, e->nModified);
    }
    return out;
}

BOOL CBackupList::Parse(const std::string& bytes, ReadReport* report) {
    ReadReport r;
    RemoveAll();
    if (bytes.size() < static_cast<size_t>(kBackupMagicSize) ||
        bytes.compare(0, kBackupMagicSize, kBackupMagic, kBackupMagicSize) != 0) {
        if (report) *report = r;
        return FALSE;
    }
    r.magicOk = TRUE;
    Reader in(bytes);
    in.Skip(kBackupMagicSize);
    std::int32_t n = 0;
    // A missing or negative count leaves no entry to look for and is reported as one damaged item.
    if (!in.I32(&n) || n < 0) n = 0, r.damaged = 1;
    r.declared = n;
    // The declared count is only an upper limit for the loop and reserves no memory, so an absurd
    // number ends at the first entry that does not fit.
    for (std::int32_t i = 0; i < n; ++i) {
        auto e = std::make_unique<tagBackupEntry>();
        bool ok = in.Left() >= static_cast<size_t>(kEntryFixedSize);
        bool strings = ok;
        if (ok) {
            strings = in.Fixed(e->szSavedPath, kBackupPathSize);
            // The read stands before the && on purpose: the field must be consumed even when an
            // earlier string was bad, or the rest of the entry would be read from the wrong place.
            strings = in.Fixed(e->szPathName, kBackupPathSize) && strings;
            strings = in.Fixed(e->szTitle, kBackupTitleSize) && strings;
        }
        std::int32_t m = 0;
        // The layer count is checked before it sizes anything, and the bytes for all flags and the
        // two closing numbers must be there: 3 layers need 3 * 4 + 8 = 20. The reads in the block
        // below therefore cannot fail.
        ok = ok && in.I32(&e->nActiveLayer) && in.I32(&m) && m >= 0 && m <= kMaxLayers &&
             in.Left() >= static_cast<size_t>(m) * 4 + 8;
        if (ok) {
            e->visible.resize(static_cast<size_t>(m));
            for (std::int32_t& v : e->visible) in.I32(&v);
            in.I32(&e->bShowGuides);
            in.I32(&e->nModified);
        }
        if (!ok) {
            // The rest cannot be found: every entry from here on is lost.
            r.damaged += n - i;
            break;
        }
        if (!strings) {
            // Only the strings were bad, so the reader already stands at the next entry and just
            // this one is dropped.
            ++r.damaged;
            continue;
        }
        m_entries.push_back(std::move(e));
    }
    if (report) *report = r;
    // TRUE means the file was recognised, not that it was whole; the caller has to look at the
    // damaged count.
    return TRUE;
}

BOOL CBackupList::Write(const char* path) const {
    const std::string bytes = Serialize();
    return WriteFileReplacing(path, bytes.data(), bytes.size(), "VQL");
}

BOOL CBackupList::Read(const char* path, ReadReport* report) {
    // The list and the report are cleared before the file is opened, so a failed read never leaves
    // older entries behind.
    RemoveAll();
    if (report) *report = ReadReport();
    CFile f;
    if (!f.Open(path, CFile::modeRead)) return FALSE;
    const long long size = f.GetLength();
    // The size is checked before the buffer is allocated; within the limit it also fits the UINT
    // used for reading.
    if (size < 0 || size > kMaxListBytes) return FALSE;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0 && f.Read(bytes.data(), static_cast<UINT>(size)) != static_cast<UINT>(size))
        return FALSE;
    return Parse(bytes, report);
}

// ---- paths ----------------------------------------------------------------------------------

std::string GetBackupFolder() { return GetSettingsFolder() + "Backup"; }
// The list lies beside the backup folder, not in it, so the clean-up after a save does not come
// across it.
std::string GetBackupListPath() { return GetSettingsFolder() + "Backup.dat"; }

std::string BackupFilePath(int n) {
    return GetBackupFolder() + "/Backup" + std::to_string(n) + ".rvx";
}

// The inverse of BackupFilePath, and strict: a path that function would not produce gives -1.
// Deleting and restoring both rely on this to stay within the set.
int BackupFileNumber(const char* savedPath) {
    if (!savedPath || !*savedPath) return -1;
    const std::string p = savedPath;
    const std::string folder = GetBackupFolder() + "/";
    if (p.compare(0, folder.size(), folder) != 0) return -1;
    const std::string name = p.substr(folder.size());
    if (name.size() < 11 || name.size() > 20 || name.compare(0, 6, "Backup") != 0 ||
        name.compare(name.size() - 4, 4, ".rvx") != 0)
        return -1;
    // The prefix takes 6 characters and the extension 4, so "Backup12.rvx" with 12 characters
    // leaves the 2 digits "12". Demanding digits alone also rules out a further '/' or "..". Nine
    // digits at most fit an int, and refusing leading zeros leaves one name for each number.
    const std::string digits = name.substr(6, name.size() - 10);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    // The folder itself must be the real one, not a link that leads elsewhere.
    struct stat st;
    if (::lstat(GetBackupFolder().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    return std::stoi(digits);
}

// ---- commands -------------------------------------------------------------------------------

BOOL AnyDocumentHasContent(const std::vector<CQvelDoc*>& docs) {
    for (const CQvelDoc* d : docs) {
        if (!d) continue;
        // One drawing element or one raster layer that is not blank, in any document, is enough.
        if (!d->IsListEmpty(TRUE)) return TRUE;
        for (int i = 0; i < d->m_nLayerCount && d->m_pLayers; ++i)
            if (!d->m_pLayers[i].IsRasterBlank()) return TRUE;
    }
    return FALSE;
}

BOOL FindOpenDocument(const std::vector<CQvelDoc*>& docs, const char* path, const char* title) {
    // A drawing with a path is recognised by the path alone, ignoring case; the title counts only
    // when the entry has no path.
    const bool byPath = path && *path;
    for (const CQvelDoc* d : docs) {
        if (!d) continue;
        if (byPath ? d->GetPathName().CompareNoCase(path) == 0
                   : title && d->GetTitle() == CString(title))
            return TRUE;
    }
    return FALSE;
}

BOOL CanBackupSave(CBackupHost& host) { return AnyDocumentHasContent(host.OpenDocuments()); }

// Tests only that the list file is there; whether it can be read shows in the restore itself.
BOOL CanBackupRestore() { return IsRegularFile(GetBackupListPath()); }

BOOL OnBackupSave(CBackupHost& host) {
    if (MessageBoxId(kMsgBackupPrompt, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return FALSE;
    CWaitCursor wait;
    const std::string folder = GetBackupFolder();
    if (!IsFolder(folder)) {
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    // The numbers of the set now in place stay untouched until the new list replaces it.
    std::set<int> inUse;
    {
        CBackupList old;
        if (old.Read(GetBackupListPath().c_str()))
            for (int i = 0; i < old.GetCount(); ++i)
                if (const int n = BackupFileNumber(old[i].szSavedPath); n >= 0) inUse.insert(n);
    }

    CBackupList list;
    // The number moves on only after a successful save and skips those in use. With 0 and 1 in the
    // old set, two drawings become 2 and 3, and the next save can use 0 and 1 again.
    int number = 0, written = 0;
    bool allWritten = true;
    for (CQvelDoc* doc : host.OpenDocuments()) {
        // A document without layers gets no entry and does not count as a failure.
        if (!doc || doc->m_nLayerCount < 1) continue;
        while (inUse.count(number)) ++number;
        const std::string saved = BackupFilePath(number);
        // Remembered so that it can be put back after the save and recorded in the entry, whatever
        // the save does to it.
        const int active = doc->m_nActiveLayer;
        doc->UnlockFiles();
        doc->m_bBackupBusy = 1;
        const BOOL ok = doc->SaveRvx(saved.c_str());
        doc->m_bBackupBusy = 0;
        // The lock is taken again before the result is looked at, so a failed save also leaves the
        // drawing locked as it should be for further work.
        doc->LockFiles(nullptr);
        doc->m_nActiveLayer = active;
        if (!ok) {
            // No entry: the list never names a file that does not hold this drawing.
            allWritten = false;
            continue;
        }
        tagBackupEntry& e = list.Add();
        std::snprintf(e.szSavedPath, sizeof e.szSavedPath, "%s", saved.c_str());
        std::snprintf(e.szPathName, sizeof e.szPathName, "%s", doc->GetPathName().c_str());
        std::snprintf(e.szTitle, sizeof e.szTitle, "%s", doc->GetTitle().c_str());
        e.nActiveLayer = active;
        for (int i = 0; i < doc->m_nLayerCount; ++i)
            e.visible.push_back(doc->m_pLayers[i].m_bVisible);
        e.bShowGuides = *doc->GetShowGuideFlag();
        // Kept as a number, not as yes or no, because the restore tells several modified states
        // apart.
        e.nModified = doc->IsModified();
        ++number;
        MaybeStopForTest(++written);
    }
    // When not one drawing could be written the previous set stays: an empty list in its
    // place would only lose it. The writer has told the user of each failure.
    if (list.GetCount() == 0 && !allWritten) return FALSE;
    // This is the moment the sets change over. A stop before it leaves the old list and its files
    // intact; a stop after it leaves only surplus files, which a later save removes.
    const BOOL switched = list.Write(GetBackupListPath().c_str());
    if (!switched) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        return FALSE;
    }
    // The new set is in place: files of the old one, and of saves that were cut short, go.
    std::set<std::string> keep;
    for (int i = 0; i < list.GetCount(); ++i) keep.insert(list[i].szSavedPath);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string p = entry.path().string();
        // Files in the folder whose names are not of the backup pattern are left alone.
        if (BackupFileNumber(p.c_str()) >= 0 && !keep.count(p)) CFile::Remove(p.c_str());
    }
    if (allWritten) MessageBoxId(kMsgBackupDone, MB_ICONINFORMATION);
    // FALSE after a partial failure, although the new set is in place for the drawings that could
    // be written.
    return allWritten ? TRUE : FALSE;
}

int OnBackupRestore(CBackupHost& host) {
    CBackupList list;
    CBackupList::ReadReport report;
    BOOL read;
    {
        CWaitCursor wait;
        read = list.Read(GetBackupListPath().c_str(), &report);
    }
    // An empty list is treated like a missing one only if nothing was damaged. With damaged items
    // the function goes on, so that they are reported at the end.
    if (!read || (list.GetCount() == 0 && report.damaged == 0)) {
        MessageBoxUtf8("復帰できません\n未保存です", MB_ICONERROR);
        return 0;
    }
    std::vector<std::string> lost;  // UTF-8 names of the entries not restored
    if (report.damaged > 0)
        lost.push_back("Backup.dat の壊れた項目 " + std::to_string(report.damaged) + " 件");
    int restored = 0;
    {
        CWaitCursor wait;
        for (int i = 0; i < list.GetCount(); ++i) {
            const tagBackupEntry& e = list[i];
            // A drawing already open is left as the user has it and counts neither as restored nor
            // as lost. The open documents are asked for again at each entry.
            if (FindOpenDocument(host.OpenDocuments(), e.szPathName, e.szTitle)) continue;
            // The title names the drawing in the message; the path stands in when the title is
            // empty.
            const char* name = e.szTitle[0] ? e.szTitle : e.szPathName;
            // Only a file of the backup folder itself is ever opened.
            if (BackupFileNumber(e.szSavedPath) < 0 || !IsRegularFile(e.szSavedPath)) {
                lost.push_back(Utf8Of(name));
                continue;
            }
            std::unique_ptr<CQvelDoc> doc = host.MakeDocument();
            if (doc) doc->m_bBackupBusy = 1;
            // If no document can be made at all, trying the other entries is pointless, so the
            // loop ends. Those restored so far stay open.
            if (!doc || !doc->OnNewDocument()) {
                MessageBoxUtf8("復帰できません\nバックアップファイルを開けません", MB_ICONERROR);
                break;
            }
            // A copy that cannot be read is left out: a new drawing bound to the saved
            // path would overwrite the user's file at the next Save.
            doc->m_bOpenFailureReported = 0;
            if (!doc->OnOpenDocument(e.szSavedPath) || doc->m_nLayerCount < 1) {
                doc->m_bOpenFailureReported = 0;
                doc->OnCloseDocument();
                lost.push_back(Utf8Of(name));
                continue;
            }
            // Unlocking comes before the path is changed, and the new lock is taken on the user's
            // own file instead of the backup copy.
            doc->UnlockFiles();
            // A drawing never saved stays without a path: its title as a path would be a
            // relative name that a later Save writes into whatever folder is current.
            doc->SetPathName(e.szPathName, FALSE);
            doc->SetTitle(e.szTitle);
            if (e.szPathName[0]) doc->LockFiles(e.szPathName);
            // The list may not match the file: active layer 5 in a drawing of 3 layers falls back
            // to layer 0.
            doc->m_nActiveLayer =
                e.nActiveLayer >= 0 && e.nActiveLayer < doc->m_nLayerCount ? e.nActiveLayer : 0;
            // Only layers that have both a flag and a place in the drawing are set; further layers
            // keep the visibility they got when the file was opened.
            const int flags = std::min<int>(doc->m_nLayerCount, static_cast<int>(e.visible.size()));
            for (int l = 0; l < flags; ++l) doc->m_pLayers[l].m_bVisible = e.visible[l] ? 1 : 0;
            *doc->GetShowGuideFlag() = e.bShowGuides ? 1 : 0;
            // Set after the path, title and layers, so that it decides the final state. A number
            // outside the known range counts as modified.
            doc->SetModifiedFlag(e.nModified >= kDocSaved && e.nModified <= kDocRasterOnly
                                     ? e.nModified
                                     : kDocModified);
            // From here on the drawing is the user's: its saves go on the recent list.
            doc->m_bBackupBusy = 0;
            // Ownership passes to the host here, so the document must not be used through this
            // pointer afterwards.
            host.ShowDocument(std::move(doc));
            ++restored;
        }
    }
    host.RefreshLayers();
    // The losses are collected and shown in one message after the loop, instead of stopping the
    // user at each entry. Neither the list nor the copies are deleted, so the restore can be run
    // again.
    if (!lost.empty()) {
        std::string text = "復帰できません\nバックアップファイルを開けません";
        for (const std::string& n : lost) text += "\n" + n;
        MessageBoxUtf8(text, MB_ICONERROR);
    }
    return restored;
}
