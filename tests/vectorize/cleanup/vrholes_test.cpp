#include <vector>

#include "vectorize/cleanup/vrholes.h"
#include "vectorize/vrdb_util.h"

namespace {

class Holes : public VrDbTest {
protected:
    // A link line of the given weight (pixels) and width (fifths of a pixel).
    VrRecord* Short(VrRecord* a, VrRecord* b, int weight, int width = 10) {
        VrRecord* l = Link(VR_LINK, a, b);
        l->link.pntlength = static_cast<std::uint16_t>(weight);
        l->link.width = static_cast<std::uint16_t>(width);
        return l;
    }
    // A loop at the junction: two references to one link.
    VrRecord* Loop(VrRecord* j, int weight) {
        VrRecord* l = V_Create_record(VR_LINK);
        l->link.start = l->link.end = j;
        l->link.x1 = j->junc.cx, l->link.y1 = j->junc.cy;
        l->link.x2 = j->junc.cx + 2, l->link.y2 = j->junc.cy;
        l->link.width = 10;
        l->link.pntlength = static_cast<std::uint16_t>(weight);
        V_Link_record(l);
        AddRef(j, l);
        AddRef(j, l);
        return l;
    }
    // A line over the given points, owning nothing yet.
    VrRecord* Line(unsigned type, VrRecord* a, VrRecord* b, int x1, int y1, int x2, int y2) {
        VrRecord* o = Link(type, a, b, false);
        o->link.x1 = x1, o->link.y1 = y1, o->link.x2 = x2, o->link.y2 = y2;
        return o;
    }
};

TEST_F(Holes, ShortLoopsAreAbsorbedIntoTheirJunction) {
    struct Case {
        unsigned junction;
        int weight;
        int junctionWeight;
        bool absorbed;
        int expectedWeight;
    };
    const Case cases[] = {
        {VR_BLOB, 10, 5, true, 105},        // 5 + 10 x 10
        {VR_BLOB, 11, 5, false, 5},         // too long: a real closed shape
        {VR_NODE, 3, 0, true, 30},          // a node can hold it only as a blob
        {VR_BLOB, 10, 32700, true, 32767},  // capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VrRecord* j = Junction(c.junction, 20, 20);
        j->junc.pntlength = static_cast<std::uint16_t>(c.junctionWeight);
        Loop(j, c.weight);
        vrFillHolesPass();
        EXPECT_EQ(Count(VR_LINK), c.absorbed ? 0 : 1) << c.weight;
        EXPECT_EQ(j->junc.pntlength, c.expectedWeight) << c.weight;
        if (c.absorbed) {
            EXPECT_EQ(vrType(j), VR_BLOB);
            EXPECT_EQ(j->junc.refCount, 0);
        }
        V_Free_records_of_type(VR_LINK);
        V_Delete_record(j);
    }
}

TEST_F(Holes, ShortTwinsBetweenTwoBlobsMergeTheBlobs) {
    for (bool reversed : {false, true}) {
        VrRecord* a = Junction(VR_BLOB, 10, 10);
        VrRecord* b = Junction(VR_BLOB, 14, 10);
        VrRecord* c = Junction(VR_BLOB, 40, 10);
        VrRecord* away = Short(b, c, 30);
        VrRecord* twin = reversed ? Short(b, a, 4, 5) : Short(a, b, 4, 5);
        Short(a, b, 3, 10);  // created last, so met first: a survives
        vrFillHolesPass();

        EXPECT_EQ(Count(VR_LINK), 1) << reversed;
        EXPECT_EQ(Count(VR_BLOB), 2) << reversed;  // b went into a
        EXPECT_EQ(a->junc.pntlength, 3 * 10 + 4 * 5);
        EXPECT_EQ(away->link.start, a);
        EXPECT_EQ(Refs(a), std::vector<VrRecord*>{away});
        (void)twin;
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_BLOB);
    }
}

