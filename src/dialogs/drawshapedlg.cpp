/*
 * The parameter dialogs of the shape tools, whose lengths are held in the display unit. For the
 * dialogs with OnInitDialog the order is SetValues or SetRadius, then OnInitDialog, then the form,
 * then Finish. OnInitDialog keeps the unscaled values and divides by the drawing scale, and Finish
 * either multiplies back or restores the kept ones. The rectangle does no conversion and takes its
 * unit name from the caller.
 */
#include "dialogs/drawshapedlg.h"

#include "document/document.h"
#include "platform/msgbox.h"
#include "settings/units.h"

void SetLengthRange(CDlgField* f, const CQvelDoc* doc) {
    if (!f) return;
    f->unit = GetDisplayUnitName();
    if (!doc) {
        f->ranged = false;
        return;
    }
    // Writes straight into the field's limits; should they come back with the minimum above the
    // maximum, the field goes without a range.
    doc->GetValueRange(AppSettings().m_nDisplayUnit, &f->min, &f->max);
    f->ranged = f->min <= f->max;
}

double DrawingScale(const CQvelDoc* doc) {
    // A missing document or a term of zero or less gives 1, so callers can divide by the result.
    if (!doc || doc->m_nScaleNum <= 0 || doc->m_nScaleDen <= 0) return 1.0;
    return static_cast<double>(doc->m_nScaleNum) / doc->m_nScaleDen;
}

bool DisplayUnitScales() { return AppSettings().m_nDisplayUnit != UNIT_PIXEL; }

// ---- parallel lines -------------------------------------------------------------------------------

CDlgParallelLines::CDlgParallelLines() {
    // The limits 1 and 0 mean no range yet; OnInitDialog sets the real one once the document is
    // known.
    AddReal(3528, "全幅", &m_dTotal, 1, 0);
    AddReal(3337, "線幅", &m_dLine, 1, 0);
}

void CDlgParallelLines::SetValues(double totalMm, double lineMm) {
    m_dTotal = MmToDisplayUnit(totalMm);
    m_dLine = MmToDisplayUnit(lineMm);
}

void CDlgParallelLines::OnInitDialog(const CQvelDoc* doc) {
    // Must come before the division, since Cancel puts these back without scaling.
    m_dKeptTotal = m_dTotal;
    m_dKeptLine = m_dLine;
    // The scale is remembered so that Finish multiplies by the same factor even if the settings
    // change meanwhile. At 1:100 it is 0.01: a width of 5 shows as 500, and OK turns 500 back into
    // 5.
    m_dScale = DisplayUnitScales() ? DrawingScale(doc) : 1.0;
    m_dTotal /= m_dScale;
    m_dLine /= m_dScale;
    SetLengthRange(Field(3528), doc);
    SetLengthRange(Field(3337), doc);
}

void CDlgParallelLines::Finish(int code) {
    if (code == IDOK) {
        m_dTotal *= m_dScale;
        m_dLine *= m_dScale;
    } else {
        m_dTotal = m_dKeptTotal;
        m_dLine = m_dKeptLine;
    }
}

// ---- polygon ------------------------------------------------------------------------------------

CDlgPolygon::CDlgPolygon() {
    AddReal(3069, "半径(&R):", &m_dRadius, 1, 0);
    AddInteger(3070, "角数(&C):", &m_nCorners, 3, 360);
    AddReal(3118, "回転角(&A):", &m_dRotation, -360, 360).unit = "Deg";
    AddChoice(3526, "", &m_nCircumscribed, {"内接円(&I)", "外接円(&O)"}, "", true);
}

void CDlgPolygon::SetValues(double radiusMm, int corners, double rotation, int circumscribed) {
    m_dRadius = MmToDisplayUnit(radiusMm);
    m_nCorners = corners;
    m_dRotation = rotation;
    // Any nonzero flag becomes 1, because the radio uses it as an item index.
    m_nCircumscribed = circumscribed ? 1 : 0;
}

void CDlgPolygon::OnInitDialog(const CQvelDoc* doc) {
    // m_nCircumscribed is not kept, as Cancel sets it to 0 whatever it was.
    m_dKeptRadius = m_dRadius;
    m_nKeptCorners = m_nCorners;
    m_dKeptRotation = m_dRotation;
    m_dScale = DisplayUnitScales() ? DrawingScale(doc) : 1.0;
    m_dRadius /= m_dScale;
    SetLengthRange(Field(3069), doc);
}

void CDlgPolygon::Finish(int code) {
    // Only the radius was scaled for showing; corners and rotation already hold what the user
    // entered.
    if (code == IDOK) {
        m_dRadius *= m_dScale;
        return;
    }
    // A cancelled dialog takes nothing the user typed: the values it opened with stand,
    // and the choice returns to the inscribed circle.
    m_dRadius = m_dKeptRadius;
    m_nCorners = m_nKeptCorners;
    m_dRotation = m_dKeptRotation;
    m_nCircumscribed = 0;
}

// ---- rectangle ----------------------------------------------------------------------------------

CDlgRectangle::CDlgRectangle() {
    AddReal(4043, "幅(&W):", &m_dWidth, 1, 0);
    AddReal(4037, "高さ(&H):", &m_dHeight, 1, 0);
    AddReal(3118, "回転角(&A):", &m_dRotation, -360, 360).unit = "Deg";
    AddCheck(4044, "左下基準", &m_bLowerLeft);
}

void CDlgRectangle::SetUnitName(const char* name) {
    // The two sides share one unit; the rotation keeps its degrees.
    for (int id : {4043, 4037})
        if (CDlgField* f = Field(id)) f->unit = name;
}

// The sides have no range, so this is their only limit. The negated comparisons also turn away
// NaN, and the empty text with id 0 leaves just the field to focus.
CDlgFailure CDlgRectangle::Check(int code) {
    if (code != IDOK) return {};
    // A side of no length makes no rectangle; the dialog simply stays.
    if (!(m_dWidth >= 1e-6)) return {4043, 0, {}, 0};
    if (!(m_dHeight >= 1e-6)) return {4037, 0, {}, 0};
    return {};
}

// ---- circle radius ------------------------------------------------------------------------------

CDlgCircleRadius::CDlgCircleRadius() {
    AddReal(3069, "半径(&R):", &m_dRadius, 1, 0);
    // Converts the starting 100 mm into the display unit, replacing the member's plain 100.
    SetRadius(100.0);
    // Gives Finish a valid radius to restore even if OnInitDialog was not called.
    m_dKept = m_dRadius;
}

void CDlgCircleRadius::SetRadius(double radiusMm) { m_dRadius = MmToDisplayUnit(radiusMm); }

void CDlgCircleRadius::OnInitDialog(const CQvelDoc* doc) {
    // Taken before scaling, as Finish restores it unscaled.
    m_dKept = m_dRadius;
    m_dScale = DisplayUnitScales() ? DrawingScale(doc) : 1.0;
    m_dRadius /= m_dScale;
    SetLengthRange(Field(3069), doc);
}

void CDlgCircleRadius::Finish(int code) {
    if (code == IDOK)
        m_dRadius *= m_dScale;
    else
        m_dRadius = m_dKept;
}
