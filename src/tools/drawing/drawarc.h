#pragma once
// The arc tools whose arc lies on a circle fixed by points or a typed radius: radius and
// centre (33560), centre and point (33561), radius and two points (33563), two points as a
// diameter (33566) and three points (33567). Their first steps fix the construction
// circle; the last two put the arc's start and end on it, by pointing at them (projected
// onto the circle along the radius) or by typing their angles in degrees, counter-clockwise
// on the sheet from the positive x axis. The arc runs counter-clockwise on the sheet from
// its start to its end.
//
// The two-points-and-direction tool (33571) takes the arc's two ends and a point it passes
// through.
//
// Degenerate input (coincident points, three points on a line, a radius below half the
// chord, start and end picked at the same place) is ignored: the tool waits at the same
// step. Ctrl held on the click that fixes the construction circle opens the
// centre-and-radius dialog on it.
#include <array>

#include "elements/arc.h"
#include "tools/drawing/drawcircle.h"
#include "tools/framework/operate.h"

class CToolFactory;

// ---- helpers every tool on a construction circle shares ---------------------------------------

// Places the arc on the circle from the direction of the start pick to that of the end
// pick; FALSE (and an arc of radius 0) without a circle or when both picks are the same
// point.
BOOL PlaceArcEnds(const CVecCircle& circle, const CDPoint& s, const CDPoint& e, CVecArc* arc);
// The point of the circle at the angle typed into the command bar, in degrees
// counter-clockwise on the sheet from the positive x axis (-360..360); input the bar
// cannot read, or an angle outside that range, shows its error and gives FALSE.
BOOL TypedAnglePoint(VCKOperate& tool, const CVecCircle& circle, CDPoint* p);
// The start and end steps every tool on a construction circle ends with; ends[0] and
// ends[1] are the start and end picks. At the start step (atStart) the click becomes both;
// at the end step it is the end, and the arc, once it can be placed, is added as one
// undoable addition from the current settings (its radius then 0). TRUE when the step is
// done.
BOOL ClickArcEnd(VCKOperate& tool, const CVecCircle& circle, CVecArc* arc, CDPoint ends[2],
                 bool atStart, const CDPoint& p);
// The same steps as the mouse moves: the arc follows the end pick.
void MoveArcEnd(const CVecCircle& circle, CVecArc* arc, CDPoint ends[2], bool atStart,
                const CDPoint& p);

// The rows of a tool on a construction circle: its own, then the arc's start and end
// ("Start", "End").
template <size_t N>
constexpr std::array<CStepRow, N + 2> ArcStepRows(const CStepRow (&own)[N]) {
    std::array<CStepRow, N + 2> rows{};
    for (size_t i = 0; i < N; ++i) rows[i] = own[i];
    rows[N] = {"Start", {"開始点(角)を指定", "弧の開始角を入力、または開始点を指定してください。"}};
    rows[N + 1] = {"End",
                   {"終了点(角)を指定", "弧の終了角を入力、または終了点を指定してください。"}};
    return rows;
}

// ---- the tools ----------------------------------------------------------------------------

class VCKOpArcBase : public VCKCircleInput<VCKOperate> {
public:

    // The step at which the start point is asked.
    virtual int GetPointCount() const { return 3; }
    // The construction circle while start and end are pointed at, so that they snap to
    // where it crosses other elements.
    CVecElement* GetPreviewElement() override;

    int Draw(CDrawCtx* ctx) override;
    int OnPoint(UINT flags, int x, int y, CDPoint* cursor, CDPoint* snapped) override;
    int StepBack(UINT flags, int x, int y) override;
    int OnMovePoint(UINT flags, int x, int y, CDPoint* cursor, CDPoint* snapped) override;
    int OnEnter() override;

    CVecArc m_arc;
    // The inputs: entry i is the point taken at step i, in the radius tools at step i + 1.
    CDPoint m_pts[10];

protected:
    VCKOpArcBase(const char* name, std::span<const CStepRow> steps);

    // The steps every arc tool shares: its first input (a point, or the radius in the
    // radius tools) and the radius tools' first point after the radius.
    enum class CommonStep { FirstInput, PointAfterRadius };

