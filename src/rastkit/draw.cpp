// Graphics context and drawing. Every shape is turned into row spans first and then
// painted in one step, so that a drawing either completes or leaves the image as it was.
#include <cmath>

#include "platform/intmath.h"
#include "rastkit/kit_internal.h"

using namespace rastkit;

namespace {

// Rounds halves upward, so 2.5 gives 3 and -0.5 gives 0. Clamping to a thousand million keeps the
// conversion to int defined for huge coordinates and leaves room for adding pen offsets.
inline int RoundPixel(double v) {
    double r = std::floor(v + 0.5);
    if (r > 1e9) return 1000000000;
    if (r < -1e9) return -1000000000;
    return int(r);
}

// Collects pixels of a path and stamps the pen on each; horizontally adjacent pixels of
// one row are merged into one span first.
class PathPainter {
public:
    // Builds the pen as one interval lo..hi per row, taking the pixels whose centre lies within
    // half the width of the pen's centre. Width 3 gives a full 3 by 3 square, since its corners
    // have 2 <= 2.25. Width 4 loses its corners, since 4.5 > 4, and its top row is 1..2. The width
    // must not exceed the size of brush_, which PenWidth ensures for the callers that use a pen
    // width.
    PathPainter(SpanList& spans, int width) : spans_(spans), width_(width < 1 ? 1 : width) {
        int w = width_;
        // For an even width the pen cannot be centred and reaches one pixel further right and
        // down: width 2 covers x and x + 1.
        off_ = (w - 1) / 2;
        double c = (w - 1) / 2.0, rr = (w / 2.0) * (w / 2.0);
        for (int dy = 0; dy < w; ++dy) {
            int lo = w, hi = -1;
            for (int dx = 0; dx < w; ++dx) {
                double ex = dx - c, ey = dy - c;
                if (ex * ex + ey * ey <= rr + 1e-9) {
                    lo = std::min(lo, dx);
                    hi = std::max(hi, dx);
                }
            }
            brush_[dy] = {lo, hi};
        }
    }
    // The last group of pixels reaches the span list only here. Callers therefore close the
    // painter's block before they hand the spans to PaintSpans.
    ~PathPainter() { Flush(); }

    // Keeps one pending interval x0_..x1_ on row y_ and extends it at either end, so lines running
    // left merge as well as those running right. A pixel already inside the interval is dropped,
    // and anything else flushes the interval and starts a new one.
    void Point(int x, int y) {
        if (have_ && y == y_ && x == x1_ + 1) {
            x1_ = x;
            return;
        }
        if (have_ && y == y_ && x >= x0_ && x <= x1_) return;
        if (have_ && y == y_ && x == x0_ - 1) {
            x0_ = x;
            return;
        }
        Flush();
        have_ = true;
        y_ = y;
        x0_ = x1_ = x;
    }

    // Stamps the pen along the whole interval at once. This equals stamping each pixel, because
    // every pen row is itself one unbroken interval: pixels 5..9 with pen row 0..2 and off_ = 1
    // give 4..10.
    void Flush() {
        if (!have_) return;
        have_ = false;
        for (int dy = 0; dy < width_; ++dy) {
            auto [lo, hi] = brush_[dy];
            if (hi < lo) continue;
            spans_.Add(y_ + dy - off_, x0_ + lo - off_, x1_ + hi - off_);
        }
    }

