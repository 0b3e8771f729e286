/*
 * Keeps the application's shared state on disk and converts page values between the settings, the
 * document and the dialogs. The temporary folder is guarded by a file lock held from
 * PrepareTempFolder to ReleaseTempFolder, so that several running instances can share it and only
 * one that is alone empties it. The recent-file list lives in memory and is written back to the
 * settings after each change. Page values go from PageSetupSource through PageSetupToDialog to the
 * dialog, and return through PageSetupFromDialog to ApplyPageSetup. The remaining functions check
 * new-drawing margins, name and serialize program starts, and write the desktop's registration
 * files.
 */
#include "document/appcore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "document/docfile.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "platform/cfile.h"
#include "platform/msgbox.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace {

// The leading dot matters: EmptyFolder skips such names, so the lock file survives the emptying.
// If it were deleted, a later instance would lock a new file and not notice the instances still
// holding the old one.
constexpr char kInUseMark[] = ".inuse";

// The process's temporary folder: where every document's work files go (empty: the
// settings folder's "Temp"), and the lock the process holds on it while it runs.
// Process-wide: one folder per run, shared with the other instances through the lock.
struct TempFolder {
    std::string work;
    // Descriptor of the open lock file; -1 while no lock is held.
    int lock = -1;
};
TempFolder g_tempFolder;

constexpr char kRecentSection[] = "Recent File List";

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---- the temporary work folder ---------------------------------------------------------------

std::string GetTempFolder() { return GetSettingsFolder() + "Temp"; }

void SetLayerWorkFolder(const char* folder) { g_tempFolder.work = folder ? folder : ""; }

// Until a folder has been set, or after it was set to null, the answer is the default temporary
// folder.
std::string GetLayerWorkFolder() {
    return g_tempFolder.work.empty() ? GetTempFolder() : g_tempFolder.work;
}

std::string MakeTempPath(const char* name) { return GetTempFolder() + "/" + (name ? name : ""); }

BOOL EmptyFolder(const char* folder) {
    if (!folder || !IsFolder(folder)) return FALSE;
    std::error_code ec;
    // With the error code passed in, an unreadable folder gives an empty loop instead of an
    // exception. Removal errors are ignored too, so TRUE means only that the folder exists.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code ignored;
        if (!entry.is_directory(ignored)) fs::remove(entry.path(), ignored);
    }
    return TRUE;
}

BOOL PrepareTempFolder() {
    // A lock left from an earlier call is dropped first. Locks of this kind belong to the open
    // descriptor, so the process's own old shared lock would refuse the exclusive one tried below.
    ReleaseTempFolder();
    const std::string folder = GetTempFolder();
    std::error_code ec;
    if (!IsFolder(folder)) fs::create_directories(folder, ec);
    // The folder is looked at again instead of trusting the error code, so one that another
    // instance made in the meantime counts as success.
    if (!IsFolder(folder)) return FALSE;
    SetLayerWorkFolder(folder.c_str());
    // Close-on-exec keeps child programs from inheriting the descriptor, which would hold the lock
    // after this process has ended.
    g_tempFolder.lock = ::open((folder + "/" + kInUseMark).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (g_tempFolder.lock < 0) {
        EmptyFolder(folder.c_str());
        return TRUE;
    }
    // Alone: whatever lies there is left over from an earlier run.
    if (::flock(g_tempFolder.lock, LOCK_EX | LOCK_NB) == 0) EmptyFolder(folder.c_str());
    ::flock(g_tempFolder.lock, LOCK_SH);
    // From here the lock is meant to be shared: an instance that was alone has turned its
    // exclusive lock into a shared one, and one that was not alone has joined the others.
    return TRUE;
}

void ReleaseTempFolder() {
    // Without a lock there is nothing to release, so a second call does nothing.
    if (g_tempFolder.lock < 0) return;
    // The last user of the folder empties it.
    if (::flock(g_tempFolder.lock, LOCK_EX | LOCK_NB) == 0) EmptyFolder(GetTempFolder().c_str());
    ::close(g_tempFolder.lock);
    g_tempFolder.lock = -1;
}

// ---- the recent-file list -----------------------------------------------------------------------

void CRecentFileList::Load() {
    m_paths.clear();
    // An empty key is skipped without ending the loop: File1 and File3 filled with File2 empty
    // load as two neighbouring entries.
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const CString v = SettingsRead(kRecentSection, ("File" + std::to_string(i)).c_str());
        if (!v.IsEmpty()) m_paths.emplace_back(v.c_str());
    }
}

