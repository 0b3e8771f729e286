// Object, polyline, segment, speck and window-object picks, and the public selection
// routines with their argument checks.
#include "raster/rselect.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <vector>

#include "raster/rselect_internal.h"

using namespace rselimpl;

namespace rselimpl {

// Selects connected pixels of one colour from a source picture into a destination picture and
// offers this, with line, circle, arc and segment selection, through argument-checking entry
// points. Rows are handled as runs [s, e) with the end left out, which readColourRuns reads and
// putRuns writes. Seed picks go through SelectObjectTPicture, which moves an object out of the
// source as it finds it. Speckle and window-object picks go through selectRunObjects, which labels
// the runs and leaves the source alone. The entry points check their arguments, turn doubles into
// integers and call these routines, or matching ones for the other shapes.
bool readColourRuns(const TPicture* p, int y, int x0, int x1, int colour, RunBuffer& rb,
                    std::vector<Run>& out) {
    out.clear();
    if (x0 > x1) return true;
    // Room for the worst case of alternating pixels: 5 columns hold at most 3 runs, that is 6
    // numbers and the closing -1, and the buffer gets 8.
    rb.buf.resize(static_cast<std::size_t>(x1 - x0) + 4);
    if (GetRunsTPicture(p, y, x0, x1, rb.buf.data()) < 0) return false;
    if (colour) {
        // Runs are clipped to the asked columns, so callers can compare a run's ends with x0 and
        // x1 + 1 to see whether it may continue.
        for (std::size_t i = 0; rb.buf[2 * i] != -1; ++i)
            out.push_back({std::max(rb.buf[2 * i], x0), std::min(rb.buf[2 * i + 1], x1 + 1)});
        return true;
    }
    // For colour 0 the gaps between the runs are collected. With columns 0 to 9 and one run {3,
    // 5}, the result is {0, 3} and {5, 10}.
    int at = x0;
    for (std::size_t i = 0; rb.buf[2 * i] != -1; ++i) {
        const int s = std::max(rb.buf[2 * i], x0);
        if (s > at) out.push_back({at, s});
        at = std::max(at, rb.buf[2 * i + 1]);
    }
    // The gap after the last run; a row without any run gives the whole range here.
    if (at <= x1) out.push_back({at, x1 + 1});
    return true;
}

bool putRuns(TPicture* p, int y, const std::vector<Run>& runs, int colour) {
    // Nothing to write counts as success, and the picture is not touched.
    if (runs.empty()) return true;
    std::vector<std::int32_t> list;
    list.reserve(runs.size() * 2 + 1);
    for (const Run& r : runs) {
        list.push_back(r.s);
        list.push_back(r.e);
    }
    list.push_back(-1);
    return PutRunsTPicture(p, y, list.data(), colour) != 0;
}

}  // namespace rselimpl

std::int64_t isqrt_round(std::int64_t v) {
    if (v <= 0) return 0;
    // The floating-point root is only a first guess, since a large v loses digits as a double; the
    // two loops then settle r as the exact integer floor.
    auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    // Round: r + 1 when v is nearer (r + 1)^2, that is v > r^2 + r.
    return v > r * r + r ? r + 1 : r;
}

int CircleThroughThreePoints(const IntPoint& a, const IntPoint& b, const IntPoint& c, double* cx,
                             double* cy, double* r) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, qx = c.x, qy = c.y;
    // d is four times the signed area of the triangle, so it vanishes for points on one line and
    // for repeated points.
    const double d = 2.0 * (ax * (by - qy) + bx * (qy - ay) + qx * (ay - by));
    // The outputs are left as they were when there is no circle.
    if (std::fabs(d) < 1e-9) return 0;
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = qx * qx + qy * qy;
    *cx = (a2 * (by - qy) + b2 * (qy - ay) + c2 * (ay - by)) / d;
    *cy = (a2 * (qx - bx) + b2 * (ax - qx) + c2 * (bx - ax)) / d;
    *r = std::hypot(ax - *cx, ay - *cy);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Seed pick.

