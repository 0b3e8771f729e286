// The native document files: .rvx and .rvz (a private part followed by one TIFF page
// per layer, so that the whole file is also a multi-page TIFF), and the oldest .rvd with
// its raster companion .rvr. Also the file helpers the open and save share: folders,
// extensions, temporary files and putting a finished file in place.
//
// A file is never written in place: the writers fill a temporary file in the target's
// folder, flush it to the disk and rename it over the target in one step, so that a
// failure at any point leaves the old file as it was.
#include "document/docfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/document.h"
#include "document/tiffwriter.h"
#include "platform/cfile.h"
#include "platform/filepath.h"
#include "platform/filereplace.h"
#include "platform/msgbox.h"
#include "platform/parallel.h"
#include "platform/strings.h"
#include "rastkit/rastfile.h"
#include "settings/settings.h"

int NewDocMode() { return CommandUi().newDocMode; }

CNewDocModeScope::CNewDocModeScope(int mode)
    : m_ui(CommandUi()), m_saved(std::exchange(m_ui.newDocMode, mode)) {}

CNewDocModeScope::~CNewDocModeScope() { m_ui.newDocMode = m_saved; }

namespace {

BOOL Fail(UINT id) {
    MessageBoxId(id, MB_ICONERROR);
    return FALSE;
}

// The two names of the contour layers that the map-mode conversion writes (CP932).
const char kMainContourName[] = "\x8e\xe5\x8b\xc8\x90\xfc\x83\x8c\x83\x43\x83\x84";  // 主曲線レイヤ
const char kIndexContourName[] =
    "\x8c\x76\x8b\xc8\x90\xfc\x83\x8c\x83\x43\x83\x84";  // 計曲線レイヤ

// The largest side a layer may declare, as the raster files may.
constexpr double kMaxSide = static_cast<double>(kRastFileMaxSide);

bool SaneDpi(double dpi) { return std::isfinite(dpi) && dpi > 0.0; }
bool SaneSide(double side) { return std::isfinite(side) && side >= 1.0 && side <= kMaxSide; }

// ---- the stored header of .rvx and .rvz --------------------------------------------------

struct LayeredHeader {
    DWORD version = 0;
    DWORD firstPage = 0;
    DWORD flags = 0;
    double dpiX = 0, dpiY = 0, width = 0, height = 0;
    LONG scaleNum = 1, scaleDen = 1;
    LONG count = 0;
    LONG colours[kMaxLayers] = {};
    bool survey = false;  // the survey fields follow the colour table
    LONG surveyX = 0, surveyY = 0;
    double originX = 0, originY = 0, angle = 0;
    LONG flip = 0, gridX = 0, gridY = 0, shown = 0;
};

void PackLayeredHeader(const LayeredHeader& h, std::uint8_t* b) {
    b[0] = 'I';
    b[1] = 'I';
    le::PutU16(b + 2, 42);
    le::PutU32(b + 4, 8);
    le::PutU32(b + 8, h.version);
    le::PutU32(b + 12, h.flags);
    le::PutF64(b + 16, h.dpiX);
    le::PutF64(b + 24, h.dpiY);
    le::PutF64(b + 32, h.width);
    le::PutF64(b + 40, h.height);
    le::PutU32(b + 48, static_cast<DWORD>(h.scaleNum));
    le::PutU32(b + 52, static_cast<DWORD>(h.scaleDen));
    le::PutU32(b + 56, static_cast<DWORD>(h.count));
    for (int i = 0; i < kMaxLayers; ++i)
        le::PutU32(b + 60 + 4 * i, static_cast<DWORD>(h.colours[i]));
    if (!h.survey) return;
    le::PutU32(b + 316, static_cast<DWORD>(h.surveyX));
    le::PutU32(b + 320, static_cast<DWORD>(h.surveyY));
    le::PutF64(b + 324, h.originX);
    le::PutF64(b + 332, h.originY);
    le::PutF64(b + 340, h.angle);
    le::PutU32(b + 348, static_cast<DWORD>(h.flip));
    le::PutU32(b + 352, static_cast<DWORD>(h.gridX));
    le::PutU32(b + 356, static_cast<DWORD>(h.gridY));
    le::PutU32(b + 360, static_cast<DWORD>(h.shown));
}

void UnpackLayeredHeader(const std::uint8_t* b, bool survey, LayeredHeader* h) {
    auto i32 = [&](int off) { return static_cast<LONG>(le::GetU32(b + off)); };
    h->firstPage = le::GetU32(b + 4);
    h->version = le::GetU32(b + 8);
    h->flags = le::GetU32(b + 12);
    h->dpiX = le::GetF64(b + 16);
    h->dpiY = le::GetF64(b + 24);
    h->width = le::GetF64(b + 32);
    h->height = le::GetF64(b + 40);
    h->scaleNum = i32(48);
    h->scaleDen = i32(52);
    h->count = i32(56);
    for (int i = 0; i < kMaxLayers; ++i) h->colours[i] = i32(60 + 4 * i);
    h->survey = survey;
    if (!survey) return;
    h->surveyX = i32(316);
    h->surveyY = i32(320);
    h->originX = le::GetF64(b + 324);
    h->originY = le::GetF64(b + 332);
    h->angle = le::GetF64(b + 340);
    h->flip = i32(348);
    h->gridX = i32(352);
    h->gridY = i32(356);
    h->shown = i32(360);
}

DWORD ContentFlags(const CQvelDoc& doc) {
    DWORD flags = 0;
    if (doc.m_elements.GetCount() > 0) flags |= kRvFlagVectors;
    for (int i = 0; i < doc.m_nLayerCount; ++i)
        if (!doc.m_pLayers[i].IsRasterBlank()) flags |= kRvFlagRaster;
    return flags;
}

// Deselects before writing. A step recorded over the old selection cannot be taken back
// once it is gone, so a change of the selection also ends the undo step; the views are
// redrawn.
void ClearSelectionForWrite(CQvelDoc& doc) {
    if (doc.ClearSelection(FALSE)) {
        doc.m_undo.Reset();
        doc.UpdateAllViews();
    }
}

// A new temporary file in the target's folder, or the message and an empty name.
CString TempInFolderOf(const char* target) {
    CString folder;
    CQvelDoc::GetFolderOfPath(target, folder);
    CString temp = MakeFolderTempFile(folder, "VAR");
    if (temp.IsEmpty()) Fail(kMsgCannotSave);
    return temp;
}

// ---- .rvx and .rvz writer -----------------------------------------------------------------

BOOL WriteLayeredFile(CQvelDoc& doc, const char* path, bool rvz) {
    if (!path || !*path || doc.m_nLayerCount < 1 || !doc.m_pLayers) return FALSE;
    ClearSelectionForWrite(doc);

    LayeredHeader h;
    h.version = rvz ? kRvzVersion : kRvxVersion;
    h.flags = ContentFlags(doc);
    h.dpiX = doc.m_dDpiX;
    h.dpiY = doc.m_dDpiY;
    doc.ActiveLayer()->GetSize(&h.width, &h.height);
    h.scaleNum = doc.m_nScaleNum;
    h.scaleDen = doc.m_nScaleDen;
    h.count = doc.m_nLayerCount;
    for (int i = 0; i < doc.m_nLayerCount && i < kMaxLayers; ++i)
        h.colours[i] = doc.m_pLayers[i].m_nColor;
    const int headerSize = rvz ? kRvzHeaderSize : kRvxHeaderSize;
    if (!rvz) {
        h.survey = true;
        h.surveyX = doc.m_nSurveyOffsetX;
        h.surveyY = doc.m_nSurveyOffsetY;
        h.originX = doc.m_dSurveyOriginX;
        h.originY = doc.m_dSurveyOriginY;
        h.angle = doc.m_dSurveyAngle;
        h.flip = doc.m_bSurveyFlip;
        h.gridX = doc.m_nGridX;
        h.gridY = doc.m_nGridY;
        h.shown = doc.m_bSurveyShown;
    }

    const CString temp = TempInFolderOf(path);
    if (temp.IsEmpty()) return FALSE;
    CFile f;
    if (!f.Open(temp, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        CFile::Remove(temp);
        return Fail(kMsgCannotSave);
    }
    auto fileError = [&]() {
        f.Close();
        CFile::Remove(temp);
        return Fail(kMsgCannotSave);
    };

    le::Writer w;
    w.Zeros(kRvxHeaderSize);
    PackLayeredHeader(h, w.bytes().data());
    w.bytes().resize(static_cast<std::size_t>(headerSize));
    for (int i = 0; i < doc.m_nLayerCount; ++i) {
        const char* name = doc.m_pLayers[i].GetName();
        const std::size_t n = strnlen(name, CRasterLayer::kNameBytes);
        w.U16(static_cast<std::uint16_t>(n));
        w.Bytes(name, n);
    }
    if (!f.Write(w.bytes().data(), static_cast<UINT>(w.bytes().size()))) return fileError();
    if (h.flags & kRvFlagVectors) {
        const BOOL ok = rvz ? doc.m_elements.WriteOld(&f) : doc.m_elements.Write(&f);
        if (!ok) return fileError();
    }

    // The first page begins right after the private part.
    const long long first = f.GetPosition();
    if (first < 0 || first > 0xFFFFFFFFLL) return fileError();
    if (f.Seek(4, CFile::begin) != 4 || !f.WriteU32(static_cast<DWORD>(first)) || f.SeekToEnd() < 0)
        return fileError();

    BOOL result = TRUE;
    for (int i = 0; i < doc.m_nLayerCount; ++i) {
        doc.m_nActiveLayer = i;
        const long long at = f.GetPosition();
        if (at < 0 || at > 0xFFFFFFFFLL) return fileError();
        CLayerDib dib;
        if (!RenderLayerDib(doc.m_pLayers[i], doc.m_dDpiX, doc.m_dDpiY, &dib)) return fileError();
        DWORD link = static_cast<DWORD>(at);
        result = WriteTiffPage(f, link, dib.info, dib.bits.data(), doc.m_dDpiX, doc.m_dDpiY,
                               kTiffCompressionG4, FALSE);
        if (!result) {
            // The page writer has told the user.
            f.Close();
            CFile::Remove(temp);
            return FALSE;
        }
        const long long end = f.GetPosition();
        if (end < 0 || end > 0xFFFFFFFFLL) return fileError();
        const DWORD next = i + 1 < doc.m_nLayerCount ? static_cast<DWORD>(end) : 0;
        if (f.Seek(link, CFile::begin) != link || !f.WriteU32(next) || f.SeekToEnd() < 0)
            return fileError();
    }

    if (!f.Sync() || !f.Close()) return fileError();
    if (!ReplaceFileWith(temp, path)) {
        CFile::Remove(temp);
        return Fail(kMsgCannotSave);
    }
    return result;
}

// ---- .rvx and .rvz reader -------------------------------------------------------------------

// Reads the private part and the pages of a file whose version has been read; the file is
// positioned anywhere. rvz: the older vector block.
BOOL ReadLayeredFile(CQvelDoc& doc, CFile& f, const char* path, int headerSize, bool rvz) {
    const long long length = f.GetLength();
    std::uint8_t b[kRvxHeaderSize] = {};
    if (f.SeekToBegin() != 0 ||
        f.Read(b, static_cast<UINT>(headerSize)) != static_cast<UINT>(headerSize)) {
        f.Close();
        return Fail(kMsgBadRvxHeader);
    }
    LayeredHeader h;
    UnpackLayeredHeader(b, headerSize == kRvxHeaderSize, &h);
    const bool raster = (h.flags & kRvFlagRaster) != 0;
    if (h.count < 1 || h.count > kMaxLayers || !SaneDpi(h.dpiX) || !SaneDpi(h.dpiY) ||
        (!raster && (!SaneSide(h.width) || !SaneSide(h.height)))) {
        f.Close();
        return Fail(kMsgBadRvxHeader);
    }

    struct Name {
        std::uint16_t length = 0;
        char bytes[CRasterLayer::kNameBytes + 1] = {};
    };
    std::vector<Name> names(static_cast<std::size_t>(h.count));
    for (Name& n : names) {
        if (!f.ReadU16(n.length) || n.length > CRasterLayer::kNameBytes ||
            f.Read(n.bytes, n.length) != n.length) {
            f.Close();
            return Fail(kMsgBadRvxHeader);
        }
    }

    doc.m_dDpiX = h.dpiX;
    doc.m_dDpiY = h.dpiY;
    doc.m_nScaleNum = h.scaleNum;
    doc.m_nScaleDen = h.scaleDen;
    if (h.survey) {
        doc.m_nSurveyOffsetX = h.surveyX;
        doc.m_nSurveyOffsetY = h.surveyY;
        doc.m_dSurveyOriginX = h.originX;
        doc.m_dSurveyOriginY = h.originY;
        doc.m_dSurveyAngle = h.angle;
        doc.m_bSurveyFlip = h.flip;
        doc.m_nGridX = h.gridX;
        doc.m_nGridY = h.gridY;
        doc.m_bSurveyShown = h.shown;
    }

    if (h.flags & kRvFlagVectors) {
        const BOOL ok = rvz ? doc.m_elements.ReadOld(&f) : doc.m_elements.Read(&f);
        if (!ok) {
            f.Close();
            return Fail(kMsgCannotReadVectors);
        }
    }
    const long long privateEnd = f.GetPosition();
    f.Close();

    if (raster) {
        // The pages must begin past the private part and be as many as the layers.
        if (h.firstPage < privateEnd || static_cast<long long>(h.firstPage) >= length ||
            GetTiffPageCount(path) != h.count)
            return Fail(kMsgBadRvxHeader);
        BOOL ok;
        if (h.count > 1) {
            ok = doc.LoadMultiPageTiff(path, h.colours);
        } else {
            // The page goes into a layer of its own: the document may hold none yet (a
            // drawing read straight into a new document) or others of an earlier drawing.
            doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
            doc.m_nLayerCount = 1;
            doc.m_nActiveLayer = 0;
            ok = LoadLayerPage(doc.m_pLayers[0], path, 0, doc.Engines().conversion.State().threads);
        }
        if (!ok || doc.m_nLayerCount != h.count) return Fail(kMsgCannotReadRaster);
    } else {
        // Blank layers are made at the declared size: the file's claim is checked first.
        if (!FitsOpenBudget(doc.Settings().m_nOpenMemoryMb, h.count, h.width, h.height))
            return Fail(kMsgCannotReadRaster);
        auto layers = std::make_unique<CRasterLayer[]>(static_cast<std::size_t>(h.count));
        doc.m_pLayers = std::move(layers);
        doc.m_nLayerCount = h.count;
        doc.m_nActiveLayer = 0;
        BOOL ok = TRUE;
        for (int i = 0; i < h.count; ++i) {
            ok = doc.m_pLayers[i].CreateRaster(h.width, h.height, doc.m_dDpiX, doc.m_dDpiY);
            if (ok) doc.m_pLayers[i].m_nColor = h.colours[i];
        }
        if (!ok) return Fail(kMsgCannotReadRaster);
    }

    for (int i = 0; i < h.count && i < doc.m_nLayerCount; ++i) {
        CRasterLayer& layer = doc.m_pLayers[i];
        const Name& n = names[static_cast<std::size_t>(i)];
        if (n.length > 0) {
            layer.SetName(n.bytes);
            if (CString(n.bytes).CompareNoCase(kMainContourName) == 0) doc.m_nMainContourLayer = i;
            if (CString(n.bytes).CompareNoCase(kIndexContourName) == 0)
                doc.m_nIndexContourLayer = i;
        } else {
            CString name;
            name.Format("LAYER%d", i + 1);
            layer.SetName(name);
        }
        layer.m_nColor = h.colours[i];
    }
    return TRUE;
}

}  // namespace

// ---- names and folders --------------------------------------------------------------------------

CString GetFileExtension(const char* path) { return CString(PathExtension(path ? path : "")); }

CString ReplaceExtension(const char* path, const char* ext) {
    return CString(PathWithoutExtension(path ? path : "") + (ext ? ext : ""));
}

CString GetFileTitlePart(const char* path) { return CString(PathFileName(path ? path : "")); }

void CQvelDoc::GetFolderOfPath(const CString& path, CString& folder) {
    folder = CString(PathFolder(path.str()));
}

BOOL CQvelDoc::IsWritable(const CString& path, BOOL report) {
    struct stat st;
    if (stat(path, &st) != 0) return TRUE;
    // No write permission for anyone is the read-only attribute.
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        if (report) Fail(kMsgWriteProtected);
        return FALSE;
    }
    return TRUE;
}

