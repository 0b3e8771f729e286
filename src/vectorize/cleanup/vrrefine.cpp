/*
 * Replaces the fill of a blob by a single triangle where the blob and the links at it fit one that
 * tapers along a line. Refine_junction_shapes scans the blobs and picks a handler by fill kind and
 * reference count; the handler settles an axis, a base point p1 and an apex p2 in a RefineItem.
 * Triangle_at_end turns these into two base corners, and Triangle_matches_raster compares the
 * result with the drawn records before the fill is exchanged. One shared fit record and the list
 * of involved records live in the run state, so that list has to be complete before the raster
 * check.
 */
#include "vectorize/cleanup/vrrefine.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrraster.h"
#include "vectorize/trace/vrfill.h"

namespace {

// The fit record one candidate may use as its axis, and the records its raster check
// draws. Both live for a pass only in spirit; keeping them in the run state lets tests
// reset them.
VrRefineState& S() { return vrRunState().stages.refine; }

// The regression pointer is set again on each call, because the state can be reset from outside
// and Fit_two_records gives up with 32767 when its work record has none. There is one such record
// per run state: a second fit written here changes the axis of any candidate that points at it.
VrRecord* SharedFit() {
    VrRefineState& s = S();
    s.fit.link.reg = &s.fitReg;
    return &s.fit;
}

// A fit record of a handler's own, so that trying a fit never disturbs an axis that a
// candidate already relies on.
struct LocalFit {
    VrRecord rec{};
    regres reg{};
    LocalFit() {
        vrSetType(&rec, VR_LINK);
        rec.link.reg = &reg;
    }
    // rec.link.reg points into this very object, so a member-wise copy would share the regression
    // data of its source and dangle once that source is gone. CopyFit moves a fit between two of
    // them.
    LocalFit(const LocalFit&) = delete;
    LocalFit& operator=(const LocalFit&) = delete;
};

// The plain assignment also overwrites the target's regression pointer, so that pointer is saved,
// put back, and the data behind it copied separately. Without this, both records would write to
// one regres.
void CopyFit(VrRecord* to, const VrRecord* from) {
    regres* keep = to->link.reg;
    const regres* data = from->link.reg;
    *to = *from;
    to->link.reg = keep;
    if (keep && data && keep != data) *keep = *data;
}

// ---- Record helpers ------------------------------------------------------------------

constexpr int kDiscJunction = 1;
constexpr int kPolygonJunction = 2;

// The mask holds one bit per type number, so a type is tested by shifting its bit down to position
// 0.
bool IsStraightType(unsigned t) { return (VR_MASK_GEOM_STRAIGHT >> t) & 1u; }
bool IsCircularType(unsigned t) { return (VR_MASK_GEOM_CIRCULAR >> t) & 1u; }
bool IsLinkLike(const VrRecord* r) { return r && vrIsLinkOrLineType(vrType(r)); }
bool IsJunction(const VrRecord* r) { return r && (vrType(r) == VR_BLOB || vrType(r) == VR_NODE); }

// Only the first item of the fill chain decides the kind, although the drawing and bounds code
// walks the whole chain. Zero stands for a node, a blob without fill or another fill code;
// Refine_junction_shapes passes such records over.
int JunctionKind(const VrRecord* j) {
    if (vrType(j) != VR_BLOB || !j->junc.fill) return 0;
    switch (j->junc.fill->code) {
        case VR_FILL_DISC:
        case VR_FILL_DISC_ATTACHED:
            return kDiscJunction;
        case VR_FILL_POLYGON:
        case VR_FILL_POLYGON_ATTACHED:
            return kPolygonJunction;
        default:
            return 0;
    }
}

// A node has two fixed reference slots, so its count is not read from the record.
int RefCount(const VrRecord* j) { return vrType(j) == VR_NODE ? 2 : j->junc.refCount; }
VrRecord* Ref(VrRecord* j, int i) { return V_Get_topo_ref(j, static_cast<std::int16_t>(i)); }

// Handlers prefer the owner as axis, since it can run on through several links while the link
// itself ends at the junction.
VrRecord* OwnerOrSelf(VrRecord* r) { return r->link.owners[0] ? r->link.owners[0] : r; }
// A link with two owners does not settle which of them is the axis, so several handlers give up on
// it.
bool HasSecondOwner(const VrRecord* r) { return r->link.owners[1] != nullptr; }
// The owner passed must not be null, or an empty slot would count as a match.
bool HasOwner(const VrRecord* r, const VrRecord* owner) {
    for (const VrRecord* o : r->link.owners)
        if (o == owner) return true;
    return false;
}

std::int32_t Clamp16(std::int32_t v) { return std::clamp<std::int32_t>(v, 0, 65535); }
RefinePoint Clamped(std::int32_t x, std::int32_t y) { return {Clamp16(x), Clamp16(y)}; }
RefinePoint Centre(const VrRecord* j) { return {j->junc.cx, j->junc.cy}; }

// The record's end point at the junction: its start point when it starts there.
RefinePoint EndAt(const VrRecord* r, const VrRecord* j) {
    // A record that does not start at the junction is taken to end there, even an owner that
    // merely runs through it.
    return r->link.start == j ? RefinePoint{r->link.x1, r->link.y1}
                              : RefinePoint{r->link.x2, r->link.y2};
}

// Worked in doubles because the square of a 16-bit difference can pass 32 bits: 65535 squared is
// about 4.29e9.
double Dist2(RefinePoint a, RefinePoint b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// A point projected onto the record, clamped; the point itself when it has no foot.
RefinePoint ProjectClamped(RefinePoint p, const VrRecord* r) {
    std::int32_t fx, fy;
    if (!V_Project_point_on_record(p.x, p.y, r, &fx, &fy)) return Clamped(p.x, p.y);
    return Clamped(fx, fy);
}

VrRecord* Other_junction(const VrRecord* r, const VrRecord* j) {
    return r->link.start == j ? r->link.end : r->link.start;
}

// The direction of the axis: a line's own, or for an arc the tangent at `at`.
void AxisDirection(const VrRecord* axis, RefinePoint at, std::int16_t* ux, std::int16_t* uy) {
    // The tangent is the radius vector turned by a quarter, (x, y) becoming (-y, x). Its sign
    // carries no meaning here: Push_base_outward takes the signs from p1 and p2, and Crosses_axis
    // works with absolute values.
    if (IsCircularType(vrType(axis))) {
        Unit_direction(-(at.y - axis->link.cy), at.x - axis->link.cx, ux, uy);
        return;
    }
    *ux = axis->link.dx;
    *uy = axis->link.dy;
}

// A full list drops further records without notice; they are then missing from the raster that the
// triangle is compared with.
void Append(RefineInvolved& list, VrRecord* r) {
    if (list.length < VR_REFINE_INVOLVED_MAX) list.entries[list.length++] = r;
}

bool InList(const RefineInvolved& list, const VrRecord* r) {
    for (int i = 0; i < list.length; ++i)
        if (list.entries[i] == r) return true;
    return false;
}

// ---- Candidate construction ----------------------------------------------------------

void Push_base_outward(RefineItem& c) {
    std::int16_t ux, uy;
    AxisDirection(c.axis, c.p1, &ux, &uy);
    // The axis may point either way, so only the size of its components is used and the signs come
    // from p2 - p1. With a horizontal axis (32767, 0), w = 12 and the apex to the right, p1 moves
    // 12 to the left, away from the apex.
    std::int32_t x = std::abs(ux), y = std::abs(uy);
    if (c.p2.x - c.p1.x <= 0) x = -x;
    if (c.p2.y - c.p1.y <= 0) y = -y;
    c.p1 = Clamped(c.p1.x - x * c.w / 32767, c.p1.y - y * c.w / 32767);
}

void Base_from_shaft(RefineItem& c) { c.p1 = EndAt(c.shaft, c.junction); }

// Without a far junction or an axis p2 keeps its earlier value. The foot on the axis is used
// rather than the centre itself, so that base and apex lie on the same line or arc.
void Apex_from_far_junction(RefineItem& c) {
    if (!c.farJunction || !c.axis) return;
    c.p2 = ProjectClamped(Centre(c.farJunction), c.axis);
}

// The new item is allocated before the old chain is freed, so a failed allocation that leaves this
// function by an exception does not cost the junction its shape. The corners are stored in 16
// bits; Triangle_at_end has already refused base corners outside 0 to 65535.
void Set_junction_triangle(VrRecord* j, RefinePoint b1, RefinePoint b2, RefinePoint p2) {
    VrFillItem* tri = vrNewFillPolygon(3, "Set_junction_triangle - Insufficient memory");
    std::uint16_t* d = vrFillData(tri);
    const RefinePoint pts[3] = {b1, b2, p2};
    for (int k = 0; k < 3; ++k) {
        d[2 * k] = static_cast<std::uint16_t>(pts[k].x);
        d[2 * k + 1] = static_cast<std::uint16_t>(pts[k].y);
    }
    for (VrFillItem* f = j->junc.fill; f;) {
        // The successor is read before the item is freed, as the item may not be touched
        // afterwards.
        VrFillItem* next = f->next;
        vrDbFree(f);
        f = next;
    }
    tri->next = nullptr;
    j->junc.fill = tri;
}

// The junction keeps its old fill unless the geometry works out and the raster agrees.
void Try_triangle(RefineItem& c) {
    RefinePoint b1, b2;
    if (!Triangle_at_end(c, c.p1, c.p2, &b1, &b2)) return;
    if (Triangle_matches_raster(c, S().involved, b1, b2, c.p2))
        Set_junction_triangle(c.junction, b1, b2, c.p2);
}

// The far blob is drawn in the raster check only when nothing but listed records meets there, or
// when it has a single reference. If a further link leaves it, its ink belongs to that link as
// well and would distort the comparison. This must run after the tip has stopped growing, as the
// far junction changes with each step.
void List_far_junction(const RefineItem& c) {
    VrRecord* k = c.farJunction;
    if (!k || vrType(k) != VR_BLOB) return;
    RefineInvolved& list = S().involved;
    bool all = true;
    for (int i = 0; i < k->junc.refCount && all; ++i) all = InList(list, Ref(k, i));
    if (k->junc.refCount == 1 || all) Append(list, k);
}

// Tells whether a record at the far junction runs within about 10 degrees of square to the axis.
// Its first owner stands in for it, except when that owner ends at the far junction; then the
// link's own direction is used.
bool Crosses_axis(const RefineItem& c, VrRecord* r) {
    if (!IsLinkLike(r) || !c.axis) return false;
    VrRecord* p = r->link.owners[0];
    if (!p || p->link.start == c.farJunction || p->link.end == c.farJunction) p = r;
    RefinePoint at = c.farJunction ? Centre(c.farJunction) : c.p2;
    if (c.tip && c.farJunction) at = EndAt(c.tip, c.farJunction);
    std::int16_t ax, ay;
    AxisDirection(c.axis, at, &ax, &ay);
    const unsigned t = vrType(p);
    if (IsStraightType(t)) {
        // The cross product of two unit vectors scaled by 32767 gives the sine on the same scale:
        // 32269 / 32767 is about 0.985, the sine of 80 degrees.
        const double s = std::fabs(double(ax) * p->link.dy - double(ay) * p->link.dx) / 32767.0;
        return s > 32269.0;
    }
    if (IsCircularType(t)) {
        std::int16_t rx, ry;
        Unit_direction(at.x - p->link.cx, at.y - p->link.cy, &rx, &ry);
        // For an arc the radius at the point is compared instead of the tangent. A radius nearly
        // parallel to the axis means a tangent nearly square to it, hence the small limit: 5690 /
        // 32767 is about 0.174, the sine of 10 degrees.
        const double s = std::fabs(double(ax) * ry - double(ay) * rx) / 32767.0;
        return s < 5690.0;
    }
    return false;
}

// Extends the tip along links that continue the axis beyond the far junction.
void Follow_tip_chain(RefineItem& c) {
    // The walk works on the copy t and hands a step to c only once it has passed all tests, so
    // breaking out at any point leaves c at the last good step. Each step needs a new link that
    // belongs to the axis or fits it. It may pass one junction that does not have exactly two
    // references; a second one ends it.
    RefineInvolved& list = S().involved;
    RefineItem t = c;
    LocalFit walkFit;
    bool branchPassed = false, crossingSeen = false;
    VrRecord* branchRecord = nullptr;
    RefineItem remembered;
    LocalFit rememberedFit;
    int rememberedLength = 0;

    while (t.farJunction && IsJunction(t.farJunction) && t.tip && c.w > 0) {
        VrRecord* k = t.farJunction;
        const int n = RefCount(k);
        VrRecord* next = nullptr;
        VrRecord* axis = t.axis;
        if (n == 2) {
            VrRecord* q = Ref(k, 0) != t.tip ? Ref(k, 0) : Ref(k, 1);
            if (!IsLinkLike(q) || q == t.tip) break;
            // A link owned by the axis needs no fit. Any other must form one line or arc with the
            // axis so far, and that fit goes to walkFit because t.axis may be the shared record
            // itself.
            if (q->link.owners[0] != t.axis) {
                if (Fit_two_records(t.axis, q, &walkFit.rec) >= 512) break;
                axis = &walkFit.rec;
            }
            next = q;
        } else if (!branchPassed) {
            branchPassed = true;
            for (int i = 0; i < n; ++i) {
                VrRecord* p = Ref(k, i);
                if (!IsLinkLike(p) || p == t.tip) continue;
                if (!next && (p->link.owners[0] == t.axis || p->link.owners[1] == t.axis)) next = p;
                // The state before the branch is stored at the first crossing record, together
                // with the fit data if the axis is the shared record, since the next accepted step
                // may overwrite that record.
                if (!crossingSeen && Crosses_axis(t, p)) {
                    crossingSeen = true;
                    remembered = c;
                    if (c.axis == SharedFit()) CopyFit(&rememberedFit.rec, c.axis);
                    rememberedLength = list.length;
                }
            }
            if (!next) break;
            branchRecord = next;
        } else {
            break;
        }

        // The tip may not get wider on its way to the apex, and its length must stay below four
        // blob widths. With w = 12 and 30 already covered, a link of 17 passes (47 / 12 = 3) and
        // one of 18 stops the walk (48 / 12 = 4).
        if (next->link.width > t.tip->link.width || (next->link.pntlength + t.tipLength) / c.w >= 4)
            break;
        RefineItem step = t;
        step.axis = axis;
        step.tipLength += next->link.pntlength;
        step.tip = next;
        step.farJunction = Other_junction(next, k);
        Apex_from_far_junction(step);
        RefinePoint b1, b2;
        // The geometry is tested before anything shared is changed; the shared fit and the list
        // are touched only below this line.
        if (!Triangle_at_end(step, step.p1, step.p2, &b1, &b2)) break;
        if (axis == &walkFit.rec) {
            CopyFit(SharedFit(), axis);
            step.axis = SharedFit();
        }
        t = step;
        c = t;
        Append(list, next);
    }

    // From here on it is decided whether walking past a crossed branch was justified. Without a
    // branch or without a crossing there, the extension stands as it is.
    if (!branchPassed || !crossingSeen) return;
    bool keep = false;
    if (IsJunction(c.farJunction) && c.shaft && branchRecord) {
        bool crosses = false;
        for (int i = 0; i < RefCount(c.farJunction) && !crosses; ++i) {
            VrRecord* p = Ref(c.farJunction, i);
            if (p && p != c.tip) crosses = Crosses_axis(c, p);
        }
        // The extension survives only if another record crosses the axis at the new far junction
        // as well and the link taken at the branch is clearly wider than the shaft. For a shaft
        // width of 20 that link must be at least 31 wide.
        keep = crosses && branchRecord->link.width > (c.shaft->link.width * 3) / 2;
    }
    if (keep) return;
    // Rolls back to the state before the branch. The fit data is restored before the apex, which
    // is projected onto that axis. Cutting the length is enough for the list, because the walk
    // only appends to it.
    if (remembered.axis == SharedFit()) CopyFit(SharedFit(), &rememberedFit.rec);
    c.axis = remembered.axis;
    c.tip = remembered.tip;
    c.farJunction = remembered.farJunction;
    c.tipLength = remembered.tipLength;
    Apex_from_far_junction(c);
    list.length = rememberedLength;
}

// Only a blob more than one and a half times as wide as the shaft, with a tip still shorter than
// eight widths, is worth extending. For shaftWidth = 8, w must be 13 or more, and with 13 the tip
// must be shorter than 104. Testing w first also guards the division.
void ExtendTipIfShort(RefineItem& c) {
    if (c.w > 0 && (c.shaftWidth * 3) / 2 < c.w && c.tipLength / c.w < 8) Follow_tip_chain(c);
}

// The far junction is listed first, because Try_triangle draws the list as it stands.
void Finish(RefineItem& c) {
    List_far_junction(c);
    Try_triangle(c);
}

// Tip and shaft chosen: base at the shaft, apex at the far junction.
void PlaceFromTip(RefineItem& c) {
    // Needs tip, shaft and axis set, and works in this order because the apex depends on the far
    // junction.
    Base_from_shaft(c);
    c.farJunction = Other_junction(c.tip, c.junction);
    Apex_from_far_junction(c);
}

// ---- Handlers by junction kind and reference count -------------------------------------

void Refine_disc_end(RefineItem& c) {
    // With a single link at the disc there is no shaft: the link is the tip, its far end the apex,
    // and the base lies one blob width behind the disc's centre.
    VrRecord* j = c.junction;
    VrRecord* l = Ref(j, 0);
    if (!IsLinkLike(l)) return;
    c.tip = l;
    if (HasSecondOwner(l)) return;
    c.axis = OwnerOrSelf(l);
    c.p2 = l->link.start == j ? RefinePoint{l->link.x2, l->link.y2}
                              : RefinePoint{l->link.x1, l->link.y1};
    c.p1 = Centre(j);
    Push_base_outward(c);
    c.tipLength = static_cast<int>(std::sqrt(Dist2(c.p1, c.p2)));
    // A link no wider than a third of the disc is taken as a thin line ending in a dot, and the
    // disc stays. For a disc width of 60 the link must be at least 21 wide.
    if (l->link.width <= j->junc.width / 3) return;
    c.farJunction = Other_junction(l, j);
    Append(S().involved, l);
    Follow_tip_chain(c);
    Finish(c);
}

// The single link can lie on either side of the triangle, as its shaft or as its tip. Its end at
// the junction, compared with the projected centre and the projected tip corner, decides between
// the two.
void Refine_polygon_end(RefineItem& c) {
    VrRecord* j = c.junction;
    VrRecord* l = Ref(j, 0);
    if (!IsLinkLike(l) || HasSecondOwner(l)) return;
    VrRecord* a = OwnerOrSelf(l);
    c.axis = a;
    if (!(V_Dist2_to_record(j->junc.cx, j->junc.cy, a) < double(c.w) * c.w)) return;
    RefinePoint t;
    std::int32_t m;
    if (!Polygon_tip_point(j, a, &t, &m)) return;
    const RefinePoint tp = ProjectClamped(t, a), jp = ProjectClamped(Centre(j), a);
    const RefinePoint e = EndAt(a, j);
    if (Is_nearer_point(e.x, e.y, jp.x, jp.y, tp.x, tp.y)) {
        // The link is the shaft here, so the apex is the polygon's own tip corner and there is no
        // far junction to follow or to list.
        c.shaft = a;
        c.p2 = tp;
        c.p1 = e;
    } else {
        // The link is the tip here. The base starts from the projected centre and is pushed away
        // from the apex, which is why the apex has to be placed first.
        c.tip = a;
        c.farJunction = Other_junction(a, j);
        Apex_from_far_junction(c);
        c.p1 = jp;
        Push_base_outward(c);
        Append(S().involved, a);
        Follow_tip_chain(c);
    }
    Finish(c);
}

// Steps shared by both pass handlers: the axis of two links, or none. Returns false when
// the handler must stop.
bool PassAxis(RefineItem& c, VrRecord* l0, VrRecord* l1, bool* haveAxis) {
    *haveAxis = false;
    // The same link in both slots is a loop, which has no separate tip and shaft.
    if (!IsLinkLike(l0) || !IsLinkLike(l1) || l0 == l1 || HasSecondOwner(l0) || HasSecondOwner(l1))
        return false;
    VrRecord* r0 = OwnerOrSelf(l0);
    VrRecord* r1 = OwnerOrSelf(l1);
    // Two links of one owner need no fit, as the owner already describes both. Otherwise they must
    // join into one line or arc with a spread below 512. A true result with haveAxis false means
    // that the links are usable but not aligned, which only Refine_polygon_pass can still work
    // with.
    if (r0 == r1) {
        c.axis = r0;
        *haveAxis = true;
    } else if (Fit_two_records(r0, r1, SharedFit()) < 512) {
        c.axis = SharedFit();
        *haveAxis = true;
    }
    return true;
}

// The tip joins the list before the extension starts, so that a rollback in Follow_tip_chain,
// which cuts the list to a remembered length, keeps it. The shaft width is divided by 5 to stand
// on the same scale as c.w.
void FinishPass(RefineItem& c) {
    PlaceFromTip(c);
    c.tipLength = c.tip->link.pntlength;
    c.shaftWidth = c.shaft->link.width / 5;
    Append(S().involved, c.tip);
    ExtendTipIfShort(c);
    Finish(c);
}

// A disc has no corners to point the way, so without a common axis or a difference in width or
// length the junction is left alone.
void Refine_disc_pass(RefineItem& c) {
    VrRecord* l0 = Ref(c.junction, 0);
    VrRecord* l1 = Ref(c.junction, 1);
    bool haveAxis;
    if (!PassAxis(c, l0, l1, &haveAxis) || !haveAxis) return;
    if (!Tip_by_width_or_stub(l0, l1, &c.tip, &c.shaft)) return;
    FinishPass(c);
}

void Refine_polygon_pass(RefineItem& c) {
    VrRecord* j = c.junction;
    VrRecord* l0 = Ref(j, 0);
    VrRecord* l1 = Ref(j, 1);
    bool haveAxis;
    if (!PassAxis(c, l0, l1, &haveAxis)) return;
    if (haveAxis) {
        RefinePoint t;
        std::int32_t m;
        // The rules run from the strongest evidence to the weakest: a clear width difference, then
        // the polygon's tip corner, then a slightly wider short stub. The order of the conditions
        // also ensures that t is read only after Polygon_tip_point has succeeded.
        const bool chosen = Tip_by_width(l0, l1, &c.tip, &c.shaft) ||
                            (Polygon_tip_point(j, c.axis, &t, &m) &&
                             Tip_by_distance(l0, l1, j, t, &c.tip, &c.shaft)) ||
                            Tip_by_width_or_stub(l0, l1, &c.tip, &c.shaft);
        if (!chosen) return;
        FinishPass(c);
        return;
    }
    // The links do not line up, so the one that passes within half a blob width of the centre is
    // the shaft, provided the other does not. With w = 13 the half is 6 and the squared limit 36.
    // If both or neither pass, the junction is left.
    const double d0 = V_Dist2_to_record(j->junc.cx, j->junc.cy, l0);
    const double d1 = V_Dist2_to_record(j->junc.cx, j->junc.cy, l1);
    const double h = double(c.w / 2) * (c.w / 2);
    if (h > d0 && h < d1)
        c.shaft = l0;
    else if (h > d1 && h < d0)
        c.shaft = l1;
    else
        return;
    c.axis = OwnerOrSelf(c.shaft);
    RefinePoint t;
    std::int32_t m;
    if (!Polygon_tip_point(j, c.axis, &t, &m)) return;
    const RefinePoint tp = ProjectClamped(t, c.axis), jp = ProjectClamped(Centre(j), c.axis);
    const RefinePoint e = EndAt(c.axis, j);
    // The triangle comes from the polygon alone here, so it is only built when the tip corner lies
    // on the far side from the shaft. There is no tip link, and only the junction itself is in the
    // list.
    if (!Is_nearer_point(e.x, e.y, jp.x, jp.y, tp.x, tp.y)) return;
    c.p2 = tp;
    c.p1 = e;
    Try_triangle(c);
}

// The widest link is tried as one half of a straight pass through the disc; the other half is
// found by a fit if its owner ends here, or by common ownership if the owner runs through. The two
// are then sorted into tip and shaft by the width rules.
void Refine_disc_branch(RefineItem& c) {
    VrRecord* j = c.junction;
    const int n = RefCount(j);
    VrRecord* widest = nullptr;
    for (int i = 0; i < n; ++i) {
        VrRecord* r = Ref(j, i);
        if (!IsLinkLike(r)) return;
        if (!widest || r->link.width > widest->link.width) widest = r;
    }
    if (!widest || widest->link.width <= j->junc.width / 3 || HasSecondOwner(widest)) return;
    VrRecord* r = OwnerOrSelf(widest);
    VrRecord* shaft = nullptr;
    if (r->link.start == j || r->link.end == j) {
        for (int i = 0; i < n && !shaft; ++i) {
            VrRecord* p = Ref(j, i);
            if (p == r || p->link.owners[0] == r) continue;
            // A record with two owners keeps this value and so is not accepted as a partner.
            int spread = 32767;
            if (!p->link.owners[0])
                spread = Fit_two_records(r, p, SharedFit());
            else if (!p->link.owners[1])
                spread = Fit_two_records(r, p->link.owners[0], SharedFit());
            if (spread < 512) {
                c.axis = SharedFit();
                shaft = p;
            }
        }
    } else {
        c.axis = r;
        for (int i = 0; i < n && !shaft; ++i) {
            VrRecord* p = Ref(j, i);
            if (p != widest && HasOwner(p, r)) shaft = p;
        }
    }
    if (!shaft) return;
    // A fit through two links can miss the disc, so the axis must pass within one blob width of
    // the centre.
    if (!(V_Dist2_to_record(j->junc.cx, j->junc.cy, c.axis) < double(c.w) * c.w)) return;
    bool chosen;
    // A plain disc also accepts the weaker stub rule; an attached one needs the clear width
    // difference.
    if (j->junc.fill->code == VR_FILL_DISC)
        chosen = Tip_by_width_or_stub(widest, shaft, &c.tip, &c.shaft) ||
                 Tip_by_width(widest, shaft, &c.tip, &c.shaft);
    else
        chosen = Tip_by_width(widest, shaft, &c.tip, &c.shaft);
    if (!chosen) return;
    Append(S().involved, c.tip);
    PlaceFromTip(c);
    Finish(c);
}

bool LoopsAt(const VrRecord* r, const VrRecord* j) {
    return r->link.start == j && r->link.end == j;
}

// The value is the square of the regression point count, whatever the name says. A record without
// regression data gives 0 and is thereby sorted out by the length test in Refine_polygon_branch.
std::int64_t Radius2(const VrRecord* r) {
    const std::int64_t n = r->link.reg ? static_cast<std::int64_t>(r->link.reg->n) : 0;
    return n * n;
}

// Each link in turn is tried as the shaft, with or without a partner on the other side. A
// two-sided candidate beats a one-sided one, and among two-sided ones the smallest measure m from
// Polygon_tip_point wins. Only the winner goes on to the raster check.
void Refine_polygon_branch(RefineItem& c) {
    VrRecord* j = c.junction;
    const int n = RefCount(j);
    for (int i = 0; i < n; ++i)
        if (!IsLinkLike(Ref(j, i))) return;
    // Two local fits are needed: trialFit takes each attempt and bestFit the best of them for the
    // current link, while the shared record keeps the winner of earlier links.
    LocalFit bestFit, trialFit;
    const double h = double(c.w / 2) * (c.w / 2);
    std::int32_t best = INT_MAX;
    bool full = false, kept = false;
    RefineItem cand;
    const RefinePoint centre = Centre(j);

    for (int gi = 0; gi < n; ++gi) {
        VrRecord* g = Ref(j, gi);
        VrRecord* l = OwnerOrSelf(g);
        if (LoopsAt(g, j)) continue;
        const std::int64_t lw = l->link.width;
        // The axis must be at least twice as long in points as it is wide. Width 50 stands for 10
        // here: 20 points give 400 * 25 / 2500 = 4 and pass, 19 give 3 and fail.
        if (lw == 0 || Radius2(l) * 25 / (lw * lw) <= 3) continue;
        std::int32_t fx, fy;
        if (!V_Project_point_on_record(centre.x, centre.y, l, &fx, &fy)) continue;
        if (!(Dist2(centre, {fx, fy}) < h)) continue;

        RefineItem trial;
        trial.junction = j;
        trial.w = c.w;
        bool pairing = false;
        if (l->link.start == j || l->link.end == j) {
            int bestSpread = 32767;
            for (int pi = 0; pi < n; ++pi) {
                VrRecord* p = Ref(j, pi);
                if (p == g || LoopsAt(p, j)) continue;
                const int spread = Fit_two_records(l, OwnerOrSelf(p), &trialFit.rec);
                if (spread < 512 && spread < bestSpread) {
                    bestSpread = spread;
                    CopyFit(&bestFit.rec, &trialFit.rec);
                    trial.axis = &bestFit.rec;
                    trial.tip = p;
                    trial.shaft = g;
                    pairing = true;
                }
            }
        } else {
            // The owner runs through the junction, so the partner is another reference with that
            // owner. Without one the link is passed over, since its axis does not end here.
            for (int pi = 0; pi < n && !pairing; ++pi) {
                VrRecord* p = Ref(j, pi);
                if (p != g && HasOwner(p, l)) {
                    trial.axis = l;
                    trial.shaft = g;
                    trial.tip = p;
                    pairing = true;
                }
            }
            if (!pairing) continue;
        }
        if (!pairing) {
            trial.axis = g;
            trial.shaft = g;
            trial.tip = nullptr;
        }

        RefinePoint t;
        std::int32_t m;
        if (!Polygon_tip_point(j, trial.axis, &t, &m)) continue;
        if (!(V_Dist2_to_record(t.x, t.y, trial.axis) < h)) continue;

        // m counts only against another two-sided candidate; the first such candidate replaces a
        // one-sided one whatever its measure.
        if (pairing && (!full || m < best)) {
            VrRecord* tip = nullptr;
            VrRecord* shaft = nullptr;
            if (Tip_by_width(g, trial.tip, &tip, &shaft) ||
                Tip_by_distance(g, trial.tip, j, t, &tip, &shaft)) {
                trial.tip = tip;
                trial.shaft = shaft;
                PlaceFromTip(trial);
                RefinePoint b1, b2;
                if (Triangle_at_end(trial, trial.p1, trial.p2, &b1, &b2)) {
                    cand = trial;
                    // bestFit is reused for the next link and dies with this function, so an
                    // accepted fit moves to the shared record, which outlives both.
                    if (cand.axis == &bestFit.rec) {
                        CopyFit(SharedFit(), &bestFit.rec);
                        cand.axis = SharedFit();
                    }
                    best = m;
                    full = true;
                    kept = true;
                }
            } else {
                // No rule could tell tip from shaft, so the link is offered once more below as a
                // shaft on its own.
                trial.axis = g;
            }
        }
        // Reached with a link that has no partner, or whose pair could not be sorted, and only as
        // long as no two-sided candidate exists. The apex is then the polygon's tip corner
        // projected onto the link.
        if (!full && trial.axis == g) {
            trial.shaft = g;
            trial.tip = nullptr;
            trial.farJunction = nullptr;
            trial.p1 = EndAt(g, j);
            trial.p2 = ProjectClamped(t, g);
            RefinePoint b1, b2;
            if (Triangle_at_end(trial, trial.p1, trial.p2, &b1, &b2)) {
                cand = trial;
                best = m;
                kept = true;
            }
        }
    }
    if (!kept) return;
    c = cand;
    RefineInvolved& list = S().involved;
    if (c.tip) Append(list, c.tip);
    // An attached polygon is replaced only if a tip is in the list and the junction is more than
    // twice as wide as the shaft. A shaft width of 20 asks for a junction width of at least 41.
    // The first entry is the junction, put there by Refine_junction_shapes.
    if (j->junc.fill->code == VR_FILL_POLYGON_ATTACHED) {
        const int sw2 = 2 * c.shaft->link.width;
        if (!(list.length > 1 && sw2 < j->junc.width && sw2 < list.entries[0]->junc.width)) return;
    }
    if (full) {
        c.tipLength = c.tip->link.pntlength;
        c.shaftWidth = c.shaft->link.width / 5;
        ExtendTipIfShort(c);
    }
    Finish(c);
}

// ---- Raster check ------------------------------------------------------------------

constexpr int kRowSpanLimit = 200;
// Both pixel limits are exclusive, so a triangle of exactly 100 or 10000 pixels is refused.
constexpr int kLeastTrianglePixels = 100;
constexpr int kMostTrianglePixels = 10000;
constexpr int kCountDifference = 2000;
constexpr int kRelativeDifference = 50;
constexpr int kMismatch = 2000;
constexpr int kWeightedMismatch = 20;
constexpr int kPolygonPoints = 256;
// Column of the junction centre in a band: every band of a check shares it, and
// records within half the band width either side keep 16-bit polygon corners.
constexpr int kBandCentreColumn = 16384;

// A band is a raster that covers a short range of rows, with row 0 at `first`. It owns the raster
// and cannot be copied, because two bands would destroy the same one. rowOffset is the row of the
// junction centre in the band, which may lie outside it; Transfer uses it to line up two bands.
struct Band {
    std::int32_t first = 0;
    std::int32_t originX = 0;
    std::int32_t rowOffset = 0;
    VrRaster* raster = nullptr;
    Band() = default;
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;
    ~Band() { VrRasterDestroy(raster); }
    int X(std::int32_t x) const { return x - originX + kBandCentreColumn; }
    int Y(std::int32_t y) const { return y - first; }
};

// The raster destroys itself before reporting exhausted memory; the band must then
// forget it, whether the report ends the run or returns.
template <class F>
void Guarded(Band& b, F&& op) {
    // Once the raster is gone, further drawing does nothing, so callers can run a whole series and
    // check for the loss at the end.
    if (!b.raster) return;
    int ok = 0;
    try {
        ok = op(b.raster);
    } catch (...) {
        b.raster = nullptr;
        throw;
    }
    // An operation that fails for another reason than memory leaves the raster in place and still
    // owned by the band.
    if (!ok && vrGetLastErrorCode() == VR_ERR_NO_MEMORY) b.raster = nullptr;
}

bool Band_create(Band& b, std::int32_t first, std::int32_t last, RefinePoint origin) {
    b.first = first;
    b.originX = origin.x;
    b.rowOffset = origin.y - first;
    // The caller keeps the range below 200 rows, so the row count fits the 16-bit argument.
    b.raster = VrRasterCreate(static_cast<std::uint16_t>(last - first + 1), 65535);
    return b.raster != nullptr;
}

// The pointer is cleared because the destructor runs later on the same band.
void Band_destroy(Band& b) {
    VrRasterDestroy(b.raster);
    b.raster = nullptr;
}

std::int16_t Coord16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

void Band_fill_triangle(Band& b, RefinePoint p0, RefinePoint p1, RefinePoint p2) {
    const std::int16_t pts[6] = {Coord16(b.X(p0.x)), Coord16(b.Y(p0.y)), Coord16(b.X(p1.x)),
                                 Coord16(b.Y(p1.y)), Coord16(b.X(p2.x)), Coord16(b.Y(p2.y))};
    Guarded(b, [&](VrRaster* r) { return VrRasterFillPolygon(1, r, pts, 3); });
}

void Band_draw_shape(Band& b, const VrFillItem* shape) {
    for (const VrFillItem* f = shape; f && b.raster; f = f->next) {
        const std::uint16_t* d = vrFillData(f);
        const std::uint16_t count = vrFillCount(f);
        if (f->code == VR_FILL_POLYGON || f->code == VR_FILL_POLYGON_ATTACHED) {
            // Polygons with more points than the buffer holds are not drawn, and neither are empty
            // ones.
            if (count > kPolygonPoints || count == 0) continue;
            std::array<std::int16_t, 2 * kPolygonPoints> pts;
            for (int k = 0; k < count; ++k) {
                pts[std::size_t(2 * k)] = Coord16(b.X(d[2 * k]));
                // Corners above the band are pulled to row 0.
                pts[std::size_t(2 * k + 1)] = Coord16(std::max(0, b.Y(d[2 * k + 1])));
            }
            Guarded(b, [&](VrRaster* r) { return VrRasterFillPolygon(1, r, pts.data(), count); });
        } else if (f->code == VR_FILL_DISC || f->code == VR_FILL_DISC_ATTACHED) {
            Guarded(b, [&](VrRaster* r) {
                // The item stores a radius in its third value, the raster call takes a diameter.
                return VrRasterDrawDisc(1, r, b.X(d[0]), b.Y(d[1]), 2 * d[2]);
            });
        }
    }
}

// A blob with a fill is drawn as that fill, any other junction as a disc. Stored widths are
// divided by 5 to get pixels, as for c.w. A record that is neither one of the four straight types
// nor circular draws nothing.
void Band_draw_record(Band& b, const VrRecord* rec) {
    const unsigned t = vrType(rec);
    if (t == VR_BLOB || t == VR_NODE) {
        if (t == VR_BLOB && rec->junc.fill) {
            Band_draw_shape(b, rec->junc.fill);
            return;
        }
        const int d = rec->junc.width / 5;
        Guarded(b, [&](VrRaster* r) {
            return VrRasterDrawDisc(1, r, b.X(rec->junc.cx), b.Y(rec->junc.cy), d);
        });
        return;
    }
    const VrLinkBody& l = rec->link;
    const int width = l.width / 5;
    if (t == VR_LINK || t == VR_LINK_ARCCAND || t == VR_LINE || t == VR_LINE_ARCCAND) {
        Guarded(b, [&](VrRaster* r) {
            return VrRasterDrawLine(1, r, b.X(l.x1), b.Y(l.y1), b.X(l.x2), b.Y(l.y2), width);
        });
    } else if (IsCircularType(t)) {
        Guarded(b, [&](VrRaster* r) {
            return VrRasterDrawArc(1, r, b.X(l.cx), b.Y(l.cy), b.X(l.x1), b.Y(l.y1), b.X(l.x2),
                                   b.Y(l.y2), width);
        });
    }
}

// The pixel count is the sum of all run lengths. A lost band counts as 0, which
// Triangle_matches_raster tells from an empty one by the raster pointer.
int Band_count(Band& b) {
    if (!b.raster) return 0;
    VrRasterRewind(b.raster);
    std::int16_t length;
    int total = 0;
    while (VrRasterNextRun(b.raster, nullptr, nullptr, &length)) total += length;
    return total;
}

// Every run of the source set into (or cleared from) the target, rows moved between
// the two bands' frames.
void Transfer(Band& target, Band& source, bool set) {
    if (!source.raster || !target.raster) return;
    // The offsets differ by as much as the first rows do. With the centre at 120, a target from
    // row 100 and a source from row 90, the offsets are 20 and 30 and the shift is -10: source row
    // 15, which is 105 in the drawing, becomes target row 5.
    const int shift = target.rowOffset - source.rowOffset;
    VrRasterRewind(source.raster);
    std::uint16_t start;
    std::int16_t row, length;
    // The target is tested on each turn because Guarded may drop it in the middle of the transfer.
    while (target.raster && VrRasterNextRun(source.raster, &start, &row, &length)) {
        const int y = row + shift;
        // Rows outside the target are left out, so what a band receives is limited to its own row
        // range.
        if (y < 0 || y >= target.raster->rows) continue;
        Guarded(target, [&](VrRaster* r) {
            return set ? VrRasterSetRun(r, start, y, length)
                       : VrRasterClearRun(r, start, y, length);
        });
    }
}

void Band_copy(Band& source, Band& target) { Transfer(target, source, true); }
void Band_or(Band& target, Band& source) { Transfer(target, source, true); }
void Band_clear(Band& target, Band& source) { Transfer(target, source, false); }

void Shape_bounds(const VrFillItem* shape, std::int32_t* x0, std::int32_t* y0, std::int32_t* x1,
                  std::int32_t* y1) {
    // A shape without polygon or disc items keeps the inverted start values and comes out as 65535
    // to 0. Such a range does not widen the minimum and maximum that the caller builds from it.
    std::int64_t minx = INT_MAX, miny = INT_MAX, maxx = 0, maxy = 0;
    for (const VrFillItem* f = shape; f; f = f->next) {
        const std::uint16_t* d = vrFillData(f);
        if (f->code == VR_FILL_POLYGON || f->code == VR_FILL_POLYGON_ATTACHED) {
            for (int k = 0; k < vrFillCount(f); ++k) {
                minx = std::min<std::int64_t>(minx, d[2 * k]);
                maxx = std::max<std::int64_t>(maxx, d[2 * k]);
                miny = std::min<std::int64_t>(miny, d[2 * k + 1]);
                maxy = std::max<std::int64_t>(maxy, d[2 * k + 1]);
            }
        } else if (f->code == VR_FILL_DISC || f->code == VR_FILL_DISC_ATTACHED) {
            minx = std::min<std::int64_t>(minx, std::int64_t(d[0]) - d[2]);
            maxx = std::max<std::int64_t>(maxx, std::int64_t(d[0]) + d[2]);
            miny = std::min<std::int64_t>(miny, std::int64_t(d[1]) - d[2]);
            maxy = std::max<std::int64_t>(maxy, std::int64_t(d[1]) + d[2]);
        }
    }
    auto hold = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 65535));
    };
    *x0 = hold(minx), *y0 = hold(miny), *x1 = hold(maxx), *y1 = hold(maxy);
}

}  // namespace

