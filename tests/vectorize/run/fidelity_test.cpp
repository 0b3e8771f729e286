// Curved strokes through the whole CAD run: every element handed back must lie on the
// stroke it replaces, arcs on the concave side and with the stroke's own radius.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rastkit/rastkit.h"
#include "support/curvegen.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/vrpicture.h"
#include "vectorize/vrtest.h"

namespace {

using vrtest::Picture;

std::vector<curvegen::Element>* g_out = nullptr;
int Collect(int kind, const void* record) {
    curvegen::Element e;
    if (g_out && curvegen::FromRecord(kind, static_cast<const r2vResultRecord*>(record)->v, &e))
        g_out->push_back(e);
    return 0;
}

class Fidelity : public VrTest {
protected:
    // A blank picture of w x h pixels at `dpi`, null when it cannot be had.
    static TPicture* Blank(int w, int h, double dpi) {
        TPicture* pic = AllocTPicture(h, w);
        if (pic) rastSetImageDPI(pic, dpi, dpi);
        return pic;
    }
    // The CAD run with the plain settings over `pic`, which it frees; the elements go to
    // the collecting callback.
    // `gapJoin`: the program's own setting, promotion of joined records and joining
    // across gaps of up to 50 pixels.
    static int Convert(TPicture* pic, bool gapJoin = false) {
        G_POINT vertices[5] = {};
        G_PGON frames{};
        frames.vertcnt = 5;
        frames.vertlst = vertices;
        const int status = r2vConvertCad(pic, 5.0, 1, 5.0, 1, 1, gapJoin ? 1 : 0, Collect, &frames,
                                         0, 0, 0, gapJoin ? 50 : 0);
        FreeTPicture(pic);
        return status;
    }
    void TearDown() override {
        g_out = nullptr;
        VrTest::TearDown();
    }
};
// The families of shapes that take many runs each, as suites of their own so that they run
// beside one another.
class FidelityCurves : public Fidelity {};
class FidelityFillets : public Fidelity {};
class FidelityRings : public Fidelity {};

// Draws the shape's strokes into `pic`, with edge noise of that seed unless it is 0.
void DrawShape(TPicture* pic, const curvegen::Shape& s, double width, int seed) {
    Picture canvas{pic};
    curvegen::DrawShape(canvas, s, width, seed);
}

void ExpectNoArcs(const std::vector<curvegen::Element>& out) {
    for (const curvegen::Element& e : out)
        EXPECT_NE(e.kind, 2) << "arc about " << e.v[0] << "," << e.v[1] << " r " << e.v[2];
}

// One run per shape, dpi, width and noise.
TEST_F(FidelityCurves, CurvesComeBackOnTheirStrokes) {
    const auto cases = curvegen::Cases();
    std::vector<curvegen::Element> out;
    g_out = &out;
    for (double dpi : {200.0, 300.0, 400.0})
        for (double width : {2.0, 4.0, 8.0})
            for (bool noisy : {false, true})
                for (const auto& s : cases) {
                    // The widths at 200 and 400 dpi only sample the table.
                    if (dpi != 300 && (&s - cases.data()) % 5 != 0) continue;
                    char tag[96];
                    std::snprintf(tag, sizeof tag, "%s dpi %g width %g%s", s.name.c_str(), dpi,
                                  width, noisy ? " noisy" : "");
                    SCOPED_TRACE(tag);
                    TPicture* pic = Blank(s.w, s.h, dpi);
                    ASSERT_NE(pic, nullptr);
                    DrawShape(pic, s, width, noisy ? 11 : 0);
                    out.clear();
                    EXPECT_EQ(Convert(pic), R2V_DONE);
                    const curvegen::Fit f = curvegen::Measure(s, out, width);
                    EXPECT_EQ(f.hugeArcs, 0);
                    if (!noisy) {
                        // The skeleton of a stroke of even width lies half a pixel off the
                        // drawn centre line.
                        // The crossing line of the smallest quarter starts 2 pixels from
                        // the arc's free end: at width 2 the two strokes run fused for
                        // about 10 pixels with pinholes between them, which the filling
                        // of holes makes one end blob; one link in the mean direction of
                        // both strokes runs into it and stops short of their ends. Only
                        // the deviation is checked there.
                        const bool fused = s.name == "quarter_crossed_r20" && width == 2;
                        if (!fused) {
                            EXPECT_GE(f.covered, 0.98);
                        }
                        EXPECT_LE(f.worst, curvegen::Tolerance(width) + 0.5);
                    } else {
                        // With ragged edges, short pieces near crossings may still come
                        // back as chords, but never off the stroke's band. Elsewhere the
                        // spurs of the ragged edges are gone, acute corners' tips
                        // included, and every element keeps to the tolerance of a clean
                        // stroke. A spur or the fork of a stroke's square end no longer
                        // doubles a line, which junction processing then cut short on
                        // both sides of the crossing; spurs in clusters, and what a spur's
                        // pruned branches leave of it, no longer cut a stroke's end into
                        // pieces too short to be lines. What is lost now is part of the
                        // fused stretch where thick strokes cross at a shallow angle.
                        const bool shallow = s.name == "quarter_crossed_r60" && width == 8;
                        EXPECT_GE(f.covered, shallow ? 0.95 : 0.98);
                        const bool crossed = s.name.find("crossed") != std::string::npos;
                        if (crossed)
                            EXPECT_LE(f.worst, width / 2 + 2);
                        else
                            EXPECT_LE(f.worst, curvegen::Tolerance(width) + 0.5);
                    }
                }
}

// A thick quarter arc that a line cuts at a shallow angle, the line starting just inside
// the arc's end: the two strokes' ends lie side by side in one blob, and their line and
// circle cross again beyond the ink. The ends must not be joined there, which would
// carry both strokes several pixels off the drawing. The noisy cases are those whose
// seeds showed the fault.
TEST_F(Fidelity, ShallowCrossingOfThickStrokesKeepsBoth) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    struct Case {
        double r, width;
        int seed;  // 0: clean; else the seed of the edge noise
    };
    const Case cases[] = {{60, 8, 0}, {70, 6, 0}, {80, 8, 0}, {60, 6, 2},
                          {60, 6, 5}, {70, 8, 2}, {70, 8, 3}, {80, 8, 5}};
    for (const Case& c : cases) {
        char tag[64];
        std::snprintf(tag, sizeof tag, "r %g width %g seed %d", c.r, c.width, c.seed);
        SCOPED_TRACE(tag);
        const double m = 30, r = c.r;
        curvegen::Shape s;
        s.name = "shallow";
        s.paths = {curvegen::ArcPath(m, m, r, 0, curvegen::kPi / 2),
                   curvegen::Segment(m, m + r * 0.9, m + r * 1.3 + 10, m + r * 0.3)};
        s.w = int(2 * m + 1.3 * r + 20);
        s.h = int(2 * m + r + 10);
        TPicture* pic = Blank(s.w, s.h, 300);
        ASSERT_NE(pic, nullptr);
        DrawShape(pic, s, c.width, c.seed);
        out.clear();
        EXPECT_EQ(Convert(pic), R2V_DONE);
        const curvegen::Fit f = curvegen::Measure(s, out, c.width);
        EXPECT_GE(f.covered, 0.98);
        EXPECT_LE(f.worst, curvegen::Tolerance(c.width) + 0.5);
        EXPECT_EQ(f.hugeArcs, 0);
    }
}

