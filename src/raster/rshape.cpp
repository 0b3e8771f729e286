// Line, circle and arc selection on the raster. The black pixels of a search region round
// the indicated shape become slice pictures scanned across the stroke; the shared stages
// pick the stroke's own cross-sections with two fits, and the crossing repair gives back
// its pixels inside junctions. Only the region's runs are read from the tiled image.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "raster/moments.h"
#include "raster/ppicture.h"
#include "raster/rselect.h"
#include "raster/rselect_internal.h"
#include "raster/selstages.h"

using namespace rselimpl;

namespace {

// In pixels, at each side of the shape and past its ends. A fitted circle is also refused when a
// given point lies farther than this outside it.
constexpr int kSearch = 30;    // search half-width around the indicated shape
constexpr int kMaxWidth = 45;  // widest stroke the selections accept
constexpr int kMaxSide = 32767;
// Marks a line end that is not found yet. It cannot be mistaken for a row, since a region picture
// has at most kMaxSide rows and its last row is therefore 32766 at most.
constexpr int kOpen = 32767;

// How far a slice may lie from the indicated shape and still seed the selection: 7 pixels when the
// caller gives no width, 3 for widths up to 3, otherwise the width itself, so 12 gives 12.
int seedTolerance(int width) {
    if (width == 0) return 7;
    return width <= 3 ? 3 : width;
}

// Lets unique_ptr release pictures through the kit, so that the many early returns below need no
// cleanup of their own.
struct PicDeleter {
    void operator()(PPicture* p) const { FreePPicture(p); }
};
using Pic = std::unique_ptr<PPicture, PicDeleter>;

// The height comes first. The result is empty when the allocation fails, and each caller tests for
// that before using it.
Pic newPic(int height, int width) { return Pic(AllocPPicture(height, width)); }

// The runs common to two run lists (half-open).
void intersectRuns(const std::vector<Run>& a, const std::vector<Run>& b, std::vector<Run>& out) {
    // The output is emptied first, so it must not be the same vector as either input; readRegion
    // makes a copy for this reason.
    out.clear();
    // Both lists are walked once, and the run that ends first is left behind. With {2,10} against
    // {0,4} and {6,12} the result is {2,4} and {6,10}. This needs both lists sorted by column.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const int s = std::max(a[i].s, b[j].s), e = std::min(a[i].e, b[j].e);
        // Runs that only touch give s == e, which is an empty run and is dropped.
        if (s < e) out.push_back({s, e});
        (a[i].e < b[j].e) ? ++i : ++j;
    }
}

// A search region: its unclipped box (origin and size) and the clipped box in the image.
struct Region {
    // The origin may be negative. Image column x is picture column x - ox, so a box that reaches
    // past the image keeps its shape and just has blank margins there.
    int ox, oy, w, h;
    int x0, y0, x1, y1;
};

// Fails when a side is too long for a picture, or when fewer than two columns or two rows of the
// box lie in the image. For a box over columns -20..50 and an image 40 columns wide, ox is -20, w
// is 71 and the clipped columns are 0..39.
bool makeRegion(const TPicture* image, int bx0, int by0, int bx1, int by1, Region& g) {
    if (bx1 - bx0 + 1 > kMaxSide || by1 - by0 + 1 > kMaxSide) return false;
    g = Region{bx0,
               by0,
               bx1 - bx0 + 1,
               by1 - by0 + 1,
               std::max(bx0, 0),
               std::max(by0, 0),
               std::min(bx1, TPictureColumns(image) - 1),
               std::min(by1, TPictureRows(image) - 1)};
    return g.x0 < g.x1 && g.y0 < g.y1;
}

// The image's black pixels inside the mask that `work` holds over the region (and, when
// given, inside the ring between radii ri and ro round (cx, cy)) into a slice picture of the
// region. The mask is cleared from `work` afterwards.
Pic readRegion(const TPicture* image, TPicture* work, const Region& g, bool masked,
               const int* ring) {
    // Sized to the unclipped box, while the loop below reads the clipped rows and columns only.
    Pic pic = newPic(g.h, g.w);
    if (!pic) return nullptr;
    RunBuffer rb, mb;
    std::vector<Run> img, mask, both, ringRuns, tmp;
    bool ok = true;
    for (int y = g.y0; y <= g.y1 && ok; ++y) {
        if (!readColourRuns(image, y, g.x0, g.x1, 1, rb, img)) {
            ok = false;
            break;
        }
        if (img.empty()) continue;
        if (masked) {
            if (!readColourRuns(work, y, g.x0, g.x1, 1, mb, mask)) {
                ok = false;
                break;
            }
            intersectRuns(img, mask, both);
        } else {
            both = img;
        }
        // The ring array holds cx, cy, the inner radius and the outer radius, in image
        // coordinates.
        if (ring) {
            // Outer disc less inner disc, as the kit fills discs.
            const std::int64_t dy = y - ring[1];
            // Stays empty for a row beyond the outer disc, so the intersection below then removes
            // the whole row.
            ringRuns.clear();
            const std::int64_t ro2 = std::int64_t(ring[3]) * ring[3] - dy * dy;
            if (ro2 >= 0) {
                // The square root in doubles is only a first guess; the two loops move it to the
                // exact integer floor, so that the ring's border does not depend on rounding.
                const int ho = static_cast<int>(std::sqrt(double(ro2)));
                int hoF = ho;
                while (std::int64_t(hoF) * hoF > ro2) --hoF;
                while (std::int64_t(hoF + 1) * (hoF + 1) <= ro2) ++hoF;
                const int a = ring[0] - hoF, b = ring[0] + hoF + 1;
                // An inner radius of 0 or less means that the ring has no hole; -1 leads to the
                // branch that takes the whole chord.
                const std::int64_t ri2 =
                    ring[2] > 0 ? std::int64_t(ring[2]) * ring[2] - dy * dy : -1;
                if (ri2 >= 0) {
                    int hi = static_cast<int>(std::sqrt(double(ri2)));
                    while (std::int64_t(hi) * hi > ri2) --hi;
                    while (std::int64_t(hi + 1) * (hi + 1) <= ri2) ++hi;
                    // The inner disc's own border is excluded and the outer one's included. On the
                    // centre row, with cx 10, inner radius 3 and outer radius 5, the runs are
                    // {5,7} and {14,16}, which are columns 5, 6, 14 and 15.
                    if (a < ring[0] - hi) ringRuns.push_back({a, ring[0] - hi});
                    if (ring[0] + hi + 1 < b) ringRuns.push_back({ring[0] + hi + 1, b});
                } else {
                    ringRuns.push_back({a, b});
                }
            }
            // intersectRuns empties its output before it reads its inputs, so it needs a copy
            // here.
            tmp = both;
            intersectRuns(tmp, ringRuns, both);
        }
        for (const Run& r : both)
            if (!BlackPSlice(pic.get(), r.s - g.ox, y - g.oy, r.e - r.s)) {
                ok = false;
                break;
            }
    }
    // This comes before the test of ok, so the mask is taken off the region on failure too.
    // Callers rely on it when they return early without clearing the work image.
    if (masked) FillRectangleTPicture(work, g.x0, g.y0, g.x1, g.y1, 0);
    if (!ok) return nullptr;
    return pic;
}

// Paints a picture's slices into the image at the region's origin.
bool paintPic(TPicture* work, const PPicture* p, int ox, int oy) {
    // A missing or empty picture has nothing to paint and counts as success.
    if (!p || p->empty) return true;
    for (int r = 0; r < p->height; ++r)
        for (const PSlice* s = p->rows[r]; s; s = s->next)
            if (!PutSpanTPicture(work, r + oy, s->start + ox, s->end + ox, 1)) return false;
    return true;
}

// A transposed copy of a picture.
Pic mirrored(const PPicture* p) {
    // Height and width change places, because rows become columns.
    Pic t = newPic(p->width, p->height);
    if (!t || !MirrorPPicture(p, t.get())) return nullptr;
    return t;
}