    // Bresenham line, both ends included.
    void Line(int x1, int y1, int x2, int y2) {
        // Computed in 64 bits, because the difference of two int coordinates, and twice the error
        // term below, may not fit in an int.
        long long dx = std::llabs((long long)x2 - x1), dy = -std::llabs((long long)y2 - y1);
        int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
        long long err = dx + dy;
        int x = x1, y = y1;
        for (;;) {
            Point(x, y);
            if (x == x2 && y == y2) break;
            // Both tests use the same e2, so one step can move in x, in y or in both. From (0,0)
            // to (3,1) the error starts at 2 and the pixels are (0,0), (1,0), (2,1) and (3,1).
            long long e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }

private:
    SpanList& spans_;
    int width_;
    int off_ = 0;
    // One entry for each pen row, indexed from 0 to width_ - 1. Raising kMaxPen means enlarging
    // this array as well.
    std::pair<int, int> brush_[256 + 1]{};
    bool have_ = false;
    int y_ = 0, x0_ = 0, x1_ = 0;
};

constexpr int kMaxPen = 256;

// Points of a thin circle (midpoint algorithm), handed to f in no particular order.
template <class F>
void CirclePoints(int cx, int cy, int r, F f) {
    if (r <= 0) {
        f(cx, cy);
        return;
    }
    // Walks one eighth of the circle and mirrors each point eight ways. For r = 2 it visits (2,0)
    // and (2,1) and then stops as x falls below y. Points on the axes and diagonals are handed
    // over more than once, so f has to accept repeats.
    int x = r, y = 0, err = 1 - r;
    while (x >= y) {
        f(cx + x, cy + y);
        f(cx + y, cy + x);
        f(cx - y, cy + x);
        f(cx - x, cy + y);
        f(cx - x, cy - y);
        f(cx - y, cy - x);
        f(cx + y, cy - x);
        f(cx + x, cy - y);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

// Common checks of the drawing calls, made before anything is read from the context or the shape.
// The first failure is reported under the caller's name.
bool GcArgs(rastImage image, rastGC gc, const void* shape, const char* name) {
    if (NoImage(name, image)) return false;
    if (!gc) {
        TraceError(RAST_ERR_NO_GC, name);
        return false;
    }
    if (!shape) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return false;
    }
    return true;
}

// The upper limit is applied here and not when the width is set: a context may hold 1000 and will
// draw with 256.
int PenWidth(rastGC gc) { return std::min(kMaxPen, std::max(1, gc->lineWidth)); }

struct Vertex {
    double x, y;
};

// Even-odd fill sampling pixel positions (x, y); the outline's own pixels are added so
// that the boundary is part of the fill.
// 0 done, RAST_ERR_RANGE for an absurd extent, RAST_ERR_NO_MEMORY.
int FillPolygonSpans(const Vertex* v, int n, SpanList& spans) {
    // Needs at least one vertex. The polygon is closed implicitly by the edge from the last vertex
    // back to the first.
    double miny = v[0].y, maxy = v[0].y;
    for (int i = 1; i < n; ++i) {
        miny = std::min(miny, v[i].y);
        maxy = std::max(maxy, v[i].y);
    }
    // Written as a negation so that a NaN extent is refused too. The limit also bounds the number
    // of rows the loop below goes through.
    if (!(maxy - miny < 4e9)) return RAST_ERR_RANGE;
    KitArray<double> xs;
    // The small tolerance keeps a row whose vertex is meant to lie exactly on it but was computed
    // slightly off.
    int y0 = int(std::ceil(miny - 1e-9)), y1 = int(std::floor(maxy + 1e-9));
    for (int y = y0; y <= y1; ++y) {
        xs.clear();
        for (int i = 0; i < n; ++i) {
            const Vertex& a = v[i];
            const Vertex& b = v[(i + 1) % n];
            // The lower end of an edge counts and the upper end does not. A vertex between two
            // edges that continue in the same direction thus gives one crossing, a peak gives none
            // or two, and horizontal edges give none. The number of crossings per row is therefore
            // even, as the pairing below needs.
            if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y))
                xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        if (!xs.ok()) return RAST_ERR_NO_MEMORY;
        std::sort(xs.begin(), xs.end());
        // Between the crossings of each pair lies the inside. Crossings at 1.2 and 4.7 fill pixels
        // 2 to 4, and a pair with no whole pixel between its ends gives a > b and is skipped.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            double a = std::ceil(xs[k] - 1e-9), b = std::floor(xs[k + 1] + 1e-9);
            // The limits keep both ends within int before the conversion.
            if (a <= b && a < 2e9 && b > -2e9)
                spans.Add(y, int(std::max(a, -2e9)), int(std::min(b, 2e9)));
        }
    }
    // Thin parts that fall between pixel positions get no fill, so only the outline makes them
    // visible. The painter is destroyed on return, which flushes its last span before the caller
    // uses the list.
    PathPainter outline(spans, 1);
    for (int i = 0; i < n; ++i) {
        const Vertex& a = v[i];
        const Vertex& b = v[(i + 1) % n];
        outline.Line(RoundPixel(a.x), RoundPixel(a.y), RoundPixel(b.x), RoundPixel(b.y));
    }
    return 0;
}

// Shared body of the two public polygon calls, which differ only in whether vertices are moved to
// whole pixels before filling. The vertices are copied and checked first, then turned into spans,
// and the image is touched only by the final PaintSpans.
int DrawPolygon(rastImage image, rastGC gc, const G_PGON* polygon, bool roundVertices,
                const char* name) {
    if (!GcArgs(image, gc, polygon, name)) return 0;
    int count = polygon->vertcnt;
    if (count > 0 && !polygon->vertlst) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return 0;
    }
    KitArray<Vertex> v;
    for (int i = 0; i < count; ++i) {
        Vertex p{polygon->vertlst[i].x, polygon->vertlst[i].y};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            TraceError(RAST_ERR_RANGE, name);
            return 0;
        }
        // Must come before the comparison with the previous vertex, so that neighbours landing on
        // the same pixel collapse into one.
        if (roundVertices) {
            p.x = RoundPixel(p.x);
            p.y = RoundPixel(p.y);
        }
        if (!v.empty() && v.back().x == p.x && v.back().y == p.y) continue;
        v.push_back(p);
    }
    if (!v.ok()) {
        NoMemory(name);
        return 0;
    }
    // The count includes a closing vertex: a triangle passes when its first point is repeated as
    // the fourth and is refused when only three points are listed. The repeated point adds an edge
    // of zero length, which gives no crossing.
    if (v.size() < 4) {
        TraceError(RAST_ERR_POLYGON, name);
        return 0;
    }
    SpanList spans;
    if (int e = FillPolygonSpans(v.data(), int(v.size()), spans)) {
        TraceError(e, name);
        return 0;
    }
    return PaintSpans(image, spans, gc->colour, name);
}

}  // namespace