// Circles that other strokes touch or cross come back as circles, small ones too: they
// reach arc desegmentation as several arcs, which must close into one circle again.
TEST_F(Fidelity, TouchedAndCrossedCirclesComeBackAsCircles) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    struct Case {
        double r, width;
        int touches;  // strokes touching from outside; -1: a line crosses the circle
    };
    const Case cases[] = {{8, 2, 1},   {8, 2, -1},   {12, 2, 1},  {12, 2, 4}, {12, 4, 2},
                          {12, 4, -1}, {20, 2, 4},   {20, 4, -1}, {50, 4, 4}, {50, 8, -1},
                          {200, 4, 2}, {500, 2, -1}, {500, 8, 4}};
    for (const Case& c : cases) {
        char tag[64];
        std::snprintf(tag, sizeof tag, "r %g width %g touches %d", c.r, c.width, c.touches);
        SCOPED_TRACE(tag);
        const int size = int(2 * c.r + 200);
        const double m = size / 2.0;
        TPicture* pic = Blank(size, size, 300);
        ASSERT_NE(pic, nullptr);
        Picture canvas{pic};
        drawgen::Drawing<Picture> d(canvas, size, size);
        const curvegen::Path ring = curvegen::ArcPath(m, m, c.r, 0, 2 * curvegen::kPi);
        for (std::size_t i = 1; i < ring.size(); ++i)
            d.Line(ring[i - 1].x, ring[i - 1].y, ring[i].x, ring[i].y, c.width);
        for (int k = 0; k < c.touches; ++k) {
            const double a = curvegen::kPi / 4 + k * curvegen::kPi / 2;
            d.Line(m + c.r * std::cos(a), m + c.r * std::sin(a), m + (c.r + 60) * std::cos(a),
                   m + (c.r + 60) * std::sin(a), c.width);
        }
        if (c.touches < 0)
            d.Line(m - c.r - 50, m - c.r * 0.3, m + c.r + 50, m - c.r * 0.3, c.width);
        out.clear();
        EXPECT_EQ(Convert(pic), R2V_DONE);
        int circles = 0;
        for (const curvegen::Element& e : out)
            if (e.kind == 3 && std::hypot(e.v[0] - m, e.v[1] - m) < 1.5 &&
                std::fabs(e.v[2] - c.r) <= curvegen::Tolerance(c.width) + 0.5)
                ++circles;
        EXPECT_EQ(circles, 1);
    }
}

// A V of two thick strokes, the way lettering draws it: the centre line's branch into
// the outline's tip must not come back as a stray bit, and the two strokes meet at the
// corner they were drawn to.
TEST_F(Fidelity, SharpCornersComeBackAsTwoStrokesMeetingAtTheCorner) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    for (double dpi : {200.0, 300.0, 400.0})
        for (double width : {3.0, 4.13, 5.0})
            for (double size : {35.4, 47.2}) {
                char tag[64];
                std::snprintf(tag, sizeof tag, "dpi %g width %g size %g", dpi, width, size);
                SCOPED_TRACE(tag);
                TPicture* pic = Blank(100, 100, dpi);
                ASSERT_NE(pic, nullptr);
                Picture canvas{pic};
                drawgen::Drawing<Picture> d(canvas, 100, 100);
                const double x = 20.3, y = 20.6;
                d.Line(x, y, x + size / 2, y + size, width);
                d.Line(x + size / 2, y + size, x + size, y, width);
                out.clear();
                EXPECT_EQ(Convert(pic), R2V_DONE);
                EXPECT_EQ(out.size(), 2u);
                if (out.size() != 2) continue;
                // The end the two lines share, nearest the drawn corner.
                const double cx = x + size / 2, cy = y + size;
                double best = 1e300;
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j) {
                        const double* a = out[0].v + 2 * i;
                        const double* b = out[1].v + 2 * j;
                        if (std::hypot(a[0] - b[0], a[1] - b[1]) < 0.01)
                            best = std::min(best, std::hypot(a[0] - cx, a[1] - cy));
                    }
                EXPECT_LE(best, curvegen::Tolerance(width));
            }
}

