/*
 * Walks the current object chain of the vector record database and prints a line for each broken
 * rule it finds, and also dumps the records as hexadecimal words. A check runs in four groups,
 * from the bare list pointers to the references between records, and stops after the first group
 * that finds something, because later groups follow pointers that earlier ones have tested.
 * Findings reach the entry point only through the run state's consistent flag, which Report
 * clears. The level kept in the same state switches single checks on or off. Scans keep their own
 * position, so a check leaves a scan in progress where it was.
 */
#include "vectorize/core/vrcheck.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrdebug.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrrunstate.h"

namespace {

constexpr std::int64_t kPlainMax = 65535;
// The product is formed in 64 bits, and the 32-bit coordinates are widened when compared with it.
constexpr std::int64_t kExtendedMax = std::int64_t{65535} * VR_EXT_UNIT;
constexpr int kTooManyLevel = 214;
// The level of a database whose junctions are processed (DBG_vr_data_consistent).
constexpr int kJunctionsDoneLevel = 351;

VrCheckState& Check() { return vrRunState().check; }

// The addresses go through printf's variable arguments, where nothing converts them, so each must
// already have the type that 0x%lx expects.
unsigned long A(const void* p) {
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p));
}

template <class... Args>
void Report(const char* format, Args... args) {
    // The compiler cannot match the arguments to a format passed in like this, so every caller
    // must keep the two in step. The flush puts a finding out before the next check follows a
    // pointer that may be broken.
    std::printf(format, args...);
    std::fflush(stdout);
    // The flag is only ever cleared here; DBG_Check_database sets it again before each group.
    Check().consistent = false;
}

bool IsJunction(const VrRecord* r) { return vrType(r) == VR_BLOB || vrType(r) == VR_NODE; }

// Position i of a junction without the count limit: the slot or null when its block is
// missing; `missing` tells the two apart.
VrRecord* RawRef(const VrRecord* blob, int i, bool* missing) {
    *missing = false;
    // Positions run through the inline slots first and then block by block. For example, i =
    // VR_INLINE_REFS + VR_CONTINUE_REFS becomes VR_CONTINUE_REFS after the subtraction, passes one
    // block in the loop and ends at slot 0 of the second block.
    if (i < VR_INLINE_REFS) return blob->junc.refs[i];
    i -= VR_INLINE_REFS;
    const VrContinueBlock* b = blob->junc.cont;
    while (b && i >= VR_CONTINUE_REFS) {
        i -= VR_CONTINUE_REFS;
        b = b->next;
    }
    if (!b) {
        *missing = true;
        return nullptr;
    }
    return b->refs[i];
}

// A node has exactly two slots and its count field is not consulted; a blob carries its own count.
int RefCount(const VrRecord* junction) {
    return vrType(junction) == VR_NODE ? 2 : junction->junc.refCount;
}

// A missing block reads as null here, so Occurrences does not count it for a record that is not
// null. Callers that must tell the two apart use RawRef.
VrRecord* RefAt(const VrRecord* junction, int i) {
    if (vrType(junction) == VR_NODE) return i < 2 ? junction->junc.refs[i] : nullptr;
    bool missing;
    return RawRef(junction, i, &missing);
}

// Occurrences of r among the junction's references.
int Occurrences(const VrRecord* junction, const VrRecord* r) {
    int k = 0;
    const int c = RefCount(junction);
    for (int i = 0; i < c; ++i)
        if (RefAt(junction, i) == r) ++k;
    return k;
}

// RecordChecks and CheckOwner call each other. The recursion ends after one step, because
// CheckOwner passes on only line types, and RecordChecks follows owners only from link types.
void RecordChecks(const VrRecord* r);

void CheckWidth(const VrRecord* r, std::uint16_t width) {
    if (width < 10)
        Report("DBG: record 0x%lx has invalid width 0x%lx\n", A(r),
               static_cast<unsigned long>(width));
}

