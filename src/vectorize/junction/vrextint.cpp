/*
 * Works in place on the records of the current scan chain: coordinates are shifted to the extended
 * scale type mask by type mask, and links later copy the shape of the owner they were given. The
 * order matters, because converting a line or circular record empties every owner slot but the
 * first, so the choice by point count has to run before the conversion to have any effect. The
 * conversion sets VR_EXTENDED but does not test it. Adoption uses up the owner, leaving the slot
 * null and the mark bits cleared.
 */
#include "vectorize/junction/vrextint.h"

#include <cstdint>
#include <cstdlib>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrtopo.h"

namespace {

// The shift goes through unsigned because shifting a negative signed value left was undefined
// before C++20. At 1024 units to the pixel, 3 becomes 3072 and -3 becomes -3072. There is no range
// check, so the result fits only for values within about two million either way.
std::int32_t Shift(std::int32_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << VR_EXT_SHIFT);
}

// Must run once per record: the mask that drops sign extension also cuts an extended value. An end
// at 100 becomes 102400, and a second call would keep only its low 16 bits, 36864, before shifting
// again.
void ExtendEnds(VrRecord* r) {
    // Plain end points are unsigned 16-bit pixels.
    r->link.x1 = Shift(r->link.x1 & 0xFFFF);
    r->link.y1 = Shift(r->link.y1 & 0xFFFF);
    r->link.x2 = Shift(r->link.x2 & 0xFFFF);
    r->link.y2 = Shift(r->link.y2 & 0xFFFF);
}

// Owner slot 0 is the only one that survives, whatever the others hold; the split state is reset
// along with it.
void KeepFirstOwner(VrRecord* r) {
    for (int i = 1; i < VR_OWNER_SLOTS; ++i) r->link.owners[i] = nullptr;
    r->link.opened = 0;
    r->link.splitType = 0;
}

void ForEach(std::uint16_t mask, void (*fn)(VrRecord*)) {
    V_Begin_scan(mask, 0);
    while (VrRecord* r = V_Next_record()) fn(r);
    V_End_scan();
}

}  // namespace

void Resolve_owners_of_type(std::uint16_t type) {
    // The low four bits of the type pick the bit of the scan mask, so type 3 gives mask 8, and
    // flag bits in the argument have no influence.
    V_Begin_scan(static_cast<std::uint16_t>(1u << (type & 15u)), 0);
    while (VrRecord* r = V_Next_record()) {
        // Slots are filled from the front, so an empty slot 1 means there is nothing to choose
        // between.
        if (!vrIsMarked(r) || !r->link.owners[1]) continue;
        VrRecord* best = r->link.owners[0];
        // An owner without a regres counts as 0 points, and only a strictly greater count replaces
        // the best so far: counts of 40, 55 and 55 leave the second owner.
        std::uint32_t bestCount = best && best->link.reg ? best->link.reg->n : 0;
        for (int i = 1; i < VR_OWNER_SLOTS && r->link.owners[i]; ++i) {
            VrRecord* o = r->link.owners[i];
            const std::uint32_t n = o->link.reg ? o->link.reg->n : 0;
            if (n > bestCount) {
                best = o;
                bestCount = n;
            }
        }
        r->link.owners[0] = best;
        for (int i = 1; i < VR_OWNER_SLOTS; ++i) r->link.owners[i] = nullptr;
    }
    V_End_scan();
}

void V_Resolve_link_owners() {
    Resolve_owners_of_type(VR_LINK);
    Resolve_owners_of_type(VR_LINK_ARCCAND);
    Resolve_owners_of_type(VR_LINK_ARC);
}

void Extend_junction_record(VrRecord* r) {
    r->junc.cx = Shift(r->junc.cx);
    r->junc.cy = Shift(r->junc.cy);
    r->type |= VR_EXTENDED;
}

void Extend_line_record(VrRecord* r) {
    ExtendEnds(r);
    r->link.cx = Shift(r->link.cx);
    r->link.cy = Shift(r->link.cy);
    KeepFirstOwner(r);
    r->type |= VR_EXTENDED;
}

void Extend_circular_record(VrRecord* r) {
    ExtendEnds(r);
    r->link.cx = Shift(r->link.cx);
    r->link.cy = Shift(r->link.cy);
    r->link.radius = Shift(r->link.radius);
    // The plain circle is the fit of the record's points rounded to whole pixels; where
    // the same points give it to 1/1024 pixel, that circle replaces it. A centre half a
    // pixel off moves the arc's meeting with a line at a shallow angle by pixels. A
    // circle placed by other rules (not the fit of its points) is kept.
    if (const regres* reg = r->link.reg; reg && reg->n >= 8) {
        // Compared in extended units, after the shift above. A centre at 200 is now 204800; a fit
        // at 205300 is 500 units off and passes, one at 206000 is 1200 off and fails. All three
        // values must pass, or the plain circle stays whole.
        VrCircleFit fit{};
        if (V_Fit_circle(reg, VR_FIT_EXTENDED, &fit) >= 0) {
            const std::int64_t dx = std::int64_t(fit.cx) - r->link.cx,
                               dy = std::int64_t(fit.cy) - r->link.cy,
                               dr = std::int64_t(fit.r) - r->link.radius;
            if (std::llabs(dx) <= VR_EXT_UNIT && std::llabs(dy) <= VR_EXT_UNIT &&
                std::llabs(dr) <= VR_EXT_UNIT) {
                r->link.cx = fit.cx;
                r->link.cy = fit.cy;
                r->link.radius = fit.r;
            }
        }
    }
    KeepFirstOwner(r);
    r->type |= VR_EXTENDED;
}

