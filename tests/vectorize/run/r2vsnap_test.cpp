// Snapping of the CAD run's results: line directions to reference frames, lines onto
// frame grids, rectification pairs and the spacing estimate, arcs recentred between
// horizontal and vertical lines; and the effect on a whole run.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "rastkit/rastkit.h"
#include "support/drawgen.h"
#include "vectorize/core/vrcheck.h"
#include "vectorize/core/vrdebug.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/run/r2vsnap.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrcadstages.h"
#include "vectorize/vrdb_util.h"
#include "vectorize/vrpicture.h"

namespace {

constexpr std::int32_t K = VR_EXT_UNIT;  // extended units per pixel

// Reference frames in the caller's form: per frame an origin vertex and an
// (minus angle, spacing) vertex.
struct Frames {
    std::vector<G_POINT> v;
    G_PGON pgon{};
    Frames& Add(double ox, double oy, double angle, double spacing) {
        v.push_back(G_POINT{ox, oy});
        v.push_back(G_POINT{-angle, spacing});
        return *this;
    }
    G_PGON* Get() {
        pgon.vertcnt = static_cast<std::int32_t>(v.size());
        pgon.vertlst = v.data();
        return &pgon;
    }
};

class Snap : public VrDbTest {
protected:
    void SetUp() override {
        VrDbTest::SetUp();
        V_Set_intersect_tolerance(VR_EXT_UNIT);
    }
    // An extended straight line of `points` skeleton points through (x, y) pixels at
    // `angle`, `length` pixels long, `width` in fifths of a pixel; no junctions.
    VrRecord* Line(double x, double y, double angle, double length, int points, int width = 10,
                   unsigned type = VR_LINE) {
        VrRecord* l = V_Create_record(static_cast<std::uint16_t>(type));
        l->type |= VR_EXTENDED;
        l->link.width = static_cast<std::uint16_t>(width);
        l->link.cx = std::int32_t(std::lround(x * K));
        l->link.cy = std::int32_t(std::lround(y * K));
        const double c = std::cos(angle), s = std::sin(angle);
        Unit_direction(std::int32_t(std::lround(c * 32767)), std::int32_t(std::lround(s * 32767)),
                       &l->link.dx, &l->link.dy);
        l->link.x1 = std::int32_t(std::lround((x - c * length / 2) * K));
        l->link.y1 = std::int32_t(std::lround((y - s * length / 2) * K));
        l->link.x2 = std::int32_t(std::lround((x + c * length / 2) * K));
        l->link.y2 = std::int32_t(std::lround((y + s * length / 2) * K));
        l->link.reg = V_Create_regres();
        l->link.reg->n = static_cast<std::uint32_t>(points);
        V_Link_record(l);
        return l;
    }
    // Runs the database checks on the current object; 1 when consistent.
    int Check() {
        DBG_Set_error_junction(obj_);
        testing::internal::CaptureStdout();
        const int ok = DBG_Check_database(1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "");
        return ok;
    }
};

// ---- Orthogonal snap -------------------------------------------------------------------

TEST_F(Snap, DirectionSnapsOnlyWithinTheToleranceAndAngle) {
    struct Case {
        double angle;
        int points, width;
        double tolerance;
        int useWidth;
        bool snaps;
    };
    const Case cases[] = {
        {0.05, 30, 5, 99, 1, true},          // h = 1, width gives 1 pixel
        {0.08, 30, 5, 99, 1, false},         // h = 2 beyond the width's pixel
        {0.05, 30, 4, 99, 1, false},         // width under a pixel: nothing may move
        {0.015, 300, 50, 5, 0, true},        // h = 4 within 5
        {0.0200, 300, 50, 5, 0, true},       // h = 5.99 truncates to 5
        {0.0210, 300, 50, 5, 0, false},      // h = 6
        {-0.0150, 300, 50, 5, 0, true},      // the other side
        {M_PI - 0.01, 300, 50, 5, 0, true},  // opposite direction
        {0.13, 3000, 50, 500, 0, false},     // h fits but the angle is too large
        {0.3, 6, 50, 5, 0, false},           // a third of the points caps the tolerance
    };
    Frames frames;
    frames.v.assign(5, G_POINT{0, 0});  // two horizontal frames; the fifth vertex is ignored
    for (const Case& c : cases) {
        VrRecord* l = Line(100, 100, c.angle, c.points, c.points, c.width);
        const VrRecord before = *l;
        r2vOrthoSnap(c.tolerance, c.useWidth, 5, 0, frames.Get(), 0);
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " points " << c.points);
        if (c.snaps) {
            EXPECT_EQ(l->link.dx, 32767);
            EXPECT_EQ(l->link.dy, 0);
            EXPECT_TRUE(l->type & R2V_DIRECTION_SNAPPED);
        } else {
            EXPECT_EQ(l->link.dx, before.link.dx);
            EXPECT_EQ(l->link.dy, before.link.dy);
            EXPECT_FALSE(l->type & R2V_DIRECTION_SNAPPED);
        }
        EXPECT_EQ(l->link.cx, before.link.cx);  // no grid: the position stays
        EXPECT_EQ(l->link.cy, before.link.cy);
        V_Delete_record(l);
    }
}

