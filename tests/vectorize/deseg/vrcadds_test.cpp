// The CAD desegmentation drivers: which passes run, what they leave behind, and the
// links retyped between right-angled crossings.
#include <cmath>

#include "vectorize/deseg/vrcadds.h"
#include "vectorize/run/vrcadstages.h"
#include "vectorize/run/vrparam.h"
#include "vectorize/vrdb_util.h"

namespace {

class CadDeseg : public VrDbTest {
protected:
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa". The text searched for must not be empty, as that would match at every
    // position.
    static int Occurrences(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // A link line from j to a new junction at the given angle (degrees, +x towards +y).
    VrRecord* Spoke(VrRecord* j, double degrees) {
        const double a = degrees * M_PI / 180;
        // The length of 1000 keeps the error of whole pixels small: 79 degrees gives the offset
        // (191, 982), less than a hundredth of a degree off.
        VrRecord* far = Junction(VR_BLOB, j->junc.cx + int(std::lround(1000 * std::cos(a))),
                                 j->junc.cy + int(std::lround(1000 * std::sin(a))));
        return Link(VR_LINK, j, far);
    }
};

// A link from (1000,1000) down to (1000,1100) between two junctions: at its start a
// straight line runs through horizontally, at its end one link line leaves at `theta`.
TEST_F(CadDeseg, LinkBetweenRightAngledCrossingsBecomesALinkArc) {
    // Angles 90 and 270 are vertical, at right angles to the horizontal line through j1, and turn
    // the candidate into a link arc. At 79 and 101 the spoke is 11 degrees off and the type must
    // stay as it was.
    struct Case {
        double theta;
        unsigned type;
    } cases[] = {
        {90, VR_LINK_ARC}, {270, VR_LINK_ARC}, {79, VR_LINK_ARCCAND}, {101, VR_LINK_ARCCAND}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theta);
        VrRecord* j1 = Junction(VR_BLOB, 1000, 1000);
        VrRecord* j2 = Junction(VR_BLOB, 1000, 1100);
        VrRecord* link = Link(VR_LINK_ARCCAND, j1, j2);
        // The arc centre is set midway between the two junctions, at y = (1000 + 1100) / 2.
        link->link.cx = 1000, link->link.cy = 1050;
        Spoke(j1, 0);
        Spoke(j1, 180);
        Spoke(j2, c.theta);
        Retype_crossing_links();
        EXPECT_EQ(vrType(link), c.type);
        // Walks the references of both junctions up to the null that ends them; the pass must
        // leave the low type bit clear on each link.
        for (VrRecord* j : {j1, j2})
            for (std::int16_t i = 0; V_Get_topo_ref(j, i); ++i)
                EXPECT_EQ(V_Get_topo_ref(j, i)->type & 1, 0);
        // Every case starts from an empty database, since its junctions sit at the same
        // coordinates as the last one's. The old object went with its database, so the chain and
        // the current object must be set to the new one before records are created again.
        vrFreeVrDatabase(db_);
        db_ = vrCreateVrDatabaseHandle();
        obj_ = V_Create_record(VR_OBJECT);
        vrDbAddObject(obj_, db_);
        V_Set_object_chain(obj_);
        V_Set_current_object(obj_);
    }
}

TEST_F(CadDeseg, JunctionWithoutLinkLinesGivesNoNeighbours) {
    VrRecord* j1 = Junction(VR_BLOB, 1000, 1000);
    VrRecord* j2 = Junction(VR_BLOB, 1000, 1100);
    VrRecord* link = Link(VR_LINK_ARCCAND, j1, j2);
    link->link.cx = 1000, link->link.cy = 1050;
    VrRecord* far = Junction(VR_BLOB, 2000, 1000);
    // Apart from the candidate itself, j1 has just this link arc. It is not a link line, so it
    // does not count as a neighbour.
    Link(VR_LINK_ARC, j1, far);
    Spoke(j2, 90);
    VrRecord *ccw = nullptr, *cw = nullptr;
    std::int32_t b = 0, d = 0;
    EXPECT_EQ(Neighbour_link_angles(link, j1, &ccw, &cw, &b, &d), 0);
    Retype_crossing_links();
    // The spoke at j2 has the angle that succeeds in the test above, so it is j1 alone that
    // prevents the change.
    EXPECT_EQ(vrType(link), VR_LINK_ARCCAND);
}

TEST_F(CadDeseg, CrossingPassSetsItsFlagAndKeepsTheCallersChain) {
    VrRecord* j1 = Junction(VR_BLOB, 1000, 1000);
    VrRecord* j2 = Junction(VR_BLOB, 1000, 1100);
    VrRecord* link = Link(VR_LINK_ARCCAND, j1, j2);
    link->link.cx = 1000, link->link.cy = 1050;
    // This is the 90 degree layout from above, so the changed type proves that the pass did its
    // work and did not merely set the flag.
    Spoke(j1, 0);
    Spoke(j1, 180);
    Spoke(j2, 90);
    // With chain and current object cleared, the pass has to find its objects through db_. Both
    // must be empty again afterwards, which the checks on the root's next and the current object
    // confirm.
    V_Set_object_chain(nullptr);
    V_Set_current_object(nullptr);
    vrRecogParam* param = vrCreateVrRecogParam(1);
    vrCadFindCrossovers(db_, param);
    EXPECT_EQ(db_->crossoversDone, 1);
    EXPECT_EQ(vrType(link), VR_LINK_ARC);
    EXPECT_EQ(V_Get_root_object()->next, nullptr);
    EXPECT_EQ(V_Get_current_object(), nullptr);

    // Refinement switched off: nothing is done and nothing is flagged.
    param->refinement = 0;
    vrCadRefineEnds(db_, param);
    EXPECT_EQ(db_->refinementDone, 0);
    vrFreeVrRecogParam(param);
}

// Arcs without vectors: the lines go and the links keep only their other owners.
TEST_F(CadDeseg, DroppingLineOwnersKeepsArcOwnersInOrder) {
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* b = Junction(VR_BLOB, 100, 0);
    VrRecord* onlyLine = Link(VR_LINK, a, b);
    VrRecord* mixed = Link(VR_LINK_ARCCAND, a, b);
    VrRecord* line = Link(VR_LINE, a, b, false);
    VrRecord* arc1 = Link(VR_LINE_ARC, a, b, false);
    VrRecord* arc2 = Link(VR_LINE_CIRCLE, a, b, false);
    Own(onlyLine, line);
    Own(mixed, arc1);
    // The line is placed between the two arcs, so removing it leaves a gap that must be closed:
    // arc1, line, arc2 becomes arc1, arc2, null.
    Own(mixed, line);
    Own(mixed, arc2);
    // Since mixed keeps some owners, this mark must come through the removal unchanged.
    mixed->type |= 0x800;
    Drop_line_owners();
    EXPECT_EQ(Count(VR_LINE), 0);
    EXPECT_EQ(onlyLine->link.owners[0], nullptr);
    EXPECT_TRUE(vrIsMarked(onlyLine)) << "no owner left: the mark stays";
    EXPECT_EQ(mixed->link.owners[0], arc1);
    EXPECT_EQ(mixed->link.owners[1], arc2);
    EXPECT_EQ(mixed->link.owners[2], nullptr);
    EXPECT_EQ(mixed->type & VR_MARK_BITS, 0x800);
}

TEST_F(CadDeseg, SwitchesAndRepeatedRunsAreLoggedAndTheWorkIsDoneAgain) {
    vrRecogParam* param = vrCreateVrRecogParam(1);
    // The run needs both switches on by default; otherwise the done flags and messages below would
    // not be reached for both kinds.
    ASSERT_TRUE(param->DesegVec && param->DesegArc);
    VrCadTopoDeseg(db_, param);
    EXPECT_EQ(db_->topoDesegVecDone, 1);
    EXPECT_EQ(db_->topoDesegArcDone, 1);
    EXPECT_EQ(Occurrences(LogText(), "already done"), 0);
    // The log accumulates over runs, so the counts below are totals: none from the first run and
    // one of each message from the second.
    VrCadTopoDeseg(db_, param);
    EXPECT_EQ(
        Occurrences(LogText(), "VR - VrCadTopoDeseg: DesegVec set when DesegVec already done"), 1);
    EXPECT_EQ(
        Occurrences(LogText(), "VR - VrCadTopoDeseg: DesegArc set when DesegArc already done"), 1);

    // The flags left by the topological runs must not count as done for the spatial driver. Its
    // first run stays silent and only the second logs, giving one message of each kind.
    VrCadSpatialDeseg(db_, param);
    VrCadSpatialDeseg(db_, param);
    EXPECT_EQ(
        Occurrences(LogText(), "VR - VrCadSpatialDeseg: DesegVec set and DesegVec already done"),
        1);
    EXPECT_EQ(
        Occurrences(LogText(), "VR - VrCadSpatialDeseg: DesegArc set and DesegArc already done"),
        1);
    EXPECT_EQ(db_->objects, obj_) << "the spatial pass's empty object is removed again";

    // With both switches off the driver only logs a message and returns, unlike the wrong kind
    // below, which aborts.
    param->DesegVec = 0;
    param->DesegArc = 0;
    VrCadTopoDeseg(db_, param);
    EXPECT_EQ(Occurrences(LogText(), "VR - VrCadTopoDeseg: Neither DesegVec set nor DesegArc set"),
              1);
    param->kind = 2;
    // The macro catches the abort, so the parameter structure is still freed at the end.
    EXPECT_THROW(VrCadTopoDeseg(db_, param), VrAbort);
    EXPECT_EQ(Occurrences(LogText(), "Recognition parameter structure not of CAD type"), 1);
    vrFreeVrRecogParam(param);
}

}  // namespace
