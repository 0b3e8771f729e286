#pragma once
// "消しゴム ﾋﾞｯﾄﾏｯﾌﾟｴﾃﾞｨﾀ" (325): the raster eraser's companion window, a magnified pixel
// editor of a square window of N x N pixels (32 or 64) of the active layer's raster, each
// pixel shown as a cell of 8 x 8 screen pixels. The left button erases pixels (white), the
// right button draws them (black), directly in the raster with a square brush of the pen
// width; two scroll bars move the window over the raster, whose outline the eraser tool
// draws in the document view. It also edits two settings of the eraser: the eraser size
// and the pen width.
//
// The model knows the window by client coordinates: the first cell starts at client point
// (10, 10). Changed pixels record no undo step; the document is marked modified.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "geometry/point.h"
#include "platform/types.h"
#include "rastkit/rastkit.h"

class CQvelDoc;

inline constexpr int kEraserEditorTemplate = 325;
// Control ids.
inline constexpr int kEraserCellArea = 3141;
inline constexpr int kEraserHScroll = 3132;
inline constexpr int kEraserVScroll = 3134;
inline constexpr int kEraserPenWidth = 3136;
inline constexpr int kEraserPenWidthLabel = 3138;
inline constexpr int kEraserSize = 3108;
inline constexpr int kEraserSizeLabel = 3140;
inline constexpr int kEraser32 = 3142;
inline constexpr int kEraser64 = 3144;

inline constexpr int kEraserCellPixels = 8;
inline constexpr int kEraserCellOrigin = 10;
// An unset cursor cell.
inline constexpr int kEraserNoCell = 9999;

// The scroll bar codes the window hands on.
enum EraserScrollCode : int {
    kEraserLineBack = 0,  // left / up
    kEraserLineOn = 1,    // right / down
    kEraserPageBack = 2,
    kEraserPageOn = 3,
    kEraserThumbTrack = 5,
};

// What the editor asks of the tool that owns it.
class CEraserEditorHost {
public:
    virtual ~CEraserEditorHost() = default;
    // Draws the outline of the edited window in the view in exclusive-or; a second call
    // erases it.
    virtual void XorViewFrame() = 0;
    // The document's views repaint (the outline comes back with the repaint).
    virtual void UpdateViews() = 0;
    // 終了: the eraser ends (later, after the current event).
    virtual void EndEditor() = 0;
};

// What the editor asks of its window.
class CEraserEditorWindow {
public:
    enum : int { kCells = 1, kScrollBars = 2, kFields = 4, kLayout = 8, kAll = 15 };
    virtual ~CEraserEditorWindow() = default;
    // Shows the model's state again: the cells (with the cursor frame), the scroll bars,
    // the edits and radio buttons, or the size of everything after N changed.
    virtual void Refresh(int what) = 0;
};

class CDlgEraserEditor {
public:
    struct ScrollBar {
        int step = 1, min = 0, max = 0, pos = 0;
    };

    CDlgEraserEditor();
    ~CDlgEraserEditor();
    CDlgEraserEditor(const CDlgEraserEditor&) = delete;
    CDlgEraserEditor& operator=(const CDlgEraserEditor&) = delete;

    static const char* Title() { return "消しゴム ﾋﾞｯﾄﾏｯﾌﾟｴﾃﾞｨﾀ"; }

    // Before the window opens: the document's eraser settings and active raster, 32 x 32
    // cells, the centre remembered in the document (clamped) and the pixels read.
    void Open(CQvelDoc* doc, CEraserEditorHost* host);
    void SetWindow(CEraserEditorWindow* window) { m_pWindow = window; }

    // The centre of the edited window in raster pixels, kept so that the window lies on the
    // raster: at least half, at most the raster's size less half (a raster narrower than N
    // puts the window at 0).
    void SetCenter(double x, double y);
    CDPoint GetCenter() const { return CDPoint(m_dCenterX, m_dCenterY); }
    // Reads the N x N pixels about the centre into the cells.
    void LoadPixels();
    // Reads them again after the raster may have changed behind the editor (an undo, a
    // raster command); the window repaints when a cell changed.
    void Reload();
    // Lays the editor out anew for the size choice: outline off, N and half, the scroll
    // ranges, the centre clamped, the cells read, the scroll positions, outline on.
    void ResetView();
    // Bit 1 the horizontal, bit 2 the vertical scroll position from the centre.
    void UpdateScrollPos(int flags);
    // Moves the window to a raster point (a double click in the view): outline off, centre,
    // cells, scroll positions, outline on.
    void MoveTo(double x, double y);

