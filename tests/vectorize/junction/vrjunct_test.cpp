// Junction processing: where link ends land, end refitting, and the whole CAD run's
// line ends on a real drawing.
#include "vectorize/junction/vrjunct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "rastkit/rastkit.h"
#include "support/drawgen.h"
#include "vectorize/core/vrcheck.h"
#include "vectorize/core/vrdebug.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrrunstate.h"
#include "vectorize/junction/vrextint.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrcadstages.h"
#include "vectorize/run/vrparam.h"
#include "vectorize/vrdb_util.h"
#include "vectorize/vrpicture.h"

namespace {

constexpr std::int32_t K = VR_EXT_UNIT;  // one pixel in extended units

class Junct : public VrDbTest {
protected:
    void SetUp() override {
        VrDbTest::SetUp();
        V_Set_intersect_tolerance(K);
    }
    // An extended straight link from a to b with its ends at the given points, fitted
    // through them, carrying n regression points.
    VrRecord* Straight(VrRecord* a, VrRecord* b, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                       std::int32_t y2, std::uint32_t n = 100, unsigned type = VR_LINK) {
        VrRecord* l = Link(type, a, b);
        l->type |= VR_EXTENDED;
        l->link.x1 = x1, l->link.y1 = y1, l->link.x2 = x2, l->link.y2 = y2;
        l->link.cx = (x1 + x2) / 2, l->link.cy = (y1 + y2) / 2;
        Unit_direction(x2 - x1, y2 - y1, &l->link.dx, &l->link.dy);
        if (type != VR_INTVEC) {
            l->link.reg = V_Create_regres();
            l->link.reg->n = n;
        }
        l->link.pntlength = static_cast<std::uint16_t>(n);
        return l;
    }
    VrRecord* Ext(VrRecord* j) {
        j->type |= VR_EXTENDED;
        return j;
    }
};

TEST_F(Junct, JoinTolerancesFollowWidthAndLength) {
    struct Case {
        int width, length;
        double pixels;
    } cases[] = {{25, 100, 2.5}, {25, 12, 5.5}, {25, 5, 6.5}, {0, 100, 4}, {0, 1, 4}};
    VrRecord* a = Ext(Junction(VR_BLOB, 0, 0));
    VrRecord* b = Ext(Junction(VR_BLOB, 100 * K, 0));
    VrRecord* l = Straight(a, b, 0, 0, 100 * K, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " / " << c.length);
        l->link.width = static_cast<std::uint16_t>(c.width);
        l->link.reg->n = static_cast<std::uint32_t>(c.length);
        EXPECT_DOUBLE_EQ(Link_tolerance2(l), (c.pixels * K) * (c.pixels * K));
    }
    // An intvec's length is its rounded end distance, whichever way it runs.
    VrRecord* iv = Straight(a, b, 10 * K, 0, 0, 0, 0, VR_INTVEC);
    EXPECT_EQ(Link_length(iv), 10);
    std::swap(iv->link.x1, iv->link.x2);
    EXPECT_EQ(Link_length(iv), 10);
}

TEST_F(Junct, LineRefitDropsTheFreeEndOnTheOldLineOrKeepsBothPlacedEnds) {
    VrRecord* a = Ext(Junction(VR_BLOB, 0, 0));
    VrRecord* b = Ext(Junction(VR_BLOB, 100 * K, 0));
    // Fitted along y = 0; the start was placed one pixel up, the end lies off the line.
    VrRecord* l = Straight(a, b, 0, 0, 100 * K, 0);
    l->link.x1 = 0, l->link.y1 = K;
    l->link.x2 = 100 * K, l->link.y2 = 3 * K;
    l->type |= VR_START_PLACED | VR_START_MOVED;
    Refit_line_ends(l);
    EXPECT_EQ(l->link.x2, 100 * K);
    EXPECT_EQ(l->link.y2, 0);
    EXPECT_EQ(l->link.x1, 0);
    EXPECT_EQ(l->link.y1, K);
    EXPECT_EQ(l->link.cx, 50 * K);
    EXPECT_EQ(l->link.cy, K / 2);
    EXPECT_EQ(l->type & (VR_START_MOVED | VR_END_MOVED), 0);
    EXPECT_TRUE(l->type & VR_START_PLACED);

    // Both ends placed: neither moves, the line runs through them.
    l->link.x2 = 100 * K, l->link.y2 = 3 * K;
    l->type |= VR_END_PLACED | VR_END_MOVED;
    Refit_line_ends(l);
    EXPECT_EQ(l->link.y2, 3 * K);
    EXPECT_EQ(l->link.cy, 2 * K);
    EXPECT_NEAR(double(l->link.dy) / l->link.dx, 2.0 / 100, 1e-3);

    // Without a moved flag nothing changes.
    l->link.y2 = 9 * K;
    Refit_line_ends(l);
    EXPECT_EQ(l->link.cy, 2 * K);
}

