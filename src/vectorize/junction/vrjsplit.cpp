// Records crossed by new junctions: their split points, the ordering of the split points
// along the record, and the pieces that take the record's place at its junctions and in
// its polyline. Zero-length pieces disappear and their two junctions become one.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrtopo.h"
#include "vectorize/junction/vrjunct.h"

using namespace vrjunct;

namespace {

// Angle keys are fractions of this value: a whole turn scales to 2147483647 and a quarter turn to
// 536870911 after truncation, so integer keys can be compared exactly and wrapped by adding one
// turn.
constexpr std::int64_t kFullTurn = 2147483647;

// A sort key function receives only the record, so the point that keys are measured from is passed
// through the run state. It has to be set before each sort that uses one of the Split_key
// functions.
std::int64_t& KeyReference() { return vrRunState().stages.splitKeyReference; }

bool HasLinkBody(const VrRecord* r) {
    const unsigned t = vrType(r);
    return vrIsLinkOrLineType(t) || t == VR_INTVEC;
}

// The `start` of a curve's end line names the curve and not a junction; its free end is `end`.
// Code that treats `start` as a junction must test for this first.
bool IsCurveSubLine(const VrRecord* r) {
    return r->link.start && vrType(r->link.start) == VR_CURVE;
}

// The owning polyline; a linestyle does not count.
VrRecord* PolyOwner(const VrRecord* r) {
    VrRecord* p = r->link.polyOwner;
    return p && vrType(p) == VR_POLYLINE ? p : nullptr;
}

// A node has two fixed reference slots and no count to read; the other junctions carry their own
// count.
int RefCount(const VrRecord* junction) {
    return vrType(junction) == VR_NODE ? 2 : junction->junc.refCount;
}

// Replaces the first reference to `from` by `to`; a junction that does not hold `from`
// means the topology is broken.
void ReplaceFirstOrFail(VrRecord* junction, VrRecord* from, VrRecord* to) {
    // Stopping here keeps a cut record from leaving a stale pointer at a junction. Only the first
    // match is replaced, because a junction where the record was cut names it twice, once for each
    // adjoining piece.
    if (!junction) Err_Rtn("counter overflow in re_order_split_line", VR_IERR_JUNCTION);
    const int n = RefCount(junction);
    for (int i = 0; i < n; ++i) {
        if (V_Get_topo_ref(junction, static_cast<std::int16_t>(i)) == from) {
            V_Set_topo_ref(junction, static_cast<std::int16_t>(i), to);
            return;
        }
    }
    Err_Rtn("counter overflow in re_order_split_line", VR_IERR_JUNCTION);
}

// The entry is a point for now: both ends lie on the split point and name the same junction.
// re_order_split_line later stretches it to the next entry. Centre, direction and radius are
// copied because the entry becomes a piece in its own right, and Split_key_angle reads the centre
// from it.
VrRecord* NewSplitEntry(const VrRecord* r, VrRecord* junction, std::int32_t x, std::int32_t y) {
    VrRecord* p = V_Create_record(static_cast<std::uint16_t>(r->link.splitType));
    p->type |= VR_EXTENDED;
    VrLinkBody& l = p->link;
    l.x1 = l.x2 = x;
    l.y1 = l.y2 = y;
    l.start = l.end = junction;
    l.cx = r->link.cx;
    l.cy = r->link.cy;
    l.dx = r->link.dx;
    l.dy = r->link.dy;
    l.radius = r->link.radius;
    return p;
}

// Drops only the pointer to the chain. Pieces that have not been spliced in elsewhere must be
// freed with FreeChain first.
void ClearSplit(VrRecord* r) {
    r->link.owners[0] = nullptr;
    r->link.opened = 0;
    r->link.splitType = 0;
}

bool SpliceIntoPolyline(VrRecord* r);

void FreeChain(VrRecord* first) {
    while (first) {
        VrRecord* next = first->next;
        V_Free_record(first);
        first = next;
    }
}

}  // namespace

// ---- Split points ---------------------------------------------------------------------

