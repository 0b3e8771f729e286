#pragma once
// The tangent circle and arc tools: circles, and arcs on construction circles, that touch
// elements the user picks in the drawing ("接物"), with a centre, a typed radius or points
// besides. The picks and the tangencies come from elements/construct/tangent.h.
//
// The tools keep plain pointers to the elements they picked until the circle or arc is
// made or the step is taken back. Every event first checks that those elements are still
// in the document's list (an undo or another edit may have taken them away); when one is
// gone the tool drops its picks and starts its input again, so that it never reads a
// freed element.
#include "elements/arc.h"
#include "tools/drawing/drawarc.h"
#include "tools/drawing/drawcircle.h"
#include "tools/framework/operate.h"

class CVecList;

// What every tangent tool shares: up to three picked elements, the pick itself, their
// feedback. The typed radius, the centre-and-radius dialog, the arc's ends and the typed
// angle are the plain circle and arc tools' (tools/drawing/drawcircle.h,
// tools/drawing/drawarc.h).
class CTangentToolBase : public VCKOperate {
public:
    int Draw(CDrawCtx* ctx) final;
    bool OnPoint(const CToolEvent& e) final;
    bool OnMove(const CToolEvent& e) final;
    bool OnBack(const CToolEvent& e) final;
    // The element picked at the i-th pick of this event (null while not picked).
    const CVecElement* Picked(int i) const { return m_pElement[i]; }

protected:
    // The picked elements (null while not picked), looked up afresh at each event: between
    // events the tool holds them by id, and one that left the list restarts the tool.
    CVecElement* m_pElement[3] = {nullptr, nullptr, nullptr};

    CTangentToolBase(const char* name, std::span<const CStepRow> steps);

    // The steps every tangent tool shares: the first input (a pick, a point or a typed
    // radius), and in the radius tools the pick that follows the radius.
    enum class CommonStep { FirstInput, PickAfterRadius };
    // The first steps of the tools that pick two elements first, and the one after.
    enum class PickStep { First, Second, AfterPicks };
    // The index of the element (and touch point) the step picks, in the tools whose steps
    // pick from the first on.
    int PickIndex() const { return GetStep(); }

    virtual bool Click(UINT flags, const CDPoint& p) = 0;
    virtual void Move(UINT flags, const CDPoint& p) = 0;
    virtual bool Back() = 0;
    virtual void DrawFeedback(CDrawCtx* ctx) = 0;
    // Drops every pick and waits for the first input again.
    virtual void Restart() = 0;

    // The element a click at p picks and its point nearest p.
    BOOL Pick(const CDPoint& p, CVecElement** element, CDPoint* nearest);
    // The pick of element k (0 or 1; element 2 is never element 1) at p into touch[k]
    // with its nearest point; picking element 1 also moves touch[1] there. FALSE when
    // nothing, or element 1 again, answers.
    BOOL PickInTurn(int k, const CDPoint& p, CDPoint touch[]);
    void ClearElements(int from = 0);
    void Highlight(CDrawCtx* ctx, int from, int to);

private:
    void OnHeldVanished(int) override { Restart(); }
    // The picks as the list has them now, at the start of an event.
    void ResolvePicks();
    // The picks the event left, held until the next one.
    void KeepPicks();
};

// ---- circles -----------------------------------------------------------------------------------

// A tangent circle tool: the circle under construction, drawn as the band and handed to
// the document when complete.
class CTangentCircleTool : public VCKCircleInput<CTangentToolBase> {
protected:
    CTangentCircleTool(const char* name, std::span<const CStepRow> steps);

    // Adds a copy of the circle in one undo step; with Ctrl held (and dialog set) the
    // centre-and-radius dialog may change it first.
    void CompleteCircle(UINT flags, const CDPoint& last, BOOL dialog);
    // No circle, no picks, the first step again.
    void StartOver();
    // A step back in the tools that pick elements first: the cursor goes back onto the
    // touch point of the step returned to, whose pick and those after it are dropped.
    bool BackOverPicks(const CDPoint touch[2]);
};

class VCKOpCircleCenterTangent : public CTangentCircleTool {
public:
    VCKOpCircleCenterTangent();

private:
    CDPoint m_ptCenter;
    CDPoint m_ptPick;  // the pick, then the touch point found

protected:
    bool Click(UINT flags, const CDPoint& p) override;
    void Move(UINT flags, const CDPoint& p) override;
    bool Back() override;
    void DrawFeedback(CDrawCtx* ctx) override;
    void Restart() override;

private:
    enum class Step { Centre, Tangent };
};

class VCKOpCircleRadiusTangentPoint : public CTangentCircleTool {
public:
    VCKOpCircleRadiusTangentPoint();
    bool AsksRadius() const override { return true; }

private:
    CDPoint m_ptTouch;
    CDPoint m_ptThrough;

protected:
    bool Click(UINT flags, const CDPoint& p) override;
    void Move(UINT flags, const CDPoint& p) override;
    bool Back() override;
    void DrawFeedback(CDrawCtx* ctx) override;
    void Restart() override;

private:
    enum class Step { Radius, Tangent, Through };
    BOOL Solve();
};

class VCKOpCircleRadius2Tangent : public CTangentCircleTool {
public:
    VCKOpCircleRadius2Tangent();
    bool AsksRadius() const override { return true; }

private:
    CDPoint m_ptTouch[2];

protected:
    bool Click(UINT flags, const CDPoint& p) override;
    void Move(UINT flags, const CDPoint& p) override;
    bool Back() override;
    void DrawFeedback(CDrawCtx* ctx) override;
    void Restart() override;

private:
    enum class Step { Radius, Tangent1, Tangent2 };
    // Picks the second element at p and solves; FALSE (touch point 2 back on touch point
    // 1) without a circle.
    BOOL PickSecondAndSolve(const CDPoint& p);
};

