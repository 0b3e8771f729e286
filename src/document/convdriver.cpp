// The conversion driver: runs a layer's conversion through the raster edit engine and
// turns the records it hands back into elements.
#include "document/convdriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "document/document.h"
#include "elements/arc.h"
#include "elements/drawtables.h"
#include "elements/element.h"
#include "elements/fromvector.h"
#include "elements/line.h"
#include "exchange/cnvparam.h"
#include "geometry/geometry.h"
#include "platform/bound.h"
#include "platform/strings.h"
#include "raster/redit.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrparam.h"

namespace {

constinit thread_local CConversionEngine* t_boundEngine = nullptr;

thread_local std::vector<CCommandUi*> t_boundUi;

// Conversion units per millimetre at a resolution in dots per inch.
double UnitsPerMm(double dpi) { return dpi / 25.4 * 1024.0; }

// The conversion settings in the form the parameter blocks are filled from.
ConvertSettings BlockSettings(const CConvertSettings& c) {
    ConvertSettings s;
    s.mode = c.m_nMode;
    s.smoothing = c.m_nPrecision;
    s.maxLineWidth = c.m_dMaxWidth;
    s.erase = c.m_bDelete;
    s.straightenAngle = c.m_dTilt;
    s.straightenLength = c.m_dLength;
    s.straighten = c.m_bHVCorrect;
    s.gapJoin = c.m_bGap;
    return s;
}

bool CadMode(const CConvertSettings& c) { return c.m_nMode == 0; }

// The map road's widths: the first eight of the line-width table, in millimetres.
struct MapWidths {
    double mm[8];
    explicit MapWidths(const CLineWidthTable& table) {
        for (int i = 0; i < 8; ++i) mm[i] = table.GetWidth(i);
    }
};

// The active layer and its colour of the document the bound engine converts for.
BOOL ActiveLayerAndColor(int* layer, int* color) {
    const CQvelDoc* doc = BoundConversionEngine().Document();
    if (!doc) doc = GetActiveDocument();
    if (!doc || !doc->m_pLayers || doc->m_nActiveLayer < 0 ||
        doc->m_nActiveLayer >= doc->m_nLayerCount)
        return FALSE;
    *layer = doc->m_nActiveLayer;
    *color = doc->m_pLayers[doc->m_nActiveLayer].m_nColor;
    return TRUE;
}

// Whether converted records can become elements: they take their document's active
// layer and its colour, so without one every record would be refused while the engine
// still erased the converted raster.
bool CanTakeResults() {
    int layer = 0, color = 0;
    return ActiveLayerAndColor(&layer, &color) != FALSE;
}

// Lends the layer's images and installs the display callbacks.
void LoadSession(CRasterLayer& layer) {
    layer.AttachImages();
    layer.InstallCallbacks();
}

void SetScaleFrom(const CRasterLayer& layer) {
    double col = 0.0, row = 0.0;
    layer.GetResolution(&col, &row);
    VectorizeScale() = CVectorizeScale{UnitsPerMm(col), UnitsPerMm(row)};
}

// One engine command with the target and the progress callback in place for its
// duration. The layer is busy meanwhile: a view painted while the progress window keeps
// the program live shows its last picture instead of lending the images the run holds.
int RunWithTarget(CRasterLayer& layer, CVecList* target, unsigned command, void* block) {
    CConversionState& state = ConversionState();
    r2vSetThreadCount(state.threads);
    state.target = target;
    state.elements = 0;
    state.refused = 0;
    state.settings = AppSettings().m_ConvertSettings;
    r2vSetProgressCallback(VectorizeProgress);
    const std::uint32_t busy = layer.m_bBusy;
    layer.m_bBusy = 1;
    const int st = RasterEdit(command, block);
    layer.m_bBusy = busy;
    state.target = nullptr;
    state.lastStatus = st;
    return st;
}

}  // namespace

// ---- the engine ------------------------------------------------------------------------------