TEST_F(Holes, TwinsAreLeftWhereTheTopologyForbids) {
    enum Setup { LongTwin, BusyStart, NodeEnd };
    for (Setup s : {LongTwin, BusyStart, NodeEnd}) {
        VrRecord* a = Junction(VR_BLOB, 10, 10);
        VrRecord* b = Junction(s == NodeEnd ? VR_NODE : VR_BLOB, 14, 10);
        Short(a, b, s == LongTwin ? 11 : 4);
        Short(a, b, 3);
        if (s == BusyStart) {
            VrRecord* far = Junction(VR_BLOB, 60, 60);
            for (int i = 0; i < 48; ++i) Short(a, far, 40);  // 50 references at a
        }
        const int links = Count(VR_LINK);
        vrFillHolesPass();
        EXPECT_EQ(Count(VR_LINK), links) << s;
        EXPECT_EQ(Count(VR_BLOB) + Count(VR_NODE), s == BusyStart ? 3 : 2) << s;
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_BLOB);
        V_Free_records_of_type(VR_NODE);
    }
}

TEST_F(Holes, DatabaseEntryRunsOverEveryObjectAndRestoresTheContext) {
    VrRecord* j = Junction(VR_BLOB, 5, 5);
    Loop(j, 2);
    VrObject* other = V_Create_record(VR_OBJECT);
    vrDbAddObject(other, db_);
    V_Set_current_object(other);
    VrRecord* k = Junction(VR_BLOB, 50, 5);
    Loop(k, 2);
    V_Set_object_chain(nullptr);
    V_Set_current_object(obj_);
    vrDbFillHoles(db_);
    EXPECT_EQ(j->junc.refCount, 0);
    EXPECT_EQ(k->junc.refCount, 0);
    EXPECT_EQ(V_Get_current_object(), obj_);
    vrDbFillHoles(nullptr);  // nothing to do, nothing read
}

// ---- merging of blobs -------------------------------------------------------------------

TEST_F(Holes, CoincidentOwnersAreDeletedAndPurgedFromEveryLink) {
    VrRecord* a = Junction(VR_BLOB, 10, 10);
    VrRecord* b = Junction(VR_BLOB, 30, 10);
    VrRecord* c = Junction(VR_BLOB, 50, 10);
    VrRecord* l1 = Short(a, b, 20, 10);
    VrRecord* l2 = Link(VR_LINK_ARCCAND, b, c);
    l2->link.pntlength = 20;
    VrRecord* exact = Line(VR_LINE, b, a, 30, 10, 10, 10);  // l1 reversed, point for point
    VrRecord* longer = Line(VR_LINE, a, c, 10, 10, 50, 10);
    Own(l1, exact);
    Own(l1, longer);
    Own(l2, exact);  // its only owner
    Merge_adjacent_blobs();

    EXPECT_EQ(Count(VR_LINE), 1);
    EXPECT_EQ(Owners(l1), std::vector<VrRecord*>{longer});
    EXPECT_TRUE(Owners(l2).empty());
    EXPECT_FALSE(vrIsMarked(l2));
    EXPECT_TRUE(vrIsMarked(l1));
}

TEST_F(Holes, ThickLinksWithTwoOwnersCollapse) {
    struct Case {
        int owners, width, weight;
        bool collapsed;
    };
    const Case cases[] = {
        {2, 40, 20, true},   // width / weight = 2
        {2, 39, 20, false},  // 1 after integer division
        {1, 80, 5, false},   // one owner never collapses
        {2, 40, 0, false},   // no pixels: no measure of thickness
        {3, 60, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VrRecord* a = Junction(VR_BLOB, 10, 10);
        VrRecord* b = Junction(VR_BLOB, 12, 10);
        VrRecord* far = Junction(VR_BLOB, 40, 10);
        VrRecord* thick = Short(a, b, c.weight, c.width);
        VrRecord* onward = Short(b, far, 28);
        for (int i = 0; i < c.owners; ++i) {
            VrRecord* o = Line(VR_LINE, a, far, 0, 10 + i, 40, 10 + i);
            Own(thick, o);
            Own(onward, o);
        }
        Merge_adjacent_blobs();
        EXPECT_EQ(Count(VR_LINK), c.collapsed ? 1 : 2) << c.width << "/" << c.weight;
        EXPECT_EQ(Count(VR_BLOB), c.collapsed ? 2 : 3) << c.width << "/" << c.weight;
        if (c.collapsed) {
            EXPECT_EQ(onward->link.start, a);
        }
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_BLOB);
    }
}

