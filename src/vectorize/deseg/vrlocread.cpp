/*
 * Finds the records that have an end point inside a search polygon, or the records attached to one
 * junction, and hands them out one per call. Opening a read clips the polygon, queries the spatial
 * tree by its bounding box and keeps the result in shared run state; each next call then applies
 * the visit, type and exact polygon tests. The order is open, next until null, close, with a
 * single read open at a time. The search area functions build polygons that suit this test, ahead
 * of a line end, around a point or along an arc.
 */
#include "vectorize/deseg/vrlocread.h"

#include <algorithm>
#include <cmath>

#include "vectorize/core/vrdbutil.h"

namespace {

enum ReadState { kClosed = 0, kByLocation = 1, kByJunction = 2 };

using Read = VrLocationalReadState;

Read& R() { return vrRunState().stages.read; }

void DefaultEndPoints(const VrRecord* r, std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2,
                      std::uint16_t* y2) {
    *x1 = static_cast<std::uint16_t>(r->link.x1);
    *y1 = static_cast<std::uint16_t>(r->link.y1);
    *x2 = static_cast<std::uint16_t>(r->link.x2);
    *y2 = static_cast<std::uint16_t>(r->link.y2);
}

std::int32_t RoundHalfAway(double v) { return static_cast<std::int32_t>(std::round(v)); }

// Records whose body starts with a start and an end junction.
bool HasEndJunctions(const VrRecord* r) {
    const unsigned t = vrType(r);
    return t >= VR_LINK && t <= VR_LINESTYLE && t != VR_CROSSOVER;
}

// First sight in this generation marks the record seen.
bool FirstSight(VrRecord* r) {
    // Marks are compared with the read's generation, so raising the generation makes the old marks
    // stale without touching the records. A mark above the current generation also counts as seen.
    Read& rd = R();
    if (r->work < rd.generation) {
        r->work = rd.generation;
        return true;
    }
    return false;
}

bool TypeAccepted(const VrRecord* r) {
    const Read& rd = R();
    return !rd.typeFilter || (rd.typeMask & (1u << vrType(r))) != 0;
}

void ClearVisitGenerations() {
    for (VrObject* o = V_Get_root_object()->next; o; o = o->next)
        for (VrRecord* head : o->obj.heads)
            for (VrRecord* r = head; r; r = r->next) r->work = 0;
}

// The bounding box rejects cheaply before the polygon walk. A result of -1, a point on a vertex or
// slanted edge, is nonzero and so counts as a hit.
bool PointHit(std::int32_t x, std::int32_t y) {
    const Read& rd = R();
    if (x < rd.minx || x > rd.maxx || y < rd.miny || y > rd.maxy) return false;
    return Point_in_polygon(x, y, rd.polygon.data(), static_cast<int>(rd.polygon.size()),
                            VR_POLY_NEGATIVE) != 0;
}

// Region codes against the point: 8 above, 4 below, 2 right, 1 left.
int RegionCode(const VrIPoint& v, std::int32_t x, std::int32_t y) {
    // Opposite bits exclude each other, so a code is at most 10 and never 3 or 7. The octant
    // tables rely on this for their 11 entries.
    int code = 0;
    if (v.y > y) code |= 8;
    if (v.y < y) code |= 4;
    if (v.x > x) code |= 2;
    if (v.x < x) code |= 1;
    return code;
}

// Octant of a region code, turning with decreasing angle (negative orientation) or
// with increasing angle (positive). 0 for the point itself.
int Octant(int code, bool negative) {
    static const int kNegative[11] = {0, 1, 5, 0, 7, 8, 6, 0, 3, 2, 4};
    static const int kPositive[11] = {0, 1, 5, 0, 3, 2, 4, 0, 7, 8, 6};
    return negative ? kNegative[code] : kPositive[code];
}

// One side of the Sutherland-Hodgman clip: keeps the points for which `inside` holds.
template <class Inside, class Cross>
std::vector<VrIPoint> ClipSide(const std::vector<VrIPoint>& in, Inside inside, Cross cross) {
    // An edge leaving the kept side adds its start and the crossing; an edge entering adds only
    // the crossing, because its end is added as the start of the next edge. The modulo closes the
    // ring.
    std::vector<VrIPoint> out;
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const VrIPoint& a = in[i];
        const VrIPoint& b = in[(i + 1) % n];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) out.push_back(cross(a, b));
    }
    return out;
}

