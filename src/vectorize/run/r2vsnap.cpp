/*
 * Snaps vectorized lines to given frame directions and grids, fits arcs between horizontal and
 * vertical lines, and puts owner lines in the place of the aligned members collected under them.
 * r2vOrthoSnap turns a line to its best frame, then moves it to the grid at once or defers it to a
 * list for r2vRectifyPairs, which can derive the spacing through a histogram kept in the run
 * state. r2vPromoteAlignments hands the blob references from members to owners, runs the dash
 * analysis, which deletes the members, and retypes the owners as links. Its steps depend on their
 * order, because each relies on owner pointers or line types that a later one removes. Frames are
 * given in pixels, while record coordinates use the extended scale.
 */
#include "vectorize/run/r2vsnap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vectorize/cleanup/vrclean.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrrunstate.h"
#include "vectorize/run/vrcadstages.h"

namespace {

constexpr int kListStep = 100;
// About 7.2 degrees. This limit holds beside the sideways tolerance, so a short line with a small
// sideways error still can't turn far.
constexpr double kMaxSnapAngle = 0.125;  // radians

// The histogram belongs to the run state, not to a call, so its bins stay filled until a zero
// value resets them.
VrSpacingHistogram& Spacing() { return vrRunState().spacing; }

// Halves away from zero.
double Nearest(double x) { return std::round(x); }

// A direction with a family of parallels: one passes through the origin and the others follow at
// the spacing. dx and dy hold the direction as a unit vector scaled to 32767.
struct Frame {
    double angle;    // the frame's angle in radians
    double originX;  // pixels
    double originY;
    double spacing;  // pixels
    std::int16_t dx, dy;
};

// Vertices come in pairs, first the origin, then the negated angle with the spacing. An odd last
// vertex is dropped: 5 vertices give 2 frames. Returns 0 for empty input, which makes the caller
// stop.
int ReadFrames(const G_PGON* info, Frame* frames) {
    // A negative count would otherwise read far past the caller's vertices.
    if (!info || !info->vertlst || info->vertcnt <= 0) return 0;
    // The cap matches the caller's array, which has room for half of R2V_MAX_FRAME_VERTICES.
    const unsigned vertices =
        std::min(static_cast<unsigned>(info->vertcnt), unsigned(R2V_MAX_FRAME_VERTICES));
    const int n = static_cast<int>(vertices / 2);
    for (int k = 0; k < n; ++k) {
        const G_POINT& origin = info->vertlst[2 * k];
        const G_POINT& param = info->vertlst[2 * k + 1];
        Frame& f = frames[k];
        f.angle = -param.x;
        f.spacing = param.y;
        f.originX = origin.x;
        f.originY = origin.y;
        Unit_direction(static_cast<std::int32_t>(std::trunc(std::cos(f.angle) * 32767)),
                       static_cast<std::int32_t>(std::trunc(std::sin(f.angle) * 32767)), &f.dx,
                       &f.dy);
    }
    return n;
}

// A record without a regression counts as zero points, which brings its tolerance down to zero.
std::int32_t PointCount(const VrRecord* r) {
    return r->link.reg ? static_cast<std::int32_t>(r->link.reg->n) : 0;
}

// The snap tolerance in whole pixels: the line's width or the given tolerance, never
// more than a third of the line's point count.
std::int32_t Tolerance(const VrRecord* r, int useWidth, double tolerance) {
    // With a width of 40 the tolerance would be 8, but a line of 15 points gets 5. The cap keeps
    // short lines from moving by a large part of their own length.
    const std::int32_t t = useWidth ? std::int32_t(r->link.width / 5)
                                    : static_cast<std::int32_t>(std::trunc(tolerance));
    return std::min(t, PointCount(r) / 3);
}

// Owner slots are read from the front up to the first null, so an empty first slot means no owner.
bool HasOwner(const VrRecord* r) { return r->link.owners[0] != nullptr; }

}  // namespace

// ---- Working lists and the spacing histogram ------------------------------------------

int r2vRectifyListAdd(r2vRectifyList* list, VrRecord* record, int frame) {
    // A full list moves to a block 100 entries larger. The old block is freed only after the copy,
    // so a failed allocation returns 0 and leaves the list as it was.
    if (list->count == list->capacity) {
        const int capacity = list->capacity + kListStep;
        auto* items = static_cast<r2vRectifyEntry*>(
            vrWorkCalloc(std::size_t(capacity), sizeof(r2vRectifyEntry)));
        if (!items) return 0;
        if (list->count)
            std::memcpy(items, list->items, std::size_t(list->count) * sizeof(r2vRectifyEntry));
        vrWorkFree(list->items);
        list->items = items;
        list->capacity = capacity;
    }
    list->items[list->count++] = r2vRectifyEntry{record, frame};
    return 1;
}

void r2vRectifyListFree(r2vRectifyList* list) {
    vrWorkFree(list->items);
    *list = r2vRectifyList{};
}

// Zero is a command here: it empties the histogram. Any other value joins the first bin within the
// tolerance, not the nearest, and a bin keeps the value that opened it. With tolerance 3, the
// values 100, 102 and 104 give a bin 100 counted twice and a bin 104.
void r2vSpacingHistogramAdd(std::int32_t value, std::int32_t tolerance) {
    VrSpacingHistogram& h = Spacing();
    if (value == 0) {
        h.used = 0;
        return;
    }
    // The difference is taken in 64 bits, so two distant values can't overflow it.
    for (int i = 0; i < h.used; ++i)
        if (std::llabs(std::int64_t(h.value[i]) - value) <= tolerance) {
            ++h.count[i];
            return;
        }
    // Once the bins are used up, a value that fits none is dropped, while the existing bins go on
    // counting.
    if (h.used == VR_SPACING_HISTOGRAM_BINS) return;
    h.value[h.used] = value;
    h.count[h.used] = 1;
    ++h.used;
}

