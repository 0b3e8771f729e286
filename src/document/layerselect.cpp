// Raster selections of a layer: the geometric transforms, the cut buffer and its pastes,
// the control-point warp, and the shape selections.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/rasterlayer.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "raster/reditctx.h"
#include "rastkit/rastfile.h"
#include "settings/settings.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;

int TruncToInt(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int>(v);
}

bool CopyPath(char (&fn)[256], const char* path) {
    if (!path || std::strlen(path) >= sizeof fn) return false;
    std::strcpy(fn, path);
    return true;
}

std::FILE* OpenForWriting(const char* path) {
    std::FILE* f = path ? std::fopen(path, "wb") : nullptr;
    if (!f) MessageBoxId(kMsgCannotSave, MB_ICONERROR);
    return f;
}

}  // namespace

// ---- file helpers ---------------------------------------------------------------------------

int ExportImageBounds(const char* path, rastImage image, int format) {
    G_EXTENTS w{};
    if (!rastGetImageBounds(image, &w.xmin, &w.ymin, &w.xmax, &w.ymax)) return 0;
    reditStatus st{};
    if (RasterEdit(REDIT_STATUS, &st) != 0) return 0;
    // The bounds come in whole tiles and may pass the raster's last column or row.
    if (w.xmax >= st.width) w.xmax = st.width - 1;
    if (w.ymax >= st.height) w.ymax = st.height - 1;
    std::FILE* f = OpenForWriting(path);
    if (!f) return 0;
    int ok = rastExportImageWindow(image, &w, f, format, nullptr);
    if (std::fclose(f) != 0) ok = 0;
    return ok ? 1 : 0;
}

int ExportImageFile(const char* path, rastImage image, int format) {
    if (!image) return 0;
    std::FILE* f = OpenForWriting(path);
    if (!f) return 0;
    int ok = rastExportImage(image, f, format, nullptr, nullptr);
    if (std::fclose(f) != 0) ok = 0;
    return ok ? 1 : 0;
}

int ExportImageFileInStrips(const char* path, rastImage image, int threads) {
    if (!image) return 0;
    std::FILE* f = OpenForWriting(path);
    if (!f) return 0;
    int ok = rastExportImageG4Strips(image, f, threads);
    if (std::fclose(f) != 0) ok = 0;
    return ok ? 1 : 0;
}

int MakePolygonBlock(int n, const CDPoint* pts, G_PGON* out, G_POINT** vertices) {
    *vertices = nullptr;
    if (n < 1 || !pts) return 0;
    G_POINT* v = new (std::nothrow) G_POINT[static_cast<std::size_t>(n)];
    if (!v) return 0;
    G_EXTENTS e{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int i = 0; i < n; ++i) {
        v[i] = G_POINT{pts[i].x, pts[i].y};
        if (i == 0) continue;
        if (pts[i].x < e.xmin)
            e.xmin = pts[i].x;
        else if (pts[i].x > e.xmax)
            e.xmax = pts[i].x;
        if (pts[i].y < e.ymin)
            e.ymin = pts[i].y;
        else if (pts[i].y > e.ymax)
            e.ymax = pts[i].y;
    }
    out->extents = e;
    out->vertcnt = n;
    out->flag1 = 1;
    out->flag2 = 0;
    out->vertlst = v;
    *vertices = v;
    return 1;
}

void FreePolygonBlock(G_PGON* block) {
    delete[] block->vertlst;
    block->vertlst = nullptr;
}

namespace {

// The selection reaches the cut buffer through a file beside it, so that a write that fails
// (a full disk) leaves the raster cut or copied last for the next paste.
int WriteCutBuffer(rastImage selection) {
    const std::string path = GetCutBufferPath();
    const std::string fresh = path + "~";
    if (ExportImageBounds(fresh.c_str(), selection, RAST_FMT_TIFF) &&
        std::rename(fresh.c_str(), path.c_str()) == 0)
        return 1;
    std::remove(fresh.c_str());
    return 0;
}

}  // namespace