class VCKOpCircle2PointTangent : public CTangentCircleTool {
public:
    VCKOpCircle2PointTangent();

private:
    CDPoint m_ptPoint[2];
    CDPoint m_ptTouch;

protected:
    bool Click(UINT flags, const CDPoint& p) override;
    void Move(UINT flags, const CDPoint& p) override;
    bool Back() override;
    void DrawFeedback(CDrawCtx* ctx) override;
    void Restart() override;

private:
    enum class Step { Point1, Point2, Tangent };
    BOOL Solve();
};

class VCKOpCircle2TangentPoint : public CTangentCircleTool {
public:
    VCKOpCircle2TangentPoint();

private:
    CDPoint m_ptTouch[2];
    CDPoint m_ptThrough;

protected:
    bool Click(UINT flags, const CDPoint& p) override;
    void Move(UINT flags, const CDPoint& p) override;
    bool Back() override;
    void DrawFeedback(CDrawCtx* ctx) override;
    void Restart() override;

private:
    enum class Step { Tangent1, Tangent2, Through };
    BOOL Solve();
};

class VCKOpCircle3Tangent : public CTangentCircleTool {
public:
    VCKOpCircle3Tangent();

private:
    CDPoint m_ptTouch[3];

protected:
    bool Click(UINT flags, const CDPoint& p) override;
    void Move(UINT flags, const CDPoint& p) override;
    bool Back() override;
    void DrawFeedback(CDrawCtx* ctx) override;
    void Restart() override;

private:
    enum class Step { Tangent1, Tangent2, Tangent3 };
    BOOL Solve();
};

// ---- arcs --------------------------------------------------------------------------------------

// A tangent arc tool: its first steps solve a construction circle, the last two put the
// arc's start and end on it, pointed at or typed as angles (counter-clockwise on the
// sheet from the positive x axis).
class CTangentArcTool : public VCKArcInput<CTangentToolBase> {
public:
protected:
    int m_bValid = 0;  // the radius tools' construction circle is solved

    CTangentArcTool(const char* name, std::span<const CStepRow> steps);

    bool Click(UINT flags, const CDPoint& p) override { return ArcClick(flags, p); }
    void Move(UINT flags, const CDPoint& p) override { ArcMove(flags, p); }
    bool Back() override { return ArcBack(); }
    void DrawFeedback(CDrawCtx* ctx) override;
    void Restart() override;
    void OnArcMade() override;
    // The start and end picks follow the circle's own entries, at the start step's; the
    // radius tools keep their entries one step down.
    int ArcEndsEntry() const override { return StartStep(); }
    virtual void DrawBefore(CDrawCtx* ctx) = 0;

    // Steps 0 and 1 of the tools that pick two elements first: each click picks the next
    // element; the second may be neither the first element nor a click on its touch point.
    bool PickFirstTwo(const CDPoint& p);
    // The centre-and-radius dialog on the construction circle, when dialog is set.
    void CircleDialog(BOOL dialog);
};

class VCKOpArcCenterTangent : public CTangentArcTool {
public:
    VCKOpArcCenterTangent();
    BOOL SolveCircle(BOOL dialog) override;

protected:
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;
    void BackTo() override;
    void DrawBefore(CDrawCtx* ctx) override;

private:
    enum class Step { Centre, Tangent, Start, End };
};

class VCKOpArcRadiusTangentPoint : public CTangentArcTool {
public:
    VCKOpArcRadiusTangentPoint();
    BOOL SolveCircle(BOOL dialog) override;

protected:
    bool AsksRadius() const override { return true; }
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;
    void BackTo() override;
    void DrawBefore(CDrawCtx* ctx) override;

private:
    enum class Step { Radius, Tangent, Through, Start, End };
};

class VCKOpArc2PointTangent : public CTangentArcTool {
public:
    VCKOpArc2PointTangent();
    BOOL SolveCircle(BOOL dialog) override;

protected:
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;
    void BackTo() override;
    void DrawBefore(CDrawCtx* ctx) override;

private:
    enum class Step { Point1, Point2, Tangent, Start, End };
};

class VCKOpArc2TangentPoint : public CTangentArcTool {
public:
    VCKOpArc2TangentPoint();
    BOOL SolveCircle(BOOL dialog) override;

protected:
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;
    void BackTo() override;
    void DrawBefore(CDrawCtx* ctx) override;

private:
    enum class Step { Tangent1, Tangent2, Through, Start, End };
};

class VCKOpArcRadius2Tangent : public CTangentArcTool {
public:
    VCKOpArcRadius2Tangent();
    BOOL SolveCircle(BOOL dialog) override;

protected:
    bool AsksRadius() const override { return true; }
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;
    void BackTo() override;
    void DrawBefore(CDrawCtx* ctx) override;

private:
    enum class Step { Radius, Tangent1, Tangent2, Start, End };
};

class VCKOpArc3Tangent : public CTangentArcTool {
public:
    VCKOpArc3Tangent();
    BOOL SolveCircle(BOOL dialog) override;

protected:
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;
    void BackTo() override;
    void DrawBefore(CDrawCtx* ctx) override;

private:
    enum class Step { Tangent1, Tangent2, Tangent3, Start, End };
};
