// Map mode at junctions, on hand-built topology: bridges between forks, the pairing of
// four-way junctions and the polylines that follow the pairing through crossovers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "vectorize/core/vrcheck.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/deseg/vrmap4way.h"
#include "vectorize/deseg/vrmappoly.h"
#include "vectorize/deseg/vrwidth.h"
#include "vectorize/run/vrmapr2v.h"
#include "vectorize/vrdb_util.h"

namespace {

constexpr std::int32_t kDeg30 = 178956970;
constexpr std::int32_t kDeg20 = 119304647;

class MapJunctions : public VrDbTest {
protected:
    void SetUp() override {
        VrDbTest::SetUp();
        const std::uint8_t table[] = {2, 4, 8, 16, 255};
        Set_snap_values(table);
    }
    // A straight link with the skeleton points of its segment as regression data; its
    // weight is its length in points.
    VrRecord* Fitted(VrRecord* a, VrRecord* b, int width = 20) {
        VrRecord* l = Link(VR_LINK, a, b);
        l->link.width = static_cast<std::uint16_t>(width);
        l->link.reg = V_Create_regres();
        const double dx = b->junc.cx - a->junc.cx, dy = b->junc.cy - a->junc.cy;
        const int n = static_cast<int>(std::hypot(dx, dy));
        for (int i = 0; i <= n; ++i)
            V_Regres_add_point(l->link.reg,
                               static_cast<std::uint16_t>(std::lround(a->junc.cx + dx * i / n)),
                               static_cast<std::uint16_t>(std::lround(a->junc.cy + dy * i / n)));
        l->link.pntlength = static_cast<std::uint16_t>(n);
        return l;
    }
    VrRecord* Blob(int x, int y) { return Junction(VR_BLOB, x, y); }
};

TEST_F(MapJunctions, ForkedLinksBridgeTwoForks) {
    struct Case {
        const char* name;
        int length;       // bridge length in pixels
        int spread;       // how far the partners at each end fan out
        bool threeAtEnd;  // the far junction is a fork too
        int answer;
    } cases[] = {
        {"stub between forks", 4, 40, true, 1},
        {"long bridge, narrow forks", 300, 4, true, 1},
        {"long bridge, wide forks", 300, 60, true, 0},
        {"stub at a plain end", 4, 40, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* S = Blob(1000, 1000);
        VrRecord* E = Blob(1000 + c.length, 1000);
        VrRecord* r = Fitted(S, E);
        r->link.pntlength = static_cast<std::uint16_t>(c.length);
        Fitted(S, Blob(900, 1000 - c.spread), 15);
        Fitted(S, Blob(900, 1000 + c.spread), 15);
        if (c.threeAtEnd) {
            Fitted(E, Blob(1100 + c.length, 1000 - c.spread), 25);
            Fitted(E, Blob(1100 + c.length, 1000 + c.spread), 25);
        }
        std::uint16_t width = 7;
        EXPECT_EQ(Forked_link_width(r, &width), c.answer);
        // A stub keeps the width given; a bridge reports its wider pair of forks.
        if (c.answer) {
            EXPECT_EQ(width, c.length < 5 ? 7 : 10);
        }
    }
}

// Two lines crossing at a shallow angle merge into one stretch between two forks: the
// bridge collapses, the junction pairs the lines straight through, and each line becomes
// one polyline joined across the gap between its ends by a crossover.
TEST_F(MapJunctions, ShallowCrossingPairsStraightThroughAndJoinsByCrossovers) {
    VrRecord* S = Blob(1000, 1000);
    VrRecord* E = Blob(1004, 1000);
    VrRecord* bridge = Fitted(S, E);
    bridge->link.pntlength = 4;
    VrRecord* a = Fitted(Blob(500, 900), S);
    VrRecord* b = Fitted(Blob(500, 1100), S);
    VrRecord* c = Fitted(E, Blob(1504, 900));
    VrRecord* d = Fitted(E, Blob(1504, 1100));

    Map_four_way_junctions(vrTypeMask(VR_LINK) | vrTypeMask(VR_CURVE), kDeg30, kDeg20);
    EXPECT_EQ(Count(VR_LINK), 4);  // the bridge is gone
    EXPECT_EQ(a->link.endCont, d);
    EXPECT_EQ(d->link.startCont, a);
    EXPECT_EQ(b->link.endCont, c);
    EXPECT_EQ(c->link.startCont, b);

    Build_map_polylines(0, 3, kDeg30, kDeg20, VR_LINK, vrTypeMask(VR_LINK));
    ASSERT_EQ(Count(VR_POLYLINE), 2);
    EXPECT_EQ(Count(VR_CROSSOVER), 2);
    for (VrRecord* p = obj_->obj.heads[VR_POLYLINE]; p; p = p->next) {
        // Member, connecting link, member.
        EXPECT_EQ(p->poly.memberCount, 3);
        EXPECT_EQ(std::abs(p->poly.x1 - p->poly.x2), 1004);
    }
    EXPECT_EQ(DBG_vr_data_consistent(__FILE__, __LINE__, db_), 1);
    // Handed back, the polylines let go of their member rings.
    rastMapHandBack(db_, nullptr);
}

// At a fork a chain goes on into the clearly straightest branch; two branches whose
// angles lie within the tie limit leave the chain end open.
TEST_F(MapJunctions, ForkContinuesOnlyIntoAClearlyStraightestBranch) {
    struct Case {
        const char* name;
        double left, right;  // degrees off straight of the two branches
        bool joined;
    } cases[] = {{"one branch clearly straighter", 5, 40, true}, {"a tie", 5, -5, false}};
    int y = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case at a place of its own: a chain of one never reaches another.
        y += 1500;
        VrRecord* J = Blob(1000, y);
        VrRecord* in = Fitted(Blob(500, y), J);
        const auto branch = [&](double deg) {
            const double a = deg * M_PI / 180;
            return Fitted(J, Blob(1000 + int(std::lround(500 * std::cos(a))),
                                  y - int(std::lround(500 * std::sin(a)))));
        };
        VrRecord* straighter = branch(c.left);
        branch(c.right);
        Build_map_polylines(0, 3, kDeg30, kDeg20, VR_LINK, vrTypeMask(VR_LINK));
        EXPECT_EQ(in->link.polyOwner != nullptr, c.joined);
        if (c.joined) {
            EXPECT_EQ(straighter->link.polyOwner, in->link.polyOwner);
        }
    }
    rastMapHandBack(db_, nullptr);
}

TEST_F(MapJunctions, JunctionWithALoopIsLeftAlone) {
    VrRecord* J = Blob(1000, 1000);
    VrRecord* a = Fitted(Blob(500, 1000), J);
    VrRecord* b = Fitted(J, Blob(1500, 1000));
    Link(VR_LINK, J, J);  // a loop takes two references: four in all
    Map_four_way_junctions(vrTypeMask(VR_LINK), kDeg30, kDeg20);
    EXPECT_EQ(a->link.endCont, nullptr);
    EXPECT_EQ(b->link.startCont, nullptr);
}

}  // namespace
