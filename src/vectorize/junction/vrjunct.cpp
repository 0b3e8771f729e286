/*
 * Brings the ends of links that meet at a junction to one point, or gives ends that do not meet
 * junctions of their own. Set_link_ends drives this in four passes over the junction chain. Each
 * pass first collects the junction's records into the tables of the shared run state, and the
 * joining, centring and replacing routines then work from those tables, so they are valid for one
 * junction at a time. Placing an end writes its coordinates and sets PLACED and sometimes MOVED
 * flags; the refit after each pass turns MOVED ends into new line or circle geometry and clears
 * that flag. New junctions wait in a separate list until replace_junction splices them in and
 * deletes the old one.
 */
#include "vectorize/junction/vrjunct.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/junction/vrahead.h"
#include "vectorize/junction/vrextint.h"

namespace {

constexpr double kHalfPi = 1.57079632679489661923;

// The tables behind this belong to the junction in hand. Collect_junction_links resets the link
// and extra counts only, so a pass that uses attachments or new junctions resets those itself
// before it starts.
VrJunctionState& State() { return vrRunState().stages.junction; }

// True when at least one bit of the flag is set, which the refits use to ask for either MOVED flag
// in one call.
bool Has(const VrRecord* r, std::uint16_t flag) { return (r->type & flag) != 0; }
void Set(VrRecord* r, std::uint16_t flag) { r->type |= flag; }
void Clear(VrRecord* r, std::uint16_t flag) { r->type &= static_cast<std::uint16_t>(~flag); }

// Both limits are inclusive, so 0 and VR_COORD_MAX themselves are valid coordinates.
bool InRange(std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x <= VR_COORD_MAX && y <= VR_COORD_MAX;
}
std::int32_t Clamp(std::int32_t v) { return v < 0 ? 0 : (v > VR_COORD_MAX ? VR_COORD_MAX : v); }

bool IsFitted(const VrRecord* r) { return Has(r, VR_FITTED); }
bool IsCircular(const VrRecord* r) { return V_Get_basic_line_type(r) == 6; }

// The link's end at the junction: its start when it starts there, else its end.
bool StartsAt(const VrRecord* link, const VrRecord* junction) {
    // For a link with both ends on this junction the start wins, so its other end is not reached
    // through this test.
    return link->link.start == junction;
}
void EndAt(const VrRecord* link, const VrRecord* junction, std::int32_t* x, std::int32_t* y) {
    if (StartsAt(link, junction)) {
        *x = link->link.x1;
        *y = link->link.y1;
    } else {
        *x = link->link.x2;
        *y = link->link.y2;
    }
}

// Junction references; the reference list ends at the first empty slot.
template <class F>
void ForEachRef(VrRecord* junction, F&& f) {
    // The callback cannot stop the walk, so callers that want only the first match or must give up
    // early keep a flag and return at once for the remaining records.
    for (std::int16_t i = 0;; ++i) {
        VrRecord* r = V_Get_topo_ref(junction, i);
        if (!r) break;
        f(r);
    }
}

// Every pass scans one mask from the start and ends before the next one begins.
template <class F>
void Scan(std::uint16_t mask, F&& f) {
    V_Begin_scan(mask, 0);
    while (VrRecord* r = V_Next_record()) f(r);
    V_End_scan();
}

// Records that end at a junction; crossovers and other records without ends do not.
bool EndsAtJ(const VrRecord* p, const VrRecord* j) {
    const unsigned t = vrType(p);
    if (!vrIsLinkOrLineType(t) && t != VR_INTVEC && t != VR_CURVE) return false;
    return p->link.start == j || p->link.end == j;
}

// Makes the line run exactly through its two ends: the centre becomes their midpoint and the
// direction points from the end to the start. Sums are taken in 64 bits because two large
// coordinates could overflow 32.
void Midline(VrRecord* r) {
    VrLinkBody& l = r->link;
    l.cx = static_cast<std::int32_t>((static_cast<std::int64_t>(l.x1) + l.x2) / 2);
    l.cy = static_cast<std::int32_t>((static_cast<std::int64_t>(l.y1) + l.y2) / 2);
    Unit_direction(l.x1 - l.x2, l.y1 - l.y2, &l.dx, &l.dy);
}

// The circle through both end points (in pixels) that best fits the points summed in
// `reg`: its centre lies on the chord's perpendicular bisector at signed distance t from
// the chord's midpoint, and with q = p - midpoint the algebraic residual of a point is
// |q|^2 - h^2 - 2 t (n . q), h the half chord and n the bisector's unit direction, which
// is linear in t. Pinning the ends by weight instead (a heavy point, or worse a long run
// of pixels) distorts or loses the middle of the path the arc stands for. False when
// the points do not settle a side.
bool PinnedCircle(const regres* reg, double x1, double y1, double x2, double y2, double* cx,
                  double* cy, double* radius) {
    const double N = reg->n;
    if (N < 1) return false;
    const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    const double ex = x2 - x1, ey = y2 - y1, len = std::hypot(ex, ey);
    // Ends that coincide give no chord and so no bisector direction to divide by.
    if (len <= 0) return false;
    const double nx = -ey / len, ny = ex / len, h2 = len * len / 4;
    const double Sx = double(reg->sx), Sy = double(reg->sy);
    const double Sxx = double(reg->sxx), Syy = double(reg->syy), Sxy = double(reg->sxy);
    const double Sxxx = double(reg->sxxx), Syyy = double(reg->syyy);
    const double Sxxy = double(reg->sxxy), Sxyy = double(reg->sxyy);
    // Moments about the midpoint.
    const double qx = Sx - N * mx, qy = Sy - N * my;
    const double qxx = Sxx - 2 * mx * Sx + N * mx * mx;
    const double qyy = Syy - 2 * my * Sy + N * my * my;
    const double qxy = Sxy - mx * Sy - my * Sx + N * mx * my;
    const double qxxx = Sxxx - 3 * mx * Sxx + 3 * mx * mx * Sx - N * mx * mx * mx;
    const double qyyy = Syyy - 3 * my * Syy + 3 * my * my * Sy - N * my * my * my;
    const double qxxy =
        Sxxy - 2 * mx * Sxy - my * Sxx + mx * mx * Sy + 2 * mx * my * Sx - N * mx * mx * my;
    const double qxyy =
        Sxyy - 2 * my * Sxy - mx * Syy + my * my * Sx + 2 * mx * my * Sy - N * mx * my * my;
    // With s = n . q, ab sums 2s(|q|^2 - h^2) and bb sums (2s)^2, so ab / bb is the least squares
    // value of t. Example: ends (0,0) and (8,0), one point (4,2). Then n = (0,1), h^2 = 16 and s =
    // 2, ab = 16 - 64 = -48, bb = 16 and t = -3. The centre is (4,-3) and the radius sqrt(16 + 9)
    // = 5, which reaches the point and both ends.
    const double ab = 2 * (nx * (qxxx + qxyy) + ny * (qxxy + qyyy)) - 2 * h2 * (nx * qx + ny * qy);
    const double bb = 4 * (nx * nx * qxx + 2 * nx * ny * qxy + ny * ny * qyy);
    // The sum is zero when the points all lie on the line of the chord. Written as a negation, the
    // test also catches a NaN.
    if (!(bb > 0)) return false;
    const double t = ab / bb;
    if (!std::isfinite(t)) return false;
    *cx = mx + t * nx;
    *cy = my + t * ny;
    *radius = std::sqrt(h2 + t * t);
    return true;
}

// Clears ok when the table is full and leaves it alone otherwise, so one flag can gather the
// result of several calls.
void AppendExtra(VrRecord* r, bool* ok) {
    if (State().nExtras >= VR_JUNCT_MAX_EXTRAS) {
        *ok = false;
        return;
    }
    State().extras[State().nExtras++] = r;
}
int IndexOf(VrRecord* const* table, int n, const VrRecord* r) {
    for (int i = 0; i < n; ++i)
        if (table[i] == r) return i;
    return -1;
}
// Keeps the order of the remaining entries. The next entry slides into slot i, so a loop that
// removes must look at the same index again.
void RemoveAt(VrRecord** table, int* n, int i) {
    for (int k = i + 1; k < *n; ++k) table[k - 1] = table[k];
    --*n;
}

// A junction pass over every junction of the scan chain.
void JunctionPass(void (*pass)(VrRecord*), bool skipOwn) {
    Scan(VR_MASK_JUNCTIONS, [&](VrRecord* j) {
        // New_junction sets VR_START_PLACED on the junctions it makes, so this skips those that
        // the passes created themselves.
        if (skipOwn && Has(j, VR_START_PLACED)) return;
        pass(j);
    });
    // The refit waits for the whole pass because a link is usually shared by two junctions: by now
    // both of its ends are settled, and during the pass the others still measured against the old
    // line. It also opens scans of its own, so the junction scan has to be over.
    Refit_moved_ends();
}

}  // namespace

