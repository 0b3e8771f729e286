/*
 * Finds where a horizontal line at height y meets curves and closed groups of curves, as records
 * of x and direction sorted by x. CurveScanCrossings picks the routine for the curve's kind;
 * GroupScanCrossings runs it along a chain of curves, bridges the gaps between them with straight
 * segments and merges the doubled records at vertices. Direction is +1 where the boundary runs
 * towards smaller y and -1 where it runs towards larger y, so with y pointing up a
 * counter-clockwise loop gives +1 on its left side and -1 on its right. The merge step relies on
 * the records being sorted.
 */
#include "geometry/scanline.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/geometry.h"
#include "geometry/intersect.h"

namespace {
constexpr double kSlack = 1e-10;
constexpr double kEps = 1e-6;
constexpr double kTwoPi = 2.0 * kPi;

int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

ScanCrossing Record(double x, double y, int direction) {
    ScanCrossing r;
    r.x = x;
    r.y = y;
    r.direction = direction;
    return r;
}

int CircleCrossings(const SolverCurve& c, double y, ScanCrossing* buf) {
    const double r = c.a;
    const double e = y - c.centre.y;
    if (e > r + kSlack || e < -r - kSlack) return 0;
    if (e == r) {
        buf[0] = Record(c.centre.x, y, -2);
        return 1;
    }
    if (e == -r) {
        buf[0] = Record(c.centre.x, y, 2);
        return 1;
    }
    double w = r * r - e * e;
    // Just past the top or bottom, within 1e-10, the root would be taken of a negative number. The
    // height is pulled back to the extreme and two records of opposite direction come out at one
    // x, which MergeScanCrossings cancels.
    if (w < 0.0) {
        y = e >= 0.0 ? c.centre.y + r : c.centre.y - r;
        w = 0.0;
    }
    buf[0] = Record(c.centre.x - std::sqrt(w), y, 1);
    buf[1] = Record(c.centre.x + std::sqrt(w), y, -1);
    return 2;
}

int ArcCrossings(const SolverCurve& c, double y, ScanCrossing* buf) {
    const double r = c.a;
    double e = y - c.centre.y;
    if (e > r || e < -r) {
        if (std::fabs(std::fabs(e) - r) >= kEps) return 0;
        e = e >= 0.0 ? r : -r;
        y = c.centre.y + e;
    }
    const double s = std::sqrt(std::max(0.0, r * r - e * e));
    const int d = c.reversed ? 1 : -1;
    buf[0] = Record(c.centre.x - s, y, d);
    buf[1] = Record(c.centre.x + s, y, -d);
    double a0 = 0.0, a1 = 0.0;
    if (ArcEndAngles(c, &a0, &a1, 1)) return 2;
    const double t[2] = {std::atan2(e, -s), std::atan2(e, s)};
    const CDPoint ends[2] = {c.start, c.end};
    bool stands[2];
    // Each crossing angle is raised by full turns until it is not below a0, so it can be compared
    // with a range that runs past pi. A crossing that matches an arc end within 1e-5 stands even
    // if rounding puts its angle just outside.
    for (int k = 0; k < 2; ++k) {
        double tk = t[k];
        while (a0 - kSlack > tk) tk += kTwoPi;
        stands[k] = (a0 - kSlack <= tk && tk <= a1 + kSlack) ||
                    MatchEndPoint(CDPoint(buf[k].x, buf[k].y), ends, 1e-5) != 0;
    }
    if (stands[0] && stands[1]) return 2;
    if (stands[0]) return 1;
    if (stands[1]) {
        buf[0] = buf[1];
        return 1;
    }
    return 0;
}

int EllipseCrossings(const SolverCurve& c, double y, ScanCrossing* buf) {
    CDPoint pts[2];
    const int n =
        SolveLineDirEllipse(CDPoint(0.0, y), CDPoint(1.0, 0.0), c.centre, c.a, c.b, c.angle, pts);
    if (n == 0) return 0;
    if (n == 1) {
        buf[0] = Record(pts[0].x, y, 2);
        return 1;
    }
    if (pts[1].x < pts[0].x) std::swap(pts[0], pts[1]);
    buf[0] = Record(pts[0].x, y, 1);
    buf[1] = Record(pts[1].x, y, -1);
    return 2;
}

int EllipticArcCrossings(const SolverCurve& c, double y, ScanCrossing* buf) {
    CDPoint pts[2];
    const int n =
        SolveLineDirEllipse(CDPoint(0.0, y), CDPoint(1.0, 0.0), c.centre, c.a, c.b, c.angle, pts);
    if (n == 0) return 0;
    const double sn = std::sin(c.angle), cs = std::cos(c.angle);
    // Gives the ellipse parameter t of x = a cos t, y = b sin t, not the polar angle: the two
    // arguments equal a b times the sine and cosine of t. Ends and crossings go through the same
    // mapping, so their order along the arc is comparable.
    auto param = [&](const CDPoint& p) {
        const CDPoint l = ToLocalFrame(p, c.centre, sn, cs);
        return std::atan2(l.y * c.a, l.x * c.b);
    };
    const bool set = c.reversed != 0;
    double from = param(set ? c.start : c.end);
    if (from < 0.0) from += kTwoPi;
    double to = param(set ? c.end : c.start);
    while (to < from) to += kTwoPi;
    if (n == 1) {
        int d;
        if (pts[0].y > c.centre.y)
            d = set ? -2 : 2;
        else
            d = set ? 2 : -2;
        buf[0] = Record(pts[0].x, y, d);
    } else {
        if (pts[1].x < pts[0].x) std::swap(pts[0], pts[1]);
        buf[0] = Record(pts[0].x, y, set ? 1 : -1);
        buf[1] = Record(pts[1].x, y, set ? -1 : 1);
    }
    bool stands[2] = {false, false};
    for (int k = 0; k < n; ++k) {
        double t = param(pts[k]);
        while (from - kSlack > t) t += kTwoPi;
        stands[k] = from - kSlack <= t && t <= to + kSlack;
    }
    if (n == 2 && stands[0] && stands[1]) return 2;
    if (stands[0]) return 1;
    if (n == 2 && stands[1]) {
        buf[0] = buf[1];
        return 1;
    }
    return 0;
}
}  // namespace

