// Opening a document by its file's extension, the hold on an open document's files, and
// the pages of multi-page TIFF files (counted, read one per layer, appended and put in
// place through libtiff and the raster kit).
#include <fcntl.h>
#include <sys/file.h>
#include <tiffio.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <set>

#include "document/dlgservice.h"
#include "document/docengines.h"
#include "document/docfile.h"
#include "document/document.h"
#include "document/tiffwriter.h"
#include "platform/cfile.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "rastkit/rastfile.h"
#include "rastkit/tiffcount.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace {

bool ExtIs(const CString& ext, const char* what) { return ext.CompareNoCase(what) == 0; }

// The first standard paper whose sides both lie within 1 mm of the given ones, else custom.
int FindStandardPaper(LONG longSide, LONG shortSide) {
    for (int paper = 0; paper < kPaperCustom; ++paper) {
        int l = 0, s = 0;
        GetStandardPaperSides(paper, &l, &s);
        if (std::abs(l - longSide) <= 1 && std::abs(s - shortSide) <= 1) return paper;
    }
    return kPaperCustom;
}

// Whole millimetres of a pixel length, cut toward zero and kept within a LONG.
LONG PixelsToMm(double pixels, double dotsPerMm) {
    const double mm = std::trunc(pixels / dotsPerMm);
    if (!(mm > -2147483647.0 && mm < 2147483647.0)) return 0;
    return static_cast<LONG>(mm);
}

// TIFFOpen with the file's messages counted in `messages`, which must outlive the TIFF.
// libtiff's warnings and errors about a file a page operation opens go no further
// (failures are seen in the results), so two documents write pages at once on two threads.
TIFF* OpenTiffCounted(const char* path, const char* mode, int* messages) {
    TIFFOpenOptions* options = rastkit::CountingTiffOptions(messages);
    if (!options) return nullptr;
    TIFF* tif = TIFFOpenExt(path, mode, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// Byte order aware reads and writes of a TIFF's header and IFD links (classic, or BigTIFF
// for reading the chain only).
class TiffLinks {
public:
    explicit TiffLinks(CFile& f) : m_f(f) {}
    // A classic TIFF; with allowBig a BigTIFF too.
    bool Start(bool allowBig = false) {
        std::uint8_t h[4];
        if (m_f.SeekToBegin() != 0 || m_f.Read(h, 4) != 4) return false;
        if (h[0] == 'I' && h[1] == 'I')
            m_swap = false;
        else if (h[0] == 'M' && h[1] == 'M')
            m_swap = true;
        else
            return false;
        const long long version = U16At(2);
        m_big = allowBig && version == 43 && U16At(4) == 8;
        return version == 42 || m_big;
    }
    bool Big() const { return m_big; }
    long long FirstIfd() { return m_big ? U64At(8) : U32At(4); }
    // The entry count of an IFD and where its next-IFD link lies; -1 when unreadable.
    long long LinkOf(long long ifd) {
        const long long count = m_big ? U64At(ifd) : U16At(ifd);
        if (count < 0 || count > 0xFFFF) return -1;
        return m_big ? ifd + 8 + count * 20 : ifd + 2 + count * 12;
    }
    long long NextAt(long long link) { return m_big ? U64At(link) : U32At(link); }
    long long U64At(long long off) {
        std::uint8_t b[8];
        if (m_f.Seek(off, CFile::begin) != off || m_f.Read(b, 8) != 8) return -1;
        unsigned long long v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<unsigned long long>(b[m_swap ? 7 - i : i]) << (8 * i);
        return v > 0x7FFFFFFFFFFFFFFFull ? -1 : static_cast<long long>(v);
    }
    long long U16At(long long off) {
        WORD v = 0;
        if (m_f.Seek(off, CFile::begin) != off || m_f.Read(&v, 2) != 2) return -1;
        if (m_swap) SwapBytes16(&v);
        return v;
    }
    long long U32At(long long off) {
        DWORD v = 0;
        if (m_f.Seek(off, CFile::begin) != off || m_f.Read(&v, 4) != 4) return -1;
        if (m_swap) SwapBytes32(&v);
        return v;
    }
    bool PutU32(long long off, DWORD v) {
        if (m_swap) SwapBytes32(&v);
        return m_f.Seek(off, CFile::begin) == off && m_f.Write(&v, 4);
    }

private:
    CFile& m_f;
    bool m_swap = false;
    bool m_big = false;
};

// Every IFD of a classic TIFF with the position of its next-IFD link; empty when the
// chain is damaged (outside the file or circular).
bool ReadIfdChain(TiffLinks& t, long long length, std::vector<long long>* ifds,
                  std::vector<long long>* links) {
    long long ifd = t.FirstIfd();
    std::set<long long> seen;
    while (ifd != 0) {
        if (ifd < 8 || ifd >= length || ifds->size() > 65535) return false;
        if (!seen.insert(ifd).second) return false;
        const long long link = t.LinkOf(ifd);
        if (link < 0) return false;
        const long long next = t.NextAt(link);
        if (next < 0) return false;
        ifds->push_back(ifd);
        links->push_back(link);
        ifd = next;
    }
    return !ifds->empty();
}

// Whether every page of a TIFF can be reached once: libtiff, asked to add a page to a file
// whose chain loops, walks the loop for ever.
bool TiffChainIsSound(const char* path) {
    CFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone)) return false;
    TiffLinks t(f);
    std::vector<long long> ifds, links;
    return t.Start(true) && ReadIfdChain(t, f.GetLength(), &ifds, &links);
}

