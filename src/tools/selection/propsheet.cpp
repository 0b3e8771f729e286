/*
 * Shows the geometry and attributes of the elements it is given as form fields, and writes the
 * values picked for change back into them. AddElement or InsertFirst collects the elements;
 * Prepare then builds the fields from the first one, converting millimetres on the page to display
 * units. While the form is open, OnTextEdited and OnChanged keep the apply boxes in step with the
 * input, and Applies is the one test of whether a value counts. On OK, Check holds those values to
 * their ranges and Finish runs the Apply methods inside one undo step. Each Apply method converts
 * the shown values back once and writes them into each element of its type.
 */
#include "tools/selection/propsheet.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "document/convdriver.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/element.h"
#include "elements/line.h"
#include "geometry/solvercurve.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "settings/units.h"

namespace {

// Marks an attribute that the selection does not have. It lies well away from -1, because a
// negative layer number is a separate case: that one shows entry 0 and leaves the list enabled.
constexpr int kNotApplicable = -1000;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMinLength = 1e-6, kMaxLength = 1e15;

// Relies on the order of the type constants: two runs are taken, and whatever lies between
// kVecCircle and kVecPolyline is left out. A type inserted into either run would be offered line
// type and width as well.
bool HasLineAttr(int type) {
    return (type >= kVecLine && type <= kVecCircle) || (type >= kVecPolyline && type <= kVecEArc);
}

}  // namespace

// Halves round upwards: a negative value truncated towards zero would show -20 as -19.9999.
double CDlgPropMain::RoundTenThousandth(double v) {
    // Adding one half before the floor rounds to the nearest step: 1.23456 becomes 12346.1, is
    // floored to 12346 and comes back as 1.2346.
    return std::floor(v * 10000.0 + 0.5) / 10000.0;
}

// Adds one turn at most, so the input must not lie below -360: -90 becomes 270, while 0 and above
// pass unchanged.
double CDlgPropMain::PositiveDeg(double deg) { return deg < 0 ? deg + 360.0 : deg; }

CDlgPropMain::CDlgPropMain(std::string caption) : m_strCaption(std::move(caption)) {}

// The two arrays run in parallel: entry i of m_indexes belongs to element i, and Finish hands the
// indexes to the undo step. An element must not be added without its index.
void CDlgPropMain::AddElement(CVecElement* e, UINT index) {
    m_elements.push_back(e);
    m_indexes.Add(index);
}

// The element put first decides the type page and supplies the starting values, so this makes e
// the source of what the form shows. The index goes to the front too, to keep both arrays
// parallel.
void CDlgPropMain::InsertFirst(CVecElement* e, UINT index) {
    m_elements.insert(m_elements.begin(), e);
    m_indexes.InsertAt(0, index);
}

// ---- conversions ---------------------------------------------------------------------

void CDlgPropMain::ToDisplayLength(double& v) const {
    // The cast keeps the ratio from being an integer division. At a scale of 1 to 100 the ratio is
    // 0.01, so 5 mm on the page stands for 500 mm, which is then turned into the display unit.
    const double r = m_pDoc ? static_cast<double>(m_pDoc->m_nScaleNum) / m_pDoc->m_nScaleDen : 1.0;
    v = MmToDisplayUnit(v / r);
}

// Undoes ToDisplayLength in one expression: the scale is multiplied back in and the unit turned
// into millimetres. With 500 mm shown at 1 to 100 the result is 5 mm.
void CDlgPropMain::FromDisplayLength(double& v) const {
    const double r = m_pDoc ? static_cast<double>(m_pDoc->m_nScaleNum) / m_pDoc->m_nScaleDen : 1.0;
    v = DisplayUnitToMm(r * v);
}