void CScanCrossings::InsertSorted(int index, int count, const ScanCrossing* buf) {
    for (int i = 0; i < count; ++i) {
        // Touching records of direction +-2 are left out, as the boundary does not change sides
        // there.
        if (buf[i].direction != 1 && buf[i].direction != -1) continue;
        ScanCrossing r = buf[i];
        r.index = index;
        auto it = m_items.begin();
        while (it != m_items.end() && it->x <= r.x) ++it;
        m_items.insert(it, r);
    }
}

// Both ends count, so a vertex shared by two segments yields two records that MergeScanCrossings
// sorts out. From (0, 0) to (10, 10) at y = 4 the slope term gives x = 4 with direction -1. The
// horizontal case leaves first, which also keeps the division from a zero height.
int SegmentScanCrossing(double y, const CDPoint& from, const CDPoint& to, ScanCrossing* out) {
    if (from.y == to.y) return 0;
    int d;
    if (from.y > to.y) {
        if (!(to.y <= y && y <= from.y)) return 0;
        d = 1;
    } else {
        if (!(from.y <= y && y <= to.y)) return 0;
        d = -1;
    }
    out->x = from.x + (y - from.y) * ((to.x - from.x) / (to.y - from.y));
    out->y = y;
    out->direction = d;
    return 1;
}