// Remembers the current object and switches to the scan's object for the lifetime of the instance;
// the destructor puts the old one back on each way out of the block.
vrjunct::ScanObjectCurrent::ScanObjectCurrent() : m_was(V_Get_current_object()) {
    // Outside a scan the current object stays.
    if (VrObject* o = V_Get_scan_object()) V_Set_current_object(o);
}
vrjunct::ScanObjectCurrent::~ScanObjectCurrent() { V_Set_current_object(m_was); }

VrJunctionState& vrJunctionState() { return State(); }

// ---- Body -----------------------------------------------------------------------------

void vrProcessJunctionsBodyImpl() {
    // The ends have to be settled before lines are split and merged, and the arc check comes last
    // so that it sees the final end points.
    Set_link_ends();
    Split_and_merge_lines();
    // Arcs whose ends have met within a pixel carry no usable curvature.
    Scan(VR_MASK_ARCS, [](VrRecord* r) {
        // Both axes must be within VR_EXT_UNIT, so ends one unit apart in x and in y still count
        // as met. The difference is taken in 64 bits to keep it from overflowing.
        const VrLinkBody& l = r->link;
        if (std::llabs(static_cast<long long>(l.x1) - l.x2) <= VR_EXT_UNIT &&
            std::llabs(static_cast<long long>(l.y1) - l.y2) <= VR_EXT_UNIT)
            Straighten_record(r);
    });
}

void VrProcessJunctions(VrDatabaseHandle* database) {
    vrDbBeginJunctionProcessing(database);
    // Owners and extended coordinates are both needed by the body: the first junction pass
    // replaces links by their owners, and the geometry divides by VR_EXT_SCALE to get back to
    // pixels.
    V_Resolve_link_owners();
    V_Convert_to_extended_integer();
    vrProcessJunctionsBodyImpl();
}

// The order matters. Arc candidates get a line first, then crossover ends are fixed, then the
// owners pass works on the line records while they still exist. The plain pass treats junctions
// without extras, the extras pass most of those with them, and the final pass makes the junction
// records agree with where the ends came to lie.
void Set_link_ends() {
    Scan((1u << VR_LINK_ARCCAND) | (1u << VR_LINE_ARCCAND), [](VrRecord* r) {
        // A record without regression data, or one whose fit fails, keeps the centre and direction
        // it has.
        if (!r->link.reg) return;
        VrLineFit fit{};
        if (V_Fit_line(r->link.reg, VR_FIT_EXTENDED, &fit) < 0) return;
        r->link.cx = fit.cx;
        r->link.cy = fit.cy;
        r->link.dx = fit.dx;
        r->link.dy = fit.dy;
    });
    Scan(VR_MASK_CROSSOVERS, [](VrRecord* c) {
        VrRecord* iv = c->cross.intvec;
        if (!iv) return;
        // The crossing piece keeps both of its ends: with both PLACED flags set, no refit projects
        // them.
        Set(iv, VR_START_PLACED | VR_END_PLACED);
        // link1 meets the crossing piece at its start and link2 at its end. If the link does not
        // start at that shared junction, its end is taken to be there. MOVED without a change of
        // coordinates makes the next refit redraw the line through the fixed end.
        if (VrRecord* l1 = c->cross.link1)
            Set(l1, l1->link.start == iv->link.start ? VR_START_PLACED | VR_START_MOVED
                                                     : VR_END_PLACED | VR_END_MOVED);
        if (VrRecord* l2 = c->cross.link2)
            Set(l2, l2->link.start == iv->link.end ? VR_START_PLACED | VR_START_MOVED
                                                   : VR_END_PLACED | VR_END_MOVED);
    });
    // Refitted before the first pass so that the intersections there are computed from the updated
    // lines.
    Refit_moved_ends();
    JunctionPass(Junction_pass_owners, false);
    // The owners pass placed ends on the owner records, so the links take over that geometry
    // before the line records are freed below. The three passes that follow work on the links
    // directly.
    Adopt_owner_geometry(VR_LINK);
    Adopt_owner_geometry(VR_LINK_ARCCAND);
    Adopt_owner_geometry(VR_LINK_ARC);
    V_Free_records_of_type(VR_LINE);
    V_Free_records_of_type(VR_LINE_ARCCAND);
    V_Free_records_of_type(VR_LINE_ARC);
    V_Free_records_of_type(VR_LINE_CIRCLE);
    JunctionPass(Junction_pass_plain, false);
    JunctionPass(Junction_pass_extras, false);
    JunctionPass(Junction_pass_final, true);
}

// ---- Collecting -------------------------------------------------------------------------

int Collect_junction_links(VrRecord* junction) {
    State().nLinks = 0;
    State().nExtras = 0;
    bool ok = true, curve = false, crossover = false;
    ForEachRef(junction, [&](VrRecord* r) {
        if (!ok) return;
        if (vrType(r) == VR_CROSSOVER) {
            crossover = true;
            // A crossover goes into the extras once, however many references the junction holds to
            // it.
            if (IndexOf(State().extras, State().nExtras, r) < 0) AppendExtra(r, &ok);
            return;
        }
        // A second reference to the same record moves it from the links to the extras, and a third
        // moves it back, so an odd count ends among the links and an even one among the extras.
        // References A, B, A give links {B} and extras {A}.
        const int at = IndexOf(State().links, State().nLinks, r);
        if (at >= 0) {
            AppendExtra(r, &ok);
            RemoveAt(State().links, &State().nLinks, at);
            return;
        }
        // Reached on a first reference, where nothing is found, and on a third, where the earlier
        // entry has to go so that the record is not in both tables.
        for (int i; (i = IndexOf(State().extras, State().nExtras, r)) >= 0;)
            RemoveAt(State().extras, &State().nExtras, i);
        if (State().nLinks >= VR_JUNCT_MAX_LINKS) {
            ok = false;
            return;
        }
        State().links[State().nLinks++] = r;
        if (vrType(r) == VR_CURVE) curve = true;
    });
    if (!ok) return 0;
    for (int i = 0; i < State().nLinks;) {
        VrRecord* r = State().links[i];
        // Referenced once but with neither end here: the record runs past the junction, so it
        // counts as an extra. The index advances only when nothing was removed.
        if (r->link.start != junction && r->link.end != junction) {
            AppendExtra(r, &ok);
            if (!ok) return 0;
            RemoveAt(State().links, &State().nLinks, i);
        } else {
            ++i;
        }
    }
    // A curve is represented by the line at the end that touches this junction. Those lines have
    // the curve itself as their start, so the test looks at their end.
    if (curve) {
        for (int i = 0; i < State().nLinks; ++i) {
            VrRecord* r = State().links[i];
            if (vrType(r) != VR_CURVE) continue;
            if (r->curve.startLine && r->curve.startLine->link.end == junction)
                State().links[i] = r->curve.startLine;
            else if (r->curve.endLine && r->curve.endLine->link.end == junction)
                State().links[i] = r->curve.endLine;
        }
        for (int i = 0; i < State().nExtras;) {
            VrRecord* r = State().extras[i];
            if (vrType(r) != VR_CURVE) {
                ++i;
                continue;
            }
            // A curve left among the extras counts as two links, its first and its last line, so
            // the room in the table is checked before each one.
            for (VrRecord* sub : {r->curve.startLine, r->curve.endLine}) {
                if (State().nLinks >= VR_JUNCT_MAX_LINKS) return 0;
                State().links[State().nLinks++] = sub;
            }
            RemoveAt(State().extras, &State().nExtras, i);
        }
    }
    // Set_link_ends has already fixed the ends of a crossover's two links, so they leave the table
    // and are not placed again here.
    if (crossover)
        for (int i = 0; i < State().nExtras; ++i) {
            VrRecord* c = State().extras[i];
            if (vrType(c) != VR_CROSSOVER) continue;
            Drop_junction_link(c->cross.link1);
            Drop_junction_link(c->cross.link2);
        }
    return 1;
}

