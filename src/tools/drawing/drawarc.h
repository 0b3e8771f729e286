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
#include "elements/drawtables.h"
#include "tools/drawing/drawcircle.h"
#include "tools/framework/operate.h"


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
inline constexpr size_t kArcEndRows = 2;
template <size_t N>
constexpr std::array<CStepRow, N + kArcEndRows> ArcStepRows(const CStepRow (&own)[N]) {
    std::array<CStepRow, N + kArcEndRows> rows{};
    for (size_t i = 0; i < N; ++i) rows[i] = own[i];
    rows[N] = {"Start", {"開始点(角)を指定", "弧の開始角を入力、または開始点を指定してください。"}};
    rows[N + 1] = {"End",
                   {"終了点(角)を指定", "弧の終了角を入力、または終了点を指定してください。"}};
    return rows;
}

// What every tool on a construction circle shares over its own tool base: the arc, the
// steps that fix the circle before the arc's start and end (the last two rows of the
// table, ArcStepRows), and the clicks, moves and typed angles at those two.
template <class Base>
class VCKArcInput : public VCKCircleInput<Base> {
public:
    // The construction circle from the arc's start on, so that the start and the end snap
    // to where it crosses other elements.
    CVecElement* GetPreviewElement() override { return FixingCircle() ? nullptr : &this->m_circle; }
    // Enter: the radius tools' typed radius first, then typed points while the circle is
    // fixed and typed angles at the start and the end.
    bool OnTyped() override {
        return this->AsksRadius() ? EnterRadiusFirst() : EnterTypedPointOrAngle();
    }

protected:
    CVecArc m_arc;

    VCKArcInput(const char* name, std::span<const CStepRow> steps)
        : VCKCircleInput<Base>(name, steps),
          m_startStep(static_cast<int>(steps.size() - kArcEndRows)),
          m_endStep(static_cast<int>(steps.size() - 1)) {
        this->InitElementAttributes(&m_arc);
        m_arc.m_dRadius = 100.0;
        m_arc.m_bReversed = 0;
    }

    // The step the tool waits at again after an arc.
    typename VCKCircleInput<Base>::CircleStep NextArcStep() const {
        using S = typename VCKCircleInput<Base>::CircleStep;
        return this->AsksRadius() ? S::AfterRadius : S::FirstInput;
    }
    // The entry of the points a step writes: the radius tools take none at their first.
    int EntryOf(int step) const { return this->AsksRadius() ? step - 1 : step; }

    // Where the tool stands: fixing the circle, at the arc's start, at its end.
    int StartStep() const { return m_startStep; }
    bool FixingCircle() const { return this->GetStep() < m_startStep; }
    bool AtArcStart() const { return this->GetStep() == m_startStep; }
    bool AtArcEnd() const { return this->GetStep() == m_endStep; }

    // The inputs: the points the steps that fix the circle take, and the arc's start and
    // end picks from ArcEndsEntry() on.
    CDPoint m_pts[10];
    // The steps that fix the construction circle, the tool's own; true when the click was
    // taken.
    virtual bool ClickBefore(UINT flags, const CDPoint& p) = 0;
    virtual void MoveBefore(UINT flags, const CDPoint& p) = 0;
    // A step back landed on a step that fixes the circle.
    virtual void BackTo() {}
    // The construction circle from the points taken; with dialog set the centre-and-radius
    // dialog may change it. FALSE without a circle.
    virtual BOOL SolveCircle(BOOL dialog) = 0;
    // The click that completes the circle's points (last: the point typed input is then
    // relative to): once the circle solves, the centre-and-radius dialog on it with dialog
    // set (Ctrl held), the tool waits for the arc's start. True when it solved.
    bool FixCircle(bool dialog, const CDPoint& last) {
        if (!SolveCircle(dialog)) return false;
        this->SetLastPoint(last);
        this->GoTo(m_startStep);
        return true;
    }
    // What the tool forgets once an arc is made.
    virtual void OnArcMade() {}
    // The entry of the inputs the start pick goes to, the end pick after it.
    virtual int ArcEndsEntry() const { return EntryOf(m_startStep); }

    // A click at any step: the tool's own until the circle is fixed, then the arc's start
    // and end; once the arc is made the tool waits for its next circle.
    bool ArcClick(UINT flags, const CDPoint& p) {
        if (FixingCircle()) return ClickBefore(flags, p);
        if (!ClickOnArc(p, &m_pts[ArcEndsEntry()])) return true;
        OnArcMade();
        this->GoTo(NextArcStep());
        return true;
    }
    void ArcMove(UINT flags, const CDPoint& p) {
        if (FixingCircle())
            MoveBefore(flags, p);
        else
            MoveOnArc(p, &m_pts[ArcEndsEntry()]);
    }
    // One step back; the mouse goes back to the point taken at the step returned to (the
    // radius tools have none at their first step).
    bool ArcBack() {
        if (!this->GoBack()) return false;
        const int entry = EntryOf(this->GetStep());
        if (entry >= 0) this->WarpTo(m_pts[entry]);
        if (FixingCircle()) BackTo();
        return true;
    }

