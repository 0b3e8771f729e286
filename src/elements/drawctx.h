#pragma once
// CDrawCtx: binds a device context to the document's millimetre coordinates for one
// drawing. Made on the stack by each drawer and filled by the view.
#include <optional>
#include <vector>

#include "geometry/point.h"
#include "platform/dc.h"

class CQvelView;
class CVecList;
class CVecListOwner;

// The feedback of dragging a selection: while m_bActive is set every element draws its
// geometry carried by the transform (origin to target, scaled about the origin, turned
// by the angle), with the raster operation m_nRop2, so that drawing twice erases.
struct CDragPreview {
    BYTE m_bActive = 0;
    CDPoint m_ptOrigin;
    CDPoint m_ptTarget;
    POINT m_ptDevOrigin;  // raster preview only
    POINT m_ptDevTarget;  // raster preview only
    double m_dScale = 1.0;
    double m_dScaleRaster = 1.0;  // vertical scale of the raster preview
    double m_dAngle = 0.0;
    int m_nRop2 = R2_NOTXORPEN;

    // Where the preview carries a document point.
    CDPoint Place(const CDPoint& p) const;
};
// The record bound to the calling thread (each document binds its own for the length of
// a call into it; see CDragPreviewScope); with none bound the program stops.
CDragPreview& DragPreview();

// Binds a preview record to the calling thread while the scope lives; the one bound
// before comes back at its end. Scopes nest.
class CDragPreviewScope {
public:
    explicit CDragPreviewScope(CDragPreview& preview);
    ~CDragPreviewScope();
    CDragPreviewScope(const CDragPreviewScope&) = delete;
    CDragPreviewScope& operator=(const CDragPreviewScope&) = delete;

private:
    CDragPreview* m_previous;
};

// The runs the last raster redraw drew (device start and end point and colour of each),
// which a tinted fill draws again over itself so the raster stays visible through it.
struct CRasterRunView {
    int count = 0;
    const POINT* starts = nullptr;
    const POINT* ends = nullptr;
    const COLORREF* colors = nullptr;
};
using RasterRunSource = CRasterRunView (*)();

class CDrawCtx {
public:
    CQvelView* m_pView = nullptr;
    CDC* m_pDC = nullptr;
    RECT m_rcDevice{};       // left, top: the document origin; right, bottom: its far corner
    double m_dScaleX = 1.0;  // device pixels per millimetre
    double m_dScaleY = 1.0;
    double m_dRasterPerDeviceX = 1.0;  // raster dots per device pixel
    double m_dRasterPerDeviceY = 1.0;
    int m_bExport = 0;
    int m_nSelectPass = 0;
    int m_bToolOverlay = 1;
    int m_nSelectMode = 0;
    int* m_pLayerFlags = nullptr;
    int m_nLayerFlagCount = 0;  // entries of m_pLayerFlags; 0: as many as layers can be (64)
    int m_nActiveLayer = 0;
    int m_nBandTop = 0;
    int m_bBandRaster = 0;
    int m_bBandVector = 0;
    int m_bHasRaster = 0;
    // Where the document's paint lends its raster runs to the tinted fills for its element
    // passes; without one tinted fills draw no raster over them.
    RasterRunSource m_pRasterRuns = nullptr;
    // Copied from the view at each paint: whether the whole document fits the client
    // area, and the visible part of the document in millimetres. The element list culls
    // against the rectangle on raster displays unless everything is visible.
    int m_bAllVisible = 1;
    CDRect m_rcVisibleDoc;
    // The element list whose paint runs on this context: a list drawn while one is set is
    // nested in it (a block's), and draws its elements whatever the selection pass.
    const CVecList* m_pListDrawing = nullptr;
    // The drawing painted (its view's document, or the document itself off screen): a
    // dimension measures by its scale and resolution. Without one, the owner of the list
    // being drawn answers.
    const CVecListOwner* m_pOwner = nullptr;

    // Device = trunc(mm * scale + 0.5) + origin: -0.7 mm at scale 1 maps to the origin.
    POINT DocToDevicePoint(const CDPoint& p) const;
    std::vector<POINT> DocToDevicePoints(int count, const CDPoint* pts) const;
    RECT DocToDeviceRect(const CDRect& r) const;
    CDPoint DeviceToDocPoint(int x, int y) const;
    CDPoint DeviceToRasterPoint(int x, int y) const;
    // Lengths use the x scale in both directions.
    int DocToDeviceLength(double mm, int* out = nullptr) const;
    double DeviceToDocLength(int length) const;
    // Unrounded: mm * scale + 0.5.
    void ToDevice(double mm, double* out) const;
    // Selection pass test on an element's flags (kElemSelected: selected).
    BOOL ShouldDraw(int flags) const;

    // A polygon region in device pixels (alternate rule) of document points, placed for
    // the device: print preview scales by the viewport over the window extent and adds
    // the viewport origin; the screen adds the viewport origin, which a scrolled view
    // sets to minus its scroll position. Nothing without a DC or points, nor without a
    // view unless exporting.
    std::optional<CRgn> CreatePolygonRegion(const CDPoint* pts, int count) const;

    static CDPoint SurveyToDocPoint(double ox, double oy, double angle, int flip, const CDPoint& p);
    static CDPoint DocToSurveyPoint(double ox, double oy, double angle, int flip, const CDPoint& p);
};
