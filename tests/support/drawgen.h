#pragma once
// Synthetic line drawings for tests and benchmarks: thick lines, dashes, circles, arcs
// and text-like strokes, rasterised as black spans. Header-only so that tests and
// benchmarks can include it directly.
//
// A Canvas is anything with `void Span(int y, int x0, int x1)` (inclusive, painting
// black); the Drawing below clips to its size before calling it. Shapes are drawn by
// pixel centres: a pixel is black when its centre lies inside the shape.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace drawgen {

// A small bilevel grid for tests: rows of characters, '#' black.
struct Grid {
    int width = 0, height = 0;
    std::vector<std::uint8_t> px;
    Grid() = default;
    Grid(int w, int h) : width(w), height(h), px(std::size_t(w) * std::size_t(h), 0) {}
    explicit Grid(const std::vector<std::string>& rows)
        : Grid(rows.empty() ? 0 : int(rows[0].size()), int(rows.size())) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width && x < int(rows[std::size_t(y)].size()); ++x)
                Set(x, y, rows[std::size_t(y)][std::size_t(x)] == '#');
    }
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               px[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    void Set(int x, int y, bool v) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            px[std::size_t(y) * std::size_t(width) + std::size_t(x)] = v;
    }
    void Span(int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x) Set(x, y, true);
    }
    long Count() const {
        long n = 0;
        for (auto v : px) n += v;
        return n;
    }
    // The runs of row y as (start, end one past) pairs ended by -1, the raster kit's form.
    std::vector<std::int32_t> Runs(int y) const {
        std::vector<std::int32_t> out;
        for (int x = 0; x < width;) {
            if (!At(x, y)) {
                ++x;
                continue;
            }
            int e = x;
            while (e < width && At(e, y)) ++e;
            out.push_back(x);
            out.push_back(e);
            x = e;
        }
        out.push_back(-1);
        return out;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (int y = 0; y < height; ++y) {
            std::string s;
            for (int x = 0; x < width; ++x) s += At(x, y) ? '#' : '.';
            out.push_back(s);
        }
        return out;
    }
};

// Deterministic generator (splitmix64), so that a seed always gives the same drawing.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Int(int lo, int hi) { return lo + int(Next() % std::uint64_t(hi - lo + 1)); }
    double Real(double lo, double hi) {
        return lo + (hi - lo) * double(Next() >> 11) / double(1ull << 53);
    }

private:
    std::uint64_t s_;
};

template <class Canvas>
class Drawing {
public:
    Drawing(Canvas& canvas, int width, int height) : c_(canvas), w_(width), h_(height) {}

    int Width() const { return w_; }
    int Height() const { return h_; }