// The last page of the file takes the place of page k; the old page k is left unlinked.
bool MoveLastPageTo(const char* path, int k) {
    CFile f;
    if (!f.Open(path, CFile::modeReadWrite)) return false;
    TiffLinks t(f);
    std::vector<long long> ifds, links;
    if (!t.Start() || !ReadIfdChain(t, f.GetLength(), &ifds, &links)) return false;
    const int m = static_cast<int>(ifds.size());
    if (k < 0 || k >= m - 1) return false;
    const DWORD moved = static_cast<DWORD>(ifds[m - 1]);
    const DWORD after = k + 1 < m - 1 ? static_cast<DWORD>(ifds[k + 1]) : 0;
    return t.PutU32(links[m - 1], after) && t.PutU32(links[m - 2], 0) &&
           t.PutU32(k == 0 ? 4 : links[k - 1], moved) && f.Sync();
}

// A 1-bit uncompressed BMP file read by the layer: the raster kit reads no BMP, so the
// picture goes through a single-page TIFF file of our own page writer.
// A file that gives no resolution takes `defaultDpi`.
int LoadLayerBmp(CRasterLayer& layer, const char* path, double defaultDpi) {
    CFile f;
    if (!f.Open(path, CFile::modeRead)) return 0;
    const long long length = f.GetLength();
    std::uint8_t fh[14 + 40];
    if (f.Read(fh, sizeof fh) != sizeof fh || fh[0] != 'B' || fh[1] != 'M') return 0;
    const std::uint8_t* ih = fh + 14;
    const DWORD offBits = le::GetU32(fh + 10), headerSize = le::GetU32(ih);
    const LONG width = static_cast<LONG>(le::GetU32(ih + 4));
    const LONG height = static_cast<LONG>(le::GetU32(ih + 8));
    const WORD bitCount = le::GetU16(ih + 14);
    const DWORD compression = le::GetU32(ih + 16);
    if (headerSize < 40 || bitCount != 1 || compression != BI_RGB || width < 1 ||
        width > kRastFileMaxSide || height == 0 || height < -kRastFileMaxSide ||
        height > kRastFileMaxSide)
        return 0;
    const LONG rows = height < 0 ? -height : height;
    const DWORD stride = DibRowStride(width, 1);
    const long long bytes = static_cast<long long>(stride) * rows;
    // The file must hold every row it declares.
    if (static_cast<long long>(offBits) + bytes > length) return 0;

    CLayerDib dib;
    dib.info.bmiHeader.biWidth = width;
    dib.info.bmiHeader.biHeight = rows;
    dib.info.bmiHeader.biBitCount = 1;
    dib.info.bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
    std::uint8_t palette[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    if (f.Seek(14 + static_cast<long long>(headerSize), CFile::begin) < 0 ||
        f.Read(palette, 8) != 8)
        return 0;
    dib.info.bmiColors[0] = RGBQUAD{palette[0], palette[1], palette[2], 0};
    dib.info.bmiColors[1] = RGBQUAD{palette[4], palette[5], palette[6], 0};
    const double ppmX = static_cast<LONG>(le::GetU32(ih + 24)),
                 ppmY = static_cast<LONG>(le::GetU32(ih + 28));
    dib.bits.resize(static_cast<std::size_t>(bytes));
    if (f.Seek(offBits, CFile::begin) != offBits ||
        f.Read(dib.bits.data(), static_cast<UINT>(bytes)) != bytes)
        return 0;
    f.Close();
    if (height < 0) {
        // Top-down rows become bottom-up.
        for (LONG y = 0; y < rows / 2; ++y)
            std::swap_ranges(dib.bits.begin() + static_cast<long>(y * stride),
                             dib.bits.begin() + static_cast<long>((y + 1) * stride),
                             dib.bits.begin() + static_cast<long>((rows - 1 - y) * stride));
    }
    const double dpiX = ppmX > 0 ? ppmX * 0.0254 : defaultDpi;
    const double dpiY = ppmY > 0 ? ppmY * 0.0254 : defaultDpi;
    const std::string folder = std::filesystem::temp_directory_path().string();
    const CString temp = MakeFolderTempFile(folder.c_str(), "VQB");
    if (temp.IsEmpty()) return 0;
    const int ok = WriteTiffFile(temp, dib.info, dib.bits.data(), std::round(dpiX),
                                 std::round(dpiY), kTiffCompressionG4, FALSE)
                       ? LoadLayerPage(layer, temp, 0)
                       : 0;
    CFile::Remove(temp);
    return ok;
}

// The layer becomes width x height with its content centred, at its own resolutions.
BOOL CentreLayer(CRasterLayer& layer, double width, double height) {
    double w = 0, h = 0, dpiX = 0, dpiY = 0;
    layer.GetSize(&w, &h);
    layer.GetResolution(&dpiX, &dpiY);
    rastImage old = rastCopyImage(layer.m_hRaster);
    if (!old) return FALSE;
    if (!layer.CreateRaster(width, height, dpiX, dpiY) || !layer.m_hRaster) {
        rastFreeImage(old);
        return FALSE;
    }
    const int ox = static_cast<int>(width) / 2 - static_cast<int>(w) / 2;
    const int oy = static_cast<int>(height) / 2 - static_cast<int>(h) / 2;
    const int cols = TPictureColumns(old);
    std::vector<std::int32_t> runs(static_cast<std::size_t>(cols) + 4);
    BOOL ok = TRUE;
    for (int y = 0; ok && y < TPictureRows(old); ++y) {
        const int n = GetRunsTPicture(old, y, 0, cols - 1, runs.data());
        if (n <= 0) continue;
        for (int i = 0; i < 2 * n; ++i) runs[static_cast<std::size_t>(i)] += ox;
        ok = PutRunsTPicture(layer.m_hRaster, y + oy, runs.data(), 1);
    }
    rastFreeImage(old);
    layer.m_bRasterBlank = layer.IsRasterEmpty();
    return ok;
}

}  // namespace