// ---- Public operations ----------------------------------------------------------------

int Fit_two_records(const VrRecord* r1, const VrRecord* r2, VrRecord* work) {
    // The sum of the two regressions is fitted as a line and as a circle, and the smaller spread
    // below 512 wins; a tie goes to the circle. The result is the spread, or 32767 for no fit. In
    // the latter case work's regression data has already been overwritten while its geometry is
    // still the old one, so a record whose axis is in use must not serve as work for a mere trial.
    if (!r1 || !r2 || !work || !r1->link.reg || !r2->link.reg || !work->link.reg) return 32767;
    regres sum;
    V_Regres_add(r1->link.reg, r2->link.reg, &sum);
    *work->link.reg = sum;
    VrLineFit line{};
    VrCircleFit circle{};
    int s = V_Fit_line(&sum, VR_FIT_SPREAD, &line);
    if (s < 0) s = 32767;
    int c = V_Fit_circle(&sum, VR_FIT_SPREAD, &circle);
    if (c <= 0) c = 32767;
    if (s < 512 && s < c) {
        vrSetType(work, VR_LINK);
        work->link.cx = line.cx;
        work->link.cy = line.cy;
        work->link.dx = line.dx;
        work->link.dy = line.dy;
        return s;
    }
    if (c < 512) {
        vrSetType(work, VR_LINK_ARC);
        work->link.cx = circle.cx;
        work->link.cy = circle.cy;
        work->link.radius = circle.r;
        return c;
    }
    return 32767;
}

