/*
 * Turns line types and curves into MoveTo and LineTo calls on a device context. The dash walk
 * advances by the device length of the current table entry, draws or skips that stretch, then
 * takes the next entry until the segment is used up. The polyline walk does the same but carries
 * an unfinished dash across each vertex. Arcs and ellipses are first cut into point lists, with
 * ArcStep choosing the angle between points unless the caller supplies a usable one, and the
 * drawing functions hand that list to the polyline walk. The pattern phase lives in local
 * variables, so a new stroke starts again at entry 0.
 */
#include "elements/stroke.h"

#include <algorithm>
#include <cmath>

#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/elementdraw.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"

namespace {

// A walk never takes more steps than this along one segment: a dash far smaller than the
// segment (a huge zoom, a damaged table) then finishes the segment in one stroke.
constexpr long kMaxStepsPerSegment = 1L << 20;

// A dash of zero length would leave the walk on the spot, so anything not above zero after
// conversion becomes half a device unit.
double DashStep(CDrawCtx* ctx, int lineType, int entry) {
    double step = 0.0;
    ctx->ToDevice(GetLineTypeDash(lineType, entry), &step);
    return step > 0.0 ? step : 0.5;
}

// Types 1 to 4 alternate drawn and skipped entries; for any other type the answer is true, which
// makes the dash walk draw a continuous line.
bool IsDrawnEntry(int lineType, int entry) {
    if (lineType < 1 || lineType > 4) return true;
    return entry % 2 == 0;
}

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

}  // namespace

double GetLineTypeDash(int lineType, int entry) {
    if (lineType < 0 || lineType >= CLineTypeTable::kTypes || entry < 0 ||
        entry >= CLineTypeTable::kValues) {
        lineType = 0;
        entry = 0;
    }
    const double v = AppSettings().m_LineTypeTable.m_Pitch[lineType][entry];
    return v > 0.0 ? v : 0.0;  // NaN and negative values read as 0
}

// Types 1 and 2 use one dash and gap pair, type 3 two pairs and type 4 three. Each cycle length is
// even, so wrapping to entry 0 keeps drawn and skipped entries alternating.
int NextDashEntry(int lineType, int entry) {
    switch (lineType) {
        case 1:
        case 2:
            return entry == 0 ? 1 : 0;
        case 3:
            return (entry + 1) % 4;
        case 4:
            return (entry + 1) % 6;
        default:
            return 0;
    }
}

void DrawDashedSegment(CDrawCtx* ctx, CDC* dc, int lineType, int x1, int y1, int x2, int y2) {
    const double px = x1, py = y1, qx = x2, qy = y2;
    const double len = Length(qx - px, qy - py);
    double ux = 1.0, uy = 0.0;
    // A segment without length has no direction, so it keeps the +x default and avoids dividing by
    // zero; the first step then already ends the walk.
    if (len >= 1e-200) {
        ux = (qx - px) / len;
        uy = (qy - py) / len;
    }
    dc->MoveTo(x1, y1);
    double cx = px, cy = py;
    int entry = 0;
    for (long steps = 0;; ++steps) {
        const double step = DashStep(ctx, lineType, entry);
        cx += ux * step;
        cy += uy * step;
        const double d = Length(cx - px, cy - py);
        // Distance is measured from the segment's start, and the last step is snapped to the exact
        // end. With a dash of 4, a gap of 2 and a length of 9, the pen draws to 4, skips to 6 and
        // draws to 9 instead of 10.
        const bool last = d >= len || steps >= kMaxStepsPerSegment;
        if (last) {
            cx = qx;
            cy = qy;
        }
        if (IsDrawnEntry(lineType, entry))
            dc->LineTo(RoundDevice(cx), RoundDevice(cy));
        else
            dc->MoveTo(RoundDevice(cx), RoundDevice(cy));
        entry = NextDashEntry(lineType, entry);
        if (last) break;
    }
}

