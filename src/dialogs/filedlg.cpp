/*
 * Supplies the name, folder and preview logic behind the raster-file dialogs. A start folder is
 * found by trying candidates in turn and taking the first that exists on disk; the remembered
 * folder behind LastFolder is the only state kept between calls. Filter numbers are 1-based and
 * index the extension list, so name changes and open checks depend on the filter string keeping
 * the list's order. A preview renders the file to a one-bit DIB, then fits that into a pixel
 * buffer already filled with the background.
 */
#include "dialogs/filedlg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "document/docengines.h"
#include "document/docfile.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/drawtables.h"
#include "platform/cfile.h"
#include "platform/dib.h"
#include "platform/filepath.h"
#include "platform/strings.h"

// Label and pattern pairs split by '|' and closed by '||'. The position of a pair is its filter
// index: *.tif is 1, *.cit is 17 and *.* is 18. Reordering pairs without the extension list would
// append the wrong extension to names.
const char* const kOpenFilter =
    "TIFF ﾌｧｲﾙ(*.tif)|*.tif|TIFF ﾌｧｲﾙ(*.tiff)|*.tiff|VarnelquistV4 ﾌｧｲﾙ (*.rvx)|*.rvx|"
    "VarnelquistV3 ﾌｧｲﾙ (*.rvz)|*.rvz|VarnelquistV2 ﾌｧｲﾙ (*.rvd)|*.rvd|CALS G4 ﾌｧｲﾙ (*.cg4)|*.cg4|"
    "G3 ﾌｧｲﾙ(*.g3)|*.g3|G4 ﾌｧｲﾙ (*.g4)|*.g4|BoeingBedmics ﾌｧｲﾙ (*.B4)|*.B4|"
    "RunLenght G4 ﾌｧｲﾙ (*.rnl)|*.rnl|CImageCorp ﾌｧｲﾙ(*.dsi)|*.dsi|"
    "JEDMICS Tiled G4 ﾌｧｲﾙ (*.c4)|*.c4|FileET ﾌｧｲﾙ (*.img)|*.img|PC Paint ﾌｧｲﾙ(*.pcx)|*.pcx|"
    "Image Systems RunLenght ﾌｧｲﾙ (*.rlc)|*.rlc|Fuji/Xerox MMR ﾌｧｲﾙ (*.mmr)|*.mmr|"
    "InterGraph ﾌｧｲﾙ(*.cit)|*.cit|すべてのﾌｧｲﾙ(*.*)|*.*||";

const char* FileListExtension(int n) { return SaveAsExtension(n); }

// ---- where the file dialogs start ---------------------------------------------------------------