void Add_split_point(VrRecord* r, VrRecord* n) {
    VrLinkBody& l = r->link;
    // The first junction only fixes where the circle starts and ends. A second one finds `opened`
    // set and falls through to the ordinary path, so a circle with junctions P and Q gets a start
    // entry at P and a split entry at Q, which make two arcs.
    if (vrType(r) == VR_LINK_CIRCLE && l.splitType == 0 && l.opened == 0) {
        // A whole circle is opened at its first junction instead of being cut there.
        l.x1 = l.x2 = n->junc.cx;
        l.y1 = l.y2 = n->junc.cy;
        l.start = l.end = n;
        l.opened = 1;
        return;
    }
    if (l.splitType == 0) {
        const unsigned t = vrType(r);
        // The value has two uses: NewSplitEntry creates the pieces with it as their record type,
        // and 3 makes re_order_split_line sort by angle. Circles therefore fall into pieces of the
        // same type as arcs do.
        l.splitType = static_cast<std::int16_t>(t == VR_LINK                                ? 1
                                                : (t == VR_LINK_ARC || t == VR_LINK_CIRCLE) ? 3
                                                                                            : 2);
        l.owners[0] = nullptr;
        l.opened = 0;
        // The start entry names the record itself in place of a junction. That is the mark by
        // which re_order_split_line finds it again and gives it the real start.
        VrRecord* start = NewSplitEntry(r, r, l.x1, l.y1);
        start->prev = start->next = nullptr;
        l.owners[0] = start;
    }
    // New entries go to the front in whatever order the junctions arrive, which leaves the start
    // entry at the tail. Position along the record is settled only by the later sort.
    VrRecord* p = NewSplitEntry(r, n, n->junc.cx, n->junc.cy);
    p->prev = nullptr;
    p->next = l.owners[0];
    if (p->next) p->next->prev = p;
    l.owners[0] = p;
}

// Handles one junction per call: the first new one that names the record exactly once. A cut needs
// two references there, one for the piece that ends and one for the piece that begins, so the
// second is added along with the split point. The count of two then keeps a later call from
// cutting at the same junction again.
void Split_at_new_junction(VrRecord* r) {
    for (VrRecord* n = vrJunctionState().newJunctions; n; n = n->next) {
        int count = 0;
        for (std::int16_t i = 0;; ++i) {
            VrRecord* q = V_Get_topo_ref(n, i);
            if (!q) break;
            if (q == r) ++count;
        }
        if (count == 1) {
            V_Add_topo_ref(n, r);
            Add_split_point(r, n);
            return;
        }
    }
}

// ---- Merging ----------------------------------------------------------------------------

