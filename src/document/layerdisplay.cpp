// Display of a raster layer: the engine walks the visible window of the layer and calls
// back once per colour change and once per black run; each run becomes a one-pixel-high
// line in the device context. Runs of a paint can be recorded for the fill drawing.
//
// The state below is the bound display's (CRasterDisplay): one paint at a time per
// document.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "document/rasterlayer.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "platform/bound.h"
#include "platform/msgbox.h"
#include "raster/reditctx.h"
#include "settings/settings.h"

namespace {

// The engine's zoom block that maps a raster window onto a device rectangle.
reditZoom ZoomInto(const double source[4], const RECT* target) {
    reditZoom zoom{};
    zoom.viewport = G_EXTENTS{source[0], source[1], source[2], source[3]};
    zoom.nrows = target->bottom - target->top;
    zoom.ncols = target->right - target->left;
    zoom.offsx = target->left;
    zoom.offsy = target->top;
    return zoom;
}

constexpr int kRunCapacityStart = 1000000;
constexpr int kRunCapacityStep = 500000;

constinit thread_local CRasterDisplay* t_boundDisplay = nullptr;

int TruncToInt(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int>(v);
}

void ShowError(const char* text) { MessageBoxUtf8(text, MB_ICONERROR); }

// Three arrays of the given capacity holding the first `keep` entries of the old ones.
bool ResizeRunArrays(CRasterRunRecord& r, int capacity, int keep) {
    POINT* s = new (std::nothrow) POINT[static_cast<std::size_t>(capacity)];
    POINT* e = new (std::nothrow) POINT[static_cast<std::size_t>(capacity)];
    COLORREF* c = new (std::nothrow) COLORREF[static_cast<std::size_t>(capacity)];
    if (!s || !e || !c) {
        delete[] s;
        delete[] e;
        delete[] c;
        return false;
    }
    if (keep > 0 && r.starts) {
        std::memcpy(s, r.starts, sizeof(POINT) * static_cast<std::size_t>(keep));
        std::memcpy(e, r.ends, sizeof(POINT) * static_cast<std::size_t>(keep));
        std::memcpy(c, r.colors, sizeof(COLORREF) * static_cast<std::size_t>(keep));
    }
    delete[] r.starts;
    delete[] r.ends;
    delete[] r.colors;
    r.starts = s;
    r.ends = e;
    r.colors = c;
    r.capacity = capacity;
    return true;
}

// A new recorded paint: recording on, the record empty, its arrays made on first use.
void StartRecording() {
    CRasterRunRecord& r = BoundRasterDisplay().runs;
    r.recordingOff = false;
    r.count = 0;
    if (!r.allocated) {
        if (ResizeRunArrays(r, r.capacity, 0)) {
            r.allocated = true;
        } else {
            ShowError("エラー5");
        }
    }
}

void NoteRun(CRasterDisplay& disp, int x1, int x2, int y) {
    CRasterRunRecord& r = disp.runs;
    // Without arrays there is nothing to record into.
    if (r.recordingOff || !r.allocated) return;
    r.count += 1;
    if (r.count == r.capacity) {
        if (!ResizeRunArrays(r, r.capacity + kRunCapacityStep, r.count - 1)) {
            ShowError("エラー4");
            // The last free entry takes this run; the record stops here.
            r.recordingOff = true;
        }
    }
    const int i = r.count - 1;
    r.starts[i] = POINT{x1, y};
    r.ends[i] = POINT{x2, y};
    r.colors[i] = disp.dc->GetCurrentPen().color;
}

COLORREF DibPixel(const BYTE* row, int bpp, int x, const CPackedDib& dib) {
    if (bpp == 1) {
        const int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
        const RGBQUAD q = dib.Color(bit);
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    const BYTE* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp / 8);
    return RGB(p[2], p[1], p[0]);
}

// The captured picture of the view, laid at the view's scroll position with the size of
// its client area, row by row in runs of one colour.
void DrawCapturedView(CDC* dc, const CCapturedView& v) {
    const CPackedDib& dib = v.dib;
    if (dib.bytes.size() < 40) return;
    const BITMAPINFOHEADER h = dib.Header();
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 24 && bpp != 32) return;
    const BYTE* bits = dib.Bits();
    if (!bits) return;
    const int width = h.biWidth;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const DWORD stride = DibRowStride(width, bpp);
    if (dib.BitsOffset() + static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height) >
        dib.bytes.size())
        return;
    const int cols = std::min(width, static_cast<int>(v.client.cx));
    const int rows = std::min(height, static_cast<int>(v.client.cy));
    for (int y = 0; y < rows; ++y) {
        const int stored = h.biHeight < 0 ? y : height - 1 - y;
        const BYTE* row = bits + static_cast<std::size_t>(stored) * stride;
        int x = 0;
        while (x < cols) {
            const COLORREF c = DibPixel(row, bpp, x, dib);
            int e = x + 1;
            while (e < cols && DibPixel(row, bpp, e, dib) == c) ++e;
            dc->FillSolidRect(
                RECT{v.scroll.x + x, v.scroll.y + y, v.scroll.x + e, v.scroll.y + y + 1}, c);
            x = e;
        }
    }
}

}  // namespace