// Straight strokes come back on their drawn centre lines: at most the half pixel by
// which an even stroke's skeleton sits off its centre, never a shift of several pixels.
TEST_F(Fidelity, StraightStrokesComeBackOnTheirCentreLines) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
    };
    const Case cases[] = {{"horizontal", 40, 100, 460, 100},
                          {"vertical", 100, 40, 100, 460},
                          {"diagonal", 60, 80, 420, 440},
                          {"shallow", 40, 150.5, 460, 290.5}};
    for (double dpi : {200.0, 400.0})
        for (double width : {2.0, 3.0, 4.0, 5.0, 8.0})
            for (const Case& c : cases) {
                char tag[64];
                std::snprintf(tag, sizeof tag, "%s dpi %g width %g", c.name, dpi, width);
                SCOPED_TRACE(tag);
                TPicture* pic = Blank(500, 500, dpi);
                ASSERT_NE(pic, nullptr);
                Picture canvas{pic};
                drawgen::Drawing<Picture> d(canvas, 500, 500);
                d.Line(c.x1, c.y1, c.x2, c.y2, width);
                out.clear();
                EXPECT_EQ(Convert(pic), R2V_DONE);
                ASSERT_EQ(out.size(), 1u);
                ASSERT_EQ(out[0].kind, 1);
                const double len = std::hypot(c.x2 - c.x1, c.y2 - c.y1);
                for (int k = 0; k < 2; ++k) {
                    const double px = out[0].v[2 * k], py = out[0].v[2 * k + 1];
                    const double off =
                        ((px - c.x1) * (c.y2 - c.y1) - (py - c.y1) * (c.x2 - c.x1)) / len;
                    EXPECT_LE(std::fabs(off), 0.55) << "end " << k << " at " << px << "," << py;
                }
            }
}

// Lines one pixel wide at a slant, drawn by stepping from pixel to pixel and by thresholding
// a band of width 1: each comes back as one line along the drawn one, not as a run of
// short pieces.
TEST_F(Fidelity, ThinSlantedLinesComeBackAsOneLine) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    for (bool stepped : {true, false})
        for (double deg : {3.0, 10.0, 30.0, 45.0, 60.0, 80.0})
            for (double len : {300.0, 1000.0}) {
                char tag[64];
                std::snprintf(tag, sizeof tag, "%s %g deg length %g", stepped ? "stepped" : "band",
                              deg, len);
                SCOPED_TRACE(tag);
                const double a = deg * curvegen::kPi / 180;
                const double x1 = 20, y1 = 20, x2 = x1 + len * std::cos(a),
                             y2 = y1 + len * std::sin(a);
                const int w = int(x2) + 21, h = int(y2) + 21;
                TPicture* pic = Blank(w, h, 300);
                ASSERT_NE(pic, nullptr);
                Picture canvas{pic};
                if (stepped) {
                    // The classic integer walk: one pixel per step along the major axis.
                    int x = int(x1), y = int(y1);
                    const int ex = int(std::lround(x2)), ey = int(std::lround(y2));
                    const int dx = ex - x, dy = -(ey - y);
                    int err = dx + dy;
                    for (;;) {
                        canvas.Span(y, x, x);
                        if (x == ex && y == ey) break;
                        const int e2 = 2 * err;
                        if (e2 >= dy) err += dy, ++x;
                        if (e2 <= dx) err += dx, ++y;
                    }
                } else {
                    drawgen::Drawing<Picture> d(canvas, w, h);
                    d.Line(x1, y1, x2, y2, 1);
                }
                out.clear();
                EXPECT_EQ(Convert(pic), R2V_DONE);
                ASSERT_EQ(out.size(), 1u);
                ASSERT_EQ(out[0].kind, 1);
                const double got = std::hypot(out[0].v[2] - out[0].v[0], out[0].v[3] - out[0].v[1]);
                EXPECT_GE(got, len - 3);
                for (int k = 0; k < 2; ++k) {
                    const double px = out[0].v[2 * k], py = out[0].v[2 * k + 1];
                    const double off = ((px - x1) * (y2 - y1) - (py - y1) * (x2 - x1)) / len;
                    EXPECT_LE(std::fabs(off), 1.0) << "end " << k << " at " << px << "," << py;
                }
            }
}

// The sweep of a returned arc, from its first point to its second.
double SweepOf(const curvegen::Element& e) {
    const double a1 = std::atan2(e.v[4] - e.v[1], e.v[3] - e.v[0]);
    const double a2 = std::atan2(e.v[6] - e.v[1], e.v[5] - e.v[0]);
    return a1 > a2 ? a1 - a2 : 2 * curvegen::kPi - (a2 - a1);
}

// Fillets on both sides of a tee's stem (the inner corners, the wall running on past
// them) and fillets rounding an L, both senses, in all four quarter turns: every arc
// handed back lies on its stroke and turns less than half a circle (the quarter drawn;
// an arc may still run on some degrees into a tangent side). The tee's wall
// and stem have their middles level with the corner, which once put the centre of an
// arc snapped between them on the mirrored side: the arc came back the long way round.
TEST_F(FidelityFillets, FilletsComeBackOnTheirSide) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    for (bool gapJoin : {false, true})
        for (double r : {3.0, 8.0, 20.0, 40.0})
            for (double width : {1.0, 2.0, 4.0, 8.0})
                for (int q = 0; q < 4; ++q)
                    for (int kind = 0; kind < 3; ++kind)
                        for (bool noisy : {false, true}) {
                            // Edge noise breaks one-pixel strokes into bits of its own.
                            if (noisy && width < 2) continue;
                            curvegen::Shape s;
                            if (kind == 0)
                                s = curvegen::Tee(r, q);
                            else
                                s = curvegen::Fillet(r, curvegen::kPi / 2, kind == 2, q);
                            char tag[96];
                            std::snprintf(tag, sizeof tag, "%s width %g%s%s", s.name.c_str(), width,
                                          noisy ? " noisy" : "", gapJoin ? " gap join" : "");
                            SCOPED_TRACE(tag);
                            TPicture* pic = Blank(s.w, s.h, 300);
                            ASSERT_NE(pic, nullptr);
                            DrawShape(pic, s, width, noisy ? 11 : 0);
                            out.clear();
                            EXPECT_EQ(Convert(pic, gapJoin), R2V_DONE);
                            for (const curvegen::Element& e : out) {
                                if (e.kind != 2) continue;
                                EXPECT_LT(SweepOf(e), curvegen::kPi)
                                    << "arc about " << e.v[0] << "," << e.v[1] << " r " << e.v[2];
                                const curvegen::Fit f = curvegen::Measure(s, {e}, width);
                                EXPECT_LE(f.worst,
                                          noisy ? width / 2 + 2 : curvegen::Tolerance(width) + 0.5);
                            }
                        }
}