// With the chain indexed, lines whose ends moved are refitted in shares of the chain's
// objects on several threads: every line of every object ends where one scan on one
// thread leaves it, those without a moved end untouched.
TEST_F(Junct, MovedEndsRefittedInSharesOfObjectsEndAsInOneScan) {
    auto build = [&](VrDatabaseHandle* h, std::vector<VrRecord*>* lines) {
        for (int i = 0; i < 1200; ++i) {
            VrObject* o = V_Create_record(VR_OBJECT);
            vrDbAddObject(o, h);
            V_Set_current_object(o);
            const std::int32_t x = (i % 40) * 200 * K, y = (i / 40) * 100 * K, d = (i % 7) * K;
            VrRecord* a = Ext(Junction(VR_BLOB, x, y));
            VrRecord* b = Ext(Junction(VR_BLOB, x + 100 * K, y + d));
            VrRecord* s = Straight(a, b, x, y, x + 100 * K, y + d);
            s->link.y1 += K, s->link.y2 += 3 * K;
            s->type |= VR_START_PLACED | VR_START_MOVED;
            VrRecord* e = Straight(b, a, x + 100 * K, y + d, x, y, 100, VR_LINE);
            e->link.y1 -= 2 * K, e->link.x2 += d;
            e->type |= VR_END_PLACED | VR_END_MOVED;
            VrRecord* still = Straight(a, b, x, y + K, x + 90 * K, y + d);
            still->link.y2 += 5 * K;
            lines->insert(lines->end(), {s, e, still});
        }
        V_Set_object_chain(h->objects);
    };
    auto run = [&](int threads, bool indexed) {
        VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
        std::vector<VrRecord*> lines;
        build(h, &lines);
        vrRunState().conversion.threads = threads;
        {
            std::unique_ptr<VrChainIndex> index;
            if (indexed) index = std::make_unique<VrChainIndex>();
            Refit_moved_ends();
        }
        std::vector<std::int64_t> out;
        for (const VrRecord* l : lines) {
            const VrLinkBody& b = l->link;
            out.insert(out.end(), {b.x1, b.y1, b.x2, b.y2, b.cx, b.cy, b.dx, b.dy, l->type});
        }
        vrFreeVrDatabase(h);
        V_Set_object_chain(obj_);
        V_Set_current_object(obj_);
        return out;
    };
    const std::vector<std::int64_t> one = run(1, false);
    EXPECT_EQ(run(8, true), one);
    EXPECT_EQ(run(1, true), one);
}