    // Whether the first step asks for a radius.
    virtual bool AsksRadius() const { return false; }
    // The steps that fix the construction circle; the base takes the start and the end.
    virtual int OnCirclePoint(UINT flags, const CDPoint& p) = 0;
    virtual void OnCircleMove(UINT flags, const CDPoint& p) = 0;
    // Whether the construction circle shows now (its radius is above 0 as well).
    virtual bool CircleShown() const { return GetStep() >= GetPointCount() - 1; }
    // What the tool forgets once an arc is made.
    virtual void OnArcMade() {}
    // The entry of the points array a step writes.
    int EntryOf(int step) const { return AsksRadius() ? step - 1 : step; }
    // The next step; the circle's construction is done at GetPointCount.
    void NextStep() { GoTo(GetStep() + 1); }
    // The point typed below the start step, or the angle typed from it on, taken as a
    // click.
    int EnterTypedPointOrAngle();
};

class VCKOpArc2Point : public VCKOpArcBase {
public:
    VCKOpArc2Point();
    int GetPointCount() const override { return 2; }
    // The circle on the diameter of points 0 and 1.
    BOOL SolveCircle(BOOL dialog);

protected:
    int OnCirclePoint(UINT flags, const CDPoint& p) override;
    void OnCircleMove(UINT flags, const CDPoint& p) override;

private:
    enum class Step { First, Second, Start, End };
};

class VCKOpArc3Point : public VCKOpArcBase {
public:
    VCKOpArc3Point();
    int Draw(CDrawCtx* ctx) override;
    // The circle through points 0, 1 and 2.
    BOOL SolveCircle(BOOL dialog);

protected:
    int OnCirclePoint(UINT flags, const CDPoint& p) override;
    void OnCircleMove(UINT flags, const CDPoint& p) override;

private:
    enum class Step { First, Second, Third, Start, End };
};

class VCKOpArcCenterPoint : public VCKOpArcBase {
public:
    VCKOpArcCenterPoint();
    int GetPointCount() const override { return 2; }
    // The circle about point 0 through point 1.
    BOOL SolveCircle(BOOL dialog);

protected:
    int OnCirclePoint(UINT flags, const CDPoint& p) override;
    void OnCircleMove(UINT flags, const CDPoint& p) override;

private:
    enum class Step { Centre, OnCircle, Start, End };
};

class VCKOpArcRadiusCenter : public VCKOpArcBase {
public:
    VCKOpArcRadiusCenter();
    int GetPointCount() const override { return 2; }

protected:
    bool AsksRadius() const override { return true; }
    int OnCirclePoint(UINT flags, const CDPoint& p) override;
    void OnCircleMove(UINT flags, const CDPoint& p) override;

private:
    enum class Step { Radius, Centre, Start, End };
};

class VCKOpArcRadius2Point : public VCKOpArcBase {
public:
    VCKOpArcRadius2Point();
    // The circle of the typed radius through points 0 and 1, its centre right of the
    // direction from point 0 to point 1 as seen on the sheet.
    BOOL SolveCircle(BOOL dialog);

    // 1 while the construction circle is solved and may be drawn.
    int m_bValid = 0;

protected:
    bool AsksRadius() const override { return true; }
    int OnCirclePoint(UINT flags, const CDPoint& p) override;
    void OnCircleMove(UINT flags, const CDPoint& p) override;
    bool CircleShown() const override { return VCKOpArcBase::CircleShown() && m_bValid; }
    void OnArcMade() override { m_bValid = 0; }

private:
    enum class Step { Radius, First, Second, Start, End };
};

class VCKOpArc2PointDir : public VCKOperate {
public:
    VCKOpArc2PointDir();
    int Draw(CDrawCtx* ctx) override;
    int OnPoint(UINT flags, int x, int y, CDPoint* cursor, CDPoint* snapped) override;
    int StepBack(UINT flags, int x, int y) override;
    int OnMovePoint(UINT flags, int x, int y, CDPoint* cursor, CDPoint* snapped) override;
    int OnEnter() override { return TypedPointAsClick(); }
    // The arc from the start to the end through the direction point; FALSE (radius 0)
    // when the three points lie on one line.
    BOOL SolveArc(BOOL dialog);

    CVecArc m_arc;
    CDPoint m_ptStart;
    CDPoint m_ptEnd;
    CDPoint m_ptDir;

private:
    enum class Step { Start, End, Direction };
};

void AddArcTools(CToolFactory& factory);