// ---- selection transforms ------------------------------------------------------------------

int CRasterLayer::DeleteSelection() {
    Lend();
    const int st = RasterEdit(REDIT_ERASE, nullptr);
    RasterEditIgnoringStatus(REDIT_PICK_SELECT, nullptr);
    DetachImages();
    return st == 0 ? 1 : 0;
}

int CRasterLayer::CutSelection() {
    Lend();
    int result = 0;
    if (WriteCutBuffer(reditContext().selection))
        result = RasterEdit(REDIT_ERASE, nullptr) == 0 ? 1 : 0;
    DetachImages();
    return result;
}

int CRasterLayer::CopySelection() {
    Lend();
    const int result = WriteCutBuffer(reditContext().selection);
    DetachImages();
    return result;
}

// The paste sequence. Success is the engine's: the paste itself, and the lift into the
// floating selection when it is asked for. A failed paste leaves the raster as it was.
int CRasterLayer::PasteCommon(G_POINT insert, const char* path, bool previous) {
    reditPaste p{};
    CopyPath(p.fn, path);
    p.insert = insert;
    p.fmt = RAST_FMT_TIFF;
    GetResolution(&p.rowDpi, &p.columnDpi);
    // Whatever floated is dropped first; with nothing floating there is nothing to cancel.
    RasterEditIgnoringStatus(REDIT_CANCEL, nullptr);
    RasterEditIgnoringStatus(REDIT_PICK_SELECT, nullptr);
    int st = RasterEdit(REDIT_PASTE, &p);
    // A file read only in part is still pasted: the raster changed, so it counts.
    if (st == redit::kImportWarning) st = 0;
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);
    if (previous) {
        const int prev = RasterEdit(REDIT_PREVIOUS, nullptr);
        if (st == 0) st = prev;
    }
    DetachImages();
    if (st != 0) return 0;
    m_bRasterBlank = 0;
    return 1;
}

int CRasterLayer::PasteSelectionFromFile(const char* path) {
    if (!path || std::strlen(path) >= 256) return 0;
    Lend();
    double w = 0.0, h = 0.0;
    GetSize(&w, &h);
    return PasteCommon(G_POINT{0.0, h}, path, true);
}

int CRasterLayer::PasteFromFile(CDPoint insert, const char* path) {
    if (!path || std::strlen(path) >= 256) return 0;
    Lend();
    reditStatus st{};
    if (RasterEdit(REDIT_STATUS, &st) != 0) {
        DetachImages();
        return 0;
    }
    if (insert.y >= st.height) insert.y = st.height - 1;
    return PasteCommon(G_POINT{insert.x, insert.y}, path, true);
}

int CRasterLayer::PasteCopyFromFile(CDPoint insert, const char* path) {
    if (!path || std::strlen(path) >= 256) return 0;
    Lend();
    reditStatus st{};
    if (RasterEdit(REDIT_STATUS, &st) != 0) {
        DetachImages();
        return 0;
    }
    if (insert.y >= st.height) insert.y = st.height - 1;
    return PasteCommon(G_POINT{insert.x, insert.y}, path, false);
}

