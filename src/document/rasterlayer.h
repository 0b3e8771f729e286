#pragma once
// CRasterLayer: one raster layer of the document. The record owns four images of the
// raster kit (the layer raster, the selection, two work images) and lends them to the
// raster edit engine for every raster operation:
//
//   AttachImages, InstallCallbacks, ZoomAll, the operation's REDIT_ commands,
//   DetachImages (and UpdateSelectionFlag after a selection change).
//
// The engine's selection session goes with the images: each record keeps its own, so a
// step on one layer never continues or ends the selection of another.
//
// The engine may replace any of the four handles during a command; DetachImages takes
// whatever it holds back into the record. Only one record lends to a context at a time,
// and a record lends to one context at a time: attaching under another bound context
// takes the images back from the first.
//
// Records are moved explicitly (the images go with the move and the source is left
// empty); they are never copied, because two records owning the same images would free
// them twice.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "elements/drawctx.h"
#include "geometry/point.h"
#include "platform/dc.h"
#include "platform/dib.h"
#include "platform/types.h"
#include "raster/redit.h"
#include "raster/reditctx.h"
#include "rastkit/rastkit.h"

class CDrawCtx;
class CVecList;

class CRasterLayer {
public:
    static constexpr int kNameBytes = 40;

    rastImage m_hRaster = nullptr;
    rastImage m_hSelection = nullptr;
    rastImage m_hWork1 = nullptr;
    rastImage m_hWork2 = nullptr;
    std::uint32_t m_bBusy = 0;  // a text-recognition run holds the layer
    std::int32_t m_nColor = 0;  // colour-table index of the raster and its vectors
    std::int32_t m_bVisible = 1;
    char m_szName[kNameBytes + 1] = {};
    std::int32_t m_bHasSelection = 0;
    std::int32_t m_bRasterBlank = 1;  // no raster is a blank raster

    CRasterLayer();
    // Releases the images without clearing the fields (the undo records' layer copies
    // rely on this); when it was the last record it also frees the display's run record.
    ~CRasterLayer();
    CRasterLayer(const CRasterLayer&) = delete;
    CRasterLayer& operator=(const CRasterLayer&) = delete;
    CRasterLayer(CRasterLayer&& other) noexcept;
    // Frees this record's images first, then takes the other's.
    CRasterLayer& operator=(CRasterLayer&& other) noexcept;

    // ---- name -----------------------------------------------------------------------
    // At most 40 bytes are kept.
    void SetName(const char* name);
    const char* GetName() const { return m_szName; }

    // ---- lending protocol ---------------------------------------------------------
    void FreeImages();
    void AttachImages();
    void DetachImages();
    int InstallCallbacks();
    int ZoomAll();

    // ---- size and resolution --------------------------------------------------------
    void GetSize(double* w, double* h) const;
    void GetResolution(double* x, double* y) const;
    void GetSizeMm(int out[2]);
    void GetMmPerDot(double* x, double* y) const;
    int GetSelectionBounds(double out[4]) const;

    // ---- flags (the static forms accept a null record) ---------------------------------
    int IsRasterBlank() const { return m_bRasterBlank; }
    int HasSelection() const { return m_hSelection ? m_bHasSelection : 0; }
    int IsRasterEmpty() const;
    static int IsRasterBlank(const CRasterLayer* layer) {
        return layer ? layer->IsRasterBlank() : 1;
    }
    static int HasSelection(const CRasterLayer* layer) { return layer ? layer->HasSelection() : 0; }
    static int IsRasterEmpty(const CRasterLayer* layer) {
        return layer ? layer->IsRasterEmpty() : 1;
    }
    void UpdateSelectionFlag();

    // ---- putting the layer back as it was ----------------------------------------------
    // Copies of the layer's raster and selection images with its selection session and
    // flags; the copies not put back are freed with the record.
    class CSavedState {
    public:
        CSavedState() = default;
        ~CSavedState();
        CSavedState(const CSavedState&) = delete;
        CSavedState& operator=(const CSavedState&) = delete;
        bool IsTaken() const { return m_bTaken; }

    private:
        friend class CRasterLayer;
        rastImage m_hRaster = nullptr;
        rastImage m_hSelection = nullptr;
        reditSelectionState m_selState;
        std::int32_t m_bHasSelection = 0;
        std::int32_t m_bRasterBlank = 1;
        bool m_bTaken = false;
    };
    // FALSE, with nothing taken, without the memory for the copies.
    BOOL SaveState(CSavedState* saved);
    // The layer's images, session and flags become the saved ones (which `saved` gives
    // up); nothing happens for a state never taken.
    void RestoreState(CSavedState* saved);

