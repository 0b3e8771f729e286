// The object panel's pages of elliptic arcs, guidelines, the one polyline, texts and fills.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dialogs/fontdlg.h"
#include "dialogs/settingsdlg.h"
#include "dialogs/textedit.h"
#include "document/dlgservice.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/fonttable.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/solveelements.h"
#include "elements/text.h"
#include "tools/selection/propsheet.h"
#include "tools/selection/transform.h"
#include "view/view.h"

namespace {

// Both 0 and 360 can come out: 390 becomes 30 and -30 becomes 330, while exactly 360 stays.
double Within360(double deg) {
    while (deg > 360.0) deg -= 360.0;
    while (deg < 0.0) deg += 360.0;
    return deg;
}

// Accepts null, so the result of a field lookup can be passed directly. A min above the max
// switches the range test off, which RelabelFill uses for hidden boxes.
void SetRange(CDlgField* f, double mn, double mx) {
    if (!f) return;
    f->min = mn;
    f->max = mx;
}

// Enough digits that a coordinate written back unedited keeps its value.
std::string CellNumber(double v) {
    // Twelve significant digits without trailing zeros, so 12.5 stays 12.5. Even a negative number
    // with an exponent fits well within the 40 bytes.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

// The number a cell's text starts with, as the C library reads it; 0 when it has none.
double CellValue(const std::string& s) {
    // std::from_chars takes neither leading blanks nor a plus sign, so both are stepped over by
    // hand. It stops at the first character that is no part of a number: " +12.5mm" gives 12.5.
    // Its decimal point does not depend on the locale.
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    double v = 0;
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

// One value box of a hatch pattern: its label, the position in the edge's parameter
// block and the range.
struct FillSlot {
    // The order of the boxes on the form is not the order of the block, so each slot carries its
    // own position. Reading or writing by box number instead would mix up angles and distances.
    const char* label;
    int position;
    double min, max;
};
// The length bounds match those of the axes and radii on the geometry pages, and keep zero and
// negative distances out.
constexpr double kAngleMin = -180, kAngleMax = 180, kLenMin = 1e-6, kLenMax = 1e15;

// The value boxes a pattern (list index) uses, VALUE1 first.
int FillSlots(int pattern, FillSlot out[5]) {
    // Fills the first entries of out and returns how many there are; the rest are left alone, so
    // callers must stop at the count.
    const FillSlot angle{"角度(&A)", 0, kAngleMin, kAngleMax};
    switch (pattern) {
        case 0:
            out[0] = {"透明度(&T)", 0, 0, 100};
            return 1;
        case 1:
        case 8:
            out[0] = angle;
            out[1] = {"間隔(&N)", 1, kLenMin, kLenMax};
            return 2;
        case 2:
            // The block holds both angles first and then both distances, while the form alternates
            // them. Box 2 therefore uses position 2 and box 3 uses position 1.
            out[0] = angle;
            out[1] = {"間隔(&N)", 2, kLenMin, kLenMax};
            out[2] = {"角度２(&R)", 1, kAngleMin, kAngleMax};
            out[3] = {"間隔２(&V)", 3, kLenMin, kLenMax};
            return 4;
        case 3:
        case 14:
            out[0] = angle;
            out[1] = {"間隔(&N)", 1, kLenMin, kLenMax};
            out[2] = {"隙間(&G)", 2, kLenMin, kLenMax};
            return 3;
        case 10:
            out[0] = angle;
            out[1] = {"間隔(&N)", 2, kLenMin, kLenMax};
            // A ratio rather than a distance, so its range begins at 1 and not at the smallest
            // length.
            out[2] = {"間隔増加率(&G)", 1, 1, kLenMax};
            return 3;
        case 12:
        case 13:
            out[0] = angle;
            out[1] = {"ブロック高さ(&L)", 1, kLenMin, kLenMax};
            out[2] = {"ブロック幅(&W)", 2, kLenMin, kLenMax};
            out[3] = {"水平方向の隙間(&G)", 3, kLenMin, kLenMax};
            out[4] = {"垂直方向の隙間(&V)", 4, kLenMin, kLenMax};
            return 5;
        // Patterns without values end here, such as 4 to 7, and so does -1, which stands for a
        // kind that the list does not have.
        default:
            return 0;
    }
}

// The stored kind of a pattern shown at a list index (solid fill is kept as 15).
int FillKind(int pattern) { return pattern == 0 ? 15 : pattern; }

// The first edge speaks for the whole fill. The result is -1 for null, for another element type
// and for a fill without a first edge.
int FirstEdgeKind(const CVecElement* e) {
    if (!e || e->GetType() != kVecFill) return -1;
    const auto* f = static_cast<const CVecFill*>(e);
    return f->m_nEdgeCount > 0 && f->m_ppEdges[0] ? f->m_ppEdges[0]->GetKind() : -1;
}

}  // namespace

// ---- elliptic arc ----------------------------------------------------------------------

BOOL CDlgPropMain::PointOnEArc(const CVecElement* earc, double theta, CDPoint* out) {
    if (!earc || earc->GetType() != kVecEArc) return FALSE;
    const auto* a = static_cast<const CVecEArc*>(earc);
    // theta counts from the arc's own axis. The stored angle runs clockwise, so subtracting it
    // gives the direction as shown on the page: a stored -30 degrees and a theta of 90 give 120.
    const double phi = theta - a->m_dAngle;
    // The sum of the radii is longer than either one, so the ray's end lies outside the ellipse:
    // radii 30 and 10 give a reach of 40, while the farthest point is at 30.
    const double reach = a->m_dRadiusX + a->m_dRadiusY;
    const CDPoint c = a->m_ptCenter;
    // Minus the sine, because y grows downwards in document coordinates.
    const CDPoint f(c.x + reach * std::cos(phi), c.y - reach * std::sin(phi));
    CVecLine ray;
    ray.m_ptStart = c;
    ray.m_ptEnd = f;
    std::uint16_t count = 0;
    CDPoint pts[4];
    // Without a meeting point, out is left untouched and the caller keeps the old end of the arc.
    if (!IntersectElements(&ray, a, &count, pts, 0) || count == 0) return FALSE;
    if (count == 1) {
        *out = pts[0];
        return TRUE;
    }
    // Of two points the one on the ray's own side is wanted. With the centre at x 0 and the ray's
    // end at x 40, the point at x 30 lies between them and the one at x -30 does not.
    auto between = [](double v, double lo, double hi) {
        return (v > lo && v < hi) || (v > hi && v < lo);
    };
    // When both points share the same x the ray is vertical and x cannot tell them apart, so y is
    // compared instead.
    const bool first =
        pts[0].x != pts[1].x ? between(pts[0].x, c.x, f.x) : between(pts[0].y, c.y, f.y);
    *out = first ? pts[0] : pts[1];
    return TRUE;
}

void CDlgPropMain::BuildEArcPage() {
    const auto* a = static_cast<const CVecEArc*>(m_elements[0]);
    CDPoint s, e;
    ToDisplayPoint(a->m_ptStart, s.x, s.y);
    ToDisplayPoint(a->m_ptEnd, e.x, e.y);
    ToDisplayPoint(a->m_ptCenter, m_dCenterX, m_dCenterY);
    m_dAxis1 = a->m_dRadiusX;
    m_dAxis2 = a->m_dRadiusY;
    ToDisplayLength(m_dAxis1);
    ToDisplayLength(m_dAxis2);
    const double r = a->m_dAngle;
    m_dRotation = PositiveDeg(-RadToDisplayDeg(r));
    const CDPoint c(m_dCenterX, m_dCenterY);
    // The ends are turned about the centre in place, so that the angles taken below count from the
    // arc's own axis. At angle 0 the two axes agree and nothing needs turning.
    if (r != 0) {
        RotatePointCS(&c, std::cos(-r), std::sin(-r), &s, &s);
        RotatePointCS(&c, std::cos(-r), std::sin(-r), &e, &e);
    }
    m_dRelStart = PositiveDeg(RadToDisplayDeg(std::atan2(s.y - c.y, s.x - c.x)));
    m_dRelEnd = PositiveDeg(RadToDisplayDeg(std::atan2(e.y - c.y, e.x - c.x)));
    // The page shows directions that include the rotation: 300 from the axis with a rotation of 90
    // makes 390, shown as 30. The relative angles are kept as well, because ApplyEArc needs them
    // for ends that are not typed.
    m_dStartAngle = Within360(m_dRelStart + m_dRotation);
    m_dEndAngle = Within360(m_dRelEnd + m_dRotation);

    const char* group = "楕円弧";
    AddValue(kPropCenterX, kPropBoxCenterX, "中心点 &X", &m_dCenterX, group);
    AddValue(kPropCenterY, kPropBoxCenterY, "中心点 &Y", &m_dCenterY, group);
    AddValue(kPropAxis1, kPropBoxAxis1, "長径(&L)", &m_dAxis1, group);
    SetRange(&m_fields.back(), 1e-6, 1e15);
    AddValue(kPropAxis2, kPropBoxAxis2, "短径(&R)", &m_dAxis2, group);
    SetRange(&m_fields.back(), 1e-6, 1e15);
    const struct {
        int edit, box;
        const char* label;
        double* v;
    } angles[] = {{kPropRotation, kPropBoxRotation, "回転角(&A)", &m_dRotation},
                  {kPropStartAngle, kPropBoxStartAngle, "開始角(&E)", &m_dStartAngle},
                  {kPropEndAngle, kPropBoxEndAngle, "終了角(&E)", &m_dEndAngle}};
    for (const auto& an : angles) {
        AddValue(an.edit, an.box, an.label, an.v, group);
        // The range and unit go to the field that AddValue has just put at the back, in place of
        // the length unit.
        SetRange(&m_fields.back(), -360, 360);
        m_fields.back().unit = "°";
    }
}

bool CDlgPropMain::ApplyEArc() {
    const bool cx = Applies(kPropBoxCenterX), cy = Applies(kPropBoxCenterY);
    const bool a1 = Applies(kPropBoxAxis1), a2 = Applies(kPropBoxAxis2);
    const bool rot = Applies(kPropBoxRotation);
    const bool sa = Applies(kPropBoxStartAngle), ea = Applies(kPropBoxEndAngle);
    if (!cx && !cy && !a1 && !a2 && !rot && !sa && !ea) return false;
    CDPoint c;
    FromDisplayPoint(m_dCenterX, m_dCenterY, c);
    double axis1 = m_dAxis1, axis2 = m_dAxis2;
    FromDisplayLength(axis1);
    FromDisplayLength(axis2);
    // The first arc's own directions go to every arc whose end is not typed.
    const double ownStart = DegToRad(m_dRelStart), ownEnd = DegToRad(m_dRelEnd);
    // Any change of centre, axis or rotation leaves the old ends off the new ellipse, so both are
    // then worked out again. With a typed angle alone, the other end keeps its point.
    const bool shape = cx || cy || a1 || a2 || rot;
    for (CVecElement* el : m_elements) {
        if (!el || el->GetType() != kVecEArc) continue;
        auto* a = static_cast<CVecEArc*>(el);
        // The new shape is written into the arc first, because PointOnEArc reads centre, radii and
        // angle from the element itself.
        if (cx) a->m_ptCenter.x = c.x;
        if (cy) a->m_ptCenter.y = c.y;
        if (a1) a->m_dRadiusX = axis1;
        if (a2) a->m_dRadiusY = axis2;
        if (rot) a->m_dAngle = -DegToRad(m_dRotation);
        CDPoint p;
        if (shape || sa) {
            // A typed angle includes the rotation, while PointOnEArc expects one from the arc's
            // axis. Adding the stored angle, which is the rotation with its sign turned, removes
            // it: 120 typed at a rotation of 30 gives 90. If the ray finds no point, the start
            // stays as it was.
            const double t = sa ? DegToRad(m_dStartAngle) + a->m_dAngle : ownStart;
            if (PointOnEArc(a, t, &p)) a->m_ptStart = p;
        }
        if (shape || ea) {
            const double t = ea ? DegToRad(m_dEndAngle) + a->m_dAngle : ownEnd;
            if (PointOnEArc(a, t, &p)) a->m_ptEnd = p;
        }
    }
    return true;
}

// ---- guideline ---------------------------------------------------------------------------

void CDlgPropMain::BuildCLinePage() {
    const auto* g = static_cast<const CVecCLine*>(m_elements[0]);
    const CDPoint p1 = g->m_ptStart, p2 = g->m_ptEnd;
    // Compared exactly: a guideline that is off by the smallest amount counts as free. Two equal
    // points are taken as horizontal, since y is tested first.
    if (p1.y == p2.y) {
        m_nCLineKind = 0;
        m_dCLineAngle = 0;
    } else if (p1.x != p2.x) {
        m_nCLineKind = 2;
        // Page y points down, so the angle is mirrored to count upwards. From (0, 0) to (10, 10)
        // atan2 gives 45 and the page shows 135, a line falling to the right. The direction along
        // the line does not matter, so 225 and 45 mean the same guideline.
        m_dCLineAngle = 180.0 - RadToDisplayDeg(std::atan2(p2.y - p1.y, p2.x - p1.x));
    } else {
        m_nCLineKind = 1;
        m_dCLineAngle = 90;
    }
    const char* group = "ガイドライン";
    AddChoice(kPropCLineKind, "", &m_nCLineKind, {"水平", "垂直", "任意"}, group);
    AddValue(kPropCLineAngle, kPropCLineBoxAngle, "角度(&A)", &m_dCLineAngle, group);
    SetRange(&m_fields.back(), -360, 360);
    m_fields.back().unit = "°";
}

bool CDlgPropMain::ApplyCLine() {
    // One box covers both the kind list and the angle, as choosing a kind and typing an angle both
    // tick it.
    if (!Applies(kPropCLineBoxAngle)) return false;
    // The kind decides, and the angle is read for the free kind alone. Typing an angle switches
    // the kind to free in OnTextEdited, so a typed value is not lost here.
    CDPoint dir(1, 0);
    if (m_nCLineKind == 1) {
        dir = CDPoint(0, 1);
    } else if (m_nCLineKind == 2) {
        // The sign is turned because page y points down; 135 shown becomes -135, which lies along
        // the line from upper left to lower right.
        const double a = DegToRad(-m_dCLineAngle);
        dir = CDPoint(std::cos(a), std::sin(a));
    }
    int size[2] = {0, 0};
    if (m_pDoc) m_pDoc->GetRasterSize(size);
    for (CVecElement* el : m_elements) {
        if (!el || el->GetType() != kVecCLine) continue;
        auto* g = static_cast<CVecCLine*>(el);
        // Each guideline turns about its own midpoint, so several selected ones become parallel
        // but do not fall together. Its new ends come from cutting that line at the sheet.
        const CDPoint mid((g->m_ptStart.x + g->m_ptEnd.x) / 2, (g->m_ptStart.y + g->m_ptEnd.y) / 2);
        CDPoint a, b;
        // A line that misses the sheet keeps its guideline as it was.
        if (ClipAxisToSheet(mid, dir, size[0], size[1], &a, &b)) {
            g->m_ptStart = a;
            g->m_ptEnd = b;
        }
    }
    return true;
}

// ---- polyline --------------------------------------------------------------------------

void CDlgPropMain::BuildPolyPage() {
    auto* p = static_cast<CVecPolyline*>(m_elements[0]);
    m_nVertexCount = 0;
    const CDPoint* v = p->GetVertices(&m_nVertexCount);
    // The list order is the reverse of the flag: entry 0 is open and entry 1 closed. ApplyPoly
    // turns it back the same way.
    m_nOpenClosed = p->GetOpenFlag() ? 0 : 1;
    m_points = CDlgTable{};
    m_points.columns = {"No.", "X", "Y"};
    m_points.widths = {40, 0, 0};
    m_points.editable = {false, true, true};
    m_points.rightAligned = true;
    // The check of a row is what ApplyPoly goes by: a row without one is not written, whatever its
    // cells say.
    m_points.checks = true;
    m_points.checkEdited = true;
    for (int i = 0; v && i < m_nVertexCount; ++i) {
        double x = 0, y = 0;
        ToDisplayPoint(v[i], x, y);
        // The first column counts from 1 for the reader, while the row position equals the vertex
        // index. ApplyPoly uses the position, so the rows must stay in vertex order.
        m_points.cells.push_back({std::to_string(i + 1), CellNumber(x), CellNumber(y)});
    }
    // One entry per row, all clear, so pressing OK at once moves no vertex.
    m_points.checked.assign(m_points.cells.size(), 0);
    const char* group = "ポリライン";
    AddTable(kPropPolyList, "", &m_points, group).lines = 8;
    AddInteger(kPropPolyCount, "点数：", &m_nVertexCount, 1, 0, group).readOnly = true;
    AddCheck(kPropPolyBoxOpen, "開/閉", &Box(kPropPolyBoxOpen), group);
    AddChoice(kPropPolyOpen, "", &m_nOpenClosed, {"開", "閉"}, group, true);
}

bool CDlgPropMain::ApplyPoly() {
    bool changed = false;
    if (m_nVertexCount > 0 && m_elements.size() == 1 && m_elements[0] &&
        m_elements[0]->GetType() == kVecPolyline) {
        auto* p = static_cast<CVecPolyline*>(m_elements[0]);
        // The loop is held to the smallest of the cell rows, the vertex count and the check marks,
        // so no index runs past any of them.
        const std::size_t rows =
            std::min(m_points.cells.size(), static_cast<std::size_t>(m_nVertexCount));
        for (std::size_t i = 0; i < rows && i < m_points.checked.size(); ++i) {
            if (!m_points.checked[i]) continue;
            const auto& row = m_points.cells[i];
            CDPoint at;
            FromDisplayPoint(row.size() > 1 ? CellValue(row[1]) : 0.0,
                             row.size() > 2 ? CellValue(row[2]) : 0.0, at);
            // The vertex is set whole: a checked row writes both x and y, also when just one cell
            // was edited.
            p->SetVertex(static_cast<int>(i), at.x, at.y);
            changed = true;
        }
    }
    // Vertices and the open or closed state are independent: moved vertices are still reported as
    // a change when the box is clear. A negative choice means that nothing is selected in the
    // list.
    if (!Applies(kPropPolyBoxOpen) || m_nOpenClosed < 0) return changed;
    for (CVecElement* el : m_elements)
        if (el && el->GetType() == kVecPolyline)
            static_cast<CVecPolyline*>(el)->SetOpenFlag(m_nOpenClosed == 0 ? 1 : 0);
    return true;
}

// ---- text --------------------------------------------------------------------------------

void CDlgPropMain::BuildTextPage() {
    const auto* t = static_cast<const CVecText*>(m_elements[0]);
    m_strText = TextFromInternal(t->m_strText);
    // The character height is shown as stored, in millimetres and without the drawing scale, which
    // is why the unit set by AddValue is replaced below and ApplyText writes the number straight
    // back.
    m_dTextHeight = t->m_dHeight;
    // The font's height in device units depends on the view, so without a view it is 0.
    const int device = m_pView ? m_pView->LengthToDevice(t->m_dHeight) : 0;
    g_FontTable.MakeLogFont(t->m_nFont, device, t->m_ptDir.x, t->m_ptDir.y, &m_font);
    const char* group = "文字";
    AddCheck(kPropTextBoxString, " 文字列：", &Box(kPropTextBoxString), group);
    AddText(kPropTextString, "", &m_strText, group).lines = 4;
    // Ties the string to its box by hand, since AddValue makes number fields. From then on typing
    // text ticks the box like any other value.
    m_editBox.emplace_back(kPropTextString, kPropTextBoxString);
    AddValue(kPropTextHeight, kPropTextBoxHeight, "文字サイズ(&S)", &m_dTextHeight, group);
    m_fields.back().unit = "mm";
    AddCheck(kPropTextBoxFont, "フォント", &Box(kPropTextBoxFont), group);
    CDlgField button;
    button.id = kPropTextFont;
    button.kind = CDlgField::Button;
    button.label = "フォント(&F)...";
    button.group = group;
    // The button is copied here because the same object is changed and used again for the second
    // one; the second Add may then move it.
    Add(button);
    button.id = kPropTextEdit;
    button.label = "文字編集(&E)...";
    Add(std::move(button));
}

void CDlgPropMain::EditTextWithSymbols() {
    // Does nothing without a dialog service, and a cancelled editor leaves both the string and its
    // box alone.
    if (!Dialogs()) return;
    CDlgTextEditSymbol editor(&Dialogs()->MarkupSelections());
    editor.m_strResult = m_strText;
    if (Dialogs()->RunMarkupEditor(editor) != IDOK) return;
    // The result is brought to the line form that the panel shows, and the box is ticked so that
    // OK writes it.
    m_strText = TextFromInternal(editor.m_strResult);
    Box(kPropTextBoxString) = 1;
}

// The dialog works directly on m_font, and the box is ticked only when it reports success.
// ApplyText later registers the font.
void CDlgPropMain::ChooseFont() {
    // The height is the text's own: the dialog offers no size meanwhile.
    if (RunFontDialog(Dialogs(), &m_font, true)) Box(kPropTextBoxFont) = 1;
}

bool CDlgPropMain::ApplyText() {
    const bool str = Applies(kPropTextBoxString), height = Applies(kPropTextBoxHeight);
    const bool font = Applies(kPropTextBoxFont);
    if (!str && !height && !font) return false;
    // The form may hand lines apart by LF alone; the stored text joins them by F0 C5.
    std::string lines;
    const char* s = m_strText.c_str();
    // Puts a CR before each LF that has none: "a", LF, "b" becomes "a", CR, LF, "b", while a pair
    // already complete passes through unchanged. TextToInternal is thus given one kind of line
    // end.
    for (std::size_t i = 0; s[i]; ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) lines += '\r';
        lines += s[i];
    }
    const CString internal = TextToInternal(CString(lines.c_str()));
    // The font is registered once, and only when it applies; the texts then share its index. A
    // negative index leaves each text with the font it had.
    const int fontIndex = font ? g_FontTable.AddFont(m_font) : -1;
    std::unique_ptr<CDC> dc;
    CDrawCtx ctx;
    // Measuring needs the window's device context. Without a window the text, font and height are
    // still written, but the stored width stays as it was.
    if (m_pView && m_pView->GetWindow()) dc = m_pView->GetWindow()->GetClientDC();
    if (dc) {
        m_pView->OnPrepareDC(dc.get());
        m_pView->PrepareDrawContext(dc.get(), &ctx);
    }
    for (CVecElement* el : m_elements) {
        if (!el || el->GetType() != kVecText) continue;
        auto* t = static_cast<CVecText*>(el);
        if (str) t->m_strText = internal;
        if (font && fontIndex >= 0) t->m_nFont = fontIndex;
        if (height) t->m_dHeight = m_dTextHeight;
        int size[2] = {0, 0};
        if (dc) {
            // The extent must be taken after string, font and height are set, since it is measured
            // from the element itself. The width comes back in device units and is stored as a
            // document length, also when just one of the three changed.
            t->GetTextExtent(&ctx, size);
            t->m_dWidth = ctx.DeviceToDocLength(size[0]);
        }
    }
    return true;
}

// ---- fill --------------------------------------------------------------------------------

void CDlgPropMain::BuildFillPage() {
    // Starts from the values in the settings for the patterns, so switching to a pattern that the
    // fill does not have still shows numbers. The first fill's own values then replace those of
    // its pattern.
    std::memcpy(m_dStore, AppSettings().m_HatchParams, sizeof m_dStore);
    const int kind = FirstEdgeKind(m_elements[0]);
    // Kinds 0 and 15 both mean solid fill, so a mix of the two still counts as one pattern.
    auto same = [](int a, int b) { return a == b || ((a == 0 || a == 15) && (b == 0 || b == 15)); };
    m_bOnePattern = kind >= 0;
    for (std::size_t i = 1; i < m_elements.size() && m_bOnePattern; ++i)
        if (!same(FirstEdgeKind(m_elements[i]), kind)) m_bOnePattern = false;
    if (m_bOnePattern) {
        const auto* f = static_cast<const CVecFill*>(m_elements[0]);
        const CFillEdge* edge = f->m_ppEdges[0];
        // Kind 0 takes a fixed 100 for the solid value here instead of reading its edge; other
        // kinds copy the edge's parameter block.
        if (kind == 0) {
            m_dStore[HatchStyleIndex(15, 0)] = 100;
        } else if (edge->m_pParams) {
            // The block size is in bytes, so this is the number of values in it.
            const int n = HatchBlockSize(kind) / static_cast<int>(sizeof(double));
            for (int p = 0; p < n; ++p) m_dStore[HatchStyleIndex(kind, p)] = edge->m_pParams[p];
        }
    }
    // Solid fill is stored as 15 and listed first; other kinds have no entry.
    m_nPattern = kind == 15 ? 0 : kind;
    // A kind without a list entry becomes -1: nothing is chosen, no value box is shown, and
    // ApplyFill writes nothing until a pattern is picked.
    if (m_nPattern < 0 || m_nPattern >= kFillPatternCount) m_nPattern = -1;
    m_nShownPattern = m_nPattern;
    const char* group = "ハッチング";
    AddCheck(kPropFillBoxPattern, "パターン(&P)", &Box(kPropFillBoxPattern), group);
    AddChoice(
        kPropFillPattern, "", &m_nPattern,
        {"塗りつぶし", "シングル", "クロス", "ダブル", "細い砂", "粗い砂", "細いコンクリート",
         "粗いコンクリート", "地面", "木目", "円柱", "水", "イモメジ", "ウマメジ", "トリプル"},
        group);
    static const char* const kNames[5] = {"VALUE1", "VALUE2", "VALUE3", "VALUE4", "VALUE5"};
    // The five boxes are made once with placeholder labels and no ranges; RelabelFill gives them
    // their meaning for the pattern shown. They are tied to their checks by hand because AddValue
    // would give them the length unit.
    for (int k = 0; k < 5; ++k) {
        AddCheck(kPropFillBox[k], kNames[k], &Box(kPropFillBox[k]), group);
        AddReal(kPropFillValue[k], "", &m_dFillValue[k], 1, 0, group);
        m_editBox.emplace_back(kPropFillValue[k], kPropFillBox[k]);
    }
}

// Needs m_nPattern to be current and the fields to exist, so it runs after the page is built and
// after each change of pattern.
void CDlgPropMain::RelabelFill() {
    FillSlot slots[5];
    const int n = FillSlots(m_nPattern, slots);
    const int kind = FillKind(m_nPattern);
    for (int k = 0; k < 5; ++k) {
        CDlgField* box = Field(kPropFillBox[k]);
        CDlgField* value = Field(kPropFillValue[k]);
        if (!box || !value) continue;
        const bool used = k < n;
        box->label = used ? slots[k].label : "未定義";
        box->visible = value->visible = used;
        // The boxes in use are ticked, so choosing a pattern makes OK write its full set of
        // values. The typed marks are dropped because the numbers now come from the store.
        Box(kPropFillBox[k]) = used ? 1 : 0;
        m_edited.erase(kPropFillValue[k]);
        // Values are kept by kind and block position, not by box number, so each pattern finds its
        // own again. A slot without a place in the store shows 0.
        const int store = used ? HatchStyleIndex(kind, slots[k].position) : -1;
        m_dFillValue[k] = store >= 0 ? m_dStore[store] : 0.0;
        if (used)
            SetRange(value, slots[k].min, slots[k].max);
        else
            SetRange(value, 1, 0);
    }
}

bool CDlgPropMain::ChangeFillPattern() {
    // The list has already put the new choice into m_nPattern. The old one is set back while its
    // values are tested, so that a refusal leaves the form on the pattern it showed.
    const int chosen = m_nPattern;
    m_nPattern = m_nShownPattern;
    // The values typed for the pattern left are held to its ranges and kept for it.
    FillSlot slots[5];
    const int n = FillSlots(m_nPattern, slots);
    for (int k = 0; k < n; ++k) {
        const double v = m_dFillValue[k];
        // An angle of 200 typed for the single hatch is above 180 and stops the change. Values
        // whose box is clear are not tested.
        if (Applies(kPropFillBox[k]) && !(v >= slots[k].min && v <= slots[k].max)) return false;
    }
    // Nothing is stored until the values have all passed. Coming from -1 there are no slots, so
    // nothing is kept.
    for (int k = 0; k < n; ++k) {
        const int store = HatchStyleIndex(FillKind(m_nPattern), slots[k].position);
        if (store >= 0) m_dStore[store] = m_dFillValue[k];
    }
    // Both members take the new pattern before RelabelFill, which reads m_nPattern to pick labels,
    // ranges and values.
    m_nPattern = m_nShownPattern = chosen;
    Box(kPropFillBoxPattern) = 1;
    RelabelFill();
    return true;
}

bool CDlgPropMain::ApplyFill() {
    if (m_nPattern < 0 || m_nPattern >= kFillPatternCount) return false;
    FillSlot slots[5];
    const int n = FillSlots(m_nPattern, slots);
    // The pattern box or any value box in use is enough to go on. If none applies, false is
    // returned before a fill is touched.
    bool any = Applies(kPropFillBoxPattern);
    for (int k = 0; k < n; ++k) any = any || Applies(kPropFillBox[k]);
    if (!any) return false;
    // Solid fill is written as 15, so a fill still stored as kind 0 differs from it and is turned
    // into 15 below.
    const int kind = FillKind(m_nPattern);
    // The number of values in the block, used below so that no slot is written beyond its end.
    const int blockCount = HatchBlockSize(kind) / static_cast<int>(sizeof(double));
    for (CVecElement* el : m_elements) {
        if (!el || el->GetType() != kVecFill) continue;
        auto* f = static_cast<CVecFill*>(el);
        // A fill of another pattern takes this one with its default values first, also
        // when the pattern box is clear.
        if (FirstEdgeKind(f) != kind)
            for (int i = 0; i < f->m_nEdgeCount; ++i)
                if (f->m_ppEdges[i]) f->m_ppEdges[i]->SetKind(kind);
        for (int i = 0; i < f->m_nEdgeCount; ++i) {
            CFillEdge* edge = f->m_ppEdges[i];
            // An edge that did not take the kind or has no block is passed over, because the
            // positions are those of this kind's layout. The edges are tested one by one, since
            // the pattern of a fill is judged by its first edge alone.
            if (!edge || edge->GetKind() != kind || !edge->m_pParams) continue;
            for (int k = 0; k < n; ++k)
                if (Applies(kPropFillBox[k]) && slots[k].position < blockCount)
                    edge->m_pParams[slots[k].position] = m_dFillValue[k];
        }
    }
    return true;
}