// The caller owns the result and returns it through rastFreeGC. A new context draws in black with
// a pen one pixel wide.
rastGC rastAllocGC() {
    auto* gc = static_cast<rastGC>(AllocMemory(sizeof(rastGCRec)));
    if (!gc) {
        NoMemory("rastAllocGC");
        return nullptr;
    }
    gc->colour = 1;
    gc->lineWidth = 1;
    return gc;
}

// A null context returns 0 without an error being traced, unlike in the setters.
int rastFreeGC(rastGC gc) {
    if (!gc) return 0;
    FreeMemory(gc);
    return 1;
}

// Accepts only 0 for white and 1 for black. Any other value leaves the context unchanged.
int rastSetGCColor(rastGC gc, int colour) {
    if (!gc) {
        TraceError(RAST_ERR_NO_GC, "rastSetGCColor");
        return 0;
    }
    if (colour != 0 && colour != 1) {
        TraceError(RAST_ERR_COLOR, "rastSetGCColor");
        return 0;
    }
    gc->colour = colour;
    return 1;
}

// A width below 1 is raised to 1 and not treated as an error.
int rastSetGCLineWidth(rastGC gc, int width) {
    if (!gc) {
        TraceError(RAST_ERR_NO_GC, "rastSetGCLineWidth");
        return 0;
    }
    gc->lineWidth = width < 1 ? 1 : width;
    return 1;
}

int rastPoint(rastImage image, rastGC gc, const G_POINT* point) {
    if (!GcArgs(image, gc, point, "rastPoint")) return 0;
    SpanList spans;
    {
        // The inner block ends the painter's life before PaintSpans reads the list. Without it the
        // last pending pixels, here the only ones, would be missing.
        PathPainter pen(spans, PenWidth(gc));
        pen.Point(RoundPixel(point->x), RoundPixel(point->y));
    }
    return PaintSpans(image, spans, gc->colour, "rastPoint");
}

int rastLine(rastImage image, rastGC gc, const G_LINE* line) {
    if (!GcArgs(image, gc, line, "rastLine")) return 0;
    SpanList spans;
    {
        PathPainter pen(spans, PenWidth(gc));
        pen.Line(RoundPixel(line->x1), RoundPixel(line->y1), RoundPixel(line->x2),
                 RoundPixel(line->y2));
    }
    return PaintSpans(image, spans, gc->colour, "rastLine");
}

