/*
 * Allocates, frees and edits the records of the vector database. Creation goes through
 * AllocOrAbort, so a caller gets a block or an exception, and V_Free_record releases a record
 * together with the blocks it owns. A junction keeps references to other records: a node has two
 * fixed slots, while a blob has inline slots followed by a chain of continuation blocks. BlobSlot
 * hides that layout, and the functions that read, set, add, replace and remove references build on
 * it. Those functions keep a blob's refCount and the length of its chain in step. The last
 * functions classify line records and keep a link's owner slots packed.
 */
#include "vectorize/core/vrstruct.h"

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"

void vrForgetObject(VrObject* object);  // vrdbutil.cpp

namespace {

// A fatal allocation failure: logged at level 6 with code 6; should an installed
// callback return, the caller is still never handed a null block.
void* AllocOrAbort(std::size_t bytes, const char* message) {
    void* p = vrDbCalloc(1, bytes);
    if (!p) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, message, nullptr, 0);
        throw VrAbort(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, message);
    }
    return p;
}

// The slot of reference position i of a blob, or null when its block does not exist.
VrRecord** BlobSlot(VrRecord* blob, int i) {
    if (i < 0) return nullptr;
    if (i < VR_INLINE_REFS) return &blob->junc.refs[i];
    // From here i counts from the first slot of the chain, and each block passed takes
    // VR_CONTINUE_REFS off it. Position VR_INLINE_REFS + VR_CONTINUE_REFS + 2 thus skips one block
    // and lands on slot 2 of the second. The position is not compared with refCount, which lets
    // V_Add_topo_ref fill a slot before it is counted.
    i -= VR_INLINE_REFS;
    VrContinueBlock* block = blob->junc.cont;
    while (block && i >= VR_CONTINUE_REFS) {
        i -= VR_CONTINUE_REFS;
        block = block->next;
    }
    return block ? &block->refs[i] : nullptr;
}

// Continuation blocks for count references, rounded up: none for VR_INLINE_REFS, one for
// VR_INLINE_REFS + 1 up to VR_INLINE_REFS + VR_CONTINUE_REFS, two for one more.
int BlocksNeeded(int count) {
    return count <= VR_INLINE_REFS
               ? 0
               : (count - VR_INLINE_REFS + VR_CONTINUE_REFS - 1) / VR_CONTINUE_REFS;
}

}  // namespace

// ---- Creation and freeing --------------------------------------------------------------

VrDatabaseHandle* vrCreateVrDatabaseHandle() {
    return static_cast<VrDatabaseHandle*>(
        AllocOrAbort(sizeof(VrDatabaseHandle), "vrCreateVrDatabaseHandle() - out of memory"));
}

VrRecord* V_Create_record(std::uint16_t type) {
    auto* r =
        static_cast<VrRecord*>(AllocOrAbort(sizeof(VrRecord), "V_Create_record() - out of memory"));
    r->work = 0;
    // The type sits above VR_TYPE_SHIFT and is cut to four bits, so it cannot spill out of its
    // field; the bits below the shift start clear.
    r->type = static_cast<std::uint16_t>((type & 15u) << VR_TYPE_SHIFT);
    return r;
}

VrListLink* V_Create_listlink() {
    return static_cast<VrListLink*>(
        AllocOrAbort(sizeof(VrListLink), "V_Create_listlink() - out of memory"));
}

regres* V_Create_regres() {
    return static_cast<regres*>(AllocOrAbort(sizeof(regres), "V_Create_regres() - out of memory"));
}

// Frees this one block and nothing it points to, as a void pointer does not tell what the block
// holds. A record that owns other blocks has to go through V_Free_record.
void V_Free_block(void* block) { vrDbFree(block); }