// Whether a picture has a slice in every row of a..b.
bool rowsFilled(const PPicture* p, int a, int b) {
    // An empty range, with a > b, counts as filled.
    for (int r = a; r <= b; ++r)
        if (!RowHasPSlice(p, r)) return false;
    return true;
}

// End finding of the line types.
void TrimShortEndRuns(PPicture* s, int top, int bottom, int limit) {
    // Removes a selected run that begins on the top or the bottom row when it is shorter than
    // limit rows, so that the end search of type 0 starts beyond it. Spans no longer than limit
    // are left alone.
    if (top + limit >= bottom) return;
    if (RowHasPSlice(s, top)) {
        int k = top;
        while (RowHasPSlice(s, k)) ++k;
        // With top 30 and limit 9, a run over rows 30..35 stops at k = 36, below 39, and is
        // cleared; a run over 30..38 stops at 39 and stays.
        if (k < top + limit)
            for (int r = top; r < k; ++r) ClearPRow(s, r);
    }
    if (RowHasPSlice(s, bottom)) {
        int k = bottom;
        while (RowHasPSlice(s, k)) --k;
        if (k > bottom - limit)
            for (int r = k + 1; r <= bottom; ++r) ClearPRow(s, r);
    }
}

// Clears the selected runs that hold the top and the bottom row, however long they are. What is
// left of the selection is separated from both given rows by a gap.
bool DropBoundaryRuns(PPicture* s, int top, int bottom) {
    if (RowHasPSlice(s, top)) {
        int k = top;
        while (RowHasPSlice(s, k)) ClearPRow(s, k++);
        if (k == bottom) return false;
    }
    if (RowHasPSlice(s, bottom)) {
        int k = bottom;
        while (RowHasPSlice(s, k)) ClearPRow(s, k--);
    }
    return true;
}

// Takes the outermost selected rows and walks outward from them through rows where w still holds
// slices. An end without a selected row keeps its given row.
void EndsThroughSetAside(const PPicture* w, const PPicture* s, int top, int bottom, int* e1,
                         int* e2) {
    *e1 = top;
    for (int k = top; k <= bottom - 1; ++k)
        if (RowHasPSlice(s, k)) {
            // With top 30, the first selected row 40 and w filled over rows 33..39, the end
            // becomes 33. The walk may go one row past the given one, to top - 1.
            int j = k;
            while (j - 1 >= top - 1 && RowHasPSlice(w, j - 1)) --j;
            *e1 = j;
            break;
        }
    *e2 = bottom;
    // The same search from below; the outward walk may reach bottom + 1.
    for (int k = bottom; k >= top + 1; --k)
        if (RowHasPSlice(s, k)) {
            int j = k;
            while (j + 1 <= bottom + 1 && RowHasPSlice(w, j + 1)) ++j;
            *e2 = j;
            break;
        }
}

// Clears the selected runs at the given rows and puts each end where its run stopped. Where there
// was no such run, the end is the given row if w has a slice there, otherwise it is kOpen and left
// to FindRunEnds.
bool EndsBeyondBoundaryRuns(const PPicture* w, PPicture* s, int top, int bottom, int width, int* e1,
                            int* e2) {
    if (RowHasPSlice(s, top)) {
        int k = top;
        while (RowHasPSlice(s, k)) {
            // A run that reaches from one given row to the other has no end between them, so the
            // selection fails.
            if (k >= bottom) return false;
            ClearPRow(s, k++);
        }
        *e1 = RowHasPSlice(w, k) ? k : k - width;
    } else {
        *e1 = RowHasPSlice(w, top) ? top : kOpen;
    }
    // Mirrors the block above, with the end put at k or width rows further down. If a run over
    // rows 60..50 stops at k = 49, w is empty there and width is 5, the end is 54.
    if (RowHasPSlice(s, bottom)) {
        int k = bottom;
        while (RowHasPSlice(s, k)) {
            if (k <= top) return false;
            ClearPRow(s, k--);
        }
        *e2 = RowHasPSlice(w, k) ? k : k + width;
    } else {
        *e2 = RowHasPSlice(w, bottom) ? bottom : kOpen;
    }
    return true;
}

// Settles the ends that are still kOpen on the first row from each side where w has a slice; ends
// that already have a value are kept. Fails when an open end meets no such row before the opposite
// one.
bool FindRunEnds(const PPicture* w, int top, int bottom, int* e1, int* e2) {
    // Recorded first, because the searches below overwrite the markers.
    const bool bothOpen = *e1 == kOpen && *e2 == kOpen;
    if (*e1 == kOpen) {
        int k = top;
        while (k < bottom && !RowHasPSlice(w, k)) ++k;
        if (k >= bottom) return false;
        *e1 = k;
    }
    if (*e2 == kOpen) {
        int k = bottom;
        while (k > top && !RowHasPSlice(w, k)) --k;
        if (k <= top) return false;
        *e2 = k;
    }
    // When both ends had to be searched for, at least one row between them must be empty in w; an
    // unbroken filling fails.
    return !(bothOpen && rowsFilled(w, *e1, *e2));
}

// Sums of the exact middles of the selected cross-sections, for the geometry handed back:
// the stages' middle x + n / 2 lies half a pixel off for even lengths.
struct ExactSums {
    // The third-order sums are needed by the circle only; the line uses those up to the second
    // order.
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sxxx = 0, syyy = 0, sxxy = 0, sxyy = 0;
    void add(double x, double y) {
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        sxxx += x * x * x;
        syyy += y * y * y;
        sxxy += x * x * y;
        sxyy += x * y * y;
    }
    // Each row's cross-section of the selected picture no longer than the limit.
    void addRows(const PPicture* s, int first, int last, int limit, bool transposed) {
        if (!s) return;
        // Clamped to the picture, so callers may pass a range that sticks out of it.
        for (int r = std::max(first, 0); r <= std::min<int>(last, s->height - 1); ++r) {
            const PSlice* q = RowPSlices(s, r);
            // Only rows with one single slice count, as two slices leave open which is the stroke.
            // A slice longer than the limit after correction would pull the middle towards a
            // branch or a crossing.
            if (!q || q->next || CorrectedLength(q->start, q->end - q->start + 1) > limit) continue;
            // A slice over columns 10..13 has its middle at 11.5, where x + n / 2 would give 12.
            const double m = (q->start + q->end) / 2.0;
            // The rows of a transposed picture are image columns, so the coordinates are swapped
            // to let all parts share one set of sums.
            transposed ? add(r, m) : add(m, r);
        }
    }
    // Column = a + b * row.
    bool line(double* a, double* b) const {
        // Zero when all points lie in one row, where no slope exists. Points (10, 0) and (12, 2)
        // give det 4, b = 1 and a = 10.
        const double det = n * syy - sy * sy;
        if (n < 2 || det == 0) return false;
        *b = (n * sxy - sx * sy) / det;
        *a = (sx - *b * sy) / n;
        return true;
    }
    bool circle(double* cx, double* cy, double* r) const {
        // SolveCircle hands back the squared radius; the root is taken only after it has
        // succeeded.
        double r2 = 0;
        if (n < 3 || !SolveCircle({n, sx, sy, sxx, syy, sxy, sxxx, syyy, sxxy, sxyy}, cx, cy, &r2))
            return false;
        *r = std::sqrt(r2);
        return true;
    }
};