    void Span(int y, int x0, int x1) {
        if (y < 0 || y >= h_) return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, w_ - 1);
        if (x0 <= x1) c_.Span(y, x0, x1);
    }

    void Rect(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y) Span(y, x0, x1);
    }

    void Disc(double cx, double cy, double r) {
        const int y0 = int(std::ceil(cy - r)), y1 = int(std::floor(cy + r));
        for (int y = y0; y <= y1; ++y) {
            const double dy = y - cy, q = r * r - dy * dy;
            if (q < 0) continue;
            const double half = std::sqrt(q);
            Span(y, int(std::ceil(cx - half)), int(std::floor(cx + half)));
        }
    }

    // A segment with round ends whose black band is `width` pixels wide.
    void Line(double x1, double y1, double x2, double y2, double width) {
        const double h = std::max(width, 1.0) / 2.0;
        const double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
        const int ya = int(std::ceil(std::min(y1, y2) - h)),
                  yb = int(std::floor(std::max(y1, y2) + h));
        for (int y = ya; y <= yb; ++y) {
            // The row's x range within distance h of the segment: the shape is convex, so
            // it is one interval; take the union of the end discs and the band between.
            double lo = 1e300, hi = -1e300;
            auto disc = [&](double cx, double cy) {
                const double q = h * h - (y - cy) * (y - cy);
                if (q < 0) return;
                const double s = std::sqrt(q);
                lo = std::min(lo, cx - s);
                hi = std::max(hi, cx + s);
            };
            disc(x1, y1);
            disc(x2, y2);
            if (len2 > 0) {
                // Points (x, y) with 0 <= t <= 1 and |cross| <= h * len.
                const double len = std::sqrt(len2);
                double a = -1e300, b = 1e300;
                auto clip = [&](double k, double c0, double lim0, double lim1) {
                    // lim0 <= k * x + c0 <= lim1
                    if (std::fabs(k) < 1e-12) {
                        if (c0 < lim0 || c0 > lim1) {
                            a = 1;
                            b = 0;
                        }
                        return;
                    }
                    double u = (lim0 - c0) / k, v = (lim1 - c0) / k;
                    if (u > v) std::swap(u, v);
                    a = std::max(a, u);
                    b = std::min(b, v);
                };
                clip(dx, (y - y1) * dy - x1 * dx, 0.0, len2);           // projection
                clip(-dy, (y - y1) * dx + x1 * dy, -h * len, h * len);  // distance
                if (a <= b) {
                    lo = std::min(lo, a);
                    hi = std::max(hi, b);
                }
            }
            if (lo <= hi) Span(y, int(std::ceil(lo)), int(std::floor(hi)));
        }
    }

    void Dashed(double x1, double y1, double x2, double y2, double width, double dash, double gap) {
        const double len = std::hypot(x2 - x1, y2 - y1);
        if (len <= 0) return;
        const double ux = (x2 - x1) / len, uy = (y2 - y1) / len;
        for (double t = 0; t < len; t += dash + gap) {
            const double e = std::min(len, t + dash);
            Line(x1 + ux * t, y1 + uy * t, x1 + ux * e, y1 + uy * e, width);
        }
    }

    // A ring of the given centre-line radius and line width.
    void Circle(double cx, double cy, double r, double width) {
        const double ro = r + width / 2.0, ri = std::max(0.0, r - width / 2.0);
        const int y0 = int(std::ceil(cy - ro)), y1 = int(std::floor(cy + ro));
        for (int y = y0; y <= y1; ++y) {
            const double dy = y - cy;
            const double qo = ro * ro - dy * dy;
            if (qo < 0) continue;
            const double so = std::sqrt(qo);
            const double qi = ri * ri - dy * dy;
            if (qi <= 0) {
                Span(y, int(std::ceil(cx - so)), int(std::floor(cx + so)));
                continue;
            }
            const double si = std::sqrt(qi);
            const int a0 = int(std::ceil(cx - so)), a1 = int(std::ceil(cx - si)) - 1;
            const int b0 = int(std::floor(cx + si)) + 1, b1 = int(std::floor(cx + so));
            if (a1 >= b0 - 1) {
                Span(y, a0, b1);
            } else {
                Span(y, a0, a1);
                Span(y, b0, b1);
            }
        }
    }

    // An arc from angle a0 to a1 (radians, counter-clockwise as seen, y down on screen).
    void Arc(double cx, double cy, double r, double a0, double a1, double width) {
        const int n = std::max(4, int(std::fabs(a1 - a0) * r / 4.0));
        double px = cx + r * std::cos(a0), py = cy - r * std::sin(a0);
        for (int i = 1; i <= n; ++i) {
            const double a = a0 + (a1 - a0) * i / n;
            const double x = cx + r * std::cos(a), y = cy - r * std::sin(a);
            Line(px, py, x, y, width);
            px = x;
            py = y;
        }
    }

    // A text-like glyph of strokes in a box of `size` pixels at (x, y) (top left).
    void Glyph(int which, double x, double y, double size, double width) {
        // Strokes in a unit box, y down.
        static const double kStrokes[][9][4] = {
            {{0, 1, 0.5, 0}, {0.5, 0, 1, 1}, {0.2, 0.6, 0.8, 0.6}},          // A
            {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0.5, 0.8, 0.5}, {0, 1, 1, 1}},  // E
            {{0, 0, 0, 1}, {1, 0, 1, 1}, {0, 0.5, 1, 0.5}},                  // H
            {{0, 0, 1, 0}, {0.5, 0, 0.5, 1}},                                // T
            {{0, 0, 0, 1}, {0, 1, 1, 1}},                                    // L
            {{0, 0, 0.5, 1}, {0.5, 1, 1, 0}},                                // V
            {{0, 0, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}},                      // N
            {{0, 0, 1, 1}, {1, 0, 0, 1}},                                    // X
            {{1, 0, 0, 0},
             {0, 0, 0, 0.5},
             {0, 0.5, 1, 0.5},
             {1, 0.5, 1, 1},
             {1, 1, 0, 1}},  // S-like
        };
        constexpr int kGlyphs = int(sizeof(kStrokes) / sizeof(kStrokes[0]));
        if (which % (kGlyphs + 1) == kGlyphs) {  // O
            Circle(x + size * 0.5, y + size * 0.5, size * 0.5, width);
            return;
        }
        for (const auto& s : kStrokes[which % (kGlyphs + 1)]) {
            if (s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0) break;
            Line(x + s[0] * size, y + s[1] * size, x + s[2] * size, y + s[3] * size, width);
        }
    }

    void Text(Rng& rng, double x, double y, int chars, double size, double width) {
        for (int i = 0; i < chars; ++i) Glyph(rng.Int(0, 9), x + i * size * 1.4, y, size, width);
    }