TEST_F(Snap, VerticalFrameAndRecordsThatAreNeverSnapped) {
    Frames frames;
    frames.Add(0, 0, 0, 0).Add(0, 0, M_PI / 2, 0);
    VrRecord* vertical = Line(50, 50, M_PI / 2 + 0.01, 300, 300);
    VrRecord* link = Line(50, 80, 0.01, 300, 300, 10, VR_LINK);
    VrRecord* owned = Line(50, 90, 0.01, 300, 300);
    owned->link.owners[0] = vertical;
    VrRecord* replaced = Line(50, 100, 0.01, 300, 300);
    replaced->lineStyle = 255;
    VrRecord* noData = Line(50, 110, 0.01, 300, 300);
    vrDbFree(noData->link.reg);
    noData->link.reg = nullptr;
    VrRecord* candidate = Line(50, 120, 0.01, 300, 300, 10, VR_LINE_ARCCAND);

    r2vOrthoSnap(5, 0, 5, 0, frames.Get(), 0);
    EXPECT_EQ(vertical->link.dx, 0);
    EXPECT_EQ(vertical->link.dy, 32767);
    EXPECT_EQ(link->link.dy, 0);
    for (VrRecord* r : {owned, replaced, noData, candidate}) {
        EXPECT_NE(r->link.dy, 0);
        EXPECT_FALSE(r->type & R2V_DIRECTION_SNAPPED);
    }
    owned->link.owners[0] = nullptr;
}

TEST_F(Snap, NoFramesOrABadVertexCountChangeNothing) {
    VrRecord* l = Line(100, 100, 0.01, 300, 300);
    const std::int16_t dy = l->link.dy;
    r2vOrthoSnap(5, 0, 5, 0, nullptr, 0);
    Frames frames;
    frames.Add(0, 0, 0, 0);
    G_PGON* p = frames.Get();
    p->vertcnt = -2;
    r2vOrthoSnap(5, 0, 5, 0, p, 1);
    p->vertcnt = 1;  // an origin without its direction
    r2vOrthoSnap(5, 0, 5, 0, p, 1);
    EXPECT_EQ(l->link.dy, dy);
}

// ---- Grid snap ---------------------------------------------------------------------------

TEST_F(Snap, LinesMoveOntoTheNearestParallelOfTheFrameGrid) {
    // Frame origin (10, 20), spacing 8 pixels, grid tolerance 2 pixels.
    struct Case {
        double angle;           // frame angle: 0 horizontal, pi/2 vertical
        double offset;          // the line's distance from the origin across the frame
        double expectedOffset;  // where it ends up (same when it stays)
    };
    const Case cases[] = {
        {0, 24 + 1.5, 24},        {0, 24 - 1, 24},        {0, 16 + 4, 20},  // midway between: stays
        {0, -16 - 1, -16},        {0, -24 + 1.2, -24},    {0, 0.5, 0},     {M_PI / 2, 24 + 1.5, 24},
        {M_PI / 2, -8 - 1.5, -8}, {M_PI / 2, 40 - 1, 40},
    };
    for (const Case& c : cases) {
        Frames frames;
        frames.Add(10, 20, c.angle, 8);
        const bool horizontal = c.angle == 0;
        const double x = horizontal ? 200 : 10 + c.offset, y = horizontal ? 20 + c.offset : 200;
        VrRecord* l = Line(x, y, c.angle + 0.001, 300, 300);
        r2vOrthoSnap(5, 0, 2, 0, frames.Get(), 0);
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " offset " << c.offset);
        ASSERT_TRUE(l->type & R2V_DIRECTION_SNAPPED);
        if (c.expectedOffset == c.offset) {
            EXPECT_EQ(horizontal ? l->link.cy : l->link.cx, std::lround((horizontal ? y : x) * K));
        } else if (horizontal) {
            EXPECT_EQ(l->link.cy, std::lround((20 + c.expectedOffset) * K));
        } else {
            EXPECT_EQ(l->link.cx, std::lround((10 + c.expectedOffset) * K));
        }
        V_Delete_record(l);
    }
}

TEST_F(Snap, GridToleranceFromTheWidthIsCappedByThePointCount) {
    Frames frames;
    frames.Add(0, 0, 0, 10);
    VrRecord* wide = Line(100, 32.5, 0, 300, 300, 15);    // width 3 pixels: 2.5 moves
    VrRecord* narrow = Line(100, 52.5, 0, 300, 300, 10);  // width 2 pixels: stays
    VrRecord* shortLine = Line(100, 72.5, 0, 6, 6, 50);   // width 10, but 6 points allow 2
    r2vOrthoSnap(5, 0, 99, 1, frames.Get(), 0);
    EXPECT_EQ(wide->link.cy, 30 * K);
    EXPECT_EQ(narrow->link.cy, std::lround(52.5 * K));
    EXPECT_EQ(shortLine->link.cy, std::lround(72.5 * K));
}

