#include "vectorize/trace/vrchain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"

int Farthest_vertex(int first, int last, const std::uint16_t* x, const std::uint16_t* y,
                    int* index) {
    const std::int64_t dx = std::int64_t(x[last]) - x[first];
    const std::int64_t dy = std::int64_t(y[last]) - y[first];
    std::int64_t best = -1;
    int at = first;
    for (int i = first; i <= last; ++i) {
        const std::int64_t a =
            std::llabs((std::int64_t(y[i]) - y[first]) * dx - dy * (std::int64_t(x[i]) - x[first]));
        if (a >= best) {
            best = a;
            at = i;
        }
    }
    *index = at;
    if (dx == 0 && dy == 0) return 0;
    return static_cast<int>(std::trunc(double(best) / std::sqrt(double(dx * dx + dy * dy))));
}

VrFitRecord* vrNewFit() { return new VrFitRecord{}; }
void vrFreeFit(VrFitRecord* fit) { delete fit; }

void PRTITION(std::vector<std::int16_t>& breaks, const std::uint16_t* x, const std::uint16_t* y,
              int n, int tolerance) {
    breaks.clear();
    if (n <= 0) {
        breaks.push_back(-1);
        return;
    }
    // The explicit stack of the split: at most n - 1 pending ends; a piece's fits in place.
    std::int16_t local[VR_PIECE_LIMIT + 1];
    std::vector<std::int16_t> more;
    if (n > VR_PIECE_LIMIT + 1) more.resize(std::size_t(n));
    std::int16_t* stack = more.empty() ? local : more.data();
    int top = 0;
    int first = 0, last = n - 1;
    for (;;) {
        int m = first;
        const int d = Farthest_vertex(first, last, x, y, &m);
        if (d < tolerance) {
            breaks.push_back(static_cast<std::int16_t>(first));
            if (top == 0) break;
            first = last;
            last = stack[--top];
        } else {
            stack[top++] = static_cast<std::int16_t>(last);
            last = m;
        }
    }
    breaks.push_back(static_cast<std::int16_t>(last));
    breaks.push_back(-1);
}

void Breakpoints_to_segments(std::vector<VrSegment>& segments,
                             const std::vector<std::int16_t>& breaks, const std::uint16_t* x,
                             const std::uint16_t* y) {
    segments.clear();
    for (std::size_t i = 0; i + 1 < breaks.size() && breaks[i + 1] >= 0; ++i) {
        const int b = breaks[i], e = breaks[i + 1];
        segments.push_back(VrSegment{x[b], y[b], x[e], y[e]});
    }
}

void Partition_vertices(int tolerance, std::vector<VrSegment>& segments,
                        std::vector<std::int16_t>& breaks, const std::uint16_t* x,
                        const std::uint16_t* y, int n) {
    PRTITION(breaks, x, y, n, tolerance);
    Breakpoints_to_segments(segments, breaks, x, y);
}