void CheckEndsAsCurve(const VrRecord* r) {
    // The width is tested on every record, the coordinates only on extended ones; plain records
    // leave at the next line.
    CheckWidth(r, r->link.width);
    if (!vrIsExtended(r)) return;
    const VrLinkBody& l = r->link;
    auto bad = [](std::int32_t v) { return v < 0 || v > kExtendedMax; };
    // Going through the unsigned 32-bit type keeps a negative value at eight digits: -1 prints as
    // 0xffffffff, where a direct cast to a 64-bit long would fill sixteen digits.
    auto hex = [](std::int32_t v) {
        return static_cast<unsigned long>(static_cast<std::uint32_t>(v));
    };
    if (bad(l.x1)) Report("DBG: record 0x%lx has invalid start x 0x%lx\n", A(r), hex(l.x1));
    if (bad(l.y1)) Report("DBG: record 0x%lx has invalid start y 0x%lx\n", A(r), hex(l.y1));
    if (bad(l.x2)) Report("DBG: record 0x%lx has invalid end x 0x%lx\n", A(r), hex(l.x2));
    if (bad(l.y2)) Report("DBG: record 0x%lx has invalid end y 0x%lx\n", A(r), hex(l.y2));
}

void CheckAsLine(const VrRecord* r) {
    // A line without regres data passes; when there is some, its count may be at most 65535.
    const regres* reg = r->link.reg;
    if (reg && reg->n > 65535u) Report("DBG: record 0x%lx has invalid regres data\n", A(r));
    CheckEndsAsCurve(r);
}

void CheckOwner(const VrRecord* link, const VrRecord* owner) {
    const unsigned t = vrType(owner);
    if (t != VR_LINE && t != VR_LINE_ARCCAND && t != VR_LINE_ARC && t != VR_LINE_CIRCLE) {
        Report("DBG: line 0x%lx has owner 0x%lx of wrong type\n", A(link), A(owner));
        return;  // its fields are not a line's
    }
    RecordChecks(owner);
}

// Tests the fields of one record by its own type, whatever list it was found in. It follows owners
// but no junctions or references, so it can be called from any group without running through the
// whole database. Types without a case pass untested.
void RecordChecks(const VrRecord* r) {
    switch (vrType(r)) {
        case VR_BLOB:
        case VR_NODE: {
            const VrJunctionBody& j = r->junc;
            CheckWidth(r, j.width);
            // The limit follows the record's own extended flag. On a plain record a center of
            // 65535 passes, while 65536 and -1 are reported.
            const std::int64_t max = vrIsExtended(r) ? kExtendedMax : kPlainMax;
            if (j.cx < 0 || j.cx > max)
                Report("DBG: record 0x%lx has invalid center x 0x%lx\n", A(r),
                       static_cast<unsigned long>(static_cast<std::uint32_t>(j.cx)));
            if (j.cy < 0 || j.cy > max)
                Report("DBG: record 0x%lx has invalid center y 0x%lx\n", A(r),
                       static_cast<unsigned long>(static_cast<std::uint32_t>(j.cy)));
            return;
        }
        case VR_LINK:
        case VR_LINK_ARCCAND:
        case VR_LINK_ARC:
        case VR_LINK_CIRCLE: {
            const VrLinkBody& l = r->link;
            // An extended link has only its first owner slot looked at; a plain one has the whole
            // array walked.
            if (vrIsExtended(r)) {
                if (l.owners[0]) CheckOwner(r, l.owners[0]);
            } else {
                // Owners must fill the slots from the front. Slots holding a, null, b give one
                // report on reaching b, while nulls after the last owner are fine. Clearing the
                // flag after a report keeps further owners behind the same gap from being reported
                // again.
                bool gap = false;
                for (const VrRecord* owner : l.owners) {
                    if (!owner) {
                        gap = true;
                        continue;
                    }
                    if (gap) {
                        Report("DBG: line 0x%lx has NULL owner\n", A(r));
                        gap = false;
                    }
                    CheckOwner(r, owner);
                }
            }
            CheckWidth(r, l.width);
            CheckAsLine(r);
            return;
        }
        case VR_LINE:
        case VR_LINE_ARCCAND:
        case VR_LINE_ARC:
        case VR_LINE_CIRCLE:
            CheckAsLine(r);
            return;
        case VR_CURVE:
        case VR_POLYLINE:
            CheckEndsAsCurve(r);
            return;
        default:
            return;
    }
}