namespace {

// The runs of `colour` in row y that overlap columns a..b, each widened to its true extent
// within the window.
bool runsThrough(const TPicture* p, int y, int a, int b, const IntWindow& w, int colour,
                 RunBuffer& rb, std::vector<Run>& runs, std::vector<Run>& out) {
    // The read starts at just a..b and grows by up to 256 columns at a time, so a short run costs
    // no full-row read. The loop ends because lo and hi only move outwards and stop at the window.
    int lo = a, hi = b;
    for (;;) {
        if (!readColourRuns(p, y, lo, hi, colour, rb, runs)) return false;
        // A run that starts exactly at lo may go on to the left. It matters only if it reaches
        // into a..b (e > a); others met while widening are dropped below.
        if (!runs.empty() && runs.front().s == lo && lo > w.xmin && runs.front().e > a) {
            lo = std::max(w.xmin, lo - 256);
            continue;
        }
        if (!runs.empty() && runs.back().e == hi + 1 && hi < w.xmax && runs.back().s <= b) {
            hi = std::min(w.xmax, hi + 256);
            continue;
        }
        break;
    }
    out.clear();
    // e is one past the last pixel, so e - 1 is compared with a.
    for (const Run& r : runs)
        if (r.e - 1 >= a && r.s <= b) out.push_back(r);
    return true;
}

}  // namespace

// A flood fill by runs with a stack. Pixels taken from the source change colour there, which marks
// them as visited and ends the search. After success the object stays out of the source, and the
// result is 1 even if no seed hit anything.
int SelectObjectTPicture(TPicture* source, TPicture* destination, const IntWindow& w, int colour,
                         const IntPoint* seeds, int count) {
    struct Span {
        int a, b, y;
    };
    std::vector<Span> stack;
    RunBuffer rb;
    std::vector<Run> scratch, runs;
    // Takes the runs out of the source and paints them into the destination.
    auto take = [&](int y) -> bool {
        if (!putRuns(source, y, runs, colour ? 0 : 1)) return false;
        // Source first, then destination. If the second write fails, this row is put back here,
        // because fail() restores only what reached the destination.
        if (!putRuns(destination, y, runs, 1)) {
            putRuns(source, y, runs, colour);
            return false;
        }
        for (const Run& r : runs)
            stack.push_back({std::max(r.s - 1, w.xmin), std::min(r.e, w.xmax), y});
        return true;
    };
    // Undoes the pick by merging the destination back into the source. All its pixels count as
    // taken, so it must hold nothing else when the pick starts.
    auto fail = [&]() {
        if (colour)
            TPictureOrTPicture(source, destination, 1);
        else
            TPictureAndNotTPicture(source, destination, 1);
        return 0;
    };
    for (int i = 0; i < count; ++i) {
        const IntPoint s = seeds[i];
        // Seeds outside the window are passed over without failing the call.
        if (s.x < w.xmin || s.x > w.xmax || s.y < w.ymin || s.y > w.ymax) continue;
        if (!runsThrough(source, s.y, s.x, s.x, w, colour, rb, scratch, runs)) return fail();
        // The seed is on the other colour, or an earlier seed already took its object.
        if (runs.empty()) continue;
        if (!take(s.y)) return fail();
        while (!stack.empty()) {
            const Span sp = stack.back();
            stack.pop_back();
            // Both neighbours are searched, whatever row the span was reached from, so shapes that
            // turn back are followed. Pixels already taken no longer have the colour and are not
            // found twice.
            for (int y : {sp.y - 1, sp.y + 1}) {
                if (y < w.ymin || y > w.ymax) continue;
                if (!runsThrough(source, y, sp.a, sp.b, w, colour, rb, scratch, runs))
                    return fail();
                if (!runs.empty() && !take(y)) return fail();
            }
        }
    }
    return 1;
}

