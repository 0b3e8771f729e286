#include <array>
#include <string>
#include <vector>

#include "vectorize/frontend/vrctrloc.h"
#include "vectorize/vrfront_util.h"
#include "vectorize/vrtest.h"

using drawgen::Grid;
using vrtest::Front;
using vrtest::ReadValues;
using vrtest::Stage;

namespace {

class CentreLocation : public VrTest {};

// Neighbour order E, NE, N, NW, W, SW, S, SE; digit 0 lower, 1 equal, 2 higher.
using Digits = std::array<int, 8>;
Digits Split(int index) {
    Digits d{};
    for (int k = 0; k < 8; ++k, index /= 3) d[std::size_t(k)] = index % 3;
    return d;
}
int Join(const Digits& d) {
    int index = 0;
    for (int k = 7; k >= 0; --k) index = index * 3 + d[std::size_t(k)];
    return index;
}
// The neighbourhood moved by a permutation of the directions.
int Permute(int index, const std::array<int, 8>& to) {
    Digits d = Split(index), out{};
    for (int k = 0; k < 8; ++k) out[std::size_t(to[std::size_t(k)])] = d[std::size_t(k)];
    return Join(out);
}

constexpr std::array<int, 8> kTranspose = {6, 5, 4, 3, 2, 1, 0, 7};  // E<->S, NE<->SW, N<->W
constexpr std::array<int, 8> kQuarter = {2, 3, 4, 5, 6, 7, 0, 1};

std::vector<std::array<int, 8>> Symmetries() {
    std::vector<std::array<int, 8>> group{{0, 1, 2, 3, 4, 5, 6, 7}};
    for (std::size_t i = 0; i < group.size(); ++i)
        for (const auto& g : {kTranspose, kQuarter}) {
            std::array<int, 8> c{};
            for (int k = 0; k < 8; ++k)
                c[std::size_t(k)] = g[std::size_t(group[i][std::size_t(k)])];
            if (std::find(group.begin(), group.end(), c) == group.end()) group.push_back(c);
        }
    return group;
}

bool Marked(int value) { return (value & 0x8000) != 0; }

// Marks after centre location, as a grid.
Grid MarksOf(const Grid& shape) {
    auto rec = Front(shape, Stage::Locate);
    Grid out(shape.width, shape.height);
    for (const auto& [p, v] : ReadValues(rec.get()))
        if (Marked(v)) out.Set(p.first, p.second, true);
    return out;
}

Grid Rect(int w, int h) {
    Grid g(w + 4, h + 4);
    for (int y = 2; y < h + 2; ++y) g.Span(y, 2, w + 1);
    return g;
}

}  // namespace

TEST_F(CentreLocation, TableHasItsStatedBitsAndSymmetries) {
    int set = 0;
    for (int i = 0; i < VR_CENTRE_PATTERNS; ++i) set += vrCentreTableBit(i);
    EXPECT_EQ(set, 5398);
    for (int i = VR_CENTRE_PATTERNS; i < VR_CENTRE_TABLE_WORDS * 8; ++i)
        EXPECT_FALSE(vrCentreTableBit(i)) << i;
    for (std::uint16_t w : kVrCentreTable) EXPECT_EQ(w & 0xFF00, 0);

    for (int i = 0; i < VR_CENTRE_PATTERNS; ++i)
        ASSERT_EQ(vrCentreTableBit(i), vrCentreTableBit(Permute(i, kTranspose))) << i;

    // Under every other symmetry only the one-side-lower patterns differ, and there the
    // N and W sides win.
    const auto group = Symmetries();
    ASSERT_EQ(group.size(), 8u);
    const std::array<std::array<int, 3>, 4> sides = {
        {{1, 2, 3}, {3, 4, 5}, {5, 6, 7}, {7, 0, 1}}};  // N W S E
    int exceptions = 0;
    for (int i = 0; i < VR_CENTRE_PATTERNS; ++i) {
        bool uniform = true;
        for (const auto& g : group)
            uniform = uniform && vrCentreTableBit(Permute(i, g)) == vrCentreTableBit(i);
        if (uniform) continue;
        ++exceptions;
        const Digits d = Split(i);
        int side = -1;
        for (int s = 0; s < 4; ++s) {
            bool match = true;
            for (int k = 0; k < 8; ++k) {
                const bool inSide =
                    std::find(sides[std::size_t(s)].begin(), sides[std::size_t(s)].end(), k) !=
                    sides[std::size_t(s)].end();
                match = match && (inSide == (d[std::size_t(k)] == 0));
            }
            if (match) side = s;
        }
        ASSERT_GE(side, 0) << "pattern " << i << " is not a one-side-lower pattern";
        EXPECT_EQ(vrCentreTableBit(i), side <= 1) << i;
    }
    EXPECT_EQ(exceptions, 32);

    struct Named {
        const char* name;
        int index;
        bool centre;
    };
    for (const Named& n :
         {Named{"isolated peak", 0, true}, Named{"flat", 3280, true}, Named{"pit", 6560, false},
          Named{"horizontal ridge", 1 + 81, true}, Named{"vertical ridge", 9 + 729, true},
          Named{"plateau edge", 1 + 3 + 9 + 27 + 81, false}}) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(vrCentreTableBit(n.index), n.centre);
    }
}