void Merge_junctions(VrRecord* a, VrRecord* b) {
    // `a` survives and `b` is deleted, so callers must not use `b` afterwards. Nodes are turned
    // into blobs first because a node has room for two references only.
    if (a == b) return;
    if (vrType(a) == VR_NODE) V_Node_to_blob(a);
    if (vrType(b) == VR_NODE) V_Node_to_blob(b);
    a->junc.mergeCount = static_cast<std::int16_t>(a->junc.mergeCount + b->junc.mergeCount);
    const int nb = b->junc.refCount;
    for (int i = 0; i < nb; ++i) V_Add_topo_ref(a, V_Get_topo_ref(b, static_cast<std::int16_t>(i)));
    if (b->junc.fill) {
        VrFillItem** tail = &a->junc.fill;
        while (*tail) tail = &(*tail)->next;
        *tail = b->junc.fill;
        // The fill items now hang on `a`; `b` has to let go of them before it is deleted.
        b->junc.fill = nullptr;
    }
    // From here on `b` serves only as an address to compare with; its fields must not be read.
    V_Delete_record(b);

    // Every record at the merged junction now names it, and its ends there meet at the
    // mean of those ends.
    std::vector<VrRecord*> seen;
    long double sx = 0, sy = 0;
    long count = 0;
    const int n = a->junc.refCount;
    for (int i = 0; i < n; ++i) {
        VrRecord* q = V_Get_topo_ref(a, static_cast<std::int16_t>(i));
        // A record with both ends at the junction is named there twice. It is visited once, and
        // its two ends are counted separately below, so no end weighs double in the mean.
        if (!q || std::find(seen.begin(), seen.end(), q) != seen.end()) continue;
        seen.push_back(q);
        const bool curve = vrType(q) == VR_CURVE;
        if (!curve && !HasLinkBody(q)) continue;
        // Curves are read through the link body too, as are polylines further down, so this code
        // relies on their end fields lying in the same place as those of a link.
        VrLinkBody& l = q->link;
        if (l.start == b) {
            l.start = a;
            // The curve's end line meets the same junction with its own `end`, and
            // Restore_curve_end copies that end back into the curve, so both have to be changed
            // together.
            if (curve && q->curve.startLine && q->curve.startLine->link.end == b)
                q->curve.startLine->link.end = a;
        }
        if (l.end == b) {
            l.end = a;
            if (curve && q->curve.endLine && q->curve.endLine->link.end == b)
                q->curve.endLine->link.end = a;
        }
        if (!curve) {
            // The owner slot may hold the owning line or, while a record is being split, the first
            // piece of its chain; either one can still name `b`.
            for (VrRecord* o : {l.owners[0], PolyOwner(q)}) {
                if (!o) continue;
                if (o->link.start == b) o->link.start = a;
                if (o->link.end == b) o->link.end = a;
            }
        }
        if (l.start == a) sx += l.x1, sy += l.y1, ++count;
        if (l.end == a) sx += l.x2, sy += l.y2, ++count;
    }
    // With no end at the junction there is nothing to average, and its centre stays where it was.
    if (count == 0) return;
    // The mean is cut toward zero: ends at x 10 and 13 give 11.5 and so 11.
    const std::int32_t cx = static_cast<std::int32_t>(std::trunc(sx / count));
    const std::int32_t cy = static_cast<std::int32_t>(std::trunc(sy / count));
    a->junc.cx = cx;
    a->junc.cy = cy;
    auto moveEnds = [&](VrRecord* r) {
        if (r->link.start == a) r->link.x1 = cx, r->link.y1 = cy;
        if (r->link.end == a) r->link.x2 = cx, r->link.y2 = cy;
    };
    // A second pass is needed because the mean is known only after every end has been summed. All
    // ends get exactly the same coordinates, which the exact zero-length test in
    // Install_split_pieces depends on.
    for (VrRecord* q : seen) {
        const bool curve = vrType(q) == VR_CURVE;
        if (!curve && !HasLinkBody(q)) continue;
        moveEnds(q);
        if (curve) {
            for (VrRecord* s : {q->curve.startLine, q->curve.endLine})
                if (s && s->link.end == a) s->link.x2 = cx, s->link.y2 = cy;
        } else {
            for (VrRecord* o : {q->link.owners[0], PolyOwner(q)})
                if (o) moveEnds(o);
        }
    }
}

// ---- Sorting ------------------------------------------------------------------------------

void vrSetSplitKeyReference(std::int64_t reference) { KeyReference() = reference; }

// Compares instead of subtracting, since a 64-bit difference might not fit the int result.
int Compare_keys_ascending(const VrKeyedRecord* a, const VrKeyedRecord* b) {
    return a->key < b->key ? -1 : (a->key > b->key ? 1 : 0);
}

// Taking the distance makes the order independent of the direction in which the line runs: from a
// start at x 500, splits at 450 and 300 get keys 50 and 200, so 450 comes first.
std::int64_t Split_key_x(const VrRecord* p) { return std::llabs(p->link.x1 - KeyReference()); }
std::int64_t Split_key_y(const VrRecord* p) { return std::llabs(p->link.y1 - KeyReference()); }

std::int64_t Start_angle_key(const VrRecord* r) {
    const std::int64_t dx = static_cast<std::int64_t>(r->link.x1) - r->link.cx;
    const std::int64_t dy = static_cast<std::int64_t>(r->link.y1) - r->link.cy;
    const float pi = 3.14159265358979f;
    float angle;
    // A vertical offset is settled without atan2. A start point lying on the centre itself also
    // lands here and counts as a quarter turn.
    if (dx == 0) {
        angle = dy >= 0 ? pi / 2 : 3 * pi / 2;
    } else {
        angle = std::atan2(static_cast<float>(dy), static_cast<float>(dx));
        if (angle < 0) angle += 2 * pi;
    }
    return static_cast<std::int64_t>(static_cast<double>(angle) / (2 * static_cast<double>(pi)) *
                                     kFullTurn);
}

