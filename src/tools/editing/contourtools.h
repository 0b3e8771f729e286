#pragma once
// The tools that work on boundaries made of pieces of existing elements: the contour
// picker they share, hatching (33611, "ハッチング") and offset (33612, "オフセット").
//
// The picker collects boundaries in one of five modes chosen in the command bar (a loop
// found around a click, the same one piece at a time, a free trace along elements, a
// point list, polylines and a point list), keeps them as chains of a contour set and
// draws them in exclusive-or; the subclass hears of every boundary added or removed and
// decides what they become.
#include <memory>
#include <vector>

#include "elements/construct/contour.h"
#include "tools/framework/operate.h"

class CVecFill;
class CVecList;

// Boundary modes.
inline constexpr int kBoundaryLoop = 0;
inline constexpr int kBoundaryAutoTrace = 1;
inline constexpr int kBoundaryFreeTrace = 2;
inline constexpr int kBoundaryPoints = 3;
inline constexpr int kBoundaryPolyPoints = 4;

class VCKOpContourPick : public VCKOperate {
public:
    ~VCKOpContourPick() override;

    const CStepView& StepView() const override;
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;
    int OnBarControl(int controlId) override;

    // Whether a free trace must close on itself before it counts.
    virtual BOOL NeedsClosedBoundary() const { return TRUE; }
    virtual void DrawContours(CDrawCtx* ctx);
    // 1 after a boundary was added, 0 after one was taken away by a step back.
    virtual void OnContourComplete(BOOL /*added*/) {}

    int GetBoundaryMode() const;
    void Reset(BOOL all);
    // Points and open traces: 1 when they may be finished now, -1 when too few points
    // are given, 0 when nothing is pending.
    int GetFinishState() const;
    void DrawPieces(CDrawCtx* ctx, const CContourSet& set);
    CVecList* GetPickList() const;

    const CContourSet& Picked() const { return m_picked; }
    int Mode() const { return m_nMode; }

protected:
    VCKOpContourPick(const char* name, std::span<const CStepRow> steps);

    // The picker's steps; a subclass carries on after Picking with its own.
    enum class Step { Idle, Picking };
    // Whether the tool is at one of the picker's steps.
    bool Picks() const;
    // Where a free trace is: its start, the element it follows, its end.
    enum class Trace { Start, Element, End };

    int m_nMode = kBoundaryPoints;
    Trace m_trace = Trace::Start;
    CPieceContext m_context;
    CContourSet m_picked;
    CContourSet m_pending;
    std::vector<CDPoint> m_points;
    CDRect m_rcBounds;
    CDPoint m_ptTraceCursor;
    int m_nPolyCount = 0;

private:
    int ClickLoop(UINT flags, const CDPoint& cursor);
    int ClickTrace(const CDPoint& cursor, const CDPoint& snapped);
    int ClickPoints(UINT flags, const CDPoint& cursor, const CDPoint& snapped);
    void MovePendingToPicked();
    void ClearHighlight();
    // The element a free trace follows, held by its id (slot 0); null when none is or
    // it has left the list.
    CVecElement* Highlight(int* index = nullptr) const { return HeldElement(0, index); }
    // An undo or a delete that took the highlighted element away sends the trace back to
    // picking the element to follow.
    void OnHeldVanished(int pickStep) override;
    int StepBackChains(bool onePiece);

    BYTE m_visible[64];
};

class VCKOpHatching : public VCKOpContourPick {
public:
    VCKOpHatching();
    ~VCKOpHatching() override;
    const int* GetOptionControls(int* count) const override;
    int OnBarControl(int controlId) override;
    void DrawContours(CDrawCtx* ctx) override;
    void OnContourComplete(BOOL added) override { BuildFill(added); }

    // The pattern of combo 106 as a fill kind (15 for the solid fill), 0 without a bar.
    int GetHatchPattern() const;
    void BuildFill(BOOL added);
    const CVecFill* Fill() const { return m_pFill.get(); }

private:
    std::unique_ptr<CVecFill> m_pFill;
};

class VCKOpOffset : public VCKOpContourPick {
public:
    VCKOpOffset();
    const CStepView& StepView() const override;
    const int* GetOptionControls(int* count) const override;
    BOOL NeedsClosedBoundary() const override { return FALSE; }
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;
    int OnBarControl(int controlId) override;

private:
    // After the picker's steps: the side, the distance, an offset placed.
    enum class Own { Side = static_cast<int>(Step::Picking) + 1, Distance, Placed };
    int Place();

    int m_nSide = 1;
    int m_nChainForm = 0;
    double m_dDistance = 5.0;
    double m_dAccumulated = 0.0;
};

// The points of one contour piece as a polygon run (arcs and ellipses flattened within
// 0.001 mm), from the piece's start to its end.
std::vector<CDPoint> PieceToPolygonPoints(const CVecList* list, const CContourPiece& piece);