TEST_F(CentreLocation, RidgesOfSimpleShapesAreMarked) {
    // One pixel wide strokes: everything is ridge.
    Grid h(14, 3);
    h.Span(1, 2, 11);
    EXPECT_EQ(MarksOf(h).Rows(), h.Rows());
    Grid v(3, 12);
    for (int y = 1; y < 11; ++y) v.Set(1, y, true);
    EXPECT_EQ(MarksOf(v).Rows(), v.Rows());

    // A solid square: exactly its diagonals.
    const Grid sq = Rect(7, 7);
    Grid diag(sq.width, sq.height);
    for (int i = 0; i < 7; ++i) {
        diag.Set(2 + i, 2 + i, true);
        diag.Set(8 - i, 2 + i, true);
    }
    EXPECT_EQ(MarksOf(sq).Rows(), diag.Rows());

    // A rectangle adds the ridge along its middle: the same along a rectangle longer than
    // the stretches its rows' neighbours are read in at a time.
    for (const int w : {11, 1300}) {
        SCOPED_TRACE(w);
        const Grid marks = MarksOf(Rect(w, 5));
        for (int x = 4; x <= w - 1; ++x) EXPECT_TRUE(marks.At(x, 4)) << x;
        for (int x = 6; x <= w - 3; ++x) {
            EXPECT_FALSE(marks.At(x, 3)) << x;
            EXPECT_FALSE(marks.At(x, 5)) << x;
        }
    }
}

TEST_F(CentreLocation, TwoPixelPlateausBreakTowardsNorthAndWest) {
    // Two rows thick: the upper row carries the line, the lower row at most its corners.
    const Grid wide = MarksOf(Rect(12, 2));
    for (int x = 2; x <= 13; ++x) EXPECT_TRUE(wide.At(x, 2)) << x;
    for (int x = 3; x <= 12; ++x) EXPECT_FALSE(wide.At(x, 3)) << x;
    // Two columns thick: the left column.
    const Grid tall = MarksOf(Rect(2, 12));
    for (int y = 2; y <= 13; ++y) EXPECT_TRUE(tall.At(2, y)) << y;
    for (int y = 3; y <= 12; ++y) EXPECT_FALSE(tall.At(3, y)) << y;
}

TEST_F(CentreLocation, ConnectionReducesTheMapToAConnectedCentreLine) {
    // An isolated pixel is marked by the table and then dropped: its run loses its values.
    {
        auto rec = Front(Grid({"...", ".#.", "..."}), Stage::Connect);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->firstRow->runs[0].values, nullptr);
    }
    std::vector<Grid> shapes;
    auto add = [&](auto draw) {
        Grid g(60, 50);
        drawgen::Drawing<Grid> d(g, g.width, g.height);
        draw(d);
        shapes.push_back(g);
    };
    add([](auto& d) { d.Line(5, 5, 55, 40, 6); });
    add([](auto& d) { d.Line(5, 25, 55, 25, 9); });
    add([](auto& d) {
        d.Line(5, 10, 50, 10, 7);
        d.Line(28, 10, 28, 45, 5);
    });
    add([](auto& d) { d.Circle(30, 25, 16, 6); });
    add([](auto& d) { d.Rect(10, 10, 40, 30); });
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        SCOPED_TRACE(k);
        auto rec = Front(shapes[k], Stage::Connect);
        ASSERT_TRUE(rec);
        const Grid line = vrtest::NonZero(rec.get(), shapes[k].width, shapes[k].height);
        EXPECT_GT(line.Count(), 0);
        EXPECT_EQ(vrtest::Components(line, true), 1);
        auto dist = ReadValues(Front(shapes[k], Stage::Distance).get());
        for (const auto& [p, v] : ReadValues(rec.get())) {
            EXPECT_FALSE(Marked(v));
            if (v != 0) {
                EXPECT_EQ(v, dist[p]) << p.first << "," << p.second;  // the distance value
            }
        }
    }
}

TEST_F(CentreLocation, TwoPixelPinchesBetweenWiderRowsKeepTheCentreLineWhole) {
    // A stroke two pixels wide whose edge noise widens single rows: the two pixels of each
    // narrow row between wide ones are lower than the rows above and below and level with
    // each other. The west pixel of each such pair carries the line, so the stroke keeps
    // one centre line instead of breaking into a short ridge across it at every wide row.
    const Grid shape({
        "........",  //
        "...##...",  //
        "..###...",  //
        "..####..",  //
        "...####.",  //
        "....##..",  // pinch
        "..#####.",  //
        "....##..",  // pinch
        "...####.",  //
        "....###.",  //
        "....##..",  //
        "........",
    });
    const Grid marks = MarksOf(shape);
    for (int y : {5, 7}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(marks.At(4, y));
        EXPECT_FALSE(marks.At(5, y));
    }
    for (Stage s : {Stage::Connect, Stage::Thin}) {
        auto rec = Front(shape, s);
        ASSERT_TRUE(rec);
        const Grid line = vrtest::NonZero(rec.get(), shape.width, shape.height);
        EXPECT_EQ(vrtest::Components(line, true), 1);
    }
}
