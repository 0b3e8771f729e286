#pragma once
// The parameter dialogs of the shape tools: parallel lines (339), the regular polygon (338)
// and the rectangle by two sides (1051), which open where the user last left one of them,
// and the radius of the circle and arc tools (332). Lengths arrive in millimetres; what the
// fields show is in the display unit and, where the dialog converts, divided by the
// drawing scale.
#include <string>

#include "dialogs/dlgmodel.h"

class CQvelDoc;

// The shared base: the tool dialogs keep one stored position.
class CDlgToolBase : public CDialogModel {
public:
    bool HasSave() const override { return false; }
    bool KeepsPosition() const override { return true; }
};

// The drawing scale of a document (1 without one) and whether lengths shown in the
// display unit are scaled by it (pixels never are).
double DrawingScale(const CQvelDoc* doc);
bool DisplayUnitScales();

// A length field's unit name and range: the document's lengths from one pixel to a
// million pixels (the largest shrinking with the drawing scale), in the display unit the
// field shows them in; no range without a document.
void SetLengthRange(CDlgField* f, const CQvelDoc* doc);

// "平行線" (339): the total width and the width between the path and the first line.
class CDlgParallelLines : public CDlgToolBase {
public:
    CDlgParallelLines();
    std::string Title() const override { return "平行線"; }
    // Both widths from millimetres into the display unit (no scale).
    void SetValues(double totalMm, double lineMm);
    // Keeps the shown values for Cancel, divides them by the scale and sets the range
    // (SetLengthRange) of both fields.
    void OnInitDialog(const CQvelDoc* doc);
    // OK: both values times the scale; Cancel: both back to those kept.
    void Finish(int code) override;

    double m_dTotal = 10.0;
    double m_dLine = 5.0;

private:
    double m_dScale = 1.0;
    double m_dKeptTotal = 10.0, m_dKeptLine = 5.0;
};

// "多角形" (338): radius, number of corners, rotation and whether the circle of the radius
// is inscribed in the polygon (the sides touch it) or passes through its corners.
class CDlgPolygon : public CDlgToolBase {
public:
    CDlgPolygon();
    std::string Title() const override { return "多角形"; }
    void SetValues(double radiusMm, int corners, double rotation, int circumscribed);
    void OnInitDialog(const CQvelDoc* doc);
    // OK: the radius times the scale; Cancel: radius, corners and rotation back, the
    // flag cleared.
    void Finish(int code) override;

    double m_dRadius = 100.0;
    int m_nCorners = 4;
    double m_dRotation = 0.0;
    int m_nCircumscribed = 0;  // the radio: 0 内接円, 1 外接円

private:
    double m_dScale = 1.0;
    double m_dKeptRadius = 100.0, m_dKeptRotation = 0.0;
    int m_nKeptCorners = 4;
};

// "矩形" (1051): width and height in the unit the caller gives, rotation and the
// lower-left base flag. OK needs both sides of at least 1e-6; otherwise it stays open
// and says nothing.
class CDlgRectangle : public CDlgToolBase {
public:
    CDlgRectangle();
    std::string Title() const override { return "矩形"; }
    void Finish(int /*code*/) override {}
    // The unit name shown beside both sides.
    void SetUnitName(const char* name);

    double m_dWidth = 100.0;
    double m_dHeight = 100.0;
    double m_dRotation = 0.0;
    int m_bLowerLeft = 0;

protected:
    CDlgFailure Check(int code) override;
};

// "円－半径" (332): the radius of the circles the circle and arc tools with a radius
// draw next. It opens where the desktop puts it.
class CDlgCircleRadius : public CDialogModel {
public:
    CDlgCircleRadius();
    std::string Title() const override { return "円－半径"; }
    bool HasSave() const override { return false; }
    // The radius from millimetres into the display unit (no scale).
    void SetRadius(double radiusMm);
    // Keeps the shown radius for Cancel, divides it by the scale and sets the field's range.
    void OnInitDialog(const CQvelDoc* doc);
    // OK: the radius times the scale; Cancel: the radius back to the one kept.
    void Finish(int code) override;

    double m_dRadius = 100.0;

private:
    double m_dScale = 1.0;
    double m_dKept = 100.0;
};