// The transform writes the selected pixels, transformed, into a blank scratch image that
// stands in for the layer image; the scratch then becomes the selection and is lifted
// into the floating selection. A failed transform puts the layer image back and leaves
// the selection alone.
int CRasterLayer::ScratchTransform(unsigned command, void* block) {
    Lend();
    RasterEditContext& c = reditContext();
    rastImage kept = c.raster;
    reditStatus status{};
    rastImage scratch = nullptr;
    if (RasterEdit(REDIT_STATUS, &status) == 0 && status.width >= 1 && status.height >= 1) {
        scratch = rastAllocImage(status.height, status.width);
        // Resolutions crosswise, as the status reports them.
        if (scratch) rastSetImageDPI(scratch, status.colDpi, status.rowDpi);
    }
    c.raster = scratch;
    const int st = RasterEdit(command, block);
    rastImage produced = c.raster;
    if (st == 0) {
        if (c.selection && c.selection != produced) rastFreeImage(c.selection);
        c.selection = produced;
        c.raster = kept;
        // The lift into the floating selection: the transform is done whether or not it
        // floats, and a selection that cannot float stays where it is drawn.
        RasterEditIgnoringStatus(REDIT_ADD, nullptr);
        RasterEditIgnoringStatus(REDIT_PREVIOUS, nullptr);
    } else {
        // The failed command may have handed the scratch on as one of the other images:
        // only an image nothing holds any more is freed.
        const auto unheld = [&](rastImage image) {
            return image && image != kept && image != c.selection && image != c.work1 &&
                   image != c.work2;
        };
        if (unheld(produced)) rastFreeImage(produced);
        if (scratch != produced && unheld(scratch)) rastFreeImage(scratch);
        c.raster = kept;
    }
    DetachImages();
    return st == 0 ? 1 : 0;
}

int CRasterLayer::MoveSelection(CDPoint from, CDPoint to, int preserve) {
    reditMove m{G_POINT{from.x, from.y}, G_POINT{to.x, to.y}, preserve};
    return ScratchTransform(REDIT_MOVE, &m);
}

int CRasterLayer::RotateSelection(CDPoint centre, double angle, int preserve) {
    reditRotate r{angle, G_POINT{centre.x, centre.y}, preserve};
    return ScratchTransform(REDIT_ROTATE, &r);
}

int CRasterLayer::ScaleSelection(double sx, double sy, CDPoint point, int preserve) {
    reditScale s{sy, sx, G_POINT{point.x, point.y}, preserve};
    return ScratchTransform(REDIT_SCALE, &s);
}

int CRasterLayer::MirrorSelectionAxis(int mode, double x, double y, int preserve) {
    double w = 0.0, h = 0.0;
    GetSize(&w, &h);
    reditMirror m{};
    m.preserve = preserve;
    switch (mode) {
        case 0:
            m.angle = kHalfPi;
            m.point = G_POINT{w / 2, 0.0};
            break;
        case 1:
            m.angle = 0.0;
            m.point = G_POINT{0.0, h / 2};
            break;
        case 2:
            m.angle = kHalfPi;
            m.point = G_POINT{x, 0.0};
            break;
        case 3:
            m.angle = 0.0;
            m.point = G_POINT{0.0, y};
            break;
        default:
            return 0;
    }
    return ScratchTransform(REDIT_MIRROR, &m);
}

int CRasterLayer::MirrorSelection(CDPoint p, double dy, double dx, BOOL inPlace) {
    if (!inPlace) {
        // The mirrored copy floats; the original settles into the raster. The paste
        // changes the layer before the mirror can fail.
        DetachImages();
        const std::string cut = GetCutBufferPath();
        if (!ExportImageFile(cut.c_str(), m_hSelection, RAST_FMT_TIFF)) return 0;
        return RunRestoring([&] {
            return PasteSelectionFromFile(cut.c_str()) ? MirrorSelection(p, dy, dx, TRUE) : 0;
        });
    }
    reditMirror m{};
    if (dy == 0)
        m.angle = 0.0;
    else if (dx == 0)
        m.angle = kHalfPi;
    else
        m.angle = -std::atan2(dy, dx);
    m.point = G_POINT{p.x, p.y};
    m.preserve = 0;
    return ScratchTransform(REDIT_MIRROR, &m);
}

int CRasterLayer::RotateByPoints(CDPoint p1, CDPoint p2, BOOL vertical) {
    if (!SelectAll(0, FALSE)) return 0;
    double dx = p2.x - p1.x, dy = p2.y - p1.y;
    double angle;
    if (vertical) {
        if (dy < 0) {
            dx = -dx;
            dy = -dy;
        }
        angle = -std::atan2(dx, dy);
    } else {
        if (dx < 0) {
            dx = -dx;
            dy = -dy;
        }
        angle = std::atan2(dy, dx);
    }
    const int result = RotateSelection(p1, angle, 0);
    SelectAll(1, FALSE);
    return result;
}

