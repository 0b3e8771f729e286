#pragma once
// The three-point ellipse and elliptic-arc tools: the two ends of one axis, then a point
// whose distance from that axis is the other semi-axis; the arc tool then cuts the arc
// out of that ellipse by a start and an end point (or typed angles). The tools keep their
// own elements as the preview and hand copies to the document.
#include "elements/arc.h"
#include "tools/framework/factory.h"
#include "tools/framework/operate.h"

// "3点楕円".
class VCKOpEllipse3Point : public VCKOperate {
public:
    VCKOpEllipse3Point();
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;
    // The ellipse under construction, as the feedback shows it.
    const CVecOval& Oval() const { return m_oval; }

protected:
    CVecOval m_oval;
    CDPoint m_pt[5];

    VCKOpEllipse3Point(const char* name, std::span<const CStepRow> steps);

    enum class Step { First, Second, Shape, Start, End };
    // Whether the step fixes the ellipse (its axis or shape), not the arc's ends.
    bool OnEllipse() const { return StepIs<Step>() <= Step::Shape; }
    // The index in m_pt of the point the step takes.
    int PointIndex() const { return GetStep(); }
    // The axis p0-p1 as the ellipse's rotation, centre and first semi-axis (b := 0).
    void SetAxis();
    // The second semi-axis from p2 when p2 is neither axis end; FALSE when it is.
    BOOL SetShape();
    // Steps 0 to 2, shared by both tools; `arc` keeps the arc tool's stricter rules.
    bool AxisPoint(UINT flags, const CDPoint& p, bool arc);
    void AxisMove(UINT flags, int x, int y, const CDPoint& p, bool arc);
    // Right button: one step back with the mouse on that step's point.
    bool StepBackTo();
};

// "3点楕円弧".
class VCKOpEllipticArc3Point : public VCKOpEllipse3Point {
public:
    VCKOpEllipticArc3Point();
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;
    CVecElement* GetPreviewElement() override;

    // The arc of the ellipse from the direction of p3 to that of p4.
    void BuildArc();

private:
    CVecEArc m_arc;
};