void CDlgPropMain::ToDisplayPoint(const CDPoint& p, double& x, double& y) const {
    // Survey coordinates come straight from the document, so neither the rounding nor the drawing
    // scale below is applied to them.
    if (m_pDoc && m_pDoc->IsSurveyCoordMode()) {
        double out[2] = {0, 0};
        m_pDoc->DocToSurveyExact(p, out);
        x = out[0];
        y = out[1];
        return;
    }
    CDPoint size;
    if (m_pDoc) m_pDoc->GetLayerSizeMm(&size);
    // Rounding happens in page millimetres, before the scale: at 1 to 100 one rounding step is
    // therefore 0.01 mm in the shown value. The y value is measured from the bottom edge: on a
    // layer 297 mm high, 97 from the top is shown as 200.
    x = RoundTenThousandth(p.x);
    y = RoundTenThousandth(size.y - p.y);
    ToDisplayLength(x);
    ToDisplayLength(y);
}

void CDlgPropMain::FromDisplayPoint(double x, double y, CDPoint& out) const {
    if (m_pDoc && m_pDoc->IsSurveyCoordMode()) {
        out = m_pDoc->SurveyToDoc(x, y);
        return;
    }
    // Lengths must be back in page millimetres before y is taken from the layer height, which is
    // itself in millimetres. Both coordinates are converted here; the Apply methods then pick the
    // ones whose box applies.
    CDPoint size;
    if (m_pDoc) m_pDoc->GetLayerSizeMm(&size);
    FromDisplayLength(x);
    FromDisplayLength(y);
    out = CDPoint(x, size.y - y);
}

double CDlgPropMain::DegToRad(double deg) { return deg * kPi / 180.0; }

double CDlgPropMain::RadToDisplayDeg(double rad) {
    // Whole turns are taken off but the sign stays, so the result lies in -360 to 360 with both
    // ends possible: 725 gives 5 and -450 gives -90. Callers that want a direction from 0 upwards
    // pass it on to PositiveDeg.
    double d = RadToDegRound3(rad);
    while (d > 360.0) d -= 360.0;
    while (d < -360.0) d += 360.0;
    return d;
}

// ---- pages ---------------------------------------------------------------------------

int& CDlgPropMain::Box(int id) { return m_box[id]; }

// A box counts when it is ticked, or when an edit tied to it has been typed into since the box was
// last set by hand. OnChanged drops the typed mark when the user sets the box, so clearing a box
// by hand really withdraws the value.
bool CDlgPropMain::Applies(int box) const {
    const auto it = m_box.find(box);
    if (it != m_box.end() && it->second) return true;
    for (const auto& [edit, b] : m_editBox)
        if (b == box && m_edited.count(edit)) return true;
    return false;
}

// The check goes in first and the value field last, because the page builders reach the value
// through m_fields.back() to set its range and unit. The bounds 1 and 0 mean no range: Check skips
// a field whose min exceeds its max. The check keeps the address of a map entry, which stays valid
// while further boxes are added.
void CDlgPropMain::AddValue(int edit, int box, const char* label, double* v, const char* group) {
    AddCheck(box, label, &Box(box), group);
    CDlgField& f = AddReal(edit, "", v, 1, 0, group);
    f.unit = GetDisplayUnitName();
    m_editBox.emplace_back(edit, box);
}

// The cast rests on Prepare, which calls this only when the elements are all lines; the values
// shown are those of the first.
void CDlgPropMain::BuildLinePage() {
    const auto* l = static_cast<const CVecLine*>(m_elements[0]);
    ToDisplayPoint(l->m_ptStart, m_dStartX, m_dStartY);
    ToDisplayPoint(l->m_ptEnd, m_dEndX, m_dEndY);
    AddValue(kPropLineStartX, kPropLineBoxStartX, "始点 &X", &m_dStartX, "直線");
    AddValue(kPropLineStartY, kPropLineBoxStartY, "始点 &Y", &m_dStartY, "直線");
    AddValue(kPropLineEndX, kPropLineBoxEndX, "終点 X", &m_dEndX, "直線");
    AddValue(kPropLineEndY, kPropLineBoxEndY, "終点 Y", &m_dEndY, "直線");
}