private:
    Canvas& c_;
    int w_, h_;
};

struct SheetStats {
    int lines = 0, circles = 0, arcs = 0, dashes = 0, glyphs = 0;
};

// A mechanical-drawing-like sheet at `dpi`: a heavy frame with a title block, a grid of
// part outlines whose lines end on the frame (so the frame and most strokes form one
// object), circles and arcs, dashed centre lines and rows of text.
template <class Canvas>
SheetStats DrawSheet(Drawing<Canvas>& d, double dpi, std::uint64_t seed) {
    SheetStats st;
    Rng rng(seed);
    const double mm = dpi / 25.4;
    const int W = d.Width(), H = d.Height();
    const double thick = std::max(2.0, 0.7 * mm), thin = std::max(1.5, 0.35 * mm);
    const double m = 10 * mm;
    // Frame and title block.
    d.Line(m, m, W - m, m, thick);
    d.Line(W - m, m, W - m, H - m, thick);
    d.Line(W - m, H - m, m, H - m, thick);
    d.Line(m, H - m, m, m, thick);
    const double tbw = 180 * mm, tbh = 60 * mm;
    d.Line(W - m - tbw, H - m - tbh, W - m, H - m - tbh, thick);
    d.Line(W - m - tbw, H - m - tbh, W - m - tbw, H - m, thick);
    for (int i = 1; i < 4; ++i)
        d.Line(W - m - tbw, H - m - tbh + i * tbh / 4, W - m, H - m - tbh + i * tbh / 4, thin);
    for (int i = 0; i < 4; ++i)
        d.Text(rng, W - m - tbw + 5 * mm, H - m - tbh + i * tbh / 4 + 3 * mm, 20, 7 * mm, thin);
    st.lines += 9;
    st.glyphs += 80;

    // Parts: a grid of cells, each with an outline tied to the frame by a leader line.
    const int cols = 4, rows = 5;
    const double cw = (W - 2 * m) / cols, ch = (H - 2 * m - tbh) / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double x0 = m + c * cw + 20 * mm, y0 = m + r * ch + 20 * mm;
            const double x1 = x0 + cw - 40 * mm, y1 = y0 + ch - 50 * mm;
            // Outline with a chamfered corner.
            d.Line(x0, y0, x1 - 15 * mm, y0, thick);
            d.Line(x1 - 15 * mm, y0, x1, y0 + 15 * mm, thick);
            d.Line(x1, y0 + 15 * mm, x1, y1, thick);
            d.Line(x1, y1, x0, y1, thick);
            d.Line(x0, y1, x0, y0, thick);
            // Leader to the frame.
            d.Line(x0, (y0 + y1) / 2, m, (y0 + y1) / 2, thin);
            st.lines += 6;
            // Holes and a fillet.
            const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            const double rad = std::min(x1 - x0, y1 - y0) * rng.Real(0.12, 0.2);
            d.Circle(cx, cy, rad, thick);
            d.Circle(cx - rad * 2.2, cy - rad * 1.2, rad * 0.4, thin);
            d.Circle(cx + rad * 2.2, cy + rad * 1.2, rad * 0.4, thin);
            d.Arc(x0 + 25 * mm, y1 - 25 * mm, 15 * mm, 3.14159 * 0.5, 3.14159 * 1.5, thin);
            st.circles += 3;
            st.arcs += 1;
            // Centre lines (dashed) crossing the hole.
            d.Dashed(cx - rad * 1.6, cy, cx + rad * 1.6, cy, thin, 6 * mm, 2 * mm);
            d.Dashed(cx, cy - rad * 1.6, cx, cy + rad * 1.6, thin, 6 * mm, 2 * mm);
            st.dashes += 2;
            // Hatching in the lower left region, ending on the outline.
            for (int k = 1; k < 12; ++k) {
                const double t = k * 4 * mm;
                d.Line(x0, y1 - t, x0 + t, y1, thin);
            }
            st.lines += 11;
            // Dimension text under the part and a block of notes inside it.
            d.Text(rng, x0, y1 + 8 * mm, rng.Int(8, 16), 4 * mm, thin);
            st.glyphs += 12;
            for (int line = 0; line < 6; ++line) {
                const int n = rng.Int(10, 24);
                d.Text(rng, cx + rad * 1.3, y0 + 8 * mm + line * 6 * mm, n, 3 * mm, thin);
                st.glyphs += n;
            }
        }
    return st;
}

