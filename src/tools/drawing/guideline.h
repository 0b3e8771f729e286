#pragma once
// The guideline tools: construction lines (element type 101) laid over the drawing, each an
// infinite line that the document keeps as the segment where it crosses the sheet. The
// nine tools differ in how they find the line's direction and a point on it. After the
// line of a click, the command bar's guide-base control (102) may ask for spacings again
// and again, each adding a parallel line from the same base (固定基準) or from the line
// before (移動基準).
#include "dialogs/dlgmodel.h"
#include "geometry/point.h"
#include "tools/framework/factory.h"
#include "tools/framework/operate.h"

class CQvelDoc;

// The line through p along the unit direction d cut to the sheet [0, w] x [0, h] (bounds
// inclusive); FALSE when it misses the sheet or only touches a corner.
BOOL ClipLineToSheet(int w, int h, const CDPoint& p, const CDPoint& d, CDPoint* p1, CDPoint* p2);
// A direction turned to point into x >= 0 (and y > 0 along x = 0).
CDPoint CanonicalDirection(const CDPoint& d);

// "間隔入力" (334): one spacing in the display unit given; OK takes it, 終了 ends the
// sequence.
class CDlgSpacing : public CDialogModel {
public:
    CDlgSpacing(const CQvelDoc* doc, int displayUnit);
    CDlgSpacing(const CDlgSpacing&) = delete;
    CDlgSpacing& operator=(const CDlgSpacing&) = delete;
    std::string Title() const override { return "間隔入力"; }
    bool HasSave() const override { return false; }
    void Finish(int /*code*/) override {}
    // The shown spacing in document millimetres (the drawing scale applies but to pixels).
    double SpacingMm() const;

    double m_dShown = 1;  // in the display unit

private:
    int m_nUnit;
    double m_dRatio;
    double m_dDotsPerMm;
};

inline constexpr int kFieldSpacing = 3236;
inline constexpr int kFieldSpacingEnd = 2;  // 終了(&X): ends as cancel

class VCKOpGuideBase : public VCKOperate {
public:
    const int* GetOptionControls(int* count) const override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

    // The sheet's size read afresh, then the line cut to it.
    BOOL MakeGuideSegment(const CDPoint& p, const CDPoint& d, CDPoint* p1, CDPoint* p2);
    // The nearest line, polyline segment or (while shown) guideline and the foot of the
    // perpendicular from p on it; FALSE when nothing is picked.
    BOOL PickReferenceFoot(const CDPoint& p, CDPoint segment[2], CDPoint* foot);

protected:
    int m_szSheet[2] = {0, 0};
    CDPoint m_ptGuide;
    CDPoint m_ptGuide2;
    CDPoint m_vGuideDir{1, 0};

protected:
    // Each tool's rows: its two steps, then the spacing dialog's.
    VCKOpGuideBase(const char* name, std::span<const CStepRow> steps);

    // The steps every guideline tool shares: its first input and its second (each tool
    // names them after what they wait for), and the spacing dialog of a sequence.
    enum class GuideStep { First, Second, Spacing };
    // One guideline through p along the current direction as one undo step; FALSE when it
    // misses the sheet. The cross makes its pair.
    virtual BOOL MakeAt(const CDPoint& p);
    // Where a spacing s puts the next line from a base point.
    virtual CDPoint OffsetOf(double s) const;
    // A guideline through p along d as one undo step; FALSE when it misses the sheet.
    BOOL MakeGuideline(const CDPoint& p, const CDPoint& d);
    // The spacing dialogs after the line through base; `always` runs them in mode 0 too
    // (as a fixed base).
    void IntervalSequence(CDPoint base, bool always = false);
    // The clipped line through the guide point along the direction in exclusive-or.
    void DrawGuide(CDrawCtx* ctx);
    // The reference picked at a click: the foot on the pixel grid under the cursor.
    BOOL TakeReference(const CDPoint& click, CDPoint segment[2]);
};

class VCKOpGuideHorizontal : public VCKOpGuideBase {
public:
    VCKOpGuideHorizontal();
    bool OnPoint(const CToolEvent& e) override;
    bool OnTyped() override;

protected:
    // Both wait for the point the line passes through; after a step back to the first, a
    // click only shows the line again.
    enum class Step { Resting, Through };
    // The vertical and the cross: the same steps under their own names.
    explicit VCKOpGuideHorizontal(const char* name);
};

class VCKOpGuideVertical : public VCKOpGuideHorizontal {
public:
    VCKOpGuideVertical();
};

class VCKOpGuideCross : public VCKOpGuideHorizontal {
public:
    VCKOpGuideCross();
    int Draw(CDrawCtx* ctx) override;

protected:
    BOOL MakeAt(const CDPoint& p) override;
    CDPoint OffsetOf(double s) const override { return CDPoint(s, -s); }
};

class VCKOpGuide2Point : public VCKOpGuideBase {
public:
    VCKOpGuide2Point();
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;

private:
    enum class Step { Point1, Point2 };
};

class VCKOpGuideAngle : public VCKOpGuideBase {
public:
    VCKOpGuideAngle();
    BOOL Start(CQvelDoc* doc, int commandId) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnTyped() override;
    // The angle dialog; the direction on OK, the angle step on cancel.
    BOOL AskAngle();

protected:
    void SetAngle(double degrees);

private:
    enum class Step { Angle, Through };
};

class VCKOpGuideParallel : public VCKOpGuideBase {
public:
    VCKOpGuideParallel();
    bool OnPoint(const CToolEvent& e) override;
    bool OnMove(const CToolEvent&) override { return true; }
    int Draw(CDrawCtx*) override { return 1; }

private:
    // After the reference the tool stays at Lines while the spacing dialogs add lines.
    enum class Step { Reference, Lines };
};

class VCKOpGuideOrthogonal : public VCKOpGuideBase {
public:
    VCKOpGuideOrthogonal();
    bool OnPoint(const CToolEvent& e) override;

private:
    enum class Step { Reference, Through };
};

// The two tangent tools: the line follows the touch points found for the mouse.
class VCKOpGuideTangentBase : public VCKOpGuideBase {
public:
    using VCKOpGuideBase::VCKOpGuideBase;
    bool OnMove(const CToolEvent& e) override;
    // The line for the position c (the mouse, or the click); FALSE when there is none.
    virtual BOOL Solve(const CDPoint& c) = 0;

protected:
    // The click at the second step: the line through the second point, the spacings, the
    // first step again.
    int MakeTangentLine(const CDPoint& click);
};

class VCKOpGuidePointTangent : public VCKOpGuideTangentBase {
public:
    VCKOpGuidePointTangent();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    // The touch point nearest c of the element nearest c, seen from the through point.
    BOOL Solve(const CDPoint& c) override;

protected:
    // The element the line touches, held until the next event (slot 0).
    CVecElement* TangentObj() const { return HeldElement(0); }

private:
    enum class Step { Through, Tangent };
};

class VCKOpGuide2Tangent : public VCKOpGuideTangentBase {
public:
    VCKOpGuide2Tangent();
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    BOOL Solve(const CDPoint& c) override;

protected:
    // The first picked element (slot 0, picked at step 0) and the one under the mouse
    // (slot 1, at step 1).
    CVecElement* TangentObj1() const { return HeldElement(0); }
    CVecElement* TangentObj2() const { return HeldElement(1); }

private:
    enum class Step { Tangent1, Tangent2 };
};