// Decides only if one width exceeds the other by a little over half. For 40 against 60 the ratio
// is 20 * 32767 / 40 = 16383, just short of 16384, and for 40 against 61 it is 17202 and enough.
// Against a width of 0 any wider link is the tip. On 0 both outputs stay untouched.
int Tip_by_width(VrRecord* a, VrRecord* b, VrRecord** tip, VrRecord** shaft) {
    VrRecord* wide = a->link.width >= b->link.width ? a : b;
    VrRecord* narrow = wide == a ? b : a;
    const std::int64_t W = wide->link.width, N = narrow->link.width;
    if (W == N) return 0;
    if (N > 0 && (W - N) * 32767 / N < 16384) return 0;
    *tip = wide;
    *shaft = narrow;
    return 1;
}

// Where the width difference is too small on its own, the wider link is still the tip if it is
// also the shorter one and less than five of its own widths long. Width 50 stands for 10 pixels,
// so a length of 49 passes (245 / 50 = 4) and 50 does not.
int Tip_by_width_or_stub(VrRecord* a, VrRecord* b, VrRecord** tip, VrRecord** shaft) {
    if (Tip_by_width(a, b, tip, shaft)) return 1;
    const int wa = a->link.width, wb = b->link.width;
    const int ga = a->link.pntlength, gb = b->link.pntlength;
    if (wa > wb && ga < gb && ga * 5 / wa <= 4) {
        *tip = a;
        *shaft = b;
        return 1;
    }
    if (wb > wa && gb < ga && gb * 5 / wb < 5) {
        *tip = b;
        *shaft = a;
        return 1;
    }
    return 0;
}

