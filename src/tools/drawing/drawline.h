#pragma once
// The line tools: a single line or a chain of lines by two points (33521 "単直線", 33522
// "連続直線"), a line from a point tangent to a curve or perpendicular to a line (33523
// "点と接物直線"), and a line tangent to two curves (33524 "2接物直線"). Each builds its
// line in an embedded element that is also its rubber band, and hands a copy to the
// document in one undo step.
#include "elements/line.h"
#include "tools/framework/operate.h"


// What the line tools share: the line they build, typed points taken as clicks.
class VCKOpLineBase : public VCKOperate {
public:
    bool OnTyped() override;

protected:
    CVecLine m_line;

    VCKOpLineBase(const char* name, std::span<const CStepRow> steps,
                  std::span<const CCommandFace> commands = {});

    // The line starts (and ends) at p, the last input point.
    void StartAt(const CDPoint& p);
    // The line's end follows a moved point; under Ctrl onto the angle step from the start,
    // with the mouse following.
    void MoveEnd(UINT flags, int x, int y, const CDPoint& p);
    // Gives the line the current settings, adds a copy of it and records the last input
    // point.
    void AddLine(const CDPoint& last);
    // The line as the band, dotted; a line of no length shows nothing.
    void DrawBand(CDrawCtx* ctx);
};

class VCKOpLine : public VCKOpLineBase {
public:
    VCKOpLine();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;

private:
    enum class Step { Start, End };
};

// The tangent tools hold the elements they picked by id (the base's slots); a pick that an
// undo or a delete took away sends the tool back to the step that picks it.
class VCKOpLineTangentBase : public VCKOpLineBase {
protected:
    using VCKOpLineBase::VCKOpLineBase;
    // The element nearest p on a visible layer (guidelines only while they show) and its
    // nearest point; null when none.
    CVecElement* PickAt(const CDPoint& p, CDPoint* nearest);
};

class VCKOpLinePointTangent : public VCKOpLineTangentBase {
public:
    VCKOpLinePointTangent();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;

    // The end of a line from the start touching the picked element, nearest the cursor
    // point among the constructions; the cursor point itself when there is none.
    void ComputeTangentEnd(const CDPoint& cursor);

private:
    CVecElement* Picked() const { return HeldElement(0); }
    enum class Step { Start, Object };
    // Picks the element at the line's end; FALSE (pick dropped) when there is none or
    // when the start lies inside the picked curve.
    BOOL PickTangentObject();
};

class VCKOpLine2Tangent : public VCKOpLineTangentBase {
public:
    VCKOpLine2Tangent();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;

private:
    enum class Step { First, Second };
    CVecElement* First() const { return HeldElement(0); }
    CVecElement* Second() const { return HeldElement(1); }
    // The second object at the line's end, which then moves onto it; null when none
    // can be used.
    CVecElement* PickSecond();
    void Forget();
};

// Whether a line can be tangent to the element: circles, arcs, ellipses and elliptic arcs.
BOOL IsTangentCurve(const CVecElement* e);
// Whether the two-tangent line takes the element as a tangent object: anything but a
// guideline, a line or a polyline. The construction itself refuses what it cannot touch.
BOOL IsTangentObject(const CVecElement* e);
