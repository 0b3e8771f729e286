// The raster layer record: lifetime, the lending protocol, size queries and the
// whole-image operations.
#include "document/rasterlayer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "raster/reditctx.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace {

// Live layer records of the process; the last one released closes the engine bound then.
// Process-wide because a record is counted from its construction, before any engine of
// its own is known.
std::atomic<int> g_layerCount{0};

int TruncToInt(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int>(v);
}

void FreeDistinct(rastImage images[4]) {
    for (int i = 0; i < 4; ++i) {
        if (!images[i]) continue;
        bool seen = false;
        for (int j = 0; j < i; ++j) seen = seen || images[j] == images[i];
        if (!seen) rastFreeImage(images[i]);
    }
}

}  // namespace

int GetRasterLayerCount() { return g_layerCount; }

std::string GetCutBufferPath() { return GetLayerWorkFolder() + "/_C_U_T.$$$"; }
std::string GetWarpWorkFilePath() { return GetLayerWorkFolder() + "/_M_B_K.$$$"; }

double ActiveDocResolution() { return AppSettings().m_dDefaultResolution; }

// ---- lifetime ------------------------------------------------------------------------------

CRasterLayer::CRasterLayer() : m_bCounted(true) { ++g_layerCount; }

CRasterLayer::~CRasterLayer() {
    ReleaseImages(false);
    if (g_layerCount == 0) FreeRunRecord();
}

void CRasterLayer::TakeFrom(CRasterLayer& other) noexcept {
    if (other.Lent()) other.DetachImages();
    m_hRaster = std::exchange(other.m_hRaster, nullptr);
    m_hSelection = std::exchange(other.m_hSelection, nullptr);
    m_hWork1 = std::exchange(other.m_hWork1, nullptr);
    m_hWork2 = std::exchange(other.m_hWork2, nullptr);
    m_bBusy = other.m_bBusy;
    m_nColor = other.m_nColor;
    m_bVisible = other.m_bVisible;
    std::memcpy(m_szName, other.m_szName, sizeof m_szName);
    m_bHasSelection = std::exchange(other.m_bHasSelection, 0);
    m_bRasterBlank = std::exchange(other.m_bRasterBlank, 1);
    m_selState = std::exchange(other.m_selState, reditSelectionState{});
}

CRasterLayer::CRasterLayer(CRasterLayer&& other) noexcept : m_bCounted(true) {
    ++g_layerCount;
    TakeFrom(other);
}

CRasterLayer& CRasterLayer::operator=(CRasterLayer&& other) noexcept {
    if (this == &other) return *this;
    // Our own images go first; the record itself stays alive and counted.
    const bool counted = m_bCounted;
    ReleaseImages(true);
    if (counted) {
        ++g_layerCount;
        m_bCounted = true;
    }
    TakeFrom(other);
    return *this;
}

void CRasterLayer::SetName(const char* name) {
    std::memset(m_szName, 0, sizeof m_szName);
    if (!name) return;
    std::size_t n = std::strlen(name);
    if (n > static_cast<std::size_t>(kNameBytes)) n = kNameBytes;
    std::memcpy(m_szName, name, n);
}

void CRasterLayer::FreeImages() { ReleaseImages(true); }

void CRasterLayer::ReleaseImages(bool clearFields) {
    // The current handles come back from the context that holds them, whichever is bound.
    DetachImages();
    const int left = m_bCounted ? --g_layerCount : g_layerCount.load();
    m_bCounted = false;
    rastImage images[4] = {m_hRaster, m_hSelection, m_hWork1, m_hWork2};
    const bool any = images[0] || images[1] || images[2] || images[3];
    if (left > 0) {
        FreeDistinct(images);
    } else if (any) {
        // The last record closes the engine, which frees the images it holds.
        AttachImages();
        RasterEditIgnoringStatus(REDIT_CLOSE, nullptr);  // the layer is going either way
        reditDetachImages(nullptr, nullptr, nullptr, nullptr);
        reditContext().lender = nullptr;
        m_pLentTo = nullptr;
    }
    if (clearFields) m_hRaster = m_hSelection = m_hWork1 = m_hWork2 = nullptr;
}

// ---- lending protocol ------------------------------------------------------------------------

