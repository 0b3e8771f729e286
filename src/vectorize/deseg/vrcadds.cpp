/*
 * Runs the stages that join the broken lines and arcs of a drawing. The topological driver works
 * on each object by itself and joins at zero distance; the spatial one adds a new first object for
 * the joined records and searches across objects through a grid, up to a join distance. Two
 * smaller drivers refine ends and turn links at crossings into arcs. They steer the passes through
 * shared state (scan chain, current object, spatial tree, record marks), which must be set before
 * a pass and put back after it. Done flags in the database record the stages.
 */
#include "vectorize/deseg/vrcadds.h"

#include "platform/steptimes.h"
#include "vectorize/cleanup/vrclean.h"
#include "vectorize/cleanup/vrholes.h"
#include "vectorize/cleanup/vrpairs.h"
#include "vectorize/cleanup/vrrefine.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrarc3.h"
#include "vectorize/deseg/vrcombine.h"
#include "vectorize/deseg/vrdesega.h"
#include "vectorize/deseg/vrdesegv.h"
#include "vectorize/deseg/vrtree.h"
#include "vectorize/run/vrcadstages.h"

namespace {

// Angle codes run from 0 to 2147483647 for a whole turn, so 80 degrees is 2147483647 * 80 / 360 =
// 477218588. The right angle test leaves ten degrees either way.
constexpr std::int32_t kFullTurn = 2147483647;
constexpr std::int32_t kRightAngleLow = 477218588;   // 80 degrees
constexpr std::int32_t kRightAngleHigh = 596523235;  // 100 degrees
// Set on a junction's links while Neighbour_link_angles walks them. It must be clear on entry and
// is cleared on every reference before the function returns.
constexpr std::uint16_t kScratch = 0x0001;

void Log3(const char* message) {
    VR_ERROR_LOG(VR_LEVEL_WARNING, VR_ERR_INTERNAL, message, nullptr, 0);
}
void Log6(const char* message) {
    VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_INTERNAL, message, nullptr, 0);
}

// The driver's passes run with the first object as scan chain and current object; the
// caller's chain and current object come back afterwards, also when the pass aborts.
template <class F>
void RunOnFirstObject(VrDatabaseHandle* database, F&& pass) {
    if (!database->objects) return;
    struct Restore {
        // The members read the present state as restore is built, so it has to stand above the
        // V_Set calls.
        VrObject* scan = V_Get_root_object()->next;
        VrObject* current = V_Get_current_object();
        ~Restore() {
            V_Set_object_chain(scan);
            V_Set_current_object(current);
        }
    } restore;
    V_Set_object_chain(database->objects);
    V_Set_current_object(database->objects);
    pass();
}

// Straight links are joined before arcs. The 0 after the type mask is the join distance, where
// VrCadSpatialDeseg passes its own.
void TopoPass(const vrRecogParam* param, std::uint16_t elongation, std::uint16_t seedElongation) {
    Set_deseg_spread_limit(256);
    if (param->DesegVec)
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, elongation, seedElongation, 0);
    if (param->DesegArc) {
        Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, 0, elongation, seedElongation);
        Deseg_arcs(VR_LINK_ARCCAND, VR_MASK_LINKS, 0, elongation, seedElongation);
    }
}

// Good for the difference of two codes, which is at most one turn below zero: 10 - 280 degrees is
// -270 and becomes 90.
std::int32_t Wrap(std::int32_t a) { return a < 0 ? a + kFullTurn : a; }

bool RightAngle(std::int32_t d) { return kRightAngleLow < d && d < kRightAngleHigh; }

}  // namespace

// ---- Topological desegmentation --------------------------------------------------------

void VrCadTopoDeseg(VrDatabaseHandle* database, vrRecogParam* param, bool objectsDone) {
    if (param->kind != 1)
        Log6("VR - VrCadTopoDeseg: Recognition parameter structure not of CAD type");
    if (!param->DesegVec && !database->topoDesegVecDone && param->DesegArc)
        Log3("VR - VrCadTopoDeseg: Attempting to deseg arcs without desegmenting vectors");
    if (!param->DesegVec && !param->DesegArc)
        Log3("VR - VrCadTopoDeseg: Neither DesegVec set nor DesegArc set");
    if (database->topoDesegVecDone && param->DesegVec)
        Log3("VR - VrCadTopoDeseg: DesegVec set when DesegVec already done");
    if (database->topoDesegArcDone && param->DesegArc)
        Log3("VR - VrCadTopoDeseg: DesegArc set when DesegArc already done");
    // Set after the checks above, which need the flags as earlier runs left them, and before the
    // early return, so that a call with objectsDone still records the stage.
    if (param->DesegVec) database->topoDesegVecDone = 1;
    if (param->DesegArc) database->topoDesegArcDone = 1;
    if (objectsDone) return;
    for (VrObject* o = database->objects; o; o = o->next) VrCadTopoDesegObject(o, param);
}