// Picks the objects a polyline joins. The line is drawn into the source as a bridge in the
// object's colour, one seed pick takes everything connected to it, and the bridge pixels are then
// removed from both pictures.
int SelectPolyLineObjectsTPicture(TPicture* source, TPicture* destination, IntWindow w, int colour,
                                  const IntPoint* v, int count) {
    TPicture* work = AllocTPictureLike(source);
    if (!work) return 0;
    // The second condition lets a single point through once, drawn as a line from the point to
    // itself.
    for (int i = 0; i + 1 < count || (count == 1 && i == 0); ++i) {
        const IntPoint a = v[i], b = count == 1 ? v[i] : v[i + 1];
        if (!DrawThinLineTPicture(work, a.x, a.y, b.x, b.y, 1)) {
            FreeTPicture(work);
            return 0;
        }
    }
    // The window is clipped to the picture, since the rows and columns below are read directly
    // from it.
    w.xmin = std::max(w.xmin, 0);
    w.ymin = std::max(w.ymin, 0);
    w.xmax = std::min(w.xmax, TPictureColumns(source) - 1);
    w.ymax = std::min(w.ymax, TPictureRows(source) - 1);
    // The destination serves as a mask here: filled over the window, it cuts the drawn polyline
    // down to the part inside.
    if (w.xmin > w.xmax || w.ymin > w.ymax ||
        !FillRectangleTPicture(destination, w.xmin, w.ymin, w.xmax, w.ymax, 1)) {
        ClearTPicture(destination);
        FreeTPicture(work);
        return 0;
    }
    TPictureAndTPicture(work, destination, 1);
    // A negative x means no seed yet; the clipped window starts at 0 or more, so no real column
    // can be mistaken for it.
    IntPoint seed{-1, -1};
    RunBuffer rb;
    std::vector<Run> runs;
    for (int y = w.ymin; y <= w.ymax && seed.x < 0; ++y) {
        if (!readColourRuns(work, y, w.xmin, w.xmax, 1, rb, runs)) break;
        if (!runs.empty()) seed = {runs.front().s, y};
    }
    // No part of the polyline is inside the window, or a row could not be read.
    if (seed.x < 0) {
        FreeTPicture(work);
        return 0;
    }
    bool ok;
    if (colour) {
        // work first shrinks to the line pixels the source lacks, then those are added to the
        // source. In the other order work would end up empty and the bridge could not be told from
        // the object.
        ok = TPictureAndNotTPicture(work, source, 0) && TPictureOrTPicture(source, work, 0);
        if (ok) ok = SelectObjectTPicture(source, destination, w, colour, &seed, 1) != 0;
        // Needed on failure too: the seed pick then puts the bridge pixels back into the source
        // along with the object.
        TPictureAndNotTPicture(source, work, 0);
        if (ok) TPictureAndNotTPicture(destination, work, 1);
    } else {
        // The mirror case for colour 0: work keeps the line pixels that are set in the source, and
        // these are cleared so that the line is an unbroken bridge of 0 pixels.
        ok = TPictureAndTPicture(work, source, 0) && TPictureAndNotTPicture(source, work, 0);
        if (ok) ok = SelectObjectTPicture(source, destination, w, colour, &seed, 1) != 0;
        TPictureOrTPicture(source, work, 0);
        if (ok) TPictureAndNotTPicture(destination, work, 1);
    }
    FreeTPicture(work);
    if (!ok) return 0;
    // A polyline that touched no object leaves nothing once the bridge is gone, and that counts as
    // no selection.
    return TPictureIsWhite(destination) ? 0 : 1;
}

// ---------------------------------------------------------------------------------------
// Connected objects of a window: labelled run by run, then filtered by size and position.