BOOL CRecentFileList::Save() const {
    CSettingsSaver writes;
    // All the keys are written, not just the filled ones. After Remove the list is one shorter,
    // and the key of the former last entry has to be handled too.
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const std::string key = "File" + std::to_string(i);
        SettingsWrite(kRecentSection, key.c_str(),
                      i <= GetSize() ? m_paths[static_cast<size_t>(i - 1)].c_str() : nullptr);
    }
    return writes.Done();
}

BOOL CRecentFileList::Add(const char* path) {
    if (!path || !*path) return FALSE;
    // The path is copied before the list changes, because the argument may point into an entry of
    // this very list, which the erase below would invalidate.
    const std::string p = path;
    // Paths are compared byte for byte, so two spellings that differ in case stay separate
    // entries.
    std::erase(m_paths, p);
    m_paths.insert(m_paths.begin(), p);
    if (GetSize() > kRecentFileCount) m_paths.resize(kRecentFileCount);
    return Save();
}

void CRecentFileList::Remove(int index) {
    if (index < 0 || index >= GetSize()) return;
    m_paths.erase(m_paths.begin() + index);
    Save();
}

std::string CRecentFileList::MenuText(int i) const {
    if (i < 0 || i >= GetSize()) return {};
    std::string p = (*this)[i];
    constexpr size_t kMax = 60;
    if (p.size() > kMax) {
        // Keep the file name and the start of the path; cut at a '/'.
        const size_t name = p.rfind('/');
        // Works in bytes. For a path of 80 whose last '/' is at 60, the name part takes 20 and the
        // head may reach 60 - 20 - 3 = 37. With a '/' found at 30 the text becomes 31 + 3 + 20 =
        // 54. A name part of 50 or more is still kept whole, with a head of about 10.
        const size_t keepHead = name != std::string::npos && p.size() - name < kMax - 10
                                    ? kMax - (p.size() - name) - 3
                                    : 10;
        size_t head = p.rfind('/', keepHead);
        if (head == std::string::npos || head == 0) head = keepHead;
        p = p.substr(0, head + 1) + "..." + p.substr(name != std::string::npos ? name : 0);
    }
    // The ampersand makes the digit the menu's access key; entries count from 1 in the menu and
    // from 0 in the list.
    std::string text("&");
    text += std::to_string(i + 1);
    text += ' ';
    return text + p;
}

CRecentFileList& RecentFiles() {
    // Built on first use and shared by all callers; it stays empty until Load or Add is called on
    // it.
    static CRecentFileList list;
    return list;
}

void AddToApplicationRecentFiles(const char* path) { RecentFiles().Add(path); }

// ---- page set-up --------------------------------------------------------------------------------

CPageSetupValues PageSetupToDialog(const CPageSetupMm& mm, BOOL inch) {
    CPageSetupValues v;
    v.inch = inch;
    v.orientation = mm.orientation;
    // 210 mm becomes 21000 in hundredths of a millimetre, or 8268 in thousandths of an inch.
    const auto units = [inch](double millimetres) {
        return inch ? static_cast<int>(std::lround(millimetres * 1000.0 / 25.4))
                    : static_cast<int>(std::lround(millimetres * 100.0));
    };
    v.paperWidth = units(mm.width);
    v.paperHeight = units(mm.height);
    // The fraction is cut before the conversion: a margin of 12.7 mm goes in as 12 mm, which is
    // 1200, or 472 in inch units.
    for (int i = 0; i < 4; ++i) v.margins[i] = units(std::trunc(mm.margins[i]));
    return v;
}

