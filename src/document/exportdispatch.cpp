// The export dispatcher: every DXF, DWG and .piw output of the conversion commands and
// the CAD hand-over goes through CQvelDoc::ExportDrawing.
//
// A DXF export with images writes two files: the DXF and the merged raster as a TIFF
// beside it with the DXF's name. Both are made as temporary files in the target's folder
// first; the TIFF goes into place only after the DXF did, so that a failure anywhere
// leaves neither a half-written file nor a DXF whose image is missing.
#include "document/exportdispatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <cmath>
#include <string>

#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/docfile.h"
#include "document/document.h"
#include "document/tiffwriter.h"
#include "exchange/cnvparam.h"
#include "exchange/piwwriter.h"
#include "platform/cfile.h"
#include "platform/cp932.h"
#include "platform/filepath.h"
#include "platform/msgbox.h"
#include "platform/strings.h"

namespace {

BOOL Fail(UINT id) {
    MessageBoxId(id, MB_ICONERROR);
    return FALSE;
}

// The writer refuses a DWG target itself; the dispatcher only needs to know so that it
// does not write an image for a file that will not be made.
bool IsDwgName(const std::string& path) {
    return CString(PathExtension(path)).CompareNoCase(".dwg") == 0;
}

// A layer raster of at least one pixel: something an image entity can refer to.
bool HasRasterImage(CRasterLayer& layer) {
    double w = 0.0, h = 0.0;
    layer.GetSize(&w, &h);
    return std::trunc(w) >= 1.0 && std::trunc(h) >= 1.0;
}

// Every layer's raster merged into one page at the first layer's size, written to path;
// the ink of a floating selection is part of it.
// The page carries all layers, hidden ones too: the image stands for the drawing's whole
// raster, and the DXF's layer table carries the visibility.
BOOL WriteMergedTiff(CQvelDoc& doc, const char* path) {
    std::vector<std::int32_t> visible(static_cast<std::size_t>(doc.m_nLayerCount));
    for (int i = 0; i < doc.m_nLayerCount; ++i) {
        visible[static_cast<std::size_t>(i)] = doc.m_pLayers[i].m_bVisible;
        doc.m_pLayers[i].m_bVisible = 1;
    }
    CLayerDib dib;
    BOOL ok = RenderMergedDib(doc.m_pLayers.get(), doc.m_nLayerCount, 0, doc.m_dDpiX, doc.m_dDpiY,
                              &dib, TRUE);
    for (int i = 0; i < doc.m_nLayerCount; ++i)
        doc.m_pLayers[i].m_bVisible = visible[static_cast<std::size_t>(i)];
    if (!ok) return Fail(kMsgCannotSave);
    // The page writer tells the user of its own failures.
    if (!WriteTiffFile(path, dib.info, dib.bits.data(), doc.m_dDpiX, doc.m_dDpiY,
                       kTiffCompressionG4, FALSE))
        return FALSE;
    return SyncFile(path) ? TRUE : Fail(kMsgCannotSave);
}

// A temporary file that is removed when the owner did not keep it.
class CTempFile {
public:
    explicit CTempFile(CString path) : m_path(std::move(path)) {}
    ~CTempFile() {
        if (!m_path.IsEmpty()) CFile::Remove(m_path);
    }
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    const CString& Path() const { return m_path; }
    BOOL IsEmpty() const { return m_path.IsEmpty(); }
    void Release() { m_path.Empty(); }

private:
    CString m_path;
};

// What both writers need of the document.
CExportDocInfo ExportInfo(const CQvelDoc& doc, const std::vector<tagCnvLayerItem>& items,
                          const CDPoint& paper) {
    CExportDocInfo out;
    out.layers = items.data();
    out.layerCount = doc.m_nLayerCount;
    out.activeLayer = doc.m_nActiveLayer;
    out.paperWidth = paper.x;
    out.paperHeight = paper.y;
    out.scaleNum = doc.m_nScaleNum;
    out.scaleDen = doc.m_nScaleDen;
    out.applyScale = doc.m_nOutputMode == 1;
    return out;
}

BOOL ExportPiw(CQvelDoc& doc, const char* target, const std::vector<tagCnvLayerItem>& items,
               const CDPoint& paper) {
    CString folder;
    CQvelDoc::GetFolderOfPath(target, folder);
    CTempFile temp(MakeFolderTempFile(folder.IsEmpty() ? "." : folder.c_str(), "TMP"));
    if (temp.IsEmpty()) return Fail(kMsgCannotSave);
    const tagCnvParam& param = doc.Settings().m_CnvParam;
    BOOL images =
        DxfImagesWanted(param, doc.m_nOutputMode, doc.m_bNativeSource) ? TRUE : FALSE;
    if (images) {
        images = FALSE;
        for (int i = 0; i < doc.m_nLayerCount; ++i)
            if (!doc.m_pLayers[i].IsRasterBlank()) images = TRUE;
    }
    // The drawing-sized image is a scratch file of its own naming, so that an export
    // killed before the writer took it in leaves nothing the next tidy-up misses.
    CTempFile image(images ? MakeFolderTempFile(folder.IsEmpty() ? "." : folder.c_str(), "TMP")
                           : CString());
    if (images && image.IsEmpty()) return Fail(kMsgCannotSave);
    // The writer takes the image in and deletes it, also when it fails.
    if (images && !WriteMergedTiff(doc, image.Path())) return FALSE;  // told
    const CPiwExportDoc out{ExportInfo(doc, items, paper)};
    if (!ExportPiwFile(temp.Path(), &doc.m_elements, out, param, images,
                       images ? image.Path().c_str() : nullptr))
        return Fail(kMsgCannotSave);
    if (!ReplaceFileWith(temp.Path(), target)) return Fail(kMsgCannotSave);
    temp.Release();
    return TRUE;
}

}  // namespace