// A record that is not in the table is ignored, so both links of a crossover can be dropped
// without asking which of them ended here.
void Drop_junction_link(VrRecord* record) {
    const int at = IndexOf(State().links, State().nLinks, record);
    if (at >= 0) RemoveAt(State().links, &State().nLinks, at);
}

// Replaces links by their first owner and returns 1 if at least one was replaced. It also returns
// 0 when an owner does not end at this junction; by then some entries may already be replaced, so
// the caller must leave the tables alone.
int Substitute_link_owners(VrRecord* junction) {
    int replaced = 0;
    for (int i = 0; i < State().nLinks; ++i) {
        VrRecord* l = State().links[i];
        if (!vrIsLinkOrLineType(vrType(l))) continue;
        VrRecord* owner = l->link.owners[0];
        if (!owner) continue;
        if (owner->link.start != junction && owner->link.end != junction) return 0;
        State().links[i] = owner;
        replaced = 1;
    }
    return replaced;
}

// ---- Passes -----------------------------------------------------------------------------

void Junction_pass_owners(VrRecord* j) {
    // Acts only where nothing passes through and at least one link has an owner. A single link is
    // left for the plain pass.
    if (!Collect_junction_links(j)) return;
    if (State().nExtras != 0 || !Substitute_link_owners(j)) return;
    if (State().nLinks == 2)
        Join_link_pair(j, State().links[0], State().links[1]);
    else if (State().nLinks > 2)
        Centre_fitted_links(j);
}

void Junction_pass_plain(VrRecord* j) {
    if (!Collect_junction_links(j)) return;
    State().nAttach = 0;
    const int n = State().nLinks;
    // With more than six links no common point is sought. Each end is put on its own line or
    // circle and released, so a later pass may still place it. The test comes before the one for
    // extras, so such a junction is treated even when it has some.
    if (n > 6) {
        for (int i = 0; i < n; ++i) {
            Snap_link_end(j, State().links[i]);
            Release_link_end(j, State().links[i]);
        }
        return;
    }
    if (State().nExtras != 0) return;
    if (n == 1)
        Snap_free_end(j, State().links[0]);
    else if (n == 2)
        Join_link_pair(j, State().links[0], State().links[1]);
    else if (n > 2)
        Centre_fitted_links(j);
}

void Junction_pass_extras(VrRecord* j) {
    State().nAttach = 0;
    State().newJunctions = nullptr;
    if (!Collect_junction_links(j)) return;
    const int nl = State().nLinks, nx = State().nExtras;
    // One link with one extra is left to the final pass, which attaches it by itself.
    if (nx == 0 || nl == 0 || (nx == 1 && nl == 1)) return;
    Resolve_extras(j);
    // The choice rests on the count taken before Resolve_extras ran, whatever that did to the
    // table.
    if (nx == 1)
        Handle_one_extra(j);
    else
        Handle_extras(j);
    Make_attachment_junctions(j);
}

void Junction_pass_final(VrRecord* j) {
    State().nAttach = 0;
    State().newJunctions = nullptr;
    if (!Collect_junction_links(j)) {
        // One crossover goes per round: the walk over the references is finished before the
        // removal changes them, and the search starts afresh until none is left.
        for (;;) {
            VrRecord* cross = nullptr;
            ForEachRef(j, [&](VrRecord* r) {
                if (!cross && vrType(r) == VR_CROSSOVER) cross = r;
            });
            if (!cross) break;
            V_Remove_topo_references(j, cross);
        }
        return;
    }
    const int nl = State().nLinks, nx = State().nExtras;
    // Too many links to join, so each gets a junction of its own where its end now lies.
    if (nl > 6) {
        for (int i = 0; i < nl; ++i) Detach_link_end(j, State().links[i]);
        Resolve_extras(j);
        Make_attachment_junctions(j);
    } else if (nx == 0) {
        // Without extras the junction follows the links: it moves to a single end, merges or
        // splits two, and lets Join_loose_links sort out three or more. No links at all leaves it
        // unchanged.
        if (nl == 1) {
            Adopt_link_end(j, State().links[0]);
        } else if (nl == 2) {
            Join_two_links(j, State().links[0], State().links[1]);
        } else if (nl >= 3) {
            Join_loose_links(j);
            Make_attachment_junctions(j);
        }
    } else {
        Resolve_extras(j);
        // This is the pairing that Junction_pass_extras skipped.
        if (nx == 1 && nl == 1) Attach_single_link(j);
        Make_attachment_junctions(j);
    }
}

// ---- Refitting ----------------------------------------------------------------------------

void Refit_moved_ends() {
    // A line's refit reads and writes that line alone, so the lines are refitted in any
    // order: by shares of the chain's objects on the run's threads, where an index of the
    // chain lists the objects holding lines.
    constexpr std::uint16_t kLines = 166;
    std::vector<VrObject*> objects;
    if (vrIndexedObjects(kLines, &objects)) {
        vrForShares(objects.size(), vrAheadShares(objects.size(), kVrObjectsPerShare),
                    [&](std::size_t k) {
                        // 166 is 128 + 32 + 4 + 2, so lists 1, 2, 5 and 7 of the object are
                        // walked.
                        for (unsigned t = 0; t < VR_LIST_COUNT; ++t)
                            if (kLines & (1u << t))
                                for (VrRecord* r = objects[k]->obj.heads[t]; r; r = r->next)
                                    Refit_line_ends(r);
                    });
    } else {
        // Without an index the same lists are covered by an ordinary scan on this thread.
        Scan(kLines, [](VrRecord* r) { Refit_line_ends(r); });
    }
    // Arcs are done one at a time: a refit may turn an arc into a line, which changes the record's
    // type and, for a moment, the current object.
    Scan(VR_MASK_ARCS, [](VrRecord* r) { Refit_arc_ends(r); });
    // The lines inside a curve are reached through the curve. One that was already refitted
    // returns at once, since its MOVED flags are clear.
    Scan(1u << VR_CURVE, [](VrRecord* c) {
        if (c->curve.startLine) Refit_line_ends(c->curve.startLine);
        if (c->curve.endLine) Refit_line_ends(c->curve.endLine);
    });
}

// Refits just the links in the table, without waiting for the end of the pass, so it needs the
// table of the junction in hand.
void Refit_junction_links() {
    for (int i = 0; i < State().nLinks; ++i) {
        VrRecord* r = State().links[i];
        if (IsCircular(r))
            Refit_arc_ends(r);
        else
            Refit_line_ends(r);
    }
}

