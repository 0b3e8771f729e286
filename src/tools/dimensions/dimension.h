#pragma once
// The dimension tool: one class for the eleven dimension commands (linear horizontal,
// vertical and aligned, diameter, radius, arc length, angle, leader, balloon, marker and
// chamfer). It collects one to four points, shows the dimension in exclusive-or while the
// pointer moves, asks for the text and has the dimension builder make the plain lines,
// arcs, circles and one text of the dimension, added together as one undo step (kind 27)
// whose code tells the undo how many elements to take back. Balloons and markers may take running numbers or letters, which undo and
// redo step back and forward.
#include "elements/construct/dimensionparts.h"
#include "geometry/point.h"
#include "platform/cstring.h"
#include "platform/dc.h"
#include "tools/framework/factory.h"
#include "tools/framework/operate.h"

class VCKOpDimension : public VCKOperate {
public:
    // A tool for one kind (kDimHorizontal ... kDimChamfer).
    explicit VCKOpDimension(int kind);
    ~VCKOpDimension() override;

    int Kind() const { return m_nKind; }
    // Takes the dimension font of the settings as the tool's font.
    BOOL Start(CQvelDoc* doc, int commandId) override;
    int Draw(CDrawCtx* ctx) override;
    bool OnPoint(const CToolEvent& e) override;
    bool OnBack(const CToolEvent& e) override;
    bool OnHover(const CToolEvent& e) override;
    bool OnMove(const CToolEvent& e) override;
    bool OnTyped() override;

    // Undo and redo of a running label step the next number back and forward.
    void StepNumberUp() { m_nNumber += m_nIncrement; }
    void StepNumberDown() { m_nNumber -= m_nIncrement; }

private:
    // The points in the order the kind asks for them (its rows say what each one is): a
    // measured point, a picked element or a start first, the dimension line's or the
    // text's place last. Each step's point has its slot in m_pt.
    enum class Step { First, Second, Third, Fourth };

    // ---- texts and running numbers ----
    // The text of the measured value as the dialog starts with it, in the display unit
    // and the drawing's scale.
    CString ValueText(int kind, double value) const;
    // The dimension-text dialog starting with a value (a leader's with none); FALSE when
    // cancelled.
    BOOL EditText(int kind, const CString& value);
    BOOL EditNumberText(int kind);
    CString NumberText(int steps);
    void NumberFromStartLetter();
    // The text the dialog gave, as the builder places it.
    CDimensionText TextToPlace();
    // Fixed text size: the font takes the fixed height's device length in the view.
    void ApplyFixedSize();

    // ---- building ----
    // The centre and radius of the element picked at the first click; FALSE for any other
    // type.
    BOOL GetPickedCircle(CDPoint* centre, double* radius) const;
    CDimensionInput Input() const;
    // Asks for the text between two draws of the band, adds the dimension, reports a
    // failure and redraws what it covers.
    void RunBuild();
    // The dimension into the document as one undo step: 1 when added, 0 when the points
    // give none or the list refused it, -1 when the text was cancelled.
    int Build(CDRect* box);

    int m_nKind;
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
};