std::vector<tagCnvLayerItem> MakeCnvLayerTable(const CQvelDoc& doc) {
    std::vector<tagCnvLayerItem> items;
    if (!doc.m_pLayers) return items;
    items.reserve(static_cast<std::size_t>(doc.m_nLayerCount));
    for (int i = 0; i < doc.m_nLayerCount; ++i) {
        const CRasterLayer& layer = doc.m_pLayers[i];
        items.push_back(MakeCnvLayerItem(layer.m_bVisible, layer.m_nColor, layer.GetName()));
    }
    return items;
}

CString ExportImagePath(const char* target) {
    return CString(PathWithoutExtension(target ? target : "") + ".tif");
}

namespace {
// The absolute form of a path that may not exist yet: its folder resolved, its name kept.
std::string ResolvedPath(const char* path) {
    const std::string p = path ? path : "";
    char buf[PATH_MAX];
    if (::realpath(p.c_str(), buf)) return buf;
    std::string folder = PathFolder(p);
    if (folder.empty()) folder = ".";
    if (!::realpath(folder.c_str(), buf)) return p;
    std::string out = buf;
    if (out.empty() || out.back() != '/') out += '/';
    return out + PathFileName(p);
}
}  // namespace

BOOL IsSameFile(const char* a, const char* b) {
    if (!a || !b || !*a || !*b) return FALSE;
    struct stat sa{}, sb{};
    const bool ea = ::stat(a, &sa) == 0, eb = ::stat(b, &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return FALSE;
    return ResolvedPath(a) == ResolvedPath(b);
}

std::string OutputMessage(UINT id, const CString& a, const CString& b) {
    const std::string format(LoadStringId(id));
    const std::string ua = vq::ToUtf8(a.str()), ub = vq::ToUtf8(b.str());
    const int n = std::snprintf(nullptr, 0, format.c_str(), ua.c_str(), ub.c_str());
    if (n <= 0) return format;
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), ua.c_str(), ub.c_str());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

BOOL MayOutputTo(const char* path, const char* source) {
    if (!IsSameFile(path, source)) return TRUE;
    MessageBoxUtf8(OutputMessage(kMsgOutputIsSource, CString(path)), MB_ICONERROR);
    return FALSE;
}

BOOL MayReplaceOutput(const char* path) {
    if (!path || !CFile::Exists(path)) return TRUE;
    const CString file(path);
    const std::string question =
        vq::ToUtf8((file + " " + LoadStringCp932(kMsgExistsReplace)).str());
    if (MessageBoxUtf8(question, MB_YESNO | MB_ICONWARNING, LoadStringId(kStrSaveAsCaption)) ==
        IDYES)
        return TRUE;
    MessageBoxUtf8(OutputMessage(kMsgOutputNotReplaced, file), MB_ICONWARNING);
    return FALSE;
}