// ---- Rectification ----------------------------------------------------------------------

TEST_F(Snap, RectificationEstimatesTheSpacingAndCountsPartners) {
    Frames frames;
    frames.Add(-1, 0, 0, 0);  // a rectification frame asking for an estimate
    VrRecord* a = Line(100, 100, 0.002, 200, 300);
    VrRecord* b = Line(110, 120, 0.002, 200, 300);
    VrRecord* c = Line(120, 140, 0.002, 200, 300);
    VrRecord* apart = Line(600, 160, 0.002, 100, 300);  // parallel but beside the others
    r2vOrthoSnap(5, 0, 2, 0, frames.Get(), 1);
    EXPECT_DOUBLE_EQ(frames.v[1].y, 20.0);
    EXPECT_EQ(a->spare, 1);
    EXPECT_EQ(b->spare, 2);
    EXPECT_EQ(c->spare, 1);
    EXPECT_EQ(apart->spare, 0);
    // A rectification frame leaves the positions to the pairing: no grid snap.
    EXPECT_EQ(b->link.cy, 120 * K);
}

TEST_F(Snap, RectificationWithoutASpacingPairsNothing) {
    struct Case {
        double bx, by;  // the second line's fitted point; the first is at (100, 100)
    };
    // Side by side without overlap; lying exactly on the first (a distance of 0).
    for (const Case c : {Case{400, 120}, Case{110, 100}}) {
        SCOPED_TRACE(testing::Message() << "second line at " << c.bx << "," << c.by);
        Frames frames;
        frames.Add(-1, 0, 0, 0);
        VrRecord* a = Line(100, 100, 0, 50, 300);
        VrRecord* b = Line(c.bx, c.by, 0, 50, 300);
        r2vOrthoSnap(5, 0, 2, 0, frames.Get(), 1);
        EXPECT_EQ(frames.v[1].y, 0.0);
        EXPECT_EQ(a->spare, 0);
        EXPECT_EQ(b->spare, 0);
        V_Delete_record(a);
        V_Delete_record(b);
    }
}

TEST_F(Snap, SpacingHistogram) {
    EXPECT_EQ(r2vSpacingHistogramMode(), 0);
    for (int v : {100, 205, 103, 200, 210, 98}) r2vSpacingHistogramAdd(v, 5);
    // 100 collects 103 and 98; 205 collects 200 and 210: a tie goes to the first bin.
    EXPECT_EQ(r2vSpacingHistogramBins(), 2);
    EXPECT_EQ(r2vSpacingHistogramMode(), 100);
    r2vSpacingHistogramAdd(204, 5);
    EXPECT_EQ(r2vSpacingHistogramMode(), 205);
    r2vSpacingHistogramAdd(0, 5);
    EXPECT_EQ(r2vSpacingHistogramBins(), 0);
    for (int i = 1; i <= 40; ++i) r2vSpacingHistogramAdd(i * 100, 0);
    EXPECT_EQ(r2vSpacingHistogramBins(), 30);
    r2vSpacingHistogramAdd(3500, 0);  // a full list drops new values
    r2vSpacingHistogramAdd(3000, 0);
    EXPECT_EQ(r2vSpacingHistogramMode(), 3000);
}

TEST_F(Snap, RectifyListGrowsInStepsAndDropsWhenMemoryRunsOut) {
    r2vRectifyList list;
    for (int i = 0; i < 150; ++i) ASSERT_EQ(r2vRectifyListAdd(&list, nullptr, i), 1);
    EXPECT_EQ(list.capacity, 200);
    for (int i = 150; i < 200; ++i) r2vRectifyListAdd(&list, nullptr, i);
    vrDbFailAllocation(1);
    EXPECT_EQ(r2vRectifyListAdd(&list, nullptr, 200), 0);
    vrDbFailAllocation(0);
    EXPECT_EQ(list.count, 200);
    EXPECT_EQ(list.items[199].frame, 199);
    r2vRectifyListFree(&list);
    EXPECT_EQ(list.items, nullptr);
}

// ---- Arcs between lines --------------------------------------------------------------------

