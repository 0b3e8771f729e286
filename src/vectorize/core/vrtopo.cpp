/*
 * Reads and rewrites the ties between junctions, the records that meet there and the lines that
 * own those records. The largest edit runs in three stages: V_Collapse_link moves or frees the
 * owning lines, V_Join_link_ends takes the link out of both junctions, and V_Merge_blobs moves one
 * junction's references into the other and redirects what named it. The order matters, because the
 * first stage still reads the link's junctions and owner slots, and the second deletes the link.
 * The smaller functions walk member rings, point blocks and reference lists.
 */
#include "vectorize/core/vrtopo.h"

#include <utility>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"

namespace {

// Records whose body is the link layout (links, lines, intvecs): they have owner slots.
bool HasLinkBody(const VrRecord* r) {
    const unsigned t = vrType(r);
    return vrIsLinkOrLineType(t) || t == VR_INTVEC;
}

int Count(const VrRecord* junction) {
    return vrType(junction) == VR_NODE ? 2 : junction->junc.refCount;
}

// The list is a ring, so the first link's prev is the last one, and counting back starts there for
// n = 0. A count past the last member goes round again instead of giving null.
VrListLink* NthLink(const VrRecord* owner, int n, bool back) {
    VrListLink* link = owner->poly.members;
    if (!link) return nullptr;
    if (back) {
        link = link->prev;
        for (int i = 0; i < n && link; ++i) link = link->prev;
    } else {
        for (int i = 0; i < n && link; ++i) link = link->next;
    }
    return link;
}

// The flag comes from the member's own memberLink, not from the list link found here. 0 also
// stands for an empty list or a member without a list link.
int MemberFlag(const VrRecord* owner, int n, bool back) {
    const VrListLink* link = NthLink(owner, n, back);
    if (!link || !link->member || !link->member->link.memberLink) return 0;
    return static_cast<int>(link->member->link.memberLink->flags & 1u);
}

// The slot of a curve point, or null when the chain does not reach it.
std::uint32_t* PointSlot(const VrRecord* curve, int index, int fromStart) {
    // With 40 points, index 0 from the end becomes 39, which is slot 3 of the third block (39 = 2
    // * 18 + 3).
    if (!fromStart) index = static_cast<std::int16_t>(curve->curve.pointCount) - index - 1;
    if (index < 0) return nullptr;
    VrPointBlock* block = curve->curve.points;
    for (int k = index / VR_BLOCK_POINTS; k > 0 && block; --k) block = block->next;
    return block ? &block->points[index % VR_BLOCK_POINTS] : nullptr;
}

// 1280 becomes 768 and every other code 512, so a chain of 1024 and 1280 items moves wholly into
// the 512/768 family.
void Recode(VrFillItem* chain) {
    for (VrFillItem* f = chain; f; f = f->next) f->code = f->code == 1280 ? 768 : 512;
}

bool LowFamily(const VrFillItem* f) { return f->code == 512 || f->code == 768; }

void Redirect(VrRecord*& junction, VrRecord* from, VrRecord* to) {
    if (junction == from) junction = to;
}

}  // namespace

// Compares junction records by address, so ends with equal coordinates but different junctions do
// not count as shared.
int V_Records_share_junction(const VrRecord* a, const VrRecord* b) {
    const VrLinkBody& la = a->link;
    const VrLinkBody& lb = b->link;
    return la.start == lb.start || la.start == lb.end || la.end == lb.start || la.end == lb.end ? 1
                                                                                                : 0;
}

int V_Owner_twice_at_junction(const VrRecord* line, VrRecord* junction) {
    if (vrIsExtended(line)) return 0;
    // A line that ends at the junction does not pass through it, so it is ruled out before the
    // links are counted.
    if (line->link.start == junction || line->link.end == junction) return 0;
    int found = 0;
    for (std::int16_t i = 0;; ++i) {
        VrRecord* r = V_Get_topo_ref(junction, i);
        if (!r) break;
        if (!HasLinkBody(r)) continue;
        for (VrRecord* owner : r->link.owners) {
            if (!owner) break;
            if (owner == line && ++found == 2) return 1;
        }
    }
    return 0;
}

VrRecord* V_Nth_member(const VrRecord* owner, int n) {
    VrListLink* link = NthLink(owner, n, false);
    return link ? link->member : nullptr;
}
VrRecord* V_Nth_member_back(const VrRecord* owner, int n) {
    VrListLink* link = NthLink(owner, n, true);
    return link ? link->member : nullptr;
}
VrRecord* V_Nth_element(const VrRecord* owner, int n) { return V_Nth_member(owner, n); }
VrRecord* V_Nth_element_back(const VrRecord* owner, int n) { return V_Nth_member_back(owner, n); }
int V_Member_flag(const VrRecord* owner, int n) { return MemberFlag(owner, n, false); }
int V_Member_flag_back(const VrRecord* owner, int n) { return MemberFlag(owner, n, true); }

