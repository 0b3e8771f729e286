#include "vectorize/cleanup/vrholes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrtopo.h"

namespace {

// Every list whose records carry owner slots that a deleted owner could stay in.
constexpr unsigned kShortLink = 10;  // weights up to this run round a hole
constexpr int kMaxStartRefs = 50;    // busier blobs are not searched for twins
constexpr int kInitialRemoved = 1000;

bool HasLinkBody(const VrRecord* r) {
    const unsigned t = vrType(r);
    return vrIsLinkOrLineType(t) || t == VR_INTVEC;
}

// Records a junction references by their own start and end fields.
bool HasEnds(const VrRecord* r) { return HasLinkBody(r) || vrType(r) == VR_CURVE; }

int RefCount(const VrRecord* junction) {
    return vrType(junction) == VR_NODE ? 2 : junction->junc.refCount;
}

int OwnerCount(const VrRecord* link) {
    int n = 0;
    while (n < VR_OWNER_SLOTS && link->link.owners[n]) ++n;
    return n;
}

bool IsLoop(const VrRecord* link) { return link->link.start == link->link.end; }

void ClearMarks(VrRecord* r) { r->type = static_cast<std::uint16_t>(r->type & ~VR_MARK_BITS); }

void AddWeight(VrRecord* junction, const VrRecord* link) {
    const long sum = static_cast<long>(junction->junc.pntlength) +
                     static_cast<long>(link->link.width) * static_cast<long>(link->link.pntlength);
    junction->junc.pntlength = static_cast<std::uint16_t>(sum >= 32767 ? 32767 : sum);
}

// ---- fill holes ----------------------------------------------------------------------

void Absorb_loop_link(VrRecord* link) {
    VrRecord* j = vrEnsureBlob(link->link.start);
    V_Remove_topo_references(j, link);
    AddWeight(j, link);
    V_Delete_record(link);
}

void Merge_twin_links(VrRecord* link, VrRecord* twin) {
    VrRecord* s = link->link.start;
    VrRecord* e = link->link.end;
    V_Remove_topo_references(s, link);
    V_Remove_topo_references(s, twin);
    V_Remove_topo_references(e, link);
    V_Remove_topo_references(e, twin);
    AddWeight(s, link);
    AddWeight(s, twin);
    V_Merge_blobs(s, e);
    V_Delete_record(link);
    V_Delete_record(twin);
}

// ---- removed owners ------------------------------------------------------------------

[[noreturn]] void OutOfMemory() {
    static constexpr const char* kText = "Merge_adjacent_blobs - Insufficient memory";
    vrErrorLog("vrfilhol", 231, VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, kText, nullptr, 0);
    throw VrAbort(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, kText);
}

// The owners one phase deleted. They leave their lists at once but are freed only
// after every link has been purged of them, so that nothing in the phase reads a freed
// record and a freed address cannot come back as a new record that the purge would
// then take for a deleted one. The list grows past its first 1000 entries so that no
// link keeps a deleted owner.
class RemovedList {
public:
    RemovedList() { Grow(kInitialRemoved); }
    ~RemovedList() {
        FreeListed();
        vrWorkFree(items_);
    }
    RemovedList(const RemovedList&) = delete;
    RemovedList& operator=(const RemovedList&) = delete;