CConversionEngine::CConversionEngine() : m_vectorizer(std::make_unique<VrEngine>()) {
    m_fill.layerSource = ActiveLayerAndColor;
}
CConversionEngine::~CConversionEngine() = default;

struct CConversionScope::Bindings {
    explicit Bindings(CConversionEngine& engine)
        : fill(engine.Fill()), vectorizer(engine.Vectorizer()) {}
    CVectorizeFillScope fill;
    VrEngineScope vectorizer;
};

CConversionScope::CConversionScope(CConversionEngine& engine)
    : m_previous(std::exchange(t_boundEngine, &engine)),
      m_bindings(std::make_unique<Bindings>(engine)) {}

CConversionScope::~CConversionScope() {
    m_bindings.reset();
    t_boundEngine = m_previous;
}

CConversionEngine& BoundConversionEngine() {
    return BoundOrStop(t_boundEngine, "conversion engine");
}

CConversionState& ConversionState() { return BoundConversionEngine().State(); }

BOOL ConversionNotBuilt() { return ConversionState().lastStatus == redit::kNotBuilt; }

// ---- callbacks -----------------------------------------------------------------------------

int VectorizeResultCallback(int kind, const void* record) {
    CConversionState& state = ConversionState();
    state.noResult = 0;
    if (kind == R2V_TRIANGLE) return 1;
    CVecList* target = state.target;
    if (!target) return 0;
    CVecElement* e = CreateElement(kind == R2V_POINT_LIST ? kVecPolyline : kind);
    // Styled and marked lines (17..19, +256) have no element type.
    if (!e) return 0;
    if (!e->SetFromVectorRec(nullptr, record)) {
        DestroyElement(e);
        return 0;
    }
    if (kind == R2V_LINE && CadMode(state.settings) && state.settings.m_bHVCorrect) {
        auto* line = static_cast<CVecLine*>(e);
        CDPoint mid;
        const int r = StraightenLine(state.settings, line->m_ptStart, line->m_ptEnd, &mid);
        if (r == 1) {
            line->m_ptStart.y = mid.y;
            line->m_ptEnd.y = mid.y;
        } else if (r == 2) {
            line->m_ptStart.x = mid.x;
            line->m_ptEnd.x = mid.x;
        }
    }
    // A refused element goes with the add; it is counted.
    if (target->Add(std::unique_ptr<CVecElement>(e)) <= 0) {
        ++state.refused;
        return 0;
    }
    ++state.elements;
    return 1;
}

void VectorizeProgress(int percent) {
    CConversionState& state = ConversionState();
    CProgressUi* window = state.window;
    if (!window || state.stopped) return;
    if (!window->Step(percent)) {
        state.stopped = TRUE;
        r2vStopConversion();
    }
}

int StraightenLine(const CConvertSettings& settings, const CDPoint& start, const CDPoint& end,
                   CDPoint* mid) {
    const double length = PointDistance(start, end);
    if (length <= settings.m_dLength) return 0;
    const double a = AngleOfLine(start, end);
    const double d = settings.m_dTilt * M_PI / 180.0;
    int r = 0;
    if ((0 < a && a < d) || (2 * M_PI - d < a && a < 2 * M_PI) || (M_PI - d < a && a < M_PI + d))
        r = 1;
    else if ((M_PI / 2 - d < a && a < M_PI / 2 + d) ||
             (3 * M_PI / 2 - d < a && a < 3 * M_PI / 2 + d))
        r = 2;
    if (r && mid) *mid = CDPoint((start.x + end.x) / 2, (start.y + end.y) / 2);
    return r;
}

void MakeRectifyPolygon(G_EXTENTS e, G_POINT points[5]) {
    points[0] = G_POINT{e.xmin, e.ymin};
    points[1] = G_POINT{e.xmin, e.ymax};
    points[2] = G_POINT{e.xmax, e.ymax};
    points[3] = G_POINT{e.xmax, e.ymin};
    points[4] = G_POINT{e.xmin, e.ymin};
}

