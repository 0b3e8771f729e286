#include "vectorize/frontend/vrthin.h"
#include "vectorize/vrfront_util.h"
#include "vectorize/vrtest.h"

using drawgen::Grid;
using vrtest::Components;
using vrtest::Front;
using vrtest::NonZero;
using vrtest::OnePixelWide;
using vrtest::ReadValues;
using vrtest::Stage;

namespace {

class Thinning : public VrTest {};

// Thinning applied straight to the distance map, so every pixel of the object starts as
// a centre-line pixel.
Grid ThinWhole(const Grid& shape) {
    vrtest::RecordPtr rec(VrThinning(Front(shape, Stage::Distance).release()));
    return NonZero(rec.get(), shape.width, shape.height);
}

Grid Skeleton(const Grid& shape) {
    auto rec = Front(shape, Stage::Thin);
    return NonZero(rec.get(), shape.width, shape.height);
}

}  // namespace

TEST_F(Thinning, TwoPixelLinesBecomeOnePixelWideAndStayWhole) {
    const std::vector<std::vector<std::string>> shapes = {
        {"............", ".##########.", ".##########.", "............"},
        {".....", ".##..", ".##..", ".##..", ".##..", ".##..", ".##..", "....."},
        {"..........", ".##.......", ".###......", "..###.....", "...###....", "....###...",
         ".....##...", ".........."},
    };
    for (const auto& rows : shapes) {
        const Grid shape(rows);
        for (const Grid& line : {ThinWhole(shape), Skeleton(shape)}) {
            SCOPED_TRACE(::testing::PrintToString(line.Rows()));
            EXPECT_TRUE(OnePixelWide(line));
            EXPECT_EQ(Components(line, true), 1);
            EXPECT_GE(line.Count(), 4);  // ends shrink by at most one pixel each
        }
    }
}

TEST_F(Thinning, SmallCasesKeepTheirEndsAndCentres) {
    struct Case {
        const char* name;
        std::vector<std::string> shape, expected;
    };
    const Case cases[] = {
        {"single pixel", {"...", ".#.", "..."}, {"...", ".#.", "..."}},
        {"thin line", {"......", ".####.", "......"}, {"......", ".####.", "......"}},
        {"diagonal", {"#...", ".#..", "..#.", "...#"}, {"#...", ".#..", "..#.", "...#"}},
        {"3 x 3 block",
         {".....", ".###.", ".###.", ".###.", "....."},
         {".....", ".....", "..#..", ".....", "....."}},
        {"corner", {"#....", "#....", "#####"}, {"#....", "#....", ".####"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ThinWhole(Grid(c.shape)).Rows(), c.expected);
    }
}

TEST_F(Thinning, RingsStayRingsAndValuesAreKept) {
    for (double width : {2.0, 3.0, 6.0, 9.0}) {
        SCOPED_TRACE(width);
        Grid g(70, 70);
        drawgen::Drawing<Grid> d(g, g.width, g.height);
        d.Circle(35, 35, 25, width);
        auto rec = Front(g, Stage::Thin);
        ASSERT_TRUE(rec);
        const Grid ring = NonZero(rec.get(), g.width, g.height);
        EXPECT_EQ(Components(ring, true), 1);
        EXPECT_EQ(Components(ring, false), 2);  // the outside and the hole
        EXPECT_TRUE(OnePixelWide(ring));
        // Pixels that stay keep their distance values; the others are 0 or dropped runs.
        auto dist = ReadValues(Front(g, Stage::Distance).get());
        for (const auto& [p, v] : ReadValues(rec.get())) {
            EXPECT_GE(v, 0);
            if (v != 0) {
                EXPECT_EQ(v, dist[p]);
            }
        }
        // A run with values keeps at least one pixel.
        for (VrRowFrame* f = rec->firstRow; f; f = f->next)
            vrForEachRun(f, [&](VrRunEntry& run) {
                if (!run.values) return;
                int alive = 0;
                for (int i = 0; i < run.length; ++i) alive += run.values[i] != 0;
                EXPECT_GT(alive, 0);
            });
    }
}

TEST_F(Thinning, DrawnStrokesGiveConnectedOnePixelSkeletons) {
    drawgen::Rng rng(5);
    for (int t = 0; t < 12; ++t) {
        Grid g(80, 80);
        drawgen::Drawing<Grid> d(g, g.width, g.height);
        const double w = rng.Real(1.5, 10);
        d.Line(rng.Real(8, 72), rng.Real(8, 72), rng.Real(8, 72), rng.Real(8, 72), w);
        d.Line(40, 40, rng.Real(8, 72), rng.Real(8, 72), w);
        d.Disc(40, 40, w / 2 + 1);
        SCOPED_TRACE(t);
        const Grid skel = Skeleton(g);
        EXPECT_EQ(Components(skel, true), 1);
        EXPECT_TRUE(OnePixelWide(skel));
        // Thinning again changes nothing.
        vrtest::RecordPtr rec(Front(g, Stage::Thin).release());
        const Grid before = NonZero(rec.get(), g.width, g.height);
        VrThinning(rec.get());
        EXPECT_EQ(NonZero(rec.get(), g.width, g.height).Rows(), before.Rows());
    }
}

// Straight on the distances a thick shape takes many passes, and after the first ones only
// the rows round what is left of it still change: the rows a pass goes by must be ones
// that would delete nothing. A pass over every row then finds nothing more to delete.
TEST_F(Thinning, ThickShapesThinUntilNoRowCanLoseMore) {
    struct Case {
        const char* name;
        void (*draw)(drawgen::Drawing<Grid>&);
    };
    const Case cases[] = {
        {"disc", [](drawgen::Drawing<Grid>& d) { d.Disc(24, 24, 18); }},
        // Rows that the pass before left alone lose pixels once the row above them has.
        {"two strokes meeting",
         [](drawgen::Drawing<Grid>& d) {
             d.Line(35.6, 16.3, 21.8, 8.7, 7.2);
             d.Line(31.2, 16.9, 37.2, 40.7, 5.5);
         }},
        {"three strokes crossing",
         [](drawgen::Drawing<Grid>& d) {
             d.Line(18.4, 5.5, 38.1, 11.6, 8.4);
             d.Line(34.1, 13.4, 9.4, 36.9, 4.7);
             d.Line(7.4, 15.5, 35.5, 4.5, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g(48, 48);
        drawgen::Drawing<Grid> d(g, g.width, g.height);
        c.draw(d);
        vrtest::RecordPtr rec(VrThinning(Front(g, Stage::Distance).release()));
        ASSERT_TRUE(rec);
        const Grid thin = NonZero(rec.get(), g.width, g.height);
        EXPECT_TRUE(OnePixelWide(thin));
        EXPECT_EQ(Components(thin, true), 1);
        VrThinning(rec.get());
        EXPECT_EQ(NonZero(rec.get(), g.width, g.height).Rows(), thin.Rows());
    }
}