// Measures how far the angle must fall from the reference to reach the entry, so arc pieces are
// ordered by decreasing angle. With the reference at a quarter turn (536870911), an entry at angle
// 0 gets 536870911, while one at half a turn (1073741823) comes out negative and wraps to
// 1610612735, so it sorts later.
std::int64_t Split_key_angle(const VrRecord* p) {
    std::int64_t k = KeyReference() - Start_angle_key(p);
    if (k < 0) k += kFullTurn;
    return k;
}

// Relinks the chain in place and returns its new head; the caller must store it, because the old
// head may now stand anywhere in the chain.
VrRecord* Sort_chain_by_key(VrRecord* first, VrSplitKey key,
                            int (*compare)(const VrKeyedRecord*, const VrKeyedRecord*)) {
    if (!first) return nullptr;
    int count = 0;
    for (VrRecord* r = first; r; r = r->next) ++count;
    if (count == 1) return first;
    if (count == 2) {
        VrRecord* second = first->next;
        const VrKeyedRecord a{first, key(first)}, b{second, key(second)};
        // A tie leaves the two as they are, in agreement with the stable sort used for longer
        // chains.
        if (compare(&a, &b) <= 0) return first;
        second->prev = nullptr;
        second->next = first;
        first->prev = second;
        first->next = nullptr;
        return second;
    }
    VrKeyedRecord local[128] = {};
    VrKeyedRecord* entries = local;
    // Chains of up to 128 entries are sorted on the stack; longer ones take a work buffer,
    // released before returning.
    if (count > 128) {
        entries = static_cast<VrKeyedRecord*>(
            vrWorkCalloc(static_cast<std::size_t>(count), sizeof(VrKeyedRecord)));
        if (!entries) Err_Rtn("Sort_chain_by_key() - out of memory", VR_ERR_NO_MEMORY);
    }
    int i = 0;
    for (VrRecord* r = first; r; r = r->next) entries[i++] = VrKeyedRecord{r, key(r)};
    // Equal keys keep the chain's order, whatever the library's sort does with ties.
    std::stable_sort(
        entries, entries + count,
        [compare](const VrKeyedRecord& a, const VrKeyedRecord& b) { return compare(&a, &b) < 0; });
    for (i = 0; i < count; ++i) {
        entries[i].record->prev = i > 0 ? entries[i - 1].record : nullptr;
        entries[i].record->next = i + 1 < count ? entries[i + 1].record : nullptr;
    }
    VrRecord* head = entries[0].record;
    if (entries != local) vrWorkFree(entries);
    return head;
}

// ---- Ordering into pieces ---------------------------------------------------------------

