// Survey coordinates of a document (metres on the ground, tied to the paper by an
// origin, an angle, a y reversal, the drawing scale and whole-metre offsets) and the
// survey grid the grid-correction tools work on: grid lines and numbered grid points
// over the active layer's raster.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/document.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "platform/msgbox.h"
#include "settings/units.h"

namespace {
// The only coordinate mode in which IsSurveyCoordMode answers true.
constexpr int kCoordModeSurvey = 2;
// The most grid points one computation makes. Far more than can be told apart on a
// sheet; a scale and spacing that would give more are refused instead of filling memory.
constexpr double kMaxGridPoints = 100000;

// How many multiples of s lie in [lo, hi].
double MultiplesIn(double s, double lo, double hi) {
    // With s = 10 over [-25, 31] this is 3 - (-2) + 1 = 6: -20, -10, 0, 10, 20, 30. The count
    // stays a double so that a tiny s cannot overflow an integer before the caller compares it
    // with the limit.
    const double n = std::floor(hi / s) - std::ceil(lo / s) + 1;
    return n > 0 ? n : 0;
}
}  // namespace

// Plane millimetres to ground metres at the drawing scale, offsets added.
void CQvelDoc::GridPointToSurvey(const CDPoint& plane, int out[2]) const {
    // Divided as doubles, since an integer quotient would lose scales such as 2:5. m_nScaleNum
    // must not be zero here; ComputeGridLines checks that before it calls.
    const double k = static_cast<double>(m_nScaleDen) / m_nScaleNum;
    // The fraction is cut toward zero before the offset is added. At 1:500, 123.4 mm on the plane
    // is 61.7 m on the ground, which gives 61, and 1061 with an offset of 1000; -123.4 mm gives
    // -61, hence 939.
    out[0] =
        static_cast<int>(std::trunc(UnitToMeter(UNIT_MM, plane.x * k, 1.0))) + m_nSurveyOffsetX;
    out[1] =
        static_cast<int>(std::trunc(UnitToMeter(UNIT_MM, plane.y * k, 1.0))) + m_nSurveyOffsetY;
}

// Undoes origin, angle and flip first, because the scale and offsets apply to plane coordinates
// and not to paper ones. The result has whole metres only.
void CQvelDoc::DocToSurvey(const CDPoint& p, int out[2]) const {
    GridPointToSurvey(CDrawCtx::DocToSurveyPoint(m_dSurveyOriginX, m_dSurveyOriginY, m_dSurveyAngle,
                                                 m_bSurveyFlip, p),
                      out);
}

// Same path as DocToSurvey but keeps the fraction, so for negative plane values the two can differ
// upward as well as downward: 938.3 here where DocToSurvey gives 939.
void CQvelDoc::DocToSurveyExact(const CDPoint& p, double out[2]) const {
    const CDPoint plane = CDrawCtx::DocToSurveyPoint(m_dSurveyOriginX, m_dSurveyOriginY,
                                                     m_dSurveyAngle, m_bSurveyFlip, p);
    const double k = static_cast<double>(m_nScaleDen) / m_nScaleNum;
    out[0] = UnitToMeter(UNIT_MM, plane.x * k, 1.0) + m_nSurveyOffsetX;
    out[1] = UnitToMeter(UNIT_MM, plane.y * k, 1.0) + m_nSurveyOffsetY;
}

// Inverse of DocToSurveyExact, with the steps in reverse order: offsets off, ground to plane
// scale, then plane to paper. At 1:500 with offset 1000, 1061.7 becomes 61.7 m and then 123.4 mm.
// Whole metres from DocToSurvey do not lead back to the exact starting point. m_nScaleDen must not
// be zero.
CDPoint CQvelDoc::SurveyToDoc(double x, double y) const {
    const double k = static_cast<double>(m_nScaleNum) / m_nScaleDen;
    const CDPoint plane(UnitToMm(UNIT_M, x - m_nSurveyOffsetX, 1.0) * k,
                        UnitToMm(UNIT_M, y - m_nSurveyOffsetY, 1.0) * k);
    return CDrawCtx::SurveyToDocPoint(m_dSurveyOriginX, m_dSurveyOriginY, m_dSurveyAngle,
                                      m_bSurveyFlip, plane);
}