void DrawPatternPolyline(CDrawCtx* ctx, CDC* dc, int lineType, const CDPoint* pts, int count) {
    if (!ctx || !dc || !pts || count <= 0) return;
    double rest = 0.0;
    int entry = 0;
    const RECT clip = StrokeClipBox(dc);
    dc->MoveTo(RoundDevice(pts[0].x), RoundDevice(pts[0].y));
    const bool solid = lineType < 1 || lineType > 4;
    for (int k = 1; k < count; ++k) {
        const CDPoint a = pts[k - 1], b = pts[k];
        CDPoint ca = a, cb = b;
        // Only the yes or no of the clip test is used. The walk still runs over the unclipped
        // segment, because clipping its start would shift the dashes.
        const bool inside = ClipSegmentToRect(clip, &ca, &cb) != 0;
        if (solid) {
            // Type 0 is drawn all along: the dash walk would only add vertices.
            if (inside)
                dc->LineTo(RoundDevice(b.x), RoundDevice(b.y));
            else
                dc->MoveTo(RoundDevice(b.x), RoundDevice(b.y));
            continue;
        }
        const double len = Length(b.x - a.x, b.y - a.y);
        double ux = 1.0, uy = 0.0;
        if (len >= 1e-200) {
            ux = (b.x - a.x) / len;
            uy = (b.y - a.y) / len;
        }
        double cx = a.x, cy = a.y;
        for (long steps = 0;; ++steps) {
            // A non-zero rest is the part of the current entry left over from the previous segment
            // and is used up before a fresh dash value is read.
            const double step = rest == 0.0 ? DashStep(ctx, lineType, entry) : rest;
            cx += ux * step;
            cy += uy * step;
            const double d = Length(cx - a.x, cy - a.y);
            const bool last = d >= len || steps >= kMaxStepsPerSegment;
            if (last) {
                // With a dash of 4, a gap of 2 and a first segment of 5, the gap would end at 6,
                // so rest becomes 1 and the next segment opens with 1 more unit of gap. Stopping
                // at the step limit leaves no rest.
                rest = d >= len ? d - len : 0.0;
                cx = b.x;
                cy = b.y;
            } else {
                rest = 0.0;
            }
            if (IsDrawnEntry(lineType, entry) && inside)
                dc->LineTo(RoundDevice(cx), RoundDevice(cy));
            else
                dc->MoveTo(RoundDevice(cx), RoundDevice(cy));
            // The entry changes only once it is complete; while rest is pending, the next segment
            // must go on with the same entry.
            if (rest == 0.0) entry = NextDashEntry(lineType, entry);
            if (last) break;
        }
    }
}

// Plotters and raster printers get a step computed from the pixel size, other devices one from a
// table. Without a device context the table is used, so dc is only dereferenced when it exists.
double ArcStep(CDrawCtx* ctx, CDC* dc, double radius) {
    const int tech = dc ? dc->GetDeviceCaps(TECHNOLOGY) : DT_RASDISPLAY;
    if (tech == DT_PLOTTER || tech == DT_RASPRINTER) {
        const int res = dc->GetDeviceCaps(VERTRES);
        const double m = res > 0 ? static_cast<double>(dc->GetDeviceCaps(VERTSIZE)) / res : 0.0;
        const double r = radius == 0.0 ? 1e-8 : std::fabs(radius);
        // The pixel height m over the radius sets the step, held between 0.5 and 5 degrees. With m
        // = 0.1 and a radius of 50 it is about 0.0126 radians, or 0.72 degrees.
        double step = 2.0 * kPi * m / r;
        if (!(step <= kPi / 36.0)) step = kPi / 36.0;  // also for NaN
        if (step < kPi / 360.0) step = kPi / 360.0;
        return step;
    }
    double c = 0.0;
    if (ctx)
        ctx->ToDevice(radius, &c);
    else
        c = radius + 0.5;
    static constexpr double kBound[] = {1, 2, 8, 16, 32, 102, 410, 1230, 4981, 9341, 18682};
    static constexpr double kDeg[] = {90, 45, 22.5, 18, 15, 10, 6, 4.5, 2.5, 2, 1.5};
    // The first bound not below c decides: c = 20 falls under 32 and gives 15 degrees, 24 steps
    // for a full circle. Beyond the last bound the step is 1 degree.
    for (int i = 0; i < 11; ++i)
        if (c <= kBound[i]) return kDeg[i] * kPi / 180.0;
    return kPi / 180.0;
}