void re_order_split_line(VrRecord* r) {
    VrLinkBody& l = r->link;
    if (!l.start && !l.end) return;
    VrSplitKey key;
    // Arcs are ordered by angle, straight pieces along the axis on which they advance more. With a
    // direction of (1, 9) the y values spread the split points well, whereas the x values could
    // coincide.
    if (l.splitType == 3) {
        vrSetSplitKeyReference(Start_angle_key(r));
        key = Split_key_angle;
    } else if (std::abs(static_cast<int>(l.dx)) > std::abs(static_cast<int>(l.dy))) {
        vrSetSplitKeyReference(l.x1);
        key = Split_key_x;
    } else {
        vrSetSplitKeyReference(l.y1);
        key = Split_key_y;
    }
    VrRecord* first = Sort_chain_by_key(l.owners[0], key, Compare_keys_ascending);

    // The start entry names the record itself; it becomes the first piece.
    VrRecord* start = first;
    while (start && start->link.start != r) start = start->next;
    if (start) {
        start->link.x1 = l.x1;
        start->link.y1 = l.y1;
        start->link.start = l.start;
        // The start entry was at the tail of the unsorted chain, so a split point with the same
        // key, for instance one exactly at the record's start, sorts ahead of it. It is moved to
        // the front because it must be the first piece.
        if (start != first) {
            start->prev->next = start->next;
            if (start->next) start->next->prev = start->prev;
            start->prev = nullptr;
            start->next = first;
            first->prev = start;
            first = start;
        }
    }

    const bool subLine = IsCurveSubLine(r);
    VrRecord* curve = subLine ? l.start : nullptr;
    VrRecord* poly = PolyOwner(r);
    for (VrRecord* h = first; h; h = h->next) {
        h->link.width = l.width;
        Set(h, VR_START_PLACED | VR_END_PLACED);
        h->type &= static_cast<std::uint16_t>(~VR_MARK_BITS);
        if (!subLine) {
            if (!poly) h->link.owners[0] = r;
            h->type |= VR_MARK_OWNED;
        } else if (PolyOwner(curve) || poly) {
            h->type |= VR_MARK_OWNED;
        }
        // Each piece takes over one of the record's references at each of its junctions. For a
        // record from A to B cut at J, A names it once, J twice and B once; afterwards A names the
        // first piece, J both and B the second. The front piece of a curve's end line starts at
        // the curve, where there is no reference to replace.
        if (!(subLine && h == first)) ReplaceFirstOrFail(h->link.start, r, h);
        if (h->next) {
            h->link.x2 = h->next->link.x1;
            h->link.y2 = h->next->link.y1;
            h->link.end = h->next->link.start;
        } else {
            h->link.x2 = l.x2;
            h->link.y2 = l.y2;
            h->link.end = l.end;
        }
        ReplaceFirstOrFail(h->link.end, r, h);
    }
    VrRecord* last = first;
    while (last && last->next) last = last->next;

    if (subLine) {
        // The curve now reaches the first split junction; the front piece is its own.
        const bool firstSub = curve->curve.startLine == r;
        VrRecord* front = first;
        if (firstSub) {
            curve->curve.start = front->link.end;
            curve->curve.x1 = front->link.x2;
            curve->curve.y1 = front->link.y2;
            Set(curve, VR_START_PLACED);
        } else {
            curve->curve.end = front->link.end;
            curve->curve.x2 = front->link.x2;
            curve->curve.y2 = front->link.y2;
            Set(curve, VR_END_PLACED);
        }
        // The end line is shortened to the first cut and stays with the curve. The front piece
        // only carried these values, so the curve takes its reference at the junction before it is
        // freed, and the chain keeps the pieces beyond the cut.
        l.end = front->link.end;
        l.x2 = front->link.x2;
        l.y2 = front->link.y2;
        ReplaceFirstOrFail(front->link.end, front, curve);
        first = front->next;
        if (first) first->prev = nullptr;
        if (last == front) last = nullptr;
        V_Free_record(front);
        if (last && !Has(r, VR_END_PLACED)) Clear(last, VR_END_PLACED);
    } else {
        // Outside a polyline the record becomes the owner of its pieces and changes to the
        // matching line type; the pieces already point to it through their owner slot.
        if (!poly) {
            const unsigned t = vrType(r);
            const std::uint16_t owner = t == VR_LINK_ARC       ? VR_LINE_ARC
                                        : t == VR_LINK_ARCCAND ? VR_LINE_ARCCAND
                                        : t == VR_LINK         ? VR_LINE
                                                               : VR_LINE_CIRCLE;
            ScanObjectCurrent scanObject;
            V_Change_record_type(r, owner);
        }
        // Ends at cuts are fixed by their junctions and keep the placed flags set above. The two
        // outer ends are no better placed than the record's own ends were.
        if (last && !Has(r, VR_END_PLACED)) Clear(last, VR_END_PLACED);
        if (first && !Has(r, VR_START_PLACED)) Clear(first, VR_START_PLACED);
    }
    l.owners[0] = first;
}

// ---- Installing the pieces -----------------------------------------------------------------

