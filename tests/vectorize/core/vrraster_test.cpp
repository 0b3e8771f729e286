#include "vectorize/core/vrraster.h"
#include "vectorize/vrtest.h"

namespace {

class WorkRaster : public VrTest {
protected:
    void SetUp() override {
        VrTest::SetUp();
        r_ = VrRasterCreate(20, 40);
        ASSERT_NE(r_, nullptr);
    }
    void TearDown() override {
        VrRasterDestroy(r_);
        VrTest::TearDown();
    }
    // Runs of a row as "s-e s-e".
    std::string Row(int y) const {
        std::string out;
        for (VrRasterRun* n = r_->rowTable[y]; n; n = n->next) {
            if (!out.empty()) out += ' ';
            out += std::to_string(n->start) + "-" + std::to_string(n->end);
        }
        return out;
    }
    // Widths of every non-empty row between y0 and y1, "." for an empty row.
    std::string Widths(int y0, int y1) const {
        std::string out;
        for (int y = y0; y <= y1; ++y) {
            int w = 0;
            for (VrRasterRun* n = r_->rowTable[y]; n; n = n->next) w += n->end - n->start + 1;
            out += w ? std::to_string(w) : ".";
            out += ' ';
        }
        return out;
    }
    VrRaster* r_ = nullptr;
};

}  // namespace

TEST_F(WorkRaster, SettingRunsMergesNeighbours) {
    EXPECT_EQ(VrRasterSetRun(r_, 5, 3, 3), 1);
    EXPECT_EQ(VrRasterSetRun(r_, 9, 3, 2), 1);
    EXPECT_EQ(Row(3), "5-7 9-10");
    EXPECT_EQ(VrRasterSetRun(r_, 8, 3, 1), 1);
    EXPECT_EQ(Row(3), "5-10");
    // A run that covers several absorbs them; one that touches at an end extends it.
    VrRasterSetRun(r_, 20, 4, 1);
    VrRasterSetRun(r_, 24, 4, 1);
    VrRasterSetRun(r_, 28, 4, 1);
    VrRasterSetRun(r_, 0, 4, 2);
    EXPECT_EQ(Row(4), "0-1 20-20 24-24 28-28");
    VrRasterSetRun(r_, 21, 4, 7);
    EXPECT_EQ(Row(4), "0-1 20-28");
    VrRasterSetRun(r_, 2, 4, 1);
    EXPECT_EQ(Row(4), "0-2 20-28");
}

TEST_F(WorkRaster, ClearingCutsSplitsAndRemoves) {
    VrRasterSetRun(r_, 5, 0, 6);  // 5-10
    EXPECT_EQ(VrRasterClearRun(r_, 6, 0, 2), 1);
    EXPECT_EQ(Row(0), "5-5 8-10");
    VrRasterClearRun(r_, 9, 0, 5);
    EXPECT_EQ(Row(0), "5-5 8-8");
    VrRasterClearRun(r_, 0, 0, 8);
    EXPECT_EQ(Row(0), "8-8");
    VrRasterClearRun(r_, 8, 0, 1);
    EXPECT_EQ(Row(0), "");
    EXPECT_EQ(VrRasterClearRun(r_, 0, 1, 3), 1);  // an empty row
}