void CDlgPropMain::BuildArcPage(bool arc) {
    const char* group = arc ? "円弧" : "円";
    if (arc) {
        const auto* a = static_cast<const CVecArc*>(m_elements[0]);
        double sx, sy, ex, ey;
        ToDisplayPoint(a->m_ptStart, sx, sy);
        ToDisplayPoint(a->m_ptEnd, ex, ey);
        ToDisplayPoint(a->m_ptCenter, m_dCenterX, m_dCenterY);
        m_dRadius = a->m_dRadius;
        // The centre has to be converted before this, since the angles are taken between display
        // points. There y grows upwards, so a start right above the centre gives 90 and one right
        // below gives -90, shown as 270.
        m_dStartAngle = PositiveDeg(RadToDisplayDeg(std::atan2(sy - m_dCenterY, sx - m_dCenterX)));
        m_dEndAngle = PositiveDeg(RadToDisplayDeg(std::atan2(ey - m_dCenterY, ex - m_dCenterX)));
    } else {
        const auto* c = static_cast<const CVecCircle*>(m_elements[0]);
        ToDisplayPoint(c->m_ptCenter, m_dCenterX, m_dCenterY);
        m_dRadius = c->m_dRadius;
    }
    // Both branches leave the radius in page millimetres, and it is converted here once for either
    // type.
    ToDisplayLength(m_dRadius);
    AddValue(kPropCenterX, kPropBoxCenterX, "中心点 &X", &m_dCenterX, group);
    AddValue(kPropCenterY, kPropBoxCenterY, "中心点 &Y", &m_dCenterY, group);
    AddValue(kPropRadius, kPropBoxRadius, "半径(&R)", &m_dRadius, group);
    // The range belongs to the radius field just added. A radius of zero or less is refused by
    // Check.
    m_fields.back().min = kMinLength;
    m_fields.back().max = kMaxLength;
    if (!arc) return;
    AddValue(kPropStartAngle, kPropBoxStartAngle, "開始角(&S)", &m_dStartAngle, group);
    m_fields.back().min = -360;
    m_fields.back().max = 360;
    // Replaces the length unit that AddValue gives to its fields.
    m_fields.back().unit = "°";
    AddValue(kPropEndAngle, kPropBoxEndAngle, "終了角(&E)", &m_dEndAngle, group);
    m_fields.back().min = -360;
    m_fields.back().max = 360;
    m_fields.back().unit = "°";
}

void CDlgPropMain::BuildOvalPage() {
    const auto* o = static_cast<const CVecOval*>(m_elements[0]);
    ToDisplayPoint(o->m_ptCenter, m_dCenterX, m_dCenterY);
    m_dAxis1 = o->m_dRadiusX;
    m_dAxis2 = o->m_dRadiusY;
    // The axes are lengths and follow the drawing scale; the centre was already converted by
    // ToDisplayPoint.
    ToDisplayLength(m_dAxis1);
    ToDisplayLength(m_dAxis2);
    // Stored clockwise on the page (the y axis points down), shown counter-clockwise.
    m_dRotation = PositiveDeg(-RadToDisplayDeg(o->m_dAngle));
    const char* group = "楕円";
    AddValue(kPropCenterX, kPropBoxCenterX, "中心点 &X", &m_dCenterX, group);
    AddValue(kPropCenterY, kPropBoxCenterY, "中心点 &Y", &m_dCenterY, group);
    AddValue(kPropAxis1, kPropBoxAxis1, "長径(&L)", &m_dAxis1, group);
    m_fields.back().min = kMinLength;
    m_fields.back().max = kMaxLength;
    AddValue(kPropAxis2, kPropBoxAxis2, "短径(&S)", &m_dAxis2, group);
    m_fields.back().min = kMinLength;
    m_fields.back().max = kMaxLength;
    AddValue(kPropRotation, kPropBoxRotation, "回転角(&A)", &m_dRotation, group);
    m_fields.back().min = -360;
    m_fields.back().max = 360;
    m_fields.back().unit = "°";
}