// An arc whose ends were placed at junctions keeps the circle of its own pixels: the
// circle through both new ends that best fits the path, its centre on the concave side,
// wherever on the sheet it lies (far from the origin the moments are large).
TEST_F(Junct, ArcRefitKeepsTheCircleOfItsPathThroughThePlacedEnds) {
    constexpr double kPi = 3.14159265358979323846;
    struct Case {
        double cx, cy, r, a0, a1;  // pixels; path angles in radians, y down
    } cases[] = {{538, 10527, 52, 0.3, 1.9},
                 {953, 10546, 18, -1.2, 1.0},
                 {729, 11192, 708, -2.3, -0.8},
                 {30000, 40000, 100, 2.0, 3.6},
                 {300, 300, 100, -kPi, -kPi / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " r " << c.r);
        VrRecord* r = V_Create_record(VR_LINK_ARC);
        r->type |= VR_EXTENDED;
        r->link.reg = V_Create_regres();
        const int n = int(std::fabs(c.a1 - c.a0) * c.r);
        for (int i = 0; i <= n; ++i) {
            const double a = c.a0 + (c.a1 - c.a0) * i / n;
            V_Regres_add_point(r->link.reg,
                               static_cast<std::uint16_t>(std::lround(c.cx + c.r * std::cos(a))),
                               static_cast<std::uint16_t>(std::lround(c.cy + c.r * std::sin(a))));
        }
        r->link.pntlength = static_cast<std::uint16_t>(n);
        // The ends were placed half a pixel off the path; the old circle was elsewhere.
        auto at = [&](double a, std::int32_t* x, std::int32_t* y) {
            *x = std::int32_t(std::lround((c.cx + (c.r + 0.5) * std::cos(a)) * K));
            *y = std::int32_t(std::lround((c.cy + (c.r + 0.5) * std::sin(a)) * K));
        };
        at(c.a1, &r->link.x1, &r->link.y1);
        at(c.a0, &r->link.x2, &r->link.y2);
        r->link.cx = std::int32_t((c.cx + 3) * K), r->link.cy = std::int32_t((c.cy - 2) * K);
        r->link.radius = std::int32_t((c.r + 4) * K);
        r->type |= VR_START_PLACED | VR_END_PLACED | VR_START_MOVED;
        Refit_arc_ends(r);
        ASSERT_EQ(vrType(r), VR_LINK_ARC);
        // The path keeps within a pixel of the refitted circle, the middle included (a
        // centre on the wrong side, or a chord, misses the middle by far more).
        const double fx = r->link.cx / double(K), fy = r->link.cy / double(K),
                     fr = r->link.radius / double(K);
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const double a = c.a0 + (c.a1 - c.a0) * t;
            EXPECT_NEAR(std::hypot(c.cx + c.r * std::cos(a) - fx, c.cy + c.r * std::sin(a) - fy),
                        fr, 1.0)
                << "at " << t;
        }
        V_Free_record(r);
    }
}

TEST_F(Junct, ArcsWhoseEndsMetBecomeStraightRecordsOfTheirFamily) {
    struct Case {
        unsigned type, straight;
        std::int32_t gap;
    } cases[] = {
        {VR_LINK_ARC, VR_LINK, K}, {VR_LINK_ARC, VR_LINK, -K}, {VR_LINK_ARC, VR_LINK_ARC, K + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " gap " << c.gap);
        VrRecord* r = V_Create_record(static_cast<std::uint16_t>(c.type));
        r->type |= VR_EXTENDED;
        r->link.x1 = 50 * K, r->link.y1 = 40 * K;
        r->link.x2 = 50 * K + c.gap, r->link.y2 = 40 * K + c.gap;
        r->link.cx = 50 * K, r->link.cy = 50 * K, r->link.radius = 10 * K;
        r->link.pntlength = 60;
        V_Link_record(r);
        vrProcessJunctionsBodyImpl();
        EXPECT_EQ(vrType(r), c.straight);
        if (c.straight != c.type) {
            EXPECT_EQ(r->link.x1, 50 * K);  // ends stay
            EXPECT_EQ(r->link.x2, 50 * K + c.gap);
        }
        V_Delete_record(r);
    }
}