void Install_split_pieces(VrRecord* r) {
    ScanObjectCurrent scanObject;
    VrLinkBody& l = r->link;
    VrRecord* first = l.owners[0];
    bool deleted = false;
    for (VrRecord* h = first; h;) {
        // Taken before the piece may be freed.
        VrRecord* next = h->next;
        if (h->link.x1 == h->link.x2 && h->link.y1 == h->link.y2) {
            VrRecord* js = h->link.start;
            // The start junction is the one that survives. The merge also moves the neighbouring
            // pieces' ends to the mean, so a following piece can shrink to nothing and is caught
            // when the loop reaches it.
            if (js && h->link.end && h->link.end != js) Merge_junctions(js, h->link.end);
            if (js) {
                if (vrType(js) == VR_NODE) V_Node_to_blob(js);
                // The junction must stop naming the piece before the piece is freed.
                V_Remove_topo_references(js, h);
            }
            if (h->prev)
                h->prev->next = h->next;
            else
                first = h->next;
            if (h->next) h->next->prev = h->prev;
            // The owner slot holds the chain and a later merge reads it: it must never
            // name a dropped piece.
            l.owners[0] = first;
            V_Free_record(h);
        }
        h = next;
    }
    if (first) {
        VrRecord* last = first;
        while (last->next) last = last->next;
        // This has to come before the chain is spliced among the records, while it still ends in
        // null and the walk over it stops at the last piece.
        deleted = SpliceIntoPolyline(r);
        const bool arcs = vrType(first) == VR_LINK_ARC;
        V_Splice_records(first, last);
        if (arcs) {
            // The pieces are gathered before any is straightened, so the walk does not depend on
            // links that change under it. It stops at `last`, since after the splice other records
            // may follow.
            std::vector<VrRecord*> pieces;
            for (VrRecord* h = first;; h = h->next) {
                pieces.push_back(h);
                if (h == last) break;
            }
            // Arc pieces that extend at most 3072 on both axes become straight: 3000 by 3072
            // qualifies, 3073 by 10 does not.
            for (VrRecord* h : pieces)
                if (std::llabs(static_cast<long long>(h->link.x1) - h->link.x2) <= 3072 &&
                    std::llabs(static_cast<long long>(h->link.y1) - h->link.y2) <= 3072)
                    Straighten_record(h);
        }
    }
    // A polyline member replaced by its pieces has been deleted.
    if (!deleted) ClearSplit(r);
}

// The result is dropped here, so the caller is not told when the record was itself a polyline
// member and has been deleted.
void Splice_pieces_into_polyline(VrRecord* r) { SpliceIntoPolyline(r); }

namespace {

// Returns true only if `r` was replaced in its polyline and deleted. Pieces of a curve's end line
// are inserted beside the curve, which remains a member, and the result is then false, as it is
// when no polyline is involved.
bool SpliceIntoPolyline(VrRecord* r) {
    VrRecord* first = r->link.owners[0];
    const bool subLine = IsCurveSubLine(r);
    VrRecord* curve = subLine ? r->link.start : nullptr;
    VrRecord* m = nullptr;
    VrRecord* poly = nullptr;
    int direction = 0;
    std::uint32_t d = 0;
    if (subLine && PolyOwner(curve)) {
        m = curve;
        poly = PolyOwner(curve);
        // Bit 0 of a member link means that the member runs in the polyline's own direction.
        const bool bit = curve->curve.memberLink && (curve->curve.memberLink->flags & 1u);
        const bool firstSub = curve->curve.startLine == r;
        // Pieces of an end line run away from the curve. If the curve runs forward, those at its
        // start therefore lie before it and run backward (-1, flag 0), and those at its end lie
        // after it and run forward (1, flag 1). A backward curve swaps the sides.
        if (bit)
            direction = firstSub ? -1 : 1, d = firstSub ? 0 : 1;
        else
            direction = firstSub ? 1 : -1, d = firstSub ? 1 : 0;
    } else if (!subLine && PolyOwner(r)) {
        m = r;
        poly = PolyOwner(r);
        direction = 0;
        d = r->link.memberLink ? (r->link.memberLink->flags & 1u) : 1u;
    } else {
        return false;
    }
    VrListLink* ml = m->link.memberLink;
    if (!ml) return false;
    std::vector<VrListLink*> links;
    for (VrRecord* h = first; h; h = h->next) {
        VrListLink* k = V_Create_listlink();
        k->flags = d;
        k->member = h;
        h->link.memberLink = k;
        h->link.polyOwner = poly;
        links.push_back(k);
    }
    const int pieces = static_cast<int>(links.size());
    // Backward pieces are numbered against the polyline, so pieces 1, 2 before a curve have to be
    // linked as 2, 1, curve.
    if (d == 0) std::reverse(links.begin(), links.end());
    VrListLink* before = nullptr;
    VrListLink* after = nullptr;
    if (direction == 0) {
        // The members form a ring. If the replaced link is its only one, `before` stays null and
        // the new links are closed into a ring of their own below.
        if (ml->next != ml) before = ml->prev, after = ml->next;
    } else if (direction < 0) {
        before = ml->prev, after = ml;
    } else {
        before = ml, after = ml->next;
    }
    for (std::size_t i = 0; i + 1 < links.size(); ++i) {
        links[i]->next = links[i + 1];
        links[i + 1]->prev = links[i];
    }
    if (before) {
        before->next = links.front();
        links.front()->prev = before;
        links.back()->next = after;
        after->prev = links.back();
    } else {
        links.back()->next = links.front();
        links.front()->prev = links.back();
    }
    // The head moves when its own link is replaced or when pieces go in ahead of it. Otherwise
    // pieces put before the first member would count as the polyline's last ones.
    if (poly->poly.members == ml && (m == r || (d == 0 && subLine)))
        poly->poly.members = links.front();
    if (direction == 0) {
        // The record itself leaves as its pieces enter, hence one less; beside a curve all pieces
        // are additional.
        poly->poly.memberCount += pieces - 1;
        V_Free_block(ml);
        // The pieces belong to the polyline now, so the record gives up the chain before it is
        // deleted.
        r->link.owners[0] = nullptr;
        r->link.splitType = 0;
        V_Delete_record(r);
        return true;
    }
    poly->poly.memberCount += pieces;
    return false;
}

}  // namespace