void CDlgPropMain::BuildAttrPage() {
    int lineType = kNotApplicable, width = kNotApplicable, layer = kNotApplicable;
    // The first element supplies the starting values. Later elements can take line type or width
    // away but never bring them in, so a selection that begins with a text offers neither.
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        const CVecElement* e = m_elements[i];
        if (!e) continue;
        const int type = e->GetType();
        if (i == 0) {
            layer = e->m_nLayer;
            // A fill has a width but no line type, so the type it returns goes into a throwaway
            // variable and lineType keeps its marker.
            if (HasLineAttr(type)) {
                e->GetLineAttr(&lineType, &width);
            } else if (type == kVecFill) {
                int unusedType = 0;
                e->GetLineAttr(&unusedType, &width);
            }
            continue;
        }
        if (type == kVecText || type == kVecDimension || type == kVecCLine) {
            lineType = width = kNotApplicable;
            break;
        }
        if (type == kVecFill) {
            lineType = kNotApplicable;
            break;
        }
    }
    const char* group = "色と線形";
    std::vector<std::string> widths;
    // The stored width is used as the list index unchanged, so width 0 stands at W01 and width 15
    // at W16.
    for (int w = 1; w <= 16; ++w) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "W%02d", w);
        widths.emplace_back(buf);
    }
    std::vector<std::string> layers;
    // Without a document the list stays empty, and the layer fields are disabled further down.
    for (int i = 0; m_pDoc && i < m_pDoc->m_nLayerCount; ++i)
        layers.push_back(vq::ToUtf8(m_pDoc->m_pLayers[i].GetName()));
    // Kept as members because the shown index becomes 0 for a missing attribute, which looks like
    // a real choice; ApplyAttr needs the flags to tell the two apart.
    m_bNoLineType = lineType == kNotApplicable;
    m_bNoWidth = width == kNotApplicable;
    m_nLineType = m_bNoLineType ? 0 : lineType;
    m_nWidth = m_bNoWidth ? 0 : width;
    m_nLayer = layer == kNotApplicable || layer < 0 ? 0 : layer;

    AddCheck(kPropAttrBoxLineType, "線種(&S)", &Box(kPropAttrBoxLineType), group);
    AddChoice(kPropAttrLineType, "", &m_nLineType, {"", "", "", "", ""}, group).lineSamples = true;
    AddCheck(kPropAttrBoxWidth, "線幅(W)", &Box(kPropAttrBoxWidth), group);
    AddChoice(kPropAttrWidth, "", &m_nWidth, widths, group);
    AddCheck(kPropAttrBoxLayer, "レイヤ(&L)", &Box(kPropAttrBoxLayer), group);
    AddChoice(kPropAttrLayer, "", &m_nLayer, layers, group);
    Enable(kPropAttrBoxLineType, !m_bNoLineType);
    Enable(kPropAttrLineType, !m_bNoLineType);
    Enable(kPropAttrBoxWidth, !m_bNoWidth);
    Enable(kPropAttrWidth, !m_bNoWidth);
    const bool noLayer = layer == kNotApplicable || layers.empty();
    Enable(kPropAttrBoxLayer, !noLayer);
    Enable(kPropAttrLayer, !noLayer);
}

BOOL CDlgPropMain::Prepare() {
    // The fields hold pointers to the entries of m_box, so both are emptied together and built
    // anew. The bounds are not reset and keep what they covered.
    m_fields.clear();
    m_editBox.clear();
    m_edited.clear();
    m_box.clear();
    if (m_elements.empty() || !m_elements[0]) return FALSE;
    const int type = m_elements[0]->GetType();
    // Null elements are passed over in this test; only the first must exist, as the page builders
    // read it without a check. Mixed types leave m_nTypePage at 0, and the form then has the
    // attribute page alone.
    bool oneType = true;
    for (const CVecElement* e : m_elements)
        if (e && e->GetType() != type) oneType = false;
    m_nTypePage = 0;
    if (oneType) {
        if (type == kVecLine) {
            m_nTypePage = kVecLine;
            BuildLinePage();
        } else if (type == kVecArc || type == kVecCircle) {
            m_nTypePage = type;
            BuildArcPage(type == kVecArc);
        } else if (type == kVecOval) {
            m_nTypePage = kVecOval;
            BuildOvalPage();
        } else if (type == kVecEArc) {
            m_nTypePage = kVecEArc;
            BuildEArcPage();
        } else if (type == kVecCLine) {
            m_nTypePage = kVecCLine;
            BuildCLinePage();
        } else if (type == kVecPolyline && m_elements.size() == 1) {
            // The vertex table describes one element, so two selected polylines get no type page.
            m_nTypePage = kVecPolyline;
            BuildPolyPage();
        } else if (type == kVecText) {
            m_nTypePage = kVecText;
            BuildTextPage();
        } else if (type == kVecFill) {
            m_nTypePage = kVecFill;
            BuildFillPage();
        }
    }
    m_bAttrPage = !(oneType && type == kVecCLine);
    if (m_bAttrPage) BuildAttrPage();
    // Takes the extent before any change. Finish widens it again afterwards, so the redraw covers
    // both the old and the new place of the elements.
    WidenBounds();
    // The boxes exist once the pages have made them, so clearing comes after building. It must
    // also come before the fill page is set up, which ticks boxes on purpose.
    for (auto& [id, v] : m_box) v = 0;
    // The fill page starts ready to give every fill the first one's pattern values.
    if (m_nTypePage == kVecFill) {
        RelabelFill();
        Box(kPropFillBoxPattern) = m_bOnePattern ? 1 : 0;
    }
    return m_fields.empty() ? FALSE : TRUE;
}