// Returns the opening value of the fullest bin, not an average. On equal counts the earlier bin
// wins, and an empty histogram gives 0, which callers take as no spacing.
std::int32_t r2vSpacingHistogramMode() {
    const VrSpacingHistogram& h = Spacing();
    int best = -1;
    for (int i = 0; i < h.used; ++i)
        if (best < 0 || h.count[i] > h.count[best]) best = i;
    return best < 0 ? 0 : h.value[best];
}

int r2vSpacingHistogramBins() { return Spacing().used; }

// ---- Orthogonal and grid snap ----------------------------------------------------------

int r2vGridSnapLine(VrRecord* line, std::int32_t s, double gridTolerance, int gridUseWidth,
                    std::int32_t ox, std::int32_t oy, std::int16_t fdx, std::int16_t fdy) {
    // A spacing of zero would divide by zero below.
    if (s <= 0) return 0;
    const double t = double(Tolerance(line, gridUseWidth, gridTolerance)) * VR_EXT_SCALE;
    VrLinkBody& l = line->link;
    // The distance from the line's middle to the frame's line through the origin has no sign; the
    // side is settled further down.
    const double dist =
        std::sqrt(static_cast<double>(Dist2_point_line(l.cx, l.cy, ox, oy, fdx, fdy)));
    // Finds the nearer parallel within the tolerance. With spacing 100, distance 290 and tolerance
    // 15, n is 2 and the remainder 90; as 100 - 90 is under 15, n becomes 3. A distance of 250
    // fits neither parallel and the line stays put.
    double n = std::trunc(dist / s);
    const double rem = dist - n * s;
    if (std::fabs(rem) < t) {
        // this parallel
    } else if (s - std::fabs(rem) < t) {
        n += 1;
    } else {
        return 0;
    }
    // f and g are the x and y parts of a step of n spacings at right angles to the line. They use
    // the line's own direction, so the caller must have snapped it to the frame first.
    double f = double(l.dy) * s * n / 32767.0;
    double g = double(l.dx) * s * n / 32767.0;
    // The distance was unsigned, so the step is turned round for a line on the other side of the
    // origin; otherwise it would land on the mirrored parallel.
    if (Point_left_of_line(l.cx, l.cy, ox - fdx, oy - fdy, ox + fdx, oy + fdy)) {
        f = -f;
        g = -g;
    }
    // The new middle is measured from the origin, so besides moving sideways it slides along the
    // line to the point of the parallel nearest the origin. The ends x1 to y2 are not touched
    // here.
    l.cx = static_cast<std::int32_t>(std::trunc(double(ox) - Nearest(f)));
    l.cy = static_cast<std::int32_t>(std::trunc(double(oy) + Nearest(g)));
    return 1;
}

// Counts in spare how many partners a line has at its frame's spacing, up to two. A frame without
// a spacing gets one from the distances between its lines. Only spare and the frame's spacing are
// written; the lines keep their positions.
void r2vRectifyPairs(r2vRectifyList* list, G_POINT* vertices, int gridUseWidth,
                     double gridTolerance) {
    if (!list || !vertices) return;
    // The floor of 10 pixels matters only when the width isn't used, and a third of the point
    // count still caps it.
    if (gridTolerance < 10) gridTolerance = 10;
    for (int i = 0; i < list->count; ++i) {
        VrRecord* r = list->items[i].record;
        const int k = list->items[i].frame;
        if (r->spare >= 2) continue;
        G_POINT& param = vertices[2 * k + 1];
        std::int32_t s = static_cast<std::int32_t>(std::trunc(VR_EXT_SCALE * param.y));
        const double t = double(Tolerance(r, gridUseWidth, gridTolerance)) * VR_EXT_SCALE;
        if (s == 0) {
            r2vSpacingHistogramAdd(0, 0);
            // Distances run from one overlapping line to the next in list order, not all from the
            // first. Parallels listed at 0, 100 and 200 thus give 100 twice instead of 100 and
            // 200.
            VrRecord* prev = r;
            for (int j = i + 1; j < list->count; ++j) {
                VrRecord* other = list->items[j].record;
                if (list->items[j].frame != k || other->spare >= 2) continue;
                if (!V_Segments_overlap(prev, other)) continue;
                const double d = std::sqrt(V_Dist2_to_record(prev->link.cx, prev->link.cy, other));
                r2vSpacingHistogramAdd(static_cast<std::int32_t>(std::trunc(d)),
                                       static_cast<std::int32_t>(std::trunc(t)));
                prev = other;
            }
            // The result is stored in the frame's vertex, so later lines of the same frame reuse
            // it. If it comes to zero there, the next line derives it again.
            s = r2vSpacingHistogramMode();
            param.y = s / VR_EXT_UNIT;  // whole pixels for the caller
        }
        // No spacing found: lines lying on each other are no pair.
        if (s <= 0) continue;
        // Starting at i + 1 visits a pair once, and a line stops taking partners as soon as spare
        // reaches 2.
        for (int j = i + 1; j < list->count && r->spare < 2; ++j) {
            VrRecord* other = list->items[j].record;
            if (list->items[j].frame != k || other->spare >= 2) continue;
            if (!V_Segments_overlap(r, other)) continue;
            const double d = std::sqrt(V_Dist2_to_record(r->link.cx, r->link.cy, other));
            if (std::fabs(d - s) < t) {
                ++r->spare;
                ++other->spare;
            }
        }
    }
}