// ---- a layer's conversion operations -------------------------------------------------------

int CLayerConversion::Vectorize(CRasterLayer& layer, CVecList* target, int composedSegments) {
    const CConversionScope bound(BoundConversionEngine());
    const CAppSettings& set = AppSettings();
    if (!CanTakeResults()) return 0;
    LoadSession(layer);
    SetScaleFrom(layer);

    ConversionState().noResult = 1;
    int st = redit::kOk;
    if (CadMode(set.m_ConvertSettings)) {
        reditConvert block{};
        G_POINT vertices[5];
        vrFillConvertBlock(block, VrConvertCaller::Vectorize, BlockSettings(set.m_ConvertSettings),
                           composedSegments, VectorizeResultCallback, vertices);
        MakeRectifyPolygon(G_EXTENTS{0, 0, 0, 0}, vertices);
        st = RunWithTarget(layer, target, REDIT_CONVERT, &block);
    } else {
        reditContour block{};
        MapWidths widths(set.m_LineWidthTable);
        vrFillContourBlock(block, BlockSettings(set.m_ConvertSettings), widths.mm,
                           VectorizeResultCallback);
        st = RunWithTarget(layer, target, REDIT_CONTOUR, &block);
    }
    const bool failed = st != redit::kOk || ConversionState().noResult == 1;
    layer.DetachImages();
    return failed ? 0 : 1;
}

BOOL CLayerConversion::SelectAllForConversion(CRasterLayer& layer) {
    const CConversionScope bound(BoundConversionEngine());
    if (!CanTakeResults()) return FALSE;
    layer.SelectAll(0, 0);
    return TRUE;
}

int CLayerConversion::VectorizeAll(CRasterLayer& layer, CVecList* target, int composedSegments,
                                   int) {
    if (!SelectAllForConversion(layer)) return 0;
    return Vectorize(layer, target, composedSegments);
}

int CLayerConversion::VectorizeBatch(CRasterLayer& layer, CVecList* target, int composedSegments,
                                     int, BOOL batch) {
    const CConversionScope bound(BoundConversionEngine());
    if (!CanTakeResults()) return 0;
    const CAppSettings& set = AppSettings();
    const tagCnvParam& p = set.m_CnvParam;
    // A record never loaded from a parameter file has no resolution; the batch dialog's own
    // 200 dpi stands in.
    const double res = p.resolution > 0.0 ? p.resolution : 200.0;
    ConvertSettings s = BlockSettings(set.m_ConvertSettings);
    if (batch) {
        s.mode = p.convertMode;
        s.smoothing = p.smoothing;
        // Unit 4 is the pixel: the parameter file keeps its lengths at its own resolution.
        s.maxLineWidth = UnitToMm(4, p.maxLineWidth, res);
    }
    // The output always takes what it converted away from the raster.
    s.erase = 1;
    layer.SelectAll(0, 0);
    LoadSession(layer);
    SetScaleFrom(layer);
    ConversionState().noResult = 1;
    int st = redit::kOk;
    if (s.mode == 0) {
        reditConvert block{};
        G_POINT vertices[5];
        vrFillConvertBlock(block, VrConvertCaller::VectorizeBatch, s, composedSegments,
                           VectorizeResultCallback, vertices);
        MakeRectifyPolygon(G_EXTENTS{0, 0, 0, 0}, vertices);
        st = RunWithTarget(layer, target, REDIT_CONVERT, &block);
    } else {
        double widths[16];
        for (int i = 0; i < 16; ++i) widths[i] = set.m_LineWidthTable.GetWidth(i);
        if (p.layerScheme == 3)
            for (int i = 0; i < 8; ++i) {
                widths[i] = UnitToMm(4, p.layerWidth[2 * i], res);
                widths[8 + i] = UnitToMm(4, p.layerWidth[2 * i + 1], res);
            }
        reditContour block{};
        vrFillContourBlock(block, s, widths, VectorizeResultCallback);
        st = RunWithTarget(layer, target, REDIT_CONTOUR, &block);
    }
    layer.DetachImages();
    return st == redit::kOk ? 1 : 0;
}