std::uint32_t V_Get_lnpoints_pnt(const VrRecord* curve, std::int16_t index, int fromStart) {
    const std::uint32_t* slot = PointSlot(curve, index, fromStart);
    // 0 is also the packed point (0, 0), so the result alone does not tell a caller that the
    // position was out of reach.
    return slot ? *slot : 0;
}

void V_Set_lnpoints_pnt(VrRecord* curve, std::int16_t index, int fromStart, std::uint32_t point) {
    // Counted from the end, index -1 would become pointCount, one past the last point yet possibly
    // still inside a block, so negative positions are refused before the lookup.
    std::uint32_t* slot = index < 0 ? nullptr : PointSlot(curve, index, fromStart);
    // A position outside the point blocks would write past them.
    if (!slot) Err_Rtn("V_Set_lnpoints_pnt()", VR_IERR_DATABASE);
    *slot = point;
}

void V_Orient_record(VrRecord* record, std::int32_t px, std::int32_t py, std::int32_t x1,
                     std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    VrLinkBody& l = record->link;
    const int side = Point_left_of_line(px, py, x1, y1, x2, y2);
    bool swap;
    // An arc link is turned when its centre and the given point lie on different sides of the
    // line; any other record is turned when the side test of the point gives 0.
    if (vrType(record) == VR_LINK_ARC)
        swap = side != Point_left_of_line(l.cx, l.cy, x1, y1, x2, y2);
    else
        swap = side == 0;
    if (!swap) return;
    std::swap(l.x1, l.x2);
    std::swap(l.y1, l.y2);
    // The junctions change places together with the coordinates, so start still belongs to x1, y1.
    std::swap(l.start, l.end);
}

// Blob survives and other is deleted at the end, so the two must be different records and callers
// must drop their pointers to other.
void V_Merge_blobs(VrRecord* blob, VrRecord* other) {
    if (vrType(blob) == VR_NODE) V_Node_to_blob(blob);
    if (vrType(other) == VR_NODE) V_Node_to_blob(other);
    VrJunctionBody& b = blob->junc;
    VrJunctionBody& o = other->junc;
    b.mergeCount = static_cast<std::int16_t>(b.mergeCount + o.mergeCount);

    const int count = b.refCount;
    const int total = count + o.refCount;
    if (total > INT16_MAX) Err_Rtn("Error: V_Merge_blobs(): too many references", VR_IERR_DATABASE);
    int blocks = 0;
    for (VrContinueBlock* c = b.cont; c; c = c->next) ++blocks;
    // Room is made before any reference is copied. For 35 references, 11 inline and one block of
    // 19 hold 30, so a second block brings the room to 49.
    while (VR_INLINE_REFS + VR_CONTINUE_REFS * blocks < total) {
        V_Expand_blob_record(blob);
        ++blocks;
    }
    for (int i = 0; i < o.refCount; ++i)
        V_Set_topo_ref(blob, static_cast<std::int16_t>(count + i),
                       V_Get_topo_ref(other, static_cast<std::int16_t>(i)));
    b.refCount = static_cast<std::int16_t>(total);

    for (int i = 0; i < total; ++i) {
        VrRecord* r = V_Get_topo_ref(blob, static_cast<std::int16_t>(i));
        if (!r) continue;
        const unsigned t = vrType(r);
        if (t == VR_CROSSOVER) {
            // The crossover names its junction too; left alone it would name a freed blob.
            Redirect(r->cross.junction, other, blob);
            continue;
        }
        Redirect(r->link.start, other, blob);
        Redirect(r->link.end, other, blob);
        if (t == VR_CURVE) {
            // The curve's private straight links meet the junction at their end field, so only
            // that one is redirected.
            if (r->curve.startLine) Redirect(r->curve.startLine->link.end, other, blob);
            if (r->curve.endLine) Redirect(r->curve.endLine->link.end, other, blob);
        } else if (HasLinkBody(r)) {
            for (VrRecord* owner : r->link.owners) {
                if (!owner) break;
                // Owning lines are reached through the links they own, so a line ending at other
                // follows it to blob.
                Redirect(owner->link.start, other, blob);
                Redirect(owner->link.end, other, blob);
            }
        }
    }

    if (o.width > b.width) b.width = o.width;
    // The centre is the plain midpoint of both centres, whatever their weights; the 64-bit sum
    // cannot overflow.
    b.cx = static_cast<std::int32_t>((static_cast<std::int64_t>(b.cx) + o.cx) / 2);
    b.cy = static_cast<std::int32_t>((static_cast<std::int64_t>(b.cy) + o.cy) / 2);
    const int weight = b.pntlength + o.pntlength;
    b.pntlength = static_cast<std::uint16_t>(weight > 32767 ? 32767 : weight);

    if (o.fill) {
        if (!b.fill) {
            b.fill = o.fill;
        } else {
            // Only the first item of each chain is tested, so a chain is taken to hold codes of
            // one family.
            const bool bLow = LowFamily(b.fill), oLow = LowFamily(o.fill);
            // The chain outside the 512/768 family joins it.
            if (bLow && !oLow)
                Recode(o.fill);
            else if (oLow && !bLow)
                Recode(b.fill);
            VrFillItem* tail = b.fill;
            while (tail->next) tail = tail->next;
            tail->next = o.fill;
        }
        // The items now hang on blob's chain, so other gives them up before it is deleted.
        o.fill = nullptr;
    }
    V_Delete_record(other);
}