void Refit_line_ends(VrRecord* r) {
    // PLACED flags survive the refit and MOVED flags do not, so a second call without a new
    // placement changes nothing.
    if (!Has(r, VR_START_MOVED | VR_END_MOVED)) return;
    VrLinkBody& l = r->link;
    // The end that is not placed is projected onto the old line, so this has to happen before
    // Midline overwrites that line. Example: the line is y = 10, the end was placed at (100,14)
    // and the start is (0,9). The start becomes (0,10), and the new centre is (50,12). When both
    // ends are placed neither is projected, and when neither is, only the start is.
    if (!Has(r, VR_START_PLACED)) {
        Project_point_on_line(l.x1, l.y1, l.cx, l.cy, l.dx, l.dy, &l.x1, &l.y1);
        l.x1 = Clamp(l.x1);
        l.y1 = Clamp(l.y1);
    } else if (!Has(r, VR_END_PLACED)) {
        Project_point_on_line(l.x2, l.y2, l.cx, l.cy, l.dx, l.dy, &l.x2, &l.y2);
        l.x2 = Clamp(l.x2);
        l.y2 = Clamp(l.y2);
    }
    Midline(r);
    Clear(r, VR_START_MOVED | VR_END_MOVED);
}

void Refit_arc_ends(VrRecord* r) {
    VrLinkBody& l = r->link;
    if (Has(r, VR_START_MOVED | VR_END_MOVED)) {
        // As for a line, an end that is not placed first goes to the nearest point of the old
        // circle, before that circle is replaced.
        if (!Has(r, VR_START_PLACED)) {
            Nearest_point_on_circle(l.x1, l.y1, l.cx, l.cy, l.radius, &l.x1, &l.y1);
            l.x1 = Clamp(l.x1);
            l.y1 = Clamp(l.y1);
        } else if (!Has(r, VR_END_PLACED)) {
            Nearest_point_on_circle(l.x2, l.y2, l.cx, l.cy, l.radius, &l.x2, &l.y2);
            l.x2 = Clamp(l.x2);
            l.y2 = Clamp(l.y2);
        }
        const std::int32_t ocx = l.cx, ocy = l.cy;
        double fx = 0, fy = 0, fr = 0;
        // The regression sums are in pixels, so the ends are scaled down for the fit and the
        // result is scaled up again. An arc without sums, without a solution or with a radius
        // beyond the coordinate range cannot be kept as an arc.
        if (!l.reg ||
            !PinnedCircle(l.reg, l.x1 / VR_EXT_SCALE, l.y1 / VR_EXT_SCALE, l.x2 / VR_EXT_SCALE,
                          l.y2 / VR_EXT_SCALE, &fx, &fy, &fr) ||
            fr * VR_EXT_SCALE > double(VR_COORD_MAX)) {
            Straighten_record(r);
            return;
        }
        l.cx = static_cast<std::int32_t>(std::lround(fx * VR_EXT_SCALE));
        l.cy = static_cast<std::int32_t>(std::lround(fy * VR_EXT_SCALE));
        l.radius = static_cast<std::int32_t>(std::lround(fr * VR_EXT_SCALE));
        Clear(r, VR_START_MOVED | VR_END_MOVED);
        // If pinning the ends moved the centre by a whole new radius or more, the circle no longer
        // describes the same arc, so a line is used instead. Floating point keeps the squared
        // radius from overflowing.
        const long double moved = Dist2_points(ocx, ocy, l.cx, l.cy);
        if (moved >= static_cast<long double>(l.radius) * l.radius) {
            Straighten_record(r);
            return;
        }
    }
    // Also reached by arcs with no moved end. An arc whose radius in pixels exceeds its point
    // length is nearly flat, and becomes a line when the side test returns 0 as well.
    if (Point_left_of_line(l.cx, l.cy, l.x1, l.y1, l.x2, l.y2) == 0 &&
        l.radius / VR_EXT_UNIT > l.pntlength)
        Straighten_record(r);
}

// Takes the line straight through the ends and gives up the fitted circle. A link arc becomes a
// link, other types become a line. The type change is made with the scan's object as the current
// one, which is restored afterwards.
void Straighten_record(VrRecord* r) {
    Midline(r);
    VrObject* was = V_Get_current_object();
    V_Set_current_object(V_Get_scan_object());
    V_Change_record_type(r, vrType(r) == VR_LINK_ARC ? VR_LINK : VR_LINE);
    V_Set_current_object(was);
}

// ---- Tolerances and placement -------------------------------------------------------------

int Link_length(const VrRecord* r) {
    if (r->link.start && vrType(r->link.start) == VR_CURVE) return r->link.pntlength;
    if (vrType(r) == VR_INTVEC) {
        // Dividing before squaring keeps the sum small: ends 3 and 4 pixels apart on the two axes
        // give 5.
        const std::int64_t dx = (static_cast<std::int64_t>(r->link.x1) - r->link.x2) / VR_EXT_UNIT;
        const std::int64_t dy = (static_cast<std::int64_t>(r->link.y1) - r->link.y2) / VR_EXT_UNIT;
        return static_cast<int>(Isqrt_round(static_cast<std::uint32_t>(dx * dx + dy * dy)));
    }
    return r->link.reg ? static_cast<int>(r->link.reg->n) : 0;
}

// The same length in extended units and squared, ready to compare with squared distances.
double Link_length2(const VrRecord* r) {
    const double v = static_cast<double>(Link_length(r)) * VR_EXT_SCALE;
    return v * v;
}

double Link_tolerance2(const VrRecord* link) {
    // The width is held in fifths of a pixel, so a tenth of it is half the stroke in pixels. Short
    // links get more slack because their fitted direction is less certain. Example: width 20 and
    // length 8 give half = 2 and ratio = 4, so t = 2 + 2 + 1 = 5 pixels. A width of 0 gives ratio
    // 0 and t = 4.
    const double half = link->link.width / 10.0;
    const long ratio = link->link.width == 0 ? 0 : static_cast<long>(Link_length(link) / half);
    double t = half;
    if (ratio < 10) t += 2;
    if (ratio < 6) t += 1;
    if (ratio < 3) t += 1;
    return (t * VR_EXT_SCALE) * (t * VR_EXT_SCALE);
}

int Point_fits_junction(std::int32_t x, std::int32_t y, VrRecord* j) {
    // The division is in integers, so a width of 25 gives a radius of 2 pixels.
    const double r = static_cast<double>(j->junc.width / 10) * VR_EXT_SCALE;
    if (static_cast<double>(Dist2_points(j->junc.cx, j->junc.cy, x, y)) <= r * r) return 1;
    int fits = 0;
    ForEachRef(j, [&](VrRecord* p) {
        if (fits) return;
        // A curve is judged by the line that ends at this junction, as in Collect_junction_links.
        if (vrType(p) == VR_CURVE) {
            VrRecord* s = p->curve.startLine;
            p = s && s->link.end == j ? s : p->curve.endLine;
            if (!p) return;
        }
        if (vrType(p) == VR_CROSSOVER) return;
        // Being near the record's line is not enough: the point must also lie within its extent,
        // or a far continuation of the line would count.
        if (V_Dist2_to_record(x, y, p) <= Link_tolerance2(p) && V_Point_within_record(x, y, p) == 1)
            fits = 1;
    });
    return fits;
}

// How far a link may be extended to reach the target, squared: its own length, or twice that for
// two straight links that cross steeply.
double Extension_allowance2(const VrRecord* link, const VrRecord* target) {
    double len = Link_length(link);
    if (V_Get_basic_line_type(link) == 1 && V_Get_basic_line_type(target) == 1) {
        // Directions are unit vectors scaled by 32767, so the cross product over 32767 squared is
        // the sine of the angle between them. The limit is the sine of 50 degrees: a 12 pixel link
        // may grow by 24 at a right angle, but by 12 at 45 degrees.
        const double s = std::fabs(static_cast<double>(link->link.dy) * target->link.dx -
                                   static_cast<double>(link->link.dx) * target->link.dy) /
                         (32767.0 * 32767.0);
        if (s > 0.766044443) len *= 2;
    }
    const double v = std::trunc(len) * VR_EXT_SCALE;
    return v * v;
}