BOOL CQvelDoc::IsSurveyCoordMode() const {
    const CDocCommandManager* m = GetCommandManager();
    return m && m->GetCoordinateMode() == kCoordModeSurvey;
}

// Both values are checked before either is stored, so a refused pair leaves the old spacing whole.
// The grid itself is not rebuilt here; it changes with the next ComputeGridLines.
BOOL CQvelDoc::SetGridSpacing(int x, int y) {
    if (x < 1 || y < 1) {
        MessageBoxUtf8("方眼の間隔には1以上の値を入力してください。", MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    m_nGridX = x;
    m_nGridY = y;
    return TRUE;
}

// Document Y decides, and X only between equal Y: (9,10), (2,20), (5,10) sort as (5,10), (9,10),
// (2,20). ComputeGridLines numbers the points in this order.
int CompareGridPoints(const CGridCandidate& a, const CGridCandidate& b) {
    if (a.docY != b.docY) return a.docY < b.docY ? -1 : 1;
    if (a.docX != b.docX) return a.docX < b.docX ? -1 : 1;
    return 0;
}

// Cuts a grid line to the sheet outline by meeting it with the four sides in turn and keeping the
// first two hits whose running coordinate (x for a horizontal line, y for a vertical one) lies in
// [lo, hi]. FALSE means no side was hit, and `out` is then not to be used.
BOOL CQvelDoc::ClipGridLine(int horizontal, double lo, double hi, const CDPoint line[2],
                            const CDPoint quad[4], CDPoint out[2]) {
    int found = 0;
    for (int i = 0; i < 4 && found < 2; ++i) {
        const CDPoint side[2] = {quad[i], quad[(i + 1) % 4]};
        CDPoint p;
        if (!IntersectLines(line, side, &p)) continue;
        const double along = horizontal ? p.x : p.y;
        if (along < lo || along > hi) continue;
        out[found++] = p;
    }
    if (found == 1) {
        // With a single hit the line runs on to whichever limit is farther away. With limits 0 and
        // 100 and a hit at 30, the other end goes to 100; at equal distance lo is taken.
        const double first = horizontal ? out[0].x : out[0].y;
        const double end = std::fabs(hi - first) > std::fabs(lo - first) ? hi : lo;
        out[1] = horizontal ? CDPoint(end, out[0].y) : CDPoint(out[0].x, end);
        found = 2;
    }
    return found == 2;
}

// Rebuilds lines, candidates and numbered points from the current origin, angle, flip, scale and
// spacing. Without a layer or with unusable values the result is an empty grid that still counts
// as valid; FALSE comes only from the point limit.
BOOL CQvelDoc::ComputeGridLines() {
    // Cleared before the checks, so that each early return leaves an empty grid and not the one of
    // the former settings.
    m_gridLines.clear();
    m_gridCandidates.clear();
    m_gridPoints.clear();
    CRasterLayer* layer = ActiveLayer();
    // A spacing below one metre never steps across the sheet (files may still carry one).
    if (!layer || m_nGridX < 1 || m_nGridY < 1 || m_nScaleNum == 0 || m_nScaleDen == 0) {
        m_bGridValid = 1;
        UpdateAllViews();
        return TRUE;
    }
    double wpx = 0, hpx = 0;
    layer->GetSize(&wpx, &hpx);
    CDPoint size;
    PixelToMm(CDPoint(wpx, hpx), &size);
    const double W = size.x, H = size.y;
    auto toPlane = [&](double x, double y) {
        return CDrawCtx::DocToSurveyPoint(m_dSurveyOriginX, m_dSurveyOriginY, m_dSurveyAngle,
                                          m_bSurveyFlip, CDPoint(x, y));
    };
    // The corners go round the outline in order, because ClipGridLine takes each neighbouring
    // pair, the last with the first, as one side.
    const CDPoint quad[4] = {toPlane(0, 0), toPlane(W, 0), toPlane(W, H), toPlane(0, H)};
    // The upright box around the sheet in plane coordinates. On a turned sheet it is larger than
    // the sheet, so grid points made from it can lie off the paper and are sifted out later.
    double xmin = quad[0].x, xmax = quad[0].x, ymin = quad[0].y, ymax = quad[0].y;
    for (const CDPoint& q : quad) {
        xmin = std::min(xmin, q.x);
        xmax = std::max(xmax, q.x);
        ymin = std::min(ymin, q.y);
        ymax = std::max(ymax, q.y);
    }
    const double k = static_cast<double>(m_nScaleNum) / m_nScaleDen;
    // Spacing on the plane in millimetres: 50 m at 1:500 is 50000 / 500 = 100.
    const double C = UnitToMm(UNIT_M, m_nGridX, 1.0) * k;
    const double D = UnitToMm(UNIT_M, m_nGridY, 1.0) * k;
    // Written as a negated comparison so that NaN is caught as well. With a spacing of zero the
    // stepping loops below would stay at 0 and never pass a limit.
    if (!(C > 0.0) || !(D > 0.0)) {
        m_bGridValid = 1;
        UpdateAllViews();
        return TRUE;
    }
    // At a very small scale the spacing shrinks to a fraction of a dot: counted before
    // anything is made.
    // A direction without a line still counts once, so that the lines of the other one
    // are bounded too.
    const double columns = std::max(1.0, MultiplesIn(C, xmin, xmax));
    const double rows = std::max(1.0, MultiplesIn(D, ymin, ymax));
    // 400 columns by 300 rows would be 120000 points and are refused. With m_bGridValid at 0,
    // DrawSurveyAxes draws only the axis marker.
    if (columns * rows > kMaxGridPoints) {
        m_bGridValid = 0;
        UpdateAllViews();
        MessageBoxUtf8(
            "方眼の点が多すぎるため、方眼を作成できません。縮尺または方眼の間隔を"
            "見直してください。",
            MB_OK | MB_ICONWARNING);
        return FALSE;
    }

    // The multiples of a spacing within [lo, hi]: 0, -s, -2s ... then s, 2s ...
    auto multiples = [](double s, double lo, double hi, bool upFirst) {
        // Zero belongs to the direction that runs first; the second starts at 1, so zero is not
        // made twice. For s = 10 in [-15, 25], upFirst gives 0, 10, 20, -10 and otherwise 0, -10,
        // 10, 20. Each value is a product, not a running sum, so rounding does not build up.
        // Multiples lying between zero and a range that excludes zero are stepped over without
        // being stored.
        std::vector<double> v;
        auto down = [&] {
            for (long i = upFirst ? 1 : 0;; ++i) {
                const double x = -s * static_cast<double>(i);
                if (x < lo) break;
                if (x <= hi) v.push_back(x);
            }
        };
        auto up = [&] {
            for (long i = upFirst ? 0 : 1;; ++i) {
                const double x = s * static_cast<double>(i);
                if (x > hi) break;
                if (x >= lo) v.push_back(x);
            }
        };
        if (upFirst) {
            up();
            down();
        } else {
            down();
            up();
        }
        return v;
    };

    for (double x : multiples(C, xmin, xmax, false)) {
        // Drawn out 30 beyond the box at both ends so that the line properly crosses the outline
        // before it is clipped.
        const CDPoint line[2] = {CDPoint(x, ymin - 30), CDPoint(x, ymax + 30)};
        CDPoint ends[2];
        if (ClipGridLine(0, ymin, ymax, line, quad, ends))
            m_gridLines.push_back(CGridLine{ends[0].x, ends[0].y, ends[1].x, ends[1].y});
    }
    for (double y : multiples(D, ymin, ymax, false)) {
        const CDPoint line[2] = {CDPoint(xmin - 30, y), CDPoint(xmax + 30, y)};
        CDPoint ends[2];
        if (ClipGridLine(1, xmin, xmax, line, quad, ends))
            m_gridLines.push_back(CGridLine{ends[0].x, ends[0].y, ends[1].x, ends[1].y});
    }

    const std::vector<double> ys = multiples(D, ymin, ymax, true);
    for (double x : multiples(C, xmin, xmax, true))
        for (double y : ys) {
            CGridCandidate c;
            c.planeX = x;
            c.planeY = y;
            const CDPoint d = CDrawCtx::SurveyToDocPoint(
                m_dSurveyOriginX, m_dSurveyOriginY, m_dSurveyAngle, m_bSurveyFlip, CDPoint(x, y));
            c.docX = d.x;
            c.docY = d.y;
            m_gridCandidates.push_back(c);
        }
    // Sorted by place on the paper, not on the plane, so the numbers follow the page even when the
    // survey axes are turned.
    std::stable_sort(m_gridCandidates.begin(), m_gridCandidates.end(),
                     [](const CGridCandidate& a, const CGridCandidate& b) {
                         return CompareGridPoints(a, b) < 0;
                     });
    // Kept points are moved to the front in place; n never passes i, so no unread entry is
    // overwritten. The vector keeps its length: from A (off the sheet), B, C it becomes B, C, C
    // with n = 2, and only the first n entries count.
    std::size_t n = 0;
    for (std::size_t i = 0; i < m_gridCandidates.size(); ++i) {
        CGridCandidate c = m_gridCandidates[i];
        // Strict comparisons: a point exactly on the sheet's edge gets no number.
        if (!(c.docX > 0 && c.docX < W && c.docY > 0 && c.docY < H)) continue;
        c.m_bKept = 1;
        m_gridCandidates[n++] = c;
    }
    m_gridPoints.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CGridCandidate& c = m_gridCandidates[i];
        CGridPoint& g = m_gridPoints[i];
        g.m_nNo = static_cast<std::int32_t>(i + 1);
        g.m_dPlaneX = c.planeX;
        g.m_dPlaneY = c.planeY;
        g.m_dDocX = c.docX;
        g.m_dDocY = c.docY;
        int s[2];
        GridPointToSurvey(CDPoint(c.planeX, c.planeY), s);
        g.m_nSurveyX = s[0];
        g.m_nSurveyY = s[1];
        // Each rebuild shows all labels again, including those that had been switched off.
        g.m_bShowLabel = 1;
    }
    m_bGridValid = 1;
    UpdateAllViews();
    return TRUE;
}

// ---- the survey overlay -------------------------------------------------------------------------

namespace {

constexpr int kRed = 2;  // colour-table index of the overlay

// The axis marker's outline for a y axis pointing up the page (flip 1), relative to the
// origin: an arrow along x with an X at its head, one along y with a Y.
constexpr int kMarker[21][2] = {
    {0, 0},    {80, 0},   {80, 10},  {96, -10}, {80, -30}, {80, -20},  {0, -20},
    {72, -4},  {84, -16}, {72, -16}, {84, -4},  {0, -80},  {-10, -80}, {10, -96},
    {30, -80}, {20, -80}, {20, 0},   {4, -84},  {10, -80}, {16, -84},  {10, -72},
};

}  // namespace

void CQvelDoc::DrawSurveyAxes(CDrawCtx* ctx) {
    if (!ctx || !ctx->m_pDC) return;
    const POINT o = ctx->DocToDevicePoint(CDPoint(m_dSurveyOriginX, m_dSurveyOriginY));
    const int sign = m_bSurveyFlip == 1 ? 1 : -1;
    POINT pts[21];
    for (int i = 0; i < 21; ++i) {
        // The marker's arms are 20 wide, so the shift by 10 lays their middle lines through the
        // origin. The Y arrow's tip {10, -96} lands at o.y - 86 with flip 1 and at o.y + 86
        // otherwise. Offsets are added in device units, so zooming does not change the marker's
        // size.
        int x = o.x + kMarker[i][0] - 10;
        int y = o.y + sign * kMarker[i][1] + sign * 10;
        // Turned last, about the origin, after flip and shift.
        if (m_dSurveyAngle != 0.0) RotateIntPoint(o.x, o.y, x, y, &x, &y, m_dSurveyAngle);
        pts[i] = POINT{x, y};
    }
    DrawAxisMarker(ctx->m_pDC, pts, R2_COPYPEN, m_settings.m_ColorTable.GetPen(kRed));
    if (m_bGridValid) {
        DrawGridLabels(ctx);
        DrawGridLines(ctx);
    }
}

// Line ends are stored on the plane and converted at each draw with the current origin, angle and
// flip, while DrawGridLabels uses paper positions stored by ComputeGridLines. The two match only
// while those settings are the ones of the last computation.
void CQvelDoc::DrawGridLines(CDrawCtx* ctx) {
    if (!ctx || !ctx->m_pDC) return;
    for (const CGridLine& g : m_gridLines) {
        auto device = [&](double x, double y) {
            return ctx->DocToDevicePoint(CDrawCtx::SurveyToDocPoint(
                m_dSurveyOriginX, m_dSurveyOriginY, m_dSurveyAngle, m_bSurveyFlip, CDPoint(x, y)));
        };
        const POINT a = device(g.x1, g.y1), b = device(g.x2, g.y2);
        XorLine(ctx->m_pDC, a.x, a.y, b.x, b.y, R2_COPYPEN, m_settings.m_ColorTable.GetPen(kRed));
    }
}

// Tries four places around the point, two units away from it. A 20 by 14 label at (195, 50) in
// bounds 0..200 by 0..100 would reach x = 217 in the first place, so it goes to (173, 52). When
// none fits, the first place is used and the label may be cut off.
POINT CQvelDoc::PlaceGridLabel(SIZE t, int x, int y, const RECT& b) {
    const POINT corners[4] = {
        {x + 2, y + 2}, {x - 2 - t.cx, y + 2}, {x + 2, y - 2 - t.cy}, {x - 2 - t.cx, y - 2 - t.cy}};
    auto inside = [&](LONG px, LONG py) {
        return b.left < px && px < b.right && b.top < py && py < b.bottom;
    };
    for (const POINT& c : corners)
        if (inside(c.x, c.y) && inside(c.x + t.cx, c.y) && inside(c.x, c.y + t.cy) &&
            inside(c.x + t.cx, c.y + t.cy))
            return c;
    return corners[0];
}

void CQvelDoc::DrawGridLabels(CDrawCtx* ctx) {
    if (!ctx || !ctx->m_pDC || m_gridPoints.empty()) return;
    CDC* dc = ctx->m_pDC;
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const CColorTable& colors = m_settings.m_ColorTable;
    const COLORREF oldBk = dc->SetBkColor(colors.m_Background);
    const COLORREF oldText = dc->SetTextColor(colors.GetColor(kRed));
    const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
    LOGFONT lf;
    lf.lfHeight = 14;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = 0x31;  // fixed pitch, modern family
    const CString face = CString("\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e");
    std::memcpy(lf.lfFaceName, face.c_str(), std::min<std::size_t>(31, face.str().size()));
    const LOGFONT oldFont = dc->SelectFont(lf);
    // Labels stay inside what is visible of the device.
    RECT bounds{};
    // If the context gives no clip box, the whole device rectangle serves as the bounds.
    if (!dc->GetClipBox(&bounds)) bounds = ctx->m_rcDevice;
    for (const CGridPoint& g : m_gridPoints) {
        // A hidden label leaves a gap; the other points keep their numbers.
        if (g.m_bShowLabel != 1) continue;
        char text[16];
        // Sixteen bytes hold any 32-bit number: at most eleven characters and the terminator.
        std::snprintf(text, sizeof text, "%d", g.m_nNo);
        const CString label(text);
        const POINT p = ctx->DocToDevicePoint(CDPoint(g.m_dDocX, g.m_dDocY));
        const POINT at = PlaceGridLabel(dc->GetTextExtent(label), p.x, p.y, bounds);
        dc->TextOut(at.x, at.y, label);
    }
    // The context belongs to the caller, so its font, alignment, background mode and both colours
    // go back to what they were.
    dc->SelectFont(oldFont);
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SetBkColor(oldBk);
    dc->SetTextColor(oldText);
}
