/*
 * Turns a vectorized CAD database into its final line work. The post-processing makes the
 * database's object list the current scan chain, and its steps then work on that chain without
 * being handed the database, so nothing in between may switch the chain. Owner resolution or
 * alignment promotion comes first, and the choice by owner mark comes last. Separately, one object
 * can take hole filling and then desegmentation by itself, before it joins a database.
 */
#include "vectorize/run/vrcadstages.h"

#include "platform/steptimes.h"
#include "vectorize/cleanup/vrholes.h"
#include "vectorize/cleanup/vrrefine.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrcadds.h"
#include "vectorize/deseg/vrdesega.h"
#include "vectorize/deseg/vrdesegv.h"
#include "vectorize/deseg/vrlocread.h"
#include "vectorize/deseg/vrtree.h"
#include "vectorize/junction/vrextint.h"
#include "vectorize/junction/vrjfillet.h"
#include "vectorize/junction/vrjunct.h"
#include "vectorize/junction/vrring.h"

void vrProcessJunctionsBody() { vrProcessJunctionsBodyImpl(); }

// A null parameter block gives false, as does a kind other than 1; beyond that, one of the two
// desegmentation switches is enough.
bool vrCadObjectPassesApply(const vrRecogParam* param) {
    return param && param->kind == 1 && (param->DesegVec || param->DesegArc);
}

void vrCadObjectPasses(VrObject* object, vrRecogParam* param) {
    vrDbRunOnObject(object, vrFillHolesPass);
    VrCadTopoDesegObject(object, param);
}

VrDatabaseHandle* r2vPostProcess(VrDatabaseHandle* database, double orthoTolerance,
                                 int orthoUseWidth, double gridTolerance, int gridUseWidth,
                                 int composedSegments, int promoteAlignments,
                                 int junctionProcessing, G_PGON* rectifyInfo, int rectify,
                                 int dashPatterns) {
    V_Set_object_chain(database->objects);
    V_Set_current_object(database->objects);
    // These passes only edit the objects' lists, scanning them a few dozen times over.
    const VrChainIndex index;
    vq::StepTimer step("post.owners");
    if (promoteAlignments)
        r2vPromoteAlignments(dashPatterns);
    else
        V_Resolve_link_owners();
    step.Next("post.extended");
    // The flag on the database keeps coordinates that are already extended from being converted a
    // second time.
    if (!database->extendedInteger) {
        V_Convert_to_extended_integer();
        database->extendedInteger = 1;
    }
    step.Next("post.rings");
    // With junctionProcessing off, the ring, fillet and junction steps are skipped and
    // junctionsDone keeps its value.
    if (junctionProcessing && promoteAlignments) Close_small_rings();
    step.Next("post.orthosnap");
    r2vOrthoSnap(orthoTolerance, orthoUseWidth, gridTolerance, gridUseWidth, rectifyInfo, rectify);
    step.Next("post.fillets");
    if (junctionProcessing) Place_fillets_at_tangents();
    step.Next("post.snaparcs");
    r2vSnapArcsToLines();
    step.Next("post.junctions");
    if (junctionProcessing) {
        vrProcessJunctionsBody();
        database->junctionsDone = 1;
    }
    step.Next("post.composed");
    r2vComposedSegments(composedSegments);
    return database;
}

void r2vComposedSegments(int composedSegments) {
    V_Begin_scan(VR_MASK_LINKS_AND_LINES, 0);
    // Comparing against a bool lets any nonzero switch count as on: with 3 the marked records go,
    // with 0 the unmarked ones.
    while (VrRecord* r = V_Next_record())
        if (vrIsMarked(r) == (composedSegments != 0)) V_Delete_record(r);
    V_End_scan();
    V_Retype_records(VR_LINK_ARCCAND, VR_LINK);
    V_Retype_records(VR_LINE, VR_LINK);
    V_Retype_records(VR_LINE_ARCCAND, VR_LINK);
    V_Retype_records(VR_LINE_ARC, VR_LINK_ARC);
    V_Retype_records(VR_LINE_CIRCLE, VR_LINK_CIRCLE);
}