class ArcSnap : public Snap {
protected:
    VrRecord* Blob(double x, double y) {
        VrRecord* j = Junction(VR_BLOB, std::int32_t(x * K), std::int32_t(y * K));
        j->type |= VR_EXTENDED;
        return j;
    }
    // An axis line with its fitted point at (x, y) pixels, attached to `junction`.
    VrRecord* AxisLine(VrRecord* junction, double x, double y, bool vertical) {
        VrRecord* far = Blob(x + (vertical ? 0 : 40), y + (vertical ? 40 : 0));
        VrRecord* l = Link(VR_LINK, junction, far);
        l->type |= VR_EXTENDED;
        l->link.cx = std::int32_t(x * K);
        l->link.cy = std::int32_t(y * K);
        l->link.dx = vertical ? 0 : 32767;
        l->link.dy = vertical ? 32767 : 0;
        return l;
    }
    VrRecord* Arc(VrRecord* a, VrRecord* b, double cx, double cy, double r) {
        VrRecord* arc = Link(VR_LINK_ARC, a, b);
        arc->type |= VR_EXTENDED;
        arc->link.cx = std::int32_t(cx * K);
        arc->link.cy = std::int32_t(cy * K);
        arc->link.radius = std::int32_t(r * K);
        return arc;
    }
};

TEST_F(ArcSnap, ArcBetweenTwoVerticalLinesIsCentredBetweenThem) {
    // A half circle over the top from (100, 50) to (160, 50), fitted a little off.
    VrRecord* ja = Blob(100, 50);
    VrRecord* jb = Blob(160, 50);
    AxisLine(ja, 100, 80, true);
    AxisLine(jb, 160, 80, true);
    VrRecord* arc = Arc(ja, jb, 131, 50.5, 29);
    r2vSnapArcsToLines();
    EXPECT_EQ(arc->link.cx, 130 * K);
    EXPECT_EQ(arc->link.cy, std::int32_t(50.5 * K));
    EXPECT_EQ(arc->link.radius, 30 * K);
    ASSERT_NE(arc->link.reg, nullptr);
    EXPECT_EQ(arc->link.reg->n, 32767u);
    EXPECT_EQ(Check(), 1);
}

TEST_F(ArcSnap, ArcBetweenTwoHorizontalLinesIsCentredBetweenThem) {
    VrRecord* ja = Blob(50, 100);
    VrRecord* jb = Blob(50, 140);
    AxisLine(ja, 80, 100, false);
    AxisLine(jb, 80, 140, false);
    VrRecord* arc = Arc(jb, ja, 51, 119, 21);  // start classed south, end north
    r2vSnapArcsToLines();
    EXPECT_EQ(arc->link.cy, 120 * K);
    EXPECT_EQ(arc->link.cx, 51 * K);
    EXPECT_EQ(arc->link.radius, 20 * K);
    EXPECT_EQ(Check(), 1);
}

TEST_F(ArcSnap, FilletKeepsItsRadiusAndTouchesBothLines) {
    struct Case {
        double vx, hy;         // the vertical line's x, the horizontal line's y
        double cx, cy;         // expected centre
        bool startOnVertical;  // arcs run one way round: the pair of end classes is ordered
    };
    // The four corners of a rounded rectangle of radius 30 spanning (50..200, 50..200).
    const Case cases[] = {
        {200, 200, 170, 170, false},  // bottom right: south then east
        {50, 50, 80, 80, false},      // top left: north then west
        {200, 50, 170, 80, true},     // top right: east then north
        {50, 200, 80, 170, true},     // bottom left: west then south
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "corner " << c.vx << "," << c.hy);
        // The arc's ends lie where the expected circle touches each line; the lines run
        // from there away from the corner, through the middle of the rectangle's sides.
        VrRecord* jh = Blob(c.cx, c.hy);
        VrRecord* jv = Blob(c.vx, c.cy);
        AxisLine(jh, 125, c.hy, false);
        AxisLine(jv, c.vx, 125, true);
        VrRecord* arc = c.startOnVertical ? Arc(jv, jh, c.cx + 1.5, c.cy - 1.25, 30)
                                          : Arc(jh, jv, c.cx + 1.5, c.cy - 1.25, 30);
        r2vSnapArcsToLines();
        EXPECT_EQ(arc->link.cx, std::int32_t(c.cx * K));
        EXPECT_EQ(arc->link.cy, std::int32_t(c.cy * K));
        EXPECT_EQ(arc->link.radius, 30 * K);
        EXPECT_EQ(Check(), 1);
    }
}

TEST_F(ArcSnap, ArcsWithoutAxisLinesOwnersOrJunctionsStay) {
    VrRecord* ja = Blob(100, 50);
    VrRecord* jb = Blob(160, 50);
    AxisLine(ja, 100, 80, true);
    VrRecord* slanted = AxisLine(jb, 160, 80, true);
    slanted->link.dx = 30;  // nearly but not exactly vertical
    VrRecord* arc = Arc(ja, jb, 131, 50, 29);
    VrRecord* ja2 = Blob(300, 50);
    VrRecord* jb2 = Blob(360, 50);
    AxisLine(ja2, 300, 80, true);
    AxisLine(jb2, 360, 80, true);
    VrRecord* owner = Line(0, 0, 0, 10, 30);
    VrRecord* owned = Arc(ja2, jb2, 331, 50, 29);
    owned->link.owners[0] = owner;
    VrRecord* loose = Arc(ja2, jb2, 331, 50, 29);
    loose->link.start = nullptr;
    r2vSnapArcsToLines();
    for (VrRecord* r : {arc, owned, loose}) {
        EXPECT_EQ(r->link.cx % K, 131 * K % K);
        EXPECT_EQ(r->link.radius, 29 * K);
        EXPECT_EQ(r->link.reg, nullptr);
    }
    owned->link.owners[0] = nullptr;
    loose->link.start = ja2;
}