namespace {

// Says which objects selectRunObjects keeps: lower and upper bound the box extents, keepInRange
// chooses between sizes in and out of that range, and the box must lie within inner in either
// case.
struct RunObjectFilter {
    int lower;
    int upper;
    bool speckle;  // speckle size test, else window-object size test
    bool keepInRange;
    IntWindow inner;
};

// Follows parents up to the root and shortens the path on the way by pointing each visited entry
// at its grandparent.
int findRoot(std::vector<int>& parent, int i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
        parent[static_cast<std::size_t>(i)] =
            parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

// Labels connected runs with union-find in one pass over the rows, gathers a bounding box per
// root, and copies the runs of the accepted roots. It returns 0 when nothing qualifies.
int selectRunObjects(TPicture* source, TPicture* destination, const IntWindow& scan, int colour,
                     const RunObjectFilter& f) {
    struct RowRun {
        int y, s, e;
    };
    std::vector<RowRun> all;
    std::vector<int> parent;
    RunBuffer rb;
    std::vector<Run> runs;
    std::size_t prevBegin = 0, prevEnd = 0;
    for (int y = scan.ymin; y <= scan.ymax; ++y) {
        if (!readColourRuns(source, y, scan.xmin, scan.xmax, colour, rb, runs)) return 0;
        const std::size_t begin = all.size();
        std::size_t p = prevBegin;
        for (const Run& r : runs) {
            // A run's index in all is also its index in parent, and each new run starts as its own
            // root.
            const int id = static_cast<int>(all.size());
            all.push_back({y, r.s, r.e});
            parent.push_back(id);
            // Runs of the row before that overlap, corners included.
            while (p < prevEnd && all[p].e < r.s) ++p;
            // The ends are exclusive, so equality means touching at a corner: {2, 5} above a run
            // starting at 5 connects, above one starting at 6 it does not. p stays put here
            // because the same upper run may also touch the next run.
            for (std::size_t q = p; q < prevEnd && all[q].s <= r.e; ++q) {
                const int a = findRoot(parent, id), b = findRoot(parent, static_cast<int>(q));
                // The smaller index becomes the root, so an object's root is its first run in scan
                // order.
                if (a != b) parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
            }
        }
        // An empty row leaves begin equal to the new end, so nothing links across it.
        prevBegin = begin;
        prevEnd = all.size();
    }
    if (all.empty()) return 0;
    struct Box {
        int xmin = 1 << 30, ymin = 1 << 30, xmax = -1, ymax = -1;
    };
    // There is a box for every run, but only those at roots are filled and read.
    std::vector<Box> box(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        Box& b = box[static_cast<std::size_t>(findRoot(parent, static_cast<int>(i)))];
        b.xmin = std::min(b.xmin, all[i].s);
        b.xmax = std::max(b.xmax, all[i].e - 1);
        b.ymin = std::min(b.ymin, all[i].y);
        b.ymax = std::max(b.ymax, all[i].y);
    }
    std::vector<char> keep(all.size(), 0);
    int kept = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (parent[i] != static_cast<int>(i)) continue;
        const Box& b = box[i];
        // Extents are one less than the pixel counts: a single pixel has dx = dy = 0, and an upper
        // limit of 5 admits boxes up to 6 pixels wide.
        const int dx = b.xmax - b.xmin, dy = b.ymax - b.ymin;
        bool inRange;
        // A speckle must be within the limits both ways. A window object needs just one extent to
        // reach lower, so a long thin line passes, though neither extent may exceed upper.
        if (f.speckle)
            inRange = f.lower <= dx && dx <= f.upper && f.lower <= dy && dy <= f.upper;
        else
            inRange = (dx >= f.lower || dy >= f.lower) && dx <= f.upper && dy <= f.upper;
        const bool inside = b.xmin >= f.inner.xmin && b.xmax <= f.inner.xmax &&
                            b.ymin >= f.inner.ymin && b.ymax <= f.inner.ymax;
        // The position test is not inverted along with the size test: an object reaching out of
        // inner is dropped in both modes.
        if (inRange == f.keepInRange && inside) {
            keep[i] = 1;
            ++kept;
        }
    }
    // The destination has not been written at this point.
    if (kept == 0) return 0;
    std::vector<Run> out;
    std::size_t i = 0;
    while (i < all.size()) {
        const int y = all[i].y;
        out.clear();
        // Runs were stored row by row and left to right, so one row's kept runs are consecutive
        // and go out in a single write.
        for (; i < all.size() && all[i].y == y; ++i)
            if (keep[static_cast<std::size_t>(findRoot(parent, static_cast<int>(i)))])
                out.push_back({all[i].s, all[i].e});
        // Earlier rows may already be written, so the destination is emptied rather than left with
        // part of a selection.
        if (!putRuns(destination, y, out, 1)) {
            ClearTPicture(destination);
            return 0;
        }
    }
    return 1;
}

// Enlarges the window on all sides but not past the picture. A window entirely outside it yields a
// reversed result, which the callers test for.
IntWindow widen(const TPicture* p, const IntWindow& w, int by) {
    return {std::max(w.xmin - by, 0), std::max(w.ymin - by, 0),
            std::min(w.xmax + by, TPictureColumns(p) - 1),
            std::min(w.ymax + by, TPictureRows(p) - 1)};
}

}  // namespace