// Two link lines meeting at a corner, both stopping short of it, plus a free end: the
// corner ends land on the crossing of the fitted lines and the database stays sound.
TEST_F(Junct, CornerEndsMeetAtTheCrossingOfTheFittedLines) {
    VrRecord* corner = Ext(Junction(VR_BLOB, 10 * K, 10 * K, 10));
    VrRecord* h = Ext(Junction(VR_BLOB, 100 * K, 10 * K, 10));
    VrRecord* v = Ext(Junction(VR_BLOB, 10 * K, 100 * K, 10));
    VrRecord* a = Straight(corner, h, 12 * K, 10 * K, 100 * K, 10 * K);
    VrRecord* b = Straight(v, corner, 10 * K, 100 * K, 10 * K, 12 * K);
    a->link.width = b->link.width = 10;
    vrProcessJunctionsBodyImpl();
    EXPECT_EQ(a->link.x1, 10 * K);
    EXPECT_EQ(a->link.y1, 10 * K);
    EXPECT_EQ(b->link.x2, 10 * K);
    EXPECT_EQ(b->link.y2, 10 * K);
    // The two ends coincide exactly: the corner junction takes their point.
    EXPECT_EQ(corner->junc.cx, 10 * K);
    EXPECT_EQ(corner->junc.cy, 10 * K);
    // Free ends stay on their own lines.
    EXPECT_EQ(a->link.y2, 10 * K);
    EXPECT_EQ(b->link.x1, 10 * K);
    EXPECT_EQ(DBG_Check_database(214), 1);
}