// ---- Promotion and dashes (pixel coordinates) ------------------------------------------------

class Promote : public VrDbTest {
protected:
    int Check() {
        DBG_Set_error_junction(obj_);
        testing::internal::CaptureStdout();
        const int ok = DBG_Check_database(1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "");
        return ok;
    }
    static int Refs(VrRecord* j, const VrRecord* r) {
        int n = 0;
        for (int i = 0; i < j->junc.refCount; ++i)
            n += V_Get_topo_ref(j, static_cast<std::int16_t>(i)) == r;
        return n;
    }
    static r2vDashMember M(int x1, int y1, int x2, int y2) {
        return r2vDashMember{x1, y1, x2, y2, 0, 0, 0};
    }
    std::vector<VrRecord*> Pieces() const {
        std::vector<VrRecord*> out;
        for (unsigned t : {1u, 3u, 6u})
            for (VrRecord* r = obj_->obj.heads[t]; r; r = r->next) out.push_back(r);
        return out;
    }
};

TEST_F(Promote, NearlyFullArcOwnersCloseIntoCircles) {
    struct Case {
        double sweep;
        unsigned expected;
    };
    for (const Case c : {Case{2.4, VR_LINK_CIRCLE}, Case{2.6, VR_LINK_ARC}}) {
        SCOPED_TRACE(testing::Message() << "sweep " << c.sweep);
        VrRecord* a = Junction(VR_BLOB, 140, 100);
        VrRecord* b = Junction(VR_BLOB, int(std::lround(100 + 40 * std::cos(c.sweep))),
                               int(std::lround(100 + 40 * std::sin(c.sweep))));
        VrRecord* arc = Link(VR_LINE_ARC, a, b, false);  // owners are not referenced yet
        arc->link.cx = 100, arc->link.cy = 100, arc->link.radius = 40;
        r2vPromoteAlignments(0);
        EXPECT_EQ(vrType(arc), c.expected) << c.sweep;
        if (c.expected == VR_LINK_CIRCLE) {
            EXPECT_EQ(arc->link.end, a);
            EXPECT_EQ(arc->link.x2, arc->link.x1);
            EXPECT_EQ(Refs(a, arc), 2);
            EXPECT_EQ(Refs(b, arc), 0);
        }
        V_Remove_topo_references(a, arc);
        V_Remove_topo_references(b, arc);
        V_Delete_record(arc);
        V_Delete_record(a);
        V_Delete_record(b);
    }
}

TEST_F(Promote, OwnedLinksGiveWayToTheirOwner) {
    // a -- n -- c joined into one line; the node becomes a blob the line passes through.
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* n = Junction(VR_NODE, 50, 0);
    VrRecord* c = Junction(VR_BLOB, 100, 0);
    VrRecord* other = Junction(VR_BLOB, 0, 60);
    VrRecord* l1 = Link(VR_LINK, a, n);
    VrRecord* l2 = Link(VR_LINK, n, c);
    VrRecord* free = Link(VR_LINK, a, other);
    VrRecord* line = Link(VR_LINE, a, c, false);
    Own(l1, line);
    Own(l2, line);
    r2vPromoteAlignments(0);
    EXPECT_EQ(Count(VR_LINK), 2);  // the line, now a link, and the free link
    EXPECT_EQ(Count(VR_LINE), 0);
    EXPECT_EQ(Count(VR_NODE), 0);
    EXPECT_EQ(vrType(line), VR_LINK);
    EXPECT_EQ(vrType(n), VR_BLOB);
    EXPECT_EQ(Refs(a, line), 1);
    EXPECT_EQ(Refs(c, line), 1);
    EXPECT_EQ(Refs(n, line), 2);
    EXPECT_EQ(Refs(a, free), 1);
    EXPECT_EQ(a->junc.refCount, 2);
    EXPECT_EQ(Check(), 1);
}