// Frees what the record owns according to its current type, then the record itself. It does not
// unlink the record from its chain or from junctions that refer to it, so the caller must do that
// first or be dropping those as well.
void V_Free_record(VrRecord* record) {
    if (!record) return;
    switch (vrType(record)) {
        case VR_BLOB: {
            for (VrFillItem* f = record->junc.fill; f;) {
                VrFillItem* next = f->next;
                vrDbFree(f);
                f = next;
            }
            for (VrContinueBlock* b = record->junc.cont; b;) {
                VrContinueBlock* next = b->next;
                vrDbFree(b);
                b = next;
            }
            break;
        }
        case VR_LINK:
        case VR_LINK_ARCCAND:
        case VR_LINK_ARC:
        case VR_LINE:
        case VR_LINK_CIRCLE:
        case VR_LINE_ARCCAND:
        case VR_LINE_ARC:
        case VR_LINE_CIRCLE:
            // The regres belongs to its record and goes with it, so two records must not share
            // one.
            vrDbFree(record->link.reg);
            break;
        case VR_CURVE: {
            // A curve owns its two end lines, either of which may be null. They must not also hang
            // in an object's chain, or vrFreeVrDatabase would free them twice.
            V_Free_record(record->curve.startLine);
            V_Free_record(record->curve.endLine);
            for (VrPointBlock* b = record->curve.points; b;) {
                VrPointBlock* next = b->next;
                vrDbFree(b);
                b = next;
            }
            break;
        }
        case VR_OBJECT:
            // Called while the record is still allocated, because it is handed the object itself.
            vrForgetObject(record);
            break;
        default:
            break;
    }
    vrDbFree(record);
}

void vrFreeVrDatabase(VrDatabaseHandle* handle) {
    if (!handle) return;
    for (VrObject* o = handle->objects; o;) {
        VrObject* nextObject = o->next;
        // V_Free_record on an object does not free the chains on its heads, so they are emptied
        // here first. Each next pointer is read before its record is freed.
        for (VrRecord*& head : o->obj.heads) {
            for (VrRecord* r = head; r;) {
                VrRecord* next = r->next;
                V_Free_record(r);
                r = next;
            }
            head = nullptr;
        }
        V_Free_record(o);
        o = nextObject;
    }
    // The raster objects are released through the handle's own function; with none set they are
    // left alone.
    if (handle->rasterObjects && handle->freeRasterObjects)
        handle->freeRasterObjects(handle->rasterObjects);
    vrDbFree(handle);
}

VrDatabasePair* vrCreateVrDatabasePair() {
    return static_cast<VrDatabasePair*>(
        AllocOrAbort(sizeof(VrDatabasePair), "vrCreateVrDatabasePair() - out of memory"));
}

// Either half may be null, as vrFreeVrDatabase accepts that, but both must not be the same handle.
void vrFreeVrDatabasePair(VrDatabasePair* pair) {
    if (!pair) return;
    vrFreeVrDatabase(pair->first);
    vrFreeVrDatabase(pair->second);
    vrDbFree(pair);
}

// ---- Junction references -------------------------------------------------------------

VrRecord* V_Get_topo_ref(VrRecord* junction, std::int16_t position) {
    switch (vrType(junction)) {
        case VR_BLOB: {
            // Null past the end is an ordinary answer, not an error: ReplaceReferences walks a
            // blob until it gets one.
            if (position < 0 || position >= junction->junc.refCount) return nullptr;
            VrRecord** slot = BlobSlot(junction, position);
            return slot ? *slot : nullptr;
        }
        case VR_NODE:
            return position == 0 || position == 1 ? junction->junc.refs[position] : nullptr;
        default:
            Err_Rtn("Error: V_Get_topo_ref(): default case", VR_IERR_DATABASE);
    }
}

void V_Set_topo_ref(VrRecord* junction, std::int16_t position, VrRecord* ref) {
    switch (vrType(junction)) {
        case VR_BLOB: {
            // Only the slot has to exist; the position may equal refCount, and refCount is not
            // changed here.
            VrRecord** slot = BlobSlot(junction, position);
            if (!slot)
                Err_Rtn("Error: V_Set_topo_ref(): position too high in blob", VR_IERR_DATABASE);
            *slot = ref;
            return;
        }
        case VR_NODE:
            if (position != 0 && position != 1)
                Err_Rtn("Error: V_Set_topo_ref(): position too high in node", VR_IERR_DATABASE);
            junction->junc.refs[position] = ref;
            return;
        default:
            Err_Rtn("Error: V_Set_topo_ref(): default case", VR_IERR_DATABASE);
    }
}