// ---- layer pages ------------------------------------------------------------------------------

namespace {
void InitDib(LONG width, LONG height, double xDpi, double yDpi, CLayerDib* out) {
    BITMAPINFOHEADER& bh = out->info.bmiHeader;
    bh = BITMAPINFOHEADER{};
    bh.biWidth = width;
    bh.biHeight = height;
    bh.biPlanes = 1;
    bh.biBitCount = 1;
    bh.biCompression = BI_RGB;
    bh.biXPelsPerMeter = static_cast<LONG>(xDpi * 1000.0 / 25.4);
    bh.biYPelsPerMeter = static_cast<LONG>(yDpi * 1000.0 / 25.4);
    const DWORD stride = DibRowStride(width, 1);
    bh.biSizeImage = stride * static_cast<DWORD>(height);
    out->info.bmiColors[0] = RGBQUAD{255, 255, 255, 0};
    out->info.bmiColors[1] = RGBQUAD{0, 0, 0, 0};
    out->bits.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0);
}

// ORs the image's rows into the DIB, cut to the DIB's size.
void OrRows(rastImage image, CLayerDib* dib) {
    const LONG w = dib->info.bmiHeader.biWidth, h = dib->info.bmiHeader.biHeight;
    const int rows = std::min<int>(TPictureRows(image), h);
    const int cols = std::min<int>(TPictureColumns(image), w);
    const int words = (cols + 31) / 32;
    const DWORD stride = DibRowStride(w, 1);
    std::vector<std::uint32_t> row(static_cast<std::size_t>((TPictureColumns(image) + 31) / 32) +
                                   1);
    for (int y = 0; y < rows; ++y) {
        if (!GetWordsTPicture(image, y, row.data())) continue;
        if (cols % 32) row[static_cast<std::size_t>(words - 1)] &= ~0u << (32 - cols % 32);
        BYTE* out = dib->bits.data() + static_cast<std::size_t>(h - 1 - y) * stride;
        for (int k = 0; k < words; ++k) {
            const std::uint32_t v = row[static_cast<std::size_t>(k)];
            out[4 * k] |= static_cast<BYTE>(v >> 24);
            out[4 * k + 1] |= static_cast<BYTE>(v >> 16);
            out[4 * k + 2] |= static_cast<BYTE>(v >> 8);
            out[4 * k + 3] |= static_cast<BYTE>(v);
        }
    }
}
}  // namespace