TEST_F(Promote, DashRunFindsItsMeansAndCutsTheOwner) {
    // A solid member of 200 pixels, gap 10, then dashes 20, 21, 19, 20 with gaps 10, 9,
    // 11; given out of order and partly reversed.
    const r2vDashMember solid = M(200, 5, 0, 5);
    const r2vDashMember dashes[] = {M(270, 5, 289, 5), M(230, 5, 210, 5), M(300, 5, 320, 5),
                                    M(240, 5, 261, 5)};
    VrRecord* owner = Link(VR_LINE, Junction(VR_BLOB, 0, 5), Junction(VR_BLOB, 320, 5), false);
    owner->link.width = 10;
    r2vMemberList list;
    for (const auto& d : dashes) r2vMemberListAdd(&list, d);
    r2vMemberListAdd(&list, solid);
    ASSERT_EQ(r2vFindDashPattern(&list, owner), 1);
    EXPECT_EQ(owner->lineStyle, 255);
    std::vector<VrRecord*> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 2u);
    VrRecord* solidPiece = pieces[0]->lineStyle == 0 ? pieces[0] : pieces[1];
    VrRecord* dashedPiece = pieces[0]->lineStyle == 0 ? pieces[1] : pieces[0];
    EXPECT_EQ(solidPiece->lineStyle, 0);
    EXPECT_EQ(dashedPiece->lineStyle, 1);
    EXPECT_EQ(std::vector<int>({solidPiece->link.x1, solidPiece->link.x2}),
              std::vector<int>({0, 180}));
    EXPECT_EQ(std::vector<int>({dashedPiece->link.x1, dashedPiece->link.x2}),
              std::vector<int>({180, 320}));
    EXPECT_EQ(dashedPiece->link.y1, 5);
    EXPECT_EQ(dashedPiece->link.width, 10);
    EXPECT_EQ(dashedPiece->link.cx, 250);
    EXPECT_EQ(std::abs(dashedPiece->link.dx), 32767);
    r2vMemberListFree(&list);

    // The dashes alone: the owner itself becomes dashed. Two members are never analysed.
    VrRecord* owner2 = Link(VR_LINE, Junction(VR_BLOB, 210, 50), Junction(VR_BLOB, 320, 50), false);
    for (const auto& d : dashes) r2vMemberListAdd(&list, d);
    EXPECT_EQ(r2vFindDashPattern(&list, owner2), 1);
    EXPECT_EQ(owner2->lineStyle, 1);
    list.count = 2;
    owner2->lineStyle = 0;
    EXPECT_EQ(r2vFindDashPattern(&list, owner2), 0);
    EXPECT_EQ(owner2->lineStyle, 0);
    EXPECT_EQ(Pieces().size(), 2u);
    r2vMemberListFree(&list);
}

TEST_F(Promote, IrregularMembersAreNoPattern) {
    VrRecord* owner = Link(VR_LINE, Junction(VR_BLOB, 0, 0), Junction(VR_BLOB, 0, 400), false);
    r2vMemberList list;
    // Along y: lengths 20, 60, 20, 100 (no three alike).
    for (const auto& d : {M(0, 0, 0, 20), M(0, 30, 0, 90), M(0, 100, 0, 120), M(0, 130, 0, 230)})
        r2vMemberListAdd(&list, d);
    EXPECT_EQ(r2vFindDashPattern(&list, owner), 0);
    EXPECT_EQ(owner->lineStyle, 0);
    r2vMemberListFree(&list);
}

TEST_F(Promote, DashedOwnerOnACircleIsCutAlongTheCircle) {
    // Dashes of about 20 pixels with gaps of about 10 on a circle of radius 100, after a
    // long solid stretch.
    const double r = 100, cx = 200, cy = 200;
    auto at = [&](double len) {
        const double a = len / r;
        return std::pair<int, int>{int(std::lround(cx + r * std::cos(a))),
                                   int(std::lround(cy - r * std::sin(a)))};
    };
    VrRecord* owner = Link(VR_LINE_ARC, Junction(VR_BLOB, at(0).first, at(0).second),
                           Junction(VR_BLOB, at(320).first, at(320).second), false);
    owner->link.cx = int(cx), owner->link.cy = int(cy), owner->link.radius = int(r);
    r2vMemberList list;
    const double spans[][2] = {{210, 230}, {0, 200}, {270, 290}, {240, 260}, {300, 320}};
    for (const auto& s : spans) {
        const auto a = at(s[0]), b = at(s[1]);
        r2vMemberListAdd(&list, M(a.first, a.second, b.first, b.second));
    }
    ASSERT_EQ(r2vFindDashPattern(&list, owner), 1);
    EXPECT_EQ(owner->lineStyle, 255);
    std::vector<VrRecord*> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 2u);
    for (VrRecord* p : pieces) {
        EXPECT_EQ(vrType(p), VR_LINK_ARC);
        EXPECT_EQ(p->link.radius, 100);
        for (auto [x, y] : {std::pair{p->link.x1, p->link.y1}, std::pair{p->link.x2, p->link.y2}})
            EXPECT_NEAR(std::hypot(x - cx, y - cy), r, 1.0);
    }
    // The solid piece ends about D + G = 30 pixels before the first dash.
    VrRecord* dashed = pieces[0]->lineStyle == 1 ? pieces[0] : pieces[1];
    const auto cut = at(180);
    EXPECT_NEAR(dashed->link.x1, cut.first, 1);
    EXPECT_NEAR(dashed->link.y1, cut.second, 1);
    r2vMemberListFree(&list);
}