int SelectSpecklesTPicture(TPicture* source, TPicture* destination, const IntWindow& w, int colour,
                           int size) {
    // Scanning beyond the window shows how far an object at its border really extends; cut off at
    // the border, it would seem to lie wholly inside.
    const IntWindow scan = widen(source, w, size);
    if (scan.xmin > scan.xmax || scan.ymin > scan.ymax) return 0;
    RunObjectFilter f{
        0,
        size,
        true,
        true,
        {std::max(w.xmin, 0), std::max(w.ymin, 0), std::min(w.xmax, TPictureColumns(source) - 5),
         std::min(w.ymax, TPictureRows(source) - 5)}};
    return selectRunObjects(source, destination, scan, colour, f);
}

int SelectWindowObjectsTPicture(TPicture* source, TPicture* destination, const IntWindow& w,
                                int colour, int lower, int upper, int outside) {
    // The margin is the upper size limit, for the same reason as in the speckle pick.
    const IntWindow scan = widen(source, w, upper);
    if (scan.xmin > scan.xmax || scan.ymin > scan.ymax) return 0;
    RunObjectFilter f{
        lower,
        upper,
        false,
        outside == 0,
        {std::max(w.xmin, 0), std::max(w.ymin, 0), std::min(w.xmax, TPictureColumns(source) - 5),
         std::min(w.ymax, TPictureRows(source) - 5)}};
    return selectRunObjects(source, destination, scan, colour, f);
}

// ---------------------------------------------------------------------------------------
// Public routines.

namespace {

bool noImage(const char* name, const void* a, const void* b) {
    if (!a || !b) {
        TraceError(RAST_ERR_NO_IMAGE, name);
        return true;
    }
    return false;
}
bool missing(const char* name, const void* p) {
    if (!p) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return true;
    }
    return false;
}
// The casts drop the fraction towards zero: 10.7 becomes 10 and -0.5 becomes 0.
IntWindow toWindow(const G_EXTENTS& e) {
    return {static_cast<int>(e.xmin), static_cast<int>(e.ymin), static_cast<int>(e.xmax),
            static_cast<int>(e.ymax)};
}
std::vector<IntPoint> toPoints(const G_PGON& p) {
    std::vector<IntPoint> out;
    // A negative count is treated as an empty list, and so is a null vertex pointer.
    const int n = std::max(0, p.vertcnt);
    if (!p.vertlst) return out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back({static_cast<int>(p.vertlst[i].x), static_cast<int>(p.vertlst[i].y)});
    return out;
}
bool sameSize(const TPicture* a, const TPicture* b, const char* name) {
    if (TPictureRows(a) != TPictureRows(b) || TPictureColumns(a) != TPictureColumns(b)) {
        TraceError(RAST_ERR_RANGE, name);
        return false;
    }
    return true;
}

// The checks of the pick routines, in their order: the images, the point or list, the
// window, the graphics context (when the routine takes one), one size for both images.
bool pickArgumentsOk(const char* name, rastImage source, rastImage destination, const void* what,
                     const void* window, bool takesGc, rastGC gc) {
    if (noImage(name, source, destination) || missing(name, what) || missing(name, window))
        return false;
    if (takesGc && !gc) {
        TraceError(RAST_ERR_NO_GC, name);
        return false;
    }
    // The sizes come last because reading them needs both images to be present.
    return sameSize(source, destination, name);
}

// The checks of the line, circle and arc selections, in their order: the images, the
// shape, the two results, the type and the closing flag, one size for both images.
bool shapeArgumentsOk(const char* name, rastImage source, rastImage destination, const void* shape,
                      const void* result, const void* resultWidth, int type, int closing) {
    if (noImage(name, source, destination) || missing(name, shape) || missing(name, result) ||
        missing(name, resultWidth))
        return false;
    if (type < 0 || type > 2 || (closing != 0 && closing != 1)) {
        TraceError(RAST_ERR_RANGE, name);
        return false;
    }
    return sameSize(source, destination, name);
}

}  // namespace