// Draws the segments with one painter, so the vertex shared by two segments usually falls into the
// pending interval and is dropped as a repeat. The line is not closed, and a count of 0 paints an
// empty list.
int rastDrawPline(rastImage image, rastGC gc, const G_PLINE* polyline) {
    if (!GcArgs(image, gc, polyline, "rastDrawPline")) return 0;
    int n = polyline->vertcnt;
    if (n > 0 && !polyline->vertlst) {
        TraceError(RAST_ERR_NO_ARGUMENT, "rastDrawPline");
        return 0;
    }
    SpanList spans;
    {
        PathPainter pen(spans, PenWidth(gc));
        for (int i = 0; i < n; ++i) {
            const G_POINT& a = polyline->vertlst[i];
            // A single vertex has no segment, so it is stamped as a dot.
            if (n == 1) {
                pen.Point(RoundPixel(a.x), RoundPixel(a.y));
                break;
            }
            if (i + 1 < n) {
                const G_POINT& b = polyline->vertlst[i + 1];
                pen.Line(RoundPixel(a.x), RoundPixel(a.y), RoundPixel(b.x), RoundPixel(b.y));
            }
        }
    }
    return PaintSpans(image, spans, gc->colour, "rastDrawPline");
}

int rastDrawCircle(rastImage image, rastGC gc, const G_CIRC* circle) {
    if (!GcArgs(image, gc, circle, "rastDrawCircle")) return 0;
    // The negated test refuses NaN along with negative radii. A radius below 0.5 rounds to 0 and
    // draws a single pen stamp.
    if (!(circle->radius >= 0) || circle->radius > 1e8) {
        TraceError(RAST_ERR_RANGE, "rastDrawCircle");
        return 0;
    }
    SpanList spans;
    {
        PathPainter pen(spans, PenWidth(gc));
        CirclePoints(RoundPixel(circle->xcenter), RoundPixel(circle->ycenter),
                     RoundPixel(circle->radius), [&](int x, int y) { pen.Point(x, y); });
    }
    return PaintSpans(image, spans, gc->colour, "rastDrawCircle");
}

// Walks the whole circle and keeps the points whose angle, measured from the start angle, lies
// within the sweep. The cost therefore depends on the radius and not on the length of the arc.
int rastDrawArc(rastImage image, rastGC gc, const G_ARC* arc) {
    if (!GcArgs(image, gc, arc, "rastDrawArc")) return 0;
    if (!(arc->radius >= 0) || arc->radius > 1e8 || !std::isfinite(arc->stangle) ||
        !std::isfinite(arc->endangle)) {
        TraceError(RAST_ERR_RANGE, "rastDrawArc");
        return 0;
    }
    const double twoPi = 2 * M_PI;
    double start = std::fmod(arc->stangle, twoPi);
    if (start < 0) start += twoPi;
    // Brings the sweep into the range above 0 up to a full turn. From 3π/2 to π/2 the difference
    // is -π, which becomes π, so the arc passes through angle 0.
    double sweep = std::fmod(arc->endangle - arc->stangle, twoPi);
    if (sweep <= 0) sweep += twoPi;  // equal angles draw the whole circle
    int cx = RoundPixel(arc->xcenter), cy = RoundPixel(arc->ycenter), r = RoundPixel(arc->radius);
    // Half a pixel of angle at the ends keeps the end pixels.
    double tol = r > 0 ? 0.5 / r : M_PI;
    SpanList spans;
    {
        PathPainter pen(spans, PenWidth(gc));
        CirclePoints(cx, cy, r, [&](int x, int y) {
            // The row difference is taken as cy - y, so angles grow towards smaller row numbers.
            // Subtracting start and wrapping into one turn lets the test below ignore where the
            // arc begins.
            double a = std::atan2(double(cy - y), double(x - cx)) - start;
            a = std::fmod(a, twoPi);
            if (a < 0) a += twoPi;
            // The second condition catches points just before the start, whose angle has wrapped
            // to nearly a full turn. For radius 0 the tolerance is π and the two conditions
            // together accept the single point.
            if (a <= sweep + tol || a >= twoPi - tol) pen.Point(x, y);
        });
    }
    return PaintSpans(image, spans, gc->colour, "rastDrawArc");
}

