/*
 * Binds the fields of several small tool dialogs to member variables, and on OK writes the result
 * to the document where the dialog has one. Each constructor copies the document's values into the
 * members and registers fields that point at them, so the dialog edits those members in place.
 * Finish then runs with the closing code: OK stores, while a tool button only leaves a mark or a
 * result number for the caller. The scale and coordinate dialogs share the document's scale
 * numbers. The coordinate dialog keeps two records, one shown and one held, and its store and
 * reset steps depend on which of them is used.
 */
#include "dialogs/tooldlgs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dialogs/measuredlg.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/units.h"

// ---- scale ----------------------------------------------------------------------------------------

void IntegerScaleRatio(double a, double b, int* num, int* den) {
    // A vanished side, or one that is not a number, leaves the drawing at full size.
    if (!(a > 0) || !(b > 0)) {
        *num = *den = 1;
        return;
    }
    // The bound is applied while the value is still a double, so a huge quotient cannot overflow
    // the conversion to int.
    constexpr double kMax = 320000.0;  // 1:32000 at the resolution of 1/10
    int n = 10, d = 10;
    if (a >= b)
        n = static_cast<int>(std::min(a / b * 10 + 0.5, kMax));
    else
        d = static_cast<int>(std::min(b / a * 10 + 0.5, kMax));
    // One side is always 10 here, so no common divisor exceeds 10 and the first one found is the
    // greatest. One division is therefore enough: 1 to 2.5 gives 10 and 25, k = 5 divides both,
    // and the result is 2/5.
    for (int k = 10; k >= 2; --k) {
        if (n % k == 0 && d % k == 0) {
            n /= k;
            d /= k;
            break;
        }
    }
    *num = n;
    *den = d;
}

CDlgScale::CDlgScale(CQvelDoc* doc) : m_pDoc(doc) {
    if (doc) {
        m_dNumerator = doc->m_nScaleNum;
        m_dDenominator = doc->m_nScaleDen;
    }
    AddReal(3245, "尺度 = ", &m_dNumerator, 0.1, 32000);
    AddReal(3246, "/", &m_dDenominator, 0.1, 32000);
    CDlgField& measure = Add(CDlgField{});
    measure.id = kCoordMeasure;
    measure.kind = CDlgField::Button;
    measure.label = "測定";
    measure.closeCode = kCoordMeasure;
    measure.closeReads = false;
}

void CDlgScale::Finish(int code) {
    if (code == kCoordMeasure) {
        m_bMeasure = 1;
        return;
    }
    if (code != IDOK || !m_pDoc) return;
    int n = 1, d = 1;
    IntegerScaleRatio(m_dNumerator, m_dDenominator, &n, &d);
    // The comparison is made after rounding to the integer ratio. Typing 1 / 2.5 into a drawing
    // already at 2/5 changes nothing and does not mark it modified.
    if (n == m_pDoc->m_nScaleNum && d == m_pDoc->m_nScaleDen) return;
    m_pDoc->m_nScaleNum = n;
    m_pDoc->m_nScaleDen = d;
    // The scale is saved with the drawing.
    m_pDoc->SetModifiedFlag();
    m_pDoc->UpdateAllViews();
}

CDlgScaleByDistance::CDlgScaleByDistance() {
    AddText(3264, "測定距離", &m_strMeasured).readOnly = true;
    AddReal(3262, "/", &m_dLength, 1, 0);  // no range: any length above 0
}

void CDlgScaleByDistance::OnInitDialog(double mm, int unit, int scaleNum, int scaleDen,
                                       double dotsPerMm) {
    // A unit number outside the table falls back to millimetres before it is used for the
    // conversion and the unit name.
    if (unit < 0 || unit > 4) unit = UNIT_MM;
    const double v = MmToLengthUnit(unit, mm, dotsPerMm);
    // Both values carry the six decimals the user sees.
    m_dMeasured = std::atof(Fixed6(v).c_str());
    // The drawing scale is undone to get the real length: 50 mm measured at 1/100 starts the field
    // at 5000. A scale with a side of zero or less leaves the measured value as it is.
    const double length = scaleNum > 0 && scaleDen > 0 ? v * scaleDen / scaleNum : v;
    m_dLength = std::atof(Fixed6(length).c_str());
    m_strMeasured = CString((Fixed6(m_dMeasured) + " " + LengthUnitName(unit)).c_str());
    if (CDlgField* f = Field(3262)) f->unit = LengthUnitName(unit);
}

CDlgFailure CDlgScaleByDistance::Check(int code) {
    // Written as a negated comparison so that a value that is not a number is refused along with
    // zero and negatives. Only OK is checked, so cancelling works with any content.
    if (code == IDOK && !(m_dLength > 0)) return {3262, kMsgBadValue, {}, MB_ICONERROR};
    return {};
}

// ---- coordinate management ------------------------------------------------------------------------