BOOL RenderLayerDib(const CRasterLayer& layer, double xDpi, double yDpi, CLayerDib* out) {
    // A layer that still lends its images gives them back first.
    const_cast<CRasterLayer&>(layer).DetachImages();
    rastImage image = layer.m_hRaster;
    if (!image || TPictureRows(image) < 1 || TPictureColumns(image) < 1) return FALSE;
    InitDib(TPictureColumns(image), TPictureRows(image), xDpi, yDpi, out);
    OrRows(image, out);
    return TRUE;
}

BOOL RenderMergedDib(const CRasterLayer* layers, int count, int base, double xDpi, double yDpi,
                     CLayerDib* out, BOOL withSelections) {
    if (!layers || base < 0 || base >= count) return FALSE;
    for (int i = 0; i < count; ++i) const_cast<CRasterLayer&>(layers[i]).DetachImages();
    rastImage b = layers[base].m_hRaster;
    if (!b || TPictureRows(b) < 1 || TPictureColumns(b) < 1) return FALSE;
    InitDib(TPictureColumns(b), TPictureRows(b), xDpi, yDpi, out);
    for (int i = 0; i < count; ++i)
        if (layers[i].m_bVisible && layers[i].m_hRaster) {
            OrRows(layers[i].m_hRaster, out);
            if (withSelections && layers[i].m_hSelection) OrRows(layers[i].m_hSelection, out);
        }
    return TRUE;
}