// Turns each free straight line to the frame that needs the smallest sideways shift, then aligns
// it with that frame's grid. Lines whose frame has no known origin must wait until the scan has
// collected them, because their spacing comes from comparing them.
void r2vOrthoSnap(double orthoTolerance, int orthoUseWidth, double gridTolerance, int gridUseWidth,
                  G_PGON* rectifyInfo, int rectify) {
    Frame frames[R2V_MAX_FRAME_VERTICES / 2];
    const int frameCount = ReadFrames(rectifyInfo, frames);
    if (frameCount == 0) return;
    r2vRectifyList list;
    V_Begin_scan((1u << VR_LINK) | (1u << VR_LINE), 0);
    while (VrRecord* r = V_Next_record()) {
        // Owned lines are left out, as are lines without a regression and those of style 255,
        // which r2vSplitDashedOwner gives to an owner it has replaced by pieces.
        if (HasOwner(r) || !r->link.reg || r->lineStyle == 255) continue;
        const std::int32_t points = PointCount(r);
        const std::int32_t t = Tolerance(r, orthoUseWidth, orthoTolerance);
        const double theta = std::atan2(double(r->link.dy), double(r->link.dx));
        int best = -1;
        long bestH = 0;
        for (int k = 0; k < frameCount; ++k) {
            // A line has no forward sense, so the angle difference is folded to 0 up to a quarter
            // turn. Frame 0 against a line at 3.1 radians gives 3.1 - pi, about 0.04, and not
            // nearly half a turn.
            double d = std::fabs(frames[k].angle - theta);
            if (d > M_PI) d -= M_PI;
            if (d > M_PI / 2) d -= M_PI;
            d = std::fabs(d);
            // Sideways shift of the line's far end in whole pixels: 100 points at 0.05 radians
            // give 4.998, truncated to 4. Frames that tie after truncation go to the earlier one.
            const long h = std::labs(static_cast<long>(std::trunc(std::sin(d) * points)));
            if (h > t || d >= kMaxSnapAngle) continue;
            if (best < 0 || h < bestH) {
                best = k;
                bestH = h;
            }
        }
        if (best < 0) continue;
        const Frame& f = frames[best];
        r->link.dx = f.dx;
        r->link.dy = f.dy;
        r->type |= R2V_DIRECTION_SNAPPED;
        // A negative origin x marks a frame whose grid position is unknown. Such a line gets the
        // direction now and is only paired later.
        if (rectify && f.originX < 0) {
            r2vRectifyListAdd(&list, r, best);
        } else {
            // With a spacing of zero the line keeps its place and only its direction has changed.
            const std::int32_t s = static_cast<std::int32_t>(std::trunc(VR_EXT_SCALE * f.spacing));
            if (s > 0)
                r2vGridSnapLine(r, s, gridTolerance, gridUseWidth,
                                static_cast<std::int32_t>(Nearest(VR_EXT_SCALE * f.originX)),
                                static_cast<std::int32_t>(Nearest(VR_EXT_SCALE * f.originY)), f.dx,
                                f.dy);
        }
    }
    V_End_scan();
    if (rectify) r2vRectifyPairs(&list, rectifyInfo->vertlst, gridUseWidth, gridTolerance);
    r2vRectifyListFree(&list);
}

// ---- Arcs between horizontal and vertical lines ----------------------------------------

namespace {

// Classes of an arc end by its place on the circle (y grows downwards).
enum : int { kNone = 0, kEast = 1, kWest = 2, kNorth = 4, kSouth = 8 };

// Where an end lies on its circle: west when the centre is to its right, east when to
// its left, north when below it, south when above it; near the axis through the centre.
int ClassifyEnd(std::int32_t x, std::int32_t y, const VrLinkBody& l) {
    // Half the radius as the limit allows about 30 degrees either side of an axis, since the sine
    // of 30 degrees is 0.5. An end at 45 degrees belongs to no side and its arc isn't snapped.
    const std::int64_t vx = std::int64_t(l.cx) - x, vy = std::int64_t(l.cy) - y,
                       half = l.radius / 2;
    if (vx > 0 && std::llabs(vy) < half) return kWest;
    if (vx < 0 && std::llabs(vy) < half) return kEast;
    if (vy > 0 && std::llabs(vx) < half) return kNorth;
    if (vy < 0 && std::llabs(vx) < half) return kSouth;
    return kNone;
}

// The first straight reference (types 1 and 5) of the junction whose direction is
// exactly vertical (`vertical`) or horizontal.
VrRecord* AxisLineAt(VrRecord* junction, bool vertical) {
    // A node has exactly two references and a blob counts its own; any other record type yields no
    // line.
    const unsigned jt = vrType(junction);
    const int count = jt == VR_NODE ? 2 : jt == VR_BLOB ? junction->junc.refCount : 0;
    for (int i = 0; i < count; ++i) {
        VrRecord* ref = V_Get_topo_ref(junction, static_cast<std::int16_t>(i));
        if (!ref) continue;
        const unsigned t = vrType(ref);
        if (t != VR_LINK && t != VR_LINE) continue;
        // The test is exact, so a line one unit off the axis doesn't count. Lines turned to an
        // axis by the orthogonal snap beforehand can pass it.
        if (vertical ? ref->link.dx == 0 : ref->link.dy == 0) return ref;
    }
    return nullptr;
}

// Replaces the regression by one built from points on the moved circle, so that it agrees with the
// new centre and radius. Centre (100, 80) with radius 20 gives (80, 80), (120, 80) and twice (100,
// 100).
void RefitCircle(VrRecord* r) {
    VrLinkBody& l = r->link;
    if (!l.reg) l.reg = V_Create_regres();
    // Whole pixels, each value truncated on its own.
    const std::int32_t cx = l.cx / VR_EXT_UNIT, cy = l.cy / VR_EXT_UNIT,
                       rad = l.radius / VR_EXT_UNIT;
    struct P {
        std::int32_t x, y;
        std::uint16_t w;
    };
    // The fourth point repeats the third: the weights must sum to 32767.
    const P pts[4] = {
        {cx - rad, cy, 8191}, {cx + rad, cy, 8191}, {cx, cy + rad, 8191}, {cx, cy + rad, 8194}};
    regres sum{};
    for (const P& p : pts) {
        regres one;
        V_Regres_weighted_point(static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y),
                                p.w, &one);
        V_Regres_add(&sum, &one, &sum);
    }
    *l.reg = sum;
}