// A free end whose junction lies further along the line (a ragged or thick stroke end
// whose last pixels were a blob) reaches the junction's place on the line; a junction
// behind the end, or off the line, leaves the end where its pixels stop.
TEST_F(Junct, FreeEndsReachTheirJunctionAlongTheLine) {
    struct Case {
        const char* what;
        std::int32_t jx, jy;  // the free end's junction; the link's end is at (60, 10)
        std::int32_t ex;      // where the end must land (y stays 10)
    };
    const Case cases[] = {{"junction 10 px beyond the end", 70, 10, 70},
                          {"beyond and a pixel aside", 70, 11, 70},
                          {"junction behind the end", 55, 10, 60},
                          {"junction 8 px off the line", 70, 18, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VrRecord* start = Ext(Junction(VR_BLOB, 10 * K, 10 * K, 10));
        VrRecord* end = Ext(Junction(VR_BLOB, c.jx * K, c.jy * K, 10));
        VrRecord* a = Straight(start, end, 10 * K, 10 * K, 60 * K, 10 * K, 50);
        vrProcessJunctionsBodyImpl();
        EXPECT_EQ(a->link.x2, c.ex * K);
        EXPECT_EQ(a->link.y2, 10 * K);
        EXPECT_EQ(a->link.x1, 10 * K);
        EXPECT_EQ(DBG_Check_database(214), 1);
        V_Delete_record(a);
        V_Delete_record(start);
        V_Delete_record(end);
    }
}

// Two links that pass each other far apart have no joint point: their ends stay where
// the trace left them and the shared junction gives way to one junction per end; lone
// ends give their junctions their position.
TEST_F(Junct, EndsThatCannotMeetGetAJunctionEachAndTheOldOneGoes) {
    VrRecord* j = Ext(Junction(VR_BLOB, 50 * K, 50 * K, 10));
    VrRecord* e1 = Ext(Junction(VR_BLOB, 0, 40 * K));
    VrRecord* e2 = Ext(Junction(VR_BLOB, 100 * K, 60 * K));
    VrRecord* a = Straight(e1, j, 0, 40 * K, 48 * K, 40 * K);
    VrRecord* b = Straight(j, e2, 52 * K, 60 * K, 100 * K, 60 * K);
    vrProcessJunctionsBodyImpl();
    EXPECT_EQ(Count(VR_BLOB), 4);
    ASSERT_NE(a->link.end, j);
    ASSERT_NE(b->link.start, j);
    EXPECT_NE(a->link.end, b->link.start);
    EXPECT_EQ(a->link.end->junc.cx, 48 * K);
    EXPECT_EQ(a->link.end->junc.cy, 40 * K);
    EXPECT_EQ(a->link.end->junc.width, 10);
    EXPECT_EQ(V_Get_topo_ref(a->link.end, 0), a);
    EXPECT_EQ(V_Get_topo_ref(b->link.start, 0), b);
    EXPECT_EQ(b->link.x1, 52 * K);
    EXPECT_EQ(e2->junc.cx, 100 * K);
    EXPECT_EQ(e2->junc.cy, 60 * K);
    EXPECT_EQ(DBG_Check_database(214), 1);
}

// Two strokes that end side by side in one blob (a line starting beside the end of
// another, 20 degrees apart) are not a corner: their lines cross 13 pixels from the
// blob's centre, beyond its ink. The ends stay on their own lines, within the fit
// tolerance (2 pixels at width 8), and on the blob's ink.
TEST_F(Junct, EndsSideBySideInABlobStayOnTheirLinesAndTheInk) {
    VrRecord* j = Ext(Junction(VR_BLOB, 34 * K, 83 * K + K / 2, 60));
    VrRecord* e1 = Ext(Junction(VR_BLOB, 100 * K, 80 * K));
    VrRecord* e2 = Ext(Junction(VR_BLOB, 100 * K, 109 * K));
    VrRecord* a = Straight(e1, j, 100 * K, 80 * K, 40 * K, 80 * K);
    VrRecord* b = Straight(e2, j, 100 * K, 109 * K, 40 * K, 87 * K);
    a->link.width = b->link.width = 40;  // 8 pixels
    vrProcessJunctionsBodyImpl();
    // b's line: 22 x - 60 y = 22 x 100 - 60 x 109.
    auto offB = [](double x, double y) {
        return std::fabs(22 * x - 60 * y + 4340) / std::hypot(22, 60);
    };
    for (auto [x, y] : {std::pair{a->link.x2 / double(K), a->link.y2 / double(K)},
                        std::pair{b->link.x2 / double(K), b->link.y2 / double(K)}}) {
        SCOPED_TRACE(testing::Message() << "end at " << x << ", " << y);
        EXPECT_LE(std::hypot(x - 34, y - 83.5), 6 + 4 + 0.01);
    }
    EXPECT_LE(std::fabs(a->link.y2 / double(K) - 80), 2.0);
    EXPECT_LE(offB(b->link.x2 / double(K), b->link.y2 / double(K)), 2.0);
    EXPECT_EQ(a->link.y1, 80 * K);
    EXPECT_EQ(DBG_Check_database(214), 1);
}

// Three links at a junction that meet near one point: with none fitted, their ends go
// to the weighted centre of the pairwise crossings; a centre outside the junction's
// radius places nothing.
TEST_F(Junct, ThreeLinksGoToTheCentreOfTheirCrossingsInsideTheJunction) {
    for (int width : {30, 0}) {
        SCOPED_TRACE(width);
        VrRecord* j = Ext(Junction(VR_BLOB, 50 * K, 51 * K, width));
        VrRecord* e1 = Ext(Junction(VR_BLOB, 0, 50 * K));
        VrRecord* e2 = Ext(Junction(VR_BLOB, 100 * K, 50 * K));
        VrRecord* e3 = Ext(Junction(VR_BLOB, 50 * K, 100 * K));
        VrRecord* a = Straight(e1, j, 0, 50 * K, 48 * K, 50 * K);
        VrRecord* b = Straight(j, e2, 52 * K, 50 * K, 100 * K, 50 * K);
        VrRecord* c = Straight(e3, j, 50 * K, 100 * K, 50 * K, 52 * K);
        vrJunctionState().nAttach = 0;
        ASSERT_EQ(Collect_junction_links(j), 1);
        ASSERT_EQ(vrJunctionState().nLinks, 3);
        Centre_fitted_links(j);
        if (width == 30) {
            // a and b are collinear and never cross; each crosses c at (50, 50).
            EXPECT_EQ(a->link.x2, 50 * K);
            EXPECT_EQ(b->link.x1, 50 * K);
            EXPECT_EQ(c->link.y2, 50 * K);
            EXPECT_TRUE(c->type & VR_END_PLACED);
        } else {
            EXPECT_EQ(a->link.x2, 48 * K);
            EXPECT_FALSE(c->type & VR_END_PLACED);
        }
        EXPECT_EQ(a->type & VR_EXCLUDED, 0);
        for (VrRecord* r : {a, b, c, j, e1, e2, e3}) V_Delete_record(r);
    }
}

TEST_F(Junct, CollectingSeparatesLoopsAndOverflowingJunctionsAreSkipped) {
    VrRecord* j = Ext(Junction(VR_BLOB, 10 * K, 10 * K));
    VrRecord* far = Ext(Junction(VR_BLOB, 90 * K, 10 * K));
    VrRecord* loop = Straight(j, j, 10 * K, 10 * K, 10 * K, 10 * K);
    VrRecord* out = Straight(j, far, 10 * K, 10 * K, 90 * K, 10 * K);
    ASSERT_EQ(Collect_junction_links(j), 1);
    EXPECT_EQ(vrJunctionState().nLinks, 1);
    EXPECT_EQ(vrJunctionState().links[0], out);
    ASSERT_EQ(vrJunctionState().nExtras, 1);
    EXPECT_EQ(vrJunctionState().extras[0], loop);

    // 33 distinct links overflow the table.
    VrRecord* crowd = Ext(Junction(VR_BLOB, 50 * K, 50 * K));
    for (int i = 0; i < 33; ++i) Straight(crowd, far, 50 * K, 50 * K, 90 * K, 10 * K);
    EXPECT_EQ(Collect_junction_links(crowd), 0);
}

TEST_F(Junct, PlacingAnEndKeepsOneAttachmentEntryPerLink) {
    VrRecord* j = Ext(Junction(VR_BLOB, 0, 0));
    VrRecord* e = Ext(Junction(VR_BLOB, 10 * K, 0));
    VrRecord* l = Straight(e, j, 10 * K, 0, 1, 1);
    VrRecord* to = Straight(e, j, 10 * K, 0, 1, 1);
    Place_link_end(j, l, 5, 6, 0, nullptr);
    EXPECT_EQ(vrJunctionState().nAttach, 0);
    Place_link_end(j, l, 7, 8, 1, to);
    Place_link_end(j, l, 9, 9, 0, nullptr);
    ASSERT_EQ(vrJunctionState().nAttach, 1);
    EXPECT_EQ(vrJunctionState().attach[0].x, 9);
    EXPECT_EQ(vrJunctionState().attach[0].to, nullptr);
    EXPECT_EQ(l->link.x2, 9);
    EXPECT_EQ(l->type & (VR_END_PLACED | VR_END_MOVED), VR_END_PLACED | VR_END_MOVED);
    EXPECT_EQ(l->type & VR_START_PLACED, 0);
}

// A whole link circle held twice by its junction gets a junction of its own on the
// circle, nearest its start; the old junction goes and the circle is not cut.
TEST_F(Junct, LoopCircleGetsItsOwnJunctionOnTheCircle) {
    VrRecord* j = Ext(Junction(VR_BLOB, 60 * K, 52 * K));
    VrRecord* c = Link(VR_LINK_CIRCLE, j, j);
    c->type |= VR_EXTENDED;
    c->link.x1 = c->link.x2 = 60 * K;
    c->link.y1 = c->link.y2 = 52 * K;
    c->link.cx = 60 * K, c->link.cy = 100 * K, c->link.radius = 50 * K;
    c->link.reg = V_Create_regres();
    c->link.reg->n = 300;
    vrProcessJunctionsBodyImpl();
    ASSERT_EQ(Count(VR_BLOB), 1);
    VrRecord* own = obj_->obj.heads[VR_BLOB];
    EXPECT_NE(own, j);
    EXPECT_EQ(c->link.start, own);
    EXPECT_EQ(c->link.end, own);
    EXPECT_EQ(own->junc.cx, 60 * K);
    EXPECT_EQ(own->junc.cy, 50 * K);
    EXPECT_EQ(c->link.y1, 50 * K);
    EXPECT_EQ(own->junc.refCount, 2);
    EXPECT_EQ(Count(VR_LINK_CIRCLE), 1);
    EXPECT_EQ(c->link.splitType, 0);
}

// Two records passing one junction and crossing there: a four-way junction at the
// crossing, both cut in two, even though no link ends at the junction.
TEST_F(Junct, PassingRecordsThatCrossAreBothSplitAtAFourWayJunction) {
    VrRecord* j = Ext(Junction(VR_BLOB, 51 * K, 50 * K));
    VrRecord* a1 = Ext(Junction(VR_BLOB, 0, 50 * K));
    VrRecord* a2 = Ext(Junction(VR_BLOB, 100 * K, 50 * K));
    VrRecord* b1 = Ext(Junction(VR_BLOB, 50 * K, 0));
    VrRecord* b2 = Ext(Junction(VR_BLOB, 50 * K, 100 * K));
    VrRecord* h = Straight(a1, a2, 0, 50 * K, 100 * K, 50 * K);
    VrRecord* v = Straight(b1, b2, 50 * K, 0, 50 * K, 100 * K);
    V_Add_topo_ref(j, h);
    V_Add_topo_ref(j, v);
    vrProcessJunctionsBodyImpl();
    EXPECT_EQ(vrType(h), VR_LINE);
    EXPECT_EQ(vrType(v), VR_LINE);
    ASSERT_EQ(Count(VR_LINK), 4);
    EXPECT_EQ(Count(VR_BLOB), 5);  // four ends and the crossing
    VrRecord* cross = nullptr;
    for (VrRecord* r = obj_->obj.heads[VR_LINK]; r; r = r->next) {
        EXPECT_TRUE(r->link.owners[0] == h || r->link.owners[0] == v);
        VrRecord* inner = r->link.start == a1 || r->link.start == b1 ? r->link.end : r->link.start;
        if (!cross) cross = inner;
        EXPECT_EQ(inner, cross);
    }
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->junc.cx, 50 * K);
    EXPECT_EQ(cross->junc.cy, 50 * K);
    EXPECT_EQ(cross->junc.refCount, 4);
}