CPageSetupMm PageSetupFromDialog(const CPageSetupValues& v) {
    CPageSetupMm mm;
    mm.orientation = v.orientation;
    // The inverse of the conversion in PageSetupToDialog. 8268 thousandths of an inch give 210.007
    // mm, which rounds back to 210.
    const auto millimetres = [&v](int units) {
        return v.inch ? static_cast<double>(units) * 25.4 / 1000.0
                      : static_cast<double>(units) / 100.0;
    };
    mm.width = static_cast<int>(std::lround(millimetres(v.paperWidth)));
    mm.height = static_cast<int>(std::lround(millimetres(v.paperHeight)));
    // Hundredths of a millimetre come back as whole millimetres, as they went in;
    // thousandths of an inch to the nearest one.
    for (int i = 0; i < 4; ++i)
        mm.margins[i] = v.inch ? std::round(millimetres(v.margins[i])) : v.margins[i] / 100;
    return mm;
}

CPageSetupMm PageSetupSource(const CAppSettings& settings, const CQvelDoc* doc) {
    CPageSetupMm mm;
    if (doc) {
        mm.orientation = doc->m_nOrientation;
        // The drawing's own page, long side first as the custom sides are kept.
        mm.width = std::max(doc->m_sizePaper.cx, doc->m_sizePaper.cy);
        mm.height = std::min(doc->m_sizePaper.cx, doc->m_sizePaper.cy);
        for (int i = 0; i < 4; ++i) mm.margins[i] = doc->m_dMargin[i];
        return mm;
    }
    const CPaperSettings& p = settings.m_PaperSettings;
    mm.orientation = p.m_nOrientation;
    int l = 0, s = 0;
    // A paper found in the table gives its own sides; otherwise the custom sides from the settings
    // are used.
    if (GetStandardPaperSides(p.m_nPaper, &l, &s)) {
        mm.width = l;
        mm.height = s;
    } else {
        mm.width = p.m_nWidth;
        mm.height = p.m_nHeight;
    }
    mm.margins[0] = p.m_dMarginLeft;
    mm.margins[1] = p.m_dMarginTop;
    mm.margins[2] = p.m_dMarginRight;
    mm.margins[3] = p.m_dMarginBottom;
    return mm;
}

BOOL ApplyPageSetup(CAppSettings& settings, CQvelDoc* doc, const CPageSetupMm& mm, BOOL save) {
    // The page is stored as a custom paper even if its sides match a table size, so the sides
    // given here are the ones that count.
    if (doc) {
        doc->m_nPaper = kPaperCustom;
        doc->m_nCustomWidth = mm.width;
        doc->m_nCustomHeight = mm.height;
        doc->m_nOrientation = mm.orientation;
        for (int i = 0; i < 4; ++i) doc->m_dMargin[i] = mm.margins[i];
    }
    // Without a document the settings are the only place for the choice, so they are changed even
    // when nothing is to be saved to disk.
    if (!doc || save) {
        CPaperSettings& p = settings.m_PaperSettings;
        p.m_nPaper = kPaperCustom;
        p.m_nWidth = mm.width;
        p.m_nHeight = mm.height;
        p.m_nOrientation = mm.orientation;
        p.m_dMarginLeft = mm.margins[0];
        p.m_dMarginTop = mm.margins[1];
        p.m_dMarginRight = mm.margins[2];
        p.m_dMarginBottom = mm.margins[3];
    }
    BOOL ok = TRUE;
    // A failed write does not undo anything: the document and the settings in memory keep the new
    // values, and only the return value tells the caller.
    if (save && !SavePaperSettings(settings)) {
        MessageBoxId(kMsgCannotSave, MB_ICONERROR);
        ok = FALSE;
    }
    // The views are reset last, after the document has all its new page values.
    if (doc) doc->SendViewsReset();
    return ok;
}

// ---- new drawing ----------------------------------------------------------------------------------