namespace {

int NextFit(const std::vector<VrFitRecord*>& fits, int i) {
    const int n = static_cast<int>(fits.size());
    for (++i; i < n; ++i)
        if (fits[i]) return i;
    return -1;
}

void Absorb(std::vector<VrSegment>& segments, std::vector<VrFitRecord*>& fits, int into, int from) {
    segments[into].x2 = segments[from].x2;
    segments[into].y2 = segments[from].y2;
    vrFreeFit(fits[from]);
    fits[from] = nullptr;
}

// Pieces of fewer points (the bent ends of links at junctions, ragged bits) join as
// before: what the junctions do with them decides their place.
constexpr std::uint32_t kStrayPoints = 8;

// The mean squared distance of the points summed in `piece` from the line through the
// centroid of `all` in the fitted direction; 0 for a piece of few points.
double MeanSquareToLine(const regres& piece, const regres& all, const VrLineFit& line) {
    if (piece.n < kStrayPoints || all.n == 0) return 0;
    const double n = piece.n, cx = double(all.sx) / all.n, cy = double(all.sy) / all.n;
    const double nx = -line.dy / 32767.0, ny = line.dx / 32767.0;
    const double sx = piece.sx, sy = piece.sy;
    const double xx = double(piece.sxx) - 2 * cx * sx + n * cx * cx;
    const double yy = double(piece.syy) - 2 * cy * sy + n * cy * cy;
    const double xy = double(piece.sxy) - cx * sy - cy * sx + n * cx * cy;
    return std::max(0.0, nx * nx * xx + 2 * nx * ny * xy + ny * ny * yy) / n;
}

void FitLines(std::vector<VrSegment>& segments, std::vector<VrFitRecord*>& fits, double stray2) {
    const int n = static_cast<int>(fits.size());
    for (VrFitRecord* f : fits)
        if (f && f->kind == VR_FIT_LINE) V_Fit_line(&f->acc, 0, &f->line);
    regres sum;
    for (int i = n > 0 && fits[0] ? 0 : NextFit(fits, 0); i >= 0; i = NextFit(fits, i)) {
        VrFitRecord* a = fits[i];
        if (a->kind != VR_FIT_LINE && a->kind != VR_FIT_LINK) continue;
        for (int j = NextFit(fits, i); j >= 0; j = NextFit(fits, j)) {
            VrFitRecord* b = fits[j];
            if (b->kind == VR_FIT_ARC) break;
            V_Regres_add(&a->acc, &b->acc, &sum);
            VrLineFit line;
            const std::int16_t spread = V_Fit_line(&sum, VR_FIT_SPREAD, &line);
            if (spread < 0 || spread > 255) break;
            // A long line keeps its mean scatter low while it takes in a short piece that
            // bends away from it (the first pixels of an arc tangent to it), which then
            // strays by several pixels: each side must keep to the joint line as well.
            if (MeanSquareToLine(a->acc, sum, line) > stray2 ||
                MeanSquareToLine(b->acc, sum, line) > stray2)
                break;
            a->kind = VR_FIT_LINE;
            a->line = line;
            a->acc = sum;
            Absorb(segments, fits, i, j);
        }
    }
}

// How far (squared, in pixels) the points of each side of a joint line may stray from it
// on average: a quarter of the stroke's width, at least a pixel. `average` is the
// stroke's half width in tenths of a pixel.
double Stray2(int average) {
    const double d = std::max(1.0, average / 20.0);
    return d * d;
}

// The summed squared scatter (in 1/256 pixel, squared, times the pixel count) of a
// fitted line's pixels about it.
double LineScatter(const regres& acc) {
    VrLineFit line;
    const std::int16_t spread = V_Fit_line(&acc, VR_FIT_SPREAD, &line);
    const double s = spread < 0 ? 32767.0 : double(spread);
    return s * s * acc.n;
}

// The direction of a line record, along its segment from start to end.
void Heading(const VrSegment& seg, const VrFitRecord& f, double* hx, double* hy) {
    *hx = f.line.dx;
    *hy = f.line.dy;
    if (*hx * (double(seg.x2) - seg.x1) + *hy * (double(seg.y2) - seg.y1) < 0) {
        *hx = -*hx;
        *hy = -*hy;
    }
}

// The turn (radians, counter-clockwise positive) from line a to line b.
double Turn(const VrSegment& sa, const VrFitRecord& a, const VrSegment& sb, const VrFitRecord& b) {
    double ax, ay, bx, by;
    Heading(sa, a, &ax, &ay);
    Heading(sb, b, &bx, &by);
    return std::atan2(ax * by - ay * bx, ax * bx + ay * by);
}

// Chords that turn steadily by less than this at each joint may be one arc; sharper
// joints (a hexagon's, a letter's) are corners.
constexpr double kChordTurn = 1.13;  // 65 degrees

// Consecutive lines that turn one way, each by a moderate angle, are taken as one arc
// when a circle follows their pixels within a pixel (as loose as a line may be) and
// clearly more closely than the lines do, each with its own fit: its mean square at most
// nine tenths of theirs. The arcs of the first phase must keep within half a pixel,
// which the edge noise of a scanned stroke alone can exceed: the segments of a small arc
// then come back as chords that cut the curve by their sagitta. A corner, or a polygon's
// sides, keeps its lines: each side follows its own line better than one circle follows
// them all.
void ArcsFromChords(std::vector<VrSegment>& segments, std::vector<VrFitRecord*>& fits) {
    regres sum;
    for (int i = NextFit(fits, -1); i >= 0; i = NextFit(fits, i)) {
        VrFitRecord* a = fits[i];
        if (a->kind != VR_FIT_LINE) continue;
        double chords = LineScatter(a->acc);
        int last = i, taken = i;
        regres best{};
        VrCircleFit bestCircle{};
        double side = 0;
        sum = a->acc;
        for (int j = NextFit(fits, i); j >= 0; j = NextFit(fits, j)) {
            const VrFitRecord* b = fits[j];
            if (b->kind != VR_FIT_LINE) break;
            const double turn = Turn(segments[last], *fits[last], segments[j], *b);
            if (std::fabs(turn) >= kChordTurn || turn == 0 || turn * side < 0) break;
            side = turn;
            regres grown;
            V_Regres_add(&sum, &b->acc, &grown);
            sum = grown;
            chords += LineScatter(b->acc);
            last = j;
            VrCircleFit circle;
            const std::int16_t spread = V_Fit_circle(&sum, VR_FIT_SPREAD, &circle);
            if (spread < 1 || spread > 255 || 10.0 * spread * spread * sum.n > 9 * chords) continue;
            taken = j;
            best = sum;
            bestCircle = circle;
        }
        if (taken == i) continue;
        a->kind = VR_FIT_ARC;
        a->circle = bestCircle;
        a->acc = best;
        for (int j = NextFit(fits, i); j >= 0 && j <= taken; j = NextFit(fits, j))
            Absorb(segments, fits, i, j);
        VrLineFit line;
        const std::int16_t spread = V_Fit_line(&a->acc, VR_FIT_SPREAD, &line);
        if (spread >= 0 && spread <= 255) a->kind = VR_FIT_LINK;
    }
}

}  // namespace