// A lone link end near a record passing its junction is attached only within twenty
// half-widths of where it stopped; farther away it keeps a junction of its own.
TEST_F(Junct, SingleLinkAttachesToAPassingLineOnlyWithinTwentyHalfWidths) {
    struct Case {
        int gap;  // pixels between the stub's end and the line
        bool attached;
    } cases[] = {{10, true}, {19, true}, {21, false}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.gap);
        VrRecord* a = Ext(Junction(VR_BLOB, 0, 50 * K));
        VrRecord* b = Ext(Junction(VR_BLOB, 100 * K, 50 * K));
        VrRecord* c = Ext(Junction(VR_BLOB, 50 * K, 100 * K));
        VrRecord* t = Ext(Junction(VR_BLOB, 50 * K, (50 + tc.gap) * K));
        VrRecord* line = Straight(a, b, 0, 50 * K, 100 * K, 50 * K);
        VrRecord* stub = Straight(c, t, 50 * K, 100 * K, 50 * K, (50 + tc.gap) * K, 48);
        V_Add_topo_ref(t, line);
        vrProcessJunctionsBodyImpl();
        EXPECT_EQ(stub->link.y2, (tc.attached ? 50 : 50 + tc.gap) * K);
        EXPECT_EQ(vrType(line), tc.attached ? VR_LINE : VR_LINK);
        EXPECT_NE(stub->link.end, t);
        EXPECT_EQ(Count(VR_LINK), tc.attached ? 3 : 2);
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_BLOB);
    }
}

