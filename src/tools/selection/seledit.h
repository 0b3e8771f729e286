#pragma once
// Tools that change the selection where it stands: moving and resizing it by a frame with
// handles (33389), and copying a rectangle of the view to the system clipboard (33360).
#include <vector>

#include "geometry/point.h"
#include "tools/framework/operate.h"

class CVecElement;

// The key point of an element nearest p: a line's nearer end (the end on a tie), an arc's
// nearest of start, end and centre, the centre of a circle or an ellipse, the nearest
// vertex of a polyline or a fill; FALSE for other types.
BOOL NearestKeyPoint(const CVecElement* e, const CDPoint& p, CDPoint* out);

// The selection frame with eight handles. The handles are numbered as the framework's
// tracker numbers them: 0..3 the corners from the top left clockwise, 4..7 the sides
// top, right, bottom, left, 8 the inside (a move).
class VCKOpMoveResize : public VCKOperate {
public:
    VCKOpMoveResize();
    ~VCKOpMoveResize() override;
    // FALSE with nothing selected: the tool does not run.
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnRelease(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    // The right button leaves the frame as it is.
    bool OnBack(const CToolEvent& /*e*/) override { return false; }
    // Re-reads the frame from the selection (after undo, redo and other changes).
    void SyncFrame();
    // The handle under a client point, or -1 outside the frame.
    int HitTest(int x, int y) const;
    // The current frame for a drag of the handle to the document point p.
    void AdjustFrame(int handle, const CDPoint& p);
    // The frame as it stands now (during a drag, where the drag would put it).
    const CDRect& Frame() const { return m_rcCurrent; }

    // Shift on the middle: the drag start moves onto the key point of the selected
    // elements nearest it; FALSE (after message kMsgNoVectorPoint when no element is selected)
    // keeps it.
    BOOL SnapDragStart(UINT flags, CDPoint* press);

private:
    // The frame is up from the start; a drag of a handle (or a band) is the input under way.
    enum class Step { Framed, Dragging };
    RECT DeviceFrame() const;
    // Fills the handle squares (client pixels) and has the ones shown before repainted.
    void ShowHandles(CDC* dc, const std::vector<RECT>& squares);

    CDRect m_rcStart;
    CDRect m_rcCurrent;
    CDPoint m_ptAnchor;
    double m_dAspect = 1;
    int m_nHandle = -1;
    CDPoint m_ptPress;
    CDPoint m_ptBand;  // the far corner of a band pressed outside the frame
    std::vector<RECT> m_handlesShown;
};

class VCKOpClipboardCopy : public VCKOperate {
public:
    VCKOpClipboardCopy();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

private:
    enum class Step { FirstCorner, SecondCorner };

    POINT m_ptFirst{};
    POINT m_ptSecond{};
};

// Moves the raster selection by two clicks (33362): every further click moves it on by
// the distance from the click before, each move its own undo step. Raster only: in vector
// mode the clicks move nothing.
class VCKOpMoveSelection : public VCKOperate {
public:
    VCKOpMoveSelection();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;

private:
    // After the first click every click moves the selection on.
    enum class Step { First, Moving };

    POINT m_ptPrev{};
    POINT m_ptNew{};
};