void Place_link_end(VrRecord* j, VrRecord* link, std::int32_t x, std::int32_t y, int moved,
                    VrRecord* attachedTo) {
    // PLACED keeps the refit from projecting this end away again. MOVED is added only when the
    // point may lie off the link's old geometry or that geometry must be redrawn.
    if (StartsAt(link, j)) {
        link->link.x1 = x;
        link->link.y1 = y;
        Set(link, VR_START_PLACED);
        if (moved) Set(link, VR_START_MOVED);
    } else {
        link->link.x2 = x;
        link->link.y2 = y;
        Set(link, VR_END_PLACED);
        if (moved) Set(link, VR_END_MOVED);
    }
    // A link has at most one attachment entry, which follows its latest placement even when that
    // has no target. A new entry is made only for a placement onto a record.
    for (int i = 0; i < State().nAttach; ++i)
        if (State().attach[i].link == link) {
            State().attach[i] = VrAttachment{x, y, link, attachedTo};
            return;
        }
    if (attachedTo && State().nAttach < VR_JUNCT_MAX_ATTACH)
        State().attach[State().nAttach++] = VrAttachment{x, y, link, attachedTo};
}

// Clears PLACED only. The coordinates and a MOVED flag stay, so the next refit can bring the end
// back to its line and a later pass can place it anew.
void Release_link_end(VrRecord* j, VrRecord* link) {
    Clear(link, StartsAt(link, j) ? VR_START_PLACED : VR_END_PLACED);
}

// Puts the end on the link's own line or circle. Without a projection the end is left as it was,
// flags included.
void Snap_link_end(VrRecord* j, VrRecord* link) {
    std::int32_t ex, ey, px = 0, py = 0;
    EndAt(link, j, &ex, &ey);
    const int k = V_Project_point_on_record(ex, ey, link, &px, &py);
    if (k == 0) return;
    int moved = 0;
    // Only this result is clamped and marked for a refit; other points are placed as they came.
    if (k == 2) {
        px = Clamp(px);
        py = Clamp(py);
        moved = 1;
    }
    Place_link_end(j, link, px, py, moved, nullptr);
}

// The free end of a straight link reaches its junction: where the stroke's last pixels
// ended in a blob that was dropped (a ragged or thick end), the link stops short of the
// stroke's end by the blob's length, and the junction marks where the stroke ends.
void Snap_free_end(VrRecord* j, VrRecord* link) {
    // Snapped first, so that the distances below are measured from an end that lies on the line.
    Snap_link_end(j, link);
    if (V_Get_basic_line_type(link) != 1) return;
    std::int32_t ex, ey, px = 0, py = 0;
    EndAt(link, j, &ex, &ey);
    if (V_Project_point_on_record(j->junc.cx, j->junc.cy, link, &px, &py) != 1) return;
    const double jx = j->junc.cx, jy = j->junc.cy;
    // This is the sideways distance from the junction's centre to the line; too far off, and the
    // junction does not mark this stroke's end.
    if ((jx - px) * (jx - px) + (jy - py) * (jy - py) > Link_tolerance2(link)) return;
    // Only outward: the projection lies beyond the end, away from the link's other end.
    std::int32_t ox = link->link.x1, oy = link->link.y1;
    if (StartsAt(link, j)) ox = link->link.x2, oy = link->link.y2;
    // Distances are taken from the other end. With this end at 90 and the projection at 96 the
    // link grows to 96; with the projection at 80 it stays at 90.
    const double dEnd = (double(ex) - ox) * (ex - ox) + (double(ey) - oy) * (ey - oy);
    const double dProj = (double(px) - ox) * (px - ox) + (double(py) - oy) * (py - oy);
    if (dProj <= dEnd) return;
    Place_link_end(j, link, px, py, 1, nullptr);
}

// The junction moves to the link, not the link to the junction. A width of 10 gives it a radius of
// one pixel in Point_fits_junction.
void Adopt_link_end(VrRecord* j, VrRecord* link) {
    EndAt(link, j, &j->junc.cx, &j->junc.cy);
    j->junc.width = 10;
}

// ---- Joining and centring ------------------------------------------------------------------

namespace {
// A link's end reaches the junction's centre, projected onto its line or circle, when that
// lies beyond the end and within the link's tolerance of it (a line as Snap_free_end
// does it).
void Reach_junction(VrRecord* j, VrRecord* link) {
    if (!IsCircular(link)) {
        Snap_free_end(j, link);
        return;
    }
    Snap_link_end(j, link);
    std::int32_t ex, ey, px = 0, py = 0;
    EndAt(link, j, &ex, &ey);
    if (V_Project_point_on_record(j->junc.cx, j->junc.cy, link, &px, &py) != 1) return;
    const double jx = j->junc.cx, jy = j->junc.cy;
    if ((jx - px) * (jx - px) + (jy - py) * (jy - py) > Link_tolerance2(link)) return;
    // Outward only: beyond the arc's sweep, on the side of this end.
    if (V_Point_within_record(px, py, link) == 1) return;
    std::int32_t ox = link->link.x1, oy = link->link.y1;
    if (StartsAt(link, j)) ox = link->link.x2, oy = link->link.y2;
    // A point outside the sweep lies beyond one end or the other, so it is used only when it is
    // nearer to this end. On a tie the arc stays as it is.
    if (Dist2_points(px, py, ex, ey) >= Dist2_points(px, py, ox, oy)) return;
    Place_link_end(j, link, px, py, 1, nullptr);
}

// The ink of an acute corner runs out to the corner: the corner lies in the junction's
// blob, or within half a stroke width and the fit tolerance of it. Two strokes that end
// side by side in one blob (a line starting beside the end of an arc) meet at a shallow
// angle too, but their lines cross well beyond the ink of either end.
bool CornerNearJunction(const VrRecord* j, const VrRecord* a, const VrRecord* b, std::int32_t x,
                        std::int32_t y) {
    // Example: both widths 20 and a junction width of 30 give w = 4 and a reach of 3 + 2 + 1.5 =
    // 6.5 pixels.
    const double w = std::max(a->link.width, b->link.width) / 5.0;
    const double reach = (j->junc.width / 10.0 + w / 2 + std::max(1.5, w / 4)) * VR_EXT_SCALE;
    return Dist2_points(j->junc.cx, j->junc.cy, x, y) <= static_cast<long double>(reach) * reach;
}

// The point lies on the link's line or circle within the fit tolerance, a quarter of its
// width and at least 1.5 pixels.
bool KeepsToLink(std::int32_t x, std::int32_t y, const VrRecord* l) {
    const double t = std::max(1.5, l->link.width / 20.0) * VR_EXT_SCALE;
    return V_Dist2_to_record(x, y, l) <= t * t;
}
}  // namespace

// Looks for one point for both ends: first where the two records intersect, then by
// approximations, and if all fail the ends are treated as two separate free ends.
void Join_link_pair(VrRecord* j, VrRecord* a, VrRecord* b) {
    std::int32_t x = 0, y = 0;
    const int k = Pair_intersection(j, a, b, &x, &y);
    int found = k != 0;
    if (!found) {
        // The three searches are the same in both branches and stop at the first success. Two arcs
        // start from the junction's centre, other pairs from the bisector.
        if (IsCircular(a) && IsCircular(b))
            found = Pair_point_near_junction(j, a, b, &x, &y) ||
                    Pair_point_by_bisector(j, a, b, &x, &y) ||
                    Pair_point_between_ends(j, a, b, &x, &y);
        else
            found = Pair_point_by_bisector(j, a, b, &x, &y) ||
                    Pair_point_near_junction(j, a, b, &x, &y) ||
                    Pair_point_between_ends(j, a, b, &x, &y);
        // The search reaches half a width and more beside each link: two ends lying side
        // by side in one blob (strokes that touch, not a corner) would be pulled to one
        // point between them, turning both off their strokes.
        // Nor does a point that keeps to both but lies beyond the ink, where the lines of
        // two strokes ending side by side cross.
        if (found &&
            !(KeepsToLink(x, y, a) && KeepsToLink(x, y, b) && CornerNearJunction(j, a, b, x, y)))
            found = 0;
    }
    if (found) {
        // A result of 1 is taken as lying on both links, so no refit is needed. Otherwise the
        // links are redrawn through the point, except a fitted one, whose geometry must not
        // change.
        Place_link_end(j, a, x, y, k != 1 && !IsFitted(a), nullptr);
        Place_link_end(j, b, x, y, k != 1 && !IsFitted(b), nullptr);
        return;
    }
    // Ends that have no joint point are ends of two strokes that touch: each reaches the
    // junction as a free end does.
    Reach_junction(j, a);
    Reach_junction(j, b);
    // Released only after both have reached out, so the new coordinates remain but later passes
    // may still place these ends.
    Release_link_end(j, a);
    Release_link_end(j, b);
}