TEST_F(Promote, DashPatternsThroughPromotion) {
    // Five owned links along one line: solid, then four dashes; the junctions between
    // them are nodes and blobs that the promotion rewires to the owner.
    const int xs[][2] = {{0, 200}, {210, 230}, {240, 261}, {270, 289}, {300, 320}};
    VrRecord* first = Junction(VR_BLOB, 0, 5);
    VrRecord* last = Junction(VR_BLOB, 320, 5);
    VrRecord* line = Link(VR_LINE, first, last, false);
    for (const auto& x : xs) {
        VrRecord* a = x[0] == 0 ? first : Junction(VR_BLOB, x[0], 5);
        VrRecord* b = x[1] == 320 ? last : Junction(VR_BLOB, x[1], 5);
        Own(Link(VR_LINK, a, b), line);
    }
    r2vPromoteAlignments(1);
    EXPECT_EQ(line->lineStyle, 255);
    EXPECT_EQ(vrType(line), VR_LINK);
    EXPECT_EQ(Refs(first, line), 1);
    EXPECT_EQ(Refs(last, line), 1);
    int solid = 0, dashed = 0;
    for (VrRecord* r = obj_->obj.heads[VR_LINK]; r; r = r->next) {
        if (r == line) continue;
        (r->lineStyle == 1 ? dashed : solid) += 1;
    }
    EXPECT_EQ(solid, 1);
    EXPECT_EQ(dashed, 1);
}

TEST_F(Promote, TooManyOwnedLinksAtOneJunctionAbortTheRun) {
    VrRecord* hub = Junction(VR_BLOB, 500, 500);
    VrRecord* far = Junction(VR_BLOB, 900, 500);
    VrRecord* line = Link(VR_LINE, hub, far, false);
    for (int i = 0; i < 1025; ++i) Own(Link(VR_LINK, hub, far), line);
    EXPECT_THROW(r2vPromoteAlignments(0), VrAbort);
    EXPECT_NE(LogText().find("promote alignments line list overflow"), std::string::npos);
}

// ---- A whole run ------------------------------------------------------------------------

using vrtest::Picture;
using vrtest::PictureDeleter;

std::vector<r2vResultRecord>* g_lines = nullptr;
std::vector<bool>* g_rectified = nullptr;
int CollectLines(int kind, const void* record) {
    if (g_lines && (kind & 0xF) == R2V_LINE) {
        g_lines->push_back(*static_cast<const r2vResultRecord*>(record));
        g_rectified->push_back((kind & R2V_RECTIFIED) != 0);
    }
    return 0;
}

}  // namespace