void VrCadTopoDesegObject(VrObject* object, vrRecogParam* param) {
    vrDbRunOnObject(object, [param] {
        if (param->kind != 1)
            Log6("VR - VrCadTopoDesegObject: Recognition parameter structure not of CAD type");
        if (!param->DesegVec && !param->DesegArc)
            Log3(
                "VR - VrCadTopoDesegObject: Neither DesegVec nor DesegArc set in recognition "
                "parameter "
                "structure");
        Drop_corner_tip_spurs();
        // Two rounds with falling elongation limits, 10 and 3, then 2 and 1, so the stricter joins
        // are made before the looser ones.
        TopoPass(param, 10, 3);
        TopoPass(param, 2, 1);
        if (param->DesegArc && !param->DesegVec) Drop_line_owners();
        // Drop_line_owners finds its links by their marks, so these may be cleared only after it.
        // 14 has bits 1, 2 and 3 set, the three link types.
        V_Clear_record_marks(14);
        Merge_adjacent_blobs();
        Merge_link_pairs();
    });
}

void Drop_line_owners() {
    V_Begin_scan((1u << VR_LINK) | (1u << VR_LINK_ARCCAND), 0);
    while (VrRecord* r = V_Next_record()) {
        if (!vrIsMarked(r)) continue;
        VrRecord** owners = r->link.owners;
        // Owners are packed to the front because a reader stops at the first empty slot. A line
        // followed by an arc becomes the arc alone, with null behind it.
        int kept = 0;
        for (int i = 0; i < VR_OWNER_SLOTS && owners[i]; ++i)
            if (vrType(owners[i]) != VR_LINE) owners[kept++] = owners[i];
        for (int i = kept; i < VR_OWNER_SLOTS; ++i) owners[i] = nullptr;
        if (kept) r->type = static_cast<std::uint16_t>(r->type & ~VR_MARK_OWNED);
    }
    V_End_scan();
    V_Free_records_of_type(VR_LINE);
}

// ---- Spatial desegmentation --------------------------------------------------------------

void VrCadSpatialDeseg(VrDatabaseHandle* database, vrRecogParam* param) {
    if (param->kind != 1)
        Log6("VR - VrCadSpatialDeseg: Recognition parameter structure not of CAD type");
    if (!param->DesegVec && !param->DesegArc)
        Log3("VR - VrCadSpatialDeseg: Neither DesegVec nor DesegArc set");
    if (database->spatialDesegVecDone && param->DesegVec)
        Log3("VR - VrCadSpatialDeseg: DesegVec set and DesegVec already done");
    if (database->spatialDesegArcDone && param->DesegArc)
        Log3("VR - VrCadSpatialDeseg: DesegArc set and DesegArc already done");
    if (param->DesegVec) database->spatialDesegVecDone = 1;
    if (param->DesegArc) database->spatialDesegArcDone = 1;

    vq::StepTimer step("deseg.cleanup");
    vrDbCleanupObjects(database);

    struct Restore {
        VrObject* scan = V_Get_root_object()->next;
        VrObject* current = V_Get_current_object();
        VrTree* tree = nullptr;
        // Also runs when a pass aborts. The shared tree pointer is withdrawn before the tree goes,
        // so no later pass can reach freed memory through it.
        ~Restore() {
            if (tree) {
                Set_spatial_tree(nullptr);
                Tree_destroy(tree);
            }
            V_Set_object_chain(scan);
            V_Set_current_object(current);
        }
    } restore;
    // Joined records of every object go into one new object at the head of the chain.
    V_Set_object_chain(database->objects);
    VrObject* joined = V_Create_object();
    V_Set_current_object(joined);
    database->objects = joined;

    step.Next("deseg.grid");
    // The grid spans the whole drawing, not one object, so records of different objects can be
    // found near each other.
    restore.tree = Build_cad_grid(database->minx, database->miny, database->maxx, database->maxy);
    Set_spatial_tree(restore.tree);

    const std::int16_t w = param->joinDistance;
    const auto distance = static_cast<std::uint16_t>(w);
    Set_deseg_spread_limit(256);
    step.Next("deseg.vectors");
    if (param->DesegVec) Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, distance, 20, 5, 0);
    step.Next("deseg.arcs");
    if (param->DesegArc) {
        Deseg_arcs(VR_LINK_ARC, VR_MASK_LINKS, distance, 20, 5);
        Deseg_arcs(VR_LINK_ARCCAND, VR_MASK_LINKS, distance, 20, 5);
        step.Next("deseg.threelink");
        if (w > 0) {
            Find_three_link_arcs(distance, 20, 5);
            // The three-link pass leaves the records its combinations absorbed in place;
            // the marks are cleared next, after which nothing would tell them from live
            // links still naming their survivor as owner.
            Purge_combined_records(14);
        }
    }
    step.Next("deseg.end");
    V_Clear_record_marks(14);
    Set_spatial_tree(nullptr);
    Tree_destroy(restore.tree);
    // Keeps restore from destroying the tree a second time.
    restore.tree = nullptr;

    // Nothing was joined into the new object. The scan chain is moved on before the object is
    // removed, so that it does not point at a deleted one.
    if (vrVrObjectEmpty(database->objects)) {
        V_Set_object_chain(database->objects->next);
        vrDbRemoveFirstObject(database);
    }
}