int Pair_intersection(VrRecord* j, VrRecord* a, VrRecord* b, std::int32_t* ox, std::int32_t* oy) {
    std::int32_t x = 0, y = 0;
    const int k = V_Record_intersection(j, a, b, &x, &y);
    if (k == 0) return 0;
    // The crossing must belong to this junction's end of both records; two links that also
    // approach each other at their far ends would otherwise be joined here by a point from over
    // there.
    if (V_Nearest_end_junction(x, y, a) != j || V_Nearest_end_junction(x, y, b) != j ||
        !InRange(x, y))
        return 0;
    // For this result the point may be shifted. With one fitted link it is projected onto that
    // link, and with two neither could give way, so there is no joint point.
    if (k == 2) {
        const bool fa = IsFitted(a), fb = IsFitted(b);
        if (fa && fb) return 0;
        if (fa != fb) V_Project_point_on_record(x, y, fa ? a : b, &x, &y);
    }
    std::int32_t ax, ay, bx, by;
    EndAt(a, j, &ax, &ay);
    EndAt(b, j, &bx, &by);
    // The vectors run from the crossing to the two ends, so the angle is the one the strokes
    // enclose at the corner.
    const double ux = double(ax) - x, uy = double(ay) - y, vx = double(bx) - x, vy = double(by) - y;
    const double angle = std::fabs(std::atan2(ux * vy - uy * vx, ux * vx + uy * vy));
    // The extra reach factor is 0 at 90 degrees and 0.73 at 60. Angles of 0.05 radians or less,
    // and obtuse ones, get no extra reach.
    const double acute = angle > 0.05 && angle < kHalfPi ? 1.0 / std::tan(angle / 2) - 1 : 0.0;
    // Two strokes whose ends lie side by side in one blob (a line starting beside the end
    // of an arc) meet at an acute angle too, but where their lines cross lies beyond the
    // ink; a corner's point lies on it.
    const bool onInk = acute == 0 || CornerNearJunction(j, a, b, x, y);
    bool ok = Point_fits_junction(x, y, j) != 0 && onInk;
    if (!ok) {
        // Where two strokes meet at an acute corner the skeleton of each stops short of
        // the corner by about (w / 2) / tan(angle / 2), more than at a right angle; the
        // reach of twice the width grows by that difference (at most to four widths), or
        // the corner is lost and the two ends stay apart.
        auto close = [&](VrRecord* l, double grow) {
            const long double d = V_Dist2_to_junction_end(x, y, l, j);
            const int w = l->link.width / 5;
            // Example: width 20 gives w = 4, so the limit is 8 pixels at a right angle, 8 + 2 *
            // 0.73 = 9.5 at 60 degrees, and never above 16.
            const double lim = std::min(2.0 * w + 0.5 * w * grow, 4.0 * w) * VR_EXT_SCALE;
            // The equality holds only when the end at this junction is the one nearest to the
            // point.
            return d == V_Min_dist2_to_ends(x, y, l) && d <= static_cast<long double>(lim) * lim;
        };
        ok = onInk &&
             ((close(a, 0) && close(b, 0)) || (acute > 0 && close(a, acute) && close(b, acute)));
    }
    if (!ok) return 0;
    *ox = x;
    *oy = y;
    // The caller needs the kind of intersection, not just success, to decide whether the links
    // must be refitted.
    return k;
}

int Pair_point_by_bisector(VrRecord* j, VrRecord* a, VrRecord* b, std::int32_t* x,
                           std::int32_t* y) {
    // A fitted link cannot move, so the search runs along its own line or circle. With two there
    // is nothing left to search, and with none it runs along the bisector of the pair.
    const bool fa = IsFitted(a), fb = IsFitted(b);
    if (fa && fb) return 0;
    if (fa || fb) {
        VrRecord* guide = fa ? a : b;
        VrRecord* other = fa ? b : a;
        const VrLinkBody& g = guide->link;
        if (IsCircular(guide))
            return Pair_point_on_circle(j, guide, other, g.cx, g.cy, g.radius, x, y);
        return Pair_point_on_line(j, guide, other, g.cx, g.cy, g.dx, g.dy, x, y);
    }
    std::int32_t px = 0, py = 0;
    std::int16_t dx = 0, dy = 0;
    if (!V_Bisector_of_records(a, b, &px, &py, &dx, &dy)) return 0;
    return Pair_point_on_line(j, a, b, px, py, dx, dy, x, y);
}

namespace {
bool Good(std::int32_t x, std::int32_t y, const VrRecord* l) {
    return InRange(x, y) && V_Dist2_to_record(x, y, l) <= Link_tolerance2(l);
}
// Besides lying on the link within tolerance, the point must be within four tolerances of one of
// its ends; 16 is that factor squared.
bool Near(std::int32_t x, std::int32_t y, const VrRecord* l) {
    return Good(x, y, l) && V_Min_dist2_to_ends(x, y, l) <= 16.0L * Link_tolerance2(l);
}
}  // namespace

int Pair_point_on_line(VrRecord* j, VrRecord* a, VrRecord* b, std::int32_t px, std::int32_t py,
                       std::int16_t dx, std::int16_t dy, std::int32_t* x, std::int32_t* y) {
    std::int32_t fx, fy;
    Project_point_on_line(j->junc.cx, j->junc.cy, px, py, dx, dy, &fx, &fy);
    // Three candidates are tried in turn. The first lies halfway between the line's base point and
    // the foot of the junction's centre, and is held to the stricter Near test.
    std::int32_t cx = static_cast<std::int32_t>((static_cast<std::int64_t>(px) + fx) / 2);
    std::int32_t cy = static_cast<std::int32_t>((static_cast<std::int64_t>(py) + fy) / 2);
    if (Near(cx, cy, a) && Near(cx, cy, b)) {
        *x = cx;
        *y = cy;
        return 1;
    }
    // Second comes the foot itself, which only has to lie close to both links.
    if (Good(fx, fy, a) && Good(fx, fy, b)) {
        *x = fx;
        *y = fy;
        return 1;
    }
    // Last comes the mean of the two ends projected onto the line, or the one projection that
    // succeeded.
    std::int64_t sx = 0, sy = 0;
    int n = 0;
    for (VrRecord* l : {a, b}) {
        std::int32_t ex, ey, qx, qy;
        EndAt(l, j, &ex, &ey);
        if (Project_point_on_line(ex, ey, px, py, dx, dy, &qx, &qy)) {
            sx += qx;
            sy += qy;
            ++n;
        }
    }
    if (n == 0) return 0;
    cx = static_cast<std::int32_t>(sx / n);
    cy = static_cast<std::int32_t>(sy / n);
    if (Good(cx, cy, a) && Good(cx, cy, b)) {
        *x = cx;
        *y = cy;
        return 1;
    }
    return 0;
}