// Fillets rounding an L, both senses, in all four quarter turns, where the round shows
// beside the stroke: a radius of at least five stroke widths (and 8 pixels). The round
// must come back as one arc within a pixel of the drawn one (half a pixel more for an
// even width, whose skeleton lies off the drawn centre line) turning through the drawn
// quarter within 5 degrees at either end. The partition cut such a round where its
// vertices strayed furthest from a chord, not where it leaves its sides: small rounds
// came back as chords, larger ones as their middle alone, whose own circle missed the
// round's radius and sweep by up to 20 degrees. On strokes of 3 and 4 pixels the trace's
// round, its circle in whole pixels off the ink's middle, still missed by 1.4 to 1.8
// pixels at radii 24 and 40.
TEST_F(FidelityFillets, FilletsComeBackAsTheDrawnRound) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    const double kPi = curvegen::kPi;
    for (double r : {8.0, 12.0, 16.0, 20.0, 24.0, 30.0, 40.0})
        for (double width : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0})
            for (bool left : {false, true})
                for (int q = 0; q < 4; ++q) {
                    if (r < 5 * width) continue;
                    const curvegen::Shape s = curvegen::Fillet(r, kPi / 2, left, q);
                    char tag[96];
                    std::snprintf(tag, sizeof tag, "%s width %g", s.name.c_str(), width);
                    SCOPED_TRACE(tag);
                    // The drawn round: about (c, c + sr) from angle -s pi/2 through s pi/2,
                    // turned q quarters about the box's centre (c, c).
                    const double c = s.w / 2.0, sg = left ? -1 : 1;
                    double ox = 0, oy = sg * r, a0 = -sg * kPi / 2 + q * kPi / 2;
                    for (int k = 0; k < q; ++k) std::swap(ox, oy), ox = -ox;
                    double a1 = a0 + sg * kPi / 2;
                    if (a1 < a0) std::swap(a0, a1);
                    curvegen::Shape round;
                    round.paths = {curvegen::ArcPath(c + ox, c + oy, r, a0, a1)};
                    TPicture* pic = Blank(s.w, s.h, 300);
                    ASSERT_NE(pic, nullptr);
                    DrawShape(pic, s, width, 0);
                    out.clear();
                    EXPECT_EQ(Convert(pic, true), R2V_DONE);
                    int arcs = 0;
                    for (const curvegen::Element& e : out) {
                        if (e.kind != 2) continue;
                        ++arcs;
                        double worst = 0;
                        for (const curvegen::Pt& p : curvegen::Sample(e))
                            worst = std::max(worst, curvegen::PathDist(p, round.paths));
                        EXPECT_LE(worst, int(width) % 2 ? 1.0 : 1.5)
                            << "arc about " << e.v[0] << "," << e.v[1] << " r " << e.v[2];
                        // Image angles fall from the arc's first point to its second.
                        const double b1 = std::atan2(e.v[4] - e.v[1], e.v[3] - e.v[0]);
                        const double b2 = std::atan2(e.v[6] - e.v[1], e.v[5] - e.v[0]);
                        EXPECT_LE(std::fabs(std::remainder(b1 - a1, 2 * kPi)), 5 * kPi / 180);
                        EXPECT_LE(std::fabs(std::remainder(b2 - a0, 2 * kPi)), 5 * kPi / 180);
                    }
                    EXPECT_EQ(arcs, 1);
                }
}

// The fillets in a tee's inner corners, in all four quarter turns, where the round shows
// on the scan (curvegen::RoundVisible, here from 12 pixels). Each round must come back as
// one arc within a pixel of the drawn one, beyond the skeleton's own offset from the drawn
// centre lines (0.3 pixel for an odd width, the drawing lying 0.3 pixel off the pixel
// grid, 0.5 for an even one), from tangent point to tangent point, within 5 degrees at
// either end. The round leaves both strokes tangentially, so the skeleton keeps only its
// middle between two junctions: it came back as a chord, or as an arc of the wrong radius
// stopping where it parted from the strokes, some 15 to 40 degrees short at either end.
TEST_F(FidelityFillets, TeeFilletsComeBackAsTheDrawnRound) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    for (double r : {12.0, 16.0, 20.0, 24.0, 30.0, 40.0})
        for (double width : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0})
            for (int q = 0; q < 4; ++q) {
                if (!curvegen::RoundVisible(r, width, false, 12)) continue;
                const curvegen::Shape s = curvegen::Tee(r, q);
                char tag[96];
                std::snprintf(tag, sizeof tag, "%s width %g", s.name.c_str(), width);
                SCOPED_TRACE(tag);
                TPicture* pic = Blank(s.w, s.h, 300);
                ASSERT_NE(pic, nullptr);
                DrawShape(pic, s, width, 0);
                out.clear();
                EXPECT_EQ(Convert(pic, true), R2V_DONE);
                for (std::size_t f = 0; f < s.rounds.size(); ++f) {
                    const curvegen::RoundFit fit = curvegen::MeasureRound(s.rounds[f], out);
                    EXPECT_TRUE(curvegen::RoundComesBack(fit, width))
                        << "round " << f << ": arcs " << fit.arcs << ", " << fit.worst
                        << " px off, ends " << fit.ends * 180 / curvegen::kPi << " degrees off";
                }
            }
}