long long LayerOpenBytes(double width, double height) {
    // A white tile costs 8 bytes in each tile table a layer's images make: one per image
    // (picture, selection, two work images) and one per undo log, which the raster engine
    // keeps for the picture and for the selection.
    constexpr long long kWhiteTileBytes = 8;
    constexpr long long kImages = 4;
    constexpr long long kUndoLogs = 2;
    constexpr long long kTables = kImages + kUndoLogs;
    const double tiles =
        std::ceil(std::max(width, 1.0) / 32) * std::ceil(std::max(height, 1.0) / 32);
    const double bytes = tiles * double(kWhiteTileBytes * kTables);
    return bytes >= 9e18 ? static_cast<long long>(9e18) : static_cast<long long>(bytes);
}

BOOL FitsOpenBudget(long long budgetMb, int layers, double width, double height) {
    if (layers < 1) return TRUE;
    if (!std::isfinite(width) || !std::isfinite(height)) return FALSE;
    const double need = double(layers) * double(LayerOpenBytes(width, height));
    return need <= double(budgetMb) * 1024.0 * 1024.0;
}

BOOL ReadDeclaredPageSize(const char* path, int page, double* width, double* height) {
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return FALSE;
    std::int32_t rows = 0, columns = 0;
    const int ok = rastReadDeclaredSize(f, 0, page, &rows, &columns);
    std::fclose(f);
    if (!ok) return FALSE;
    *width = columns;
    *height = rows;
    return TRUE;
}