    bool Contains(const VrRecord* r) const {
        for (int i = 0; i < count_; ++i)
            if (items_[i] == r) return true;
        return false;
    }
    void Add(VrRecord* r) {
        if (count_ == capacity_) Grow(capacity_ * 2);
        items_[count_++] = r;
    }
    bool Empty() const { return count_ == 0; }
    int Count() const { return count_; }
    VrRecord* At(int i) const { return items_[i]; }
    // Frees the listed records and starts the list afresh.
    void FreeListed() {
        for (int i = 0; i < count_; ++i) V_Free_record(items_[i]);
        count_ = 0;
    }

private:
    void Grow(int capacity) {
        // One place more than the entries, as the end mark needs.
        auto* items = static_cast<VrRecord**>(
            vrWorkCalloc(static_cast<std::size_t>(capacity) + 1, sizeof(VrRecord*)));
        if (!items) OutOfMemory();
        if (items_) {
            std::memcpy(items, items_, sizeof(VrRecord*) * static_cast<std::size_t>(count_));
            vrWorkFree(items_);
        }
        items_ = items;
        capacity_ = capacity;
    }
    VrRecord** items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

bool Coincides(const VrRecord* owner, const VrRecord* link) {
    const VrLinkBody& o = owner->link;
    const VrLinkBody& k = link->link;
    return (o.x1 == k.x1 && o.y1 == k.y1 && o.x2 == k.x2 && o.y2 == k.y2) ||
           (o.x1 == k.x2 && o.y1 == k.y2 && o.x2 == k.x1 && o.y2 == k.y1);
}

void Remove_coincident_owners(VrRecord* link, RemovedList& removed) {
    VrRecord** owners = link->link.owners;
    int i = 0;
    while (i < VR_OWNER_SLOTS && owners[i]) {
        VrRecord* owner = owners[i];
        if (!Coincides(owner, link)) {
            ++i;
            continue;
        }
        V_Remove_owner(link, owner);
        // An owner another link already deleted is only dropped from this one.
        if (!removed.Contains(owner)) {
            V_Unlink_record(owner);
            removed.Add(owner);
        }
        if (!owners[0]) {
            ClearMarks(link);
            break;
        }
    }
}

void Purge_removed_owners(VrRecord* link, const RemovedList& removed) {
    if (removed.Empty()) return;
    VrRecord** owners = link->link.owners;
    int n = OwnerCount(link);
    for (int k = 0; k < removed.Count() && n > 0; ++k) {
        const VrRecord* r = removed.At(k);
        for (int i = 0; i < n; ++i) {
            if (owners[i] != r) continue;
            const bool only = n == 1;
            for (int j = i; j + 1 < n; ++j) owners[j] = owners[j + 1];
            owners[n - 1] = nullptr;
            --n;
            if (only) {
                const VrRecord* poly = link->link.polyOwner;
                if (!poly || vrType(poly) == VR_LINESTYLE) ClearMarks(link);
            }
            break;
        }
    }
}

// The blob merge of a collapse only redirects owners of links that stay at the two
// junctions; an owner that owned no other link there would keep naming the freed end
// junction, so every owner of the link is made to follow the start junction, which
// survives. Owners still in the slots never run exactly over the link (those went
// first), so the collapse frees none of them.
void CollapseWithOwners(VrRecord* link) {
    VrRecord* owners[VR_OWNER_SLOTS] = {};
    for (int i = 0; i < VR_OWNER_SLOTS && link->link.owners[i]; ++i)
        owners[i] = link->link.owners[i];
    VrRecord* survivor = link->link.start;
    const VrRecord* merged = link->link.end;
    V_Collapse_link(link);
    for (VrRecord* o : owners) {
        if (!o) break;
        if (o->link.start == merged) o->link.start = survivor;
        if (o->link.end == merged) o->link.end = survivor;
    }
}

void PurgeAll(std::uint16_t mask, const RemovedList& removed) {
    if (removed.Empty()) return;
    V_Begin_scan(mask, 0);
    while (VrRecord* link = V_Next_record()) Purge_removed_owners(link, removed);
    V_End_scan();
}

void Move_owner_ends_off_loop(VrRecord* loop) {
    const VrLinkBody& k = loop->link;
    VrRecord* j = k.start;
    for (VrRecord* owner : loop->link.owners) {
        if (!owner) break;
        VrLinkBody& o = owner->link;
        const bool startOn = (o.x1 == k.x1 && o.y1 == k.y1) || (o.x1 == k.x2 && o.y1 == k.y2);
        const bool endOn =
            !startOn && ((o.x2 == k.x1 && o.y2 == k.y1) || (o.x2 == k.x2 && o.y2 == k.y2));
        if (!startOn && !endOn) continue;
        const int count = RefCount(j);
        for (int i = 0; i < count; ++i) {
            VrRecord* r = V_Get_topo_ref(j, static_cast<std::int16_t>(i));
            if (!r || r == loop || !HasLinkBody(r) || IsLoop(r) || !V_Has_owner(r, owner)) continue;
            const bool startsHere = r->link.start == j;
            const std::int32_t x = startsHere ? r->link.x1 : r->link.x2;
            const std::int32_t y = startsHere ? r->link.y1 : r->link.y2;
            if (startOn) {
                o.x1 = x;
                o.y1 = y;
            } else {
                o.x2 = x;
                o.y2 = y;
            }
        }
    }
}

void Delete_owned_loop_link(VrRecord* loop) {
    Move_owner_ends_off_loop(loop);
    V_Remove_topo_references(vrEnsureBlob(loop->link.start), loop);
    V_Delete_record(loop);
}

std::uint16_t LinkTypeOf(unsigned ownerType) {
    switch (ownerType) {
        case VR_LINE:
            return VR_LINK;
        case VR_LINE_ARCCAND:
            return VR_LINK_ARCCAND;
        case VR_LINE_ARC:
            return VR_LINK_ARC;
        default:
            return VR_LINK_CIRCLE;
    }
}

void Relink_closed_owner(VrRecord* owner) {
    VrRecord* j = owner->link.start;
    if (!j) return;
    const unsigned jt = vrType(j);
    if (jt != VR_BLOB && jt != VR_NODE) return;
    const int count = RefCount(j);
    for (int i = 0; i < count; ++i) {
        const VrRecord* r = V_Get_topo_ref(j, static_cast<std::int16_t>(i));
        if (r && HasLinkBody(r) && V_Has_owner(r, owner)) return;
    }
    V_Change_record_type(owner, LinkTypeOf(vrType(owner)));
    j = vrEnsureBlob(j);
    V_Add_topo_ref(j, owner);
    V_Add_topo_ref(j, owner);
}

// ---- corner tips -----------------------------------------------------------------------

// Thinning runs the centre line of an acute corner on past the point where the two
// strokes' centre lines meet, into the outline's tip. On a clean stroke the pruning of
// spurs takes that branch off; on a ragged one it often stays, a dead end a few pixels
// long that arc desegmentation can take for the continuation of the arc, and that comes
// back as a stray bit otherwise. Once the two strokes are links of their own, the branch
// says nothing that their ends do not: junction processing meets them at the crossing
// of their centre lines, which is the corner.

constexpr double kCornerMaxCos = -0.17;  // the strokes meet at less than about 100 degrees
constexpr double kTipBandSlack = 1.5;    // pixels of edge noise beyond a stroke's half-width

bool IsPlainLink(const VrRecord* r) {
    const unsigned t = vrType(r);
    return (t == VR_LINK || t == VR_LINK_ARCCAND || t == VR_LINK_ARC) && !IsLoop(r);
}

// The end of `link` at junction `j` and its other end.
void Ends(const VrRecord* link, const VrRecord* j, double* px, double* py, double* ox, double* oy) {
    const VrLinkBody& l = link->link;
    const bool atStart = l.start == j;
    *px = atStart ? l.x1 : l.x2;
    *py = atStart ? l.y1 : l.y2;
    *ox = atStart ? l.x2 : l.x1;
    *oy = atStart ? l.y2 : l.y1;
}

bool Circular(const VrRecord* r) { return vrType(r) != VR_LINK && r->link.radius > 0; }

// The unit direction in which `link` leaves `j`: along its fitted line, or along its
// circle's tangent, turned towards its other end.
bool LeavingDirection(const VrRecord* link, const VrRecord* j, double* ux, double* uy) {
    double px, py, ox, oy;
    Ends(link, j, &px, &py, &ox, &oy);
    const VrLinkBody& l = link->link;
    double tx, ty;
    if (Circular(link)) {
        tx = -(py - l.cy);
        ty = px - l.cx;
    } else if (vrType(link) == VR_LINK && (l.dx || l.dy)) {
        tx = l.dx;
        ty = l.dy;
    } else {
        tx = ox - px;
        ty = oy - py;
    }
    if (tx * (ox - px) + ty * (oy - py) < 0) tx = -tx, ty = -ty;
    const double len = std::hypot(tx, ty);
    if (!(len > 0)) return false;
    *ux = tx / len;
    *uy = ty / len;
    return true;
}

// How far (x, y) lies from the centre line of `link`, carried on beyond its ends.
double DistanceToCentreLine(const VrRecord* link, double x, double y) {
    const VrLinkBody& l = link->link;
    if (Circular(link)) return std::fabs(std::hypot(x - l.cx, y - l.cy) - l.radius);
    // A link line's fitted line runs through its centroid.
    double px = l.cx, py = l.cy, ux = l.dx, uy = l.dy;
    if (vrType(link) != VR_LINK || !(ux || uy)) {
        px = l.x1, py = l.y1;
        ux = l.x2 - l.x1, uy = l.y2 - l.y1;
    }
    const double len = std::hypot(ux, uy);
    if (!(len > 0)) return std::hypot(x - px, y - py);
    return std::fabs((x - px) * uy - (y - py) * ux) / len;
}

// True when `spur`, a dead end at junction `j`, only runs into the tip of the corner
// that the two other links of `j` make: it leaves away from both, and its free end lies
// on both strokes' ink.
bool Is_corner_tip_spur(const VrRecord* spur, VrRecord* j) {
    if (vrType(j) != VR_BLOB || j->junc.refCount != 3) return false;
    const VrRecord* other[2] = {};
    int n = 0;
    for (std::int16_t i = 0; i < 3; ++i) {
        const VrRecord* r = V_Get_topo_ref(j, i);
        if (!r || r == spur) continue;
        if (!IsPlainLink(r) || n == 2) return false;
        other[n++] = r;
    }
    if (n != 2 || other[0] == other[1]) return false;
    double ax, ay, bx, by;
    if (!LeavingDirection(other[0], j, &ax, &ay) || !LeavingDirection(other[1], j, &bx, &by))
        return false;
    if (ax * bx + ay * by < kCornerMaxCos) return false;
    double jx, jy, fx, fy;
    Ends(spur, j, &jx, &jy, &fx, &fy);
    const double sx = fx - jx, sy = fy - jy;
    if (sx * ax + sy * ay >= 0 || sx * bx + sy * by >= 0) return false;
    // The tip of two strokes' outline lies half a stroke over the sine of half the
    // corner's angle from where their centre lines meet; a dead end reaching further is a
    // stroke of its own, such as the rest of a ring that a gap cut where a bit of edge
    // noise branches off (a ring's circle passes through every point of the ring).
    const double half = std::max(other[0]->link.width, other[1]->link.width) / 10.0;
    const double sinHalf = std::sqrt(std::max(0.0, (1 - (ax * bx + ay * by)) / 2));
    if (std::hypot(sx, sy) * sinHalf > half + 2 * kTipBandSlack * sinHalf + kTipBandSlack)
        return false;
    for (const VrRecord* r : other)
        if (DistanceToCentreLine(r, fx, fy) > r->link.width / 10.0 + kTipBandSlack) return false;
    return true;
}

}  // namespace

VrRecord* vrEnsureBlob(VrRecord* junction) {
    if (vrType(junction) != VR_NODE) return junction;
    // The blob stays in the object that holds the node.
    VrObject* current = V_Get_current_object();
    if (junction->holder) V_Set_current_object(junction->holder);
    V_Node_to_blob(junction);
    V_Set_current_object(current);
    return junction;
}

void vrFillHolesPass() {
    V_Begin_scan(VR_MASK_STRAIGHT_LINKS, 0);
    while (VrRecord* link = V_Next_record()) {
        if (link->link.pntlength > kShortLink || !link->link.start || !link->link.end) continue;
        if (IsLoop(link)) {
            Absorb_loop_link(link);
            continue;
        }
        VrRecord* s = link->link.start;
        VrRecord* e = link->link.end;
        if (vrType(s) != VR_BLOB || vrType(e) != VR_BLOB || s->junc.refCount >= kMaxStartRefs)
            continue;
        for (std::int16_t i = 0;; ++i) {
            VrRecord* r = V_Get_topo_ref(s, i);
            if (!r) break;
            if (r == link || !HasEnds(r) || r->link.pntlength > kShortLink) continue;
            const VrLinkBody& t = r->link;
            if ((t.start == s && t.end == e) || (t.start == e && t.end == s)) {
                Merge_twin_links(link, r);
                break;
            }
        }
    }
    V_End_scan();
}

void Merge_adjacent_blobs() {
    RemovedList removed;

    V_Begin_scan(VR_MASK_STRAIGHT_LINKS, 0);
    while (VrRecord* link = V_Next_record()) {
        if (OwnerCount(link) < 2) continue;
        Remove_coincident_owners(link, removed);
        const VrLinkBody& k = link->link;
        // A link without pixels gives no measure of thickness and is left alone.
        if (OwnerCount(link) >= 2 && k.pntlength != 0 && k.width / k.pntlength >= 2 &&
            !IsLoop(link))
            CollapseWithOwners(link);
    }
    V_End_scan();
    PurgeAll(VR_MASK_OWNED_LINKS, removed);
    removed.FreeListed();

    V_Begin_scan(VR_MASK_LINKS, 0);
    while (VrRecord* link = V_Next_record()) {
        const int owners = OwnerCount(link);
        if (IsLoop(link) && owners >= 1)
            Delete_owned_loop_link(link);
        else if (owners >= 2)
            Remove_coincident_owners(link, removed);
    }
    V_End_scan();
    PurgeAll(VR_MASK_OWNED_LINKS, removed);
    removed.FreeListed();

    V_Begin_scan(VR_MASK_OWNERS, 0);
    while (VrRecord* owner = V_Next_record())
        if (owner->link.start == owner->link.end) Relink_closed_owner(owner);
    V_End_scan();
}

void Drop_corner_tip_spurs() {
    V_Begin_scan(VR_MASK_LINKS, 0);
    while (VrRecord* link = V_Next_record()) {
        if (!IsPlainLink(link) || !link->link.start || !link->link.end) continue;
        for (int side = 0; side < 2; ++side) {
            VrRecord* tip = side ? link->link.end : link->link.start;
            VrRecord* j = side ? link->link.start : link->link.end;
            if (vrType(tip) != VR_BLOB || tip->junc.refCount != 1 || tip->junc.fill ||
                vrType(j) != VR_BLOB)
                continue;
            if (!Is_corner_tip_spur(link, j)) continue;
            V_Remove_topo_references(j, link);
            AddWeight(j, link);
            V_Delete_record(tip);
            V_Delete_record(link);
            break;
        }
    }
    V_End_scan();
}

void vrDbFillHoles(VrDatabaseHandle* database) {
    if (!database) return;
    vrDbRunOnDatabase(database, vrFillHolesPass);
}