int CLayerConversion::EdgeEdit(CRasterLayer& layer, CVecList* target) {
    const CConversionScope bound(BoundConversionEngine());
    const CAppSettings& set = AppSettings();
    // The plain edge edit makes no elements; the vectorizing ones need somewhere to put
    // them before they change the raster.
    if (set.m_bEdgeVectorize && !CanTakeResults()) return 0;
    LoadSession(layer);

    int st = redit::kOk;
    if (!set.m_bEdgeVectorize) {
        reditEdge edge{1, nullptr};
        st = RunWithTarget(layer, target, REDIT_EDGE, &edge);
    } else if (!CadMode(set.m_ConvertSettings)) {
        SetScaleFrom(layer);
        reditContour block{};
        MapWidths widths(set.m_LineWidthTable);
        vrFillContourBlock(block, BlockSettings(set.m_ConvertSettings), widths.mm,
                           VectorizeResultCallback);
        reditEdge edge{3, &block};
        st = RunWithTarget(layer, target, REDIT_EDGE, &edge);
    } else {
        SetScaleFrom(layer);
        reditConvert block{};
        G_POINT vertices[5];
        vrFillConvertBlock(block, VrConvertCaller::EdgeEdit, BlockSettings(set.m_ConvertSettings),
                           1, VectorizeResultCallback, vertices);
        MakeRectifyPolygon(G_EXTENTS{0, 0, 0, 0}, vertices);
        reditEdge edge{2, &block};
        st = RunWithTarget(layer, target, REDIT_EDGE, &edge);
    }
    layer.DetachImages();
    return st == redit::kOk ? 1 : 0;
}

void CLayerConversion::GetDotsPerMm(const CRasterLayer& layer, double* x, double* y) {
    double col = 0.0, row = 0.0;
    layer.GetResolution(&col, &row);
    if (x) *x = col / 25.4;
    if (y) *y = row / 25.4;
}

namespace {

// Finishes an element of a picked raster shape: width and class from the shape's width,
// line type 0, the layer's colour; appended, then the layer's selection is erased.
template <class E>
int AddPicked(CRasterLayer& layer, CVecList* target, E* e, double dpmm, std::int32_t width) {
    e->SetFlags(0);
    e->m_dWidth = static_cast<std::uint32_t>(width) / dpmm;
    e->m_nWidthClass = AppSettings().m_LineWidthTable.Classify(e->m_dWidth);
    e->m_nLineType = 0;
    e->m_nColor = layer.m_nColor;
    int result = 1;
    std::unique_ptr<CVecElement> owned(e);
    if (!target || target->Add(std::move(owned)) <= 0) result = 0;
    layer.DeleteSelection();
    return result;
}

double ColumnDotsPerMm(const CRasterLayer& layer) {
    double col = 0.0, row = 0.0;
    layer.GetResolution(&col, &row);
    return col > 0.0 ? col / 25.4 : 1.0;
}

}  // namespace

// The element is the shape the engine fitted; the indicated shape only stands in when the
// selection filled no result (a handle kept from before a selection ran).
namespace {
template <class G>
const G& FittedOr(const G& result, const G& source) {
    static const G none{};
    return std::memcmp(&result, &none, sizeof(G)) != 0 ? result : source;
}
}  // namespace

int CLayerConversion::AddLineFromRecord(CRasterLayer& layer, CVecList* target,
                                        const reditLine* shape) {
    if (!shape) return 0;
    const double k = ColumnDotsPerMm(layer);
    auto* e = new CVecLine;
    const G_LINE& g = FittedOr(shape->result, shape->source);
    e->m_ptStart.Set(g.x1 / k, g.y1 / k);
    e->m_ptEnd.Set(g.x2 / k, g.y2 / k);
    return AddPicked(layer, target, e, k, shape->width);
}