int rastSelectObject(rastImage source, rastImage destination, const G_POINT* point,
                     const G_EXTENTS* window, rastGC gc) {
    if (!pickArgumentsOk("rastSelectObject", source, destination, point, window, true, gc))
        return 0;
    const IntPoint seed{static_cast<int>(point->x), static_cast<int>(point->y)};
    return SelectObjectTPicture(source, destination, toWindow(*window), gc->colour, &seed, 1);
}

int rastSelectSegment(rastImage source, rastImage destination, const G_POINT* point,
                      const G_EXTENTS* window) {
    if (!pickArgumentsOk("rastSelectSegment", source, destination, point, window, false, nullptr))
        return 0;
    return SelectSegmentTPicture(source, destination, toWindow(*window),
                                 {static_cast<int>(point->x), static_cast<int>(point->y)});
}

int rastSelectObjectPoints(rastImage source, rastImage destination, const G_PGON* points,
                           const G_EXTENTS* window, rastGC gc) {
    if (!pickArgumentsOk("rastSelectObjectPoints", source, destination, points, window, true, gc))
        return 0;
    // An empty list is no failure here: no seed is tried and the pick returns 1, whereas
    // rastSelectObjectPolyLines returns 0.
    const std::vector<IntPoint> seeds = toPoints(*points);
    return SelectObjectTPicture(source, destination, toWindow(*window), gc->colour, seeds.data(),
                                static_cast<int>(seeds.size()));
}

int rastSelectObjectPolyLines(rastImage source, rastImage destination, const G_PGON* polyline,
                              const G_EXTENTS* window, rastGC gc) {
    if (!pickArgumentsOk("rastSelectObjectPolyLines", source, destination, polyline, window, true,
                         gc))
        return 0;
    const std::vector<IntPoint> v = toPoints(*polyline);
    if (v.empty()) return 0;
    return SelectPolyLineObjectsTPicture(source, destination, toWindow(*window), gc->colour,
                                         v.data(), static_cast<int>(v.size()));
}

int rastSelectWindowObjects(rastImage source, rastImage destination, const G_EXTENTS* window,
                            int colour, double lower, double upper, int outside) {
    const char* name = "rastSelectWindowObjects";
    if (noImage(name, source, destination) || missing(name, window)) return 0;
    if (!sameSize(source, destination, name)) return 0;
    return SelectWindowObjectsTPicture(source, destination, toWindow(*window), colour,
                                       static_cast<int>(lower), static_cast<int>(upper),
                                       outside) != 0;
}

int rastSelectSpeckles(rastImage source, rastImage destination, const G_EXTENTS* window, rastGC gc,
                       double size) {
    const char* name = "rastSelectSpeckles";
    if (noImage(name, source, destination) || missing(name, window)) return 0;
    if (!gc) {
        TraceError(RAST_ERR_NO_GC, name);
        return 0;
    }
    if (!sameSize(source, destination, name)) return 0;
    return SelectSpecklesTPicture(source, destination, toWindow(*window), gc->colour,
                                  static_cast<int>(size)) != 0;
}

int rastSelectLine(rastImage source, rastImage destination, const G_LINE* line, int type,
                   int closing, int width, G_LINE* result, double* resultWidth) {
    if (!shapeArgumentsOk("rastSelectLine", source, destination, line, result, resultWidth, type,
                          closing))
        return 0;
    const int x1 = static_cast<int>(line->x1), y1 = static_cast<int>(line->y1);
    const int x2 = static_cast<int>(line->x2), y2 = static_cast<int>(line->y2);
    // Compared after truncation, so a short line can vanish: (3.2, 4.9)-(3.8, 4.1) becomes (3,4)
    // twice. The call then returns 0 without reporting an error.
    if (x1 == x2 && y1 == y2) return 0;
    // Found values go into locals first, so result and resultWidth are written only on success.
    int o[4], w = 0;
    if (!SelectLineTPicture(source, destination, x1, y1, x2, y2, type, closing, width, &o[0], &o[1],
                            &o[2], &o[3], &w))
        return 0;
    *result = G_LINE{double(o[0]), double(o[1]), double(o[2]), double(o[3])};
    *resultWidth = w;
    return 1;
}