int LoadLayerPage(CRasterLayer& layer, const char* path, int page, int threads) {
    reditLoad l{};
    if (!path || std::strlen(path) >= sizeof l.fn || page < 0) return 0;
    // A page larger than the open may plan for is refused before its image is made.
    const CAppSettings& s = AppSettings();
    double declaredW = 0, declaredH = 0;
    if (ReadDeclaredPageSize(path, page, &declaredW, &declaredH) &&
        !FitsOpenBudget(s.m_nOpenMemoryMb, 1, declaredW, declaredH))
        return 0;
    std::strcpy(l.fn, path);
    l.driverArg = page;
    l.threads = vq::ThreadsOrCores(threads);
    layer.AttachImages();
    layer.InstallCallbacks();
    layer.ZoomAll();
    const int st = RasterEdit(REDIT_LOAD, &l);
    // Rows that could not be decoded leave a partial image behind: not a page read.
    const int fileStatus = rastFileStatus();
    layer.DetachImages();
    layer.m_bHasSelection = 0;
    layer.m_bRasterBlank = layer.IsRasterEmpty();
    if (st != redit::kOk || !layer.m_hRaster) return 0;
    return fileStatus == RIO_OK || fileStatus == RIO_EOP ? 1 : 0;
}

// ---- the native forms ---------------------------------------------------------------------------