// The core of the line selection, on region pictures in which the line runs from top to
// bottom. Results in region coordinates.
int SelectLinePPicture(PPicture* R, PPicture* W, PPicture* S, int x1, int y1, int x2, int y2,
                       int tol, int type, int closing, int* ox1, int* oy1, int* ox2, int* oy2,
                       int* owidth) {
    // The fits and the band are state that the stages share, so the order of the calls below
    // matters: each fit must be made before the stage whose test or column function depends on it.
    LastCircleFit() = CircleFit{};
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    // The column of the indicated line is computed by dividing by y2 - y1 below.
    if (top == bottom) return 0;
    // Dilation followed by erosion closes small gaps in the strokes. W is only the scratch picture
    // here and has to be blank again before the seeds go into it.
    if (closing) {
        if (!DilatePPicture(R, W)) return 0;
        ClearPPicture(R);
        if (!ErodePPicture(W, R)) return 0;
        ClearPPicture(W);
    }
    LengthHistogram H{};
    // The seeds are the slices between the two given rows that lie near the indicated line; they
    // are copied to W.
    SeekPPicture(R, top);
    int x = 0, r = 0, n = 0;
    while (NextPSlice(R, &x, &r, &n) && r <= bottom) {
        // The indicated line's column in row r, in 64 bits to keep the products from overflowing.
        // From (10, 0) to (20, 100), row 50 gives 1500 / 100 = 15.
        const int col = static_cast<int>(
            (std::int64_t(y2 - y1) * x1 + std::int64_t(x1 - x2) * (y1 - r)) / (y2 - y1));
        // The whole slice is compared, not its middle: with tol 3, a slice over columns 18..20 is
        // still taken for column 15.
        if (x - tol <= col && col <= x + n - 1 + tol) {
            if (!BlackPSlice(W, x, r, n)) return 0;
            // Slices of 100 pixels or more are seeds too but lie outside the histogram, so they
            // have no say in the width.
            if (n < 100) ++H[std::size_t(n)];
        }
    }
    const int width0 = ModeLength(H);
    if (width0 > kMaxWidth) return 0;
    // The longest cross-section accepted as the stroke's own; longer ones are left out of the
    // first fit, as they may come from crossings.
    int limit = width0 + 4;
    StartMomentSums(-1);
    GatherSliceMoments(W, limit, false);
    FitMomentLine();
    // Such a fit does not run through the rows, and dy and the length of (dx, dy) are used in the
    // width calculation at the end.
    if (LastLineFit().dy == 0) return 0;
    // A wide band for the first, rough fit. After the second fit it narrows to 3.
    SetLineBand(4);
    if (!PartitionByFit(W, S, top, bottom, limit, TouchesFittedLine)) return 0;
    Band().tolerance = 0;
    // The histogram is refilled from the selected cross-sections, so the second width is measured
    // on the stroke and no longer on all the seeds.
    H.fill(0);
    if (!CleanSelectedRows(R, W, S, top, bottom, limit, TouchesFittedLine, H)) return 0;
    const int width = ModeLength(H);
    limit = width + 4;
    // The second fit uses S instead of W and replaces the first one. The exchange that follows
    // then judges the slices against the better line.
    StartMomentSums(-1);
    GatherRowMoments(S, top, bottom, width, false);
    FitMomentLine();
    if (LastLineFit().dy == 0) return 0;
    SetLineBand(3);
    if (!ExchangeByFit(R, W, S, top, bottom, limit, TouchesFittedLine) ||
        !ResolveShortRuns(R, W, S, top, bottom, width, limit) ||
        !AbsorbFlares(W, S, top, bottom, width))
        return 0;
    // The line types differ in how the ends are found. In each case the runs at the given rows are
    // dealt with before CheckPieces judges what remains.
    int e1 = top, e2 = bottom;
    if (type == 0) {
        TrimShortEndRuns(S, top, bottom, limit);
        if (!CheckPieces(R, W, S, top, bottom, LineColumnAt, limit)) return 0;
    } else if (type == 1) {
        if (!DropBoundaryRuns(S, top, bottom)) return 0;
        if (!CheckPieces(R, W, S, top, bottom, LineColumnAt, limit)) return 0;
        // With the boundary runs gone there may be no selected row left, which counts as nothing
        // found.
        bool any = false;
        for (int k = top; k <= bottom && !any; ++k) any = RowHasPSlice(S, k);
        if (!any) return 0;
        EndsThroughSetAside(W, S, top, bottom, &e1, &e2);
    } else {
        if (!EndsBeyondBoundaryRuns(W, S, top, bottom, width, &e1, &e2)) return 0;
        if (!CheckPieces(R, W, S, top, bottom, LineColumnAt, limit)) return 0;
        if (!FindRunEnds(W, top, bottom, &e1, &e2)) return 0;
    }
    // Types other than 0 have their ends by now, taken from W and S as they stood before the
    // repair. Type 0 reads its ends from the repaired S.
    if (!RepairStrokeCrossings(R, W, S, top, bottom, limit, LineColumnAt)) return 0;
    if (type == 0) {
        e1 = top;
        while (e1 <= bottom && !RowHasPSlice(S, e1)) ++e1;
        // This test also guards the backward loop below, which has no bound of its own and needs
        // at least one selected row to stop at.
        if (e1 > bottom) return 0;
        e2 = bottom;
        while (!RowHasPSlice(S, e2)) --e2;
    }
    const LineFit& f = LastLineFit();
    // The length of the fit's direction vector. It is not zero, since dy is not.
    const std::int64_t U = isqrt_round(std::int64_t(f.dx) * f.dx + std::int64_t(f.dy) * f.dy);
    // Cross-sections are measured along rows, so the width is multiplied by |dy| / U to get it
    // across the stroke, here in tenths of a pixel. Width 10 with direction (30, 40) gives U = 50
    // and v = 80, that is 8 pixels.
    const std::int64_t v = std::int64_t(width) * 10 * std::abs(f.dy) / U;
    // Half the true width, projected on the rows. For v = 80 and direction (30, 40) this is 80 *
    // 40 / 50 / 20 = 3, and both ends move inward by that many rows.
    const int shrink = static_cast<int>(v * std::abs(f.dy) / U / 20);
    e1 += shrink;
    e2 -= shrink;
    ExactSums exact;
    exact.addRows(S, top, bottom, limit, false);
    double a = 0, b = 0;
    // The end columns come from the exact middles when these allow a line, otherwise from the
    // stages' own fit.
    const bool refit = exact.line(&a, &b);
    *ox1 = refit ? RoundHalfAway(a + b * e1) : LineColumnAt(e1);
    *oy1 = e1;
    *ox2 = refit ? RoundHalfAway(a + b * e2) : LineColumnAt(e2);
    *oy2 = e2;
    // The caller gets the stages' width (one above the most frequent cross-section),
    // corrected for the slant: the width the picked elements and their class are made of.
    *owidth = static_cast<int>(v / 10 + (v % 10 > 4 ? 1 : 0));
    // Only S carries a result to the caller.
    ClearPPicture(R);
    ClearPPicture(W);
    return 1;
}

}  // namespace