TEST_F(Holes, EveryOwnerOfACollapsedLinkFollowsTheSurvivingJunction) {
    VrRecord* a = Junction(VR_BLOB, 10, 10);
    VrRecord* b = Junction(VR_BLOB, 12, 10);
    VrRecord* far = Junction(VR_BLOB, 40, 10);
    VrRecord* thick = Short(a, b, 20, 40);
    VrRecord* onward = Short(b, far, 28);
    VrRecord* through = Line(VR_LINE, a, far, 10, 10, 40, 10);
    Own(thick, through);
    Own(onward, through);
    // Owns the thick link alone and does not run exactly over it: no other link at
    // either junction names it, so merging the blobs cannot reach it.
    VrRecord* alone = Line(VR_LINE, a, b, 10, 10, 13, 11);
    Own(thick, alone);
    Merge_adjacent_blobs();

    ASSERT_EQ(Count(VR_BLOB), 2);  // b went into a
    EXPECT_EQ(alone->link.start, a);
    EXPECT_EQ(alone->link.end, a);
    EXPECT_EQ(onward->link.start, a);
    EXPECT_EQ(through->link.start, a);
}

TEST_F(Holes, OwnedLoopsGoAndTheOwnerEndMovesToTheNeighbouringLink) {
    VrRecord* j = Junction(VR_BLOB, 20, 20);
    VrRecord* far = Junction(VR_BLOB, 60, 20);
    VrRecord* loop = Loop(j, 30);  // points (20,20) and (22,20)
    VrRecord* out = Link(VR_LINK, j, far);
    out->link.x1 = 23;  // the link's own end at the junction
    VrRecord* owner = Line(VR_LINE, far, j, 60, 20, 22, 20);
    Own(loop, owner);
    Own(out, owner);
    Merge_adjacent_blobs();

    EXPECT_EQ(Count(VR_LINK), 1);
    EXPECT_EQ(Refs(j), std::vector<VrRecord*>{out});
    EXPECT_EQ(owner->link.x2, 23);
    EXPECT_EQ(owner->link.x1, 60);
}