void V_Expand_blob_record(VrRecord* blob) {
    auto* block = static_cast<VrContinueBlock*>(
        AllocOrAbort(sizeof(VrContinueBlock), "V_Expand_blob_record() - out of memory"));
    // The new block goes to the end, since a reference's position follows from the order of the
    // blocks. Its next is not set here, so the allocator must deliver it zeroed.
    VrContinueBlock** tail = &blob->junc.cont;
    while (*tail) tail = &(*tail)->next;
    *tail = block;
}

void V_Add_topo_ref(VrRecord* blob, VrRecord* ref) {
    if (vrType(blob) != VR_BLOB)
        Err_Rtn("Error: V_Add_topo_ref(): not a blob record", VR_IERR_DATABASE);
    const int n = blob->junc.refCount;
    // refCount is 16 bits wide and signed, so one more than 32767 could not be stored.
    if (n == INT16_MAX) Err_Rtn("Error: V_Add_topo_ref(): too many references", VR_IERR_DATABASE);
    const int beyond = n - VR_INLINE_REFS;
    // A block is added just when the existing slots are full: at beyond 0 for the first, at
    // VR_CONTINUE_REFS for the second. This holds only while the chain has no spare blocks, which
    // is why V_Remove_topo_references trims it. If the allocation throws, the blob is still
    // unchanged.
    if (beyond == 0 || (beyond > 0 && beyond % VR_CONTINUE_REFS == 0)) V_Expand_blob_record(blob);
    V_Set_topo_ref(blob, static_cast<std::int16_t>(n), ref);
    blob->junc.refCount = static_cast<std::int16_t>(n + 1);
}

namespace {

void ReplaceReferences(VrRecord* junction, VrRecord* oldRef, VrRecord* newRef, bool firstOnly,
                       const char* errorText) {
    switch (vrType(junction)) {
        case VR_BLOB:
            // The walk ends at the first null reference, be it past the count or stored in a slot.
            for (std::int16_t i = 0;; ++i) {
                VrRecord* r = V_Get_topo_ref(junction, i);
                if (!r) return;
                if (r == oldRef) {
                    V_Set_topo_ref(junction, i, newRef);
                    if (firstOnly) return;
                }
            }
        case VR_NODE:
            for (int i = 0; i < 2; ++i) {
                if (junction->junc.refs[i] == oldRef) {
                    junction->junc.refs[i] = newRef;
                    if (firstOnly) return;
                }
            }
            return;
        default:
            Err_Rtn(errorText, VR_IERR_DATABASE);
    }
}

}  // namespace

void V_Replace_topo_references(VrRecord* junction, VrRecord* oldRef, VrRecord* newRef) {
    ReplaceReferences(junction, oldRef, newRef, false,
                      "Error: V_Replace_topo_references(): default case");
}

void V_Replace_topo_reference_first(VrRecord* junction, VrRecord* oldRef, VrRecord* newRef) {
    ReplaceReferences(junction, oldRef, newRef, true,
                      "Error: V_Replace_topo_references(): default case");
}

// Removes every occurrence of ref and closes the gaps, keeping the order of the rest. With A B A C
// and ref A, the first pass leaves B A C and the second B C, so refCount drops from 4 to 2.
void V_Remove_topo_references(VrRecord* blob, VrRecord* ref) {
    if (vrType(blob) != VR_BLOB)
        Err_Rtn("Error: V_Remove_topo_references(): not a blob", VR_IERR_DATABASE);
    int count = blob->junc.refCount;
    bool removed = false;
    int i = 0;
    for (;;) {
        while (i < count) {
            VrRecord** slot = BlobSlot(blob, i);
            if (slot && *slot == ref) break;
            ++i;
        }
        if (i >= count) break;
        // The tail moves down one slot, across block borders where needed. Afterwards i stays put,
        // because the entry now at i has not been tested yet; this catches two equal neighbours.
        for (int j = i; j + 1 < count; ++j) {
            VrRecord** to = BlobSlot(blob, j);
            VrRecord** from = BlobSlot(blob, j + 1);
            *to = from ? *from : nullptr;
        }
        if (VrRecord** last = BlobSlot(blob, count - 1)) *last = nullptr;
        --count;
        removed = true;
    }
    if (!removed) return;
    // Blocks past the needed number are freed and the chain is cut at link. When the count falls
    // to VR_INLINE_REFS, keep is 0, link is still the blob's cont field, and the whole chain goes.
    const int keep = BlocksNeeded(count);
    VrContinueBlock** link = &blob->junc.cont;
    for (int k = 0; k < keep && *link; ++k) link = &(*link)->next;
    for (VrContinueBlock* b = *link; b;) {
        VrContinueBlock* next = b->next;
        vrDbFree(b);
        b = next;
    }
    *link = nullptr;
    blob->junc.refCount = static_cast<std::int16_t>(count);
}