int SelectLineTPicture(TPicture* image, TPicture* work, int x1, int y1, int x2, int y2, int type,
                       int closing, int width, int* ox1, int* oy1, int* ox2, int* oy2,
                       int* owidth) {
    // Has to be a named object, so that it lives until the function returns and spans all the
    // stages that work with the shared fits.
    const SelectionFitScope fit;
    const int tol = seedTolerance(width), e = kSearch;
    const std::int64_t dx = x2 - x1, dy = y2 - y1;
    const auto L = static_cast<std::int64_t>(std::sqrt(double(dx * dx + dy * dy)));
    // A line flatter than 45 degrees is selected in the transposed region, so that the core can
    // take it as running from top to bottom. At exactly 45 degrees nothing is transposed.
    const bool transpose = std::llabs(dy) < std::llabs(dx);
    std::int64_t q[8];
    if (transpose) {
        const bool lfirst = x1 <= x2;
        const std::int64_t xl = lfirst ? x1 : x2, yl = lfirst ? y1 : y2;
        const std::int64_t xr = lfirst ? x2 : x1, yr = lfirst ? y2 : y1;
        // s is the line's rise over e columns, and w is the half-width e measured along a column.
        // The line (100, 50) to (200, 50) has s = 0 and w = 30, and its corners are (70, 80), (70,
        // 20), (230, 20) and (230, 80).
        const std::int64_t s = e * (yr - yl) / (xr - xl), w = e * L / (xr - xl);
        const std::int64_t c[8] = {xl - e, yl - s + w, xl - e, yl - s - w,
                                   xr + e, yr + s - w, xr + e, yr + s + w};
        std::copy(c, c + 8, q);
    } else {
        // As |dy| is not below |dx| here, this holds only when the two points coincide.
        if (dy == 0) return 0;
        const bool tfirst = y1 <= y2;
        const std::int64_t xt = tfirst ? x1 : x2, yt = tfirst ? y1 : y2;
        const std::int64_t xb = tfirst ? x2 : x1, yb = tfirst ? y2 : y1;
        // The same with the axes exchanged. For dx = 30 and dy = 40, L is 50, s is 22 and w is 37.
        const std::int64_t s = e * (xb - xt) / (yb - yt), w = e * L / (yb - yt);
        const std::int64_t c[8] = {xt - s - w, yt - e, xt - s + w, yt - e,
                                   xb + s + w, yb + e, xb + s - w, yb + e};
        std::copy(c, c + 8, q);
    }
    std::int64_t bx0 = q[0], bx1 = q[0], by0 = q[1], by1 = q[1];
    for (int i = 1; i < 4; ++i) {
        bx0 = std::min(bx0, q[2 * i]);
        bx1 = std::max(bx1, q[2 * i]);
        by0 = std::min(by0, q[2 * i + 1]);
        by1 = std::max(by1, q[2 * i + 1]);
    }
    // Tested in 64 bits, before the corners are narrowed to int for makeRegion.
    if (bx1 - bx0 >= kMaxSide || by1 - by0 >= kMaxSide) return 0;
    Region g{};
    if (!makeRegion(image, int(bx0), int(by0), int(bx1), int(by1), g)) return 0;
    std::int32_t poly[8];
    for (int i = 0; i < 8; ++i) poly[i] = static_cast<std::int32_t>(q[i]);
    if (!FillPolygonTPicture(work, poly, 4, 1)) {
        // A fill that failed may have painted part of the mask, so the whole work image is
        // cleared.
        ClearTPicture(work);
        return 0;
    }
    Pic R = readRegion(image, work, g, true, nullptr);
    if (!R) {
        ClearTPicture(work);
        return 0;
    }
    // From image to region coordinates, before the possible transposition.
    int u1 = x1 - g.ox, v1 = y1 - g.oy, u2 = x2 - g.ox, v2 = y2 - g.oy;
    if (transpose) {
        // Picture and points are turned together; turning only one would make the seeds miss the
        // stroke.
        R = mirrored(R.get());
        if (!R) return 0;
        std::swap(u1, v1);
        std::swap(u2, v2);
    }
    Pic W = newPic(R->height, R->width), S = newPic(R->height, R->width);
    // Nothing has to be cleared on this and the next failures: readRegion has taken the mask off
    // and the selection is not painted yet.
    if (!W || !S) return 0;
    int a1 = 0, b1 = 0, a2 = 0, b2 = 0, w = 0;
    if (!SelectLinePPicture(R.get(), W.get(), S.get(), u1, v1, u2, v2, tol, type, closing, &a1, &b1,
                            &a2, &b2, &w))
        return 0;
    // Frees the large pictures before the transposed copy of S is allocated.
    R.reset();
    W.reset();
    if (transpose) {
        S = mirrored(S.get());
        if (!S) return 0;
        std::swap(a1, b1);
        std::swap(a2, b2);
    }
    // A failure may leave some spans painted, and the caller expects a blank image then. The
    // results are written only after this has succeeded.
    if (!paintPic(work, S.get(), g.ox, g.oy)) {
        ClearTPicture(work);
        return 0;
    }
    *ox1 = a1 + g.ox;
    *oy1 = b1 + g.oy;
    *ox2 = a2 + g.ox;
    *oy2 = b2 + g.oy;
    *owidth = w;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Circle and arc selection. The stroke is split into four parts, each scanned across the
// stroke: the left and right parts in the region's rows, the top and bottom parts in the
// rows of the transposed region (columns of the image).

namespace {

// The order matters: tests of the form i >= kTop pick out the transposed parts, and the values
// index the parts array.
enum PartId { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };
constexpr int kEmptyFirst = 32767;

// The default is empty: holds() is false for all rows, and the values are neutral when ranges are
// merged by minimum and maximum.
struct RowRange {
    int first = kEmptyFirst;
    int last = 0;
    bool holds(int r) const { return r >= first && r <= last; }
};

// w keeps the part's slices that are candidates or set aside, s those selected as the stroke. side
// is -1 for the left and top parts, which lie below the centre's coordinate, and 1 for the other
// two.
struct CirclePart {
    Pic w, s;
    // Two ranges, because a long arc can both begin and end in the same half and then leaves rows
    // free between them.
    RowRange ranges[2];
    RowRange range;  // after seeding: the two merged
    bool transposed = false;
    int side = -1;
    bool exists() const { return w && s; }
};

// The rows that an arc from p1 to p3 (counter-clockwise on the screen) covers in the left
// and the right half of a circle round c.
void ArcPartRows(int x1, int y1, int x3, int y3, int cx, int cy, int R, RowRange left[2],
                 RowRange right[2]) {
    // Rows are kept within the range that a picture can have.
    const int A = std::max(cy - R, 0), B = std::min(cy + R, 32767);
    for (int i = 0; i < 2; ++i) left[i] = right[i] = RowRange{};
    auto set = [](RowRange& g, int a, int b) { g = RowRange{a, b}; };
    // A point level with the centre counts as below it, and one straight above or under it as
    // right.
    const bool sAbove = y1 < cy, sLeft = x1 < cx, eAbove = y3 < cy, eLeft = x3 < cx;
    // Start and end both lie on the left and the arc takes the long way: down from the start, up
    // the whole right side and down to the end. For centre (100, 100), R 50, start (60, 130) and
    // end (60, 70), the left half gets 50..70 and 130..150, the right half 50..150.
    auto wrapLeft = [&]() {
        set(left[0], A, y3);
        set(left[1], y1, B);
        set(right[0], A, B);
    };
    // The counterpart on the right: up from the start, down the whole left side and up to the end.
    auto wrapRight = [&]() {
        set(left[0], A, B);
        set(right[0], A, y1);
        set(right[1], y3, B);
    };
    if (sLeft) {
        if (!eLeft) {
            set(left[0], y1, B);
            set(right[0], y3, B);
        } else if (sAbove && !eAbove) {
            set(left[0], y1, y3);
        } else if (!sAbove && eAbove) {
            wrapLeft();
        } else if (sAbove) {  // both above-left
            // Moving counter-clockwise here leads down and to the left, so an end in that
            // direction is reached directly; otherwise the arc goes all the way round.
            if (x3 <= x1 && y3 >= y1)
                set(left[0], y1, y3);
            else
                wrapLeft();
        } else {  // both below-left
            if (x3 >= x1 && y3 >= y1)
                set(left[0], y1, y3);
            else
                wrapLeft();
        }
    } else {
        if (eLeft) {
            set(left[0], A, y3);
            set(right[0], A, y1);
        } else if (!sAbove && eAbove) {
            set(right[0], y3, y1);
        } else if (sAbove && !eAbove) {
            wrapRight();
        } else if (sAbove) {  // both above-right
            // On this side the way leads up, and to the left while above the centre.
            if (x3 <= x1 && y3 <= y1)
                set(right[0], y3, y1);
            else
                wrapRight();
        } else {  // both below-right
            // Below the centre, the way up on the right leads outward, so the test on x is
            // reversed.
            if (x3 >= x1 && y3 <= y1)
                set(right[0], y3, y1);
            else
                wrapRight();
        }
    }
}

// The gap between the two ranges becomes part of the result: 50..70 and 130..150 give 50..150.
RowRange merged(const RowRange g[2]) {
    return RowRange{std::min(g[0].first, g[1].first), std::max(g[0].last, g[1].last)};
}

// All points are in region coordinates. p1 is the start and p3 the end of a counter-clockwise arc;
// for a full circle they serve for the radius and for checking the fit.
struct CoreIn {
    IntPoint p1, p2, p3, c;
    bool full;
    int tol, type, closing;
};

// start and end are filled by the core only for arcs whose type asks for an end search.
struct CoreOut {
    IntPoint start, end;
    int cx, cy, radius, width;
};

// Points the shared stages at one part: its side and the fitted centre in its picture.
void usePart(const CirclePart& p) {
    // The band is shared by all parts, so this has to run before the stages are called on a part.
    // After a new fit it must run again, as it copies the centre and the radius.
    const CircleFit& f = LastCircleFit();
    Band().side = p.side;
    Band().cx = p.transposed ? f.cy : f.cx;
    Band().cy = p.transposed ? f.cx : f.cy;
    Band().curve = std::int64_t(f.radius) * f.radius;
}

void setRing(std::int64_t inner, std::int64_t outer) {
    // Without this clamp a negative inner radius would turn into a positive one when squared, and
    // would cut a hole into small circles.
    inner = std::max<std::int64_t>(inner, 0);
    Band().inner = inner * inner;
    Band().outer = outer * outer;
}

bool outsideFit(const IntPoint& p) {
    const CircleFit& f = LastCircleFit();
    const std::int64_t dx = p.x - f.cx, dy = p.y - f.cy;
    // The difference is signed: a point far inside the circle passes, only one more than kSearch
    // pixels outside it is rejected.
    return isqrt_round(dx * dx + dy * dy) - f.radius > kSearch;
}

// The selected run that begins at row `from` of a part, counted in direction `dir` up to
// row `bound`; removed when shorter than `limit` rows.
void trimRunFrom(CirclePart& p, int from, int dir, int bound, int limit) {
    if (!RowHasPSlice(p.s.get(), from)) return;
    // A run is counted at most up to bound, which is included, and just the counted rows are
    // cleared.
    int k = from, n = 0;
    while ((dir > 0 ? k <= bound : k >= bound) && RowHasPSlice(p.s.get(), k)) {
        k += dir;
        ++n;
    }
    if (n >= limit) return;
    for (int r = from; r != k; r += dir) ClearPRow(p.s.get(), r);
}

// Direction of the arc through each part: the rows (columns) grow in the left and bottom
// parts and shrink in the right and top parts.
int arcDir(int part) { return (part == kLeft || part == kBottom) ? 1 : -1; }

void TrimArcEnds(CirclePart (&parts)[4], const CoreIn& in, int limit) {
    const CircleFit& f = LastCircleFit();
    // A part is worked only within 80 percent of the radius from its centre row, 40 rows for
    // radius 50. Farther out the stroke runs nearly along the rows, and its slices are no
    // cross-sections.
    const int reach = f.radius * 8 / 10;
    auto trim = [&](const IntPoint& pt, bool atStart) {
        struct Cand {
            int part;
            bool in;
        };
        // A point usually belongs to two parts, such as left and top, and a short run is then
        // removed in both. A point level with the centre on one axis belongs to one part only.
        const Cand cands[] = {{kLeft, pt.x < in.c.x},
                              {kRight, pt.x > in.c.x},
                              {kTop, pt.y < in.c.y},
                              {kBottom, pt.y > in.c.y}};
        for (const Cand& c : cands) {
            if (!c.in) continue;
            CirclePart& p = parts[c.part];
            if (!p.exists()) continue;
            const bool tr = p.transposed;
            const int other = tr ? pt.x - f.cx : pt.y - f.cy;
            if (std::abs(other) >= reach) continue;
            const int row = tr ? pt.x : pt.y;
            const int centre = tr ? f.cx : f.cy;
            // From the given end into the arc, so for the arc's end this is against its direction.
            const int dir = atStart ? arcDir(c.part) : -arcDir(c.part);
            const int bound = dir > 0 ? std::min(p.range.last, centre + reach)
                                      : std::max(p.range.first, centre - reach);
            trimRunFrom(p, row, dir, bound, limit);
        }
    };
    trim(in.p1, true);
    trim(in.p3, false);
}

// Searches the parts for the stroke's end next to a given point: for the start in the arc's
// direction, for the end against it.
bool FindArcEnd(CirclePart (&parts)[4], const IntPoint& pt, const IntPoint& c, bool atStart,
                IntPoint* out) {
    const CircleFit& f = LastCircleFit();
    const bool above = pt.y < c.y, left = pt.x < c.x;
    // Each row lists the parts in the order in which the search meets them, for the quadrant of
    // the point. The first two are those next to the point, and the first part comes again at the
    // close for its rows behind the point.
    static const int kStartOrder[4][5] = {{kTop, kLeft, kBottom, kRight, kTop},
                                          {kLeft, kBottom, kRight, kTop, kLeft},
                                          {kBottom, kRight, kTop, kLeft, kBottom},
                                          {kRight, kTop, kLeft, kBottom, kRight}};
    static const int kEndOrder[4][5] = {{kLeft, kTop, kRight, kBottom, kLeft},
                                        {kBottom, kLeft, kTop, kRight, kBottom},
                                        {kRight, kBottom, kLeft, kTop, kRight},
                                        {kTop, kRight, kBottom, kLeft, kTop}};
    // Quadrants: 0 above-left, 1 below-left, 2 below-right, 3 above-right.
    const int q = left ? (above ? 0 : 1) : (above ? 3 : 2);
    const int* order = atStart ? kStartOrder[q] : kEndOrder[q];
    for (int visit = 0; visit < 5; ++visit) {
        const int id = order[visit];
        CirclePart& p = parts[id];
        if (!p.exists()) continue;
        const int dir = atStart ? arcDir(id) : -arcDir(id);
        const int centre = p.transposed ? f.cx : f.cy;
        int from = dir > 0 ? p.range.first : p.range.last;
        int to = dir > 0 ? p.range.last : p.range.first;  // not included
        // The first two visits start level with the given point; later ones run through their part
        // from its edge.
        if (visit < 2) from = p.transposed ? pt.x : pt.y;
        // The fifth visit repeats the first part and goes only as far as the centre.
        if (visit == 4) to = centre;
        // The point may already lie past the part's last row in this direction.
        if (dir > 0 ? from >= to : from <= to) continue;
        for (int k = from; k != to; k += dir) {
            if (!RowHasPSlice(p.s.get(), k)) continue;
            const int centreOther = p.transposed ? f.cy : f.cx;
            const std::int64_t d = k - centre;
            // The end is put on the fitted circle in this row, not on the slice's own middle. With
            // radius 50 and a row 30 from the centre the offset is 40, taken to the part's side.
            const int off =
                static_cast<int>(isqrt_round(std::int64_t(f.radius) * f.radius - d * d));
            const int o = p.side < 0 ? centreOther - off : centreOther + off;
            *out = p.transposed ? IntPoint{k, o} : IntPoint{o, k};
            return true;
        }
    }
    return false;
}

int SelectCirclePPicture(PPicture* R, PPicture* RT, CirclePart (&parts)[4], const CoreIn& in,
                         CoreOut& out) {
    const std::int64_t ddx = in.p1.x - in.c.x, ddy = in.p1.y - in.c.y;
    const int R0 = static_cast<int>(isqrt_round(ddx * ddx + ddy * ddy));
    // The seeding divides by this radius.
    if (R0 == 0) return 0;
    const IntPoint& c = in.c;
    if (in.full) {
        for (int i = 0; i < 4; ++i) {
            const int centre = i >= kTop ? c.x : c.y;
            parts[i].ranges[0] = RowRange{std::max(centre - R0, 0), std::min(centre + R0, 32767)};
            parts[i].ranges[1] = RowRange{};
        }
    } else {
        ArcPartRows(in.p1.x, in.p1.y, in.p3.x, in.p3.y, c.x, c.y, R0, parts[kLeft].ranges,
                    parts[kRight].ranges);
        // Transposing swaps x and y and thereby reverses the sense of rotation, so start and end
        // are exchanged to keep the arc counter-clockwise.
        ArcPartRows(in.p3.y, in.p3.x, in.p1.y, in.p1.x, c.y, c.x, R0, parts[kTop].ranges,
                    parts[kBottom].ranges);
    }
    if (in.closing) {
        auto close = [](PPicture* pic, PPicture* a, PPicture* b) {
            // The parts' w pictures are still blank and have the region's size, so one of them can
            // serve as scratch. This has to happen before the seeding fills them.
            PPicture* scratch = a ? a : b;
            // An arc may lack both parts of a pair, or the transposed picture; there is nothing to
            // close then.
            if (!pic || !scratch) return true;
            if (!DilatePPicture(pic, scratch)) return false;
            ClearPPicture(pic);
            if (!ErodePPicture(scratch, pic)) return false;
            ClearPPicture(scratch);
            return true;
        };
        if (!close(R, parts[kLeft].w.get(), parts[kRight].w.get()) ||
            !close(RT, parts[kTop].w.get(), parts[kBottom].w.get()))
            return 0;
    }
    // Seeds: the slices across the ring of the given radius, each in the half it lies in.
    LengthHistogram H{};
    const std::int64_t ri = std::max(R0 - in.tol, 0), ro = R0 + in.tol;
    auto seed = [&](PPicture* pic, CirclePart& lo, CirclePart& hi, int ccx, int ccy) {
        if (!pic || (!lo.exists() && !hi.exists())) return true;
        // Scanning begins at the lowest first row of all four ranges; empty ones hold 32767 and do
        // not matter.
        const int start = std::min(lo.ranges[0].first, hi.ranges[0].first);
        SeekPPicture(pic, std::min({start, lo.ranges[1].first, hi.ranges[1].first}));
        int x = 0, r = 0, n = 0;
        while (NextPSlice(pic, &x, &r, &n)) {
            const std::int64_t dy = r - ccy, a = x - ccx, b = x + n - 1 - ccx;
            const std::int64_t d1 = a * a + dy * dy, d2 = b * b + dy * dy;
            // Dropped when both ends lie inside the inner circle or both outside the outer one.
            // With R0 50 and tolerance 3, a slice on the centre row from 48 to 52 pixels off the
            // centre is kept.
            if ((d1 < ri * ri && d2 < ri * ri) || (d1 > ro * ro && d2 > ro * ro)) continue;
            CirclePart* p = nullptr;
            std::int64_t v = 0;
            // A slice that touches or spans the centre column belongs to neither half and is
            // skipped.
            if (x + n < ccx && (lo.ranges[0].holds(r) || lo.ranges[1].holds(r))) {
                p = &lo;
                // The slice's length reduced to the width across the ring: 10 pixels long with its
                // inner end 40 columns from the centre and R0 50 gives 40 * 10 / 50 = 8.
                v = std::int64_t(ccx - (x + n - 1)) * n / R0;
            } else if (x > ccx && (hi.ranges[0].holds(r) || hi.ranges[1].holds(r))) {
                p = &hi;
                v = std::int64_t(x - ccx) * n / R0;
            }
            if (!p || !p->exists()) continue;
            if (!BlackPSlice(p->w.get(), x, r, n)) return false;
            if (v >= 0 && v < 100) ++H[std::size_t(v)];
        }
        return true;
    };
    if (!seed(R, parts[kLeft], parts[kRight], c.x, c.y) ||
        !seed(RT, parts[kTop], parts[kBottom], c.y, c.x))
        return 0;
    // Only now, because the seeding still needs the two ranges apart.
    for (int i = 0; i < 4; ++i) parts[i].range = merged(parts[i].ranges);
    const int width0 = ModeLength(H);
    if (width0 > kMaxWidth) return 0;
    int L = width0 + 4;
    // First fit, on the seeds.
    LastCircleFit() = CircleFit{};
    // All parts add to the same sums, so the four are fitted as one circle.
    StartMomentSums(0);
    for (auto& p : parts)
        if (p.exists()) GatherSliceMoments(p.w.get(), L, p.transposed);
    FitMomentCircle();
    if (LastCircleFit().radius == 0) return 0;
    // A fit that leaves one of the given points far outside has caught some other stroke.
    if (outsideFit(in.p1) || outsideFit(in.p2) || outsideFit(in.p3)) return 0;
    int half = (width0 + 1) / 2;
    auto reachOf = [&](const CirclePart& p, int& a, int& b) {
        const CircleFit& f = LastCircleFit();
        // The parts overlap with this reach, since points at 45 degrees lie at only 71 percent of
        // the radius. No piece of the circle is left without a part.
        const int centre = p.transposed ? f.cx : f.cy, reach = f.radius * 8 / 10;
        a = centre - reach;
        b = centre + reach;
    };
    {
        const int r = LastCircleFit().radius;
        // The ring is the expected stroke plus 4 pixels on both sides: for width0 5 and radius 50,
        // half is 3 and the ring runs from 43 to 57.
        setRing(r - half - 4, r + half + 4);
    }
    for (auto& p : parts) {
        if (!p.exists()) continue;
        usePart(p);
        int a = 0, b = 0;
        reachOf(p, a, b);
        if (!PartitionByFit(p.w.get(), p.s.get(), a, b, L, InFittedRing)) return 0;
    }
    H.fill(0);
    for (auto& p : parts) {
        // Ranges come from the given circle and may stick out of the pictures, so they are cut to
        // real rows before the row stages use them.
        p.range.first = std::max(p.range.first, 0);
        if (p.exists()) p.range.last = std::min<int>(p.range.last, p.s->height - 1);
    }
    {
        const int r = LastCircleFit().radius;
        // No margin this time: cleaning judges against the bare stroke.
        setRing(r - half, r + half);
    }
    for (auto& p : parts) {
        if (!p.exists()) continue;
        usePart(p);
        PPicture* region = p.transposed ? RT : R;
        if (!CleanSelectedRows(region, p.w.get(), p.s.get(), p.range.first, p.range.last, L,
                               InFittedRing, H))
            return 0;
    }
    const int width = ModeLength(H);
    L = width + 4;
    // Second fit, on the selected cross-sections.
    StartMomentSums(0);
    // The second fit takes the selected cross-sections only. Afterwards the points are checked
    // again and the ring is rebuilt, as centre and radius may have moved.
    for (auto& p : parts) {
        if (!p.exists()) continue;
        usePart(p);
        GatherRowMoments(p.s.get(), p.range.first, p.range.last, width, p.transposed);
    }
    FitMomentCircle();
    if (LastCircleFit().radius == 0) return 0;
    if (outsideFit(in.p1) || outsideFit(in.p2) || outsideFit(in.p3)) return 0;
    half = (width + 1) / 2;
    {
        const int r = LastCircleFit().radius;
        setRing(r - half - 3, r + half + 3);
    }
    for (auto& p : parts) {
        if (!p.exists()) continue;
        usePart(p);
        PPicture* region = p.transposed ? RT : R;
        int a = 0, b = 0;
        // Computed anew, because the second fit has replaced the centre and the radius.
        reachOf(p, a, b);
        if (!ExchangeByFit(region, p.w.get(), p.s.get(), a, b, L, InFittedRing) ||
            !ResolveShortRuns(region, p.w.get(), p.s.get(), p.range.first, p.range.last, width,
                              L) ||
            !AbsorbFlares(p.w.get(), p.s.get(), p.range.first, p.range.last, width))
            return 0;
    }
    // A full circle has no ends to trim. For arcs this has to precede the check of the pieces and
    // the end search.
    if (!in.full) TrimArcEnds(parts, in, L);
    for (auto& p : parts) {
        if (!p.exists()) continue;
        usePart(p);
        PPicture* region = p.transposed ? RT : R;
        if (!CheckPieces(region, p.w.get(), p.s.get(), p.range.first, p.range.last, CircleColumnAt,
                         L))
            return 0;
    }
    // For type 2 the caller derives the ends from the given points instead.
    if (!in.full && in.type != 2) {
        if (!FindArcEnd(parts, in.p1, in.c, true, &out.start) ||
            !FindArcEnd(parts, in.p3, in.c, false, &out.end))
            return 0;
    }
    // Comes after the end search, so that pixels given back inside junctions cannot move an end.
    for (auto& p : parts) {
        if (!p.exists()) continue;
        usePart(p);
        PPicture* region = p.transposed ? RT : R;
        if (!RepairStrokeCrossings(region, p.w.get(), p.s.get(), p.range.first, p.range.last, L,
                                   CircleColumnAt))
            return 0;
    }
    const CircleFit& f = LastCircleFit();
    ExactSums exact;
    for (auto& p : parts) {
        if (!p.exists()) continue;
        usePart(p);
        exact.addRows(p.s.get(), p.range.first, p.range.last, L, p.transposed);
    }
    double ecx = 0, ecy = 0, er = 0;
    // The exact circle is taken only when its centre and radius are within 2 pixels of the stages'
    // fit. Middles from a short arc determine a circle poorly, and the fit is then the steadier
    // result.
    if (exact.circle(&ecx, &ecy, &er) && std::hypot(ecx - f.cx, ecy - f.cy) < 2.0 &&
        std::fabs(er - f.radius) < 2.0) {
        out.cx = RoundHalfAway(ecx);
        out.cy = RoundHalfAway(ecy);
        out.radius = RoundHalfAway(er);
    } else {
        out.cx = f.cx;
        out.cy = f.cy;
        out.radius = f.radius;
    }
    out.width = width;
    return 1;
}

// Allocates the parts' pictures: the left and right parts on the region's size, the top and
// bottom parts on the transposed size.
bool allocParts(CirclePart (&parts)[4], const bool exist[4], int h, int w) {
    for (int i = 0; i < 4; ++i) {
        // The flags are set for absent parts as well; only the pictures depend on exist.
        parts[i].transposed = i >= kTop;
        parts[i].side = (i == kLeft || i == kTop) ? -1 : 1;
        if (!exist[i]) continue;
        const int ph = parts[i].transposed ? w : h, pw = parts[i].transposed ? h : w;
        parts[i].w = newPic(ph, pw);
        parts[i].s = newPic(ph, pw);
        if (!parts[i].exists()) return false;
    }
    return true;
}

// Paints the selected parts into the work image; the transposed parts are turned back.
bool paintParts(TPicture* work, CirclePart (&parts)[4], int ox, int oy) {
    for (auto& p : parts) {
        if (!p.exists()) continue;
        // Not needed any more, and released before the transposed copy is allocated.
        p.w.reset();
        if (p.transposed) {
            Pic back = mirrored(p.s.get());
            if (!back || !paintPic(work, back.get(), ox, oy)) return false;
        } else if (!paintPic(work, p.s.get(), ox, oy)) {
            return false;
        }
    }
    return true;
}

// The width that the caller gets: the stages' width, one above the cross-section, as the
// line selection reports it.
int strokeWidth(int width) { return std::max(width, 1); }

}  // namespace

int SelectCircleTPicture(TPicture* image, TPicture* work, int cx, int cy, int radius, int closing,
                         int width, int* ocx, int* ocy, int* oradius, int* owidth) {
    const SelectionFitScope fit;
    if (radius <= 0) return 0;
    const int tol = seedTolerance(width);
    const int ro = radius + kSearch, side = 2 * ro + 1;
    // The largest radius that passes is 16353, with a side of 32767; the limit comes from the size
    // of a picture.
    if (side >= 32768) return 0;
    Region g{};
    if (!makeRegion(image, cx - ro, cy - ro, cx + ro, cy + ro, g)) return 0;
    const int ring[4] = {cx, cy, radius - kSearch, ro};
    // The ring alone bounds the region, so no mask is painted and the work image stays blank until
    // paintParts.
    Pic R = readRegion(image, work, g, false, ring);
    if (!R) return 0;
    Pic RT = mirrored(R.get());
    if (!RT) return 0;
    CirclePart parts[4];
    const bool all[4] = {true, true, true, true};
    if (!allocParts(parts, all, g.h, g.w)) return 0;
    // The region begins at the centre less ro, which puts the centre at (ro, ro). The three points
    // are the circle's rightmost, leftmost and lowest ones.
    const CoreIn in{{2 * radius + kSearch, ro},
                    {kSearch, ro},
                    {ro, 2 * radius + kSearch},
                    {ro, ro},
                    true,
                    tol,
                    0,
                    closing};
    CoreOut out{};
    if (!SelectCirclePPicture(R.get(), RT.get(), parts, in, out)) return 0;
    R.reset();
    RT.reset();
    if (!paintParts(work, parts, g.ox, g.oy)) {
        ClearTPicture(work);
        return 0;
    }
    *ocx = out.cx + g.ox;
    *ocy = out.cy + g.oy;
    *oradius = out.radius;
    *owidth = strokeWidth(out.width);
    return 1;
}

namespace {

// The point of the circle nearest to p, rounded half away from zero.
bool SnapToCircle(const IntPoint& p, int cx, int cy, int r, IntPoint* out) {
    const double d = std::hypot(p.x - cx, p.y - cy);
    // The centre itself has no nearest point on the circle.
    if (d == 0) return false;
    const double kx = (p.x - cx) * r / d, ky = (p.y - cy) * r / d;
    // The line through p and the centre meets the circle twice, and the nearer point is taken. For
    // centre (0, 0), radius 5 and p (6, 8) these are (3, 4) and (-3, -4), and the first one wins.
    const IntPoint a{RoundHalfAway(cx + kx), RoundHalfAway(cy + ky)},
        b{RoundHalfAway(cx - kx), RoundHalfAway(cy - ky)};
    auto dist = [&](IntPoint q) { return std::hypot(q.x - p.x, q.y - p.y); };
    *out = dist(a) < dist(b) ? a : b;
    return true;
}

// The search region of an arc: the sector of the ring round the arc, widened by the
// search half-width at both ends, as a mask in the work image, and its box.
bool ArcSearchRegion(TPicture* work, int cx, int cy, int r, const IntPoint& p1, const IntPoint& p3,
                     int box[4], std::vector<std::int32_t>& poly) {
    const double kPi = 3.141592653589793, kTwoPi = 2 * kPi;
    const int cols = TPictureColumns(work), rows = TPictureRows(work);
    auto angle = [&](const IntPoint& p) {
        // Rows grow downward, so a point straight below the centre has the angle pi / 2.
        if (p.x == cx) return p.y > cy ? kPi / 2 : 3 * kPi / 2;
        double a = std::atan2(double(p.y - cy), double(p.x - cx));
        return a < 0 ? a + kTwoPi : a;
    };
    // The angle that spans kSearch pixels along the circle, 0.5 for radius 60.
    const double grow = double(kSearch) / r;
    // Counter-clockwise on the screen means falling angles, so widening the start adds to its
    // angle and widening the end subtracts.
    const double aStart = angle(p1) + grow;
    // Adding a full turn keeps the span positive when the arc passes angle 0: from 1 to 5 radians
    // it is about 2.28.
    double span = std::fmod(angle(p1) - angle(p3) + kTwoPi, kTwoPi);
    const double aEnd = aStart - span - 2 * grow;
    const int ro = r + kSearch;
    // The widened ends meet, so the whole box serves as the mask. poly stays empty, which tells
    // the caller that there is no polygon to erase.
    if (span + 2 * grow >= kTwoPi) {
        box[0] = std::max(cx - ro, 0);
        box[1] = std::max(cy - ro, 0);
        box[2] = std::min(cx + ro, cols - 1);
        box[3] = std::min(cy + ro, rows - 1);
        return FillRectangleTPicture(work, box[0], box[1], box[2], box[3], 1) != 0;
    }
    // A star-shaped polygon round the centre whose outer side lies beyond the ring.
    const double far = ro * 1.5 + 2;
    poly = {cx, cy};
    // Steps of at most 22.5 degrees.
    const int steps = std::max(2, int(std::ceil((aStart - aEnd) / (kPi / 8))));
    // Vertices between the ends are moved outward, so that the straight sides between them come no
    // closer to the centre than far.
    const double reachOut = far / std::cos(kPi / 16);
    for (int i = 0; i <= steps; ++i) {
        const double a = aStart - (aStart - aEnd) * i / steps;
        const double d = (i == 0 || i == steps) ? far : reachOut;
        poly.push_back(static_cast<std::int32_t>(std::lround(cx + d * std::cos(a))));
        poly.push_back(static_cast<std::int32_t>(std::lround(cy + d * std::sin(a))));
    }
    // The box: the outer and the inner arc between the widened ends. The ends are placed on
    // the circle and scaled from the centre to either ring radius.
    const int rin = r > kSearch ? r - kSearch : 0;
    int ends[2][2];
    for (int k = 0; k < 2; ++k) {
        const double a = k == 0 ? aStart : aEnd;
        ends[k][0] = static_cast<int>(cx + r * std::cos(a)) - cx;
        ends[k][1] = static_cast<int>(cy + r * std::sin(a)) - cy;
    }
    // Inverted limits, so that the first arc's box replaces them.
    box[0] = box[1] = std::numeric_limits<int>::max();
    box[2] = box[3] = std::numeric_limits<int>::min();
    for (const int rr : {ro, rin}) {
        // Scales an end from radius r to rr, both measured from the centre: an offset of 60 at r =
        // 60 becomes 90 for the outer radius. With rr = 0 the ends fall on the centre.
        auto at = [&](int k, int i) { return (i ? cy : cx) + ends[k][i] * rr / r; };
        int b[4];
        GetArcBoundingBox(at(0, 0), at(0, 1), at(1, 0), at(1, 1), cx, cy, rr, &b[0], &b[1], &b[2],
                          &b[3]);
        box[0] = std::min(box[0], b[0]);
        box[1] = std::min(box[1], b[1]);
        box[2] = std::max(box[2], b[2]);
        box[3] = std::max(box[3], b[3]);
    }
    // Unlike the circle's box this one is already clipped to the image, so the region's origin is
    // not negative.
    box[0] = std::max(box[0], 0);
    box[1] = std::max(box[1], 0);
    box[2] = std::min(box[2], cols - 1);
    box[3] = std::min(box[3], rows - 1);
    return FillPolygonTPicture(work, poly.data(), int(poly.size() / 2), 1) != 0;
}

}  // namespace

int SelectArcTPicture(TPicture* image, TPicture* work, const IntPoint in[3], int type, int closing,
                      int width, IntPoint out[3], int* owidth) {
    const SelectionFitScope fit;
    const int tol = seedTolerance(width);
    double gx = 0, gy = 0, gr = 0;
    if (!CircleThroughThreePoints(in[0], in[1], in[2], &gx, &gy, &gr)) {
        // Collinear points are an error in the arguments, reported as such; the other returns of 0
        // near here set no error themselves.
        TraceError(RAST_ERR_GEOMETRY, "SelectArcTPicture");
        return 0;
    }
    IntPoint p1 = in[0], p3 = in[2];
    const IntPoint p2 = in[1];
    // Clockwise as seen: the ends are exchanged so that the arc runs counter-clockwise.
    const float A = float(p3.y - p1.y), B = float(p1.x - p3.x), C = -(A * p1.x + B * p1.y);
    // Tests on which side of the chord the middle point lies. For p1 (0, 0), p2 (5, 5) and p3 (0,
    // 10) the value is 50, the arc is clockwise and the ends are exchanged.
    if (A * p2.x + B * p2.y + C > 0) std::swap(p1, p3);
    const int cx = static_cast<int>(gx), cy = static_cast<int>(gy), r = static_cast<int>(gr);
    if (r <= 0 || 2 * (r + kSearch) + 1 >= 32768) return 0;
    int box[4];
    std::vector<std::int32_t> poly;
    if (!ArcSearchRegion(work, cx, cy, r, p1, p3, box, poly)) {
        ClearTPicture(work);
        return 0;
    }
    Region g{};
    if (!makeRegion(image, box[0], box[1], box[2], box[3], g)) {
        ClearTPicture(work);
        return 0;
    }
    const int ring[4] = {cx, cy, r - kSearch, r + kSearch};
    Pic R = readRegion(image, work, g, true, ring);
    // The sector's polygon reaches beyond the box.
    if (!poly.empty() && !FillPolygonTPicture(work, poly.data(), int(poly.size() / 2), 0))
        ClearTPicture(work);
    if (!R) {
        ClearTPicture(work);
        return 0;
    }
    // A part is needed only when the search box reaches more than half a radius from the centre on
    // its side. With cx 100 and r 50, the left part exists when the box begins left of column 75.
    const bool exist[4] = {g.x0 < cx - r / 2, cx + r / 2 < g.x1, g.y0 < cy - r / 2,
                           cy + r / 2 < g.y1};
    Pic RT;
    // Without a top or bottom part RT stays empty, which the core accepts.
    if (exist[kTop] || exist[kBottom]) {
        RT = mirrored(R.get());
        if (!RT) return 0;
    }
    CirclePart parts[4];
    if (!allocParts(parts, exist, g.h, g.w)) return 0;
    auto rel = [&](IntPoint p) { return IntPoint{p.x - g.ox, p.y - g.oy}; };
    const CoreIn cin{rel(p1), rel(p2), rel(p3), rel({cx, cy}), false, tol, type, closing};
    CoreOut cout{};
    // The mask is gone by now and nothing is painted, so the work image is already blank.
    if (!SelectCirclePPicture(R.get(), RT.get(), parts, cin, cout)) return 0;
    IntPoint mid{};
    // The given middle point is moved onto the found circle, so that the returned arc passes on
    // the same side as the one asked for.
    if (!SnapToCircle(cin.p2, cout.cx, cout.cy, cout.radius, &mid)) return 0;
    if (type == 2) {
        // Without an end search the given ends are taken onto the fitted circle.
        if (!SnapToCircle(cin.p1, cout.cx, cout.cy, cout.radius, &cout.start) ||
            !SnapToCircle(cin.p3, cout.cx, cout.cy, cout.radius, &cout.end))
            return 0;
    }
    auto same = [](IntPoint a, IntPoint b) { return a.x == b.x && a.y == b.y; };
    // A middle that coincides with an end would leave no arc that three points can define.
    if (same(mid, cout.start) || same(mid, cout.end)) return 0;
    R.reset();
    RT.reset();
    if (!paintParts(work, parts, g.ox, g.oy)) {
        ClearTPicture(work);
        return 0;
    }
    // The arc is returned counter-clockwise, so for a clockwise input the first point belongs to
    // the caller's third one.
    out[0] = IntPoint{cout.start.x + g.ox, cout.start.y + g.oy};
    out[1] = IntPoint{mid.x + g.ox, mid.y + g.oy};
    out[2] = IntPoint{cout.end.x + g.ox, cout.end.y + g.oy};
    *owidth = strokeWidth(cout.width);
    return 1;
}