int rastDrawFilledPolygon(rastImage image, rastGC gc, const G_PGON* polygon) {
    return DrawPolygon(image, gc, polygon, false, "rastDrawFilledPolygon");
}

int rastDrawFilledPolygonI(rastImage image, rastGC gc, const G_PGON* polygon) {
    return DrawPolygon(image, gc, polygon, true, "rastDrawFilledPolygonI");
}

// Both corner pixels belong to the rectangle, and the pen width has no effect. The corners may
// come in either order, since FillRectangleTPicture sorts them.
int rastDrawFilledRectangle(rastImage image, rastGC gc, const G_EXTENTS* rectangle) {
    if (!GcArgs(image, gc, rectangle, "rastDrawFilledRectangle")) return 0;
    return FillRectangleTPicture(image, RoundPixel(rectangle->xmin), RoundPixel(rectangle->ymin),
                                 RoundPixel(rectangle->xmax), RoundPixel(rectangle->ymax),
                                 gc->colour);
}

// Takes the colour and pixel coordinates directly, without a context. Any nonzero colour counts as
// black.
int DrawThinLineTPicture(TPicture* picture, int x1, int y1, int x2, int y2, int colour) {
    if (NoImage("DrawThinLineTPicture", picture)) return 0;
    SpanList spans;
    {
        PathPainter pen(spans, 1);
        pen.Line(x1, y1, x2, y2);
    }
    return PaintSpans(picture, spans, colour ? 1 : 0, "DrawThinLineTPicture");
}

// Whole tiles inside the rectangle become markers; only the tiles on its border are
// painted bit by bit.
int FillRectangleTPicture(TPicture* picture, int xmin, int ymin, int xmax, int ymax, int colour) {
    const char* name = "FillRectangleTPicture";
    if (NoImage(name, picture)) return 0;
    colour = colour ? 1 : 0;
    if (xmin > xmax) std::swap(xmin, xmax);
    if (ymin > ymax) std::swap(ymin, ymax);
    xmin = std::max(xmin, 0);
    ymin = std::max(ymin, 0);
    xmax = std::min(xmax, picture->cols - 1);
    ymax = std::min(ymax, picture->rows - 1);
    // A rectangle wholly outside the picture is a success that changes nothing.
    if (xmin > xmax || ymin > ymax) return 1;
    // A null tile stands for 32 by 32 white pixels, so clearing a covered tile means storing null.
    Tile marker = colour ? BlackTile() : nullptr;
    auto covered = [&](int tr, int tc) {
        return IsFullTile(picture, tr, tc) && xmin <= tc * 32 && xmax >= tc * 32 + 31 &&
               ymin <= tr * 32 && ymax >= tr * 32 + 31;
    };
    // Mask of the rectangle's columns within tile column tc, leftmost pixel in the highest bit.
    // For xmin = 3 and xmax = 10 in tile 0 it is 0x1FE00000, which is eight bits. The case b == 31
    // is separate because a shift by 32 is undefined.
    auto rowMask = [&](int tc) {
        int a = std::max(xmin - tc * 32, 0), b = std::min(xmax - tc * 32, 31);
        std::uint32_t hi = 0xFFFFFFFFu >> a;
        std::uint32_t lo = b == 31 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (b + 1));
        return hi & lo;
    };
    // Tells whether painting would alter any pixel of the tile. Tiles that already look right are
    // left alone, so they neither use a reserved tile nor lose a marker for nothing.
    auto changes = [&](std::int64_t i, int tr, int tc) {
        Tile t = picture->tiles[i];
        if (t == marker) return false;
        if (!IsBitmap(t)) return true;
        std::uint32_t m = rowMask(tc);
        int r0 = std::max(ymin - tr * 32, 0), r1 = std::min(ymax - tr * 32, 31);
        for (int r = r0; r <= r1; ++r) {
            std::uint32_t v = LoadRow(t, r) & m;
            if (colour ? v != m : v != 0) return true;
        }
        return false;
    };
    const int tr0 = ymin >> 5, tr1 = ymax >> 5, tc0 = xmin >> 5, tc1 = xmax >> 5;
    // First pass: count the tiles that the border will need and change nothing. Running out of
    // memory is then noticed while the picture is still untouched.
    std::int64_t need = 0;
    for (int tr = tr0; tr <= tr1; ++tr)
        for (int tc = tc0; tc <= tc1; ++tc) {
            std::int64_t i = std::int64_t(tr) * picture->tileCols + tc;
            if (!covered(tr, tc) && changes(i, tr, tc) && WriteNeedsTile(picture, i)) ++need;
        }
    TileReserve reserve;
    if (!reserve.Reserve(need)) {
        NoMemory(name);
        return 0;
    }
    // Second pass: it repeats the tests of the first. Each tile is visited once and judged by its
    // own content, so the number of tiles taken agrees with the number reserved.
    for (int tr = tr0; tr <= tr1; ++tr)
        for (int tc = tc0; tc <= tc1; ++tc) {
            std::int64_t i = std::int64_t(tr) * picture->tileCols + tc;
            if (covered(tr, tc)) {
                ReplaceTile(picture, i, marker);
                continue;
            }
            if (!changes(i, tr, tc)) continue;
            Tile t = reserve.Writable(picture, i);
            std::uint32_t m = rowMask(tc);
            int r0 = std::max(ymin - tr * 32, 0), r1 = std::min(ymax - tr * 32, 31);
            for (int r = r0; r <= r1; ++r) {
                std::uint32_t v = LoadRow(t, r);
                StoreRow(t, r, colour ? (v | m) : (v & ~m));
            }
        }
    return 1;
}