namespace {

class SnapRun : public VrTest {
protected:
    void SetUp() override {
        VrTest::SetUp();
        g_lines = &lines_;
        g_rectified = &rectifiedKinds_;
    }
    void TearDown() override {
        g_lines = nullptr;
        g_rectified = nullptr;
        VrTest::TearDown();
    }
    std::vector<r2vResultRecord> lines_;
    std::vector<bool> rectifiedKinds_;
};

using PicturePtr = std::unique_ptr<TPicture, PictureDeleter>;

// A frame of four heavy lines and, with `inner`, one inner line 3 pixels off horizontal
// over its length.
PicturePtr FrameDrawing(bool inner) {
    const int w = 600, h = 400;
    PicturePtr pic(AllocTPicture(h, w));
    rastSetImageDPI(pic.get(), 300, 300);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    const double m = 30, thick = 5;
    d.Line(m, m, w - m, m, thick);
    d.Line(w - m, m, w - m, h - m, thick);
    d.Line(w - m, h - m, m, h - m, thick);
    d.Line(m, h - m, m, m, thick);
    if (inner) d.Line(m, 200, w - m, 203, thick);
    return pic;
}

// The cleaned database of the run (without junction processing, which recomputes the
// ends): every straight record lies exactly along an axis of the frames.
TEST_F(SnapRun, PostProcessedLinesLieExactlyAlongTheFrameAxes) {
    PicturePtr pic = FrameDrawing(true);
    Frames frames;
    frames.Add(0, 0, 0, 0).Add(0, 0, M_PI / 2, 0);
    VrRecord* marker = V_Create_record(VR_BLOB);
    DBG_Set_error_junction(marker);
    int consistent = -1, straight = 0, axis = 0, snapped = 0;
    const int status = vrRunGuarded([&] {
        vrRecogParam* param = vrCreateCadRecogParam(300, 0, 0);
        VrDatabasePair* pair = vrCadR2v(pic.get(), param, nullptr);
        if (!pair) {
            vrFreeVrRecogParam(param);
            return R2V_NOTHING;
        }
        VrDatabaseHandle* db = pair->first;
        V_Set_intersect_tolerance(1);
        r2vPostProcess(db, 5.0, 0, 5.0, 0, 1, 0, 0, frames.Get(), 0, 0);
        vrDbBeginScan(db, VR_MASK_STRAIGHT);
        while (VrRecord* r = vrDbNextRecord()) {
            ++straight;
            if (r->link.dx == 0 || r->link.dy == 0) ++axis;
            if (r->type & R2V_DIRECTION_SNAPPED) ++snapped;
        }
        vrDbEndScan();
        consistent = DBG_vr_data_consistent(__FILE__, __LINE__, db);
        vrFreeVrDatabasePair(pair);
        vrFreeVrRecogParam(param);
        return R2V_DONE;
    });
    DBG_Set_error_junction(nullptr);
    V_Free_record(marker);
    ASSERT_EQ(status, R2V_DONE);
    EXPECT_EQ(consistent, 1);
    EXPECT_GE(straight, 5);
    EXPECT_EQ(axis, straight);
    EXPECT_EQ(snapped, straight);
}

// The whole run: the handed-back lines of a frame, whose skeletons lean by a fraction of
// a pixel, come back exactly horizontal or vertical only with the snap.
TEST_F(SnapRun, FrameLinesComeBackExactlyHorizontalAndVertical) {
    PicturePtr pic = FrameDrawing(false);
    auto worstLean = [&](G_PGON* frames) {
        lines_.clear();
        rectifiedKinds_.clear();
        EXPECT_EQ(r2vConvertCad(pic.get(), 5.0, 0, 5.0, 0, 1, 0, CollectLines, frames, 0, 0, 0, 0),
                  R2V_DONE);
        EXPECT_EQ(lines_.size(), 4u);
        double worst = 0;
        for (const r2vResultRecord& r : lines_) {
            worst = std::max(
                worst, std::min(std::abs(r.v[0] - r.v[2]), std::abs(r.v[1] - r.v[3])) / double(K));
        }
        return worst;
    };
    // Without frames the sides lean by about 0.02 pixel (skeleton directions of 7/32767).
    EXPECT_GT(worstLean(nullptr), 0.0);
    Frames frames;
    frames.Add(0, 0, 0, 0).Add(0, 0, M_PI / 2, 0);
    EXPECT_EQ(worstLean(frames.Get()), 0.0);
}

// Without desegmentation nothing is joined: promoting and the dash analysis hand back
// the same lines.
TEST_F(SnapRun, PromotionWithoutJoinedSegmentsChangesNoResult) {
    PicturePtr pic = FrameDrawing(true);
    std::vector<std::vector<std::int32_t>> runs[2];
    for (int promote = 0; promote < 2; ++promote) {
        lines_.clear();
        rectifiedKinds_.clear();
        ASSERT_EQ(r2vConvertCad(pic.get(), 5.0, 0, 5.0, 0, 1, promote, CollectLines, nullptr, 0, 0,
                                promote, 0),
                  R2V_DONE);
        for (const r2vResultRecord& r : lines_) runs[promote].emplace_back(r.v, r.v + 5);
    }
    EXPECT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0], runs[1]);
}

// Through the whole run with rectification frames: the spacings are estimated from the
// parallel sides and written back, and the sides come back flagged as having partners.
TEST_F(SnapRun, RectificationOfAFrameThroughTheRun) {
    PicturePtr pic = FrameDrawing(false);
    Frames frames;
    frames.Add(-1, 0, 0, 0).Add(-1, 0, M_PI / 2, 0);
    ASSERT_EQ(
        r2vConvertCad(pic.get(), 5.0, 0, 10.0, 0, 1, 0, CollectLines, frames.Get(), 0, 1, 0, 0),
        R2V_DONE);
    EXPECT_NEAR(frames.v[1].y, 340, 1);  // top to bottom
    EXPECT_NEAR(frames.v[3].y, 540, 1);  // left to right
    ASSERT_EQ(lines_.size(), 4u);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const r2vResultRecord& r = lines_[i];
        EXPECT_TRUE(r.v[0] == r.v[2] || r.v[1] == r.v[3]);
        EXPECT_TRUE(rectifiedKinds_[i]);
    }

    // Without the switch the same frames only snap: nothing is estimated or flagged.
    lines_.clear();
    rectifiedKinds_.clear();
    Frames plain;
    plain.Add(-1, 0, 0, 0).Add(-1, 0, M_PI / 2, 0);
    ASSERT_EQ(
        r2vConvertCad(pic.get(), 5.0, 0, 10.0, 0, 1, 0, CollectLines, plain.Get(), 0, 0, 0, 0),
        R2V_DONE);
    EXPECT_EQ(plain.v[1].y, 0.0);
    ASSERT_EQ(lines_.size(), 4u);
    for (const r2vResultRecord& r : lines_) EXPECT_TRUE(r.v[0] == r.v[2] || r.v[1] == r.v[3]);
    for (bool flagged : rectifiedKinds_) EXPECT_FALSE(flagged);
}

}  // namespace