int CRasterLayer::TransformSteps(CDPoint from, CDPoint to, CDPoint centre, double angle, double sx,
                                 double sy, BOOL removeSource) {
    const std::string cut = GetCutBufferPath();
    if (removeSource) DeleteSelection();
    if (!PasteSelectionFromFile(cut.c_str())) return 0;
    const bool scale = !(sx == 1.0 && sy == 1.0);
    const bool rotate = angle != 0.0;
    int result = 1;
    if (sx < 1.0) {
        if (scale && !(result = ScaleSelection(sx, sy, from, 0))) return 0;
        if (!(result = MoveSelection(from, to, 0))) return 0;
        if (rotate && !(result = RotateSelection(centre, angle, 0))) return 0;
    } else {
        if (!(result = MoveSelection(from, to, 0))) return 0;
        if (rotate && !(result = RotateSelection(centre, angle, 0))) return 0;
        if (scale && !(result = ScaleSelection(sx, sy, to, 0))) return 0;
    }
    return result;
}

CRasterLayer::CSavedState::~CSavedState() {
    rastFreeImage(m_hRaster);
    rastFreeImage(m_hSelection);
}

BOOL CRasterLayer::SaveState(CSavedState* saved) {
    // The engine's own undo keeps one step only: a copy of the layer's images puts the
    // layer back as it was.
    DetachImages();
    rastImage raster = m_hRaster ? rastCopyImage(m_hRaster) : nullptr;
    rastImage selection = m_hSelection ? rastCopyImage(m_hSelection) : nullptr;
    if ((m_hRaster && !raster) || (m_hSelection && !selection)) {
        rastFreeImage(raster);
        rastFreeImage(selection);
        return FALSE;
    }
    rastFreeImage(saved->m_hRaster);
    rastFreeImage(saved->m_hSelection);
    saved->m_hRaster = raster;
    saved->m_hSelection = selection;
    saved->m_selState = m_selState;
    saved->m_bHasSelection = m_bHasSelection;
    saved->m_bRasterBlank = m_bRasterBlank;
    saved->m_bTaken = true;
    return TRUE;
}

void CRasterLayer::RestoreState(CSavedState* saved) {
    if (!saved || !saved->m_bTaken) return;
    DetachImages();
    if (m_hSelection && m_hSelection != m_hRaster && m_hSelection != m_hWork1 &&
        m_hSelection != m_hWork2)
        rastFreeImage(m_hSelection);
    if (m_hRaster && m_hRaster != m_hWork1 && m_hRaster != m_hWork2) rastFreeImage(m_hRaster);
    m_hRaster = std::exchange(saved->m_hRaster, nullptr);
    m_hSelection = std::exchange(saved->m_hSelection, nullptr);
    m_selState = saved->m_selState;
    m_bHasSelection = saved->m_bHasSelection;
    m_bRasterBlank = saved->m_bRasterBlank;
    saved->m_bTaken = false;
}

int CRasterLayer::RunRestoring(const std::function<int()>& steps) {
    // Without the memory for the copy nothing is changed.
    CSavedState saved;
    if (!SaveState(&saved)) return 0;
    const int result = steps();
    DetachImages();
    if (!result) RestoreState(&saved);
    return result;
}

int CRasterLayer::TransformSelection(CDPoint from, CDPoint to, CDPoint centre, double angle,
                                     double sx, double sy, BOOL removeSource) {
    DetachImages();
    const std::string cut = GetCutBufferPath();
    if (!ExportImageFile(cut.c_str(), m_hSelection, RAST_FMT_TIFF)) return 0;
    // The steps erase and paste before a later one can fail.
    return RunRestoring(
        [&] { return TransformSteps(from, to, centre, angle, sx, sy, removeSource); });
}