// A scan of the checker's own, over the chain that starts at the current head.
struct Scan {
    // The state is separate from the context's scan, so V_Begin_scan and V_Next_record users are
    // not disturbed. Marked records are visited too, because skipMarked is false.
    VrScanState state;
    explicit Scan(std::uint16_t mask) { vrScanBegin(state, V_Get_root_object(), mask, false); }
    VrRecord* Next() { return vrScanNext(state, V_Get_root_object()); }
    // The list being read, which can differ from the type stored in the record it returned;
    // CheckRecords compares the two.
    unsigned ListType() const { return state.type; }
};

void CheckChains() {
    // The first object must have a null prev, not a pointer to the root. The walk also ends on a
    // chain that loops: the record where the loop closes is reached from a second predecessor, so
    // its prev cannot match both times. The other groups have no such stop, which is why this
    // group comes first.
    const VrObject* before = nullptr;
    for (const VrObject* o = V_Get_root_object()->next; o; before = o, o = o->next) {
        if (o->prev != before) {
            Report("DBG: object 0x%lx does not point to previous object 0x%lx\n", A(o), A(before));
            return;
        }
        for (const VrRecord* head : o->obj.heads) {
            const VrRecord* prev = nullptr;
            for (const VrRecord* r = head; r; prev = r, r = r->next) {
                if (r->prev != prev) {
                    Report("DBG: element 0x%lx does not point to previous element 0x%lx\n", A(r),
                           A(prev));
                    return;
                }
            }
        }
    }
}

// Tests one reference from the junction's side: it must not be null, its type must be one a
// junction may hold, and then its own fields must pass. Type 13 is accepted from a blob but not
// from a node. The number printed is the position counted from zero.
void ReferenceCheck(const VrRecord* junction, const VrRecord* ref, int i) {
    if (!ref) {
        Report("DBG: junction 0x%lx points to null link #%d\n", A(junction), i);
        return;
    }
    const unsigned t = vrType(ref);
    const bool ok =
        (t >= 1 && t <= 8) || t == 10 || t == 14 || (t == 13 && vrType(junction) == VR_BLOB);
    if (!ok) {
        Report("DBG: junction 0x%lx points to link 0x%lx #%d of wrong type\n", A(junction), A(ref),
               i);
        return;
    }
    // Reached only with an accepted type, since the type decides which fields are read.
    RecordChecks(ref);
}

// Compares the blob's count with its storage in three steps: every position below the count must
// have a slot, the slots left over must be null, and no block may follow the last one needed.
void CheckBlobReferences(const VrRecord* blob) {
    const int c = blob->junc.refCount;
    // The division rounds up: one reference beyond the inline slots needs one block, and
    // VR_CONTINUE_REFS + 1 beyond them need two.
    const int needed =
        c <= VR_INLINE_REFS ? 0 : (c - VR_INLINE_REFS + VR_CONTINUE_REFS - 1) / VR_CONTINUE_REFS;
    for (int i = 0; i < c; ++i) {
        bool missing;
        VrRecord* ref = RawRef(blob, i, &missing);
        // A missing block ends the check, since every later position would be missing as well; a
        // null in an existing slot is reported by ReferenceCheck and the loop goes on.
        if (missing) {
            Report("DBG: blob 0x%lx has insufficient continue records\n", A(blob));
            return;
        }
        ReferenceCheck(blob, ref, i);
    }
    // Slots after the last reference, up to the end of the inline slots or the last block.
    const int end = VR_INLINE_REFS + VR_CONTINUE_REFS * needed;
    // A negative count starts at slot 0, so all inline slots are then expected to be null.
    for (int i = c < 0 ? 0 : c; i < end; ++i) {
        bool missing;
        VrRecord* ref = RawRef(blob, i, &missing);
        if (missing) break;
        if (ref) Report("DBG: blob 0x%lx has too many links 0x%lx\n", A(blob), A(ref));
    }
    const VrContinueBlock* b = blob->junc.cont;
    // Steps over the blocks the count accounts for; whatever is still linked after them is
    // surplus.
    for (int k = 0; k < needed && b; ++k) b = b->next;
    if (b) Report("DBG: blob 0x%lx has too many continue records 0x%lx\n", A(blob), A(b));
}