// The tip is the link whose end at the junction lies nearer to the polygon's tip corner t. Squared
// distances are compared, so the needed difference of about half is smaller in true distance: 100
// against 150 gives 16383 and fails, 100 against 151 passes. A distance of 0 settles the matter at
// once.
int Tip_by_distance(VrRecord* a, VrRecord* b, const VrRecord* junction, RefinePoint t,
                    VrRecord** tip, VrRecord** shaft) {
    const double da = Dist2(t, EndAt(a, junction)), db = Dist2(t, EndAt(b, junction));
    const double small = std::min(da, db), large = std::max(da, db);
    const double rel = small == 0 ? 32767.0 : std::trunc((large - small) * 32767.0 / small);
    if (rel < 16384.0) return 0;
    const bool aNearer = da <= db;
    *tip = aNearer ? a : b;
    *shaft = aNearer ? b : a;
    return 1;
}

int Polygon_tip_point(const VrRecord* junction, const VrRecord* axis, RefinePoint* t,
                      std::int32_t* m) {
    // Finds the corner where the polygon runs out along the axis. The largest squared distance of
    // a corner from the axis is the measure; corners under half of it are candidates, and the one
    // farthest from the centre wins. It must lie farther out than the shape is wide. With corners
    // (100, 90), (100, 110), (130, 100), axis y = 100 and centre (110, 100), the measure is 100
    // and the tip (130, 100), since 400 > 100.
    if (JunctionKind(junction) != kPolygonJunction || !axis) return 0;
    double largest = 0;
    auto polygons = [&](auto&& visit) {
        for (const VrFillItem* f = junction->junc.fill; f; f = f->next) {
            if (f->code != VR_FILL_POLYGON && f->code != VR_FILL_POLYGON_ATTACHED) continue;
            const std::uint16_t* d = vrFillData(f);
            for (int k = 0; k < vrFillCount(f); ++k) visit(RefinePoint{d[2 * k], d[2 * k + 1]});
        }
    };
    polygons(
        [&](RefinePoint p) { largest = std::max(largest, V_Dist2_to_record(p.x, p.y, axis)); });
    const std::int32_t measure = static_cast<std::int32_t>(std::min(largest, 2147483647.0));
    const std::int32_t half = measure / 2;
    const RefinePoint centre = Centre(junction);
    bool found = false;
    double farthest = 0;
    polygons([&](RefinePoint p) {
        // If all corners lie on the axis, the measure is 0 and no corner can pass this test, so a
        // flat shape has no tip.
        if (!(V_Dist2_to_record(p.x, p.y, axis) < half)) return;
        const double d = Dist2(p, centre);
        if (!found || d > farthest) {
            found = true;
            farthest = d;
            *t = p;
        }
    });
    *m = measure;
    // m is written even when the result is 0, and t may be too, so both are meaningful only after
    // a 1.
    return found && measure < farthest ? 1 : 0;
}