// Points are x, y pairs in one array, so count is the number of points and not of values. Unlike
// DrawPolygon, it needs no closing vertex, and three points already make a triangle.
int FillPolygonTPicture(TPicture* picture, const std::int32_t* points, int count, int colour) {
    const char* name = "FillPolygonTPicture";
    if (NoImage(name, picture)) return 0;
    if (!points || count <= 0) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return 0;
    }
    KitArray<Vertex> v;
    for (int i = 0; i < count; ++i) {
        Vertex p{double(points[2 * i]), double(points[2 * i + 1])};
        if (!v.empty() && v.back().x == p.x && v.back().y == p.y) continue;
        v.push_back(p);
    }
    if (!v.ok()) {
        NoMemory(name);
        return 0;
    }
    SpanList spans;
    // One or two remaining points have no area and are drawn as a dot or a line. The modulus makes
    // a single point its own neighbour, so Line stops after one pixel.
    if (v.size() < 3) {
        PathPainter pen(spans, 1);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const Vertex& b = v[(i + 1) % v.size()];
            pen.Line(int(v[i].x), int(v[i].y), int(b.x), int(b.y));
        }
    } else if (int e = FillPolygonSpans(v.data(), int(v.size()), spans)) {
        TraceError(e, name);
        return 0;
    }
    return PaintSpans(picture, spans, colour ? 1 : 0, name);
}

int DrawFilledCircleTPicture(TPicture* picture, int cx, int cy, int radius, int colour) {
    const char* name = "DrawFilledCircleTPicture";
    if (NoImage(name, picture)) return 0;
    if (radius < 0) {
        TraceError(RAST_ERR_RANGE, name);
        return 0;
    }
    SpanList spans;
    // Squared in 64 bits, since a radius above 46340 would overflow an int.
    std::int64_t rr = std::int64_t(radius) * radius;
    // Each row gets the widest span whose ends still lie in the circle. With radius 5 and dy = 3
    // the rest is 25 - 9 = 16, so half is 4 and the span runs from cx - 4 to cx + 4. Radius 0
    // gives one pixel.
    for (int dy = -radius; dy <= radius; ++dy) {
        int y = cy + dy;
        if (y < 0 || y >= picture->rows) continue;
        const std::int64_t half = static_cast<std::int64_t>(
            IsqrtFloor(static_cast<std::uint64_t>(rr - std::int64_t(dy) * dy)));
        // Limiting the ends to one pixel beyond the picture keeps them within int however large
        // the circle is.
        spans.Add(y, int(std::max<std::int64_t>(cx - half, -1)),
                  int(std::min<std::int64_t>(cx + half, picture->cols)));
    }
    return PaintSpans(picture, spans, colour ? 1 : 0, name);
}
