// Display through callbacks, and the nearest black pixel.
#include <cmath>

#include "rastkit/model.h"

using namespace rkt;

namespace {

class Display : public KitTest {};

// A horizontal black run on one canvas row, with both ends included. Equality compares all three
// fields, so comparing two vectors of runs also checks the order in which the runs arrived.
struct CanvasRun {
    int x1, x2, y;
    bool operator==(const CanvasRun& o) const { return x1 == o.x1 && x2 == o.x2 && y == o.y; }
};
// The line draw callback has no context pointer, so its runs land in this global. It must be
// cleared before each display, or runs of the previous case stay in the comparison.
std::vector<CanvasRun> g_runs;
void Collect(int x1, int x2, int y) { g_runs.push_back({x1, x2, y}); }

// Canvas expected from the model: a canvas pixel is black when any image pixel of its
// block is (blocks as the kit cuts them for whole-number ratios).
std::vector<CanvasRun> ExpectedRuns(const Model& m, int x0, int y0, int bw, int bh, int cols,
                                    int rows, int ox, int oy) {
    std::vector<CanvasRun> out;
    for (int j = 0; j < rows; ++j) {
        int start = -1;
        // The loop goes one step past the last column. That step counts as white and closes a run
        // that reaches the right edge: with cols 13 and a run open since 11, i = 13 emits 11 to
        // 12.
        for (int i = 0; i <= cols; ++i) {
            bool black = false;
            if (i < cols)
                for (int y = y0 + j * bh; y < y0 + (j + 1) * bh && !black; ++y)
                    for (int x = x0 + i * bw; x < x0 + (i + 1) * bw; ++x)
                        if (m.at(x, y)) {
                            black = true;
                            break;
                        }
            if (black && start < 0) start = i;
            if (!black && start >= 0) {
                out.push_back({ox + start, ox + i - 1, oy + j});
                start = -1;
            }
        }
    }
    return out;
}

TEST_F(Display, LineDrawReportsInclusiveRunsOfTheScaledWindow) {
    std::mt19937 rng(61);
    Model m = RandomModel(130, 90, rng);
    rastImage img = FromModel(m);
    // The block size must be the exact ratio of window to canvas, or ExpectedRuns does not apply.
    // The second window spans 120 by 84 pixels, which on 60 by 28 canvas pixels gives blocks of 2
    // by 3.
    struct Case {
        G_EXTENTS win;
        int cols, rows, bw, bh;
    } cases[] = {
        {{0, 0, 130, 90}, 130, 90, 1, 1},
        {{10, 6, 130, 90}, 60, 28, 2, 3},
        {{-10, -2, 120, 88}, 13, 18, 10, 5},  // partly outside: white there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cols " << c.cols << " "
                                        << "rows " << c.rows << " "
                                        << "bw " << c.bw);
        g_runs.clear();
        ASSERT_EQ(rastDisplayImageAsLineDraw(img, Collect, 7, 3, c.cols, c.rows, &c.win), 1);
        // In the third case the blocks start at x = -10, so the expectation relies on the model
        // answering 0 outside its bounds.
        auto e =
            ExpectedRuns(m, int(c.win.xmin), int(c.win.ymin), c.bw, c.bh, c.cols, c.rows, 7, 3);
        EXPECT_TRUE(g_runs == e) << c.cols << "x" << c.rows << ": " << g_runs.size()
                                 << " runs, expected " << e.size();
    }
    // Enlarged: every image pixel becomes a 3 x 3 block.
    g_runs.clear();
    G_EXTENTS small{0, 0, 20, 10};
    rastDisplayImageAsLineDraw(img, Collect, 0, 0, 60, 30, &small);
    // The runs are painted back into a model so that pixels can be compared. Canvas x = 59 maps to
    // image x = 59 / 3 = 19, the last column of the small window.
    Model big(60, 30);
    for (const CanvasRun& r : g_runs)
        for (int x = r.x1; x <= r.x2; ++x) big.set(x, r.y, 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(big.at(x, y), m.at(x / 3, y / 3)) << x << "," << y;
    // No canvas, no calls.
    g_runs.clear();
    EXPECT_EQ(rastDisplayImageAsLineDraw(img, Collect, 0, 0, 100, 0, &small), 1);
    EXPECT_TRUE(g_runs.empty());
    rastFreeImage(img);
}

// State the callbacks share through their void pointer. A stopAt of -1 matches no row, and terms
// adds up over successive displays.
struct Canvas {
    std::vector<std::vector<unsigned char>> rows;
    int initCols = 0, initRows = 0, terms = 0, stopAt = -1;
};

TEST_F(Display, ScanlineAndBitmapFormsDeliverPackedRows) {
    std::mt19937 rng(62);
    Model m = RandomModel(75, 40, rng);
    rastImage img = FromModel(m);
    G_EXTENTS win{0, 0, 75, 40};
    Canvas cv;
    // A row of 75 pixels packs into 10 bytes, the last of which has 5 spare bits.
    std::vector<unsigned char> sline(10), bitmap(10 * 40);
    auto init = [](void* c, int cols, int rows) {
        static_cast<Canvas*>(c)->initCols = cols;
        static_cast<Canvas*>(c)->initRows = rows;
        return 1;
    };
    auto term = [](void* c) { ++static_cast<Canvas*>(c)->terms; };
    auto line = [](void* c, int y, unsigned char* buf) {
        auto* canvas = static_cast<Canvas*>(c);
        if (y == canvas->stopAt) return 0;
        // The row is copied out because the display is handed a single row buffer for all rows.
        canvas->rows.emplace_back(buf, buf + 10);
        return 1;
    };
    // The canvas size is passed as rows, then columns, the reverse of the line draw form.
    ASSERT_EQ(rastDisplayImage(img, &cv, init, term, line, sline.data(), nullptr, nullptr, 40, 75,
                               0, 0, &win),
              1);
    EXPECT_EQ(cv.initCols, 75);
    EXPECT_EQ(cv.initRows, 40);
    EXPECT_EQ(cv.terms, 1);
    ASSERT_EQ(cv.rows.size(), 40u);
    // The leftmost pixel of a byte is its highest bit: x = 10 is read from byte 1, shifted right
    // by 5.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 75; ++x) ASSERT_EQ((cv.rows[y][x / 8] >> (7 - x % 8)) & 1, m.at(x, y));
    auto whole = [](void* c, int rows, unsigned char*) {
        static_cast<Canvas*>(c)->initRows = rows;
        return 1;
    };
    // With the bitmap callback in place of the other three, the canvas arrives in one buffer where
    // row y starts at byte y * 10.
    ASSERT_EQ(rastDisplayImage(img, &cv, nullptr, nullptr, nullptr, nullptr, whole, bitmap.data(),
                               40, 75, 0, 0, &win),
              1);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 75; ++x)
            ASSERT_EQ((bitmap[y * 10 + x / 8] >> (7 - x % 8)) & 1, m.at(x, y));
    // A callback that answers 0 stops the display; the term function still runs.
    cv.rows.clear();
    // Rows 0 to 4 are stored before row 5 answers 0, hence five rows. The count of terms reaches 2
    // because the first display left it at 1 and the bitmap display had no term function.
    cv.stopAt = 5;
    EXPECT_EQ(rastDisplayImage(img, &cv, init, term, line, sline.data(), nullptr, nullptr, 40, 75,
                               0, 0, &win),
              0);
    EXPECT_EQ(rastGetError(), RAST_ERR_STOPPED);
    EXPECT_EQ(cv.rows.size(), 5u);
    EXPECT_EQ(cv.terms, 2);
    rastFreeImage(img);
}