void CheckJunctions() {
    Scan blobs(VR_MASK_BLOBS);
    while (VrRecord* r = blobs.Next()) {
        if (vrType(r) != VR_BLOB) Report("DBG: record 0x%lx in blob chain has wrong type\n", A(r));
        RecordChecks(r);
        // The count and the continue blocks have a meaning only in a blob, so a record of another
        // type in this list gets no reference check.
        if (vrType(r) == VR_BLOB) CheckBlobReferences(r);
    }
    Scan nodes(VR_MASK_NODES);
    while (VrRecord* r = nodes.Next()) {
        if (vrType(r) != VR_NODE) Report("DBG: record 0x%lx in node chain has wrong type\n", A(r));
        RecordChecks(r);
        for (int i = 0; i < 2; ++i) ReferenceCheck(r, r->junc.refs[i], i);
    }
}

bool EndsAt(const VrRecord* r, const VrRecord* junction) {
    return r->link.start == junction || r->link.end == junction;
}

void BlobBackReferences(const VrRecord* blob) {
    const int c = blob->junc.refCount;
    for (int i = 0; i < c; ++i) {
        bool missing;
        const VrRecord* p = RawRef(blob, i, &missing);
        // Missing blocks are for CheckBlobReferences to report, and null references for
        // ReferenceCheck; here they are only passed over.
        if (missing) return;
        if (!p) continue;
        // Each distinct record is judged once, at its first position. With references p, q, p the
        // first p is counted as 2 and the third position is skipped.
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j) seen = RawRef(blob, j, &missing) == p;
        if (seen) continue;
        // The count decides what is asked. A crossover must occur exactly twice and name this blob
        // as its junction. Any other record that occurs an odd number of times must start or end
        // here, while an even number passes without a look at its ends.
        const int k = Occurrences(blob, p);
        if (vrType(p) == VR_CROSSOVER) {
            if (k != 2)
                Report("DBG: junction 0x%lx points to crossover 0x%lx an invalid nr of times\n",
                       A(blob), A(p));
            if (p->cross.junction != blob)
                Report("DBG: crossover 0x%lx does not point back to junction 0x%lx\n", A(p),
                       A(blob));
        } else if (k % 2 == 1 && !EndsAt(p, blob)) {
            Report("DBG: link 0x%lx does not point back to junction 0x%lx\n", A(p), A(blob));
        }
    }
}

void NodeBackReferences(const VrRecord* node) {
    const VrRecord* a = node->junc.refs[0];
    const VrRecord* b = node->junc.refs[1];
    // The same record in both slots is an even count and passes, as it does in BlobBackReferences.
    if (a == b) return;
    for (const VrRecord* p : {a, b})
        if (p && !EndsAt(p, node))
            Report("DBG: link 0x%lx does not point back to junction 0x%lx\n", A(p), A(node));
}

void CheckBackReferences() {
    Scan blobs(VR_MASK_BLOBS);
    while (VrRecord* r = blobs.Next()) BlobBackReferences(r);
    Scan nodes(VR_MASK_NODES);
    while (VrRecord* r = nodes.Next()) NodeBackReferences(r);
}

// One end of a link or line; false when the junction is not usable.
bool CheckEndJunction(const VrRecord* r, const VrRecord* j, bool start) {
    if (!j) {
        Report(start ? "DBG: link 0x%lx points to null start junction\n"
                     : "DBG: link 0x%lx points to null end junction\n",
               A(r));
        return false;
    }
    if (!IsJunction(j)) {
        Report(start ? "DBG: link 0x%lx points to start junction 0x%lx of wrong type\n"
                     : "DBG: link 0x%lx points to end junction 0x%lx of wrong type\n",
               A(r), A(j));
        return false;
    }
    // The type has been tested above, so the center and width read here are really a junction's.
    RecordChecks(j);
    return true;
}