// For an end line that was not cut: the curve takes over its free end, its placed flag and its
// reference at the junction. Unlike in ReplaceFirstOrFail, a junction that does not name the line
// is accepted.
void Restore_curve_end(VrRecord* c, VrRecord* s) {
    if (!s) return;
    if (c->curve.startLine == s) {
        c->curve.start = s->link.end;
        c->curve.x1 = s->link.x2;
        c->curve.y1 = s->link.y2;
        if (Has(s, VR_END_PLACED)) Set(c, VR_START_PLACED);
    } else {
        c->curve.end = s->link.end;
        c->curve.x2 = s->link.x2;
        c->curve.y2 = s->link.y2;
        if (Has(s, VR_END_PLACED)) Set(c, VR_END_PLACED);
    }
    if (VrRecord* j = s->link.end) {
        const int n = RefCount(j);
        for (int i = 0; i < n; ++i)
            if (V_Get_topo_ref(j, static_cast<std::int16_t>(i)) == s) {
                V_Set_topo_ref(j, static_cast<std::int16_t>(i), c);
                break;
            }
    }
}

void Update_polyline_ends(VrRecord* p) {
    VrRecord* f = V_Nth_member(p, 0);
    VrRecord* e = V_Nth_member_back(p, 0);
    if (f) {
        // A member that runs backward gives its end as the polyline's start. The placed flags are
        // only ever set here; one already set on the polyline stays.
        const bool fwd = f->link.memberLink && (f->link.memberLink->flags & 1u);
        p->poly.start = fwd ? f->link.start : f->link.end;
        p->poly.x1 = fwd ? f->link.x1 : f->link.x2;
        p->poly.y1 = fwd ? f->link.y1 : f->link.y2;
        if (Has(f, fwd ? VR_START_PLACED : VR_END_PLACED)) Set(p, VR_START_PLACED);
    }
    if (e) {
        const bool fwd = e->link.memberLink && (e->link.memberLink->flags & 1u);
        p->poly.end = fwd ? e->link.end : e->link.start;
        p->poly.x2 = fwd ? e->link.x2 : e->link.x1;
        p->poly.y2 = fwd ? e->link.y2 : e->link.y1;
        if (Has(e, fwd ? VR_END_PLACED : VR_START_PLACED)) Set(p, VR_END_PLACED);
    }
}