// Moves the centre so that the arc touches the lines at its ends. Opposite ends on two parallel
// lines fix one centre coordinate and the radius; a quarter arc keeps its radius and moves in both
// directions. Returns false with the arc unchanged when an end, a junction or a line doesn't fit.
bool SnapArc(VrRecord* r) {
    VrLinkBody& l = r->link;
    if (!l.start || !l.end) return false;
    const int a = ClassifyEnd(l.x1, l.y1, l), b = ClassifyEnd(l.x2, l.y2, l);
    VrRecord* ja = l.start;
    VrRecord* jb = l.end;
    if ((a == kWest && b == kEast) || (a == kEast && b == kWest)) {
        VrRecord* v1 = AxisLineAt(a == kWest ? ja : jb, true);
        VrRecord* v2 = AxisLineAt(a == kWest ? jb : ja, true);
        if (!v1 || !v2) return false;
        // Verticals at x 100 and 160 put the centre at 130 with radius 30. The centre's y stays,
        // as two verticals say nothing about it.
        l.cx = static_cast<std::int32_t>((std::int64_t(v1->link.cx) + v2->link.cx) / 2);
        l.radius = static_cast<std::int32_t>(std::llabs(std::int64_t(l.cx) - v1->link.cx));
        return true;
    }
    if ((a == kSouth && b == kNorth) || (a == kNorth && b == kSouth)) {
        VrRecord* h1 = AxisLineAt(a == kNorth ? ja : jb, false);
        VrRecord* h2 = AxisLineAt(a == kNorth ? jb : ja, false);
        if (!h1 || !h2) return false;
        l.cy = static_cast<std::int32_t>((std::int64_t(h1->link.cy) + h2->link.cy) / 2);
        l.radius = static_cast<std::int32_t>(std::llabs(std::int64_t(l.cy) - h1->link.cy));
        return true;
    }
    // Quarter arcs are accepted in one sense only: west, south, east, north and back to west,
    // which is counterclockwise on the screen.
    const bool mixed = (a == kSouth && b == kEast) || (a == kNorth && b == kWest) ||
                       (a == kEast && b == kNorth) || (a == kWest && b == kSouth);
    if (!mixed) return false;
    // At its east or west point a circle runs vertically, so that end is the one that meets the
    // vertical line.
    const bool startOnVertical = a == kEast || a == kWest;
    VrRecord* v = AxisLineAt(startOnVertical ? ja : jb, true);
    VrRecord* h = AxisLineAt(startOnVertical ? jb : ja, false);
    if (!v || !h) return false;
    // The centre keeps its side of each line. Where the lines run on past the arc (a
    // fillet in the inner corner of a tee, both lines' middles level with the corner),
    // where one line's middle lies against the other tells nothing, and the arc came
    // back about the mirrored centre, the long way round.
    l.cx = l.cx < v->link.cx ? v->link.cx - l.radius : v->link.cx + l.radius;
    // A centre above the line stays above it: with the line at y 200, centre 150 and radius 45,
    // the new centre is at 155.
    l.cy = l.cy > h->link.cy ? h->link.cy + l.radius : h->link.cy - l.radius;
    return true;
}

}  // namespace

// The regression is rebuilt only for arcs that SnapArc moved. Owned arcs are skipped.
void r2vSnapArcsToLines() {
    V_Begin_scan(vrTypeMask(VR_LINK_ARC) | vrTypeMask(VR_LINK_CIRCLE) | vrTypeMask(VR_LINE_ARC) |
                     vrTypeMask(VR_LINE_CIRCLE),
                 0);
    while (VrRecord* r = V_Next_record())
        if (!HasOwner(r) && SnapArc(r)) RefitCircle(r);
    V_End_scan();
}

// ---- Promotion of aligned segments ---------------------------------------------------

namespace {

// Limit for the owned links at one blob, and separately for their owners.
constexpr int kPromoteLimit = 1024;

[[noreturn]] void PromoteOverflow(const char* message) {
    VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_INTERNAL, message, nullptr, 0);
    throw VrAbort(VR_LEVEL_FATAL, VR_ERR_INTERNAL, message);
}

// Retypes a record inside the object that holds it.
void RetypeInPlace(VrRecord* r, std::uint16_t type) {
    // The current object is switched for the call and then put back, so the scan in the caller
    // goes on as before.
    VrObject* saved = V_Get_current_object();
    if (r->holder) V_Set_current_object(r->holder);
    V_Change_record_type(r, type);
    V_Set_current_object(saved);
}

int JunctionRefCount(VrRecord* j) { return vrType(j) == VR_NODE ? 2 : j->junc.refCount; }

// Counts repeats, because a line that closes at a junction is listed there twice.
int CountRefs(VrRecord* junction, const VrRecord* ref) {
    int n = 0;
    const int count = JunctionRefCount(junction);
    for (int i = 0; i < count; ++i)
        if (V_Get_topo_ref(junction, static_cast<std::int16_t>(i)) == ref) ++n;
    return n;
}