void NewDocumentPage(const CNewDocumentValues& v, int* width, int* height) {
    // The custom sides are set first and stay in use unless the table lookup replaces them. Sides
    // of 297 and 210 give a page 297 wide in landscape and 210 wide in portrait.
    int l = v.customWidth, s = v.customHeight;
    GetStandardPaperSides(v.paper, &l, &s);
    *width = v.orientation == 1 ? l : s;
    *height = v.orientation == 1 ? s : l;
}

UINT CheckNewDocumentMargins(const CNewDocumentValues& v) {
    int w = 0, h = 0;
    NewDocumentPage(v, &w, &h);
    // Margins that exactly fill the page are refused too: 100 + 110 on a width of 210 leaves
    // nothing. The width is tested first, so only its message appears when both directions fail.
    if (v.margins[0] + v.margins[2] >= w) return kMsgMarginsTooWide;
    if (v.margins[1] + v.margins[3] >= h) return kMsgMarginsTooHigh;
    return 0;
}

// ---- one running instance ----------------------------------------------------------------------

std::string SingleInstanceName() {
    // A short digest of the settings folder keeps the name within a socket path's limit.
    const std::string& folder = GetSettingsFolder();
    std::uint32_t h = 2166136261u;
    // The unsigned loop variable keeps bytes above 127 from being sign-extended, and the 32-bit
    // product wraps by definition. Instances find each other only if they all compute the same
    // name, so a change here separates them from those still running.
    for (unsigned char c : folder) h = (h ^ c) * 16777619u;
    char buf[96];
    std::snprintf(buf, sizeof buf, "VarnelquistVer1001ZqwOrvik-%u-%08x",
                  static_cast<unsigned>(::getuid()), h);
    return buf;
}

int LockInstanceStart() {
    const std::string path = GetSettingsFolder() + ".instance.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // Waits here until another start in progress has released the lock. The file itself stays
    // behind; only the lock on it counts.
    if (::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void UnlockInstanceStart(int lock) {
    // Closing the descriptor releases the lock, as does the end of the process. A handle of -1
    // from a failed LockInstanceStart is accepted.
    if (lock >= 0) ::close(lock);
}

// ---- the desktop's file types ---------------------------------------------------------------------

int RegisterShellFileTypes(const char* executable) {
    const char* env = std::getenv("XDG_DATA_HOME");
    std::string data;
    if (env && *env) {
        data = env;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return 0;
        data = std::string(home) + "/.local/share";
    }
    // A file already there is never touched, so the user's changes to it survive and later starts
    // count 0. A folder that cannot be made shows up as a failed write.
    const auto writeIfMissing = [](const std::string& path, const std::string& text) {
        std::error_code ec;
        if (fs::exists(path, ec)) return 0;
        fs::create_directories(fs::path(path).parent_path(), ec);
        return WriteFileReplacing(path.c_str(), text.data(), text.size(), ".vq") ? 1 : 0;
    };
    // The desktop entry's Exec quotes the program's path by its rules.
    std::string exec;
    for (const char* p = executable ? executable : "varnelquist"; *p; ++p) {
        if (*p == '"' || *p == '`' || *p == '$' || *p == '\\') exec += '\\';
        // A percent sign starts a field code in an Exec line, so one that belongs to the path is
        // doubled: "100%" is written as "100%%".
        if (*p == '%') exec += '%';
        exec += *p;
    }
    const std::string desktop =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Varnelquist\n"
        "Comment=スキャン図面のベクタ変換と編集\n"
        "Exec=\"" +
        exec +
        "\" %F\n"
        "MimeType=application/x-varnelquist;\n"
        "Terminal=false\n"
        "Categories=Graphics;Engineering;\n";
    // The type name here must match the MimeType line of the desktop entry, which is how the file
    // patterns lead to the program.
    const std::string mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-varnelquist\">\n"
        "    <comment>Varnelquist ファイル</comment>\n"
        "    <glob pattern=\"*.rvx\"/>\n"
        "    <glob pattern=\"*.rvz\"/>\n"
        "    <glob pattern=\"*.rvd\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    return writeIfMissing(data + "/applications/varnelquist.desktop", desktop) +
           writeIfMissing(data + "/mime/packages/varnelquist.xml", mime);
}