int CurveScanCrossings(const SolverCurve& c, double y, ScanCrossing* buf) {
    switch (c.kind) {
        case kCurveLine:
        case kCurveGuideline:
            return SegmentScanCrossing(y, c.start, c.end, buf);
        case kCurveArc:
            return ArcCrossings(c, y, buf);
        case kCurveCircle:
            return CircleCrossings(c, y, buf);
        case kCurveEllipse:
            return EllipseCrossings(c, y, buf);
        case kCurveEllipticArc:
            return EllipticArcCrossings(c, y, buf);
        default:
            return 0;
    }
}

// Returns the slot after the inserted record, so a caller with ascending records can start its
// next search there. recs needs room for n + 1 entries.
int InsertCrossingSorted(int start, int n, ScanCrossing* recs, const ScanCrossing& rec) {
    int i = start;
    while (i < n && recs[i].x <= rec.x) ++i;
    for (int k = n; k > i; --k) recs[k] = recs[k - 1];
    recs[i] = rec;
    return i + 1;
}

int AppendCrossingsSorted(int n, ScanCrossing* recs, int count, const ScanCrossing* fresh) {
    if (count <= 0) return n;
    if (n > 0 && recs[n - 1].x > fresh[0].x) {
        int at = 0;
        for (int i = 0; i < count; ++i) at = InsertCrossingSorted(at, n + i, recs, fresh[i]);
    } else {
        for (int i = 0; i < count; ++i) recs[n + i] = fresh[i];
    }
    return n + count;
}

// Works on neighbours closer than 1e-6 in x. The first pass drops a pair of opposite directions,
// the second keeps one of a pair with equal directions. Directions +1, -1, -1 at x = 0, 3, 3
// survive the first pass and come out as +1 at 0 and -1 at 3, so inside and outside still
// alternate.
int MergeScanCrossings(int n, ScanCrossing* recs) {
    std::vector<ScanCrossing> out;
    int pending = 0, k = 1;
    while (k < n) {
        const ScanCrossing& p = recs[pending];
        const ScanCrossing& r = recs[k];
        if (r.x - p.x < kEps && Sign(r.direction) == -Sign(p.direction) && r.direction != 0) {
            // The boundary touches the line at a vertex and turns back.
            pending = k + 1;
            k += 2;
        } else {
            out.push_back(p);
            pending = k;
            ++k;
        }
    }
    if (pending < n) out.push_back(recs[pending]);
    if (out.size() <= 1) return 0;
    // The boundary passes the line at a vertex: count it once.
    std::vector<ScanCrossing> kept;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i + 1 < out.size() && Sign(out[i].direction) == Sign(out[i + 1].direction) &&
            out[i + 1].x - out[i].x < kEps)
            continue;
        kept.push_back(out[i]);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) recs[i] = kept[i];
    return static_cast<int>(kept.size());
}

int GroupScanCrossings(int group, int m, const SolverCurve* curves, double y, ScanCrossing* out) {
    if (m <= 0) return 0;
    ScanCrossing buf[4];
    int total = 0;
    auto add = [&](int k) {
        for (int i = 0; i < k; ++i) buf[i].index = group;
        total = AppendCrossingsSorted(total, out, k, buf);
    };
    add(CurveScanCrossings(curves[0], y, buf));
    if (m > 1) {
        const CDPoint first = curves[0].start;
        CDPoint end = curves[0].end;
        // A gap of zero length has equal end heights, so SegmentScanCrossing reports nothing for
        // curves that already join.
        for (int i = 1; i < m; ++i) {
            add(SegmentScanCrossing(y, end, curves[i].start, buf));
            add(CurveScanCrossings(curves[i], y, buf));
            end = curves[i].end;
        }
        add(SegmentScanCrossing(y, end, first, buf));
    }
    if (total <= 1) return 0;
    return MergeScanCrossings(total, out);
}

int SolveLineDirEllipse(const CDPoint& p, const CDPoint& u, const CDPoint& centre, double a,
                        double b, double angle, CDPoint out[2]) {
    return IntersectLineEllipse(p, u, centre, a, b, angle, out);
}