TEST_F(WorkRaster, OutsideCoordinatesAreRefusedWhole) {
    struct Case {
        int x, row, n;
    };
    for (const Case& c :
         {Case{38, 0, 3}, Case{40, 0, 1}, Case{0, 20, 1}, Case{0, 0, 0}, Case{-1, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.row << "," << c.n);
        EXPECT_EQ(VrRasterSetRun(r_, c.x, c.row, c.n), 0);
        EXPECT_EQ(VrRasterClearRun(r_, c.x, c.row, c.n), 0);
    }
    EXPECT_EQ(r_->empty, 1);
    EXPECT_EQ(VrRasterSetRun(nullptr, 0, 0, 1), 0);
    EXPECT_EQ(VrRasterSetRun(r_, 37, 0, 3), 1);
}

TEST_F(WorkRaster, WalkVisitsRunsInRowAndColumnOrder) {
    std::uint16_t start = 0;
    std::int16_t row = 0, len = 0;
    VrRasterClearRun(r_, 0, 0, 5);
    EXPECT_EQ(VrRasterNextRun(r_, &start, &row, &len), nullptr);  // still empty

    VrRasterSetRun(r_, 30, 7, 2);
    VrRasterSetRun(r_, 1, 7, 3);
    VrRasterSetRun(r_, 4, 2, 1);
    VrRasterSetRun(r_, 0, 19, 40);
    std::string seen;
    for (int pass = 0; pass < 2; ++pass) {
        VrRasterRewind(r_);
        seen.clear();
        while (VrRasterNextRun(r_, &start, &row, &len))
            seen +=
                std::to_string(row) + ":" + std::to_string(start) + "+" + std::to_string(len) + " ";
        EXPECT_EQ(seen, "2:4+1 7:1+3 7:30+2 19:0+40 ");
    }
    EXPECT_EQ(VrRasterNextRun(r_, &start, &row, &len), nullptr);
}

TEST_F(WorkRaster, DiscsHaveTheirStatedRows) {
    VrRasterDrawDisc(1, r_, 10, 10, 4);
    EXPECT_EQ(Widths(7, 13), ". 2 4 4 4 2 . ");
    EXPECT_EQ(Row(8), "9-10");
    EXPECT_EQ(Row(10), "8-11");
    VrRasterFillRect(0, r_, 0, 0, 39, 19);
    for (int d : {2, 3}) {
        VrRasterDrawDisc(1, r_, 10, 10, d);
        EXPECT_EQ(Widths(8, 12), ". . 2 . . ") << d;
        EXPECT_EQ(Row(10), "9-10");
        VrRasterFillRect(0, r_, 0, 0, 39, 19);
    }
    VrRasterDrawDisc(1, r_, 10, 10, 1);
    EXPECT_EQ(Row(10), "10-10");
    VrRasterFillRect(0, r_, 0, 0, 39, 19);
    VrRasterDrawDisc(1, r_, 20, 10, 10);
    EXPECT_EQ(Widths(4, 16), ". 4 6 8 10 10 10 10 10 8 6 4 . ");
}

TEST_F(WorkRaster, LinesAndRectangles) {
    VrRasterDrawLine(1, r_, 2, 2, 12, 7, 1);  // thin: one pixel per step of the longer side
    int pixels = 0;
    for (int y = 0; y < 20; ++y)
        for (VrRasterRun* n = r_->rowTable[y]; n; n = n->next) pixels += n->end - n->start + 1;
    EXPECT_EQ(pixels, 11);
    EXPECT_EQ(Row(2), "2-3");
    EXPECT_EQ(Row(6), "10-11");
    EXPECT_EQ(Row(7), "12-12");

    VrRasterFillRect(0, r_, 0, 0, 39, 19);
    // Horizontal, width 3: end discs cover columns x - 1 .. x of row 10, the band rows
    // 9 .. 11 between the end points.
    VrRasterDrawLine(1, r_, 5, 10, 30, 10, 3);
    EXPECT_EQ(Row(9), "5-30");
    EXPECT_EQ(Row(10), "4-30");
    EXPECT_EQ(Row(11), "5-30");
    EXPECT_EQ(Row(8), "");

    // A rectangle reaching past the last row keeps the rows inside.
    VrRasterFillRect(0, r_, 0, 0, 39, 19);
    EXPECT_EQ(VrRasterFillRect(1, r_, 3, 17, 5, 25), 1);
    EXPECT_EQ(Widths(16, 19), ". 3 3 3 ");
    EXPECT_EQ(VrRasterFillRect(1, r_, 3, 20, 5, 25), 0);
    EXPECT_EQ(VrRasterFillRect(1, r_, 5, 1, 3, 2), 0);
}

TEST_F(WorkRaster, SlantedThickLineIsFilledBetweenItsEnds) {
    VrRasterDrawLine(1, r_, 5, 3, 30, 15, 4);
    // Every row between the end points holds one solid run, roughly four pixels across
    // the line's direction.
    for (int y = 3; y <= 15; ++y) {
        ASSERT_NE(r_->rowTable[y], nullptr) << y;
        EXPECT_EQ(r_->rowTable[y]->next, nullptr) << y;
    }
    EXPECT_EQ(VrRasterDrawLine(1, nullptr, 0, 0, 1, 1, 3), 0);
}

TEST_F(WorkRaster, ArcWalksFromTheSecondPointTowardsTheFirst) {
    // A quarter from (20, 4) (above the centre) clockwise on screen to (26, 10).
    VrRasterDrawArc(1, r_, 20, 10, 26, 10, 20, 4, 1);
    EXPECT_EQ(Row(4).substr(0, 3), "20-");
    ASSERT_NE(r_->rowTable[10], nullptr);
    EXPECT_EQ(r_->rowTable[10]->end, 26);
    // Nothing on the left half, nothing well below the centre.
    for (int y = 0; y < 20; ++y)
        for (VrRasterRun* n = r_->rowTable[y]; n; n = n->next) {
            EXPECT_GE(n->start, 20) << y;
            EXPECT_LE(y, 11);
        }
    // Full circle: both points in one direction.
    VrRasterFillRect(0, r_, 0, 0, 39, 19);
    VrRasterDrawArc(1, r_, 20, 10, 20, 4, 20, 4, 1);
    EXPECT_NE(r_->rowTable[16], nullptr);
    EXPECT_NE(r_->rowTable[4], nullptr);
}