bool CRasterLayer::Lent() const { return m_pLentTo && m_pLentTo->lender == this; }

void CRasterLayer::ReturnImages(void* layer) { static_cast<CRasterLayer*>(layer)->DetachImages(); }

void CRasterLayer::AttachImages() {
    RasterEditContext& ctx = reditContext();
    // Images still lent to another context (this call runs with another one bound) come
    // back from there first: the handles there are the current ones.
    if (Lent() && m_pLentTo != &ctx) DetachImages();
    // Another record still lending gets its images back first, so that no image is ever
    // held by the engine on behalf of two records.
    if (ctx.lender && ctx.lender != this && ctx.returnImages) ctx.returnImages(ctx.lender);
    // While this record already lends, the engine's session is the newer one.
    if (ctx.lender != this) reditRestoreSelectionState(m_selState);
    reditAttachImages(m_hRaster, m_hSelection, m_hWork1, m_hWork2);
    ctx.lender = this;
    ctx.returnImages = ReturnImages;
    m_pLentTo = &ctx;
}

void CRasterLayer::DetachImages() {
    if (!Lent()) {
        m_pLentTo = nullptr;
        return;
    }
    RasterEditContext& ctx = *m_pLentTo;
    const RasterEditScope on(ctx);
    m_selState = reditSaveSelectionState();
    reditDetachImages(&m_hRaster, &m_hSelection, &m_hWork1, &m_hWork2);
    ctx.lender = nullptr;
    m_pLentTo = nullptr;
}

// Editing commands draw nothing (the views repaint afterwards): the engine is given no
// callback, and then renders nothing either.
int CRasterLayer::InstallCallbacks() {
    reditFunction f{};
    return RasterEdit(REDIT_FUNCTION, &f);
}

int CRasterLayer::ZoomAll() {
    double w = 0.0, h = 0.0;
    GetSize(&w, &h);
    reditZoom z{};
    z.viewport = G_EXTENTS{0.0, 0.0, w, h};
    z.nrows = TruncToInt(h);
    z.ncols = TruncToInt(w);
    z.offsx = 0;
    z.offsy = 0;
    return RasterEdit(REDIT_ZOOM, &z);
}

void CRasterLayer::Lend() {
    AttachImages();
    InstallCallbacks();
    ZoomAll();
}

// ---- size and resolution ---------------------------------------------------------------------

void CRasterLayer::GetSize(double* w, double* h) const {
    // While lent, the engine's handle is the current one (a command may have replaced it).
    rastImage r = Lent() ? m_pLentTo->raster : m_hRaster;
    if (w) *w = rastGetImageWidth(r);
    if (h) *h = rastGetImageHeight(r);
}

void CRasterLayer::GetResolution(double* x, double* y) const {
    rastImage r = Lent() ? m_pLentTo->raster : m_hRaster;
    if (x) *x = rastGetImageColumnDPI(r);
    if (y) *y = rastGetImageRowDPI(r);
}

void CRasterLayer::GetSizeMm(int out[2]) {
    Lend();
    reditStatus st{};
    const bool known = RasterEdit(REDIT_STATUS, &st) == 0;
    DetachImages();
    if (!known) st = reditStatus{};
    // Without a resolution there is no size; the result is then the 1 x 1 minimum.
    out[0] = st.rowDpi > 0 ? TruncToInt(st.width / (st.rowDpi / 25.4) + 0.5) : 0;
    out[1] = st.colDpi > 0 ? TruncToInt(st.height / (st.colDpi / 25.4) + 0.5) : 0;
    if (out[0] == 0) out[0] = 1;
    if (out[1] == 0) out[1] = 1;
}

void CRasterLayer::GetMmPerDot(double* x, double* y) const {
    double col = 0.0, row = 0.0;
    GetResolution(&col, &row);
    if (x) *x = 25.399999 / col;
    if (y) *y = 25.399999 / row;
}

int CRasterLayer::GetSelectionBounds(double out[4]) const {
    if (!m_hSelection) return 0;
    return rastGetImageBounds(m_hSelection, &out[0], &out[1], &out[2], &out[3]);
}

int CRasterLayer::IsRasterEmpty() const {
    if (!m_hRaster) return 1;
    return rastImageIsAllWhite(m_hRaster) ? 1 : 0;
}