void Fit_pieces(std::vector<VrSegment>& segments, std::vector<VrFitRecord*>& fits, int average) {
    regres sum;
    int cur = fits.empty() || !fits[0] ? NextFit(fits, 0) : 0;
    int next = cur >= 0 ? NextFit(fits, cur) : -1;
    while (cur >= 0 && next >= 0) {
        VrFitRecord* a = fits[cur];
        while (next >= 0) {
            V_Regres_add(&a->acc, &fits[next]->acc, &sum);
            VrCircleFit circle;
            const std::int16_t spread = V_Fit_circle(&sum, VR_FIT_SPREAD, &circle);
            if (spread < 1 || spread > 127) break;
            a->kind = VR_FIT_ARC;
            a->circle = circle;
            a->acc = sum;
            Absorb(segments, fits, cur, next);
            next = NextFit(fits, cur);
        }
        if (a->kind == VR_FIT_ARC) {
            VrLineFit line;
            const std::int16_t spread = V_Fit_line(&a->acc, VR_FIT_SPREAD, &line);
            if (spread >= 0 && spread <= 255) a->kind = VR_FIT_LINK;
        }
        cur = next;
        next = cur >= 0 ? NextFit(fits, cur) : -1;
    }
    FitLines(segments, fits, Stray2(average));
    ArcsFromChords(segments, fits);
}

void Fit_small_pieces(std::vector<VrSegment>& segments, std::vector<VrFitRecord*>& fits,
                      int average) {
    FitLines(segments, fits, Stray2(average));
}