BOOL CQvelDoc::SaveRvx(const char* path) {
    const CDocEngineScope bound(*this);
    return WriteLayeredFile(*this, path, false);
}
BOOL CQvelDoc::SaveRvz(const char* path) {
    const CDocEngineScope bound(*this);
    return WriteLayeredFile(*this, path, true);
}

BOOL CQvelDoc::LoadRvx(const char* path) {
    const CDocEngineScope bound(*this);
    CFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone)) return Fail(kMsgCannotReadRvx);
    DWORD version = 0;
    // A file too short to hold its version is no drawing: it is refused, never replaced
    // by a new one under its name.
    if (f.Seek(8, CFile::begin) != 8 || !f.ReadU32(version)) {
        f.Close();
        return Fail(kMsgBadRvxHeader);
    }
    if (version != kRvxVersion && version != kRvxVersionOld) {
        f.Close();
        return LoadRvz(path);
    }
    return ReadLayeredFile(*this, f, path, kRvxHeaderSize, false);
}

BOOL CQvelDoc::LoadRvz(const char* path) {
    CFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone)) return Fail(kMsgCannotReadRvx);
    DWORD version = 0;
    if (f.Seek(8, CFile::begin) != 8 || !f.ReadU32(version) ||
        (version != kRvzVersion && version != kRvzVersionLong)) {
        f.Close();
        return Fail(kMsgBadRvxHeader);
    }
    return ReadLayeredFile(*this, f, path,
                           version == kRvzVersionLong ? kRvxHeaderSize : kRvzHeaderSize, true);
}