    // ---- whole-image operations: 1 when the engine answered 0 ---------------------------
    int CreateRaster(double width, double height, double rowDpi, double colDpi);
    int LoadRaster(const char* path);
    int SaveRaster(const char* path, double angle, int format);
    int Turn(double angle);
    int Invert();
    int Resize(double width, double height, CDPoint origin);
    int ReselectPrevious();
    int EndSelection();
    int SelectSpeckles(BOOL on, double width, double height);
    int GetSelectionInfo(double out[4]);

    // ---- selection transforms and the cut buffer ----------------------------------------
    int DeleteSelection();
    // The selection into the cut buffer (then erased by the cut); a write that fails leaves
    // the cut buffer as it was.
    int CutSelection();
    int CopySelection();
    int PasteSelectionFromFile(const char* path);
    int PasteFromFile(CDPoint insert, const char* path);
    int PasteCopyFromFile(CDPoint insert, const char* path);
    int MoveSelection(CDPoint from, CDPoint to, int preserve);
    int RotateSelection(CDPoint centre, double angle, int preserve);
    int ScaleSelection(double sx, double sy, CDPoint point, int preserve);
    int MirrorSelectionAxis(int mode, double x, double y, int preserve);
    int MirrorSelection(CDPoint p, double dy, double dx, BOOL inPlace);
    int RotateByPoints(CDPoint p1, CDPoint p2, BOOL vertical);
    int TransformSelection(CDPoint from, CDPoint to, CDPoint centre, double angle, double sx,
                           double sy, BOOL removeSource);
    int WarpByControlPoints(const CDPoint* src, const CDPoint* dst, unsigned n);

    // ---- shape selection: 1 when the shape command answered 0 ---------------------------
    int SelectObjectAt(CDPoint p, BOOL remove);
    int SelectWindow(CDPoint a, CDPoint b, BOOL remove);
    int SelectTextInWindow(CDPoint a, CDPoint b, BOOL remove);
    int SelectTextOnLine(CDPoint a, CDPoint b, BOOL remove);
    int SelectPolygon(int n, const CDPoint* pts, BOOL objects, BOOL remove);
    int SelectObjectsInWindow(CDPoint a, CDPoint b, BOOL remove);
    int SelectLine(reditLine* block, BOOL remove);
    int SelectArc(reditArc* block, BOOL remove);
    int SelectCircle(reditCircle* block, BOOL remove);
    int SelectPolyline(CDPoint a, CDPoint b, BOOL remove);
    int SelectAll(int deselect, BOOL recount);
    int DeselectAll();
    void ClampWindow(CDPoint* a, CDPoint* b) const;

    // ---- character recognition (dococr.cpp) ---------------------------------------------
    // Each appends one text element per accepted string to `target` and returns 1 when
    // something was recognised and accepted, else 0; OcrRunState().stop tells a
    // cancellation from a failure.
    // The trainable recogniser on the selection, through the raster edit engine.
    int RecognizeTextInSelection(CVecList* target);
    // The external engine on a window of the selection widened by a tenth on each side
    // (square: nearly square around the longer side).
    int OcrSelection(CVecList* target);
    int OcrSelectionSquare(CVecList* target);
    // The external engine's run, review and placement of the prepared work image.
    int OcrRecognizeAndPlace(CVecList* target, const char* workImage);

    // ---- display ------------------------------------------------------------------------
    void Draw(CDrawCtx* ctx, int first);
    void RenderWindow(CDC* dc, const double source[4], const RECT* target, int first);
    void DrawToDC(CDC* dc, const RECT* source, const RECT* target, int mode);
    void DrawScaled(CDC* dc, const double source[4], const RECT* target, int mode);

private:
    // The protocol's set-up: attach, callbacks, whole-image window.
    void Lend();
    void ReleaseImages(bool clearFields);
    // Takes other's images and fields, leaving it an empty record.
    void TakeFrom(CRasterLayer& other) noexcept;
    // The scratch transform behind move, rotate, scale and mirror.
    int ScratchTransform(unsigned command, void* block);
    // Runs steps that change the layer before a later one can fail; when they fail, the
    // layer's images, selection session and flags are put back as they were.
    int RunRestoring(const std::function<int()>& steps);
    // Erase, paste back and the engine's steps of TransformSelection.
    int TransformSteps(CDPoint from, CDPoint to, CDPoint centre, double angle, double sx, double sy,
                       BOOL removeSource);
    // Steps 3 to 6 of every shape selection.
    int RunShape(unsigned command, void* block, BOOL remove, bool onlyWhenModeTaken);
    int PasteCommon(G_POINT insert, const char* path, bool previous);
    // The external engine on the window around the selection (dococr.cpp).
    int RecogniseSelectionWindow(CVecList* target, bool square);

    // Whether the context of the last attach still holds this record's images.
    bool Lent() const;
    static void ReturnImages(void* layer);

    bool m_bCounted = false;  // this record is still in the layer-record count
    // The context of the last attach.
    RasterEditContext* m_pLentTo = nullptr;
    // The engine's selection session on these images while another record lends.
    reditSelectionState m_selState;
};