void CheckLinkJunctions(const VrRecord* r) {
    const VrRecord* s = r->link.start;
    const VrRecord* e = r->link.end;
    // Both ends are tested before either result is used, so one call can report both.
    const bool sOk = CheckEndJunction(r, s, true);
    const bool eOk = CheckEndJunction(r, e, false);
    const unsigned t = vrType(r);
    // Links of these types must also be found among the references of their junctions; for the
    // rest the ends alone are tested.
    const bool referenced = t == 1 || t == 2 || t == 3 || t == 4 || t == 6;
    if (!referenced || !sOk || !eOk) return;
    // Once junctions are processed, two junctions that a link of no length joins are
    // one place: they should have been merged, and the link dropped.
    if (Check().level >= kJunctionsDoneLevel && s != e && r->link.x1 == r->link.x2 &&
        r->link.y1 == r->link.y2 && t != VR_CURVE)
        Report("DBG: link 0x%lx of no length joins junctions 0x%lx and 0x%lx\n", A(r), A(s), A(e));
    // DBG_vr_data_consistent passes 350 or 351, so surplus references are reported only to direct
    // callers of DBG_Check_database with a level up to 214.
    const bool strict = Check().level <= kTooManyLevel;
    // A link that starts and ends at one junction has to be listed there twice, once for each end:
    // one occurrence is always reported, three only at the strict levels.
    if (s == e) {
        const int k = Occurrences(s, r);
        if (k < 2)
            Report("DBG: junction 0x%lx does not point to link 0x%lx enough times\n", A(s), A(r));
        else if (strict && k > 2)
            Report("DBG: junction 0x%lx points to link 0x%lx too many times\n", A(s), A(r));
        return;
    }
    // With two different junctions each lists the link once; a second occurrence counts as too
    // many at the strict levels.
    for (const VrRecord* j : {s, e}) {
        const int k = Occurrences(j, r);
        if (k == 0)
            Report("DBG: junction 0x%lx does not point back to link 0x%lx\n", A(j), A(r));
        else if (strict && k > 1)
            Report("DBG: junction 0x%lx points to link 0x%lx too many times\n", A(j), A(r));
    }
}

// The node at one end of the intvec must hold both the intvec and the crossing link of that side,
// in either order. The last argument only selects the wording of the messages.
void CheckCrossoverNode(const VrRecord* intvec, const VrRecord* node, const VrRecord* link,
                        bool first) {
    if (!node) {
        Report(first ? "DBG: intvec 0x%lx points to null node1\n"
                     : "DBG: intvec 0x%lx points to null node2\n",
               A(intvec));
        return;
    }
    if (vrType(node) != VR_NODE) {
        Report(first ? "DBG: intvec 0x%lx points to node1 0x%lx of wrong type\n"
                     : "DBG: intvec 0x%lx points to node2 0x%lx of wrong type\n",
               A(intvec), A(node));
        return;
    }
    const bool hasLink = node->junc.refs[0] == link || node->junc.refs[1] == link;
    const bool hasIntvec = node->junc.refs[0] == intvec || node->junc.refs[1] == intvec;
    if (!hasLink)
        Report(first ? "DBG: node1 0x%lx does not point to link1 0x%lx\n"
                     : "DBG: node2 0x%lx does not point to link2 0x%lx\n",
               A(node), A(link));
    if (!hasIntvec)
        Report(first ? "DBG: node1 0x%lx does not point to intvec 0x%lx\n"
                     : "DBG: node2 0x%lx does not point to intvec 0x%lx\n",
               A(node), A(intvec));
    NodeBackReferences(node);
}

void CheckCrossover(const VrRecord* x) {
    // The four pointers are tested independently, so one broken pointer does not hide findings
    // about the others.
    const VrCrossBody& c = x->cross;
    auto linkOk = [](const VrRecord* l) { return vrType(l) == VR_LINK || vrType(l) == VR_LINE; };
    if (!c.link1)
        Report("DBG: crossover 0x%lx points to null link1\n", A(x));
    else if (!linkOk(c.link1))
        Report("DBG: crossover 0x%lx points to link1 0x%lx of wrong type\n", A(x), A(c.link1));
    if (!c.link2)
        Report("DBG: crossover 0x%lx points to null link2\n", A(x));
    else if (!linkOk(c.link2))
        Report("DBG: crossover 0x%lx points to link2 0x%lx of wrong type\n", A(x), A(c.link2));
    if (!c.intvec)
        Report("DBG: crossover 0x%lx points to null intvec\n", A(x));
    else if (vrType(c.intvec) != VR_LINK)
        Report("DBG: crossover 0x%lx points to intvec 0x%lx of wrong type\n", A(x), A(c.intvec));
    if (!c.junction) {
        Report("DBG: crossover 0x%lx points to null blob\n", A(x));
    } else if (vrType(c.junction) != VR_BLOB) {
        Report("DBG: crossover 0x%lx points to blob 0x%lx of wrong type\n", A(x), A(c.junction));
    } else {
        // Only a total absence is reported here; BlobBackReferences below insists on exactly two
        // occurrences and on the way back.
        if (Occurrences(c.junction, x) == 0)
            Report("DBG: blob 0x%lx does not point back to crossover 0x%lx\n", A(c.junction), A(x));
        BlobBackReferences(c.junction);
    }
    // The node at the intvec's start belongs to link1 and the one at its end to link2, so swapped
    // links are reported as well.
    if (c.intvec) {
        CheckCrossoverNode(c.intvec, c.intvec->link.start, c.link1, true);
        CheckCrossoverNode(c.intvec, c.intvec->link.end, c.link2, false);
    }
}