void CRasterLayer::UpdateSelectionFlag() {
    m_bHasSelection = (m_hSelection && !rastImageIsAllWhite(m_hSelection)) ? 1 : 0;
}

// ---- whole-image operations -----------------------------------------------------------------

int CRasterLayer::CreateRaster(double width, double height, double rowDpi, double colDpi) {
    Lend();
    reditCreate c{width, height, rowDpi, colDpi};
    const int st = RasterEdit(REDIT_CREATE, &c);
    DetachImages();
    if (st == redit::kOk || !m_hRaster) {
        m_bHasSelection = 0;
        m_bRasterBlank = 1;
    }
    return st == redit::kOk ? 1 : 0;
}

int CRasterLayer::LoadRaster(const char* path) {
    reditLoad l{};
    // A longer path would name another file once cut; it is refused instead.
    if (!path || std::strlen(path) >= sizeof l.fn) return 0;
    std::strcpy(l.fn, path);
    l.angle = 0.0;
    l.fmt = 0;
    l.rowDpi = 0.0;
    l.columnDpi = 0.0;
    l.driverArg = 0;
    Lend();
    const int st = RasterEdit(REDIT_LOAD, &l);
    DetachImages();
    m_bHasSelection = 0;
    m_bRasterBlank = IsRasterEmpty();
    return st == redit::kOk ? 1 : 0;
}

int CRasterLayer::SaveRaster(const char* path, double angle, int format) {
    reditSave s{};
    if (!path || std::strlen(path) >= sizeof s.fn) return 0;
    std::strcpy(s.fn, path);
    s.angle = angle;
    s.fmt = format;
    s.function = nullptr;
    Lend();
    const int st = RasterEdit(REDIT_SAVE, &s);
    DetachImages();
    return st == redit::kOk ? 1 : 0;
}

int CRasterLayer::Turn(double angle) {
    Lend();
    reditTurn t{angle};
    const int st = RasterEdit(REDIT_TURN, &t);
    DetachImages();
    return st == redit::kOk ? 1 : 0;
}

int CRasterLayer::Invert() {
    Lend();
    // The mode the command works in; a session that refuses it refuses the command too.
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);
    const int st = RasterEdit(REDIT_INVERT, nullptr);
    DetachImages();
    return st == redit::kOk ? 1 : 0;
}

int CRasterLayer::Resize(double width, double height, CDPoint origin) {
    Lend();
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);  // as for Invert
    reditResize r{width, height, G_POINT{origin.x, origin.y}};
    const int st = RasterEdit(REDIT_RESIZE, &r);
    DetachImages();
    return st == redit::kOk ? 1 : 0;
}

int CRasterLayer::ReselectPrevious() {
    Lend();
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);  // as for Invert
    const int st = RasterEdit(REDIT_PREVIOUS, nullptr);
    DetachImages();
    return st == redit::kOk ? 1 : 0;
}

int CRasterLayer::EndSelection() {
    Lend();
    const int st = RasterEdit(REDIT_CANCEL, nullptr);
    RasterEditIgnoringStatus(REDIT_PICK_SELECT, nullptr);
    DetachImages();
    return st == redit::kOk ? 1 : 0;
}

int CRasterLayer::SelectSpeckles(BOOL on, double width, double height) {
    Lend();
    int st;
    if (on) {
        reditSpeckle s{height, width, 1};
        st = RasterEdit(REDIT_SPECKLE, &s);
    } else {
        st = RasterEdit(REDIT_SPECK_END, nullptr);
    }
    DetachImages();
    return st == redit::kOk ? 1 : 0;
}

int CRasterLayer::GetSelectionInfo(double out[4]) {
    if (!m_hSelection) return 0;
    Lend();
    reditStatus status{};
    int st = RasterEdit(REDIT_STATUS, &status);
    reditBounds b{};
    if (st == 0) st = RasterEdit(REDIT_BOUNDS, &b);
    DetachImages();
    if (st != 0) return 0;
    out[0] = b.selection.xmin;
    out[1] = b.selection.ymin;
    out[2] = b.selection.xmax;
    out[3] = b.selection.ymax;
    return 1;
}