// Turns an arc that almost meets itself into a circle. The angle from start to end, brought into 0
// to 2 pi, is the part the arc leaves open, and its length decides: radius 400 with an opening of
// 0.2 radians gives 80 and closes, while 0.3 gives 120 and stays an arc.
void CloseNearlyFullArcs() {
    V_Begin_scan(vrTypeMask(VR_LINE_ARC), 0);
    while (VrRecord* r = V_Next_record()) {
        VrLinkBody& l = r->link;
        double a = std::atan2(double(l.y2 - l.cy), double(l.x2 - l.cx)) -
                   std::atan2(double(l.y1 - l.cy), double(l.x1 - l.cx));
        if (a < 0) a += 2 * M_PI;
        if (double(l.radius) * a > 100) continue;
        RetypeInPlace(r, VR_LINE_CIRCLE);
        l.x2 = l.x1;
        l.y2 = l.y1;
        // Start and end now share a junction, which the later steps read as a closed line needing
        // two references there.
        l.end = l.start;
    }
    V_End_scan();
}

// A node has room for two references only, while promotion may add more. Turning nodes into blobs
// first also lets the blob scan that follows reach them.
void NodesToBlobs() {
    V_Begin_scan(VR_MASK_NODES, 0);
    while (VrRecord* r = V_Next_record()) {
        VrObject* saved = V_Get_current_object();
        if (r->holder) V_Set_current_object(r->holder);
        V_Node_to_blob(r);
        V_Set_current_object(saved);
        r->junc.pntlength = 0;
    }
    V_End_scan();
}

// Swaps the owned links at a blob for their owners. The links are collected before any is removed,
// because removal changes the reference list being walked.
void PromoteAtBlob(VrRecord* blob) {
    std::vector<VrRecord*> links, owners;
    const int count = JunctionRefCount(blob);
    for (int i = 0; i < count; ++i) {
        VrRecord* ref = V_Get_topo_ref(blob, static_cast<std::int16_t>(i));
        if (!ref || !vrIsLinkOrLineType(vrType(ref)) || !ref->link.owners[0]) continue;
        // A link that closes at this blob shows up twice but must be handled once.
        if (std::find(links.begin(), links.end(), ref) != links.end()) continue;
        if (int(links.size()) == kPromoteLimit)
            PromoteOverflow("promote alignments line list overflow");
        links.push_back(ref);
    }
    for (VrRecord* link : links) {
        V_Remove_topo_references(blob, link);
        for (VrRecord* owner : link->link.owners) {
            if (!owner) break;
            if (std::find(owners.begin(), owners.end(), owner) != owners.end()) continue;
            if (int(owners.size()) == kPromoteLimit)
                PromoteOverflow("promote alignments owner list overflow");
            owners.push_back(owner);
        }
    }
    for (VrRecord* owner : owners) {
        // An owner ending here takes one reference, and one running through takes two, as if it
        // arrived and left. Two dashes of one owner meeting in its middle are thus replaced by two
        // references to that owner.
        const bool atStart = owner->link.start == blob, atEnd = owner->link.end == blob;
        V_Add_topo_ref(blob, owner);
        if (atStart == atEnd) V_Add_topo_ref(blob, owner);  // closed here, or passing through
    }
}

// Restores the count of references an owner must have at its end blobs: two where it closes on
// itself, otherwise one at each end. A wrong count is cleared and written anew, so running it
// twice changes nothing more.
void FixOwnerReferences() {
    V_Begin_scan(VR_MASK_OWNERS, 0);
    while (VrRecord* r = V_Next_record()) {
        VrRecord* s = r->link.start;
        VrRecord* e = r->link.end;
        auto fix = [r](VrRecord* junction, int wanted) {
            if (!junction || vrType(junction) != VR_BLOB || CountRefs(junction, r) == wanted)
                return;
            V_Remove_topo_references(junction, r);
            for (int i = 0; i < wanted; ++i) V_Add_topo_ref(junction, r);
        };
        if (s == e) {
            fix(s, 2);
        } else {
            fix(s, 1);
            fix(e, 1);
        }
    }
    V_End_scan();
}

}  // namespace

// Nearly full arcs close first, so the blobs already see them as closed. Blob references move
// before the dash step deletes the members that name the owners. Retyping comes last, because the
// dash code and the reference repair find owners by their line types.
void r2vPromoteAlignments(int dashPatterns) {
    CloseNearlyFullArcs();
    NodesToBlobs();
    V_Begin_scan(VR_MASK_BLOBS, 0);
    while (VrRecord* blob = V_Next_record()) PromoteAtBlob(blob);
    V_End_scan();
    r2vDashPatterns(dashPatterns);
    FixOwnerReferences();
    V_Reset_and_retype(VR_LINE, VR_LINK);
    V_Reset_and_retype(VR_LINE_ARCCAND, VR_LINK_ARCCAND);
    V_Reset_and_retype(VR_LINE_ARC, VR_LINK_ARC);
    V_Reset_and_retype(VR_LINE_CIRCLE, VR_LINK_CIRCLE);
}

// ---- Dash analysis -------------------------------------------------------------------------

int r2vMemberListAdd(r2vMemberList* list, const r2vDashMember& member) {
    // Grows like the rectify list: on a failed allocation it returns 0 and the entries so far stay
    // valid.
    if (list->count == list->capacity) {
        const int capacity = list->capacity + kListStep;
        auto* items =
            static_cast<r2vDashMember*>(vrWorkCalloc(std::size_t(capacity), sizeof(r2vDashMember)));
        if (!items) return 0;
        if (list->count)
            std::memcpy(items, list->items, std::size_t(list->count) * sizeof(r2vDashMember));
        vrWorkFree(list->items);
        list->items = items;
        list->capacity = capacity;
    }
    list->items[list->count++] = member;
    return 1;
}