TEST_F(Holes, ClosedOwnersWithoutLinksBecomeLinks) {
    struct Case {
        unsigned type, linkType;
        bool stillOwned;
    };
    const Case cases[] = {
        {VR_LINE_ARC, VR_LINE_ARC, true},
        {VR_LINE_ARC, VR_LINK_ARC, false},
        {VR_LINE, VR_LINK, false},
        {VR_LINE_ARCCAND, VR_LINK_ARCCAND, false},
        {VR_LINE_CIRCLE, VR_LINK_CIRCLE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VrRecord* j = Junction(VR_BLOB, 20, 20);
        VrRecord* far = Junction(VR_BLOB, 60, 20);
        VrRecord* spoke = Short(j, far, 40);
        VrRecord* closed = Line(c.type, j, j, 20, 20, 20, 20);
        if (c.stillOwned) Own(spoke, closed);
        Merge_adjacent_blobs();
        EXPECT_EQ(vrType(closed), c.linkType);
        if (c.stillOwned)
            EXPECT_EQ(Refs(j), std::vector<VrRecord*>{spoke});
        else
            EXPECT_EQ(Refs(j), (std::vector<VrRecord*>{spoke, closed, closed}));
        for (unsigned t : {VR_LINK, VR_LINK_ARCCAND, VR_LINK_ARC, VR_LINK_CIRCLE, VR_LINE,
                           VR_LINE_ARCCAND, VR_LINE_ARC, VR_LINE_CIRCLE, VR_BLOB})
            V_Free_records_of_type(static_cast<std::uint16_t>(t));
    }
}

TEST_F(Holes, MoreThanAThousandDeletedOwnersLeaveNoSlotNamingOne) {
    VrRecord* a = Junction(VR_BLOB, 10, 10);
    VrRecord* b = Junction(VR_BLOB, 30, 10);
    // Created first, so scanned last: its owners are deleted after a thousand others.
    VrRecord* first = Short(a, b, 20);
    VrRecord* lastDeleted = Line(VR_LINE, a, b, 10, 10, 30, 10);
    VrRecord* other = Line(VR_LINE, a, b, 10, 10, 30, 11);
    Own(first, lastDeleted);
    Own(first, Line(VR_LINE, a, b, 10, 10, 30, 10));
    for (int i = 0; i < 520; ++i) {
        VrRecord* l = Short(a, b, 20);
        Own(l, Line(VR_LINE, a, b, 10, 10, 30, 10));
        Own(l, Line(VR_LINE, b, a, 30, 10, 10, 10));
    }
    // An arc-candidate link naming the last one deleted keeps only its live owner.
    VrRecord* k = Link(VR_LINK_ARCCAND, a, b);
    k->link.x2 = 31;
    Own(k, lastDeleted);
    Own(k, other);
    Merge_adjacent_blobs();
    EXPECT_EQ(Owners(k), std::vector<VrRecord*>{other});
    EXPECT_EQ(Count(VR_LINE), 1);
}

TEST_F(Holes, NoMemoryForTheRemovedListEndsTheRun) {
    vrDbFailAllocation(1);
    try {
        Merge_adjacent_blobs();
        FAIL() << "no abort";
    } catch (const VrAbort& e) {
        EXPECT_EQ(e.code(), VR_ERR_NO_MEMORY);
    }
    vrDbFailAllocation(0);
    const std::string log = LogText();
    EXPECT_NE(log.find("Merge_adjacent_blobs - Insufficient memory"), std::string::npos) << log;
    EXPECT_NE(log.find("vrfilhol"), std::string::npos) << log;
}

// Two strokes leave junction J (100, 100) at 45 degrees: one to the left along y = 100
// (a link line, or an arc link whose circle about (100, 160) is level at J), one up and
// to the left along x = y. A dead-end link from J runs towards the corner's tip.
TEST_F(Holes, DeadEndsIntoTheTipOfASharpCornerGoAndTheJunctionStays) {
    struct Case {
        const char* what;
        int tipX, tipY;
        bool arc;       // the first stroke is an arc link
        bool straight;  // the second stroke carries on to the right instead (no corner)
        int tipRefs;    // links at the dead end's far junction
        bool dropped;
    };
    const Case cases[] = {
        {"into the tip", 102, 101, false, false, 1, true},
        {"into the tip beside an arc", 102, 101, true, false, 1, true},
        {"beyond both strokes' ink", 110, 104, false, false, 1, false},
        {"into the corner's inside", 97, 99, false, false, 1, false},
        {"off a straight stroke", 100, 102, false, true, 1, false},
        {"not a dead end", 102, 101, false, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VrRecord* j = Junction(VR_BLOB, 100, 100);
        VrRecord* left = Junction(VR_BLOB, c.arc ? 61 : 60, c.arc ? 114 : 100);
        VrRecord* up = c.straight ? Junction(VR_BLOB, 140, 100) : Junction(VR_BLOB, 60, 60);
        VrRecord* tip = Junction(VR_BLOB, c.tipX, c.tipY);
        VrRecord* a = Link(c.arc ? VR_LINK_ARC : VR_LINK, j, left);
        if (c.arc) a->link.cx = 100, a->link.cy = 160, a->link.radius = 60;
        Link(VR_LINK, up, j);
        VrRecord* spur = Link(VR_LINK, tip, j);
        spur->link.pntlength = 3;
        if (c.tipRefs > 1) Link(VR_LINK, tip, Junction(VR_BLOB, 130, 130));
        const int links = Count(VR_LINK) + Count(VR_LINK_ARC), blobs = Count(VR_BLOB);

        Drop_corner_tip_spurs();

        EXPECT_EQ(Count(VR_LINK) + Count(VR_LINK_ARC), links - (c.dropped ? 1 : 0));
        EXPECT_EQ(Count(VR_BLOB), blobs - (c.dropped ? 1 : 0));
        EXPECT_EQ(Refs(j).size(), c.dropped ? 2u : 3u);
        if (c.dropped) {
            EXPECT_EQ(j->junc.pntlength, 30);  // the dead end's pixels stay with the junction
        }
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_LINK_ARC);
        V_Free_records_of_type(VR_BLOB);
    }
}

}  // namespace