// ---- holds ----------------------------------------------------------------------------------

BOOL CFileHold::Hold(const char* path) {
    Close();
    if (!path || !*path) return FALSE;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FALSE;
    // Only a file nobody else holds is held; the hold then lets others read it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return FALSE;
    }
    m_fd = fd;
    return TRUE;
}

void CFileHold::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void CQvelDoc::LockFiles(const char* path) {
    if (m_bReadOnly) return;
    const CString p = path && *path ? CString(path) : m_strPathName;
    if (p.IsEmpty()) return;
    m_fileLock.Hold(p);
    const CString ext = GetFileExtension(p);
    if (ext.IsEmpty() || ExtIs(ext, ".rvd")) m_companionLock.Hold(ReplaceExtension(p, ".rvr"));
}

void CQvelDoc::UnlockFiles() {
    m_fileLock.Close();
    m_companionLock.Close();
}

// ---- multi-page TIFF --------------------------------------------------------------------------

void SwapBytes32(void* value) {
    auto* b = static_cast<std::uint8_t*>(value);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void SwapBytes16(void* value) {
    auto* b = static_cast<std::uint8_t*>(value);
    std::swap(b[0], b[1]);
}

BOOL IsMultiPageTiff(const CString& path) {
    CFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone)) return FALSE;
    TiffLinks t(f);
    if (!t.Start()) {
        f.Close();
        // Not a classic TIFF header (BigTIFF among others): libtiff counts.
        return GetTiffPageCount(path) > 1;
    }
    const long long ifd = t.U32At(4);
    if (ifd < 8) return FALSE;
    const long long count = t.U16At(ifd);
    if (count < 0) return FALSE;
    const long long next = t.U32At(ifd + 2 + count * 12);
    return next > 0;
}