void V_Join_link_ends(VrRecord* link) {
    VrRecord* s = link->link.start;
    VrRecord* e = link->link.end;
    if (vrType(s) == VR_NODE) V_Node_to_blob(s);
    if (vrType(e) == VR_NODE) V_Node_to_blob(e);
    // Both junctions drop the link first; otherwise the merged blob would still refer to it after
    // it is deleted.
    V_Remove_topo_references(s, link);
    V_Remove_topo_references(e, link);
    // The start junction takes in the link's area, length times width, up to 32767: a weight of
    // 100 and a link of 30 by 4 give 220.
    const long weight = static_cast<long>(s->junc.pntlength) +
                        static_cast<long>(link->link.pntlength) * link->link.width;
    s->junc.pntlength = static_cast<std::uint16_t>(weight > 32767 ? 32767 : weight);
    V_Merge_blobs(s, e);
    V_Delete_record(link);
}

void V_Collapse_link(VrRecord* link) {
    VrLinkBody& k = link->link;
    // Copied first, because V_Remove_owner below closes gaps in the link's own slots and would
    // shift the owners still to be visited.
    VrRecord* owners[VR_OWNER_SLOTS] = {};
    for (int i = 0; i < VR_OWNER_SLOTS && k.owners[i]; ++i) owners[i] = k.owners[i];

    for (VrRecord* L : owners) {
        if (!L) break;
        VrLinkBody& l = L->link;
        const bool startIsStart = l.x1 == k.x1 && l.y1 == k.y1;
        const bool endIsEnd = l.x2 == k.x2 && l.y2 == k.y2;
        // The line spans just this link, so it disappears with it. Otherwise the line end that
        // touches the link moves to p, the link's opposite junction.
        const bool coincides = startIsStart && endIsEnd;
        VrRecord* p;
        bool moveStart = false;
        if (coincides) {
            p = k.start;
        } else if (startIsStart) {
            moveStart = true;
            p = k.end;
        } else if (l.x1 == k.x2 && l.y1 == k.y2) {
            moveStart = true;
            p = k.start;
        } else if (l.x2 == k.x1 && l.y2 == k.y1) {
            p = k.end;
        } else if (endIsEnd) {
            p = k.start;
        } else {
            // Neither end of the line lies on an end of the link, so its ends stay as they are.
            continue;
        }
        const int count = Count(p);
        for (int i = 0; i < count; ++i) {
            VrRecord* q = V_Get_topo_ref(p, static_cast<std::int16_t>(i));
            if (!q) continue;
            if (q == link) {
                if (coincides) V_Remove_owner(link, L);
                continue;
            }
            // Looks for the line's next link at p; a link that starts and ends at one junction
            // cannot tell where the line goes on.
            if (!HasLinkBody(q) || q->link.start == q->link.end || !V_Has_owner(q, L)) continue;
            if (coincides) {
                // Closing the gap keeps the slots without holes.
                V_Remove_owner(q, L);
            } else {
                const bool qStartHere = q->link.start == p;
                const std::int32_t ex = qStartHere ? q->link.x1 : q->link.x2;
                const std::int32_t ey = qStartHere ? q->link.y1 : q->link.y2;
                if (moveStart) {
                    // For a link (10,10)-(14,10) and a line (10,10)-(50,10), p is the link's end;
                    // if the next link starts there at (15,10), the line now starts at (15,10).
                    // Should p be the junction that is merged away, V_Merge_blobs redirects the
                    // line through that next link.
                    l.start = p;
                    l.x1 = ex;
                    l.y1 = ey;
                } else {
                    l.end = p;
                    l.x2 = ex;
                    l.y2 = ey;
                }
            }
        }
        // The line is freed only after the loop has taken it out of the owner slots found at p.
        if (coincides) {
            V_Unlink_record(L);
            V_Free_record(L);
        }
    }
    V_Join_link_ends(link);
}
