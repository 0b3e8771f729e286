#pragma once
// The tools that copy or move the current selection: by a base point, by two reference
// and two target points (scale and turn), by aligning two axes, by a mirror axis; and the
// selection edit tools that rotate it in place. The command id says copy or move. The
// tools only collect points and preview; the document makes the change and its undo step.
#include "geometry/point.h"
#include "platform/cmdids.h"
#include "tools/framework/operate.h"


// out = centre + (dx*c - dy*s, dx*s + dy*c).
void RotatePointAbout(const CDPoint& centre, double c, double s, const CDPoint& p, CDPoint* out);
// The part of the infinite line through p along the unit direction inside 0..w x 0..h;
// FALSE when the line misses the sheet.
BOOL ClipAxisToSheet(const CDPoint& p, const CDPoint& dir, double w, double h, CDPoint* p1,
                     CDPoint* p2);

// Common ground of the transform tools: the selection rectangle and the completion.
class VCKOpTransformBase : public VCKOperate {
public:
    // The name of the copy or the move, as the command asks.
    const char* GetName() const override;
    BOOL Start(CQvelDoc* doc, int commandId) override;
    // The content preview goes off with the tool, so that no later drawing takes it up.
    int End() override;
    bool OnTyped() override;
    BOOL IsMove() const;
    // Where the transform of this step would put the selection: origin to target, scaled
    // by (sx, sy) about the target and turned by angle (clockwise on the screen for a
    // positive angle); FALSE while the step places nothing.
    virtual BOOL GetPlacement(CDPoint* /*origin*/, CDPoint* /*target*/, double* /*sx*/,
                              double* /*sy*/, double* /*angle*/) const {
        return FALSE;
    }

protected:
    // A transform names itself and its steps as a copy and as a move; its command picks.
    VCKOpTransformBase(const char* copyName, std::span<const CStepRow> copySteps,
                       const char* moveName, std::span<const CStepRow> moveSteps);

    // While the drag preview is on, the selection drawn in exclusive-or where the step
    // would put it (part of the tool's feedback, so that it erases with the band).
    void DrawContent(CDrawCtx* ctx);
    BOOL ReadSelection();
    // The document's transform; the step goes back to 0 whatever the result.
    int Complete(CDPoint from, CDPoint to, CDPoint centre, double angle, double sx, double sy);
    void XorOutline(CDrawCtx* ctx, const CDPoint* corners, int n);

    CDRect m_rcSelection;

private:
    const char* m_moveName;
    std::span<const CStepRow> m_copySteps;
    std::span<const CStepRow> m_moveSteps;
};

class VCKOpBasePoint : public VCKOpTransformBase {
public:
    VCKOpBasePoint();
    BOOL GetPlacement(CDPoint* origin, CDPoint* target, double* sx, double* sy,
                      double* angle) const override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    int OnCtrlArrow(UINT id) override;

private:
    enum class Step { Base, Target };

    CDRect m_rcMoved;
    CDPoint m_ptBase, m_ptCurrent;
};

class VCKOpScale2Point : public VCKOpTransformBase {
public:
    VCKOpScale2Point();
    BOOL GetPlacement(CDPoint* origin, CDPoint* target, double* sx, double* sy,
                      double* angle) const override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    void UpdatePreview();

    bool PlacementShown() const override { return StepIs<Step>() == Step::Target2; }

private:
    enum class Step { Ref1, Ref2, Target1, Target2 };

    CDRect m_rcTarget;
    CDPoint m_pt1, m_pt2, m_pt3, m_pt4;
    CDPoint m_corners[4];
    CDPoint m_ptCurrent;
    double m_dAngle = 0;
    double m_dScale = 1;
};

class VCKOpAlign2Point : public VCKOpTransformBase {
public:
    VCKOpAlign2Point();
    BOOL GetPlacement(CDPoint* origin, CDPoint* target, double* sx, double* sy,
                      double* angle) const override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;

    bool PlacementShown() const override { return StepIs<Step>() >= Step::Target; }

private:
    // The second pair: where the first reference point goes, then the direction.
    enum class Step { Ref1, Ref2, Target, Angle };

    CDRect m_rcMoved;
    CDPoint m_ptA1, m_ptA2, m_ptB1, m_ptB2;
};

class VCKOpMirror : public VCKOpTransformBase {
public:
    VCKOpMirror();
    const char* GetName() const override;
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnHover(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    // The axis, the reflected selection corners when asked, and with apply the reflection.
    BOOL Apply(BOOL apply, CDPoint corners[4]);
    BOOL IsTwoPoint() const;

private:
    // The two-point mirror's axis; the others take one point and no step.
    enum class Step { Axis1, Axis2 };

    CDPoint m_pt1, m_pt2;
};

// Scales the selection by factors from a dialog about a base point and places the base
// point's image at a destination (33353 copy, 33364 move).
class VCKOpScaleFactor : public VCKOpTransformBase {
public:
    VCKOpScaleFactor();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    BOOL GetPlacement(CDPoint* origin, CDPoint* target, double* sx, double* sy,
                      double* angle) const override;
    // The factors from the dialog; FALSE when it was cancelled.
    BOOL AskFactors();

private:
    // The factors are asked in a dialog between the target and the transform.
    enum class Step { Base, Target, Factors };

    CDRect m_rcScaled;
    CDPoint m_ptBase, m_ptDest, m_ptCurrent;
    double m_dFactorX = 1.0;
    double m_dFactorY = 1.0;
};

// Free (33376) and fixed (33377) rotation of the selection about a point.
class VCKOpRotate : public VCKOperate {
public:
    VCKOpRotate();
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;
    BOOL IsFixed() const { return m_nCommandId == kCmdRotateFixed; }
    void RotateFixed();
    // The fixed angle from the dialog; FALSE when cancelled.
    BOOL AskAngle();

private:
    enum class Step { Centre, Start, End };
    // The fixed turn: the angle, then the click that turns.
    enum class FixedStep { Angle, Turn };

    CDPoint m_ptCenter, m_ptStart, m_ptEnd;
};