int Triangle_at_end(const RefineItem& c, RefinePoint p1, RefinePoint p2, RefinePoint* b1,
                    RefinePoint* b2) {
    const VrRecord* j = c.junction;
    const VrRecord* a = c.axis;
    // Equal points are refused here, which also keeps the height in the ratio below from being 0.
    if (!j || !a || p1 == p2) return 0;
    const unsigned type = vrType(a);
    const bool circular = IsCircularType(type);
    if (!circular && !IsStraightType(type)) return 0;
    const VrLinkBody& al = a->link;
    if (circular) {
        // A full turn is 2147483647 on this scale, so a difference over half a turn is taken the
        // other way round. The limit is a ninth of a turn, 40 degrees: beyond that the arc bends
        // too much for a triangle with straight sides.
        const std::int64_t toApex = Angle_to_int(al.cx, al.cy, p2.x, p2.y);
        const std::int64_t toBase = Angle_to_int(al.cx, al.cy, p1.x, p1.y);
        std::int64_t d = std::llabs(toApex - toBase);
        if (d > 2147483647 / 2) d = 2147483647 - d;
        if (d > 238609280) return 0;
    }
    std::int32_t fx, fy;
    if (!V_Project_point_on_record(j->junc.cx, j->junc.cy, a, &fx, &fy)) return 0;
    std::int16_t nx, ny;
    // The normal at the foot is the radius direction for an arc and the line's direction turned by
    // a quarter for a straight axis.
    if (circular) {
        Unit_direction(fx - al.cx, fy - al.cy, &nx, &ny);
    } else {
        nx = static_cast<std::int16_t>(-al.dy);
        ny = al.dx;
    }
    if (nx == 0 && ny == 0) return 0;
    // Junction widths are held in fifths of a pixel, so a tenth is half the width. The circle cuts
    // the normal in two points, one on each side of the axis, through which the triangle's sides
    // are to pass.
    const std::int32_t radius = j->junc.width / 10 + 1;
    std::int32_t s1x = 0, s1y = 0, s2x = 0, s2y = 0;
    const int code =
        Line_circle_intersection(fx, fy, nx, ny, fx, fy, radius, &s1x, &s1y, &s2x, &s2y);
    if (code == VR_ISECT_NONE) return 0;
    if (code == VR_ISECT_TOUCH_IN || code == VR_ISECT_TOUCH_OUT) s2x = s1x, s2y = s1y;
    RefinePoint out[2];
    const std::int32_t sx[2] = {s1x, s2x}, sy[2] = {s1y, s2y};
    for (int k = 0; k < 2; ++k) {
        std::int16_t ux, uy;
        // Each side runs from the apex through its point to the base line, which goes through p1
        // along the normal. With width 100 the points lie 11 off the axis; if the apex is 40 and
        // the base 50 away along it, the corners lie about 11 * 50 / 40, or 14, off the axis.
        Unit_direction(p2.x - sx[k], p2.y - sy[k], &ux, &uy);
        std::int32_t x, y;
        if (!Line_line_intersection_dir(p1.x, p1.y, nx, ny, sx[k], sy[k], ux, uy, &x, &y)) return 0;
        if (x < 0 || x > 65535 || y < 0 || y > 65535) return 0;
        out[k] = {x, y};
    }
    // Base over height must lie between 0.2 and 1.5. In the example above it is about 28 / 50 =
    // 0.56. Two equal corners, as after a touching intersection, give 0 and fail here.
    const double ratio = std::sqrt(Dist2(out[0], out[1])) / std::sqrt(Dist2(p1, p2));
    if (ratio > 1.5 || ratio < 0.2) return 0;
    *b1 = out[0];
    *b2 = out[1];
    return 1;
}