void r2vMemberListFree(r2vMemberList* list) {
    vrWorkFree(list->items);
    *list = r2vMemberList{};
}

// Deletes the members of every owner, whether or not patterns are wanted; the flag only decides if
// their ends are kept for analysis first.
void r2vDashPatterns(int dashPatterns) {
    // One pass gathers the owned records by owner in the order the owners first appear;
    // each owner's members stay in scan order.
    std::vector<VrRecord*> owners;
    std::vector<std::vector<VrRecord*>> members;
    V_Begin_scan(VR_MASK_LINKS_AND_LINES, 0);
    while (VrRecord* r = V_Next_record()) {
        // Only the first owner counts, so a member with several owners is measured for one of them
        // and deleted once.
        VrRecord* owner = r->link.owners[0];
        if (!owner) continue;
        auto it = std::find(owners.begin(), owners.end(), owner);
        if (it == owners.end()) {
            owners.push_back(owner);
            members.emplace_back();
            it = owners.end() - 1;
        }
        members[std::size_t(it - owners.begin())].push_back(r);
    }
    V_End_scan();
    r2vMemberList list;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        for (VrRecord* r : members[i]) {
            if (dashPatterns) {
                // The ends are copied out because the record is deleted right after.
                const VrLinkBody& l = r->link;
                r2vMemberListAdd(&list, r2vDashMember{l.x1, l.y1, l.x2, l.y2, 0, 0, 0});
            }
            V_Delete_record(r);
        }
        if (dashPatterns && list.count) r2vFindDashPattern(&list, owners[i]);
        // Only the count is reset, so the next owner reuses the memory.
        list.count = 0;
    }
    r2vMemberListFree(&list);
}

namespace {

// Differs from Nearest on negative halves: -2.5 becomes -2 here and -3 there.
double RoundHalfUp(double x) { return std::floor(x + 0.5); }

// Any owner type other than VR_LINE is measured and ordered as a circle.
bool IsStraightOwner(const VrRecord* owner) { return vrType(owner) == VR_LINE; }

// The angle of a point about the owner's centre, y upwards.
double AngleAbout(const VrRecord* owner, double x, double y) {
    return std::atan2(double(owner->link.cy) - y, x - double(owner->link.cx));
}

// The length along the owner's circle between two points, by the shorter way round.
std::int32_t CircleLength(const VrRecord* owner, double px, double py, double qx, double qy) {
    // The difference is folded into half a turn either way. Angles 3.0 and -3.0 differ by 6.0,
    // which folds to about -0.283, so radius 1000 gives a length of 283.
    double d = AngleAbout(owner, px, py) - AngleAbout(owner, qx, qy);
    while (d > M_PI) d -= 2 * M_PI;
    while (d < -M_PI) d += 2 * M_PI;
    return static_cast<std::int32_t>(std::fabs(Nearest(double(owner->link.radius) * d)));
}

std::int32_t Length(const VrRecord* owner, std::int32_t px, std::int32_t py, std::int32_t qx,
                    std::int32_t qy) {
    if (IsStraightOwner(owner))
        return static_cast<std::int32_t>(RoundHalfUp(std::hypot(double(qx - px), double(qy - py))));
    return CircleLength(owner, px, py, qx, qy);
}

void Turn(r2vDashMember& m) {
    std::swap(m.x1, m.x2);
    std::swap(m.y1, m.y2);
}

// Sorts members along the axis on which the whole group extends further, after turning each to run
// in the growing direction. Gaps can then be measured from one member's end to the next one's
// start.
void OrderStraight(r2vMemberList* list) {
    r2vDashMember* m = list->items;
    const int n = list->count;
    std::int32_t minx = m[0].x1, maxx = minx, miny = m[0].y1, maxy = miny;
    for (int i = 0; i < n; ++i) {
        minx = std::min({minx, m[i].x1, m[i].x2});
        maxx = std::max({maxx, m[i].x1, m[i].x2});
        miny = std::min({miny, m[i].y1, m[i].y2});
        maxy = std::max({maxy, m[i].y1, m[i].y2});
    }
    const bool alongY = maxx - minx < maxy - miny;
    auto start = [alongY](const r2vDashMember& a) { return alongY ? a.y1 : a.x1; };
    auto end = [alongY](const r2vDashMember& a) { return alongY ? a.y2 : a.x2; };
    for (int i = 0; i < n; ++i)
        if (start(m[i]) > end(m[i])) Turn(m[i]);
    for (int i = 0; i < n; ++i) {
        int best = i;
        for (int j = i + 1; j < n; ++j)
            if (start(m[j]) < start(m[best])) best = j;
        if (best != i) std::swap(m[i], m[best]);
    }
}

// Puts the member that touches the owner's start first, if one matches it exactly, then keeps
// appending the member with the nearest free end. There is no sorting by angle, so a group that
// crosses the angle jump at half a turn stays in order.
void OrderCircular(r2vMemberList* list, const VrRecord* owner) {
    r2vDashMember* m = list->items;
    const int n = list->count;
    for (int i = 0; i < n; ++i) {
        const bool endMatches = m[i].x2 == owner->link.x1 && m[i].y2 == owner->link.y1;
        const bool startMatches = m[i].x1 == owner->link.x1 && m[i].y1 == owner->link.y1;
        if (!endMatches && !startMatches) continue;
        if (endMatches) Turn(m[i]);
        std::swap(m[0], m[i]);
        break;
    }
    for (int j = 0; j + 1 < n; ++j) {
        int next = -1;
        bool turn = false;
        long double best = 0;
        for (int k = j + 1; k < n; ++k) {
            const long double ds = Dist2_points(m[j].x2, m[j].y2, m[k].x1, m[k].y1);
            const long double de = Dist2_points(m[j].x2, m[j].y2, m[k].x2, m[k].y2);
            // The far end is nearer, so the member must be reversed to continue the chain.
            if (de < ds && (next < 0 || de < best)) {
                next = k, turn = true, best = de;
            } else if (next < 0 || ds < best) {
                next = k, turn = false, best = ds;
            }
        }
        // The turn has to come before the swap, while the index still points at the chosen member.
        if (turn) Turn(m[next]);
        std::swap(m[j + 1], m[next]);
    }
}

// The ratios reject lengths that pass one by one: a dash of 60 needs a gap of at least 10 and at
// most 120.
bool DashLike(std::int32_t dash, std::int32_t gap) {
    return dash >= 10 && dash <= 250 && gap >= 5 && gap <= 125 && dash <= 6 * gap &&
           gap <= 2 * dash;
}

}  // namespace