    // ---- what the window shows ---------------------------------------------------------
    int N() const { return m_nN; }
    int Half() const { return m_nHalf; }
    int SizeChoice() const { return m_nSizeChoice; }
    // The cells: N rows of N bits padded to 16-bit words, the first pixel in the highest
    // bit, 1 white and 0 black.
    const std::vector<std::uint16_t>& Cells() const { return m_cells; }
    bool CellIsWhite(int i, int j) const;
    // The raster pixel of cell (0, 0).
    int Left() const;
    int Top() const;
    // The outline's corners in raster pixels: one pixel round the edited window.
    void FramePixels(CDPoint* a, CDPoint* b) const;
    const ScrollBar& HScroll() const { return m_h; }
    const ScrollBar& VScroll() const { return m_v; }
    int RasterWidth() const { return m_nWidth; }
    int RasterHeight() const { return m_nHeight; }
    // The brush frame under the mouse in client coordinates; FALSE when none is shown.
    BOOL GetCursorFrame(RECT* out) const;
    // The text of the pen width or eraser size edit.
    const std::string& EditText(int id) const;

    // ---- what the user does ------------------------------------------------------------
    // A button pressed at a client point; left erases, else draws.
    void OnButtonDown(bool left, int x, int y);
    // The mouse moved to a client point with these buttons held.
    void OnMouseMove(int x, int y, bool left, bool right);
    void OnButtonUp();
    // The mouse left the cell area.
    void OnMouseLeave();
    // A scroll bar (kEraserHScroll, kEraserVScroll) with a code and the thumb position.
    void OnScroll(int bar, int code, int pos);
    // The radio buttons: 0 for 32 x 32, 1 for 64 x 64.
    void SetSizeChoice(int choice);
    // The user typed into an edit.
    void SetEditText(int id, std::string text);
    // Enter, and the window losing the focus: the edits are checked and stored.
    void OnEnter() { CheckEdits(); }
    void OnDeactivate() { CheckEdits(); }
    // 終了: the edits are checked and the eraser ends.
    void OnEnd();

    // Reads both edits: valid values go to the document (eraser size 2..99, pen width
    // 1..8); an invalid one shows the range message, puts both edits back to the
    // document's values and stops painting. FALSE when a value was refused.
    BOOL CheckEdits();

private:
    BOOL InCellArea(int x, int y) const;
    int PenWidth() const;
    // Paints the brush square about a cell: colour 0 turns black pixels white, 1 white
    // pixels black; TRUE when a pixel changed (the cells are then read again).
    BOOL ApplyBrush(int cellX, int cellY, int colour);
    void MoveCursorFrame(int x, int y);
    void Refresh(int what) {
        if (m_pWindow) m_pWindow->Refresh(what);
    }
    void XorViewFrame() {
        if (m_pHost) m_pHost->XorViewFrame();
    }
    void RestoreEdits();
    void Scroll(ScrollBar* bar, double* centre, int code, int pos, int flag);
    static void SetRange(ScrollBar* bar, int size, int n, int half);

    CQvelDoc* m_pDoc = nullptr;
    CEraserEditorHost* m_pHost = nullptr;
    CEraserEditorWindow* m_pWindow = nullptr;
    // The active layer's raster now (a raster command may have replaced the handle).
    rastImage Raster() const;

    rastGC m_gc = nullptr;
    double m_dCenterX = 16.0, m_dCenterY = 16.0;
    std::vector<std::uint16_t> m_cells;
    int m_nWidth = 0, m_nHeight = 0;
    ScrollBar m_h, m_v;
    int m_bDrawing = 0;  // right button held in the cell area
    int m_bErasing = 0;  // left button held in the cell area
    int m_bChanged = 0;  // pixels changed since the views last repainted
    int m_nSizeChoice = 0;
    int m_nN = 32, m_nHalf = 16;
    int m_nCursorX = kEraserNoCell, m_nCursorY = kEraserNoCell;
    RECT m_rcCursor{};
    int m_bPenWidthChanged = 0;
    int m_bChecking = 0;  // the range message is up
    std::string m_strPenWidth = "1", m_strSize = "8";
};