BOOL CQvelDoc::SaveRvr(const char* path) {
    m_nActiveLayer = 0;
    CLayerDib dib;
    if (!RenderMergedDib(m_pLayers.get(), m_nLayerCount, 0, m_dDpiX, m_dDpiY, &dib)) return FALSE;
    if (!WriteTiffFile(path, dib.info, dib.bits.data(), m_dDpiX, m_dDpiY, kTiffCompressionG4,
                       FALSE))
        return FALSE;
    dib.bits.clear();

    // The companion is written once more by the raster kit, in its own TIFF form.
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return Fail(kMsgCannotSave);
    int detected = 0;
    void* info = nullptr;
    rastImage image = rastImportImage(in, RAST_FMT_DETECT, 0, &detected, &info);
    std::fclose(in);
    if (info) FreeMemory(info);
    if (!image) return Fail(kMsgRasterReadError);
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        rastFreeImage(image);
        return Fail(kMsgCannotSave);
    }
    int exported = rastExportImage(image, out, RAST_FMT_TIFF, nullptr, nullptr);
    if (std::fflush(out) != 0 || ::fsync(fileno(out)) != 0) exported = 0;
    if (std::fclose(out) != 0) exported = 0;
    rastFreeImage(image);
    BOOL appended = TRUE;
    if (exported && m_nLayerCount > 1) appended = SaveMultiPageTiff(path);
    if (!exported || !appended) return Fail(kMsgRasterWriteError);
    return TRUE;
}