int rastSelectCircle(rastImage source, rastImage destination, const G_CIRC* circle, int closing,
                     int width, G_CIRC* result, double* resultWidth) {
    const char* name = "rastSelectCircle";
    // The circle has no type: 0 passes the type check.
    if (!shapeArgumentsOk(name, source, destination, circle, result, resultWidth, 0, closing))
        return 0;
    // Written as a negated comparison so that a NaN radius is refused as well.
    if (!(circle->radius > 1.0)) {
        TraceError(RAST_ERR_GEOMETRY, name);
        return 0;
    }
    int cx = 0, cy = 0, r = 0, w = 0;
    // Centre and radius are rounded to the nearest integer, while the line and arc selections
    // truncate their coordinates.
    if (!SelectCircleTPicture(source, destination, static_cast<int>(std::lround(circle->xcenter)),
                              static_cast<int>(std::lround(circle->ycenter)),
                              static_cast<int>(std::lround(circle->radius)), closing, width, &cx,
                              &cy, &r, &w))
        return 0;
    *result = G_CIRC{double(cx), double(cy), double(r)};
    *resultWidth = w;
    return 1;
}

int rastSelectArc(rastImage source, rastImage destination, const G_ARC* arc, int type, int closing,
                  int width, G_ARC* result, double* resultWidth) {
    const char* name = "rastSelectArc";
    if (!shapeArgumentsOk(name, source, destination, arc, result, resultWidth, type, closing))
        return 0;
    constexpr double kTwoPi = 6.283185307179586;
    double a0 = arc->stangle, a1 = arc->endangle;
    // When the arc runs through angle 0, a full turn is added before halving: for 6 to 1 this
    // gives (7 + 6.28) / 2 = 6.64, which lies on the arc. The sine and cosine need no reduction to
    // one turn.
    const double am = a1 > a0 ? (a0 + a1) / 2.0 : (a0 + a1 + kTwoPi) / 2.0;
    // y is the centre minus the sine, so here growing angles turn towards smaller y, the opposite
    // sign to Point_at_angle.
    auto at = [&](double a) {
        return IntPoint{static_cast<int>(arc->xcenter + arc->radius * std::cos(a)),
                        static_cast<int>(arc->ycenter - arc->radius * std::sin(a))};
    };
    const IntPoint in[3] = {at(a0), at(am), at(a1)};
    auto same = [](IntPoint p, IntPoint q) { return p.x == q.x && p.y == q.y; };
    // Truncation can merge points of a small or very short arc, and three distinct points are
    // needed to describe one.
    if (same(in[0], in[1]) || same(in[1], in[2]) || same(in[0], in[2])) return 0;
    IntPoint out[3];
    int w = 0;
    if (!SelectArcTPicture(source, destination, in, type, closing, width, out, &w)) return 0;
    double cx = 0, cy = 0, r = 0;
    // Three found points on one line give no arc: the selection fails instead of passing
    // a zero circle for a success.
    if (!CircleThroughThreePoints(out[0], out[1], out[2], &cx, &cy, &r)) {
        TraceError(RAST_ERR_GEOMETRY, name);
        // SelectArcTPicture has already succeeded, so the destination may hold its selection and
        // must be emptied for a failed call.
        ClearTPicture(destination);
        return 0;
    }
    // The inverse of at(): cy - p.y undoes the flipped y, and negative results of atan2 are moved
    // up by a full turn, so -pi/2 becomes 3 pi/2.
    auto angle = [&](IntPoint p) {
        double a = std::atan2(cy - p.y, p.x - cx);
        if (a < 0) a += kTwoPi;
        return a;
    };
    *result = G_ARC{cx, cy, r, angle(out[0]), angle(out[2])};
    *resultWidth = w;
    return 1;
}