VrIPoint CrossAtX(const VrIPoint& a, const VrIPoint& b, std::int32_t x) {
    // The two ends lie on different sides of x, so the divisor is not zero. From (-10,0) to
    // (10,10) at x = 0, t is 0.5 and y becomes 5.
    const double t = static_cast<double>(x - a.x) / (static_cast<double>(b.x) - a.x);
    return VrIPoint{x, RoundHalfAway(a.y + t * (static_cast<double>(b.y) - a.y))};
}

VrIPoint CrossAtY(const VrIPoint& a, const VrIPoint& b, std::int32_t y) {
    const double t = static_cast<double>(y - a.y) / (static_cast<double>(b.y) - a.y);
    return VrIPoint{RoundHalfAway(a.x + t * (static_cast<double>(b.x) - a.x)), y};
}

// A point of the arc band: V moved along the radius by d towards (sign -1) or away
// from (sign +1) the centre.
VrIPoint BandPoint(double vx, double vy, double cx, double cy, double r, double d, int sign) {
    // With V at distance r from the centre the result lies at r + sign * d: for r = 100 and d =
    // 10, at 110 or 90.
    const double k = sign * d / r;
    return VrIPoint{RoundHalfAway(vx + k * (vx - cx)), RoundHalfAway(vy + k * (vy - cy))};
}

}  // namespace

// The mask is read for each record, so a change also affects a read already open, provided that
// read was opened with the type filter on.
void Set_locational_type_mask(std::uint16_t mask) { R().typeMask = mask; }
std::uint16_t vrGetLocationalTypeMask() { return R().typeMask; }

// A count of 0 selects the junction read and ignores the polygon; a positive count selects the
// polygon read and ignores the junction.
void Open_locational_read(VrRecord* junction, const VrIPoint* polygon, short count, int typeFilter,
                          int visitOnce, VrEndPointFn endPoints) {
    Read& rd = R();
    if (count > 0) {
        rd.wx1 = 0, rd.wy1 = 0, rd.wx2 = 65535, rd.wy2 = 65535;
    }
    // Must come before the state is overwritten, or the bucket list of the previous read would no
    // longer be freed.
    if (rd.state != kClosed) Close_locational_read();
    rd.typeFilter = typeFilter != 0;
    if (count == 0) {
        rd.state = kByJunction;
        rd.junction = junction;
        rd.nextIndex = 0;
    } else {
        // A negative count gives a read that finds nothing.
        rd.state = kByLocation;
        rd.polygon.clear();
        if (count > 0 && polygon)
            Clip_polygon_to_window(polygon, count, rd.wx1, rd.wy1, rd.wx2, rd.wy2, rd.polygon);
        rd.endPoints = endPoints ? endPoints : DefaultEndPoints;
        // Stays null when clipping leaves no polygon, since the tree is then not queried.
        rd.buckets = nullptr;
        if (!rd.polygon.empty()) {
            rd.minx = rd.maxx = rd.polygon[0].x;
            rd.miny = rd.maxy = rd.polygon[0].y;
            for (const VrIPoint& p : rd.polygon) {
                rd.minx = std::min(rd.minx, p.x), rd.maxx = std::max(rd.maxx, p.x);
                rd.miny = std::min(rd.miny, p.y), rd.maxy = std::max(rd.maxy, p.y);
            }
            rd.minx = std::max(rd.minx, rd.wx1), rd.miny = std::max(rd.miny, rd.wy1);
            rd.maxx = std::min(rd.maxx, rd.wx2), rd.maxy = std::min(rd.maxy, rd.wy2);
            // The box query yields candidates only; the end points are tested against the polygon
            // as each record is fetched.
            rd.buckets = Tree_query_box(Get_spatial_tree(), rd.minx, rd.miny, rd.maxx, rd.maxy);
        }
    }
    rd.visitOnce = visitOnce != 0;
    if (rd.visitOnce) {
        // Another increment would wrap the 16-bit counter to 0 and make old marks look current.
        // Zeroing the marks and restarting at 1 keeps unseen records below the generation.
        if (rd.generation == 65535) {
            ClearVisitGenerations();
            rd.generation = 1;
        } else {
            ++rd.generation;
        }
    }
}