// ---- End refinement and crossing links ------------------------------------------------------

void vrCadRefineEnds(VrDatabaseHandle* database, vrRecogParam* param) {
    if (!param->refinement) return;
    database->refinementDone = 1;
    RunOnFirstObject(database, [] { Refine_junction_shapes(); });
}

void vrCadFindCrossovers(VrDatabaseHandle* database, vrRecogParam*) {
    database->crossoversDone = 1;
    RunOnFirstObject(database, [] { Retype_crossing_links(); });
}

void Retype_crossing_links() {
    V_Begin_scan(vrTypeMask(VR_LINK_ARCCAND), 1);
    while (VrRecord* r = V_Next_record())
        if (Is_crossing_link(r)) V_Change_record_type(r, VR_LINK_ARC);
    V_End_scan();
}

int Is_crossing_link(VrRecord* link) {
    VrRecord *ccw = nullptr, *cw = nullptr;
    std::int32_t b1 = 0, d1 = 0, b2 = 0, d2 = 0;
    if (!link->link.start || !link->link.end) return 0;
    if (!Neighbour_link_angles(link, link->link.start, &ccw, &cw, &b1, &d1)) return 0;
    if (!Neighbour_link_angles(link, link->link.end, &ccw, &cw, &b2, &d2)) return 0;
    // The counter-clockwise neighbour at one end is set against the clockwise one at the other,
    // both ways round; one right angle is enough.
    const std::int32_t diff1 = Wrap(b2 - d1);
    const std::int32_t diff2 = Wrap(d2 - b1);
    return RightAngle(diff1) || RightAngle(diff2) ? 1 : 0;
}

// Each link line's direction is measured as a turn from the direction towards the circle centre of
// the given link; the smallest turn gives ccwLink, the greatest cwLink. With the centre at 350
// degrees and link lines at 10 and 200, the turns are 20 and 210. A single link line fills both.
int Neighbour_link_angles(VrRecord* link, VrRecord* junction, VrRecord** ccwLink, VrRecord** cwLink,
                          std::int32_t* ccwAngle, std::int32_t* cwAngle) {
    const std::int32_t jx = junction->junc.cx, jy = junction->junc.cy;
    // A link (type 2) keeps circle geometry: its first fitted pair is the centre.
    const std::int32_t a = Angle_to_int(jx, jy, link->link.cx, link->link.cy);
    bool found = false;
    std::int32_t best = 0, worst = 0;
    for (std::int16_t i = 0;; ++i) {
        VrRecord* r = V_Get_topo_ref(junction, i);
        if (!r) break;
        if (vrType(r) != VR_LINK) continue;
        const VrLinkBody& l = r->link;
        const bool toEnd = (r->type & kScratch) || l.start == junction;
        r->type = static_cast<std::uint16_t>(r->type | kScratch);
        const std::int32_t fx = toEnd ? l.x2 : l.x1, fy = toEnd ? l.y2 : l.y1;
        const std::int32_t h = Angle_to_int(jx, jy, fx, fy);
        const std::int32_t off = Wrap(h - a);
        if (!found || off < best) {
            best = off;
            *ccwLink = r;
            *ccwAngle = h;
        }
        if (!found || off > worst) {
            worst = off;
            *cwLink = r;
            *cwAngle = h;
        }
        found = true;
    }
    for (std::int16_t i = 0;; ++i) {
        VrRecord* r = V_Get_topo_ref(junction, i);
        if (!r) break;
        r->type = static_cast<std::uint16_t>(r->type & ~kScratch);
    }
    // Without a link line the four outputs are left as the caller set them.
    return found ? 1 : 0;
}