    // A click at the start or the end; ends[0] and ends[1] are the picks. The start takes
    // the tool to the end; true once the arc is made (the caller starts over).
    bool ClickOnArc(const CDPoint& p, CDPoint ends[2]) {
        const bool atStart = AtArcStart();
        if (!ClickArcEnd(*this, this->m_circle, &m_arc, ends, atStart, p)) return false;
        if (atStart) this->GoTo(m_endStep);
        return !atStart;
    }
    void MoveOnArc(const CDPoint& p, CDPoint ends[2]) {
        MoveArcEnd(this->m_circle, &m_arc, ends, AtArcStart(), p);
    }
    // The arc in exclusive-or at the end step, once it has a radius.
    void DrawArcBand(CDrawCtx* ctx) {
        if (AtArcEnd() && m_arc.m_dRadius > 0)
            this->XorElement(ctx, &m_arc, this->Settings().m_ColorTable.m_nEraseColor, FALSE);
    }
    // A typed point while the circle is fixed, a typed angle at the start and the end.
    bool EnterTypedPointOrAngle() {
        if (FixingCircle()) return this->TypedPointAsClick();
        CDPoint p;
        if (!TypedAnglePoint(*this, this->m_circle, &p)) return false;
        return this->OnPoint(VCKOperate::TypedEvent(p));
    }
    // Enter in the radius tools: the radius first, then points or angles.
    bool EnterRadiusFirst() {
        return this->EnterTypedRadius([this] { return EnterTypedPointOrAngle(); });
    }

private:
    // The arc's start and end: the last two rows of the tool's table.
    int m_startStep;
    int m_endStep;
};

// ---- the tools ----------------------------------------------------------------------------

class VCKOpArcBase : public VCKArcInput<VCKOperate> {
public:
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override { return ArcClick(e.flags, e.snapped); }
    bool OnBack(const CToolEvent&) override { return ArcBack(); }
    bool OnMove(const CToolEvent& e) override {
        ArcMove(e.flags, e.snapped);
        return true;
    }

protected:
    // Entry i of the inputs is the point taken at step i, in the radius tools at step i + 1.
    VCKOpArcBase(const char* name, std::span<const CStepRow> steps);

    // The steps every arc tool shares: its first input (a point, or the radius in the
    // radius tools) and the radius tools' first point after the radius.
    enum class CommonStep { FirstInput, PointAfterRadius };

    // Whether the construction circle shows after the first step (its radius is above 0
    // as well); it shows from the step that fixes it on.
    virtual bool CircleShown() const { return true; }
};

class VCKOpArc2Point : public VCKOpArcBase {
public:
    VCKOpArc2Point();
    // The circle on the diameter of points 0 and 1.
    BOOL SolveCircle(BOOL dialog) override;

protected:
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;

private:
    enum class Step { First, Second, Start, End };
};

class VCKOpArc3Point : public VCKOpArcBase {
public:
    VCKOpArc3Point();
    int Draw(CDrawCtx* ctx) override;
    // The circle through points 0, 1 and 2.
    BOOL SolveCircle(BOOL dialog) override;

protected:
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;
    bool CircleShown() const override { return !At(Step::Second); }

private:
    enum class Step { First, Second, Third, Start, End };
};

class VCKOpArcCenterPoint : public VCKOpArcBase {
public:
    VCKOpArcCenterPoint();
    // The circle about point 0 through point 1.
    BOOL SolveCircle(BOOL dialog) override;

protected:
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;

private:
    enum class Step { Centre, OnCircle, Start, End };
};

class VCKOpArcRadiusCenter : public VCKOpArcBase {
public:
    VCKOpArcRadiusCenter();
    // The typed radius and the centre are the circle: only the dialog may change it.
    BOOL SolveCircle(BOOL dialog) override;

protected:
    bool AsksRadius() const override { return true; }
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;

private:
    enum class Step { Radius, Centre, Start, End };
};

class VCKOpArcRadius2Point : public VCKOpArcBase {
public:
    VCKOpArcRadius2Point();
    // The circle of the typed radius through points 0 and 1, its centre right of the
    // direction from point 0 to point 1 as seen on the sheet.
    BOOL SolveCircle(BOOL dialog) override;

private:
    // 1 while the construction circle is solved and may be drawn.
    int m_bValid = 0;

protected:
    bool AsksRadius() const override { return true; }
    bool ClickBefore(UINT flags, const CDPoint& p) override;
    void MoveBefore(UINT flags, const CDPoint& p) override;
    bool CircleShown() const override { return !At(Step::First) && m_bValid; }
    void OnArcMade() override { m_bValid = 0; }

private:
    enum class Step { Radius, First, Second, Start, End };
};

class VCKOpArc2PointDir : public VCKOperate {
public:
    VCKOpArc2PointDir();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override { return TypedPointAsClick(); }
    // The arc from the start to the end through the direction point; FALSE (radius 0)
    // when the three points lie on one line.
    BOOL SolveArc(BOOL dialog);

private:
    CVecArc m_arc;
    CDPoint m_ptStart;
    CDPoint m_ptEnd;
    CDPoint m_ptDir;

    enum class Step { Start, End, Direction };
};