BOOL CQvelDoc::SaveRvd(const char* path) {
    if (!path || !*path || m_nLayerCount < 1 || !m_pLayers) return FALSE;
    ClearSelectionForWrite(*this);

    std::uint8_t b[kRvdHeaderSize] = {};
    const DWORD flags = ContentFlags(*this) & (kRvFlagVectors | kRvFlagRaster);
    le::PutU32(b, kRvdVersion);
    le::PutU32(b + 4, flags);

    CString companion, tempRaster;
    if (flags & kRvFlagRaster) {
        if (GetFileExtension(path).IsEmpty()) return FALSE;
        companion = ReplaceExtension(path, ".rvr");
        const CString name = GetFileTitlePart(companion);
        std::memcpy(b + 8, name.c_str(),
                    std::min<std::size_t>(name.GetLength(), kRvdNameBytes - 1));
        tempRaster = TempInFolderOf(path);
        if (tempRaster.IsEmpty()) return FALSE;
        if (!SaveRvr(tempRaster)) {
            CFile::Remove(tempRaster);
            return FALSE;
        }
    }
    auto removeTemps = [&](const CString& tempDoc) {
        if (!tempRaster.IsEmpty()) CFile::Remove(tempRaster);
        if (!tempDoc.IsEmpty()) CFile::Remove(tempDoc);
    };

    double w = 0, h = 0;
    ActiveLayer()->GetSize(&w, &h);
    le::PutF64(b + 264, m_dDpiX);
    le::PutF64(b + 272, m_dDpiY);
    le::PutF64(b + 280, w);
    le::PutF64(b + 288, h);
    le::PutU32(b + 296, static_cast<DWORD>(m_nScaleNum));
    le::PutU32(b + 300, static_cast<DWORD>(m_nScaleDen));

    const CString tempDoc = TempInFolderOf(path);
    if (tempDoc.IsEmpty()) {
        removeTemps(CString());
        return FALSE;
    }
    CFile f;
    if (!f.Open(tempDoc, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        removeTemps(tempDoc);
        return Fail(kMsgCannotSave);
    }
    BOOL ok = f.Write(b, sizeof b);
    if (ok && (flags & kRvFlagVectors)) ok = m_elements.WriteData(&f);
    if (ok) ok = f.Sync();
    ok = f.Close() && ok;
    if (!ok) {
        removeTemps(tempDoc);
        return Fail(kMsgCannotSave);
    }

    // The two files go in place as a pair: a failure or a kill at any point leaves the old
    // pair or the new one, never a new companion beside an old document file.
    CReplaceGroup pair;
    bool ready = tempRaster.IsEmpty() || ReplaceFileWith(tempRaster, companion);
    if (ready) tempRaster.Empty();
    ready = ready && ReplaceFileWith(tempDoc, path);
    if (!ready) {
        removeTemps(tempDoc);
        return Fail(kMsgCannotSave);
    }
    if (!pair.Commit()) {
        // The group took both temporary files; what it could not put back it names.
        pair.ReportFailure();
        return FALSE;
    }
    return TRUE;
}

BOOL CQvelDoc::LoadRvd(const char* path) {
    CFile f;
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyNone)) return Fail(kMsgCannotReadRvx);
    std::uint8_t b[kRvdHeaderSize] = {};
    const UINT got = f.Read(b, sizeof b);
    const DWORD version = got >= 4 ? le::GetU32(b) : 0;
    int headerSize = 0;
    if (version == kRvdVersion && got >= static_cast<UINT>(kRvdHeaderSize))
        headerSize = kRvdHeaderSize;
    else if (version == kRvdVersionOld && got >= static_cast<UINT>(kRvdOldHeaderSize))
        headerSize = kRvdOldHeaderSize;
    if (headerSize == 0) {
        f.Close();
        return Fail(kMsgBadRvxHeader);
    }
    const DWORD flags = le::GetU32(b + 4);
    const double dpiX = le::GetF64(b + 264), dpiY = le::GetF64(b + 272);
    const double w = le::GetF64(b + 280), h = le::GetF64(b + 288);
    const LONG num = headerSize == kRvdHeaderSize ? static_cast<LONG>(le::GetU32(b + 296)) : 1;
    const LONG den = headerSize == kRvdHeaderSize ? static_cast<LONG>(le::GetU32(b + 300)) : 1;
    const bool raster = (flags & kRvFlagRaster) != 0;
    if (!SaneDpi(dpiX) || !SaneDpi(dpiY) || (!raster && (!SaneSide(w) || !SaneSide(h)))) {
        f.Close();
        return Fail(kMsgBadRvxHeader);
    }
    m_dDpiX = dpiX;
    m_dDpiY = dpiY;
    m_nScaleNum = num;
    m_nScaleDen = den;

    if (flags & kRvFlagVectors) {
        if (f.Seek(headerSize, CFile::begin) != headerSize || !m_elements.ReadData(&f)) {
            f.Close();
            return Fail(kMsgCannotReadVectors);
        }
    }
    f.Close();

    CRasterLayer& layer = m_pLayers[m_nActiveLayer];
    if (raster) {
        if (!LoadLayerPage(layer, ReplaceExtension(path, ".rvr"), 0,
                           Engines().conversion.State().threads))
            return Fail(kMsgCannotReadRaster);
    } else {
        if (!FitsOpenBudget(m_settings.m_nOpenMemoryMb, 1, w, h)) return Fail(kMsgCannotReadRaster);
        layer = CRasterLayer();
        if (!layer.CreateRaster(w, h, dpiX, dpiY)) return Fail(kMsgCannotReadRaster);
    }
    layer.SetName("LAYER1");
    return TRUE;
}