// Control ids are shared between type pages, which works because one type page is built at a time.
// The guideline angle has the same id as the rotation of an ellipse, so the page type is tested
// too before the kind is changed.
bool CDlgPropMain::OnTextEdited(int field, const std::string& /*text*/) {
    // A typed value ticks its box, so that the form shows what OK will write.
    for (const auto& [edit, box] : m_editBox)
        if (edit == field) {
            m_edited.insert(edit);
            Box(box) = 1;
        }
    // A typed guideline angle is a free one.
    if (field == kPropCLineAngle && m_nTypePage == kVecCLine) m_nCLineKind = 2;
    return true;
}

// Choosing from a list ticks the box beside it, and the buttons of the text page open their
// dialogs. A false result can come from the fill pattern alone, when ChangeFillPattern refuses the
// change.
bool CDlgPropMain::OnChanged(int field) {
    switch (field) {
        case kPropAttrLineType:
            Box(kPropAttrBoxLineType) = 1;
            return true;
        case kPropAttrWidth:
            Box(kPropAttrBoxWidth) = 1;
            return true;
        case kPropAttrLayer:
            Box(kPropAttrBoxLayer) = 1;
            return true;
        case kPropCLineKind:
            // Horizontal and vertical fix the shown angle at 0 and 90; the free kind keeps the
            // angle that was there.
            if (m_nCLineKind == 0) m_dCLineAngle = 0;
            if (m_nCLineKind == 1) m_dCLineAngle = 90;
            Box(kPropCLineBoxAngle) = 1;
            return true;
        case kPropPolyOpen:
            Box(kPropPolyBoxOpen) = 1;
            return true;
        case kPropTextFont:
            ChooseFont();
            return true;
        case kPropTextEdit:
            EditTextWithSymbols();
            return true;
        case kPropFillPattern:
            if (m_nTypePage == kVecFill) return ChangeFillPattern();
            break;
        default:
            break;
    }
    // A box set by hand decides alone from now on.
    for (const auto& [edit, box] : m_editBox)
        if (box == field) m_edited.erase(edit);
    return true;
}

// The bound edits include the text string, which has no real value and is passed over, as are
// fields with min above max.
CDlgFailure CDlgPropMain::Check(int code) {
    if (code != IDOK) return {};
    // Only the values that will be written are held to their ranges.
    for (const auto& [edit, box] : m_editBox) {
        CDlgField* f = Field(edit);
        if (!f || !f->real || f->min > f->max || !Applies(box)) continue;
        // Written as a negated test so that a value that is not a number fails as well; comparing
        // it the other way round would let it through.
        if (!(*f->real >= f->min && *f->real <= f->max)) {
            // The message is made from a copy with the range flag set, so the field on the form
            // stays as it was.
            CDlgField ranged = *f;
            ranged.ranged = true;
            return {edit, 0, RangeMessage(ranged), MB_ICONWARNING};
        }
    }
    return {};
}

// ---- applying ------------------------------------------------------------------------