namespace {
void FreeRuns(CRasterRunRecord& r) {
    delete[] r.starts;
    delete[] r.ends;
    delete[] r.colors;
    r.starts = r.ends = nullptr;
    r.colors = nullptr;
    r.allocated = false;
}
}  // namespace

CRasterDisplay::CRasterDisplay() { runs.capacity = kRunCapacityStart; }
CRasterDisplay::~CRasterDisplay() { FreeRuns(runs); }

CRasterDisplayScope::CRasterDisplayScope(CRasterDisplay& display)
    : m_previous(std::exchange(t_boundDisplay, &display)), m_preview(display.preview) {}
CRasterDisplayScope::~CRasterDisplayScope() { t_boundDisplay = m_previous; }

CRasterDisplay& BoundRasterDisplay() {
    return BoundOrStop(t_boundDisplay, "raster display");
}

CRasterDragPreview& RasterDragPreview() { return DragPreview(); }


const CRasterRunRecord& GetRasterRunRecord() { return BoundRasterDisplay().runs; }

void FreeRunRecord() { FreeRuns(BoundRasterDisplay().runs); }


POINT RotateDevicePoint(int x, int y, double angle) {
    if (std::fabs(angle - 1.5707963267948966) < 1e-10) return POINT{-y, x};
    if (std::fabs(angle + 1.5707963267948966) < 1e-10) return POINT{y, -x};
    const double c = std::cos(angle), s = std::sin(angle);
    return POINT{TruncToInt(x * c - y * s), TruncToInt(x * s + y * c)};
}

void RasterColorCallback(int index, int /*baseColor*/) {
    CRasterDisplay& disp = BoundRasterDisplay();
    CDC* dc = disp.dc;
    if (!dc) return;
    const CAppSettings& s = AppSettings();
    if (!disp.notRasterPrinter && s.m_nPlot == 0) index = 0;
    disp.currentColor = index;
    dc->SelectPen(s.m_ColorTable.GetPen(index));
}

void RasterRunCallback(int x1, int x2, int y) {
    CRasterDisplay& disp = BoundRasterDisplay();
    CDC* dc = disp.dc;
    if (!dc) return;
    y -= disp.bandOffset;
    const CRasterDragPreview& p = RasterDragPreview();
    if (p.m_bActive) {
        auto place = [&p](int x, int yy) {
            const int vx = TruncToInt((x - p.m_ptDevOrigin.x) * p.m_dScale);
            const int vy = TruncToInt((yy - p.m_ptDevOrigin.y) * p.m_dScaleRaster);
            POINT r = RotateDevicePoint(vx, vy, p.m_dAngle);
            return POINT{r.x + p.m_ptDevTarget.x, r.y + p.m_ptDevTarget.y};
        };
        const POINT a = place(x1, y), b = place(x2, y);
        dc->SetROP2(p.m_nRop2);
        dc->MoveTo(a.x, a.y);
        dc->LineTo(b.x + 1, b.y);
        return;
    }
    const CAppSettings& s = AppSettings();
    if (disp.notRasterPrinter || s.m_nPlot != 0) {
        dc->MoveTo(x1, y);
        dc->LineTo(x2 + 1, y);
    } else {
        dc->FillRect(RECT{x1, y, x2 + 1, y + 1},
                     CBrush(s.m_ColorTable.GetColor(disp.currentColor)));
    }
    NoteRun(disp, x1, x2, y);
}

