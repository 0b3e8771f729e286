#pragma once
// The dimension tool: one class for the eleven dimension commands (linear horizontal,
// vertical and aligned, diameter, radius, arc length, angle, leader, balloon, marker and
// chamfer). It collects one to four points, shows the dimension in exclusive-or while the
// pointer moves, and builds the dimension out of plain lines, arcs, circles and one text,
// added together as one undo step (kind 27) whose code tells the undo how many elements
// to take back. Balloons and markers may take running numbers or letters, which undo and
// redo step back and forward.
#include <memory>
#include <vector>

#include "elements/element.h"
#include "geometry/point.h"
#include "platform/cstring.h"
#include "platform/dc.h"
#include "tools/framework/factory.h"
#include "tools/framework/operate.h"

class CVecLine;

// The shape codes of the dimension kinds.
enum : int {
    kDimHorizontal = 0,
    kDimRadius = 1,
    kDimDiameter = 2,
    kDimLeader = 3,
    kDimBalloon = 4,
    kDimVertical = 5,
    kDimAligned = 6,
    kDimAngle = 7,
    kDimArcLength = 8,
    kDimMarker = 9,
    kDimChamfer = 10,
};

// The shape code of a dimension command; -1 for any other id.
int DimensionKindOf(int commandId);
// a or b, whichever lies nearer ref (farther with `farther`); a on equal distances.
CDPoint PickNearerOrFarther(const CDPoint& ref, const CDPoint& a, const CDPoint& b, int farther);

class VCKOpDimension : public VCKOperate {
public:
    VCKOpDimension();
    ~VCKOpDimension() override;

    int Kind() const { return DimensionKindOf(GetCommandId()); }
    const char* GetName() const override;
    const CStepView& StepView() const override;
    int Draw(CDrawCtx* ctx) override;
    int OnPoint(UINT flags, int x, int y, CDPoint* cursor, CDPoint* snapped) override;
    int StepBack(UINT flags, int x, int y) override;
    int OnHover(UINT flags, int x, int y, CQvelView* view) override;
    int OnMovePoint(UINT flags, int x, int y, CDPoint* cursor, CDPoint* snapped) override;
    int OnEnter() override;

    // ---- texts and running numbers ----
    // The measured value of the kind on the line a-b (angle and arc length read the
    // points), edited in the dimension-text dialog; FALSE when cancelled.
    BOOL EditValueText(int kind, const CDPoint& a, const CDPoint& b);
    // The value text the dialog starts with.
    CString ValueText(int kind, const CDPoint& a, const CDPoint& b) const;
    BOOL EditNumberText(int kind);
    // The dimension-text dialog starting with a value (a leader's with none).
    BOOL EditText(int kind, const CString& value);
    CString NumberText(int steps);
    void NumberFromStartLetter();
    void StepNumberUp() { m_nNumber += m_nIncrement; }
    void StepNumberDown() { m_nNumber -= m_nIncrement; }

    // ---- geometry ----
    void AlignedPoints(CDPoint out[4]) const;
    // Reorders p0 and p1 by the side of p2 (see the arc-length rule) and gives the ends and
    // the dimension arc's ends.
    void ArcLengthPoints(CDPoint out[4]);
    // The centre and radius of the element picked at the first click; FALSE for any other
    // type.
    BOOL GetPickedCircle(CDPoint* centre, double* radius) const;

    CDPoint m_pt[6];
    CString m_strText;
    LOGFONT m_logFont;
    int m_nPickIndex = -1;
    double m_dRadius = 0;
    int m_nNumberMode = 0;
    int m_nNumber = 1;
    int m_nIncrement = 1;
    BOOL m_bLetters = 0;
    int m_nDigits = 1;
    CString m_strStartLetter{"a"};
    BOOL m_bAffix = 0;
    CString m_strPrefix;
    CString m_strSuffix;

private:
    // The points in the order the kind asks for them (its rows say what each one is): a
    // measured point, a picked element or a start first, the dimension line's or the
    // text's place last. Each step's point has its slot in m_pt.
    enum class Step { First, Second, Third, Fourth };

    class Build;
    // Runs a builder between two draws of the band, reports a failure and redraws the box.
    void RunBuild(int (VCKOpDimension::*builder)(Build&), bool chamfer = false);
    int MakeHorizontal(Build& b);
    int MakeVertical(Build& b);
    int MakeAligned(Build& b);
    int MakeRadius(Build& b);
    int MakeDiameter(Build& b);
    int MakeLeader(Build& b);
    int MakeBalloon(Build& b);
    int MakeAngle(Build& b);
    int MakeArcLength(Build& b);
    int MakeChamfer(Build& b);
    // The dimension line s-e of a straight kind after its extension lines: the text dialog,
    // the line, its end marks and its text, then the undo step; -1 when cancelled.
    int FinishStraight(Build& b, int kind, const CDPoint& s, const CDPoint& e);
    // The extension line from a measured point toward the dimension line, and the two end
    // marks of the kinds whose dimension line is straight.
    void ExtensionLine(Build& b, const CDPoint& from, const CDPoint& to, const CDPoint& u, double e);
    void LineEndMarks(Build& b, int kind, const CDPoint& s, const CDPoint& e);
    void ArcEndMarks(Build& b, const CDPoint& c, const CDPoint& q1, const CDPoint& q2);
    void EndMark(Build& b, const CDPoint& from, const CDPoint& at);
    void ArrowMark(Build& b, const CDPoint& from, const CDPoint& tip);
    void SlashMark(Build& b, const CDPoint& from, const CDPoint& at);
    void DotMark(Build& b, const CDPoint& at);
    // The text element of m_strText along a line, null when the text is empty; the line
    // is turned to run left to right (or upward) first, as the text reads.
    std::unique_ptr<CVecElement> LineText(int kind, CVecLine* line);
    std::unique_ptr<CVecElement> BalloonText(const CDPoint& centre, double r);
    std::unique_ptr<CVecElement> ArcText(const CDPoint& c, const CDPoint& pa, const CDPoint& pb,
                                         double r);
    // Font index, character height and width of a new text of m_strText.
    void MeasureText(CVecElement* text);
    // Fixed text size: the font takes the fixed height's device length in the view.
    void ApplyFixedSize();
    void CheckedSnap(UINT flags, const CDPoint& base, CDPoint* p) const;
    bool Linear() const;
};

void AddDimensionTools(CToolFactory& f);
