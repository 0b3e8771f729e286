#pragma once
// The circle tools whose circle is fixed by points and, for two of them, a typed radius:
// radius and centre (33540), centre and point (33541), radius and two points (33543), two
// points as a diameter (33546) and three points (33547). Each draws circles one after the
// other until the command manager ends it: the point tools start over at their first
// point, the radius tools keep the typed radius and ask only for the points again.
//
// The radius tools, these and the arc and tangent tools with a radius, start with the
// radius dialog (円－半径); cancelled, it leaves the radius to be typed into the command bar.
//
// Degenerate input (a zero radius, coincident points, three points on a line, a radius
// below half the chord) is ignored: the tool waits at the same step for another point.
// Ctrl held on the click that completes a circle opens the centre-and-radius dialog.
#include "elements/arc.h"
#include "tools/framework/operate.h"

// The rows the circle and arc tools share: points on the circle, its radius typed.
inline constexpr CStepRow kRowOnCircle1{"First",
                                        {"1点目を指定", "円周上点(1点目)を指定してください。"}};
inline constexpr CStepRow kRowOnCircle2{"Second",
                                        {"2点目を指定", "円周上点(2点目)を指定してください。"}};
inline constexpr CStepRow kRowOnCircle3{"Third",
                                        {"3点目を指定", "円周上点(3点目)を指定してください。"}};
inline constexpr CStepRow kRowRadius{"Radius", {"半径を入力", "半径を入力してください。"}};

// ---- helpers the circle and arc tools share ------------------------------------------------

// The radius typed into the command bar, scaled into millimetres; input the bar cannot
// read, or a radius outside 1e-6..1e15, shows its error and gives FALSE.
BOOL TakeTypedRadius(VCKOperate& tool, double* radius);
// The radius dialog (332) on a radius in millimetres: the radius the user confirms, in
// millimetres. FALSE, and the radius as it was, when the dialog was cancelled or its radius
// is not above 0. The tool counts as busy meanwhile.
BOOL AskRadius(VCKOperate& tool, double* radius);
// The centre-and-radius dialog on a circle; the values the user confirms replace them.
// The tool counts as busy meanwhile, so that a repaint under the dialog leaves its
// feedback out.
void AskCentreAndRadius(VCKOperate& tool, CDPoint* centre, double* radius);
// Hands a copy of the circle, given the current settings, to the document as one undoable
// addition; p is the click that completed it. With dialog set and Ctrl held (flags) the
// centre-and-radius dialog may change the circle first.
void AddCircleOnce(VCKOperate& tool, CVecCircle* circle, UINT flags, const CDPoint& p, BOOL dialog);
// The circle in exclusive-or when its radius is above 0.
void XorCircle(VCKOperate& tool, CDrawCtx* ctx, CVecCircle* circle);

// What every tool that draws a circle, or an arc on a construction circle, shares over its
// own tool base (the plain tools' or the tangent tools'): the circle, and in the radius
// tools the radius typed at the first step.
template <class Base>
class VCKCircleInput : public Base {
public:
    // The circle under construction, as the feedback shows it.
    const CVecCircle& Circle() const { return m_circle; }
    // Enter: the typed radius at the radius tools' first step, else a typed point as a
    // click.
    bool OnTyped() override {
        return AsksRadius() ? EnterTypedRadius() : this->TypedPointAsClick();
    }
    // The radius tools start with the radius dialog: its radius takes them on to their
    // first point; cancelled, they wait for a radius typed into the command bar.
    BOOL Start(CQvelDoc* doc, int commandId) override {
        if (AsksRadius()) {
            this->m_pDoc = doc;
            double r = m_circle.m_dRadius;
            if (AskRadius(*this, &r)) TakeRadius(r);
        }
        return Base::Start(doc, commandId);
    }

protected:
    // The circle under construction (the arc tools' construction circle), also the feedback.
    CVecCircle m_circle;

    VCKCircleInput(const char* name, std::span<const CStepRow> steps) : Base(name, steps) {
        this->InitElementAttributes(&m_circle);
        m_circle.m_dRadius = 100.0;
    }

    // The first step (the radius in the radius tools) and the one the radius leads to.
    enum class CircleStep { FirstInput, AfterRadius };
    // Whether the first step asks for a radius.
    virtual bool AsksRadius() const { return false; }

    // Enter in the radius tools: at the first step the typed radius, which takes the tool on
    // to the next; at later steps `later` takes the input.
    template <class Later>
    bool EnterTypedRadius(Later later) {
        if (!this->At(CircleStep::FirstInput)) return later();
        double r = 0;
        if (!TakeTypedRadius(*this, &r)) return false;
        TakeRadius(r);
        return true;
    }
    // A radius given at the first step: the circle takes it, the tool goes on.
    void TakeRadius(double r) {
        m_circle.m_dRadius = r;
        this->GoTo(CircleStep::AfterRadius);
    }
    // The same with a typed point as a click at the later steps.
    bool EnterTypedRadius() {
        return EnterTypedRadius([this] { return this->TypedPointAsClick(); });
    }
    // The circle in exclusive-or when its radius is above 0, on a display only.
    void DrawCircle(CDrawCtx* ctx) {
        if (this->IsDisplay(ctx)) XorCircle(*this, ctx, &m_circle);
    }
};

// ---- the tools ----------------------------------------------------------------------------

class VCKOpCircleBase : public VCKCircleInput<VCKOperate> {
protected:
    VCKOpCircleBase(const char* name, std::span<const CStepRow> steps);

    // The steps every circle tool shares: its first input (a point, or the radius in the
    // radius tools) and the radius tools' first point after the radius.
    enum class CommonStep { FirstInput, PointAfterRadius };

    // Hands a copy of the circle to the document as one undoable addition; p is the
    // click that completed it, flags its key state.
    void CompleteCircle(UINT flags, const CDPoint& p);
    // The point tools after a circle: the next one starts from its first point.
    void CompleteAndStartOver(UINT flags, const CDPoint& p);
    // StepBack of the centre-and-point and two-point tools: back to the first point.
    bool StartOver();
};

class VCKOpCircleRadiusCenter : public VCKOpCircleBase {
public:
    VCKOpCircleRadiusCenter();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool AsksRadius() const override { return true; }

private:
    enum class Step { Radius, Centre };
};

class VCKOpCircleCenterPoint : public VCKOpCircleBase {
public:
    VCKOpCircleCenterPoint();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;

private:
    enum class Step { Centre, OnCircle };
};

class VCKOpCircle2Point : public VCKOpCircleBase {
public:
    VCKOpCircle2Point();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;

private:
    CDPoint m_ptFirst;
    CDPoint m_ptSecond;

    enum class Step { First, Second };
    // Centre and radius from the two points.
    void Solve();
};

class VCKOpCircle3Point : public VCKOpCircleBase {
public:
    VCKOpCircle3Point();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;

private:
    // The points on the circle, by the step that takes them.
    CDPoint m_pts[3];

    enum class Step { First, Second, Third };
    // The index in m_pts of the point the step takes.
    int PointIndex() const { return GetStep(); }
    // Whether the third point repeats one of the others.
    bool ThirdRepeats() const;
};

class VCKOpCircleRadius2Point : public VCKOpCircleBase {
public:
    VCKOpCircleRadius2Point();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool AsksRadius() const override { return true; }

private:
    // The two points on the circle, by the step that takes them less one.
    CDPoint m_pts[2];

    enum class Step { Radius, First, Second };
    // The centre right of the direction from the first to the second point, as seen on
    // the sheet; false when the radius cannot span the two points.
    bool Solve();
};