TEST_F(Junct, TheDatabaseEntryRunsOnceAndRefusesASecondCall) {
    VrRecord* a = Junction(VR_BLOB, 10, 10);
    VrRecord* b = Junction(VR_BLOB, 90, 10);
    VrRecord* l = Link(VR_LINK, a, b);
    l->link.reg = V_Create_regres();
    l->link.reg->n = 80;
    VrProcessJunctions(db_);
    EXPECT_EQ(db_->junctionsDone, 1);
    EXPECT_EQ(db_->extendedInteger, 1);
    EXPECT_TRUE(vrIsExtended(l));
    EXPECT_TRUE(vrIsExtended(b));
    EXPECT_THROW(VrProcessJunctions(db_), VrAbort);
    EXPECT_NE(LogText().find("VR - VrProcessJunctions: Junction processing already done"),
              std::string::npos);
}

// The CAD run on the frame, circle and diagonal drawing at 200 dpi: every line end
// against the drawn end, in pixels. The frame corners are junctions of two lines; the
// run's own trace leaves their ends up to about two pixels short.
using vrtest::Picture;

TEST_F(VrTest, JunctionDrawingLineEndsLieWithinAPixelOfTheDrawnEnds) {
    const double dpi = 200, mm = dpi / 25.4;
    const int w = int(90 * mm), h = int(60 * mm);
    TPicture* pic = AllocTPicture(h, w);
    rastSetImageDPI(pic, dpi, dpi);
    Picture canvas{pic};
    drawgen::Drawing<Picture> d(canvas, w, h);
    const double stroke = 0.75 * mm;
    const double seg[5][4] = {
        {5, 5, 85, 5}, {85, 5, 85, 55}, {85, 55, 5, 55}, {5, 55, 5, 5}, {45, 15, 75, 45}};
    for (const auto& s : seg) d.Line(s[0] * mm, s[1] * mm, s[2] * mm, s[3] * mm, stroke);
    d.Circle(25 * mm, 30 * mm, 12 * mm, stroke);

    double worst[5] = {1e9, 1e9, 1e9, 1e9, 1e9};
    int consistent = -1, lines = 0, circles = 0, others = 0;
    const int status = vrRunGuarded([&] {
        vrRecogParam* param = vrCreateCadRecogParam(200, 0, 0);
        VrDatabasePair* pair = vrCadR2v(pic, param, nullptr);
        if (!pair) {
            vrFreeVrRecogParam(param);
            return 20;
        }
        VrDatabaseHandle* db = pair->first;
        vrDbFillHoles(db);
        VrCadTopoDeseg(db, param);
        vrCadFindCrossovers(db, param);
        vrCadRefineEnds(db, param);
        VrCadSpatialDeseg(db, param);
        r2vPostProcess(db, 5.0, 1, 5.0, 1, 1, 0, 1, nullptr, 0, 0);
        consistent = DBG_vr_data_consistent(__FILE__, __LINE__, db);
        for (VrObject* o = db->objects; o; o = o->next) {
            for (VrRecord* r = o->obj.heads[VR_LINK_CIRCLE]; r; r = r->next) ++circles;
            for (unsigned t :
                 {VR_LINK_ARC, VR_LINK_ARCCAND, VR_LINE, VR_LINE_ARC, VR_LINE_CIRCLE, VR_CURVE})
                for (VrRecord* r = o->obj.heads[t]; r; r = r->next) ++others;
        }
        for (VrObject* o = db->objects; o; o = o->next)
            for (VrRecord* r = o->obj.heads[VR_LINK]; r; r = r->next) {
                ++lines;
                const double x1 = r->link.x1 / VR_EXT_SCALE, y1 = r->link.y1 / VR_EXT_SCALE;
                const double x2 = r->link.x2 / VR_EXT_SCALE, y2 = r->link.y2 / VR_EXT_SCALE;
                for (int i = 0; i < 5; ++i) {
                    const double ax = seg[i][0] * mm, ay = seg[i][1] * mm, bx = seg[i][2] * mm,
                                 by = seg[i][3] * mm;
                    const double e1 =
                        std::max(std::hypot(x1 - ax, y1 - ay), std::hypot(x2 - bx, y2 - by));
                    const double e2 =
                        std::max(std::hypot(x1 - bx, y1 - by), std::hypot(x2 - ax, y2 - ay));
                    worst[i] = std::min(worst[i], std::min(e1, e2));
                }
            }
        vrFreeVrRecogParam(param);
        vrFreeVrDatabasePair(pair);
        return 0;
    });
    FreeTPicture(pic);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(consistent, 1);
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(others, 0);
    // Frame sides end at their corner junctions; the diagonal's ends are free, and
    // junction processing only keeps them on the line, where the trace stopped.
    for (int i = 0; i < 5; ++i) {
        std::printf("segment %d: worst end error %.3f px\n", i, worst[i]);
        EXPECT_LE(worst[i], i < 4 ? 1.0 : stroke / 2 + 1) << "segment " << i;
    }
}

}  // namespace
