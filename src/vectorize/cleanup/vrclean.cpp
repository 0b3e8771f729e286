/*
 * Rewrites the record graph so that owners take the place of the links they own. The blob and node
 * scans switch junction references over to the owners and drop junctions left inside a single
 * line, and the crossover scan does the switch at the ends of each intvec. Only then are marked
 * links deleted, since a junction must let go of a link before it disappears.
 */
#include "vectorize/cleanup/vrclean.h"

#include "vectorize/core/vrdbutil.h"

namespace {

bool HasLinkBody(const VrRecord* r) {
    const unsigned t = vrType(r);
    return vrIsLinkOrLineType(t) || t == VR_INTVEC;
}

bool HasPolylineOwner(const VrRecord* r) {
    const VrRecord* owner = r->link.polyOwner;
    return owner && vrType(owner) != VR_LINESTYLE;
}

void Reset(VrRecord* r) {
    r->work = 0;
    r->type = static_cast<std::uint16_t>(r->type & VR_TYPE_BITS);
}

// The first owner takes the link's own slot and the rest go to the end, past count, so added
// references are not visited again. A blob with two references, one to a link owned by A, B and C,
// ends with four: A in the old slot, B at 2, C at 3.
void ExpandOwnerReferences(VrRecord* junction) {
    const bool blob = vrType(junction) == VR_BLOB;
    const int count = blob ? junction->junc.refCount : 2;
    int i = count;
    for (int j = 0; j < count; ++j) {
        VrRecord* r = V_Get_topo_ref(junction, static_cast<std::int16_t>(j));
        if (!r || !HasLinkBody(r) || !r->link.owners[0]) continue;
        VrRecord* owners[VR_OWNER_SLOTS];
        for (int k = 0; k < VR_OWNER_SLOTS; ++k) owners[k] = r->link.owners[k];
        V_Set_topo_ref(junction, static_cast<std::int16_t>(j), owners[0]);
        for (int k = 1; k < VR_OWNER_SLOTS && owners[k]; ++k) {
            // Slot i is the first of a new continuation record here, so the blob must grow before
            // the reference is stored.
            if (blob && (i == VR_INLINE_REFS ||
                         (i > VR_INLINE_REFS && (i - VR_INLINE_REFS) % VR_CONTINUE_REFS == 0)))
                V_Expand_blob_record(junction);
            V_Set_topo_ref(junction, static_cast<std::int16_t>(i), owners[k]);
            ++i;
            if (blob) junction->junc.refCount = static_cast<std::int16_t>(i);
        }
    }
}

// True when the junction was deleted.
bool RemoveIfInterior(VrRecord* junction) {
    const bool node = vrType(junction) == VR_NODE;
    if (!node && (junction->junc.refCount != 2 || junction->junc.fill)) return false;
    VrRecord* r = junction->junc.refs[0];
    if (!r || r != junction->junc.refs[1]) return false;
    const unsigned t = vrType(r);
    bool remove = false;
    if (t == VR_LINE || t == VR_LINE_ARCCAND || t == VR_LINE_ARC)
        remove = true;
    else if (t == VR_LINE_CIRCLE)
        remove = r->link.start != junction && r->link.end != junction;
    if (remove) V_Delete_record(junction);
    return remove;
}

// A second owner needs a third reference, and a node has just two, so it must become a blob before
// the expansion.
void NodeToBlobWhenNeeded(VrRecord* node) {
    for (const VrRecord* r : {node->junc.refs[0], node->junc.refs[1]}) {
        if (r && vrType(r) != VR_CURVE && HasLinkBody(r) && r->link.owners[1]) {
            V_Node_to_blob(node);
            return;
        }
    }
}

}  // namespace

void V_Cleanup_topology() {
    V_Begin_scan(VR_MASK_BLOBS, 0);
    while (VrRecord* r = V_Next_record()) {
        Reset(r);
        ExpandOwnerReferences(r);
        RemoveIfInterior(r);
    }
    V_Begin_scan(VR_MASK_NODES, 0);
    while (VrRecord* r = V_Next_record()) {
        Reset(r);
        NodeToBlobWhenNeeded(r);
        ExpandOwnerReferences(r);
        RemoveIfInterior(r);
    }
    V_Begin_scan(VR_MASK_CROSSOVERS, 0);
    while (VrRecord* r = V_Next_record()) {
        Reset(r);
        if (VrRecord* intvec = r->cross.intvec) {
            if (intvec->link.start) ExpandOwnerReferences(intvec->link.start);
            if (intvec->link.end) ExpandOwnerReferences(intvec->link.end);
        }
    }
    V_Begin_scan(VR_MASK_LINKS_AND_CURVES, 0);
    while (VrRecord* r = V_Next_record()) {
        // A marked link that a polyline still holds survives and keeps its mark.
        if (vrIsMarked(r) && !HasPolylineOwner(r)) {
            V_Delete_record(r);
        } else {
            r->work = 0;
            r->type = static_cast<std::uint16_t>(r->type & (VR_TYPE_BITS | VR_MARK_BITS));
        }
    }
    // Retyping comes last because RemoveIfInterior recognises a line by its line type.
    V_Reset_and_retype(VR_LINE, VR_LINK);
    V_Reset_and_retype(VR_LINE_ARCCAND, VR_LINK_ARCCAND);
    V_Reset_and_retype(VR_LINE_ARC, VR_LINK_ARC);
    V_Reset_and_retype(VR_LINE_CIRCLE, VR_LINK_CIRCLE);
}

void V_Reset_and_retype(std::uint16_t type, std::uint16_t newType) {
    // The low four bits pick the list: type 3 gives mask 8.
    V_Begin_scan(static_cast<std::uint16_t>(1u << (type & 15u)), 0);
    while (VrRecord* r = V_Next_record()) {
        r->work = 0;
        std::uint16_t keep = VR_TYPE_BITS | VR_MARK_BITS;
        if (!HasPolylineOwner(r)) keep = VR_TYPE_BITS;
        r->type = static_cast<std::uint16_t>(r->type & keep);
    }
    V_End_scan();
    V_Retype_records(type, newType);
}

void vrDbCleanupObjects(VrDatabaseHandle* handle) {
    vrDbRunOnEachObject(handle, V_Cleanup_topology);
}