VrRecord* Next_locational_record() {
    Read& rd = R();
    if (rd.state == kByJunction) {
        VrRecord* j = rd.junction;
        if (!j) return nullptr;
        // A node has two reference slots and a blob has refCount of them; another record type
        // yields nothing.
        const int count = vrType(j) == VR_NODE ? 2 : vrType(j) == VR_BLOB ? j->junc.refCount : 0;
        while (rd.nextIndex < count) {
            VrRecord* r = V_Get_topo_ref(j, static_cast<std::int16_t>(rd.nextIndex++));
            if (!r || !HasEndJunctions(r)) continue;
            if (r->link.start != j && r->link.end != j) continue;
            // The mark is set before the type test, so a record refused for its type is also spent
            // for this generation. The polygon read below uses the same order.
            if (rd.visitOnce && !FirstSight(r)) continue;
            if (!TypeAccepted(r)) continue;
            return r;
        }
        return nullptr;
    }
    if (rd.state == kByLocation) {
        while (VrRecord* r = Bucket_list_next(rd.buckets)) {
            if (rd.visitOnce && !FirstSight(r)) continue;
            if (!TypeAccepted(r)) continue;
            std::uint16_t x1, y1, x2, y2;
            rd.endPoints(r, &x1, &y1, &x2, &y2);
            // One end inside is enough. A link that crosses the polygon with both ends outside is
            // not returned.
            if (PointHit(x1, y1) || PointHit(x2, y2)) return r;
        }
    }
    return nullptr;
}

// May be called before the read is exhausted, as the remaining buckets are freed here. The
// generation is kept so that the next visit-once read can tell its marks from older ones.
void Close_locational_read() {
    Read& rd = R();
    if (rd.state == kByLocation) Bucket_list_free(rd.buckets);
    rd.buckets = nullptr;
    rd.junction = nullptr;
    rd.state = kClosed;
}

void Search_area_ahead(const VrRecord* record, int atStart, VrIPoint* polygon, short* count,
                       short distance) {
    const VrLinkBody& l = record->link;
    const std::int32_t px = atStart ? l.x1 : l.x2, py = atStart ? l.y1 : l.y2;
    const std::int32_t qx = atStart ? l.x2 : l.x1, qy = atStart ? l.y2 : l.y1;
    std::int64_t ux = l.dx, uy = l.dy;
    // The stored direction may point either way along the link. Its signs are turned so that u
    // points from the far end Q to P, out of the link.
    if ((px < qx && ux > 0) || (px > qx && ux < 0)) ux = -ux;
    if ((py < qy && uy > 0) || (py > qy && uy < 0)) uy = -uy;
    const std::int64_t d = distance;
    // Directions are scaled to 32767, so h and lw are the components of a 10 pixel step along u.
    const std::int64_t h = ux * 10 / 32767, lw = uy * 10 / 32767;
    const std::int64_t fx = px + ux * d / 32767, fy = py + uy * d / 32767;
    const std::int64_t h2 = (ux * d / 5) / 32767, l2 = (uy * d / 5) / 32767;
    auto P = [](std::int64_t x, std::int64_t y) {
        return VrIPoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    };
    // The area is a trapezoid from 10 pixels behind P to 4/5 of the distance ahead, with half
    // widths 10 and distance / 5. For P = (100,100), u along +x and distance 100 the corners are
    // (90,90), (90,110), (180,120), (180,80). This order has the negative orientation that the hit
    // test expects.
    polygon[0] = P(px - h + lw, py - lw - h);
    polygon[1] = P(px - h - lw, py - lw + h);
    polygon[2] = P(fx - h2 - l2, fy - l2 + h2);
    polygon[3] = P(fx - h2 + l2, fy - l2 - h2);
    // An end mark beyond the counted points, so the caller's array needs five entries.
    polygon[4] = VrIPoint{-1, -1};
    *count = 4;
}

