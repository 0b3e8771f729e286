#pragma once
// CQvelView: one document shown in one window. The document's extent in millimetres is
// scaled onto a canvas of pixels that is as large as the window at zoom 1.0 and grows
// with the zoom; the scroll position moves the window over the canvas. Canvas
// coordinates are client pixels plus the scroll position.
//
// The view knows its window only through CViewWindow, so tools and tests drive it
// without a window system.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "elements/drawctx.h"
#include "geometry/point.h"
#include "platform/dc.h"
#include "platform/types.h"
#include "view/viewwindow.h"

class CQvelDoc;
struct CDocViewList;

// Key and button flags of the mouse events.
inline constexpr UINT MK_LBUTTON = 0x1;
inline constexpr UINT MK_RBUTTON = 0x2;
inline constexpr UINT MK_SHIFT = 0x4;
inline constexpr UINT MK_CONTROL = 0x8;

// The mouse events the view passes on to the document's command manager.
enum class ViewMouse { LButtonDown, LButtonUp, MouseMove, LButtonDblClk, RButtonDown, RButtonUp };

// The main window's switches that its views read. The main window owns one and binds it
// to its thread for its life; a test binds its own; a thread that binds none has one of
// its own.
struct CViewFlags {
    // Set while a paint runs: a paint of any view that starts meanwhile returns at once.
    BOOL m_bViewDrawing = FALSE;
    // Set while print preview runs.
    BOOL m_bPrintPreview = FALSE;
    // 1: prints are fitted to the paper; 0: real size.
    BOOL m_bFitToPage = 1;
};
// The flags bound to the calling thread: the newest binding that still lives.
CViewFlags& ViewFlags();

// Binds flags to the calling thread while the scope lives (fresh ones of its own unless
// given some). Bindings may end in any order: the newest one still alive is the one seen.
class CViewFlagsScope {
public:
    CViewFlagsScope() : CViewFlagsScope(m_own) {}
    explicit CViewFlagsScope(CViewFlags& flags);
    ~CViewFlagsScope();
    CViewFlagsScope(const CViewFlagsScope&) = delete;
    CViewFlagsScope& operator=(const CViewFlagsScope&) = delete;
    CViewFlags& Flags() const { return *m_flags; }

private:
    CViewFlags m_own;
    CViewFlags* m_flags;
};

// A monochrome memory bitmap for one band of a print and the way to the printer.
class CBandSurface {
public:
    virtual ~CBandSurface() = default;
    virtual CDC* GetDC() = 0;
    // Copies the band's top `height` rows to the printer DC at (x, y).
    virtual void CopyTo(CDC* printer, int x, int y, int width, int height) = 0;
};
// Makes a band surface of width x height for a printer DC; null when it cannot.
using BandSurfaceFactory =
    std::function<std::unique_ptr<CBandSurface>(CDC* printer, int width, int height)>;

// The largest band of a banded print, in bytes of the monochrome bitmap.
inline constexpr unsigned kBandLimitBytes = 699050;
// Rows of each band and of the last band for a clip box of width x height.
void ComputeBands(int width, int height, int* bandHeight, int* lastBandHeight);

// Scroll and zoom steps.
inline constexpr int kScrollStep = 32;
inline constexpr double kZoomStep = 1.4142135623730951;

class CQvelView {
public:
    CQvelView(CQvelDoc* doc, CViewWindow* window);
    ~CQvelView();
    CQvelView(const CQvelView&) = delete;
    CQvelView& operator=(const CQvelView&) = delete;

    CQvelDoc* GetDocument() const { return m_pDoc; }
    CViewWindow* GetWindow() const { return m_pWindow; }
    // Every view of a document, in creation order; none for no document.
    static std::vector<CQvelView*> ViewsOf(const CQvelDoc* doc);

    // ---- fields read by the element paint and the tools ----------------------------------
    double m_dZoom = 1.0;
    CDrawCtx m_ctx;
    double m_dZoomCenterX = 0.5, m_dZoomCenterY = 0.5;
    double m_dCanvasWidth = 0, m_dCanvasHeight = 0;
    double m_savedZoom[3] = {1.0, 0.5, 0.5};
    int m_bAllVisible = 0;
    CDRect m_rcVisibleDoc;

    // ---- scrolling ---------------------------------------------------------------------------
    POINT GetScrollPosition() const { return m_ptScroll; }
    SIZE GetTotalSize() const { return m_sizeTotal; }
    // 0 .. total - 1 of one direction (0 horizontal, 1 vertical); 0, 0 without a bar.
    void GetScrollRange(int bar, int* min, int* max) const;
    // Moves to the position, kept within 0 .. total - client.
    void ScrollToPosition(POINT pos);
    // The window's scroll bar moved (the window calls this).
    void OnScrollBar(int bar, int pos);
    // The window's client area changed size.
    void OnSize();