class Closest : public KitTest {};

TEST_F(Closest, RingSearchFindsTheBruteForceAnswer) {
    std::mt19937 rng(63);
    for (Size s : {Size{1, 1}, Size{33, 65}, Size{300, 200}, Size{1000, 31}}) {
        for (int round = 0; round < 8; ++round) {
            Model m(s.w, s.h);
            // Round 0 leaves the image white, so the search must also report that there is nothing
            // to find.
            int dots = round == 0 ? 0 : 1 + int(rng() % 6);
            for (int k = 0; k < dots; ++k) m.set(int(rng() % s.w), int(rng() % s.h), 1);
            if (round == 7)  // a solid block as well: black markers
                for (int y = 0; y < std::min(s.h, 64); ++y)
                    for (int x = 0; x < std::min(s.w, 64); ++x) m.set(x, y, 1);
            rastImage img = FromModel(m);
            for (int q = 0; q < 20; ++q) {
                // Query points run from -40 to 39 past the far edge, so many searches start
                // outside the image.
                G_POINT p{double(int(rng() % (s.w + 80)) - 40),
                          double(int(rng() % (s.h + 80)) - 40)};
                G_POINT f{-1, -1};
                int r = rastFindClosestBlackPixel(img, &p, &f);
                long best = -1;
                int bx = 0, by = 0;
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x)
                        if (m.at(x, y)) {
                            long d = long(x - p.x) * long(x - p.x) + long(y - p.y) * long(y - p.y);
                            // The strict comparison keeps the first of equally near pixels in row
                            // order, and the kit must break ties the same way. From (5, 5), with
                            // (5, 4) and (4, 5) both black, the answer is (5, 4).
                            if (best < 0 || d < best) best = d, bx = x, by = y;
                        }
                ASSERT_EQ(r, best >= 0 ? 1 : 0);
                if (r) {
                    ASSERT_EQ(f.x, bx) << Describe(s) << " from " << p.x << "," << p.y;
                    ASSERT_EQ(f.y, by) << Describe(s) << " from " << p.x << "," << p.y;
                }
            }
            rastFreeImage(img);
        }
    }
}

}  // namespace