void Search_square(std::uint16_t x, std::uint16_t y, VrIPoint* polygon, short* count, short r) {
    // Widening to signed 32 bits lets corners fall below 0 near the origin: x = 3 with r = 5 gives
    // -2. Opening the read clips them to the window.
    const std::int32_t X = x, Y = y, D = r;
    polygon[0] = VrIPoint{X - D, Y - D};
    polygon[1] = VrIPoint{X - D, Y + D};
    polygon[2] = VrIPoint{X + D, Y + D};
    polygon[3] = VrIPoint{X + D, Y - D};
    polygon[4] = VrIPoint{-1, -1};
    *count = 4;
}

// Unlike the other two area functions this writes no end mark. It fills 2 * B + 2 points, and B is
// at most 12, so the array needs up to 26 entries.
short Search_area_along_arc(const VrRecord* arc, int atStart, VrIPoint* polygon, short* count,
                            short distance) {
    const VrLinkBody& l = arc->link;
    const double r = l.radius, cx = l.cx, cy = l.cy;
    const double ex = atStart ? l.x1 : l.x2, ey = atStart ? l.y1 : l.y2;
    // Turning by the angle whose sine is s (cosine c) about the centre.
    auto turn = [&](double& x, double& y, double s, double c) {
        const double rx = x - cx, ry = y - cy;
        x = cx + rx * c - ry * s;
        y = cy + rx * s + ry * c;
    };
    // A radius of 0 has no band: every point is the centre.
    const double safeR = r > 0 ? r : 1;
    // The band begins 10 pixels of arc back from the chosen end, inside the arc. Up to 0.42
    // radians the angle itself serves as its sine.
    const double t0 = 10.0 / safeR;
    const double s0 = t0 > 0.42 ? std::sin(t0) : std::min(t0, 1.0);
    const double c0 = std::sqrt(1 - s0 * s0);
    double vx = ex, vy = ey;
    turn(vx, vy, atStart ? -s0 : s0, c0);

    const double A = (distance - 10.0) / safeR;
    // The sweep is split into 1 to 12 equal steps. For r = 100 and distance 110, A is 1, B is 3
    // and the polygon has 8 points.
    int B = static_cast<int>(A * 3.819718634205488);
    if (B < 1) B = 1;
    if (B > 12) B = 12;
    const double step = A / B;
    const double s = std::clamp(A > 0.42 ? std::sin(step) : step, -1.0, 1.0);
    const double c = std::sqrt(1 - s * s);

    // The half width grows from 10 to 30 over the B steps. The cap at r keeps the inner side from
    // passing through the centre.
    double D = r < 10 ? r : 10;
    // The two sides are filled from opposite ends of the array so that the points form one ring.
    // With B = 3 at the start, the inner side takes 0 to 3 and the outer side 7 down to 4.
    // Swapping the roles at the other end keeps the orientation negative.
    const int inner = atStart ? 0 : 2 * B + 1, outer = atStart ? 2 * B + 1 : 0;
    const int innerDir = atStart ? 1 : -1, outerDir = -innerDir;
    for (int i = 0; i <= B; ++i) {
        if (i > 0) {
            turn(vx, vy, atStart ? s : -s, c);
            D = D + 20.0 / B;
            if (r < D) D = r;
        }
        polygon[inner + innerDir * i] = BandPoint(vx, vy, cx, cy, safeR, D, -1);
        polygon[outer + outerDir * i] = BandPoint(vx, vy, cx, cy, safeR, D, 1);
    }
    *count = static_cast<short>(2 * B + 2);
    return *count;
}