int GetTiffPageCount(const char* path) {
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return 0;
    const int pages = rastTiffPageCount(f);
    std::fclose(f);
    return pages;
}

BOOL AppendTiffPage(const char* path, const CLayerDib& dib, double xDpi, double yDpi,
                    int* messages) {
    int counted = 0;
    int& count = messages ? *messages : counted;
    count = 0;
    const BITMAPINFOHEADER& bh = dib.info.bmiHeader;
    if (bh.biBitCount != 1 || bh.biWidth < 1 || bh.biHeight < 1) return FALSE;
    const std::uint32_t w = static_cast<std::uint32_t>(bh.biWidth),
                        h = static_cast<std::uint32_t>(bh.biHeight);
    const DWORD stride = DibRowStride(bh.biWidth, 1);
    if (dib.bits.size() < static_cast<std::size_t>(stride) * h) return FALSE;
    // A set bit is white when palette entry 1 is the light one.
    const RGBQUAD& c1 = dib.info.bmiColors[1];
    const bool oneIsWhite = c1.rgbRed > 128 && c1.rgbGreen > 128 && c1.rgbBlue > 128;

    TIFF* tif = OpenTiffCounted(path, "a", &count);
    if (!tif) return FALSE;
    bool ok =
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w) &&
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h) && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) &&
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     oneIsWhite ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE) &&
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h) &&
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(xDpi)) &&
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(yDpi)) &&
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<BYTE> row((w + 7) / 8);
    for (std::uint32_t y = 0; ok && y < h; ++y) {
        // The DIB is bottom-up.
        const BYTE* src = dib.bits.data() + static_cast<std::size_t>(h - 1 - y) * stride;
        std::memcpy(row.data(), src, row.size());
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    if (ok) ok = TIFFWriteDirectory(tif) != 0;
    TIFFClose(tif);
    return ok ? TRUE : FALSE;
}

int PutPageIntoTiff(const char* target, const CLayerDib& dib, double xDpi, double yDpi,
                    CDialogService* dialogs) {
    // A chain that loops or leaves the file is refused before anything is written.
    if (!TiffChainIsSound(target)) return -1;
    const int pages = GetTiffPageCount(target);
    if (pages < 1) return -1;
    // Without a dialog service the page is added, which keeps every page there was.
    const std::optional<int> chosen =
        dialogs ? dialogs->ChooseSavePage(target, pages) : std::optional<int>(pages);
    if (!chosen) return 0;
    const int where = *chosen;
    if (where < 0 || where > pages) return 0;

    // The file is changed as a copy beside it and put in place in one step.
    CString folder;
    CQvelDoc::GetFolderOfPath(target, folder);
    const CString copy = MakeFolderTempFile(folder, "VAR");
    if (copy.IsEmpty()) return -1;
    const bool ok = CopyFileContents(target, copy) && AppendTiffPage(copy, dib, xDpi, yDpi) &&
                    (where == pages || MoveLastPageTo(copy, where)) && SyncFile(copy) &&
                    ReplaceFileWith(copy, target);
    if (!ok) {
        CFile::Remove(copy);
        return -1;
    }
    return 1;
}