int CLayerConversion::AddArcFromRecord(CRasterLayer& layer, CVecList* target,
                                       const reditArc* shape) {
    if (!shape) return 0;
    const double k = ColumnDotsPerMm(layer);
    auto* e = new CVecArc;
    const G_ARC& g = FittedOr(shape->result, shape->source);
    const double cx = g.xcenter / k, cy = g.ycenter / k, r = g.radius / k;
    e->m_ptCenter.Set(cx, cy);
    e->m_dRadius = r;
    e->m_ptStart.Set(cx + std::cos(g.stangle) * r, cy - std::sin(g.stangle) * r);
    e->m_ptEnd.Set(cx + std::cos(g.endangle) * r, cy - std::sin(g.endangle) * r);
    return AddPicked(layer, target, e, k, shape->width);
}

int CLayerConversion::AddCircleFromRecord(CRasterLayer& layer, CVecList* target,
                                          const reditCircle* shape) {
    if (!shape) return 0;
    const double k = ColumnDotsPerMm(layer);
    auto* e = new CVecCircle;
    const G_CIRC& g = FittedOr(shape->result, shape->source);
    e->m_ptCenter.Set(g.xcenter / k, g.ycenter / k);
    e->m_dRadius = g.radius / k;
    return AddPicked(layer, target, e, k, shape->width);
}

// ---- services of the document commands -------------------------------------------------------

CCommandUiScope::CCommandUiScope(CCommandUi& ui) : m_ui(&ui) { t_boundUi.push_back(m_ui); }

CCommandUiScope::~CCommandUiScope() {
    const auto it = std::find(t_boundUi.rbegin(), t_boundUi.rend(), m_ui);
    if (it != t_boundUi.rend()) t_boundUi.erase(std::next(it).base());
}

CCommandUi& CommandUi() {
    if (!t_boundUi.empty()) return *t_boundUi.back();
    thread_local CCommandUi unbound;
    return unbound;
}

// The hook in force when the work started ends it too, whatever was installed meanwhile.
CWaitCursor::CWaitCursor() : m_hook(CommandUi().waitCursor) {
    if (m_hook) m_hook(TRUE);
}
CWaitCursor::~CWaitCursor() {
    if (m_hook) m_hook(FALSE);
}

void RedrawAllViews(CQvelDoc* doc, int hint, const CDRect* rect) {
    if (!doc) return;
    if (const RedrawViewsHook redraw = CommandUi().redraw)
        redraw(doc, hint, rect);
    else
        doc->UpdateAllViews();
}

CConversionWindow::CConversionWindow() : m_state(ConversionState()) {
    m_state.stopped = FALSE;
    m_state.window = CommandUi().progressUi;
    if (m_state.window) m_state.window->Begin();
}

CConversionWindow::~CConversionWindow() {
    if (m_state.window) m_state.window->End();
    m_state.window = nullptr;
    m_state.stopped = FALSE;
}

BOOL CConversionWindow::Stopped() const { return m_state.stopped; }

std::string ConversionSummaryText(const CConversionSummary& s) {
    if (s.stopped) return std::string(LoadStringId(kStrConvertStopped));
    if (s.status == R2V_NOTHING) return std::string(LoadStringId(kStrConvertNothing));
    if (s.status == R2V_NO_MEMORY) return std::string(LoadStringId(kMsgNoMemory));
    const std::string format(LoadStringId(s.status == 0 ? kStrConvertDone : kStrConvertFailed));
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), s.elements, s.rasterLeft);
    std::string out = text;
    if (s.refused > 0) {
        const std::string refused(LoadStringId(kStrConvertRefused));
        std::snprintf(text, sizeof text, refused.c_str(), s.refused);
        out += text;
    }
    return out;
}

void ShowStatusMessage(const std::string& utf8) {
    if (const StatusMessageHook show = CommandUi().statusMessage) show(utf8);
}