// Adds up the octant steps of the polygon seen from the point; a full turn in the given
// orientation is 8. For (5,5) in the square (0,0), (0,10), (10,10), (10,0) the negative octants
// are 8, 2, 4, 6, giving four steps of 2 and the result 1. A ring of the opposite orientation sums
// to -8 and returns 0.
int Point_in_polygon(std::int32_t x, std::int32_t y, const VrIPoint* polygon, int count,
                     int orientation) {
    if (count <= 0) return 0;
    const bool negative = orientation < 0;
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        const VrIPoint& a = polygon[i];
        const VrIPoint& b = polygon[(i + 1) % count];
        const int ca = RegionCode(a, x, y), cb = RegionCode(b, x, y);
        if (ca == 0 || cb == 0) return -1;
        std::int64_t c = 1;
        // The ends lie in diagonally opposite quadrants, so the edge may pass the point on either
        // side and the cross product decides. Zero means the point is on the edge.
        if ((ca | cb) == 15) {
            c = (static_cast<std::int64_t>(b.x) - a.x) * (static_cast<std::int64_t>(b.y) - y) -
                (static_cast<std::int64_t>(b.y) - a.y) * (static_cast<std::int64_t>(b.x) - x);
            if (c == 0) return -1;
        }
        int step = Octant(cb, negative) - Octant(ca, negative);
        // Takes the shorter way round: from octant 8 to 1 the difference -7 becomes 1.
        if (step > 4) step -= 8;
        if (step < -4) step += 8;
        // A half turn has no direction of its own, so the side the edge passes on gives the sign.
        // Seen from (0,0), the edge (-2,-1) to (1,2) has c = 3 and counts +4 in negative
        // orientation. For ends straight left and right or above and below, c is still 1.
        if (step == 4 || step == -4) {
            if (negative)
                step = c >= 0 ? 4 : -4;
            else
                step = c > 0 ? -4 : 4;
        }
        sum += step;
    }
    return sum >= 8 ? 1 : 0;
}

int Clip_polygon_to_window(const VrIPoint* polygon, int count, std::int32_t wx1, std::int32_t wy1,
                           std::int32_t wx2, std::int32_t wy2, std::vector<VrIPoint>& out) {
    out.assign(polygon, polygon + std::max(count, 0));
    if (out.empty()) return 0;
    std::int32_t minx = out[0].x, maxx = out[0].x, miny = out[0].y, maxy = out[0].y;
    for (const VrIPoint& p : out) {
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
    // A polygon wholly within the window is returned unchanged, including any repeated points.
    if (minx >= wx1 && maxx <= wx2 && miny >= wy1 && maxy <= wy2) return count;
    // Each side clips the result of the one before, so a polygon outside the window ends up empty.
    out = ClipSide(
        out, [&](const VrIPoint& p) { return p.x >= wx1; },
        [&](const VrIPoint& a, const VrIPoint& b) { return CrossAtX(a, b, wx1); });
    out = ClipSide(
        out, [&](const VrIPoint& p) { return p.x <= wx2; },
        [&](const VrIPoint& a, const VrIPoint& b) { return CrossAtX(a, b, wx2); });
    out = ClipSide(
        out, [&](const VrIPoint& p) { return p.y >= wy1; },
        [&](const VrIPoint& a, const VrIPoint& b) { return CrossAtY(a, b, wy1); });
    out = ClipSide(
        out, [&](const VrIPoint& p) { return p.y <= wy2; },
        [&](const VrIPoint& a, const VrIPoint& b) { return CrossAtY(a, b, wy2); });
    // Consecutive repeats add nothing to the region.
    std::vector<VrIPoint> unique;
    // Repeats arise when a kept vertex lies exactly on the window border, as the crossing then
    // falls on the same point, or when rounding joins two crossings.
    for (const VrIPoint& p : out)
        if (unique.empty() || unique.back().x != p.x || unique.back().y != p.y) unique.push_back(p);
    // The ring closes by itself, so a last point equal to the first is a repeat too. The size
    // check keeps one point if they all coincide.
    while (unique.size() > 1 && unique.front().x == unique.back().x &&
           unique.front().y == unique.back().y)
        unique.pop_back();
    out = std::move(unique);
    return static_cast<int>(out.size());
}

std::uint16_t vrGetVisitGeneration() { return R().generation; }
// Setting a value lower than marks already on the records makes those records count as seen in
// later visit-once reads until the generation passes them.
void vrSetVisitGeneration(std::uint16_t generation) { R().generation = generation; }