int Pair_point_on_circle(VrRecord* j, VrRecord* a, VrRecord* b, std::int32_t ccx, std::int32_t ccy,
                         std::int32_t r, std::int32_t* x, std::int32_t* y) {
    std::int32_t px = 0, py = 0, qx = 0, qy = 0;
    std::int16_t dx = 0, dy = 0;
    // Both candidates are taken on the circle itself, so the fitted arc keeps its shape: first the
    // point nearest the bisector's base point, then the one nearest the junction's centre.
    if (V_Bisector_of_records(a, b, &px, &py, &dx, &dy)) {
        Nearest_point_on_circle(px, py, ccx, ccy, r, &qx, &qy);
        if (Near(qx, qy, a) && Near(qx, qy, b)) {
            *x = qx;
            *y = qy;
            return 1;
        }
    }
    Nearest_point_on_circle(j->junc.cx, j->junc.cy, ccx, ccy, r, &qx, &qy);
    if (Good(qx, qy, a) && Good(qx, qy, b)) {
        *x = qx;
        *y = qy;
        return 1;
    }
    return 0;
}

int Pair_point_near_junction(VrRecord* j, VrRecord* a, VrRecord* b, std::int32_t* x,
                             std::int32_t* y) {
    return Pair_point_from(a, b, j->junc.cx, j->junc.cy, x, y);
}

int Pair_point_between_ends(VrRecord* j, VrRecord* a, VrRecord* b, std::int32_t* x,
                            std::int32_t* y) {
    std::int32_t ax, ay, bx, by;
    EndAt(a, j, &ax, &ay);
    EndAt(b, j, &bx, &by);
    return Pair_point_from(
        a, b, static_cast<std::int32_t>((static_cast<std::int64_t>(ax) + bx) / 2),
        static_cast<std::int32_t>((static_cast<std::int64_t>(ay) + by) / 2), x, y);
}

// Tries to turn a starting point into one that both links can reach within their tolerances. Two
// fitted links leave no freedom, so they are refused.
int Pair_point_from(VrRecord* a, VrRecord* b, std::int32_t sx, std::int32_t sy, std::int32_t* x,
                    std::int32_t* y) {
    const bool fa = IsFitted(a), fb = IsFitted(b);
    if (fa && fb) return 0;
    std::int32_t cx = 0, cy = 0;
    bool candidate = false, both = false;
    if (!fa && !fb) {
        std::int32_t ax, ay, bx, by;
        if (V_Project_point_on_record(sx, sy, a, &ax, &ay) &&
            V_Project_point_on_record(sx, sy, b, &bx, &by)) {
            both = true;
            // Example: a start at (100,100) that projects to (98,100) on one link and (100,96) on
            // the other gives (99,98).
            cx = static_cast<std::int32_t>((static_cast<std::int64_t>(ax) + bx) / 2);
            cy = static_cast<std::int32_t>((static_cast<std::int64_t>(ay) + by) / 2);
            candidate = InRange(cx, cy);
        }
    } else {
        // With one fitted link the candidate must lie on it, so it is that link's projection
        // alone.
        candidate = V_Project_point_on_record(sx, sy, fa ? a : b, &cx, &cy) != 0 && InRange(cx, cy);
    }
    auto within = [&](std::int32_t px, std::int32_t py) {
        return V_Dist2_to_record(px, py, a) <= Link_tolerance2(a) &&
               V_Dist2_to_record(px, py, b) <= Link_tolerance2(b);
    };
    if (candidate && within(cx, cy)) {
        *x = cx;
        *y = cy;
        return 1;
    }
    // The starting point itself is the fallback, but only when neither link is fitted, as it need
    // not lie on a fitted one.
    if (both && within(sx, sy) && InRange(sx, sy)) {
        *x = sx;
        *y = sy;
        return 1;
    }
    return 0;
}

// The number of fitted links decides. None centres freely, one pins the centre to itself, two fix
// it at their crossing, and with more the junction is left alone.
void Centre_fitted_links(VrRecord* j) {
    VrRecord* first[2] = {nullptr, nullptr};
    int n = 0;
    for (int i = 0; i < State().nLinks; ++i)
        if (IsFitted(State().links[i])) {
            // Only two are remembered, but the count goes on so that three or more can be told
            // from two.
            if (n < 2) first[n] = State().links[i];
            ++n;
        }
    if (n == 0) {
        Centre_junction(j, nullptr);
    } else if (n == 1) {
        Centre_junction(j, first[0]);
    } else if (n == 2) {
        std::int32_t x = 0, y = 0;
        // The fitted links cannot be bent to meet, so without a crossing no end is placed.
        if (!Pair_intersection(j, first[0], first[1], &x, &y)) return;
        Place_link_end(j, first[0], x, y, 0, nullptr);
        Place_link_end(j, first[1], x, y, 0, nullptr);
        for (int i = 0; i < State().nLinks; ++i) {
            VrRecord* l = State().links[i];
            if (l == first[0] || l == first[1]) continue;
            // The other links join the crossing only when it lies within their tolerance; unlike
            // the fitted pair they are marked as moved and redrawn through it.
            if (V_Dist2_to_record(x, y, l) <= Link_tolerance2(l))
                Place_link_end(j, l, x, y, 1, nullptr);
        }
    }
}

// Sums the crossings of p with the other links, or with ref alone, as weighted coordinates, so
// that the caller can add and later subtract the share of one link.
void Link_centre_contribution(VrRecord* j, VrRecord* p, VrRecord* ref, double* sx, double* sy,
                              double* weight) {
    *sx = *sy = *weight = 0;
    auto add = [&](VrRecord* s, double e) {
        std::int32_t qx = 0, qy = 0;
        if (!V_Record_intersection(j, p, s, &qx, &qy)) return;
        // A crossing counts only when it belongs to this junction's end of the other link and fits
        // the junction.
        if (V_Nearest_end_junction(qx, qy, s) != j || !Point_fits_junction(qx, qy, j)) return;
        *sx += qx * e;
        *sy += qy * e;
        *weight += e;
    };
    if (!ref) {
        for (int i = 0; i < State().nLinks; ++i) {
            VrRecord* s = State().links[i];
            if (s == p) continue;
            // Long links pull harder because their direction is better known. Lengths 9 and 4 give
            // sqrt(36) = 6 times the scale, the same from either side of the pair.
            add(s, VR_EXT_SCALE * std::sqrt(static_cast<double>(Link_length(s)) * Link_length(p)));
        }
    } else if (ref != p) {
        add(ref, VR_EXT_SCALE * Link_length(p));
    }
}

// Places the links at the weighted mean of their crossings after dropping, round by round, those
// that the mean does not suit.
void Centre_junction(VrRecord* j, VrRecord* ref) {
    const int nl = State().nLinks;
    double sx = 0, sy = 0, sw = 0;
    // ref contributes no weight of its own, yet it is one of the links that meet, so it is counted
    // from the start.
    int n = ref ? 1 : 0;
    for (int i = 0; i < nl; ++i) {
        double x, y, w;
        Link_centre_contribution(j, State().links[i], ref, &x, &y, &w);
        sx += x;
        sy += y;
        sw += w;
        if (w != 0) ++n;
    }
    const double r = static_cast<double>(j->junc.width / 10) * VR_EXT_SCALE;
    double cx = 0, cy = 0;
    // Each round either excludes a link or ends the loop, so it finishes. Fewer than two
    // contributing links do not make a centre.
    while (sw != 0 && n >= 2) {
        // Example: a crossing at 100 with weight 6 and one at 110 with weight 3 give 930 / 9,
        // truncated to 103.
        cx = std::trunc(sx / sw);
        cy = std::trunc(sy / sw);
        // Limited so that the conversion to 32 bits stays defined for a mean far off the page.
        const std::int32_t ix = static_cast<std::int32_t>(std::fmax(-2e9, std::fmin(2e9, cx)));
        const std::int32_t iy = static_cast<std::int32_t>(std::fmax(-2e9, std::fmin(2e9, cy)));
        const bool outside =
            static_cast<double>(Dist2_points(j->junc.cx, j->junc.cy, ix, iy)) > r * r;
        bool excluded = false;
        for (int i = 0; i < nl; ++i) {
            VrRecord* l = State().links[i];
            if (Has(l, VR_EXCLUDED)) continue;
            // A centre outside the junction's radius rules out the links that are still in, so
            // nothing is placed in that case.
            if (!(V_Dist2_to_record(ix, iy, l) > Link_tolerance2(l) || outside)) continue;
            double x, y, w;
            // Computed over the whole table as at the start, excluded links included, so that
            // exactly the amount added for this link is taken out.
            Link_centre_contribution(j, l, ref, &x, &y, &w);
            sx -= x;
            sy -= y;
            sw -= w;
            if (w != 0) --n;
            Set(l, VR_EXCLUDED);
            excluded = true;
        }
        if (!excluded) break;
    }
    const bool place =
        sw != 0 && n > 1 && cx >= 0 && cy >= 0 && cx <= VR_COORD_MAX && cy <= VR_COORD_MAX;
    for (int i = 0; i < nl; ++i) {
        VrRecord* l = State().links[i];
        // The flag serves only this call and is cleared even when nothing is placed, or it would
        // shut the link out the next time.
        if (Has(l, VR_EXCLUDED))
            Clear(l, VR_EXCLUDED);
        else if (place)
            Place_link_end(j, l, static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy),
                           l != ref, nullptr);
    }
}