namespace {

// Built on first use and kept until the process ends; the reference lets callers replace the value
// as well as read it.
CString& LastFolder() {
    static CString folder;
    return folder;
}

bool IsFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as one; a failed call, as for a
    // missing path, gives false.
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder the path names: itself when it is one, else the folder of the file it names.
std::string FolderOf(const std::string& path) {
    if (path.empty() || IsFolder(path)) return path;
    // A path that does not exist also lands here, so a proposed new file still yields its folder.
    return PathFolder(path);
}

// Without the separator that ends it (the root stays "/").
std::string Trimmed(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

CString FileDialogFolder(const CString& given) {
    const std::string g = Trimmed(FolderOf(given.str()));
    if (g != "/" && IsFolder(g)) return CString(g.c_str());
    // From here on the root is accepted as an answer. The remembered folder is tested again
    // because it may have been removed since.
    const std::string last = LastFolder().str();
    if (IsFolder(last)) return LastFolder();
    if (const CQvelDoc* doc = GetActiveDocument()) {
        const std::string own = Trimmed(PathFolder(doc->GetPathName().str()));
        if (!own.empty() && IsFolder(own)) return CString(own.c_str());
    }
    const char* home = std::getenv("HOME");
    if (home && IsFolder(home)) return CString(Trimmed(home).c_str());
    return CString("/");
}

CString WorkFolderOrDefault(const CString& workFolder) {
    auto withSlash = [](std::string f) {
        if (f.empty() || f.back() != '/') f += '/';
        return CString(f.c_str());
    };
    // This value does not go through FolderOf, so the path of a file is no work folder and falls
    // through to the defaults.
    const std::string given = Trimmed(workFolder.str());
    if (given != "/" && IsFolder(given)) return withSlash(given);
    if (const char* docs = std::getenv("XDG_DOCUMENTS_DIR"); docs && IsFolder(docs))
        return withSlash(docs);
    const char* home = std::getenv("HOME");
    if (home && IsFolder(home)) {
        // The documents folder under its English and its Japanese desktop name.
        for (const char* name : {"/Documents", "/ドキュメント"}) {
            // Trimming keeps a HOME of "/home/u/" from doubling the separator: the result is
            // "/home/u/Documents".
            const std::string docs = Trimmed(home) + name;
            if (IsFolder(docs)) return withSlash(docs);
        }
        return withSlash(home);
    }
    return CString("/");
}

bool HasWildcard(const CString& path) {
    return PathFileName(path.str()).find_first_of("*?") != std::string::npos;
}

void RememberFileFolder(const CString& path) {
    // Only the folder has to exist, not the file: a new name in an existing folder is remembered,
    // one in a missing folder leaves the earlier value.
    const std::string folder = Trimmed(FolderOf(path.str()));
    if (IsFolder(folder)) LastFolder() = folder.c_str();
}

CString LastFileFolder() { return LastFolder(); }

void ForgetFileFolders() { LastFolder().Empty(); }

bool FileHasExtension(const CString& path) {
    const int dot = path.ReverseFind('.');
    if (dot < 0) return false;
    // Five characters hold exactly ".tiff". Otherwise the count after the dot decides: "a.tif"
    // gives 5 - 1 - 1 = 3 and passes, "a.tiff" gives 4 and passes only by its tail.
    CString tail = path.Right(5);
    tail.MakeLower();
    return tail == ".tiff" || path.GetLength() - dot - 1 <= 3;
}

int MatchFileList(const CString& path, int length) {
    for (int n = 1; n <= length && n <= kSaveListLength; ++n) {
        const CString ext = FileListExtension(n);
        if (path.GetLength() >= ext.GetLength() &&
            path.Right(ext.GetLength()).CompareNoCase(ext) == 0)
            return n;
    }
    return 0;
}

// Swaps a listed extension for that of the new filter. With length 17 and index 18 nothing is
// appended: "plan.tif" becomes "plan", and an empty name goes through "*.tif" and "*" back to
// empty. An extension outside the list is not stripped, so the new one follows it.
CString NameForFilterChange(const CString& given, int index, int length) {
    CString name = given.IsEmpty() ? CString("*.tif") : given;
    if (FileHasExtension(name) && MatchFileList(name, length))
        name = name.Left(name.ReverseFind('.'));
    if (index >= 1 && index <= length) name += FileListExtension(index);
    if (name == "*") name = "";
    return name;
}

// Under filter 18 the path itself must carry a listed extension. Under 1 to 17 a listed extension
// of another type is accepted too, and a path without one gets the filter's extension before the
// disk check.
UINT CheckOpenFileName(const CString& path, int index) {
    const bool match = FileHasExtension(path) && MatchFileList(path, kOpenListLength) != 0;
    if (!FileHasExtension(path) && index >= 18) return kMsgBadFileName;
    if (!match && index >= 18) return kMsgBadExtension;
    CString full = path;
    if (!match && index >= 1 && index <= 18) full += FileListExtension(index);
    return CFile::Exists(full) ? 0 : kMsgBadFileName;
}

// ---- preview --------------------------------------------------------------------------------

int PreviewPageCount(const char* path) {
    const int n = GetTiffPageCount(path);
    return n > 0 ? n : 1;
}

namespace {

// An empty extension counts as native, so a file without one is opened as a document.
bool IsNative(const CString& ext) {
    return ext.IsEmpty() || ext.CompareNoCase(".rvx") == 0 || ext.CompareNoCase(".rvz") == 0 ||
           ext.CompareNoCase(".rvd") == 0;
}

// The drawing of the file as a one-bit picture.
bool RenderFile(const char* path, int page, CLayerDib* dib) {
    const CString ext = GetFileExtension(path);
    if (!IsNative(ext)) {
        // The layer is read and drawn on engines of its own, destroyed after it.
        CDocEngines engines;
        const CDocEngineScope bound(engines);
        CRasterLayer layer;
        if (LoadLayerPage(layer, path, page) != 1) return false;
        // Each axis falls back to 200 on its own when its resolution is not positive.
        double x = 0, y = 0;
        layer.GetResolution(&x, &y);
        return RenderLayerDib(layer, x > 0 ? x : 200.0, y > 0 ? y : 200.0, dib) != FALSE;
    }
    // A native drawing opens as a document, unseen, and draws its rasters and elements.
    CQvelDoc doc;
    BOOL opened;
    {
        // The inner block ends this mode before the rendering starts.
        const CNewDocModeScope quiet(1);
        opened = doc.OnOpenDocument(path);
    }
    bool ok = opened && doc.RenderToDib(dib, 7, FALSE, TRUE);
    if (opened) doc.OnCloseDocument();
    return ok;
}

}  // namespace

BOOL MakeFilePreview(const char* path, int page, int width, int height, CPreviewImage* out) {
    const CAppSettings& settings = AppSettings();
    out->width = std::max(width, 0);
    out->height = std::max(height, 0);
    const COLORREF bg = settings.m_ColorTable.m_Background, ink = settings.m_ColorTable.GetColor(0);
    // COLORREF keeps red in the low byte, the preview in the high one: 0x00112233 becomes
    // 0x00332211.
    auto rgb = [](COLORREF c) {
        return static_cast<std::uint32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
    };
    // Filled before the checks, so each FALSE below leaves a plain background. Negative sizes are
    // raised to 0 first because the product is taken in size_t.
    out->pixels.assign(static_cast<std::size_t>(out->width) * static_cast<std::size_t>(out->height),
                       rgb(bg));
    if (!path || !*path || width < 1 || height < 1 || !CFile::Exists(path)) return FALSE;
    CLayerDib dib;
    if (!RenderFile(path, page, &dib)) return FALSE;
    const LONG dw = dib.info.bmiHeader.biWidth;
    const LONG dh = std::abs(dib.info.bmiHeader.biHeight);
    if (dw < 1 || dh < 1) return FALSE;
    const DWORD stride = DibRowStride(dw, 1);
    // One scale for both axes, the picture centred in the area.
    const double scale =
        std::max(static_cast<double>(dw) / width, static_cast<double>(dh) / height);
    // A 1000 x 500 drawing in a 200 x 200 area has scale max(5, 2.5) = 5 and becomes 200 x 100 at
    // offset (0, 50). The minimum of 1 keeps a very narrow drawing visible.
    const int pw = std::max(1, static_cast<int>(dw / scale)),
              ph = std::max(1, static_cast<int>(dh / scale));
    const int ox = (width - pw) / 2, oy = (height - ph) / 2;
    const std::uint32_t inkRgb = rgb(ink);
    // Each preview pixel shows ink when any source pixel under it is ink, so thin lines
    // survive the reduction.
    for (int py = 0; py < ph; ++py) {
        const LONG y0 = static_cast<LONG>(py * scale);
        // The span covers at least one source row even when the drawing is enlarged: at scale
        // 0.25, py 5 gives y0 = 1 and an end of 1, raised to 2. The clamp to dh keeps it inside
        // the bitmap.
        const LONG y1 =
            std::min<LONG>(dh, std::max<LONG>(y0 + 1, static_cast<LONG>((py + 1) * scale)));
        for (int px = 0; px < pw; ++px) {
            const LONG x0 = static_cast<LONG>(px * scale);
            const LONG x1 =
                std::min<LONG>(dw, std::max<LONG>(x0 + 1, static_cast<LONG>((px + 1) * scale)));
            bool hit = false;
            for (LONG y = y0; y < y1 && !hit; ++y) {
                // Bottom-up rows.
                const BYTE* row = dib.bits.data() + static_cast<std::size_t>(dh - 1 - y) * stride;
                // The leftmost pixel is the highest bit: x = 10 tests byte 1 with mask 0x20.
                for (LONG x = x0; x < x1; ++x)
                    if (row[x >> 3] & (0x80 >> (x & 7))) {
                        hit = true;
                        break;
                    }
            }
            if (hit)
                out->pixels[static_cast<std::size_t>(oy + py) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(ox + px)] = inkRgb;
        }
    }
    return TRUE;
}