BOOL CQvelDoc::WriteMergedRaster(const char* path) {
    if (!path || !*path || !m_pLayers || m_nLayerCount < 1) return Fail(kMsgCannotSave);
    const CString target = ExportImagePath(path);
    if (!IsWritable(target, TRUE)) return FALSE;
    CString folder;
    GetFolderOfPath(target, folder);
    // Written beside the target first, so that a failure leaves an earlier image whole.
    CTempFile temp(MakeFolderTempFile(folder.IsEmpty() ? "." : folder.c_str(), "TMP"));
    if (temp.IsEmpty()) return Fail(kMsgCannotSave);
    if (!WriteMergedTiff(*this, temp.Path())) return FALSE;  // told
    if (!ReplaceFileWith(temp.Path(), target)) return Fail(kMsgCannotSave);
    temp.Release();
    return TRUE;
}

// The .piw route: the drawing goes into a temporary file beside the target, with the
// merged raster when images are wanted, and takes the target's place when it is whole.
BOOL CQvelDoc::ExportDrawing(const char* target) {
    const CDocEngineScope bound(*this);
    if (!target || !*target || !m_pLayers || m_nLayerCount < 1) return Fail(kMsgCannotSave);
    const BOOL dxfRoute = IsDxfRoute(target);

    // What was selected is not part of the output; the views show the cleared state.
    if (ClearSelection(FALSE)) UpdateAllViews();

    // A guideline is an element too: only a list without any element has nothing to write.
    if (m_elements.GetCount() == 0) return Fail(kMsgCannotSave);

    const std::vector<tagCnvLayerItem> items = MakeCnvLayerTable(*this);
    CDPoint paper;
    GetLayerSizeMm(&paper);
    // A drawing opened from a file is never replaced by its own export.
    if (!MayOutputTo(target, GetPathName())) return FALSE;
    if (!dxfRoute) return ExportPiw(*this, target, items, paper);

    CDxfExportDoc out;
    static_cast<CExportDocInfo&>(out) = ExportInfo(*this, items, paper);
    // The file is written on as many threads as the document converts on.
    out.threads = Engines().conversion.State().threads;

    // A drawing without any raster has no image to refer to; it is written as vectors.
    const tagCnvParam& param = m_settings.m_CnvParam;
    const bool images = DxfImagesWanted(param, m_nOutputMode, m_bNativeSource) &&
                        !IsDwgName(target) && HasRasterImage(m_pLayers[0]);
    std::vector<CDxfRasterInfo> rasters;
    const CString imagePath = ExportImagePath(target);
    CString folder;
    GetFolderOfPath(target, folder);
    CTempFile imageTemp(images ? MakeFolderTempFile(folder.IsEmpty() ? "." : folder.c_str(), "TMP")
                               : CString());
    if (images) {
        // An image that cannot or may not be put in place makes the export fail before
        // anything is written: the drawing's own scan is never replaced, another existing
        // image only when the user agrees.
        if (!MayOutputTo(imagePath, GetPathName())) return FALSE;
        if (!IsWritable(imagePath, TRUE)) return FALSE;
        if (!MayReplaceOutput(imagePath)) return FALSE;
        if (imageTemp.IsEmpty()) return Fail(kMsgCannotSave);
        if (!WriteMergedTiff(*this, imageTemp.Path())) return FALSE;  // told
        for (int i = 0; i < m_nLayerCount; ++i) {
            CDxfRasterInfo r;
            m_pLayers[i].GetResolution(&r.dpiX, &r.dpiY);
            int mm[2] = {};
            m_pLayers[i].GetSizeMm(mm);
            r.widthMm = mm[0];
            r.heightMm = mm[1];
            rasters.push_back(r);
        }
        out.rasters = rasters.data();
        out.rasterCount = static_cast<int>(rasters.size());
    }

    // The DXF and its image go in place as a pair, so that a DXF never refers to an image
    // of another version, whatever the point where a failure or a kill stops the export.
    CReplaceGroup pair;
    // The writer shows its own message when it fails and leaves the target as it was.
    if (!ExportDxfFile(target, &m_elements, out, param)) return FALSE;
    if (images) {
        if (!ReplaceFileWith(imageTemp.Path(), imagePath)) return Fail(kMsgCannotSave);
        imageTemp.Release();
    }
    if (!pair.Commit()) {
        pair.ReportFailure();
        return FALSE;
    }
    return TRUE;
}