// Live layer records that have not been released.
int GetRasterLayerCount();

// ---- the temporary work folder -----------------------------------------------------------
// The folder of the cut buffer and the work file (appcore.cpp, with the temporary folder
// the process holds). Empty (the start value) stands for the settings folder followed by
// "Temp".
void SetLayerWorkFolder(const char* folder);
std::string GetLayerWorkFolder();
// work folder + "/_C_U_T.$$$" and work folder + "/_M_B_K.$$$".
std::string GetCutBufferPath();
std::string GetWarpWorkFilePath();

// The resolution that sizes the character limit of the text-on-line selection and the
// recogniser's fixed character size: the default resolution of the application's
// settings.
double ActiveDocResolution();

// ---- file helpers of the cut buffer ----------------------------------------------------
// The bounding window of the image's black pixels, or the whole image, written to a file
// in a kit format (10 = TIFF). A file that cannot be opened shows message kMsgCannotSave.
int ExportImageBounds(const char* path, rastImage image, int format);
int ExportImageFile(const char* path, rastImage image, int format);
// The whole image as a Group 4 TIFF whose strips are coded on up to `threads` threads;
// the same messages as ExportImageFile.
int ExportImageFileInStrips(const char* path, rastImage image, int threads);

// A polygon block with its own copy of the points (kept in `vertices`); extents from the
// points, vertex count n, the two 16-bit words 1 and 0. 0 when n < 1 or the copy cannot
// be made.
int MakePolygonBlock(int n, const CDPoint* pts, G_PGON* out, G_POINT** vertices);
void FreePolygonBlock(G_PGON* block);

// ---- display state -----------------------------------------------------------------------
// The drag preview: one record for the elements and the raster layers of a document. While
// m_bActive is set every layer draws its floating selection carried by the preview's
// transform (device origin and target, both scales, the angle, the raster operation).
using CRasterDragPreview = CDragPreview;
// The preview of the bound display (below).
CRasterDragPreview& RasterDragPreview();

// A picture of the view window taken before a recognition run; shown instead of the
// raster of a busy layer (CRasterDisplay::captured). Owned by the command that captured it.
struct CCapturedView {
    CPackedDib dib;  // 1, 24 or 32 bits per pixel
    POINT scroll;    // the view's scroll position
    SIZE client;     // the client area's size
};

// The run record: every run drawn by a recorded paint, for the fill drawing that draws
// the raster again on top of a fill.
struct CRasterRunRecord {
    int count = 0;
    int capacity = 1000000;
    POINT* starts = nullptr;
    POINT* ends = nullptr;
    COLORREF* colors = nullptr;
    bool allocated = false;
    bool recordingOff = false;
};
// The display state of one document: its drag preview, its run record, the captured view
// a busy layer shows, and what the engine's callbacks draw with during one paint. Each
// document owns one (document/docengines.h) and binds it with its other engines for the
// length of a call into it; with none bound the program stops.
struct CRasterDisplay {
    CRasterDisplay();
    ~CRasterDisplay();
    CRasterDisplay(const CRasterDisplay&) = delete;
    CRasterDisplay& operator=(const CRasterDisplay&) = delete;

    CRasterDragPreview preview;
    CRasterRunRecord runs;
    const CCapturedView* captured = nullptr;
    // The paint in progress.
    CDC* dc = nullptr;
    bool notRasterPrinter = true;
    int bandOffset = 0;
    int currentColor = -1;
};

// Binds a display, with its drag preview, to the calling thread while the scope lives;
// what was bound before comes back at its end. Scopes nest.
class CRasterDisplayScope {
public:
    explicit CRasterDisplayScope(CRasterDisplay& display);
    ~CRasterDisplayScope();
    CRasterDisplayScope(const CRasterDisplayScope&) = delete;
    CRasterDisplayScope& operator=(const CRasterDisplayScope&) = delete;

private:
    CRasterDisplay* m_previous;
    CDragPreviewScope m_preview;
};

// The bound display.
CRasterDisplay& BoundRasterDisplay();
const CRasterRunRecord& GetRasterRunRecord();

void RasterColorCallback(int index, int baseColor);
void RasterRunCallback(int x1, int x2, int y);
POINT RotateDevicePoint(int x, int y, double angle);
// Frees the bound display's run record.
void FreeRunRecord();

class CRasterRunSnapshot {
public:
    CRasterRunSnapshot();
    virtual ~CRasterRunSnapshot();
    CRasterRunSnapshot(const CRasterRunSnapshot&) = delete;
    CRasterRunSnapshot& operator=(const CRasterRunSnapshot&) = delete;

    int m_nCount = 0;
    POINT* m_pStarts = nullptr;
    POINT* m_pEnds = nullptr;
    COLORREF* m_pColors = nullptr;
};