bool CDlgPropMain::ApplyLine() {
    const bool sx = Applies(kPropLineBoxStartX), sy = Applies(kPropLineBoxStartY);
    const bool ex = Applies(kPropLineBoxEndX), ey = Applies(kPropLineBoxEndY);
    if (!sx && !sy && !ex && !ey) return false;
    // Both points are converted whole, but each element takes just the coordinates whose box
    // applies. With only the start x applied, the lines share that x and keep their own start y.
    CDPoint s, e;
    FromDisplayPoint(m_dStartX, m_dStartY, s);
    FromDisplayPoint(m_dEndX, m_dEndY, e);
    for (CVecElement* el : m_elements) {
        if (!el || el->GetType() != kVecLine) continue;
        auto* l = static_cast<CVecLine*>(el);
        if (sx) l->m_ptStart.x = s.x;
        if (sy) l->m_ptStart.y = s.y;
        if (ex) l->m_ptEnd.x = e.x;
        if (ey) l->m_ptEnd.y = e.y;
    }
    return true;
}

bool CDlgPropMain::ApplyArc(bool arc) {
    const bool cx = Applies(kPropBoxCenterX), cy = Applies(kPropBoxCenterY);
    const bool rr = Applies(kPropBoxRadius);
    const bool sa = arc && Applies(kPropBoxStartAngle), ea = arc && Applies(kPropBoxEndAngle);
    if (!cx && !cy && !rr && !sa && !ea) return false;
    CDPoint c;
    FromDisplayPoint(m_dCenterX, m_dCenterY, c);
    double radius = m_dRadius;
    FromDisplayLength(radius);
    const int type = arc ? kVecArc : kVecCircle;
    for (CVecElement* el : m_elements) {
        if (!el || el->GetType() != type) continue;
        if (!arc) {
            auto* ci = static_cast<CVecCircle*>(el);
            if (cx) ci->m_ptCenter.x = c.x;
            if (cy) ci->m_ptCenter.y = c.y;
            if (rr) ci->m_dRadius = radius;
            continue;
        }
        auto* a = static_cast<CVecArc*>(el);
        double sx, sy, ex, ey, ox, oy;
        ToDisplayPoint(a->m_ptStart, sx, sy);
        ToDisplayPoint(a->m_ptEnd, ex, ey);
        ToDisplayPoint(a->m_ptCenter, ox, oy);
        // The element's own directions are read before its centre changes. Taken later, they would
        // be measured from the new centre to ends still on the old circle.
        const double ownStart = PositiveDeg(RadToDisplayDeg(std::atan2(sy - oy, sx - ox)));
        const double ownEnd = PositiveDeg(RadToDisplayDeg(std::atan2(ey - oy, ex - ox)));
        if (cx) a->m_ptCenter.x = c.x;
        if (cy) a->m_ptCenter.y = c.y;
        if (rr) a->m_dRadius = radius;
        const double r = a->m_dRadius;
        // A new centre or radius moves both ends, so each is set on the new circle at its typed or
        // its own angle. Minus the sine, because page y points down: centre (50, 50), radius 20
        // and 90 degrees give (50, 30). A typed start angle alone leaves the end point untouched.
        if (cx || cy || rr || sa) {
            const double t = DegToRad(sa ? m_dStartAngle : ownStart);
            a->m_ptStart =
                CDPoint(a->m_ptCenter.x + r * std::cos(t), a->m_ptCenter.y - r * std::sin(t));
        }
        if (cx || cy || rr || ea) {
            const double t = DegToRad(ea ? m_dEndAngle : ownEnd);
            a->m_ptEnd =
                CDPoint(a->m_ptCenter.x + r * std::cos(t), a->m_ptCenter.y - r * std::sin(t));
        }
    }
    return true;
}