int CRasterLayer::WarpByControlPoints(const CDPoint* src, const CDPoint* dst, unsigned n) {
    const std::string work = GetWarpWorkFilePath();
    const std::string cut = GetCutBufferPath();
    // Without the unwarped copy the layer could not be put back: nothing is changed.
    if (!ExportImageFile(work.c_str(), m_hRaster, RAST_FMT_TIFF)) return 0;

    // Erase run with the layer and selection images exchanged; they come back exchanged.
    AttachImages();
    reditAttachImages(m_hSelection, m_hRaster, m_hWork1, m_hWork2);
    InstallCallbacks();
    ZoomAll();
    RasterEditIgnoringStatus(REDIT_ERASE, nullptr);  // an empty selection erases nothing
    RasterEditIgnoringStatus(REDIT_PICK_SELECT, nullptr);
    DetachImages();

    Lend();
    std::vector<G_POINT> from(n), to(n);
    for (unsigned i = 0; i < n; ++i) {
        from[i] = G_POINT{src[i].x, src[i].y};
        to[i] = G_POINT{dst[i].x, dst[i].y};
    }
    reditWarp w{1, n, from.data(), to.data()};
    const int st = RasterEdit(REDIT_WARP, &w);
    DetachImages();

    // The warped raster floats as the selection over the unwarped one.
    if (ExportImageFile(cut.c_str(), m_hRaster, RAST_FMT_TIFF)) {
        LoadRaster(work.c_str());
        PasteSelectionFromFile(cut.c_str());
    } else {
        LoadRaster(work.c_str());
        return 0;
    }
    return st == 0 ? 1 : 0;
}

// ---- shape selection -----------------------------------------------------------------------

void CRasterLayer::ClampWindow(CDPoint* a, CDPoint* b) const {
    if (a->x > b->x) std::swap(a->x, b->x);
    if (a->y > b->y) std::swap(a->y, b->y);
    double w = 0.0, h = 0.0;
    GetSize(&w, &h);
    if (a->x < 0) a->x = 0;
    if (a->y < 0) a->y = 0;
    if (b->x > w) b->x = w;
    if (b->y > h) b->y = h;
}

int CRasterLayer::RunShape(unsigned command, void* block, BOOL remove, bool onlyWhenModeTaken) {
    const int mode = RasterEdit(remove ? REDIT_REMOVE : REDIT_ADD, nullptr);
    int st = mode;
    // A refused mode on a layer whose session is not running would make the engine draw
    // the shape into the raster instead of selecting with it.
    const bool drawsInstead = mode != 0 && !reditContext().selActive;
    if ((!onlyWhenModeTaken || mode == 0) && !drawsInstead) st = RasterEdit(command, block);
    if (remove) RasterEditIgnoringStatus(REDIT_ADD, nullptr);  // the mode back as it was
    DetachImages();
    UpdateSelectionFlag();
    return st == 0 ? 1 : 0;
}

int CRasterLayer::SelectObjectAt(CDPoint p, BOOL remove) {
    Lend();
    reditObject o{G_POINT{p.x, p.y}};
    return RunShape(REDIT_OBJECT, &o, remove, false);
}

int CRasterLayer::SelectWindow(CDPoint a, CDPoint b, BOOL remove) {
    Lend();
    ClampWindow(&a, &b);
    reditWindow w{G_EXTENTS{a.x, a.y, b.x, b.y}};
    return RunShape(REDIT_WINDOW, &w, remove, true);
}

int CRasterLayer::SelectTextInWindow(CDPoint a, CDPoint b, BOOL remove) {
    Lend();
    ClampWindow(&a, &b);
    reditTextWindow t{};
    const CAppSettings& s = AppSettings();
    t.Window = G_EXTENTS{a.x, a.y, b.x, b.y};
    t.CharSizeMin = static_cast<std::uint32_t>(TruncToInt(s.m_dSelTextMin + 0.5));
    t.CharSizeMax = static_cast<std::uint32_t>(TruncToInt(s.m_dSelTextMax + 0.5));
    return RunShape(REDIT_TEXTWINDOW, &t, remove, true);
}