// ---- New junctions and replacement ---------------------------------------------------------

VrRecord* New_junction(std::int32_t x, std::int32_t y, int n) {
    // The junction goes to the front of a private list and stays out of the object's chain until
    // replace_junction splices it. The caller fills in the n references. VR_START_PLACED marks it
    // as made here, so the final pass skips it.
    VrRecord* b = V_Create_record(VR_BLOB);
    b->type |= VR_EXTENDED | VR_START_PLACED;
    b->prev = nullptr;
    b->next = State().newJunctions;
    if (State().newJunctions) State().newJunctions->prev = b;
    State().newJunctions = b;
    b->holder = nullptr;
    b->junc.cx = x;
    b->junc.cy = y;
    b->junc.mergeCount = 0;
    b->junc.fill = nullptr;
    b->junc.cont = nullptr;
    for (VrRecord*& r : b->junc.refs) r = nullptr;
    b->junc.refCount = static_cast<std::int16_t>(n);
    return b;
}

VrRecord* New_pair_junction(std::int32_t x, std::int32_t y, VrRecord* a, VrRecord* b) {
    VrRecord* n = New_junction(x, y, 2);
    n->junc.refs[0] = a;
    n->junc.refs[1] = b;
    return n;
}

// Only creates the junction at the link's present end. The link itself still points to j until
// replace_junction moves it over.
void Detach_link_end(VrRecord* j, VrRecord* link) {
    std::int32_t x, y;
    EndAt(link, j, &x, &y);
    VrRecord* n = New_junction(x, y, 1);
    n->junc.refs[0] = link;
    n->junc.width = link->link.width;
}

// A line whose start is a curve is that curve's first or last line, so when its outer end changes
// junction the curve's own start or end must follow.
void Sync_curve_junction(VrRecord* p, VrRecord* n) {
    VrRecord* c = p->link.start;
    if (!c || vrType(c) != VR_CURVE) return;
    if (c->curve.startLine == p)
        c->curve.start = n;
    else
        c->curve.end = n;
}

namespace {

// Whether a new junction takes the record's end (holds it once; twice means the record
// is to be split there).
bool OnNewJunction(const VrRecord* p) {
    for (VrRecord* n = State().newJunctions; n; n = n->next) {
        int count = 0;
        for (std::int16_t i = 0;; ++i) {
            VrRecord* r = V_Get_topo_ref(n, i);
            if (!r) break;
            if (r == p) ++count;
        }
        if (count == 1) return true;
    }
    return false;
}

}  // namespace

// Hands the ends that lie on j over to the new junctions, splices those into the chain and deletes
// j.
void replace_junction(VrRecord* j) {
    // A blob that carries a fill survives when nothing is to take its place, since the fill would
    // go with it.
    const bool keep = !State().newJunctions && vrType(j) == VR_BLOB && j->junc.fill;
    if (!keep) {
        // A link of the table that no new junction took would be left pointing at the
        // deleted junction: it keeps its end on a junction of its own.
        for (int i = 0; i < State().nLinks; ++i) {
            VrRecord* l = State().links[i];
            // This may create the first new junction, which is why the list is tested for
            // emptiness only afterwards.
            if (EndsAtJ(l, j) && !OnNewJunction(l)) Detach_link_end(j, l);
        }
    }
    if (!State().newJunctions) {
        if (!keep) {
            V_Delete_record(j);
        } else {
            // The junction stays for its links, and just the records that pass through are taken
            // off it.
            for (int i = 0; i < State().nExtras; ++i)
                V_Remove_topo_references(j, State().extras[i]);
        }
        return;
    }
    if (vrType(j) == VR_BLOB && j->junc.fill) {
        // The fill passes to the head of the list and is cleared on j, so that only one record
        // holds it when j is deleted.
        State().newJunctions->junc.fill = j->junc.fill;
        j->junc.fill = nullptr;
    }
    VrRecord* last = nullptr;
    for (VrRecord* n = State().newJunctions; n; n = n->next) {
        last = n;
        for (std::int16_t i = 0;; ++i) {
            VrRecord* p = V_Get_topo_ref(n, i);
            if (!p) break;
            if (!EndsAtJ(p, j)) continue;
            bool twice = false;
            for (std::int16_t k = 0;; ++k) {
                VrRecord* q = V_Get_topo_ref(n, k);
                if (!q) break;
                if (k != i && q == p) twice = true;
            }
            // Listed twice on one new junction, the record is to be split there, so its ends are
            // not redirected.
            if (twice) continue;
            // Both ends lie on j, so the coordinates tell which one this new junction takes: the
            // start if it matches, otherwise the end. The other end is then the only one left on j
            // and goes to its own junction by the branches below.
            if (p->link.start == j && p->link.end == j) {
                if (p->link.x1 == n->junc.cx && p->link.y1 == n->junc.cy)
                    p->link.start = n;
                else
                    p->link.end = n;
            } else if (p->link.start == j) {
                p->link.start = n;
            } else {
                p->link.end = n;
            }
            Sync_curve_junction(p, n);
        }
        // New junctions leave with this width, whatever was set when they were made.
        n->junc.width = 10;
    }
    for (VrRecord* n = State().newJunctions; n; n = n->next)
        for (std::int16_t i = 0;; ++i) {
            VrRecord* p = V_Get_topo_ref(n, i);
            if (!p) break;
            // Checked for the whole list before j is deleted, because a record still ending there
            // would be left with a dangling pointer.
            if (EndsAtJ(p, j)) Err_Rtn("juncproc in replace_junction", VR_IERR_JUNCTION);
        }
    {
        vrjunct::ScanObjectCurrent scanObject;
        V_Splice_records(State().newJunctions, last);
    }
    // The records now belong to the chain, so the list is emptied and the next junction starts
    // without them.
    State().newJunctions = nullptr;
    V_Delete_record(j);
}

void Join_two_links(VrRecord* j, VrRecord* a, VrRecord* b) {
    std::int32_t ax, ay, bx, by;
    EndAt(a, j, &ax, &ay);
    EndAt(b, j, &bx, &by);
    // Exact equality is enough, because joined ends were given identical coordinates and a refit
    // does not alter placed ends. The junction then simply moves to that point.
    if (ax == bx && ay == by) {
        j->junc.cx = ax;
        j->junc.cy = ay;
        j->junc.width = 10;
        return;
    }
    // Ends that stayed apart are not forced together: each link gets a junction at its own end,
    // and replace_junction removes the shared one.
    for (VrRecord* l : {a, b}) {
        std::int32_t x, y;
        EndAt(l, j, &x, &y);
        VrRecord* n = New_junction(x, y, 1);
        n->junc.refs[0] = l;
        n->junc.width = l->link.width;
    }
    replace_junction(j);
}