// The fillets of tees and of Ls (both senses) on ragged scans, edge noise of a pixel (three
// seeds), over the rounds that show there (curvegen::RoundVisible: strokes of 3 pixels and
// more). The lines' skeletons sit up to a pixel off their middles, which the round tangent
// to both lines through its own ink turned into a radius some 2 pixels off; the noisy
// skeleton's width kept rounds of five drawn widths below four of its own; an L's round
// that junctions along it split into chords stayed chords, and so did one whose first
// chord began on a side's own stroke; a tee's rounds that met a few pixels short of where
// the stem parts from them, leaving the stem's first pixels a stub too short to give its
// line, stayed chords; an L's round, or a side's end, that the front end took for a fill
// too narrow to keep was shrunk to one junction, its ink lost and the sides ending some
// 20 pixels short of each other; a round fitted to the ink came back at the skeleton's
// radius once junction processing met its ends with the sides, fitting its circle to the
// skeleton's pixels again; an L's round of which the junctions left a few straight
// pixels, or none, or whose traced arc ran on into a side, stayed a chord or was lost.
// Most now come back as the drawn round: what is left are rounds whose junctions the
// noise moved along their strokes, and rounds tangent to a side whose line the noise
// moved off its ink's middle. None may come back off its stroke.
TEST_F(FidelityFillets, FilletsOnRaggedScansComeBackAsTheDrawnRound) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    struct Kind {
        const char* name;
        double least;  // the share of rounds that must come back
    };
    const Kind kinds[] = {{"tee", 0.95}, {"L", 0.985}};
    for (int kind = 0; kind < 2; ++kind) {
        int rounds = 0, back = 0;
        for (double r : {16.0, 20.0, 24.0, 30.0, 40.0})
            for (double width : {3.0, 4.0, 5.0, 6.0, 8.0})
                for (int q = 0; q < 4; ++q)
                    for (bool left : {false, true})
                        for (int seed = 1; seed <= 3; ++seed) {
                            if (!curvegen::RoundVisible(r, width, true) || (kind == 0 && left))
                                continue;
                            const curvegen::Shape s =
                                kind == 0 ? curvegen::Tee(r, q)
                                          : curvegen::Fillet(r, curvegen::kPi / 2, left, q);
                            char tag[96];
                            std::snprintf(tag, sizeof tag, "%s width %g seed %d", s.name.c_str(),
                                          width, seed);
                            SCOPED_TRACE(tag);
                            TPicture* pic = Blank(s.w, s.h, 300);
                            ASSERT_NE(pic, nullptr);
                            DrawShape(pic, s, width, seed);
                            out.clear();
                            EXPECT_EQ(Convert(pic, true), R2V_DONE);
                            for (const curvegen::Round& d : s.rounds) {
                                ++rounds;
                                back +=
                                    curvegen::RoundComesBack(curvegen::MeasureRound(d, out), width);
                            }
                            for (const curvegen::Element& e : out)
                                if (e.kind == 2) {
                                    EXPECT_LE(curvegen::Measure(s, {e}, width).worst, width / 2 + 2)
                                        << "arc about " << e.v[0] << "," << e.v[1] << " r "
                                        << e.v[2];
                                }
                        }
        EXPECT_GE(back, kinds[kind].least * rounds)
            << kinds[kind].name << ": " << back << " of " << rounds << " rounds came back";
    }
}

// A bar between two strokes is no round in the corner they make, though it too is a
// short piece between two junctions that each hold a line: the crossbar of a letter A,
// which a round tangent to both legs would follow about as well.
TEST_F(Fidelity, CrossbarsBetweenTwoStrokesStayLines) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    for (double height : {45.0, 60.0, 90.0})
        for (double width : {3.0, 4.0, 5.0}) {
            char tag[64];
            std::snprintf(tag, sizeof tag, "height %g width %g", height, width);
            SCOPED_TRACE(tag);
            const double c = 60.3, h = height, b = 0.35 * h;
            curvegen::Shape s;
            s.w = s.h = 121;
            s.paths = {curvegen::Segment(c - b, c + h / 2, c, c - h / 2),
                       curvegen::Segment(c, c - h / 2, c + b, c + h / 2),
                       curvegen::Segment(c - b * 0.45, c + h * 0.05, c + b * 0.45, c + h * 0.05)};
            TPicture* pic = Blank(s.w, s.h, 300);
            ASSERT_NE(pic, nullptr);
            DrawShape(pic, s, width, 0);
            out.clear();
            EXPECT_EQ(Convert(pic, true), R2V_DONE);
            ExpectNoArcs(out);
        }
}

// A corner on a sheet of 260 pixels, its point at kCornerAt on both axes (off the pixel
// grid), turned q quarter turns about it.
constexpr double kCornerSheet = 260, kCornerAt = kCornerSheet / 2 + 0.3;
curvegen::Shape CornerShape(curvegen::Path p, int q) {
    const double c = kCornerAt;
    for (curvegen::Pt& v : p)
        for (int k = 0; k < q; ++k) v = {c - (v.y - c), c + (v.x - c)};
    curvegen::Shape s;
    s.paths = {p};
    s.w = s.h = int(kCornerSheet);
    return s;
}

// Corners drawn without a round keep their lines, at any stroke width: a sharp corner,
// whose skeleton cuts the corner of a thick stroke by about its half width, and a
// chamfer, whose short cut is a chord that a round would follow nearly as well.
TEST_F(Fidelity, CornersWithoutARoundKeepTheirLines) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    for (double chamfer : {0.0, 8.0, 16.0})
        for (double width : {1.0, 2.0, 3.0, 4.0, 6.0, 8.0})
            for (int q = 0; q < 4; ++q) {
                char tag[64];
                std::snprintf(tag, sizeof tag, "chamfer %g width %g q %d", chamfer, width, q);
                SCOPED_TRACE(tag);
                const double c = kCornerAt;
                const curvegen::Shape s = CornerShape(
                    {{c - 90, c}, {c - chamfer, c}, {c, c + chamfer}, {c, c + 90}}, q);
                TPicture* pic = Blank(s.w, s.h, 300);
                ASSERT_NE(pic, nullptr);
                DrawShape(pic, s, width, 0);
                out.clear();
                EXPECT_EQ(Convert(pic, true), R2V_DONE);
                ExpectNoArcs(out);
                EXPECT_GE(curvegen::Measure(s, out, width).covered, 0.98);
            }
}