int CRasterLayer::SelectTextOnLine(CDPoint a, CDPoint b, BOOL remove) {
    Lend();
    // Each end is kept inside the raster; the ends keep their order, so that a line
    // rising to the right stays one.
    double w = 0.0, h = 0.0;
    GetSize(&w, &h);
    for (CDPoint* p : {&a, &b}) {
        if (p->x < 0) p->x = 0;
        if (p->y < 0) p->y = 0;
        if (p->x > w) p->x = w;
        if (p->y > h) p->y = h;
    }
    const CAppSettings& s = AppSettings();
    reditTextLine t{};
    t.SourceLine = G_LINE{a.x, a.y, b.x, b.y};
    t.CharSizeMin = static_cast<std::uint32_t>(TruncToInt(s.m_dSelTextMin + 0.5));
    t.CharSizeMax = static_cast<std::uint32_t>(
        TruncToInt(s.m_dSelTextMax / 200.0 * 1.25 * ActiveDocResolution() + 0.5));
    return RunShape(REDIT_TEXTLINE, &t, remove, true);
}

int CRasterLayer::SelectPolygon(int n, const CDPoint* pts, BOOL objects, BOOL remove) {
    reditPolygon p{};
    G_POINT* vertices = nullptr;
    if (!MakePolygonBlock(n, pts, &p.poly, &vertices)) return 0;
    Lend();
    const int result = RunShape(objects ? REDIT_PINSIDE : REDIT_POLYGON, &p, remove, false);
    FreePolygonBlock(&p.poly);
    return result;
}

int CRasterLayer::SelectObjectsInWindow(CDPoint a, CDPoint b, BOOL remove) {
    Lend();
    ClampWindow(&a, &b);
    reditWindow w{G_EXTENTS{a.x, a.y, b.x, b.y}};
    return RunShape(REDIT_CROSSING, &w, remove, false);
}

int CRasterLayer::SelectLine(reditLine* block, BOOL remove) {
    Lend();
    return RunShape(REDIT_LINE, block, remove, false);
}

int CRasterLayer::SelectArc(reditArc* block, BOOL remove) {
    Lend();
    return RunShape(REDIT_ARC, block, remove, false);
}

int CRasterLayer::SelectCircle(reditCircle* block, BOOL remove) {
    Lend();
    block->width = 1;
    return RunShape(REDIT_CIRCLE, block, remove, false);
}

int CRasterLayer::SelectPolyline(CDPoint a, CDPoint b, BOOL remove) {
    G_POINT vertices[2] = {G_POINT{a.x, a.y}, G_POINT{b.x, b.y}};
    reditPline p{};
    p.source.extents = G_EXTENTS{a.x, a.y, b.x, b.y};
    p.source.vertcnt = 2;
    p.source.flag1 = 0;
    p.source.flag2 = 0;
    p.source.vertlst = vertices;
    p.width = 1;
    Lend();
    return RunShape(REDIT_PLINE, &p, remove, false);
}

int CRasterLayer::SelectAll(int deselect, BOOL recount) {
    if (deselect && !HasSelection()) {
        if (!recount) return 0;
        UpdateSelectionFlag();
        if (!HasSelection()) return 0;
    }
    if (!m_bVisible) return 0;
    double w = 0.0, h = 0.0;
    GetSize(&w, &h);
    return SelectWindow(CDPoint(0, 0), CDPoint(TruncToInt(w), TruncToInt(h)), deselect);
}

int CRasterLayer::DeselectAll() {
    if (!HasSelection()) return 0;
    double w = 0.0, h = 0.0;
    GetSize(&w, &h);
    SelectWindow(CDPoint(0, 0), CDPoint(w, h), TRUE);
    return 1;
}