void CheckCurve(const VrRecord* curve) {
    const VrCurveBody& c = curve->curve;
    // The two sides are tested by the same loop: entry k of each array belongs together, and line
    // k must end at junction k of the curve.
    const VrRecord* lines[2] = {c.startLine, c.endLine};
    const VrRecord* ends[2] = {c.start, c.end};
    for (int k = 0; k < 2; ++k) {
        const VrRecord* l = lines[k];
        const bool one = k == 0;
        if (!l) {
            Report(one ? "DBG: curve 0x%lx points to null line1\n"
                       : "DBG: curve 0x%lx points to null line2\n",
                   A(curve));
            continue;
        }
        if (vrType(l) != VR_LINK) {
            Report(one ? "DBG: curve 0x%lx points to line1 0x%lx of wrong type\n"
                       : "DBG: curve 0x%lx points to line2 0x%lx of wrong type\n",
                   A(curve), A(l));
            continue;
        }
        // On these lines the start field names the curve itself and not a junction.
        if (l->link.start != curve)
            Report(one ? "DBG: curve line1 0x%lx does not point back to curve 0x%lx\n"
                       : "DBG: curve line2 0x%lx does not point back to curve 0x%lx\n",
                   A(l), A(curve));
        if (l->link.end != ends[k])
            Report(one ? "DBG: curve 0x%lx and line1 0x%lx do not point to same junction\n"
                       : "DBG: curve 0x%lx and line2 0x%lx do not point to same junction\n",
                   A(curve), A(l));
        RecordChecks(l);
    }
}

// Walks the members as a ring that must return to its first link after exactly memberCount steps.
// An owner with no links at all is reported too, because the first link is tested before the count
// is considered.
void CheckMembers(const VrRecord* owner, bool style) {
    const char* kind = style ? "linestyle" : "polyline";
    const VrListLink* first = owner->poly.members;
    const int count = owner->poly.memberCount;
    const VrListLink* link = first;
    int walked = 0;
    // Messages are formatted twice: snprintf puts in the kind and turns %%lx into %lx, which
    // Report then fills with the address. The kind must therefore contain no percent sign.
    char message[128];
    do {
        if (!link) {
            std::snprintf(message, sizeof message, "DBG: %s 0x%%lx has null listlink\n", kind);
            Report(message, A(owner));
            return;
        }
        const VrRecord* m = link->member;
        if (!m) {
            std::snprintf(message, sizeof message,
                          "DBG: %s 0x%%lx has listlink 0x%%lx pointing to null member\n", kind);
            Report(message, A(owner), A(link));
        } else {
            const unsigned t = vrType(m);
            const bool ok = t == VR_LINK || t == VR_LINE || t == VR_CURVE ||
                            t == (style ? VR_POLYLINE : VR_INTVEC);
            if (!ok) {
                std::snprintf(message, sizeof message,
                              "DBG: %s 0x%%lx has member 0x%%lx of wrong type\n", kind);
                Report(message, A(owner), A(m));
            } else if ((style ? m->link.styleOwner : m->link.polyOwner) != owner) {
                // Each member must name this owner in the field for its kind, styleOwner or
                // polyOwner, so the two kinds of membership are tested separately.
                std::snprintf(message, sizeof message,
                              "DBG: %s 0x%%lx has member 0x%%lx that does not show %s as owner\n",
                              kind, kind);
                Report(message, A(owner), A(m));
            }
        }
        // Only linestyle rings have their prev pointers tested.
        if (style && link->next && link->next->prev != link) {
            Report("DBG: linestyle 0x%lx has invalid listlink chain \n", A(owner));
            return;
        }
        link = link->next;
        ++walked;
    } while (link != first && walked <= count);
    // The loop stops one step past the count, so a chain that never returns to its first link
    // still ends. With a count of 3, a ring of 3 passes, a ring of 2 comes back too early, and a
    // longer ring is left after 4 steps; both are reported here.
    if (walked != count || link != first) {
        std::snprintf(message, sizeof message, "DBG: %s 0x%%lx has invalid listlink chain \n",
                      kind);
        Report(message, A(owner));
    }
}