void Arc_bounds(RefinePoint start, RefinePoint end, RefinePoint centre, std::int32_t radius,
                std::int32_t* x0, std::int32_t* y0, std::int32_t* x1, std::int32_t* y1) {
    std::int64_t minx, miny, maxx, maxy;
    const std::int64_t cx = centre.x, cy = centre.y, r = radius;
    // An arc that starts and ends at the same point counts as the whole circle.
    if (start == end) {
        minx = cx - r, maxx = cx + r, miny = cy - r, maxy = cy + r;
    } else {
        minx = std::min(start.x, end.x), maxx = std::max(start.x, end.x);
        miny = std::min(start.y, end.y), maxy = std::max(start.y, end.y);
        constexpr double kTwoPi = 6.283185307179586;
        auto angle = [&](RefinePoint p) {
            double a = std::atan2(double(p.y) - cy, double(p.x) - cx);
            return a < 0 ? a + kTwoPi : a;
        };
        const double as = angle(start), ae = angle(end);
        // Sweep from the start towards decreasing angle until the end.
        double sweep = as - ae;
        if (sweep <= 0) sweep += kTwoPi;
        // The box of the two end points grows to a side of the circle only if the sweep passes
        // that side. From 90 to 0 degrees the sweep is 90: the extremes at 0 and 90 lie 90 and 0
        // back and count, while those at 180 and 270 lie 270 and 180 back and do not.
        const double extremes[4] = {0, kTwoPi / 4, kTwoPi / 2, 3 * kTwoPi / 4};
        for (int k = 0; k < 4; ++k) {
            double back = as - extremes[k];
            if (back < 0) back += kTwoPi;
            if (back > sweep) continue;
            switch (k) {
                case 0:
                    maxx = std::max(maxx, cx + r);
                    break;
                case 1:
                    maxy = std::max(maxy, cy + r);
                    break;
                case 2:
                    minx = std::min(minx, cx - r);
                    break;
                default:
                    miny = std::min(miny, cy - r);
                    break;
            }
        }
    }
    auto hold = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 65535));
    };
    *x0 = hold(minx), *y0 = hold(miny), *x1 = hold(maxx), *y1 = hold(maxy);
}