bool CDlgPropMain::ApplyOval() {
    const bool cx = Applies(kPropBoxCenterX), cy = Applies(kPropBoxCenterY);
    const bool a1 = Applies(kPropBoxAxis1), a2 = Applies(kPropBoxAxis2);
    const bool rot = Applies(kPropBoxRotation);
    if (!cx && !cy && !a1 && !a2 && !rot) return false;
    CDPoint c;
    FromDisplayPoint(m_dCenterX, m_dCenterY, c);
    double axis1 = m_dAxis1, axis2 = m_dAxis2;
    FromDisplayLength(axis1);
    FromDisplayLength(axis2);
    for (CVecElement* el : m_elements) {
        if (!el || el->GetType() != kVecOval) continue;
        auto* o = static_cast<CVecOval*>(el);
        if (cx) o->m_ptCenter.x = c.x;
        if (cy) o->m_ptCenter.y = c.y;
        if (a1) o->m_dRadiusX = axis1;
        if (a2) o->m_dRadiusY = axis2;
        // Turns the sign back: 330 shown is stored as -330 degrees in radians, the same direction
        // as a stored 30.
        if (rot) o->m_dAngle = -DegToRad(m_dRotation);
    }
    return true;
}

bool CDlgPropMain::ApplyAttr() {
    // A value of -1 means leave as it is. If all three stay at -1, false is returned and no change
    // is reported to Finish.
    const int lineType = Applies(kPropAttrBoxLineType) && !m_bNoLineType ? m_nLineType : -1;
    const int width = Applies(kPropAttrBoxWidth) && !m_bNoWidth ? m_nWidth : -1;
    const int layer = Applies(kPropAttrBoxLayer) ? m_nLayer : -1;
    if (lineType < 0 && width < 0 && layer < 0) return false;
    for (CVecElement* e : m_elements) {
        if (!e) continue;
        const int type = e->GetType();
        if (layer >= 0 && m_pDoc && layer < m_pDoc->m_nLayerCount) {
            e->m_nLayer = layer;
            // The element also takes the colour of its new layer.
            e->m_nColor = m_pDoc->m_pLayers[layer].m_nColor;
        }
        // Line type and width go in by separate calls, so one can be written without the other.
        // Types that lack an attribute are passed over here, which lets a mixed selection keep
        // going.
        if (HasLineAttr(type) && lineType >= 0) e->SetLineAttr(lineType, 0, 1);
        if ((HasLineAttr(type) || type == kVecFill) && width >= 0) e->SetLineAttr(0, width, 2);
    }
    return true;
}

void CDlgPropMain::Finish(int code) {
    if (code != IDOK || !m_pDoc || m_fields.empty()) return;
    // The step is opened before the first Apply method writes anything; if it cannot be opened,
    // the elements stay as they are.
    if (!m_pDoc->m_undo.Begin(kUndoProperties, &m_indexes, 1)) return;
    bool changed = false;
    // Every page is asked, also after an earlier one changed something.
    if (m_nTypePage == kVecLine) changed = ApplyLine() || changed;
    if (m_nTypePage == kVecArc || m_nTypePage == kVecCircle)
        changed = ApplyArc(m_nTypePage == kVecArc) || changed;
    if (m_nTypePage == kVecOval) changed = ApplyOval() || changed;
    if (m_nTypePage == kVecEArc) changed = ApplyEArc() || changed;
    if (m_nTypePage == kVecCLine) changed = ApplyCLine() || changed;
    if (m_nTypePage == kVecPolyline) changed = ApplyPoly() || changed;
    if (m_nTypePage == kVecText) changed = ApplyText() || changed;
    if (m_nTypePage == kVecFill) changed = ApplyFill() || changed;
    if (m_bAttrPage) changed = ApplyAttr() || changed;
    // The step is closed on both paths, with 0 when no page wrote a value. In that case the
    // document is not marked as modified and the selection stays.
    m_pDoc->m_undo.End(changed ? 1 : 0);
    if (!changed) return;
    m_pDoc->SetModifiedFlag(kDocModified);
    WidenBounds();
    m_pDoc->ClearSelection(FALSE);
    RedrawAllViews(m_pDoc, 1, m_bBounds ? &m_bounds : nullptr);
}

// Only ever grows the rectangle. The first box is copied rather than united, since m_bounds holds
// no real extent until m_bBounds is set; elements without bounds add nothing.
void CDlgPropMain::WidenBounds() {
    for (const CVecElement* e : m_elements) {
        CDRect box;
        if (e && e->GetBounds(&box)) {
            if (m_bBounds)
                m_bounds.Union(box);
            else
                m_bounds = box;
            m_bBounds = true;
        }
    }
}