void CheckRecords() {
    {
        // Bit t of a mask selects list t, so 26622 covers lists 1 to 10, 13 and 14. The next scan,
        // with 18430, covers the same lists without 13.
        Scan scan(26622);
        while (VrRecord* r = scan.Next())
            if (vrType(r) != scan.ListType())
                Report("DBG: record 0x%lx in line chain #%d has wrong type\n", A(r),
                       static_cast<int>(scan.ListType()));
    }
    {
        Scan scan(18430);
        while (VrRecord* r = scan.Next()) {
            if (vrType(r) != scan.ListType())
                continue;  // reported above; its fields are another type's
            CheckLinkJunctions(r);
            RecordChecks(r);
        }
    }
    {
        Scan scan(VR_MASK_CROSSOVERS);
        // The type is compared again in this and the following scans, so that a record standing in
        // the wrong list is not read with another type's fields.
        while (VrRecord* r = scan.Next())
            if (vrType(r) == VR_CROSSOVER) CheckCrossover(r);
    }
    {
        Scan scan(1u << VR_CURVE);
        while (VrRecord* r = scan.Next())
            if (vrType(r) == VR_CURVE) CheckCurve(r);
    }
    {
        Scan scan(1u << VR_POLYLINE);
        while (VrRecord* r = scan.Next())
            if (vrType(r) == VR_POLYLINE) CheckMembers(r, false);
    }
    {
        Scan scan(1u << VR_LINESTYLE);
        while (VrRecord* r = scan.Next())
            if (vrType(r) == VR_LINESTYLE) CheckMembers(r, true);
    }
}

}  // namespace

// Works on whatever chain the root object heads at the moment; DBG_vr_data_consistent installs a
// handle's chain before calling it.
int DBG_Check_database(int level) {
    if (!DBG_Get_error_junction()) return 1;
    Check().level = level;
    // The order matters: list pointers, then the junctions and what they reference, then the way
    // back, then the remaining records. After a failing group the rest do not run, so one call
    // prints the findings of a single group.
    void (*const groups[])() = {CheckChains, CheckJunctions, CheckBackReferences, CheckRecords};
    for (auto group : groups) {
        Check().consistent = true;
        group();
        if (!Check().consistent) return 0;
    }
    return 1;
}

int DBG_vr_data_consistent(const char* file, int line, VrDatabaseHandle* handle) {
    // Level 351 turns on the test for links of no length that join two junctions, which holds only
    // once junctions have been processed.
    const int level = handle->junctionsDone ? 351 : 350;
    if (!handle->objects) return 1;
    VrObject* savedScan = V_Get_scan_object();
    VrObject* savedCurrent = V_Get_current_object();
    // Installing the chain also drops the chain index, so scans that were using it go on by the
    // next pointers.
    V_Set_object_chain(handle->objects);
    V_Set_current_object(handle->objects);
    const int result = DBG_Check_database(level);
    // Afterwards the chain starts at the object the context's scan stood on, as vrDbRunOnDatabase
    // leaves it too. A scan that had not moved stands on the root, and a root that was its own
    // successor would make every walk endless, so it becomes an empty chain.
    V_Set_object_chain(savedScan == V_Get_root_object() ? nullptr : savedScan);
    V_Set_current_object(savedCurrent);
    if (!result)
        vrErrorLog(file, line, VR_LEVEL_WARNING, VR_ERR_INTERNAL,
                   "Error found in call to DBG_vr_data_consistent \nat indicated file and line",
                   nullptr, 0);
    return result;
}

