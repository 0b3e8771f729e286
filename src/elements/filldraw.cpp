// Fill drawing: the boundaries become the clip region (several of one kind combined by
// exclusive-or, so an inner boundary makes a hole) and a pattern routine strokes lines,
// dots, cells or a solid tint over their bounding box.
//
// Pattern parameters come from files and settings; spacings, cells and blocks of zero or
// less and growth factors below 1 would never let the stepping end, so such values draw
// nothing (a growth below 1 is taken as 1) and every stepping loop is capped besides.
#include <algorithm>
#include <cmath>
#include <optional>

#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/elementdraw.h"
#include "elements/fill.h"
#include "elements/filldraw.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "settings/appsettings.h"

namespace {

// The checks in the patterns refuse spacings of zero or less, but a tiny positive one still passes
// them; this cap bounds how long such a redraw can take.
constexpr long kMaxLines = 200000;       // lines of one line pattern
constexpr long kMaxItems = 2000000;      // dots, cells or blocks of one pattern
constexpr int kMaxJaggedPasses = 10000;  // passes of the jagged patterns

// The deterministic generator of the speckled and jagged patterns: values 0..32767,
// reseeded with 0 at the start of every draw so a redraw looks the same.
class PatternRandom {
public:
    // A linear congruential step whose unsigned product wraps modulo 2^32. Bits 16 to 30 become
    // the value: from state 0 the state turns into 2531011, and 2531011 / 65536 gives 38 as the
    // first number. Any extra or missing call shifts all later numbers and so changes the look of
    // the pattern.
    int Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    unsigned m_state = 0;
};

// NaN fails the comparison and infinity fails isfinite, so callers may divide by the value and
// step by it.
bool Positive(double v) { return v > 0.0 && std::isfinite(v); }

// The raster runs of the last redraw drawn again over a tinted fill, each blended half
// with the fill colour; runs of the marker green keep their own colour.
void RasterOverTint(CDrawCtx* ctx, bool display) {
    if (!ctx->m_pRasterRuns) return;
    CDC* dc = ctx->m_pDC;
    const CRasterRunView runs = ctx->m_pRasterRuns();
    if (runs.count <= 0 || !runs.starts || !runs.ends || !runs.colors) return;
    const COLORREF cached = DrawPen().color;
    COLORREF colour2 = cached;
    if (!display && AppSettings().m_ColorTable.m_Background == RGB(0, 0, 0) &&
        (cached == runs.colors[0] || cached == RGB(128, 128, 128)))
        colour2 = RGB(0, 0, 0);
    const int width = DrawPen().width;
    constexpr COLORREF kGreen = RGB(0, 255, 0);
    // At 50 percent, mode 0 yields the average of the two colours: channels 255 and 0 give 127.
    CPen penA(PS_SOLID, width, BlendColour(runs.colors[0], colour2, 50, 0));
    const CPen penB(PS_SOLID, width, kGreen);
    const CPen old = dc->SelectPen(penA);
    COLORREF previous = runs.colors[0];
    for (int i = 0; i < runs.count; ++i) {
        const COLORREF c = runs.colors[i];
        // The pen is rebuilt only when the colour changes, and previous starts at the first run's
        // colour because penA was already made from it. A green run replaces penA too, but the
        // next run of another colour differs from green and so gets a pen of its own.
        if (c != previous) penA = CPen(PS_SOLID, width, BlendColour(c, colour2, 50, 0));
        previous = c;
        dc->SelectPen(c == kGreen ? penB : penA);
        dc->MoveTo(runs.starts[i].x, runs.starts[i].y);
        // LineTo leaves out its end pixel, as in GDI, hence the + 1. The y of the start serves
        // both ends because a run is horizontal.
        dc->LineTo(runs.ends[i].x + 1, runs.starts[i].y);
    }
    dc->SelectPen(old);
}

void Stroke(CDrawCtx* ctx, const CDPoint& a, const CDPoint& b) {
    CDC* dc = ctx->m_pDC;
    dc->MoveTo(ctx->DocToDevicePoint(a));
    dc->LineTo(ctx->DocToDevicePoint(b));
}

// The chord of the infinite line through p with direction d inside the bounds.
bool Chord(const CDRect& r, const CDPoint& p, const CDPoint& d, CDPoint* a, CDPoint* b) {
    CDPoint pts[4];
    // The hits come in the order of RectEdges: top, bottom, left, right. They may lie on a side's
    // extension outside the box, so the next loop keeps those on the sides themselves.
    int n = LineRectIntersections(p, CDPoint(p.x + d.x, p.y + d.y), r, pts);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (IsOnRectEdge(pts[i], r)) pts[kept++] = pts[i];
    if (kept < 2) return false;
    // A line through a corner meets two sides there, which gives three or four hits. Merging
    // compares neighbours only, but the first two left are still the two ends: on a diagonal the
    // top and bottom hits come first and are opposite corners.
    if (kept > 2) kept = RemoveCoincidentPoints(kept, pts);
    if (kept < 2) {
        *a = *b = pts[0];
        // All hits coincide, as in a box shrunk to a point. The answer is still true, with a chord
        // of no length, because the stepping loops take false as having left the box and stop.
        return true;
    }
    *a = pts[0];
    *b = pts[1];
    return true;
}

double NormalisedAngle(double degrees) {
    double t = degrees * kPi / 180.0;
    if (!std::isfinite(t)) return 0.0;
    // Into [0, pi] by whole half turns: pi itself stays, so 180 degrees starts from the
    // top corner.
    if (t > kPi || t < 0.0) t -= std::floor(t / kPi) * kPi;
    // A positive multiple of 360 has just been reduced to 0 and is put at pi, so that 360 starts
    // from the same corner as 180.
    if (t == 0.0 && degrees > 0.0) t = kPi;
    return t;
}

// Parallel lines stepped from the start corner by the spacings in turn.
void LinePattern(CDrawCtx* ctx, const CDRect& r, double angle, const double* spacings, int n) {
    // One bad spacing rejects the whole pattern before anything is stroked.
    for (int i = 0; i < n; ++i)
        if (!Positive(spacings[i])) return;
    const double th = NormalisedAngle(angle);
    const CDPoint d(std::cos(th), -std::sin(th));
    // Lines up to 90 degrees walk left and up from the bottom right corner, steeper ones left and
    // down from the top right. Starting at that corner makes the first line that misses the box
    // also the last one needed.
    const CDPoint k = th > kPi / 2.0 ? CDPoint(r.x2, r.y1) : CDPoint(r.x2, r.y2);
    double t = 0.0;
    for (long i = 0; i < kMaxLines; ++i) {
        // The step comes before the stroke, so no line runs through the corner itself. At angle 0
        // with spacing 10 and a box from y 0 to 100, the lines lie at 90, 80 and so on. Spacings 1
        // and 2 in turn give the offsets 1, 3, 4, 6.
        t -= spacings[i % n];
        const CDPoint p(k.x + t * std::sin(th), k.y + t * std::cos(th));
        CDPoint a, b;
        if (!Chord(r, p, d, &a, &b)) break;
        Stroke(ctx, a, b);
    }
}

// The start points of the graded patterns: the far ends, along the hatch direction, of
// the boundary's vertices on the bounds' sides.
CDPoint GradedStart(const CDRect& r, double th, const CDPoint* pts, int count) {
    const CDPoint d(std::cos(th), -std::sin(th));
    // Both candidates begin at left corners and are pushed right, s0 downward and s1 upward. A hit
    // replaces a candidate only if it is no worse in both x and y; one that gains in x but loses
    // in y is passed over. Without points the corners themselves are returned.
    CDPoint s0(r.x1, r.y1), s1(r.x1, r.y2);
    for (int i = 0; i < count; ++i) {
        CDPoint hits[4];
        const int n = LineRectIntersections(pts[i], pts[i] + d, r, hits);
        for (int j = 0; j < n; ++j) {
            if (hits[j].x >= s0.x && hits[j].y >= s0.y) s0 = hits[j];
            if (hits[j].x >= s1.x && hits[j].y <= s1.y) s1 = hits[j];
        }
    }
    // The choice matches the walk of the lines: up to 90 degrees they go up from the start, beyond
    // that down.
    return th <= kPi / 2.0 ? s0 : s1;
}

void GradedLines(CDrawCtx* ctx, const CDRect& r, const double* block, const CDPoint* pts,
                 int count) {
    const double th = NormalisedAngle(block[0]);
    double s = block[1];
    // A NaN growth fails the comparison and becomes 1, which is even spacing; an infinite one
    // passes and is refused on the next line.
    const double growth = block[2] >= 1.0 ? block[2] : 1.0;
    if (!Positive(s) || !std::isfinite(growth)) return;
    const CDPoint d(std::cos(th), -std::sin(th));
    const CDPoint start = GradedStart(r, th, pts, count);
    double dist = 0.0;
    for (long i = 0; i < kMaxLines; ++i) {
        // The distance grows by the current gap before the gap itself grows: a first gap of 2 and
        // a growth of 1.5 put the lines at 2, 5 and 9.5 from the start.
        dist += s;
        s *= growth;
        const CDPoint p(start.x - std::sin(th) * dist, start.y - std::cos(th) * dist);
        CDPoint a, b;
        if (!Chord(r, p, d, &a, &b)) break;
        Stroke(ctx, a, b);
    }
}

// One jagged line along the chord a-b; false when the chord is shorter than a piece.
bool JaggedLine(CDrawCtx* ctx, PatternRandom& rnd, const CDPoint& a, const CDPoint& b,
                double piece) {
    const double len = PointDistance(a, b);
    // The quotient stays a double until it is capped, because a tiny piece could give a number too
    // large for long. The negated test below also catches NaN.
    const double nd = std::trunc(len / piece);
    if (!(nd >= 1.0)) return false;
    const long n = static_cast<long>(std::min(nd, 100000.0));
    CDPoint prev;
    for (long k = 0; k <= n; ++k) {
        // The chord is divided evenly, so the pieces are at least as long as asked: length 60 with
        // piece 25 gives two pieces of 30.
        const double f = static_cast<double>(k) / static_cast<double>(n);
        CDPoint p(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
        // Both numbers must be drawn for every point although the first is multiplied by zero.
        // Dropping it would shift the sequence and change every offset after it. The second moves
        // the point by 0 to 6 in y.
        const int r1 = rnd.Next(), r2 = rnd.Next();
        // At angle 0 the sideways offset is vertical only.
        p.x += r1 * (-0.0) * 6.0 / 32767.0;
        p.y += r2 * 1.0 * 6.0 / 32767.0;
        if (k > 0) Stroke(ctx, prev, p);
        prev = p;
    }
    return true;
}

// Tries coarse pieces first and halves them until at least one line is long enough to be drawn, so
// that narrow areas get a pattern too. A box 20 wide gets nothing at piece 25, then lines of one
// piece at 12.5, with the plain spacing down from 10 to 5.
void JaggedLines(CDrawCtx* ctx, const CDRect& r, bool graded, const CDPoint* pts, int count) {
    double piece = 25.0, spacing = graded ? 1.6 : 10.0;
    const CDPoint d(1.0, 0.0);
    const CDPoint start = graded ? GradedStart(r, 0.0, pts, count) : CDPoint(r.x2, r.y2);
    for (int pass = 0; pass < kMaxJaggedPasses; ++pass) {
        // This ends the search for a box in which no chord is ever long enough. The plain pattern
        // gets here through its spacing after 24 halvings, the graded one, whose spacing stays at
        // 1.6, through the piece after 35.
        if (spacing < 1e-6 || piece < 1e-9) return;
        // Each pass starts a fresh sequence. A failed pass has stroked nothing, since JaggedLine
        // refuses a short chord before its first stroke.
        PatternRandom rnd;
        bool drew = false;
        double dist = 0.0, s = spacing;
        for (long i = 0; i < kMaxLines; ++i) {
            dist += s;
            // The gaps 1.6, 2.56 and 4.096 put the graded lines at 1.6, 4.16 and 8.256 from the
            // start.
            if (graded) s *= 1.6;
            CDPoint a, b;
            if (!Chord(r, CDPoint(start.x, start.y - dist), d, &a, &b)) break;
            if (JaggedLine(ctx, rnd, a, b, piece)) drew = true;
        }
        if (drew) return;
        piece /= 2.0;
        if (!graded) spacing /= 2.0;
    }
}

void Dots(CDrawCtx* ctx, const CDRect& r, int kind) {
    const double w = r.Width(), h = r.Height();
    const double k = kind == 4 ? 5.0 : kind == 6 ? 4.0 : 1.0;
    // The number of marks grows with the square root of the area, not with the area: a box of 200
    // by 50 gives 100, times 5 for kind 4 and times 4 for kind 6.
    const double nd = std::trunc(k * std::sqrt(std::max(0.0, w * h)));
    if (!(nd >= 1.0)) return;
    const long n = static_cast<long>(std::min(nd, static_cast<double>(kMaxItems)));
    PatternRandom rnd;
    auto randomPoint = [&]() {
        // x and y are drawn in separate statements because the evaluation order of constructor
        // arguments in parentheses is not fixed, and the redraw must repeat exactly.
        const double x = rnd.Next() * w / 32767.0 + r.x1;
        const double y = rnd.Next() * h / 32767.0 + r.y1;
        return CDPoint(x, y);
    };
    for (long i = 0; i < n; ++i) {
        const CDPoint p = randomPoint();
        if (kind == 4 || kind == 5) {
            Stroke(ctx, p, CDPoint(p.x + 0.5, p.y + 0.5));
        } else {
            // Truncation gives 0 for random values up to 16383, 1 from 16384 on, and 2 only for
            // 32767 itself.
            const double dx = std::trunc(rnd.Next() * 2.0 / 32767.0);
            const double dy = std::trunc(rnd.Next() * 2.0 / 32767.0);
            Stroke(ctx, p, CDPoint(p.x + dx, p.y + dy));
        }
    }
    if (kind == 6 || kind == 7) {
        // One unit square outline for every ten marks, from the same running sequence; fewer than
        // ten marks give none.
        for (long i = 0; i < n / 10; ++i) {
            const CDPoint p = randomPoint();
            const CDPoint q[5] = {p, CDPoint(p.x + 1, p.y), CDPoint(p.x + 1, p.y + 1),
                                  CDPoint(p.x, p.y + 1), p};
            for (int j = 0; j < 4; ++j) Stroke(ctx, q[j], q[j + 1]);
        }
    }
}

// Cells laid out in a frame turned by the angle about the bounds' centre.
class CellFrame {
public:
    CellFrame(const CDRect& r, double angleDeg) {
        // An angle that is not finite counts as 0.
        m_alpha = std::isfinite(angleDeg) ? angleDeg * kPi / 180.0 : 0.0;
        double a = std::fmod(m_alpha, kPi / 2.0);
        if (a < 0.0) a += kPi / 2.0;
        RotatedExtent(r, CDPoint(std::cos(a), std::sin(a)), &m_w, &m_h);
        m_c = CDPoint((r.x1 + r.x2) / 2.0, (r.y1 + r.y2) / 2.0);
        m_cos = std::cos(m_alpha);
        m_sin = std::sin(m_alpha);
    }
    // Turns a point given relative to the centre into document coordinates. At 90 degrees (10, 0)
    // lands 10 above the centre, because y grows downward.
    CDPoint Map(double px, double py) const {
        return CDPoint(m_c.x + px * m_cos + py * m_sin, m_c.y - px * m_sin + py * m_cos);
    }
    double Width() const { return m_w; }
    double Height() const { return m_h; }

private:
    double m_alpha = 0.0, m_cos = 1.0, m_sin = 0.0, m_w = 0.0, m_h = 0.0;
    CDPoint m_c;
};

void Parquet(CDrawCtx* ctx, const CDRect& r, const double* block) {
    const double q = block[1];
    if (!Positive(q)) return;
    const CellFrame f(r, block[0]);
    // Four strokes a quarter cell apart, each three quarters long, leave a gap of one quarter
    // before the next cell. With q = 8 they lie at 0, 2, 4 and 6 and are 6 long.
    const double u = q / 4.0;
    // The cell count is estimated before the loops, so an overly fine pattern draws nothing at all
    // instead of stopping half way.
    if ((f.Width() / q) * (f.Height() / q) > kMaxItems) return;
    bool rowVertical = true;
    for (double y = f.Height() / 2.0; y >= -f.Height() / 2.0; y -= q) {
        bool vertical = rowVertical;
        for (double x = -f.Width() / 2.0; x < f.Width() / 2.0; x += q) {
            for (int i = 0; i < 4; ++i) {
                if (vertical)
                    Stroke(ctx, f.Map(x + i * u, y), f.Map(x + i * u, y - 3 * u));
                else
                    Stroke(ctx, f.Map(x, y - i * u), f.Map(x + 3 * u, y - i * u));
            }
            vertical = !vertical;
        }
        // Each row starts with the other direction than the one before, and the direction also
        // flips from cell to cell, which makes a chequerboard.
        rowVertical = !rowVertical;
    }
}

void Blocks(CDrawCtx* ctx, const CDRect& r, const double* block, bool bricks) {
    const double h = block[1], w = block[2], gx = block[3], gy = block[4];
    // The gaps themselves are not checked, only the steps: a negative gap makes blocks overlap and
    // is accepted while the step stays positive.
    const double stepX = w + gx, stepY = h + gy;
    if (!Positive(h) || !Positive(w) || !Positive(stepX) || !Positive(stepY)) return;
    const CellFrame f(r, block[0]);
    // Bricks get one block more of width so that the shifted rows still begin at the frame's edge.
    // With a frame 100 wide and blocks of 20, plain rows start at -60 and shifted ones at -50.
    const double wr = f.Width() + (bricks ? w : 0.0);
    if ((wr / stepX + 1) * (f.Height() / stepY + 1) > kMaxItems) return;
    bool shifted = false;
    for (double y = -f.Height() / 2.0; y < f.Height() / 2.0; y += stepY) {
        const double shift = bricks && shifted ? w / 2.0 : 0.0;
        for (double x = shift - wr / 2.0; x < wr / 2.0; x += stepX) {
            const CDPoint q[5] = {f.Map(x, y), f.Map(x, y + h), f.Map(x + w, y + h),
                                  f.Map(x + w, y), f.Map(x, y)};
            for (int j = 0; j < 4; ++j) Stroke(ctx, q[j], q[j + 1]);
        }
        shifted = !shifted;
    }
}

void Solid(CDrawCtx* ctx, const CDRect& bounds, const double* block) {
    CDC* dc = ctx->m_pDC;
    RECT box = ctx->DocToDeviceRect(bounds);
    // The box is widened by two device units on each side so that rounding leaves no bare rim; the
    // clip region set by FillRegion or DrawHatch cuts off the excess.
    box.left -= 2;
    box.top -= 2;
    box.right += 2;
    box.bottom += 2;
    const COLORREF cached = DrawPen().color;
    // Zero percent means the full pen colour, just like no block at all. Larger values move the
    // tint towards the background.
    if (!block || block[0] == 0.0) {
        dc->FillRect(box, CBrush(cached));
        return;
    }
    double p = block[0];
    if (p >= 100.0) p = 99.999;
    const bool display = dc->GetDeviceCaps(TECHNOLOGY) == DT_RASDISPLAY;
    const COLORREF background = AppSettings().m_ColorTable.m_Background;
    const COLORREF back = display ? background : RGB(255, 255, 255);
    COLORREF color = cached;
    if (!display && background == RGB(0, 0, 0) &&
        (cached == RGB(255, 255, 255) || cached == RGB(128, 128, 128)))
        color = RGB(0, 0, 0);
    dc->FillRect(box, CBrush(BlendColour(back, color, p, 1)));
    if (ctx->m_bHasRaster) RasterOverTint(ctx, display);
}

// Only the pattern numbers are compared, not the parameter blocks: edges that pass are drawn
// together with the block of the first one.
bool SameKind(const CVecFill& fill) {
    for (int i = 1; i < fill.m_nEdgeCount; ++i)
        if (fill.m_ppEdges[i]->m_nPattern != fill.m_ppEdges[0]->m_nPattern) return false;
    return true;
}

// Keeps the bounding box of the clip, not its shape. An empty result tells RestoreClip to set no
// box.
RECT SavedClipBox(CDC* dc) {
    RECT box{};
    const int kind = dc->GetClipBox(&box);
    if (kind == RGN_ERROR || kind == NULLREGION) return RECT{};
    return box;
}

void RestoreClip(CDC* dc, const RECT& saved) {
    // The pattern's region has to be removed first, because IntersectClipRect can only shrink the
    // clip that is in force.
    dc->SelectClipRgn(nullptr);
    if (!saved.IsEmpty()) dc->IntersectClipRect(saved.left, saved.top, saved.right, saved.bottom);
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------

COLORREF BlendColour(COLORREF background, COLORREF colour, double percent, int mode) {
    const double t = percent / 100.0;
    const int bR = GetRValue(background), bG = GetGValue(background), bB = GetBValue(background);
    const int cR = GetRValue(colour), cG = GetGValue(colour), cB = GetBValue(colour);
    // The mask wraps values above 255 instead of limiting them, so mode 0 needs a percent of at
    // most 50 to stay in range for every pair of colours.
    auto ch = [](double v) { return static_cast<int>(v) & 0xFF; };
    if (mode == 1) {
        const bool grey = cR == cG && cG == cB;
        // The red channel alone decides whether the background counts as dark. There the colour is
        // scaled down: (200, 100, 0) at 50 percent gives (100, 50, 0).
        if (bR == 0) {
            const double tp = 1.0 - t;
            if (grey) return RGB(ch(255 * tp), ch(255 * tp), ch(255 * tp));
            return RGB(ch(cR * tp), ch(cG * tp), ch(cB * tp));
        }
        if (grey) return RGB(ch(255 * t), ch(255 * t), ch(255 * t));
        // On a light background only the zero channels rise and the others become 255: pure red at
        // 50 percent gives (255, 127, 127).
        auto tint = [&](int c) { return c == 0 ? ch(255 * t) : 255; };
        return RGB(tint(cR), tint(cG), tint(cB));
    }
    auto sum = [&](int b, int c) { return ch((b / 255.0 * t + c / 255.0 * t) * 255.0); };
    return RGB(sum(bR, cR), sum(bG, cG), sum(bB, cB));
}

void PointsBounds(int count, const CDPoint* pts, CDRect* out) { GetPointsBounds(count, pts, out); }

void RectEdges(const CDRect& r, CDPoint out[4][2]) {
    out[0][0] = CDPoint(r.x1, r.y1);
    out[0][1] = CDPoint(r.x2, r.y1);
    out[1][0] = CDPoint(r.x1, r.y2);
    out[1][1] = CDPoint(r.x2, r.y2);
    out[2][0] = CDPoint(r.x1, r.y1);
    out[2][1] = CDPoint(r.x1, r.y2);
    out[3][0] = CDPoint(r.x2, r.y1);
    out[3][1] = CDPoint(r.x2, r.y2);
}

int LineRectIntersections(const CDPoint& p, const CDPoint& q, const CDRect& r, CDPoint out[4]) {
    CDPoint edges[4][2];
    RectEdges(r, edges);
    const CDPoint line[2] = {p, q};
    int n = 0;
    for (auto& e : edges) {
        CDPoint x;
        if (IntersectLines(line, e, &x)) out[n++] = x;
    }
    return n;
}

BOOL IsOnRectEdge(const CDPoint& p, const CDRect& r) {
    CDPoint edges[4][2];
    RectEdges(r, edges);
    for (auto& e : edges)
        if (IsPointOnSegment(e[0], e[1], p)) return TRUE;
    return FALSE;
}

int RemoveCoincidentPoints(int count, CDPoint* pts) {
    if (count <= 0) return 0;
    int n = 1;
    for (int i = 1; i < count; ++i) {
        const double dx = pts[i].x - pts[n - 1].x, dy = pts[i].y - pts[n - 1].y;
        if (std::sqrt(dx * dx + dy * dy) < 1e-6) continue;
        pts[n++] = pts[i];
    }
    return n;
}

void RotatedExtent(const CDRect& r, const CDPoint& dir, double* width, double* height) {
    // Absolute values make the result the same for directions in all four quadrants. A box of 40
    // by 30 along (0.6, 0.8) gives a width of 24 + 24 = 48 and a height of 32 + 18 = 50.
    const double c = std::fabs(dir.x), s = std::fabs(dir.y);
    if (width) *width = r.Width() * c + r.Height() * s;
    if (height) *height = r.Width() * s + r.Height() * c;
}

void RunHatchPattern(CDrawCtx* ctx, const CDRect& bounds, int kind, const double* block,
                     const CDPoint* pts, int count) {
    // Stands in for a missing block. Its zero spacings fail the checks, so such patterns draw
    // nothing; five values suffice because Blocks reads up to index 4.
    static const double kNone[5] = {0, 0, 0, 0, 0};
    const double* b = block ? block : kNone;
    switch (kind) {
        case 0:
            Solid(ctx, bounds, nullptr);
            break;
        case 15:
            // Passes the block as it came, not the zero substitute, so that a null block reaches
            // Solid as such.
            Solid(ctx, bounds, block);
            break;
        case 1:
            LinePattern(ctx, bounds, b[0], &b[1], 1);
            break;
        case 2:
            // Two independent sets of lines: the angles come first in the block, then the two
            // spacings in the same order.
            LinePattern(ctx, bounds, b[0], &b[2], 1);
            LinePattern(ctx, bounds, b[1], &b[3], 1);
            break;
        case 3: {
            const double s[2] = {b[1], b[2]};
            LinePattern(ctx, bounds, b[0], s, 2);
            break;
        }
        case 14: {
            // Groups of three lines: with 10 and 2 the offsets are 10, 12, 14, then 24, 26, 28.
            const double s[3] = {b[1], b[2], b[2]};
            LinePattern(ctx, bounds, b[0], s, 3);
            break;
        }
        case 4:
        case 5:
        case 6:
        case 7:
            Dots(ctx, bounds, kind);
            break;
        case 8:
            Parquet(ctx, bounds, b);
            break;
        case 9:
            JaggedLines(ctx, bounds, false, pts, count);
            break;
        case 10:
            GradedLines(ctx, bounds, b, pts, count);
            break;
        case 11:
            JaggedLines(ctx, bounds, true, pts, count);
            break;
        case 12:
            Blocks(ctx, bounds, b, false);
            break;
        case 13:
            Blocks(ctx, bounds, b, true);
            break;
        default:
            break;
    }
}

// ---- the fill --------------------------------------------------------------------------------

void CFillEdge::FillRegion(CDrawCtx* ctx, const CDRect& bounds, int kind, const double* block,
                           const CDPoint* pts, int count) {
    if (!ctx || !ctx->m_pDC) return;
    CDC* dc = ctx->m_pDC;
    const RECT saved = SavedClipBox(dc);
    std::optional<CRgn> rgn = ctx->CreatePolygonRegion(pts, count);
    // Without a region the pattern must not run, as its strokes cover the whole bounding box. The
    // clip is restored either way.
    if (rgn) {
        dc->SelectClipRgn(&*rgn, RGN_COPY);
        RunHatchPattern(ctx, bounds, kind, block, pts, count);
    }
    RestoreClip(dc, saved);
}

void CFillEdge::Draw(CDrawCtx* ctx) {
    if (!ctx || !ctx->m_pDC || m_nCount <= 0) return;
    if (DragPreview().m_bActive) {
        CDC* dc = ctx->m_pDC;
        const int old = dc->SetROP2(DragPreview().m_nRop2);
        dc->MoveTo(PreviewDevicePoint(ctx, m_pPoints[0]));
        for (int i = 1; i < m_nCount; ++i) dc->LineTo(PreviewDevicePoint(ctx, m_pPoints[i]));
        dc->SetROP2(old);
        return;
    }
    CDRect bounds;
    PointsBounds(m_nCount, m_pPoints, &bounds);
    FillRegion(ctx, bounds, m_nPattern, m_pParams, m_pPoints, m_nCount);
}

void CVecFill::DrawHatch(CDrawCtx* ctx, int kind, const double* block) {
    if (!ctx || !ctx->m_pDC || m_nEdgeCount <= 0) return;
    CDC* dc = ctx->m_pDC;
    const RECT saved = SavedClipBox(dc);
    const CFillEdge* first = m_ppEdges[0];
    // The first boundary is essential: if its region cannot be made, nothing is drawn, while a
    // later boundary that fails is merely left out.
    std::optional<CRgn> rgn = ctx->CreatePolygonRegion(first->m_pPoints, first->m_nCount);
    if (rgn) {
        CDRect bounds;
        PointsBounds(first->m_nCount, first->m_pPoints, &bounds);
        for (int i = 1; i < m_nEdgeCount; ++i) {
            const CFillEdge* e = m_ppEdges[i];
            std::optional<CRgn> more = ctx->CreatePolygonRegion(e->m_pPoints, e->m_nCount);
            if (!more) continue;
            CRgn combined;
            // A place stays filled when an odd number of boundaries contain it, so a third
            // boundary inside a hole is filled again. The bounds grow only after the combination
            // has succeeded.
            if (combined.CombineRgn(*rgn, *more, RGN_XOR) == RGN_ERROR) continue;
            rgn = combined;
            CDRect b;
            PointsBounds(e->m_nCount, e->m_pPoints, &b);
            bounds.Union(b);
        }
        // RGN_COPY discards the clip that was in force, so its saved box is intersected again
        // right after.
        dc->SelectClipRgn(&*rgn, RGN_COPY);
        if (!saved.IsEmpty())
            dc->IntersectClipRect(saved.left, saved.top, saved.right, saved.bottom);
        // A selected tinted fill shows solid in the selection colour.
        const double* b = kind == 15 && IsSelected() ? nullptr : block;
        // The graded patterns take their start from the first boundary only, although the bounds
        // cover all of them.
        RunHatchPattern(ctx, bounds, kind, b, first->m_pPoints, first->m_nCount);
    }
    RestoreClip(dc, saved);
}

int CVecFill::Draw(CDrawCtx* ctx) {
    if (!ctx || !ctx->m_pDC) return 1;
    CDC* dc = ctx->m_pDC;
    const int w = DeviceLineWidth(ctx, m_nWidthClass);
    if (!ctx->m_bExport) {
        const bool tint = !IsSelected() && m_nEdgeCount > 0 && m_ppEdges[0]->m_nPattern == 15;
        // A tint keeps its own colour on other layers: they are not paled for it.
        DrawSetColor(dc, GetDrawColor(ctx, !tint));
    }
    if (DragPreview().m_bActive) {
        for (int i = 0; i < m_nEdgeCount; ++i) m_ppEdges[i]->Draw(ctx);
    } else {
        DrawSetPenStyle(dc, 0, w);
        // Edges of one kind are combined, which gives holes. With mixed kinds each edge is filled
        // by itself, and later ones are drawn over earlier ones.
        if (m_nEdgeCount > 0 && SameKind(*this))
            DrawHatch(ctx, m_ppEdges[0]->m_nPattern, m_ppEdges[0]->m_pParams);
        else
            for (int i = 0; i < m_nEdgeCount; ++i) m_ppEdges[i]->Draw(ctx);
    }
    EndElementColor(ctx, *this);
    return 1;
}