// A building-plan-like sheet at `dpi`: a frame and title block; a floor plan whose walls
// (solid bands with window and door openings), door swings, stairs, axis lines and
// dimension lines all touch; under it a schedule table whose rules end on the frame. So
// one object holds most of the ink, and room names, dimensions, cell text and furniture
// are objects of their own around it.
template <class Canvas>
SheetStats DrawPlanSheet(Drawing<Canvas>& d, double dpi, std::uint64_t seed) {
    SheetStats st;
    Rng rng(seed);
    const double mm = dpi / 25.4;
    const int W = d.Width(), H = d.Height();
    const double thick = std::max(2.0, 0.7 * mm), thin = std::max(1.5, 0.3 * mm);
    const double text = std::max(1.5, 0.25 * mm);
    const double outer = std::max(4.0, 2.5 * mm), inner = std::max(3.0, 1.2 * mm);
    const double m = 10 * mm;
    // Frame and title block.
    d.Line(m, m, W - m, m, thick);
    d.Line(W - m, m, W - m, H - m, thick);
    d.Line(W - m, H - m, m, H - m, thick);
    d.Line(m, H - m, m, m, thick);
    const double tbw = std::min(180 * mm, (W - 2 * m) * 0.4), tbh = std::min(60 * mm, H * 0.1);
    d.Line(W - m - tbw, H - m - tbh, W - m, H - m - tbh, thick);
    d.Line(W - m - tbw, H - m - tbh, W - m - tbw, H - m, thick);
    for (int i = 1; i < 4; ++i)
        d.Line(W - m - tbw, H - m - tbh + i * tbh / 4, W - m, H - m - tbh + i * tbh / 4, thin);
    for (int i = 0; i < 4; ++i)
        d.Text(rng, W - m - tbw + 3 * mm, H - m - tbh + i * tbh / 4 + tbh / 16,
               int(tbw / (0.3 * tbh) - 2), tbh / 8, text);
    st.lines += 9;

    // The plan above a rule across the sheet, the schedule under it.
    const double split = m + 0.55 * (H - 2 * m - tbh);
    d.Line(m, split, W - m, split, thick);
    ++st.lines;
    const double bx0 = m + 70 * mm, bx1 = W - m - 70 * mm;
    const double by0 = m + 70 * mm, by1 = split - 70 * mm;
    const int cols = std::max(2, int((bx1 - bx0) / (110 * mm))),
              rows = std::max(2, int((by1 - by0) / (110 * mm)));
    std::vector<double> xs(std::size_t(cols) + 1), ys(std::size_t(rows) + 1);
    for (int i = 0; i <= cols; ++i)
        xs[std::size_t(i)] =
            bx0 + (bx1 - bx0) * (i + (i % cols ? rng.Real(-0.15, 0.15) : 0)) / cols;
    for (int j = 0; j <= rows; ++j)
        ys[std::size_t(j)] =
            by0 + (by1 - by0) * (j + (j % rows ? rng.Real(-0.15, 0.15) : 0)) / rows;
    const double bubble = 6 * mm;

    // Axis lines from their bubbles across the plan; the vertical ones end on the rule.
    for (int i = 0; i <= cols; ++i) {
        const double x = xs[std::size_t(i)], cy = m + 14 * mm;
        d.Circle(x, cy, bubble, thin);
        d.Glyph(i, x - bubble * 0.4, cy - bubble * 0.4, bubble * 0.8, text);
        d.Line(x, cy + bubble, x, split, thin);
        ++st.circles;
        ++st.glyphs;
        ++st.lines;
    }
    for (int j = 0; j <= rows; ++j) {
        const double y = ys[std::size_t(j)];
        for (const double cx : {m + 14 * mm, W - m - 14 * mm}) {
            d.Circle(cx, y, bubble, thin);
            d.Glyph(j + 3, cx - bubble * 0.4, y - bubble * 0.4, bubble * 0.8, text);
            ++st.circles;
            ++st.glyphs;
        }
        d.Line(m + 14 * mm + bubble, y, W - m - 14 * mm - bubble, y, thin);
        ++st.lines;
    }

    // A wall from a to b along x (horizontal) or y, with an opening [o0, o1] unless o0 >= o1.
    auto wall = [&](bool horizontal, double at, double a, double b, double o0, double o1,
                    double width) {
        auto seg = [&](double p, double q) {
            if (q <= p) return;
            if (horizontal)
                d.Line(p, at, q, at, width);
            else
                d.Line(at, p, at, q, width);
            ++st.lines;
        };
        if (o0 < o1) {
            seg(a, o0);
            seg(o1, b);
        } else {
            seg(a, b);
        }
    };
    // Windows in the outer walls: three sill lines across the opening, from jamb to jamb.
    auto window = [&](bool horizontal, double at, double o0, double o1) {
        for (const double k : {-0.5, 0.0, 0.5}) {
            const double off = k * (outer - thin);
            if (horizontal)
                d.Line(o0, at + off, o1, at + off, thin);
            else
                d.Line(at + off, o0, at + off, o1, thin);
            ++st.lines;
        }
    };
    // Doors in the inner walls: the leaf square to the wall at one jamb, its swing to the
    // other.
    auto door = [&](bool horizontal, double at, double o0, double o1) {
        const double r = o1 - o0;
        if (horizontal) {
            d.Line(o0, at, o0, at + r, thin);
            d.Arc(o0, at, r, -1.5707963, 0, text);
        } else {
            d.Line(at, o0, at + r, o0, thin);
            d.Arc(at, o0, r, -1.5707963, 0, text);
        }
        ++st.lines;
        ++st.arcs;
    };
    const double doorWidth = 9 * mm;
    // Outer walls with a window in every bay, and the window jambs for the dimensions.
    std::vector<double> jambsX, jambsY;
    for (int i = 0; i < cols; ++i) {
        const double a = xs[std::size_t(i)], b = xs[std::size_t(i) + 1], c = (a + b) / 2;
        const double half = (b - a) * rng.Real(0.15, 0.25);
        for (const double y : {by0, by1}) {
            wall(true, y, a, b, c - half, c + half, outer);
            window(true, y, c - half, c + half);
        }
        jambsX.push_back(c - half);
        jambsX.push_back(c + half);
    }
    for (int j = 0; j < rows; ++j) {
        const double a = ys[std::size_t(j)], b = ys[std::size_t(j) + 1], c = (a + b) / 2;
        const double half = (b - a) * rng.Real(0.15, 0.25);
        for (const double x : {bx0, bx1}) {
            wall(false, x, a, b, c - half, c + half, outer);
            window(false, x, c - half, c + half);
        }
        jambsY.push_back(c - half);
        jambsY.push_back(c + half);
    }
    // Inner walls with a door into every room, some rooms left open to the next.
    for (int i = 1; i < cols; ++i)
        for (int j = 0; j < rows; ++j) {
            const double a = ys[std::size_t(j)], b = ys[std::size_t(j) + 1];
            if (rng.Int(0, 9) == 0) continue;
            const double o0 = a + (b - a) * rng.Real(0.1, 0.6);
            wall(false, xs[std::size_t(i)], a, b, o0, o0 + doorWidth, inner);
            door(false, xs[std::size_t(i)], o0, o0 + doorWidth);
        }
    for (int j = 1; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const double a = xs[std::size_t(i)], b = xs[std::size_t(i) + 1];
            const double o0 = a + (b - a) * rng.Real(0.1, 0.6);
            wall(true, ys[std::size_t(j)], a, b, o0, o0 + doorWidth, inner);
            door(true, ys[std::size_t(j)], o0, o0 + doorWidth);
        }
    // Columns: solid squares where the outer walls meet the axes.
    for (int i = 0; i <= cols; ++i)
        for (const double y : {by0, by1}) {
            const double x = xs[std::size_t(i)], s = 3 * mm;
            d.Rect(int(x - s), int(y - s), int(x + s), int(y + s));
        }
    for (int j = 1; j < rows; ++j)
        for (const double x : {bx0, bx1}) {
            const double y = ys[std::size_t(j)], s = 3 * mm;
            d.Rect(int(x - s), int(y - s), int(x + s), int(y + s));
        }
    // A stair in the first room: treads from wall to wall.
    {
        const double x0 = xs[0], x1 = xs[1], y0 = ys[0], y1 = ys[1];
        const double sx = x0 + (x1 - x0) * 0.55;
        d.Line(sx, y0, sx, y1, thin);
        for (double y = y0 + 4 * mm; y < y1 - 2 * mm; y += 4 * mm) d.Line(sx, y, x1, y, thin);
        d.Line(sx + (x1 - sx) / 2, y0 + 6 * mm, sx + (x1 - sx) / 2, y1 - 6 * mm, text);
    }
    // Room names, areas and furniture, clear of the walls.
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < rows; ++j) {
            if (i == 0 && j == 0) continue;
            const double x0 = xs[std::size_t(i)], x1 = xs[std::size_t(i) + 1];
            const double y0 = ys[std::size_t(j)], y1 = ys[std::size_t(j) + 1];
            const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            const int name = rng.Int(3, 7);
            d.Text(rng, cx - name * 2.8 * mm, cy - 8 * mm, name, 4 * mm, text);
            d.Text(rng, cx - 4 * 2.1 * mm, cy - 1 * mm, 5, 3 * mm, text);
            st.glyphs += name + 5;
            // A table with chairs, or a bed, or a basin, in the lower half.
            const double fx = cx + (x1 - x0) * rng.Real(-0.2, 0.05), fy = cy + (y1 - y0) * 0.15;
            switch (rng.Int(0, 2)) {
                case 0: {
                    const double w = 16 * mm, h = 9 * mm;
                    d.Line(fx, fy, fx + w, fy, text);
                    d.Line(fx + w, fy, fx + w, fy + h, text);
                    d.Line(fx + w, fy + h, fx, fy + h, text);
                    d.Line(fx, fy + h, fx, fy, text);
                    for (int k = 0; k < 3; ++k) {
                        d.Circle(fx + w * (k + 0.5) / 3, fy - 3 * mm, 1.8 * mm, text);
                        d.Circle(fx + w * (k + 0.5) / 3, fy + h + 3 * mm, 1.8 * mm, text);
                    }
                    st.circles += 6;
                    break;
                }
                case 1: {
                    const double w = 14 * mm, h = 20 * mm;
                    d.Line(fx, fy, fx + w, fy, text);
                    d.Line(fx + w, fy, fx + w, fy + h, text);
                    d.Line(fx + w, fy + h, fx, fy + h, text);
                    d.Line(fx, fy + h, fx, fy, text);
                    d.Line(fx, fy + 5 * mm, fx + w, fy + 5 * mm, text);
                    d.Line(fx, fy + 8 * mm, fx + w, fy + h, text);
                    break;
                }
                default:
                    d.Circle(fx + 5 * mm, fy + 5 * mm, 5 * mm, text);
                    d.Circle(fx + 5 * mm, fy + 5 * mm, 1 * mm, text);
                    ++st.circles;
                    break;
            }
        }

    // Dimension lines on all four sides: the window jambs and axes at 15 mm from the wall,
    // the axes at 30 mm, the whole length at 45 mm. Extension lines start on the wall; the
    // ticks are short heavy slashes; each length's figures sit over its line.
    auto dimension = [&](bool top, bool far, double offset, std::vector<double> at) {
        std::sort(at.begin(), at.end());
        const double face = top ? (far ? by1 : by0) : (far ? bx1 : bx0);
        const double sign = far ? 1 : -1;
        const double line = face + sign * offset;
        const double tick = 1.5 * mm;
        for (const double p : at) {
            if (top) {
                d.Line(p, face, p, line + sign * 3 * mm, text);
                d.Line(p - tick, line + tick, p + tick, line - tick, thick);
            } else {
                d.Line(face, p, line + sign * 3 * mm, p, text);
                d.Line(line - tick, p + tick, line + tick, p - tick, thick);
            }
            ++st.lines;
        }
        if (top)
            d.Line(at.front() - 3 * mm, line, at.back() + 3 * mm, line, text);
        else
            d.Line(line, at.front() - 3 * mm, line, at.back() + 3 * mm, text);
        ++st.lines;
        // The whole length's figures go over its first bay, clear of the axis lines.
        const std::vector<double>& axes = top ? xs : ys;
        for (std::size_t k = 0; k + 1 < at.size(); ++k) {
            const double end = at.size() == 2 ? axes[1] : at[k + 1];
            const double len = end - at[k];
            const int n = std::min(5, int(len / (4.2 * mm)) - 1);
            if (n < 1) continue;
            const double mid = (at[k] + end) / 2;
            if (top) {
                d.Text(rng, mid - n * 2.1 * mm, line - 5 * mm, n, 3 * mm, text);
            } else {
                // Upright figures beside the line, one under the other.
                for (int g = 0; g < n; ++g)
                    d.Glyph(rng.Int(0, 9), line - 5.5 * mm, mid + (g - n / 2.0) * 3.8 * mm, 3 * mm,
                            text);
            }
            st.glyphs += n;
        }
    };
    std::vector<double> ax(xs), ay(ys);
    std::vector<double> fineX(xs), fineY(ys);
    fineX.insert(fineX.end(), jambsX.begin(), jambsX.end());
    fineY.insert(fineY.end(), jambsY.begin(), jambsY.end());
    for (const bool far : {false, true}) {
        dimension(true, far, 15 * mm, fineX);
        dimension(true, far, 30 * mm, ax);
        dimension(true, far, 45 * mm, {xs.front(), xs.back()});
        dimension(false, far, 15 * mm, fineY);
        dimension(false, far, 30 * mm, ay);
        dimension(false, far, 45 * mm, {ys.front(), ys.back()});
    }
    // A north arrow in the corner of the plan.
    {
        const double cx = W - m - 40 * mm, cy = m + 40 * mm, r = 10 * mm;
        d.Circle(cx, cy, r, thin);
        d.Line(cx, cy - r * 1.3, cx - r * 0.4, cy + r * 0.6, thin);
        d.Line(cx, cy - r * 1.3, cx + r * 0.4, cy + r * 0.6, thin);
        ++st.circles;
    }

    // The schedule: a heading, then rules from frame to frame and columns between them,
    // the cells holding codes, sizes and notes.
    const double tY0 = split + 25 * mm, tY1 = H - m - tbh - 15 * mm;
    d.Text(rng, m + 20 * mm, split + 8 * mm, 12, 7 * mm, text);
    st.glyphs += 12;
    const double rowH = 9 * mm;
    const int tableRows = std::max(2, int((tY1 - tY0) / rowH));
    const double tY1r = tY0 + tableRows * rowH;
    std::vector<double> colX{m};
    while (colX.back() < W - m - 90 * mm) colX.push_back(colX.back() + rng.Real(35, 90) * mm);
    colX.push_back(W - m);
    for (int r = 0; r <= tableRows; ++r) {
        const double y = tY0 + r * rowH;
        d.Line(m, y, W - m, y, r == 0 || r == 1 || r == tableRows ? thick : thin);
        ++st.lines;
    }
    for (std::size_t c = 1; c + 1 < colX.size(); ++c) {
        d.Line(colX[c], tY0, colX[c], tY1r, thin);
        ++st.lines;
    }
    for (int r = 0; r < tableRows; ++r)
        for (std::size_t c = 0; c + 1 < colX.size(); ++c) {
            const double cw = colX[c + 1] - colX[c];
            const int most = std::max(1, int((cw - 4 * mm) / (4.2 * mm)));
            const int n = r == 0 ? std::min(most, 6) : rng.Int(1, std::min(most, 8));
            d.Text(rng, colX[c] + 2.5 * mm, tY0 + r * rowH + 3 * mm, n, 3 * mm, text);
            st.glyphs += n;
        }
    return st;
}

}  // namespace drawgen