VrRecord* DBG_Get_topo_ref(VrRecord* junction, std::int16_t position) {
    const unsigned t = vrType(junction);
    if (t != VR_BLOB && t != VR_NODE)
        Err_Rtn("Error: DBG_Get_topo_ref(): default case", VR_IERR_CHECKER);
    return V_Get_topo_ref(junction, position);
}

// ---- Dump ---------------------------------------------------------------------------------

void DBG_Set_dump_area(std::uint16_t maxx, std::uint16_t maxy) {
    // DBG_Dump_records reads these values when it writes, so they have to be set before it runs.
    Check().dumpMaxX = maxx;
    Check().dumpMaxY = maxy;
}

namespace {

void DumpWords(std::FILE* f, const void* block, std::size_t words) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t w = 0; w < words; ++w) {
        // Four words make a row, headed by the address of its first word: word 4 opens the second
        // row at byte 16.
        if (w % 4 == 0) std::fprintf(f, "\n%#08lx:  ", A(bytes + 4 * w));
        std::uint32_t v;
        // Copying the bytes reads the word without assuming anything about the type or alignment
        // of the block.
        std::memcpy(&v, bytes + 4 * w, 4);
        // Zero is written out because the # flag gives it no 0x prefix. The width of 8 includes
        // the prefix for other values, so 1 appears as 0x000001.
        if (v)
            std::fprintf(f, "%#08x ", v);
        else
            std::fputs("0x00000000 ", f);
    }
}

constexpr std::size_t kRecordWords = 20;

void DumpRecord(std::FILE* f, const VrRecord* r) {
    // Null is passed over, so the dump can hand on a crossover's pointers without testing them.
    if (r) DumpWords(f, r, kRecordWords);
}

}  // namespace

int DBG_Dump_records() {
    std::FILE* one = std::fopen("dump.va", "w");
    std::FILE* two = std::fopen("dump2.va", "w");
    // Either both files are written or none; a file that did open is closed again before giving
    // up.
    if (!one || !two) {
        if (one) std::fclose(one);
        if (two) std::fclose(two);
        return 0;
    }
    for (std::FILE* f : {one, two})
        std::fprintf(f, "0x00000000:  %#08x %#08x", static_cast<unsigned>(Check().dumpMaxX),
                     static_cast<unsigned>(Check().dumpMaxY));
    // The type is the outer loop, so the records of one list type stand together across all
    // objects. The extra blocks are chosen by the list and not by the type stored in the record.
    for (unsigned t = 0; t < VR_LIST_COUNT; ++t) {
        for (const VrObject* o = V_Get_root_object()->next; o; o = o->next) {
            for (const VrRecord* r = o->obj.heads[t]; r; r = r->next) {
                DumpRecord(one, r);
                if (t == VR_CURVE) {
                    for (const VrPointBlock* b = r->curve.points; b; b = b->next)
                        DumpWords(one, b, sizeof(VrPointBlock) / 4);
                } else if (t == VR_POLYLINE || t == VR_LINESTYLE) {
                    const VrListLink* first = r->poly.members;
                    const VrListLink* l = first;
                    // The walk is bounded by the count, by a null link and by the return to the
                    // first link, so a damaged ring cannot keep the dump running. With a count of
                    // 5 on a ring of 3, it stops after the third link.
                    for (int k = 0; l && k < r->poly.memberCount; ++k, l = l->next) {
                        DumpWords(one, l, sizeof(VrListLink) / 4);
                        if (l->next == first) break;
                    }
                } else if (t == VR_CROSSOVER) {
                    const VrCrossBody& c = r->cross;
                    DumpRecord(one, c.link1);
                    DumpRecord(one, c.intvec);
                    DumpRecord(one, c.link2);
                    if (c.intvec) {
                        DumpRecord(one, c.intvec->link.start);
                        DumpRecord(one, c.intvec->link.end);
                    }
                    DumpRecord(one, c.intvec);
                }
            }
        }
    }
    for (std::FILE* f : {one, two}) {
        std::fputs("\n\n\n", f);
        std::fflush(f);
        std::fclose(f);
    }
    return 1;
}