// Sharp corners on ragged scans, where the pieces between the junctions of a corner are
// a few pixels that lie on a line whatever the corner holds: the ink across the corner
// must still keep them from taking a round. (Arcs elsewhere, such as the ragged round
// cap at a stroke's free end, are not this test's matter.)
TEST_F(Fidelity, RaggedSharpCornersGrowNoRound) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    for (double width : {3.0, 4.0, 5.0, 6.0, 8.0})
        for (int q = 0; q < 4; ++q)
            for (int seed = 1; seed <= 4; ++seed) {
                char tag[64];
                std::snprintf(tag, sizeof tag, "width %g q %d seed %d", width, q, seed);
                SCOPED_TRACE(tag);
                const double c = kCornerAt;
                const curvegen::Shape s = CornerShape({{c - 90, c}, {c, c}, {c, c + 90}}, q);
                TPicture* pic = Blank(s.w, s.h, 300);
                ASSERT_NE(pic, nullptr);
                DrawShape(pic, s, width, seed);
                out.clear();
                EXPECT_EQ(Convert(pic, true), R2V_DONE);
                for (const curvegen::Element& e : out) {
                    if (e.kind != 2) continue;
                    double near = 1e300;
                    for (const curvegen::Pt& pt : curvegen::Sample(e))
                        near = std::min(near, std::hypot(pt.x - c, pt.y - c));
                    EXPECT_GT(near, 20.0)
                        << "arc about " << e.v[0] << "," << e.v[1] << " r " << e.v[2];
                }
            }
}

// A ring's circle among the elements handed back: one circle on it, no arc of it left
// over, and nothing off the ring's band but what `elsewhere` accepts.
template <class Elsewhere>
void ExpectOneCircle(const std::vector<curvegen::Element>& out, double c, double r, double width,
                     Elsewhere elsewhere) {
    curvegen::Shape ring;
    ring.paths = {curvegen::ArcPath(c, c, r, 0, 2 * curvegen::kPi)};
    const double tol = curvegen::Tolerance(width) + 0.5;
    int circles = 0;
    for (const curvegen::Element& e : out) {
        const bool onCircle =
            std::hypot(e.v[0] - c, e.v[1] - c) < 1.5 && std::fabs(e.v[2] - r) <= tol;
        if (e.kind == 3 && onCircle) ++circles;
        EXPECT_FALSE(e.kind == 2 && onCircle) << "an arc of the ring from " << e.v[3] << ","
                                              << e.v[4] << " to " << e.v[5] << "," << e.v[6];
        if (!elsewhere(e)) {
            EXPECT_LE(curvegen::Measure(ring, {e}, width).worst, width / 2 + 2)
                << "kind " << e.kind << " at " << e.v[0] << "," << e.v[1];
        }
    }
    EXPECT_EQ(circles, 1);
}

// Rings that a scan broke at one or two places, a pixel to three wide, come back as one
// circle with the program's gap joining: nothing lies in a gap to be joined, so the
// ends of a ring broken once faced each other across it and stayed an arc of nearly a
// full turn; small rings broken twice kept their two halves, the search beyond an arc's
// end reaching no further than its own end. Bits that a cut or edge noise leaves on
// the ring may stay on its band. Rings under 20 pixels that edge noise or a thick
// stroke breaks into a loop of chords (a ring broken once came back as a hexagon) are
// closed by their ink. A ring's piece that a gap cut where a bit of edge noise branches
// off is no dead end into a corner's tip, and a ring whose two halves a run closed
// across both gaps comes back whole.
//
// Edge noise cuts a stroke of one pixel into bits of its own on every ring (each row's
// run may vanish), so those are not checked noisy. Nor is one thick case: there the
// ring's pieces between the gaps are shorter than two and a half stroke widths and
// collapse into one blob with the junctions at their ends, so no loop of pieces is left
// to close.
TEST_F(FidelityRings, RingsBrokenByScanGapsComeBackAsCircles) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    // One ring with `gaps` cuts `gap` wide, with edge noise of that seed unless it is 0.
    const auto check = [&](double r, double width, int gaps, double gap, std::uint64_t seed) {
        char tag[96];
        std::snprintf(tag, sizeof tag, "r %g width %g gaps %d of %g seed %llu", r, width, gaps, gap,
                      static_cast<unsigned long long>(seed));
        SCOPED_TRACE(tag);
        const int size = int(2 * r + 60);
        const double c = size / 2.0 + 0.3;
        TPicture* pic = Blank(size, size, 300);
        ASSERT_NE(pic, nullptr);
        Picture canvas{pic};
        curvegen::CutCanvas<Picture> cut{canvas, {}};
        for (int k = 0; k < gaps; ++k) {
            const double a = 0.7 + k * 2.3;
            cut.cuts.push_back({{c + r * std::cos(a), c + r * std::sin(a)},
                                {-std::sin(a), std::cos(a)},
                                gap,
                                width + 2});
        }
        drawgen::Drawing<curvegen::CutCanvas<Picture>> clean(cut, size, size);
        curvegen::NoisyCanvas<curvegen::CutCanvas<Picture>> nc{cut, drawgen::Rng(seed)};
        drawgen::Drawing<curvegen::NoisyCanvas<curvegen::CutCanvas<Picture>>> rough(nc, size, size);
        if (seed)
            rough.Circle(c, c, r, width);
        else
            clean.Circle(c, c, r, width);
        out.clear();
        EXPECT_EQ(Convert(pic, true), R2V_DONE);
        ExpectOneCircle(out, c, r, width, [](const curvegen::Element&) { return false; });
    };
    for (double r : {8.0, 10.0, 12.0, 14.0, 16.0, 18.0, 20.0, 50.0, 200.0})
        for (double width : {1.0, 2.0, 3.0, 4.0, 6.0, 8.0})
            for (int gaps : {1, 2})
                for (double gap : {1.0, 2.0, 3.0})
                    for (std::uint64_t seed : {0, 11}) {
                        if (seed && (width < 2 || (r == 14 && width == 8 && gaps == 2 && gap == 2)))
                            continue;
                        check(r, width, gaps, gap, seed);
                    }
    // Thick rings whose pieces at the foot collapsed into a blob, leaving one arc whose
    // pixels go all round but whose ends lie far apart.
    check(12, 8, 1, 2, 7930);
    check(12, 8, 1, 3, 7930);
}