CDlgCoordManage::CDlgCoordManage(CQvelDoc* doc) : m_pDoc(doc) {
    if (doc) {
        m_rec.m_nScaleNum = doc->m_nScaleNum;
        m_rec.m_nScaleDen = doc->m_nScaleDen;
        m_rec.m_nOffsetX = doc->m_nSurveyOffsetX;
        m_rec.m_nOffsetY = doc->m_nSurveyOffsetY;
        m_rec.m_dOriginX = doc->m_dSurveyOriginX;
        m_rec.m_dOriginY = doc->m_dSurveyOriginY;
        m_rec.m_dAngle = doc->m_dSurveyAngle;
        m_rec.m_bFlip = doc->m_bSurveyFlip;
    }
    // The second copy is taken before the fields can change the first one. The unit is not loaded
    // from the document and starts at the record's default.
    m_held = m_rec;
    AddInteger(3245, "尺度 ： ", &m_rec.m_nScaleNum, 1, 32000);
    AddInteger(3246, "/", &m_rec.m_nScaleDen, 1, 32000);
    AddChoice(3268, "単位 ： ", &m_rec.m_nUnit, {"mm", "cm", "m", "inch", "pixel"});
    AddInteger(3247, "X =", &m_rec.m_nOffsetX, 1, 0, "原点オフセット ：");
    AddInteger(3248, "Y =", &m_rec.m_nOffsetY, 1, 0, "原点オフセット ：");
    AddButton(kCoordMeasure, "測定").closeCode = kCoordMeasure;
    AddButton(kCoordPick, "ピック").closeCode = kCoordPick;
    AddButton(kCoordThreePoints, "３点指示").closeCode = kCoordThreePoints;
    // This button and the next get no closing code here; OnChanged does their work.
    AddButton(kCoordSave, "保存(&S)");
    AddButton(kCoordResetOrigin, "原点初期化");
}

// Replaces both records, so the save button stores the values handed in here.
void CDlgCoordManage::SetCoordSystem(const CoordSystemRecord& r) {
    m_rec = r;
    m_held = r;
}

void CDlgCoordManage::Store(const CoordSystemRecord& r) {
    if (!m_pDoc) return;
    CQvelDoc* d = m_pDoc;
    // The difference is worked out before the fields are overwritten, since afterwards both sides
    // would be equal. The unit takes no part because the document is not given one.
    const bool changed =
        d->m_nScaleNum != r.m_nScaleNum || d->m_nScaleDen != r.m_nScaleDen ||
        d->m_nSurveyOffsetX != r.m_nOffsetX || d->m_nSurveyOffsetY != r.m_nOffsetY ||
        d->m_dSurveyOriginX != r.m_dOriginX || d->m_dSurveyOriginY != r.m_dOriginY ||
        d->m_dSurveyAngle != r.m_dAngle || d->m_bSurveyFlip != r.m_bFlip;
    d->m_nScaleNum = r.m_nScaleNum;
    d->m_nScaleDen = r.m_nScaleDen;
    d->m_nSurveyOffsetX = r.m_nOffsetX;
    d->m_nSurveyOffsetY = r.m_nOffsetY;
    d->m_dSurveyOriginX = r.m_dOriginX;
    d->m_dSurveyOriginY = r.m_dOriginY;
    d->m_dSurveyAngle = r.m_dAngle;
    d->m_bSurveyFlip = r.m_bFlip;
    // The coordinate system is saved with the drawing.
    if (changed) d->SetModifiedFlag();
    d->UpdateAllViews();
}

void CDlgCoordManage::ResetOrigin() {
    if (MessageBoxUtf8("測量原点を初期化しますか？", MB_ICONWARNING | MB_OKCANCEL) != IDOK) return;
    double heightPx = 0;
    if (m_pDoc)
        if (CRasterLayer* layer = m_pDoc->ActiveLayer()) layer->GetSize(nullptr, &heightPx);
    // Dots per inch become dots per millimetre. A raster 3508 dots high at 300 dpi is 297.01 mm,
    // which the cast below cuts to 297. Without a document or a usable resolution the origin's y
    // is 0.
    const double dpmm = m_pDoc ? m_pDoc->m_dDpiY / 25.4 : 0;
    // The origin goes to the lower-left corner of the raster, y counting upward.
    const double originY =
        dpmm > 0 ? static_cast<double>(static_cast<long long>(heightPx / dpmm)) : 0.0;
    // Both records are reset, otherwise a later save from the held one would bring the old origin
    // back.
    for (CoordSystemRecord* r : {&m_rec, &m_held}) {
        r->m_nOffsetX = r->m_nOffsetY = 0;
        r->m_dOriginX = 0;
        r->m_dOriginY = originY;
        r->m_dAngle = 0;
        r->m_bFlip = 1;
    }
    if (!m_pDoc) return;
    // The document keeps its own scale here: a scale typed into the fields but not yet confirmed
    // must not be stored by the reset.
    CoordSystemRecord kept = m_rec;
    kept.m_nScaleNum = m_pDoc->m_nScaleNum;
    kept.m_nScaleDen = m_pDoc->m_nScaleDen;
    Store(kept);
}

bool CDlgCoordManage::OnChanged(int field) {
    if (field == kCoordSave) {
        Store(m_held);
    } else if (field == kCoordResetOrigin) {
        ResetOrigin();
    } else if (field == 3268) {
        m_held.m_nUnit = m_rec.m_nUnit;
    }
    return true;
}

void CDlgCoordManage::Finish(int code) {
    switch (code) {
        case IDOK:
            m_nResult = 0;
            // The held record follows the confirmed values, so the two agree once OK has stored
            // them.
            m_held = m_rec;
            Store(m_rec);
            break;
        case kCoordMeasure:
            m_nResult = 3;
            break;
        case kCoordPick:
            m_nResult = 4;
            break;
        case kCoordThreePoints:
            m_nResult = 5;
            break;
        default:
            m_nResult = 2;
            break;
    }
}

CDlgGridSpacing::CDlgGridSpacing(CQvelDoc* doc) : m_pDoc(doc) {
    if (doc) {
        m_nX = doc->m_nGridX;
        m_nY = doc->m_nGridY;
    }
    // A spacing below one metre would never step across the drawing.
    AddInteger(3519, "X=", &m_nX, 1, 1000000).unit = "ｍ";
    AddInteger(3520, "Y=", &m_nY, 1, 1000000).unit = "ｍ";
}

void CDlgGridSpacing::Finish(int code) {
    // Other closing codes leave the document's spacing untouched.
    if (code == IDOK && m_pDoc) m_pDoc->SetGridSpacing(m_nX, m_nY);
}