// Orders the members, measures dashes and gaps, and looks for the longest run of similar ones.
// Returns 1 when at least three make a pattern, after handing their mean lengths to
// r2vSplitDashedOwner, and 0 otherwise.
int r2vFindDashPattern(r2vMemberList* list, VrRecord* owner) {
    if (!list || list->count < 3) return 0;
    r2vDashMember* m = list->items;
    const int n = list->count;
    if (IsStraightOwner(owner))
        OrderStraight(list);
    else
        OrderCircular(list, owner);
    for (int i = 0; i < n; ++i) {
        m[i].dash = Length(owner, m[i].x1, m[i].y1, m[i].x2, m[i].y2);
        // The last member has nothing after it and gets gap 0, so it can end a run but not begin a
        // pattern.
        m[i].gap = i + 1 < n ? Length(owner, m[i].x2, m[i].y2, m[i + 1].x1, m[i + 1].y1) : 0;
        m[i].run = 0;
    }
    int runStart = 0, runCount = 0, bestStart = 0, bestCount = 0;
    bool broken = true;
    std::int32_t dlo = 0, dhi = -1, glo = 0, ghi = -1;
    auto close = [&]() {
        for (int k = runStart; k < runStart + runCount; ++k) m[k].run = runCount;
        if (runCount > bestCount) bestStart = runStart, bestCount = runCount;
    };
    for (int i = 0; i < n; ++i) {
        // A member joins when its dash fits the range set by the run's first member. If the gap
        // after it doesn't fit, the member still belongs, but the run ends with it.
        if (runCount > 0 && !broken && m[i].dash >= dlo && m[i].dash <= dhi) {
            ++runCount;
            if (m[i].gap < glo || m[i].gap > ghi) broken = true;
            continue;
        }
        if (runCount > 0) close();
        runStart = i;
        runCount = 1;
        // A first member that isn't dash-like stays a run of one, as nothing can join a broken
        // run.
        broken = !DashLike(m[i].dash, m[i].gap);
        // The spread is half the value, at most 20. A first dash of 60 with gap 20 accepts dashes
        // from 40 to 80 and gaps from 10 to 30.
        const std::int32_t dw = std::min(m[i].dash / 2, 20), gw = std::min(m[i].gap / 2, 20);
        dlo = m[i].dash - dw, dhi = m[i].dash + dw;
        glo = m[i].gap - gw, ghi = m[i].gap + gw;
    }
    if (runCount > 0) close();
    if (bestCount < 3) return 0;
    std::int64_t dashes = 0, gaps = 0;
    for (int k = bestStart; k < bestStart + bestCount; ++k) dashes += m[k].dash, gaps += m[k].gap;
    // The gap after the run's last dash leads out of the pattern, so it's taken off. Gaps 20, 20
    // and 90 after three dashes give a mean of (130 - 90) / 2 = 20.
    gaps -= m[bestStart + bestCount - 1].gap;
    r2vSplitDashedOwner(list, static_cast<std::int32_t>(dashes / bestCount),
                        static_cast<std::int32_t>(gaps / (bestCount - 1)), owner);
    return 1;
}