BOOL CQvelDoc::SaveMultiPageTiff(const char* path) {
    for (int i = 1; i < m_nLayerCount; ++i) {
        m_nActiveLayer = i;
        CLayerDib dib;
        if (!RenderLayerDib(m_pLayers[i], m_dDpiX, m_dDpiY, &dib)) return FALSE;
        if (!AppendTiffPage(path, dib, m_dDpiX, m_dDpiY)) return FALSE;
    }
    return TRUE;
}

BOOL CQvelDoc::LoadMultiPageTiff(const char* path, const int* colours) {
    int n = GetTiffPageCount(path);
    if (n < 1) return FALSE;
    if (n > kMaxLayers) {
        // A document holds at most 64 layers; the pages after them are not read.
        MessageBoxId(kMsgTooManyLayers, MB_ICONEXCLAMATION);
        n = kMaxLayers;
    }
    // Every page ends up at the largest page's size: the total is checked against the open
    // budget from the pages' headers before any of them is read.
    double largestW = 0, largestH = 0;
    for (int r = 0; r < n; ++r) {
        double w = 0, h = 0;
        if (!ReadDeclaredPageSize(path, r, &w, &h)) return FALSE;
        largestW = std::max(largestW, w);
        largestH = std::max(largestH, h);
    }
    if (!FitsOpenBudget(m_settings.m_nOpenMemoryMb, n, largestW, largestH)) return FALSE;
    m_pLayers = std::make_unique<CRasterLayer[]>(static_cast<std::size_t>(n));
    m_nLayerCount = n;
    m_nActiveLayer = 0;
    double maxW = 0, maxH = 0;
    for (int r = 0; r < n; ++r) {
        CRasterLayer& layer = m_pLayers[r];
        if (!LoadLayerPage(layer, path, r, Engines().conversion.State().threads)) return FALSE;
        double w = 0, h = 0;
        layer.GetSize(&w, &h);
        if (r == 0) {
            layer.GetResolution(&m_dDpiX, &m_dDpiY);
            maxW = w;
            maxH = h;
        } else {
            maxW = std::max(maxW, w);
            maxH = std::max(maxH, h);
        }
        layer.m_nColor = colours ? colours[r] : (r % 7) * 2;
    }
    for (int r = 0; r < n; ++r) {
        CRasterLayer& layer = m_pLayers[r];
        double w = 0, h = 0;
        layer.GetSize(&w, &h);
        if (w == maxW && h == maxH) continue;
        // Smaller pages are centred on the largest.
        if (!CentreLayer(layer, maxW, maxH)) return FALSE;
    }
    return TRUE;
}

// ---- opening ------------------------------------------------------------------------------------