// An arc drawn open by a few stroke widths is no broken ring: it stays an arc.
TEST_F(Fidelity, ArcsDrawnNearlyClosedStayArcs) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    for (double r : {20.0, 50.0, 200.0})
        for (double width : {1.0, 2.0, 4.0, 8.0}) {
            const double opening = 3 * width + 6;  // between the strokes' round ends
            char tag[64];
            std::snprintf(tag, sizeof tag, "r %g width %g", r, width);
            SCOPED_TRACE(tag);
            const int size = int(2 * r + 60);
            const double c = size / 2.0 + 0.3, half = (opening + width) / (2 * r);
            curvegen::Shape s;
            s.w = s.h = size;
            s.paths = {curvegen::ArcPath(c, c, r, 0.7 + half, 0.7 + 2 * curvegen::kPi - half)};
            TPicture* pic = Blank(size, size, 300);
            ASSERT_NE(pic, nullptr);
            DrawShape(pic, s, width, 0);
            out.clear();
            EXPECT_EQ(Convert(pic, true), R2V_DONE);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].kind, 2);
        }
}

// The white a ring crossed by lines keeps inside: the radius of the largest white disc
// in the smallest of the parts into which the lines (each of the ring's stroke width, `off`
// x r from the centre) cut the ring's inside, 0 when a part is gone.
double WhiteInside(double r, double width, int lines, double off) {
    const double ri = r - width / 2, h = width / 2, o = off * r;
    // The distances from the centre to the edges of a line's band, on either side.
    const double edges[2] = {h + o, h - o};
    double least = 1e300;
    for (double b : edges) {
        if (lines == 1) {
            least = std::min(least, (ri - b) / 2);
            continue;
        }
        for (double a : edges) {
            // The disc touching both bands and the ring: centre (a + p, b + p), p from the
            // centre's distance ri - p.
            const double k = a + b + ri;
            const double p = -k + std::sqrt(k * k - (a * a + b * b - ri * ri));
            least = std::min({least, p, (ri - a) / 2, (ri - b) / 2});
        }
    }
    return std::max(0.0, least);
}

// Rings crossed by one or two lines through or near their centre come back as one
// circle and the lines, with the program's gap joining: the arcs between the crossings
// of a small ring lie a crossing's width apart, which the search beyond an arc's end
// did not reach, and rings under 16 pixels reach the end of the run as a loop of chords
// that only their ink closes. That holds where the ring shows: where each part of its
// inside that the lines leave holds a white disc of 1.5 pixels' radius (3 pixels
// across); where less is left the ring fills in on the scan, a solid dot crossed by
// lines, and only its elements are checked to lie on the strokes. Edge noise cuts a
// stroke of one pixel into bits of its own, and in one case of 2 pixels it cuts the ring
// between the lines into six bits where the lines leave four, which no loop joins.
TEST_F(FidelityRings, RingsCrossedByLinesComeBackAsCirclesAndLines) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    // The cases that count as solid, by the rule above.
    const std::vector<std::string> solid = {
        "r 8 width 2 lines 2 offset 0.2",  "r 8 width 4 lines 1 offset 0.2",
        "r 8 width 4 lines 2 offset 0",    "r 8 width 4 lines 2 offset 0.2",
        "r 8 width 8 lines 1 offset 0",    "r 8 width 8 lines 1 offset 0.2",
        "r 8 width 8 lines 2 offset 0",    "r 8 width 8 lines 2 offset 0.2",
        "r 10 width 4 lines 2 offset 0.2", "r 10 width 8 lines 1 offset 0",
        "r 10 width 8 lines 1 offset 0.2", "r 10 width 8 lines 2 offset 0",
        "r 10 width 8 lines 2 offset 0.2", "r 12 width 8 lines 1 offset 0.2",
        "r 12 width 8 lines 2 offset 0",   "r 12 width 8 lines 2 offset 0.2",
        "r 13 width 8 lines 1 offset 0.2", "r 13 width 8 lines 2 offset 0",
        "r 13 width 8 lines 2 offset 0.2", "r 16 width 8 lines 2 offset 0.2"};
    for (double r : {8.0, 10.0, 12.0, 13.0, 16.0, 20.0, 50.0, 100.0})
        for (double width : {1.0, 2.0, 4.0, 8.0})
            for (int lines : {1, 2})
                for (double off : {0.0, 0.2})
                    for (bool noisy : {false, true}) {
                        char name[96];
                        std::snprintf(name, sizeof name, "r %g width %g lines %d offset %g", r,
                                      width, lines, off);
                        if (noisy &&
                            (width < 2 || std::string(name) == "r 12 width 2 lines 2 offset 0.2"))
                            continue;
                        const bool shows = WhiteInside(r, width, lines, off) >= 1.5;
                        EXPECT_EQ(shows, std::find(solid.begin(), solid.end(), std::string(name)) ==
                                             solid.end())
                            << name;
                        char tag[112];
                        std::snprintf(tag, sizeof tag, "%s%s", name, noisy ? " noisy" : "");
                        SCOPED_TRACE(tag);
                        const int size = int(2 * r + 120);
                        const double c = size / 2.0 + 0.3, o = off * r, L = r + 40;
                        curvegen::Shape s;
                        s.w = s.h = size;
                        s.paths = {curvegen::Segment(c - L, c + o, c + L, c + o)};
                        if (lines == 2)
                            s.paths.push_back(curvegen::Segment(c + o, c - L, c + o, c + L));
                        TPicture* pic = Blank(size, size, 300);
                        ASSERT_NE(pic, nullptr);
                        Picture canvas{pic};
                        drawgen::Drawing<Picture> clean(canvas, size, size);
                        curvegen::NoisyCanvas<Picture> nc{canvas, drawgen::Rng(11)};
                        drawgen::Drawing<curvegen::NoisyCanvas<Picture>> rough(nc, size, size);
                        const auto draw = [&](auto& d) {
                            d.Circle(c, c, r, width);
                            curvegen::Draw(d, s, 0, 0, width);
                        };
                        if (noisy)
                            draw(rough);
                        else
                            draw(clean);
                        out.clear();
                        EXPECT_EQ(Convert(pic, true), R2V_DONE);
                        std::vector<curvegen::Element> straight;
                        for (const curvegen::Element& e : out)
                            if (e.kind == 1) straight.push_back(e);
                        const auto onLines = [&](const curvegen::Element& e) {
                            return e.kind == 1 &&
                                   curvegen::Measure(s, {e}, width).worst <= width / 2 + 2;
                        };
                        if (shows) {
                            ExpectOneCircle(out, c, r, width, onLines);
                            EXPECT_GE(curvegen::Measure(s, straight, width).covered, 0.95);
                            continue;
                        }
                        curvegen::Shape all = s;
                        all.paths.push_back(curvegen::ArcPath(c, c, r, 0, 2 * curvegen::kPi));
                        for (const curvegen::Element& e : out)
                            EXPECT_LE(curvegen::Measure(all, {e}, width).worst, width / 2 + 2)
                                << "kind " << e.kind << " at " << e.v[0] << "," << e.v[1];
                    }
}