// ---- The second half of junction processing ------------------------------------------------

namespace {

// The callback runs while the scan is open, and several below delete, retype or replace the very
// record they are given.
template <class F>
void ScanEach(std::uint16_t mask, F&& f) {
    V_Begin_scan(mask, 0);
    while (VrRecord* r = V_Next_record()) f(r);
    V_End_scan();
}

}  // namespace

void Split_and_merge_lines() {
    // The crossover pass switches to the holder of each crossover, so the current object is saved
    // and put back after it.
    VrObject* was = V_Get_current_object();
    ScanEach(VR_MASK_CROSSOVERS, [](VrRecord* c) {
        if (c->holder) V_Set_current_object(c->holder);
        if (VrRecord* iv = c->cross.intvec) {
            V_Link_record(iv);
            if (iv->link.start) V_Link_record(iv->link.start);
            if (iv->link.end && iv->link.end != iv->link.start) V_Link_record(iv->link.end);
            auto swapIn = [iv](VrRecord* node, VrRecord* link) {
                if (!node || !link || !IsCurveSubLine(link)) return;
                // Of the node's two references, the one that is not the gap record is set to the
                // curve's end line. The later passes look for that end line at the junction when
                // they hand the reference to the curve or its pieces.
                if (node->junc.refs[0] != iv)
                    node->junc.refs[0] = link;
                else if (node->junc.refs[1] != iv)
                    node->junc.refs[1] = link;
            };
            swapIn(iv->link.start, c->cross.link1);
            swapIn(iv->link.end, c->cross.link2);
        }
        V_Delete_record(c);
    });
    V_Set_current_object(was);
    // The flag matters only while split points are being added; a circle met by a single junction
    // stays whole.
    ScanEach(1u << VR_LINK_CIRCLE, [](VrRecord* r) { r->link.opened = 0; });
    // All records are ordered before any pieces are installed. Installing may merge junctions, and
    // a merge reaches pieces through the junctions' references, which name them only after
    // ordering.
    ScanEach(78, [](VrRecord* r) {
        if (r->link.splitType) re_order_split_line(r);
    });
    // Curves get their ends back either way: ordering a cut end line moves the curve's end to the
    // first cut, and an uncut one is handed over whole.
    ScanEach(1u << VR_CURVE, [](VrRecord* c) {
        for (VrRecord* s : {c->curve.startLine, c->curve.endLine}) {
            if (!s) continue;
            if (s->link.splitType)
                re_order_split_line(s);
            else
                Restore_curve_end(c, s);
        }
    });
    // Records outside a polyline were given a line type when they were ordered, hence a different
    // mask here. Polyline members and the end lines of curves follow in passes of their own.
    ScanEach(1440, [](VrRecord* r) {
        if (r->link.splitType) Install_split_pieces(r);
    });
    ScanEach(1u << VR_POLYLINE, [](VrRecord* p) {
        // The members are copied out first because installing pieces frees the replaced member's
        // link and relinks the ring.
        std::vector<VrRecord*> members;
        if (VrListLink* k = p->poly.members) {
            VrListLink* m = k;
            do {
                if (m->member) members.push_back(m->member);
                m = m->next;
            } while (m && m != k);
        }
        // A gap record (intvec) is never ordered into pieces; its split points are
        // dropped below.
        for (VrRecord* m : members) {
            const unsigned t = vrType(m);
            if (t != VR_CURVE && t != VR_INTVEC && m->link.splitType) Install_split_pieces(m);
        }
    });
    ScanEach(1u << VR_CURVE, [](VrRecord* c) {
        for (VrRecord* s : {c->curve.startLine, c->curve.endLine})
            if (s && s->link.splitType) Install_split_pieces(s);
    });
    // Runs after all installing, when the first and last members and their coordinates are final.
    ScanEach(1u << VR_POLYLINE, [](VrRecord* p) { Update_polyline_ends(p); });
    // Split points that no ordering took (an intvec's): they lead nowhere, so they go.
    ScanEach(VR_MASK_INTVECS, [](VrRecord* r) {
        if (!r->link.splitType) return;
        FreeChain(r->link.owners[0]);
        ClearSplit(r);
    });
}