void Record_row_range(const VrRecord* rec, std::int32_t* y0, std::int32_t* y1) {
    const unsigned t = vrType(rec);
    std::int64_t lo, hi;
    // A filled blob takes the rows of its shape without a margin, matching Band_draw_record, which
    // draws just the fill. Other records get their whole width as margin, more than the half that
    // a stroke needs.
    if (t == VR_BLOB && rec->junc.fill) {
        std::int32_t bx0, by0, bx1, by1;
        Shape_bounds(rec->junc.fill, &bx0, &by0, &bx1, &by1);
        *y0 = by0;
        *y1 = by1;
        return;
    }
    std::int64_t width;
    if (t == VR_BLOB || t == VR_NODE) {
        lo = hi = rec->junc.cy;
        width = rec->junc.width / 5;
    } else {
        const VrLinkBody& l = rec->link;
        width = l.width / 5;
        if (t == VR_LINK_ARC || t == VR_LINE_ARC) {
            std::int32_t bx0, by0, bx1, by1;
            Arc_bounds({l.x1, l.y1}, {l.x2, l.y2}, {l.cx, l.cy}, l.radius, &bx0, &by0, &bx1, &by1);
            lo = by0, hi = by1;
        } else if (t == VR_LINK_CIRCLE || t == VR_LINE_CIRCLE) {
            lo = std::int64_t(l.cy) - l.radius, hi = std::int64_t(l.cy) + l.radius;
        } else if (t == VR_CURVE || t == VR_POLYLINE || t == VR_LINESTYLE) {
            lo = hi = 0;
        } else {
            lo = std::min(l.y1, l.y2), hi = std::max(l.y1, l.y2);
        }
    }
    *y0 = static_cast<std::int32_t>(std::clamp<std::int64_t>(lo - width, 0, 65535));
    *y1 = static_cast<std::int32_t>(std::clamp<std::int64_t>(hi + width, 0, 65535));
}