// ---- drawing of a layer -----------------------------------------------------------------------

void CRasterLayer::Draw(CDrawCtx* ctx, int first) {
    if (ctx->m_bBandRaster && ctx->m_bBandVector) return;
    CRasterDisplay& disp = BoundRasterDisplay();
    if (first) disp.runs.count = 0;
    if (IsRasterBlank()) return;
    CDC* dc = ctx->m_pDC;
    if (!dc) return;

    RECT clip{};
    dc->GetClipBox(&clip);
    clip.top += ctx->m_nBandTop;
    clip.bottom += ctx->m_nBandTop;
    clip.left -= 1;
    clip.top -= 1;
    clip.right += 1;
    clip.bottom += 1;
    clip = IntersectRects(clip, ctx->m_rcDevice);
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;

    double w = 0.0, h = 0.0;
    GetSize(&w, &h);
    double source[4];
    RECT target;
    if (RasterDragPreview().m_bActive) {
        source[0] = 0.0;
        source[1] = 0.0;
        source[2] = w;
        source[3] = h;
        target = ctx->m_rcDevice;
    } else {
        // The raster window under the clip, exactly: a window cut to whole pixels and
        // stretched over the clip would draw each pixel up to a pixel away from where the
        // paint of the whole view draws it, so that the repaint of a changed part left
        // seams and specks at its edges when zoomed in. The display clips the window to
        // the image itself.
        const RECT& dev = ctx->m_rcDevice;
        source[0] = (clip.left - dev.left) * ctx->m_dRasterPerDeviceX;
        source[2] = (clip.right - dev.left) * ctx->m_dRasterPerDeviceX;
        source[1] = (clip.top - dev.top) * ctx->m_dRasterPerDeviceY;
        source[3] = (clip.bottom - dev.top) * ctx->m_dRasterPerDeviceY;
        if (!(source[0] < w && source[1] < h)) return;
        target = clip;
    }
    if (source[0] >= source[2] || source[1] >= source[3]) return;
    if (target.left < 0) target.left = 0;
    if (target.top < 0) target.top = 0;
    disp.bandOffset = ctx->m_nBandTop;
    RenderWindow(dc, source, &target, first);
}

void CRasterLayer::RenderWindow(CDC* dc, const double source[4], const RECT* target, int first) {
    CRasterDisplay& disp = BoundRasterDisplay();
    disp.dc = dc;
    disp.notRasterPrinter = dc->GetDeviceCaps(TECHNOLOGY) != DT_RASPRINTER;
    const bool preview = RasterDragPreview().m_bActive != 0;

    const CColorTable& colors = AppSettings().m_ColorTable;
    reditColor color{};
    color.fg = preview ? colors.m_nSelectColor : m_nColor;
    color.bg = colors.m_nEraseColor;
    color.hl = colors.m_nSelectColor;
    color.fn = RasterColorCallback;
    reditZoom zoom = ZoomInto(source, target);
    reditFunction fn{};
    fn.address = RasterRunCallback;

    if (!m_bBusy) {
        AttachImages();
        RasterEditIgnoringStatus(REDIT_ZOOM, &zoom);
        RasterEditIgnoringStatus(REDIT_COLOR, &color);
        RasterEditIgnoringStatus(REDIT_FUNCTION, &fn);
        if (preview) {
            RasterEditIgnoringStatus(REDIT_REDRAW_SELECTION, nullptr);
        } else {
            if (first < 0) disp.runs.recordingOff = true;
            if (first == 1) StartRecording();
            RasterEditIgnoringStatus(REDIT_REDRAW, nullptr);
        }
        DetachImages();
    } else if (disp.captured) {
        DrawCapturedView(dc, *disp.captured);
    }
    dc->SelectStockObject(BLACK_PEN);
    disp.dc = nullptr;
}