BOOL CQvelDoc::OnOpenDocument(const char* path) {
    const CDocEngineScope bound(*this);
    if (!path || !*path) return FALSE;
    const CString given = path;
    // A save of a pair of files killed while it put them in place is finished first, so
    // that the open sees one version of both.
    {
        CString folder;
        GetFolderOfPath(given, folder);
        TidyFolder(folder);
    }
    // A file that is not there is told as missing, not as data that cannot be read.
    if (!CFile::Exists(given)) {
        MessageBoxUtf8(std::string("ファイルが見つかりません\n") + given.str(), MB_ICONERROR);
        return FALSE;
    }
    const CString ext = GetFileExtension(given);
    bool loadAll = false;
    int page = 0;
    bool readOnly = IsFileHeldElsewhere(given) != 0;

    if (ext.IsEmpty() || ExtIs(ext, ".rvd") || ExtIs(ext, ".rvr")) {
        const CString companion = ReplaceExtension(given, ExtIs(ext, ".rvd") ? ".rvr" : ".rvd");
        if (CFile::Exists(companion) && IsFileHeldElsewhere(companion)) readOnly = true;
    } else if ((ExtIs(ext, ".tif") || ExtIs(ext, ".tiff")) && IsMultiPageTiff(given)) {
        if (NewDocMode() == 1) {
            loadAll = true;
        } else if (MessageBoxId(kMsgReadAllPagesPrompt, MB_YESNO | MB_ICONWARNING) == IDYES) {
            loadAll = true;
        } else {
            // The page-specified reading: the user picks the page.
            const int pages = GetTiffPageCount(given);
            const std::optional<int> picked =
                m_pDialogs ? m_pDialogs->ChooseOpenPage(given, pages) : std::nullopt;
            const int chosen = picked ? *picked : -1;
            if (chosen < 0 || chosen >= pages) {
                m_bOpenFailureReported = 0;
                return FALSE;
            }
            page = chosen;
        }
    }

    // A quiet open (the conversions) only reads the file: it is taken write-protected
    // without asking.
    if (readOnly && NewDocMode() == 1) {
        m_bReadOnly = 1;
    } else if (readOnly) {
        const CString text = GetFileTitlePart(given) + " " + LoadStringCp932(kMsgInUseElsewhere);
        if (MessageBoxCp932(text, MB_YESNO | MB_ICONWARNING) != IDYES) return FALSE;
        m_bReadOnly = 1;
    }

    BOOL ok;
    const bool native =
        ext.IsEmpty() || ExtIs(ext, ".rvx") || ExtIs(ext, ".rvz") || ExtIs(ext, ".rvd");
    if (native) {
        m_pLayers = std::make_unique<CRasterLayer[]>(1);
        m_nLayerCount = 1;
        m_nActiveLayer = 0;
        ok = ExtIs(ext, ".rvd") || ext.IsEmpty() ? LoadRvd(given) : LoadRvx(given);
    } else {
        if (loadAll) {
            ok = LoadMultiPageTiff(given, nullptr);
        } else {
            m_pLayers = std::make_unique<CRasterLayer[]>(1);
            m_nLayerCount = 1;
            m_nActiveLayer = 0;
            ok = ExtIs(ext, ".bmp") || ExtIs(ext, ".dib")
                     ? LoadLayerBmp(m_pLayers[0], given, m_settings.m_dDefaultResolution)
                     : LoadLayerPage(m_pLayers[0], given, page);
            if (ok)
                m_pLayers[0].GetResolution(&m_dDpiX, &m_dDpiY);
            else if (page == 0)
                ok = LoadMultiPageTiff(given, nullptr);
        }
        if (ok) {
            for (int i = 0; i < m_nLayerCount; ++i) {
                CString name;
                name.Format("LAYER%d", i + 1);
                m_pLayers[i].SetName(name);
            }
        } else {
            MessageBoxId(kMsgCannotReadRaster, MB_ICONERROR);
        }
    }

    // A file that cannot be read opens nothing: a drawing made in its place would take
    // its name, and a later Save would overwrite it.
    if (!ok) {
        m_bReadOnly = 0;
        return FALSE;
    }

    // A raster without a usable resolution is taken at the default one.
    if (!(std::isfinite(m_dDpiX) && m_dDpiX > 0)) m_dDpiX = m_settings.m_dDefaultResolution;
    if (!(std::isfinite(m_dDpiY) && m_dDpiY > 0)) m_dDpiY = m_settings.m_dDefaultResolution;
    double w = 0, h = 0;
    ActiveLayer()->GetSize(&w, &h);
    UpdateDotsPerMm();
    m_sizePaper = CPaperSize{PixelsToMm(w, m_dDotsPerMmX), PixelsToMm(h, m_dDotsPerMmY)};
    m_nPaper = kPaperCustom;
    m_nOrientation = 1;
    if (m_sizePaper.cx < m_sizePaper.cy && w < h) {
        std::swap(m_sizePaper.cx, m_sizePaper.cy);
        m_nOrientation = 0;
    }
    m_nPaper = FindStandardPaper(m_sizePaper.cx, m_sizePaper.cy);
    SendViewsReset();
    StartDefaultSelection();
    if (m_dSurveyOriginX == 0.0 && m_dSurveyOriginY == 0.0 && m_dSurveyAngle == 0.0 &&
        m_bSurveyFlip == 0)
        ResetSurvey();

    SetPathName(given, TRUE);
    LockFiles(given);
    return TRUE;
}