namespace {

void AppendDistinct(std::vector<CDPoint>* out, const CDPoint& p) {
    if (out->empty() || out->back().x != p.x || out->back().y != p.y) out->push_back(p);
}

// Start and end are stored exactly as given, and the points between keep the start's distance from
// the centre. The last chord takes up the remainder: a sweep of 50 degrees at a step of 15 gives
// points at 0, 15, 30 and 50.
int CirclePoints(const CDPoint& centre, const CDPoint& start, const CDPoint& end, double step,
                 std::vector<CDPoint>* out) {
    out->clear();
    const double sweep = ArcSweepAngle(centre, start, end);
    double nd = step > 0.0 ? std::trunc(sweep / step) : 0.0;
    if (!(nd >= 0.0)) nd = 0.0;
    const long n = static_cast<long>(std::min(nd, 4.0e6));
    out->reserve(static_cast<size_t>(n) + 2);
    out->push_back(start);
    for (long j = 1; j < n; ++j) {
        CDPoint v;
        // Rotating the start vector by j steps each time, rather than the previous point by one,
        // keeps rounding errors from adding up.
        RotateVector(&v, start.x - centre.x, start.y - centre.y, static_cast<double>(j) * step);
        AppendDistinct(out, CDPoint(centre.x + v.x, centre.y + v.y));
    }
    AppendDistinct(out, end);
    return static_cast<int>(out->size());
}

CDPoint EllipsePoint(const CDPoint& centre, double a, double b, double rotation, double t) {
    CDPoint v;
    RotateVector(&v, a * std::cos(t), b * std::sin(t), rotation);
    return CDPoint(centre.x + v.x, centre.y + v.y);
}

int EllipsePoints(const CDPoint& centre, const CDPoint& start, const CDPoint& end, double a,
                  double b, double rotation, double step, std::vector<CDPoint>* out) {
    out->clear();
    auto param = [&](const CDPoint& p) {
        CDPoint v;
        RotateVector(&v, p.x - centre.x, p.y - centre.y, -rotation);
        // Scaling by the opposite semi-axis recovers the ellipse parameter, since a point (a cos
        // t, b sin t) becomes ab sin t over ab cos t, with no division by an axis.
        return std::atan2(v.y * a, v.x * b);
    };
    double ts = param(start), te = param(end);
    if (ts < 0.0) ts += 2.0 * kPi;
    if (te < 0.0) te += 2.0 * kPi;
    // The walk runs toward smaller parameters, so the start must lie above the end. From 30 to 90
    // degrees it starts at 390 and covers 300; equal parameters give the full ellipse.
    if (ts <= te) ts += 2.0 * kPi;
    double nd = step > 0.0 ? std::trunc(std::fabs(te - ts) / step) : 1.0;
    if (!(nd >= 1.0)) nd = 1.0;
    const long n = static_cast<long>(std::min(nd, 4.0e6));
    out->reserve(static_cast<size_t>(n) + 2);
    double t = ts;
    out->push_back(EllipsePoint(centre, a, b, rotation, t));
    for (long j = 1; j < n; ++j) {
        t -= step;
        AppendDistinct(out, EllipsePoint(centre, a, b, rotation, t));
    }
    AppendDistinct(out, EllipsePoint(centre, a, b, rotation, te));
    return static_cast<int>(out->size());
}

}  // namespace

int ArcDevicePoints(CDrawCtx* ctx, CDC* dc, const CDPoint& centre, const CDPoint& start,
                    const CDPoint& end, double radius, std::vector<CDPoint>* out) {
    if (!out) return 0;
    return CirclePoints(centre, start, end, ArcStep(ctx, dc, radius), out);
}

void DrawArcDevice(CDrawCtx* ctx, CDC* dc, int lineType, const RECT& box, int x1, int y1, int x2,
                   int y2) {
    const long r = (static_cast<long>(box.right) - box.left) / 2;
    if (r > 65535) return;
    const CDPoint centre(static_cast<double>(box.left + r), static_cast<double>(box.top + r));
    std::vector<CDPoint> pts;
    const int n = ArcDevicePoints(ctx, dc, centre, CDPoint(x1, y1), CDPoint(x2, y2),
                                  static_cast<double>(r), &pts);
    DrawPatternPolyline(ctx, dc, lineType, pts.data(), n);
}

int EArcDevicePoints(CDrawCtx* ctx, CDC* dc, const CDPoint& centre, const CDPoint& start,
                     const CDPoint& end, double a, double b, double rotation, double radius,
                     std::vector<CDPoint>* out) {
    if (!out) return 0;
    return EllipsePoints(centre, start, end, a, b, rotation, ArcStep(ctx, dc, radius), out);
}

void DrawEArcDevice(CDrawCtx* ctx, CDC* dc, int lineType, int cx, int cy, int xs, int ys, int xe,
                    int ye, double a, double b, double rotation) {
    // Past this many device pixels the curve is far larger than any device.
    if (!(a < 1e7 && b < 1e7)) return;
    std::vector<CDPoint> pts;
    const int n = EArcDevicePoints(ctx, dc, CDPoint(cx, cy), CDPoint(xs, ys), CDPoint(xe, ye), a, b,
                                   rotation, a / 2.0, &pts);
    if (n > 0) DrawPatternPolyline(ctx, dc, lineType, pts.data(), n);
}

double ArcStepAngle(double radius) {
    const double v = 2.0 * std::acos((radius - 0.001) / radius);
    return v > kPi / 4.0 || !(v == v) ? kPi / 4.0 : v;
}

int ArcToPoints(CDrawCtx* ctx, CDC* dc, const CDPoint& centre, const CDPoint& start,
                const CDPoint& end, double radius, double step, std::vector<CDPoint>* out) {
    if (!out) return 0;
    // Written as a negated comparison so that a NaN step is replaced as well.
    if (!(step >= 0.00001)) step = ArcStep(ctx, dc, radius);
    return CirclePoints(centre, start, end, step, out);
}

int EArcToPoints(CDrawCtx* ctx, CDC* dc, const CDPoint& centre, const CDPoint& start,
                 const CDPoint& end, double a, double b, double rotation, double step,
                 std::vector<CDPoint>* out) {
    if (!out) return 0;
    if (!(step >= 0.00001)) step = ArcStep(ctx, dc, (a + b) / 2.0);
    return EllipsePoints(centre, start, end, a, b, rotation, step, out);
}