void CRasterLayer::DrawToDC(CDC* dc, const RECT* source, const RECT* target, int mode) {
    if (IsRasterBlank()) return;
    double src[4];
    RECT tgt;
    if (source) {
        src[0] = source->left;
        src[1] = source->top;
        src[2] = source->right;
        src[3] = source->bottom;
        tgt = target ? *target : *source;
    } else {
        double w = 0.0, h = 0.0;
        GetSize(&w, &h);
        src[0] = 0.0;
        src[1] = 0.0;
        src[2] = TruncToInt(w);
        src[3] = TruncToInt(h);
        tgt = RECT{0, 0, TruncToInt(w), TruncToInt(h)};
    }
    DrawScaled(dc, src, &tgt, mode);
}

void CRasterLayer::DrawScaled(CDC* dc, const double source[4], const RECT* target, int mode) {
    CRasterDisplay& disp = BoundRasterDisplay();
    disp.dc = dc;
    disp.notRasterPrinter = dc->GetDeviceCaps(TECHNOLOGY) != DT_RASPRINTER;
    // Black on white in either scheme: index 0 is black on the white scheme and white on
    // the black one, index 14 the other way round.
    reditColor color{};
    if (AppSettings().m_ColorTable.m_nScheme == 1) {
        color.fg = mode == 2 ? 0 : 14;
        color.bg = 0;
        color.hl = mode == 1 ? 0 : 14;
    } else {
        color.fg = mode == 2 ? 14 : 0;
        color.bg = 14;
        color.hl = mode == 1 ? 14 : 0;
    }
    color.fn = RasterColorCallback;
    reditZoom zoom = ZoomInto(source, target);
    reditFunction fn{};
    fn.address = RasterRunCallback;

    AttachImages();
    RasterEditIgnoringStatus(REDIT_COLOR, &color);
    RasterEditIgnoringStatus(REDIT_ZOOM, &zoom);
    RasterEditIgnoringStatus(REDIT_FUNCTION, &fn);
    if (mode < -1) disp.runs.recordingOff = true;
    if (mode == -1) StartRecording();
    RasterEditIgnoringStatus(REDIT_REDRAW, nullptr);
    DetachImages();
    dc->SelectStockObject(NULL_PEN);
    disp.dc = nullptr;
}

// ---- run snapshot -------------------------------------------------------------------------------

CRasterRunSnapshot::CRasterRunSnapshot() {
    const CRasterRunRecord& r = GetRasterRunRecord();
    if (!r.allocated || r.count <= 0) return;
    const std::size_t n = static_cast<std::size_t>(r.count);
    m_pStarts = new (std::nothrow) POINT[n];
    m_pEnds = new (std::nothrow) POINT[n];
    m_pColors = new (std::nothrow) COLORREF[n];
    if (!m_pStarts || !m_pEnds || !m_pColors) {
        ShowError("エラー3");
        delete[] m_pStarts;
        delete[] m_pEnds;
        delete[] m_pColors;
        m_pStarts = m_pEnds = nullptr;
        m_pColors = nullptr;
        return;
    }
    std::memcpy(m_pStarts, r.starts, sizeof(POINT) * n);
    std::memcpy(m_pEnds, r.ends, sizeof(POINT) * n);
    std::memcpy(m_pColors, r.colors, sizeof(COLORREF) * n);
    m_nCount = r.count;
}

CRasterRunSnapshot::~CRasterRunSnapshot() {
    delete[] m_pStarts;
    delete[] m_pEnds;
    delete[] m_pColors;
}