namespace {

struct Walk {
    const VrRecord* owner;
    double sense;   // +1 when the members run the way angles grow (circular owners)
    double ux, uy;  // the member order's direction (straight owners)
};

// Moves q along the owner by e pixels, away from p (direction +1) or towards it (-1).
void MoveAlong(const Walk& w, std::int32_t px, std::int32_t py, std::int32_t& qx, std::int32_t& qy,
               double e, int direction) {
    const VrLinkBody& o = w.owner->link;
    if (IsStraightOwner(w.owner)) {
        double dx = double(qx - px), dy = double(qy - py);
        // On a straight owner the direction is taken from p to q. On a circle p plays no part and
        // the walk's sense decides.
        const double len = std::hypot(dx, dy);
        // A zero step base: follow the members' own order.
        if (len == 0)
            dx = w.ux, dy = w.uy;
        else
            dx /= len, dy /= len;
        qx = static_cast<std::int32_t>(Nearest(qx + dx * e * direction));
        qy = static_cast<std::int32_t>(Nearest(qy + dy * e * direction));
        return;
    }
    if (o.radius <= 0) return;
    // A length e along the circle is e / radius in angle: 100 on radius 1000 turns by 0.1. Both
    // coordinates are computed anew from the angle, so q ends up on the owner's circle even if it
    // lay beside it.
    const double phi = e / o.radius * direction * w.sense + AngleAbout(w.owner, qx, qy);
    qy = static_cast<std::int32_t>(o.cy - Nearest(o.radius * std::sin(phi)));
    qx = static_cast<std::int32_t>(o.cx + Nearest(o.radius * std::cos(phi)));
}

// Creates a link for one stretch of the owner, taking over its width and, for arcs, its centre and
// radius. A stretch without length creates nothing, so callers needn't test for one at the
// borders.
void Piece(const VrRecord* owner, std::int32_t ax, std::int32_t ay, std::int32_t bx,
           std::int32_t by, int dashed) {
    if (ax == bx && ay == by) return;
    const unsigned ot = vrType(owner);
    const std::uint16_t type = ot == VR_LINE_ARC      ? VR_LINK_ARC
                               : ot == VR_LINE_CIRCLE ? VR_LINK_CIRCLE
                                                      : VR_LINK;
    VrRecord* p = V_Create_record(type);
    VrLinkBody& l = p->link;
    l.x1 = ax, l.y1 = ay, l.x2 = bx, l.y2 = by;
    l.width = owner->link.width;
    p->lineStyle = static_cast<std::uint8_t>(dashed ? 1 : 0);
    if (type == VR_LINK) {
        // The sum is made in 64 bits, as two large coordinates could overflow 32.
        l.cx = static_cast<std::int32_t>((std::int64_t(ax) + bx) / 2);
        l.cy = static_cast<std::int32_t>((std::int64_t(ay) + by) / 2);
        Unit_direction(ax - bx, ay - by, &l.dx, &l.dy);
    } else {
        l.cx = owner->link.cx;
        l.cy = owner->link.cy;
        l.radius = owner->link.radius;
    }
    V_Link_record(p);
}

}  // namespace

// If no member is much longer than the mean dash, the owner stays whole and becomes dashed.
// Otherwise it's a mixed line, and alternating solid and dashed links take its place.
void r2vSplitDashedOwner(r2vMemberList* list, std::int32_t meanDash, std::int32_t meanGap,
                         VrRecord* owner) {
    r2vDashMember* m = list->items;
    const int n = list->count;
    // A mean dash of 60 gives t = 40, so lengths from 20 to 100 count as dashes, and anything
    // above 100 is a solid stretch.
    const std::int32_t t = static_cast<std::int32_t>(Nearest(0.66 * meanDash));
    const std::int32_t lo = meanDash - t, hi = meanDash + t;
    bool anyLong = false;
    for (int i = 0; i < n; ++i) {
        if (m[i].dash > hi) anyLong = true;
        if (m[i].dash >= lo && m[i].dash <= hi) m[i].run = -std::abs(m[i].run);
    }
    auto isDash = [&](int i) { return m[i].dash >= lo && m[i].dash <= hi; };
    if (!anyLong) {
        owner->lineStyle = 1;
        return;
    }
    Walk w{owner, 1.0, 0, 0};
    {
        const double dx = double(m[n - 1].x2 - m[0].x1), dy = double(m[n - 1].y2 - m[0].y1);
        const double len = std::hypot(dx, dy);
        if (len > 0) w.ux = dx / len, w.uy = dy / len;
        if (!IsStraightOwner(owner)) {
            // The first member, already turned into list order, shows which way round the circle
            // the list runs.
            double d = AngleAbout(owner, m[0].x2, m[0].y2) - AngleAbout(owner, m[0].x1, m[0].y1);
            while (d > M_PI) d -= 2 * M_PI;
            while (d < -M_PI) d += 2 * M_PI;
            w.sense = d < 0 ? -1.0 : 1.0;
        }
    }
    // A border between solid and dashed moves by one dash and gap at most, 80 for means of 60 and
    // 20.
    const double cap = double(meanDash) + meanGap;
    std::int32_t cx = m[0].x1, cy = m[0].y1;
    int i = 0;
    for (;;) {
        // The solid piece starts where the previous dashed one ended, which leaves no hole between
        // them.
        const std::int32_t sx = cx, sy = cy;
        while (i < n && !isDash(i)) ++i;
        if (i == n) break;
        cx = m[i].x1, cy = m[i].y1;
        // The dashed stretch begins inside the member before it, since the solid line's end also
        // serves as a dash. After a solid member of 300 and a gap of 20, e is 320, cut to 80: the
        // gap plus 60 of the solid line. Short members are added up further back until a dash
        // length is reached.
        double e = i > 0 ? double(m[i - 1].dash) + m[i - 1].gap : 0;
        for (int k = i - 2; e < lo && k >= 0; --k) e += double(m[k].gap) + m[k].dash;
        e = std::min(e, cap);
        if (e > 0) MoveAlong(w, sx, sy, cx, cy, e, -1);
        Piece(owner, sx, sy, cx, cy, 0);
        const std::int32_t dsx = cx, dsy = cy;
        while (i < n && isDash(i)) ++i;
        cx = m[i - 1].x2, cy = m[i - 1].y2;
        e = 0;
        // The same on the far side: the dashed stretch reaches over the next gap into the member
        // that follows. After the last member the loop doesn't run and the border stays at its
        // end.
        for (int k = i; k < n; ++k) {
            e += double(m[k - 1].gap) + m[k].dash;
            if (e >= lo) break;
        }
        e = std::min(e, cap);
        if (e > 0) MoveAlong(w, dsx, dsy, cx, cy, e, +1);
        Piece(owner, dsx, dsy, cx, cy, 1);
    }
    // Whatever follows the last dashed stretch is solid; nothing is added if that stretch already
    // reached the end.
    if (cx != m[n - 1].x2 || cy != m[n - 1].y2) Piece(owner, cx, cy, m[n - 1].x2, m[n - 1].y2, 0);
    // The owner remains as a record, but style 255 marks it as replaced, and r2vOrthoSnap passes
    // over it.
    owner->lineStyle = 255;
}