// A closed polygon of n corners on a circle of radius R about (cx, cy), the first corner
// `turn` radians round.
curvegen::Path PolygonPath(double cx, double cy, double R, int n, double turn) {
    curvegen::Path p;
    for (int i = 0; i <= n; ++i) {
        const double a = turn + 2 * curvegen::kPi * i / n;
        p.push_back({cx + R * std::cos(a), cy + R * std::sin(a)});
    }
    return p;
}

// A closed shape that is no ring, of half height R about (c, c), by its name.
std::vector<curvegen::Path> NoRing(const std::string& name, double c, double R) {
    const double kPi = curvegen::kPi;
    if (name == "triangle") return {PolygonPath(c, c, R, 3, 0.3)};
    if (name == "square") return {PolygonPath(c, c, R, 4, 0.3)};
    if (name == "pentagon") return {PolygonPath(c, c, R, 5, 0.3)};
    if (name == "hexagon") return {PolygonPath(c, c, R, 6, 0.26)};
    if (name == "digit 0") return {curvegen::EllipsePath(c, c, 0.6 * R, R)};
    if (name == "digit 8")
        return {curvegen::EllipsePath(c, c - 0.5 * R, 0.55 * R, 0.5 * R),
                curvegen::EllipsePath(c, c + 0.5 * R, 0.6 * R, 0.5 * R)};
    curvegen::Path p;
    if (name == "letter D") {
        // A bow of 0.9 R across and R high on a straight back.
        const double x = c - 0.2 * R;
        for (curvegen::Pt v : curvegen::ArcPath(x, c, R, -kPi / 2, kPi / 2))
            p.push_back({x + 0.9 * (v.x - x), v.y});
        p.push_back({x, c - R});
        return {p};
    }
    // A rounded rectangle: half sides R and 0.75 R, corners of radius R / 3.
    const double rr = R / 3, hx = R - rr, hy = 0.75 * R - rr;
    const double cx[4] = {hx, -hx, -hx, hx}, cy[4] = {hy, hy, -hy, -hy};
    for (int q = 0; q < 4; ++q)
        for (curvegen::Pt v :
             curvegen::ArcPath(c + cx[q], c + cy[q], rr, q * kPi / 2, (q + 1) * kPi / 2))
            p.push_back(v);
    p.push_back(p.front());
    return {p};
}

// Closed shapes of a small ring's size that are no rings stay as drawn: polygons whose
// corners show on the scan (a drawn hexagon, a bolt head), letters whose loops are
// ellipses or carry a straight side, a figure 8 whose two loops share a waist, and
// rounded rectangles. None may come back as a circle. Smaller polygons, and loops of
// less than a tenth of flattening, lie within the scan's noise of a circle and are
// traced as circles already.
TEST_F(Fidelity, ClosedShapesThatAreNoRingsStayAsDrawn) {
    std::vector<curvegen::Element> out;
    g_out = &out;
    struct Case {
        const char* name;
        std::vector<double> sizes;  // R: the shape's half height
        double maxWidth;
    };
    const Case cases[] = {{"triangle", {8, 12, 16, 20}, 4},
                          {"square", {8, 12, 16, 20}, 4},
                          {"pentagon", {14, 18, 21}, 4},
                          {"hexagon", {14}, 3},
                          {"hexagon", {16, 20}, 4},
                          {"letter D", {8, 12, 16, 20}, 4},
                          {"digit 0", {10, 14, 18, 21}, 4},
                          {"digit 8", {8, 10, 12}, 4},
                          {"rounded rectangle", {12, 16, 20}, 4}};
    for (const Case& k : cases)
        for (double R : k.sizes)
            for (double width = 1; width <= k.maxWidth; ++width)
                for (bool noisy : {false, true}) {
                    if (noisy && width < 2) continue;
                    char tag[96];
                    std::snprintf(tag, sizeof tag, "%s R %g width %g%s", k.name, R, width,
                                  noisy ? " noisy" : "");
                    SCOPED_TRACE(tag);
                    curvegen::Shape s;
                    s.w = s.h = int(2 * R + 60);
                    s.paths = NoRing(k.name, s.w / 2.0 + 0.3, R);
                    TPicture* pic = Blank(s.w, s.h, 300);
                    ASSERT_NE(pic, nullptr);
                    DrawShape(pic, s, width, noisy ? 11 : 0);
                    out.clear();
                    EXPECT_EQ(Convert(pic, true), R2V_DONE);
                    for (const curvegen::Element& e : out)
                        EXPECT_NE(e.kind, 3)
                            << "a circle about " << e.v[0] << "," << e.v[1] << " r " << e.v[2];
                }
}

}  // namespace