// Run after the ends are shifted, this keeps half pixels: ends at 3 and 4 are 3072 and 4096 and
// give 3584. The sum is taken in 64 bits so that it can't overflow. The direction points from end
// 2 towards end 1.
void Refit_line_direction(VrRecord* r) {
    VrLinkBody& b = r->link;
    b.cx = static_cast<std::int32_t>((std::int64_t(b.x1) + b.x2) / 2);
    b.cy = static_cast<std::int32_t>((std::int64_t(b.y1) + b.y2) / 2);
    Unit_direction(b.x1 - b.x2, b.y1 - b.y2, &b.dx, &b.dy);
}

void Extend_curve_record(VrRecord* r) {
    ExtendEnds(r);
    r->type |= VR_EXTENDED;
    // The lines at the curve's two ends are reached through the curve and converted with it;
    // either may be null.
    for (VrRecord* sub : {r->curve.startLine, r->curve.endLine}) {
        if (!sub) continue;
        if (vrType(sub) == VR_LINK) {
            Extend_line_record(sub);
            Refit_line_direction(sub);
        } else {
            Extend_circular_record(sub);
        }
    }
}

void Extend_polyline_record(VrRecord* r) {
    ExtendEnds(r);
    r->type |= VR_EXTENDED;
}

// No step tests VR_EXTENDED, so a record must be reached by one route only: through one of the
// masks, or through its curve or crossover.
void V_Convert_to_extended_integer() {
    ForEach(VR_MASK_JUNCTIONS, Extend_junction_record);
    ForEach(VR_MASK_STRAIGHT, Extend_line_record);
    ForEach(VR_MASK_INTVECS, [](VrRecord* r) {
        Extend_line_record(r);
        Refit_line_direction(r);
    });
    ForEach(VR_MASK_CIRCULAR, Extend_circular_record);
    ForEach(1u << VR_CURVE, Extend_curve_record);
    ForEach(1u << VR_POLYLINE, Extend_polyline_record);
    ForEach(VR_MASK_CROSSOVERS, [](VrRecord* x) {
        VrRecord* iv = x->cross.intvec;
        if (!iv) return;
        Extend_line_record(iv);
        Refit_line_direction(iv);
        if (iv->link.start) Extend_junction_record(iv->link.start);
        if (iv->link.end) Extend_junction_record(iv->link.end);
    });
    // One pixel in the new units, so that intersections are judged on the same scale as the
    // converted coordinates.
    V_Set_intersect_tolerance(VR_EXT_UNIT);
}

// Copies the owner's shape into the link but leaves the owner unchanged. The link's type follows
// the owner's: a line makes it VR_LINK, an arc candidate VR_LINK_ARCCAND, and otherwise it becomes
// VR_LINK_ARC.
void Take_owner_geometry(VrRecord* link, VrRecord* owner) {
    link->type &= static_cast<std::uint16_t>(~VR_MARK_BITS);
    link->link.owners[0] = nullptr;
    const unsigned ot = vrType(owner);
    if (vrType(link) == VR_LINK_ARC && (ot == VR_LINE_ARC || ot == VR_LINE_CIRCLE)) {
        // An arc link refuses an owner with a radius too large for it. By then its mark bits and
        // owner are gone, and it returns without VR_FITTED, keeping its own geometry.
        if (owner->link.radius / (10 * VR_EXT_UNIT) > link->link.radius) return;
    }
    std::uint16_t to = VR_LINK_ARC;
    if (ot == VR_LINE)
        to = VR_LINK;
    else if (ot == VR_LINE_ARCCAND)
        to = VR_LINK_ARCCAND;
    if (to == VR_LINK_ARC)
        V_Orient_record(link, owner->link.cx, owner->link.cy, link->link.x1, link->link.y1,
                        link->link.x2, link->link.y2);
    if (vrType(link) != to) V_Change_record_type(link, to);
    link->link.cx = owner->link.cx;
    link->link.cy = owner->link.cy;
    if (ot == VR_LINE || ot == VR_INTVEC || ot == VR_LINK) {
        link->link.dx = owner->link.dx;
        link->link.dy = owner->link.dy;
    } else {
        link->link.radius = owner->link.radius;
    }
    // The owner's regres is assigned into one that belongs to the link, not shared by pointer; a
    // regres the link already has is overwritten.
    if (owner->link.reg) {
        if (!link->link.reg) link->link.reg = V_Create_regres();
        *link->link.reg = *owner->link.reg;
    }
    link->type |= VR_FITTED;
}

void Adopt_owner_geometry(std::uint16_t type) {
    V_Begin_scan(static_cast<std::uint16_t>(1u << (type & 15u)), 0);
    // Taking the geometry clears owners[0], so a second run passes over the links already served.
    while (VrRecord* r = V_Next_record())
        if (vrIsMarked(r) && r->link.owners[0]) Take_owner_geometry(r, r->link.owners[0]);
    V_End_scan();
}