int Triangle_matches_raster(const RefineItem& c, const RefineInvolved& involved, RefinePoint b1,
                            RefinePoint b2, RefinePoint p2) {
    // Compares the triangle with the involved records as drawn. The cheap tests come first: row
    // ranges, the triangle's own size, then the difference in pixel count. Only then are the
    // pixels covered by just one of the two counted and weighed against the union.
    if (!c.junction || involved.length < 1) return 0;
    const std::int32_t t0 = std::min({b1.y, b2.y, p2.y}), t1 = std::max({b1.y, b2.y, p2.y});
    std::int32_t r0 = 65535, r1 = 0;
    for (int i = 0; i < involved.length; ++i) {
        std::int32_t y0, y1;
        Record_row_range(involved.entries[i], &y0, &y1);
        r0 = std::min(r0, y0);
        r1 = std::max(r1, y1);
    }
    if (t0 < 0 || t1 > 65535 || t1 - t0 >= kRowSpanLimit || r1 < r0 || r1 - r0 >= kRowSpanLimit)
        return 0;

    const RefinePoint origin = Centre(c.junction);
    Band T, T2, R, R2;
    if (!Band_create(T, t0, t1, origin) || !Band_create(T2, t0, t1, origin) ||
        !Band_create(R, r0, r1, origin) || !Band_create(R2, r0, r1, origin))
        return 0;

    Band_fill_triangle(T, b1, b2, p2);
    const int nt = Band_count(T);
    if (!(nt > kLeastTrianglePixels && nt < kMostTrianglePixels)) return 0;

    for (int i = 0; i < involved.length; ++i) Band_draw_record(R, involved.entries[i]);
    const int nr = Band_count(R);
    const int d = std::abs(nr - nt);
    // The count of 0 is tested first because it is the divisor.
    if (nr == 0 || !(d < kCountDifference && d * 100 / nr < kRelativeDifference)) return 0;

    // The copies are needed because both differences are taken from the unchanged originals. The
    // union is built last, in T itself; done earlier, it would clear R2 of everything within T's
    // rows. T keeps its own rows, so record pixels above or below the triangle do not enter nu.
    Band_copy(T, T2);
    Band_copy(R, R2);
    Band_clear(T2, R);
    Band_clear(R2, T);
    const int na = Band_count(T2), nb = Band_count(R2);
    Band_or(T, R);
    const int nu = Band_count(T);
    // A band lost to exhausted memory proves nothing.
    if (!T.raster || !T2.raster || !R.raster || !R2.raster) return 0;

    const int m = na + nb;
    if (m >= kMismatch) return 0;
    const double h2 = Dist2(c.p1, c.p2), b2len = Dist2(b1, b2);
    if (h2 == 0 || nu == 0) return 0;
    // The mismatch is scaled by base over height, so a slender triangle may differ more than a
    // squat one. With 300 differing pixels and a union of 1150, a ratio of 0.5 gives 150 * 100 /
    // 1150 = 13 and passes, while 0.9 gives 23 and fails against the limit of 20.
    const double q = std::sqrt(b2len / h2);
    const std::int64_t k = static_cast<std::int64_t>(m * q);
    Band_destroy(T);
    return k * 100 / nu < kWeightedMismatch ? 1 : 0;
}

void Refine_junction_shapes() {
    VrRefineState& s = S();
    VrRecord* fit = SharedFit();
    // The shared record is used as a link, so flags outside the type bits are dropped and a blob
    // type is replaced.
    fit->type = static_cast<std::uint16_t>(fit->type & VR_TYPE_BITS);
    if (vrType(fit) == VR_BLOB) vrSetType(fit, VR_LINK);

    // Ends the scan on every way out, including an exception from the drawing or from the
    // allocation of the new shape.
    struct ScanGuard {
        ~ScanGuard() { V_End_scan(); }
    } guard;
    V_Begin_scan(VR_MASK_BLOBS, 1);
    while (VrRecord* j = V_Next_record()) {
        if (j->junc.pntlength >= 10000 || !j->junc.fill) continue;
        const int kind = JunctionKind(j);
        if (!kind) continue;
        RefineItem c;
        c.junction = j;
        c.w = j->junc.width / 5;
        s.involved = RefineInvolved{};
        // The junction has to be the first entry, as Refine_polygon_branch reads it back from
        // there. The list starts afresh for each blob, so nothing from the previous one is drawn.
        Append(s.involved, j);
        const int n = RefCount(j);
        // A blob without references has no link to take an axis from.
        if (n < 1) continue;
        if (kind == kDiscJunction) {
            if (n == 1)
                Refine_disc_end(c);
            else if (n == 2)
                Refine_disc_pass(c);
            else
                Refine_disc_branch(c);
        } else {
            if (n == 1)
                Refine_polygon_end(c);
            else if (n == 2)
                Refine_polygon_pass(c);
            else
                Refine_polygon_branch(c);
        }
    }
}