    // ---- coordinates ------------------------------------------------------------------------
    void DocToDevicePoint(const CDPoint& p, POINT* out) const;
    void DocToDevicePoints(int n, const CDPoint* pts, POINT* out) const;
    void DeviceToDoc(int x, int y, CDPoint* out) const;
    void DeviceToRaster(int x, int y, CDPoint* out) const;
    int LengthToDevice(double mm, int* out = nullptr) const;
    POINT ClientToLogical(POINT p) const;
    POINT LogicalToClient(POINT p) const;
    void DocToClient(const CDPoint& p, POINT* out) const;
    void ClientToDoc(POINT p, CDPoint* out) const;
    void ClientToRaster(POINT p, CDPoint* out) const;
    void SurveyToDocPoint(double ox, double oy, double angle, int flip, const CDPoint& p,
                          CDPoint* out) const;
    void DocToSurveyPoint(double ox, double oy, double angle, int flip, const CDPoint& p,
                          CDPoint* out) const;

    // ---- drawing and zoom ---------------------------------------------------------------------
    // Sets the DC's mapping for this view: minus the scroll position on the screen.
    void OnPrepareDC(CDC* dc) const;
    // Fills a drawing context for a screen, preview or printer DC.
    void PrepareDrawContext(CDC* dc, CDrawCtx* ctx);
    BOOL UpdateScrollSizes();
    void ZoomToRect(const CDPoint& p1, const CDPoint& p2);
    void CenterOnRect(const CDPoint& p1, const CDPoint& p2);
    void SaveRestoreZoom(BOOL restore);
    void ResetZoom();
    void OnZoomIn();
    // 文字の編集 (33754): the text and font of the selected texts in "文字編集".
    void OnEditText();
    // Whether every selected element, at least one, is a text.
    BOOL CanEditText() const;
    void OnZoomOut();
    // 全体表示 (33851): the whole drawing in the window.
    void OnViewAll();
    // The scroll keys (33010-33013): one step in their direction.
    void OnScrollUp();
    void OnScrollDown();
    void OnScrollLeft();
    void OnScrollRight();
    // ビューア領域選択 (33480): the raster inside the window becomes the selection.
    void OnSelectVisibleRaster();
    // ガイドラインの表示/非表示 (33838): shows or hides the guidelines, except while a
    // guideline tool runs.
    void OnToggleGuides();
    // Zooms by factor keeping the document point under the client point at that point.
    void ZoomAt(double factor, POINT at);
    void ClipCursorToClient();
    BOOL AutoScroll(POINT client);
    // The client area in canvas coordinates.
    RECT GetClientCanvasRect() const;

    // The window's paint: background, then the drawing, through a DC on the client area.
    void OnPaint(CDC* dc);
    // The drawing itself on a prepared DC (screen, preview or printer).
    void OnDraw(CDC* dc);
    void SetBandSurfaceFactory(BandSurfaceFactory factory) { m_bandFactory = std::move(factory); }
    // Invalidates for a change: hint bit 0x1 a document rectangle, 0x2 an element's bounds,
    // other hints or no rectangle the whole window; 0x20 repaints at once.
    void OnUpdate(int hint, const CDRect* rect);
    void OnInitialUpdate();
    void OnActivateView(BOOL activate);

    // ---- events and commands ------------------------------------------------------------------
    // Mouse events in client pixels; passed to the document's command manager.
    void OnMouse(ViewMouse kind, UINT flags, int x, int y);
    // The cursor for the client area: the running tool's, else the document's.
    void OnSetCursor();
    // The view's commands; FALSE when the id is not one of them.
    BOOL OnCommand(UINT id);
    // Enabled and checked state of a view command; FALSE when the id is not the view's.
    BOOL OnUpdateCommand(UINT id, BOOL* enabled, BOOL* checked) const;

private:
    BOOL ComputeVisibleDocRect(CDrawCtx* ctx, CDRect* out) const;
    void PrepareScreenContext(CDrawCtx* ctx);
    void DrawDirect(CDC* dc);
    void DrawBanded(CDC* dc);
    // The client area once the scroll bars that a canvas of a x b pixels needs are shown.
    SIZE ClientWithBars(double a, double b) const;
    // Moves to the position, kept within 0 .. total - client for that client size.
    void ScrollWithin(POINT pos, SIZE client);
    void ScrollLine(UINT id);
    void InvalidateAndUpdate();
    // Copies m_bAllVisible and m_rcVisibleDoc into m_ctx for the element list's culling.
    void ShareVisibility();

    CQvelDoc* m_pDoc;
    // The document's list of views, which this view is on.
    std::shared_ptr<CDocViewList> m_viewList;
    CViewWindow* m_pWindow;
    SIZE m_sizeTotal{};
    POINT m_ptScroll{};
    BandSurfaceFactory m_bandFactory;
};

// Moves the mouse cursor to a client point of the view's window; the screen point goes
// to out when given.
void WarpCursor(CQvelView* view, int x, int y, POINT* out = nullptr);
// A copy of the view's client area; FALSE without a view or when it cannot be read.
BOOL CaptureWindowBitmap(CQvelView* view, CCapturedView* out);
// The active document's current layer index; 0 (and out 0) without a document.
int GetActiveDocCurrentLayer(int* out);