// Converts in place, so pointers to the record stay valid. The two references are saved before the
// blob fields are reset and then put back at positions 0 and 1. The count becomes 2 even if one is
// null, and the next added reference takes position 2.
VrRecord* V_Node_to_blob(VrRecord* node) {
    VrRecord* ref0 = node->junc.refs[0];
    VrRecord* ref1 = node->junc.refs[1];
    V_Change_record_type(node, VR_BLOB);
    node->junc.mergeCount = 0;
    node->junc.fill = nullptr;
    for (VrRecord*& r : node->junc.refs) r = nullptr;
    node->junc.refs[0] = ref0;
    node->junc.refs[1] = ref1;
    node->junc.cont = nullptr;
    node->junc.refCount = 2;
    return node;
}

// Folds the record types into three classes. Arc candidates still count with the plain links and
// lines, not with the arcs and circles.
std::uint16_t V_Get_basic_line_type(const VrRecord* record) {
    switch (vrType(record)) {
        case VR_LINK:
        case VR_LINK_ARCCAND:
        case VR_LINE:
        case VR_LINE_ARCCAND:
            return 1;
        case VR_LINK_ARC:
        case VR_LINK_CIRCLE:
        case VR_LINE_ARC:
        case VR_LINE_CIRCLE:
            return 6;
        case VR_CURVE:
        case VR_POLYLINE:
        case VR_CROSSOVER:
        case VR_INTVEC:
            return 9;
        default:
            Err_Rtn("Error: V_Get_basic_line_type(): default case", VR_IERR_DATABASE);
    }
}

// ---- Owner slots ---------------------------------------------------------------------

int V_Has_owner(const VrRecord* link, const VrRecord* line) {
    // An extended link has its owner in slot 0 alone, so the other slots are not consulted.
    if (vrIsExtended(link)) return link->link.owners[0] == line ? 1 : 0;
    for (VrRecord* owner : link->link.owners) {
        if (!owner) break;
        if (owner == line) return 1;
    }
    return 0;
}

void V_Remove_owner(VrRecord* link, const VrRecord* line) {
    VrRecord** owners = link->link.owners;
    if (vrIsExtended(link)) {
        if (owners[0] == line) owners[0] = nullptr;
        return;
    }
    // Owners are packed from slot 0, and the first null ends the list. Removal keeps it so: taking
    // B from A B C moves C to slot 1 and clears slot 2. Without that, V_Has_owner would stop at
    // the gap and miss C.
    int filled = 0;
    while (filled < VR_OWNER_SLOTS && owners[filled]) ++filled;
    for (int i = 0; i < filled; ++i) {
        if (owners[i] != line) continue;
        for (int j = i; j + 1 < filled; ++j) owners[j] = owners[j + 1];
        owners[filled - 1] = nullptr;
        // When the last owner goes, the mark bits are cleared too, unless a polyOwner of a type
        // other than VR_LINESTYLE still holds the link. With filled at 2 or more another owner
        // remains and the marks stay.
        const VrRecord* poly = link->link.polyOwner;
        if (filled == 1 && (!poly || vrType(poly) == VR_LINESTYLE))
            link->type = static_cast<std::uint16_t>(link->type & ~VR_MARK_BITS);
        return;
    }
}
