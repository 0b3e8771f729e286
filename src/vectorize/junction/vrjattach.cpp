// Junctions that hold more than plain link ends: crossings of extras (crossovers, loops,
// records passing through), link ends that stop on another record's body, and the
// pairing and detaching of whatever ends are left. The results are new junctions that
// replace the old one, plus split points on the records that were crossed.
#include <algorithm>
#include <cmath>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/junction/vrextint.h"
#include "vectorize/junction/vrjunct.h"

using namespace vrjunct;

namespace {

// The working state of the junction being processed: its links, extras, recorded attachments and
// new junctions. The functions below take only j and read the rest here, so the state must have
// been filled for that same j before they are called.
VrJunctionState& S() { return vrJunctionState(); }

bool IsFitted(const VrRecord* r) { return Has(r, VR_FITTED); }
bool IsCircular(const VrRecord* r) { return V_Get_basic_line_type(r) == 6; }
bool IsCrossover(const VrRecord* r) { return vrType(r) == VR_CROSSOVER; }

// The division is done in integers before scaling: a width of 25 gives 2 units of VR_EXT_SCALE,
// and a width below 10 gives a tolerance of 0. The value is squared to compare with squared
// distances.
double HalfWidthTol2(const VrRecord* l) {
    const double h = static_cast<double>(l->link.width / 10) * VR_EXT_SCALE;
    return h * h;
}
// Not exactly four times HalfWidthTol2, because each rounds down by itself: a width of 27 gives 5
// here and 2 there.
double WidthTol2(const VrRecord* l) {
    const double w = static_cast<double>(l->link.width / 5) * VR_EXT_SCALE;
    return w * w;
}

// A one-way junction at the link's end at J.
void OneWayJunction(VrRecord* link, std::int32_t x, std::int32_t y) {
    VrRecord* n = New_junction(x, y, 1);
    n->junc.refs[0] = link;
    n->junc.width = link->link.width;
}

// Where link l crosses extra X near its end at J: the point and the record it lies on
// (X itself, or the crossover member that is crossed).
bool Crossing(VrRecord* j, VrRecord* l, VrRecord* x, std::int32_t* px, std::int32_t* py,
              VrRecord** to) {
    // The results go to locals first, so the caller's variables are written only on success and
    // may be left unset before the call.
    std::int32_t qx = 0, qy = 0;
    VrRecord* hit = nullptr;
    if (IsCrossover(x)) {
        if (!V_Intersect_first_of_three(j, l, x, &qx, &qy, &hit)) return false;
    } else {
        if (!V_Record_intersection(j, l, x, &qx, &qy)) return false;
        if (!V_Point_within_record(qx, qy, x)) return false;
        hit = x;
    }
    // Rejects a crossing that lies nearer the link's other end, which belongs to the junction
    // there and not to j.
    if (V_Nearest_end_junction(qx, qy, l) != j || !InRange(qx, qy)) return false;
    *px = qx;
    *py = qy;
    *to = hit;
    return true;
}

}  // namespace

// ---- Loose links of the last pass -------------------------------------------------------

void Join_loose_links(VrRecord* j) {
    // Links that already have a place are gathered into one junction. Each remaining link then
    // looks at all the others for a partner, and ends on its body, meets it end to end, or is
    // detached.
    const int nl = S().nLinks;
    VrRecord* placed[VR_JUNCT_MAX_LINKS];
    int np = 0;
    for (int i = 0; i < nl; ++i)
        if (IsPlaced(S().links[i], j)) placed[np++] = S().links[i];
    if (np > 0) {
        // The shared junction takes its position from the end of the last placed link in the list;
        // the ends of the others are not compared with it.
        std::int32_t x, y;
        EndAt(placed[np - 1], j, &x, &y);
        VrRecord* n = New_junction(x, y, np);
        for (int i = 0; i < np; ++i) V_Set_topo_ref(n, static_cast<std::int16_t>(i), placed[i]);
    }
    for (int i = 0; i < nl; ++i) {
        VrRecord* a = S().links[i];
        // Tested afresh on every turn, since an earlier link may have taken this one as its
        // partner and placed its end.
        if (IsPlaced(a, j)) continue;
        VrRecord* best = nullptr;
        bool bestAttach = false;
        long double bestD = 0;
        std::int32_t bx = 0, by = 0;
        for (int k = 0; k < nl; ++k) {
            VrRecord* b = S().links[k];
            if (b == a) continue;
            std::int32_t qx = 0, qy = 0;
            if (!V_Record_intersection(j, a, b, &qx, &qy)) continue;
            if (!InRange(qx, qy) || V_Nearest_end_junction(qx, qy, a) != j) continue;
            // The reach is four times the wider link's scaled width: widths 20 and 30 give w = 6,
            // so the crossing must be less than 24 pixels from an end of a.
            const int w = std::max(a->link.width, b->link.width) / 5;
            const long double t = 4.0L * w * static_cast<long double>(VR_EXT_UNIT), t2 = t * t;
            const long double dj = V_Min_dist2_to_ends(qx, qy, a);
            if (!(dj < t2)) continue;
            // The first candidate always starts as an end-to-end joint, and is accepted only if
            // the crossing is also close to an end of b, within about 1.4 times the reach.
            if (!best) {
                if (V_Min_dist2_to_ends(qx, qy, b) < 2 * t2) {
                    best = b, bestAttach = false, bestD = dj, bx = qx, by = qy;
                }
                continue;
            }
            // A crossing inside the other link's body outranks a joint whatever the distances.
            // With a joint at squared distance 100, a later inside crossing at 900 replaces it,
            // and after that only an inside crossing nearer than 900 can win.
            const bool inside = V_Point_within_record(qx, qy, b) == 1;
            if (bestAttach) {
                if (dj < bestD && inside) best = b, bestD = dj, bx = qx, by = qy;
            } else if (inside) {
                best = b, bestAttach = true, bestD = dj, bx = qx, by = qy;
            } else if (dj < bestD) {
                best = b, bestAttach = false, bestD = dj, bx = qx, by = qy;
            }
        }
        // When a stops on the body of its partner, only a is moved. In a joint both ends move to
        // the crossing and the two share a new two-way junction.
        if (best && bestAttach) {
            Place_link_end(j, a, bx, by, 0, best);
        } else if (best) {
            Place_link_end(j, a, bx, by, 0, nullptr);
            Place_link_end(j, best, bx, by, 0, nullptr);
            Split_at_new_junction(best);
            New_pair_junction(bx, by, a, best);
        } else {
            Snap_link_end(j, a);
            Release_link_end(j, a);
            Detach_link_end(j, a);
        }
    }
}

// ---- Extras ----------------------------------------------------------------------------

void Resolve_extras(VrRecord* j) {
    // Works in two rounds: every pair of extras is tested for a crossing, then the extras that
    // have ends of their own at j get junctions for those ends. The first round needs at least two
    // extras.
    VrJunctionState& st = S();
    const int nx = st.nExtras;
    if (nx >= 2) {
        for (int a = 0; a < nx; ++a)
            for (int b = a + 1; b < nx; ++b) {
                VrRecord* ea = st.extras[a];
                VrRecord* eb = st.extras[b];
                std::int32_t x = 0, y = 0;
                VrRecord *ra = nullptr, *rb = nullptr;
                bool found;
                if (IsCrossover(ea) && IsCrossover(eb)) {
                    found = V_Intersect_pairs_of_three(j, ea, eb, &x, &y, &ra, &rb) != 0;
                } else if (IsCrossover(ea) || IsCrossover(eb)) {
                    // Only one of the pair is a crossover, and the search wants it as the last
                    // argument. The member that was hit is then put back on its own side, so that
                    // ra still belongs to ea and rb to eb.
                    VrRecord* c = IsCrossover(ea) ? ea : eb;
                    VrRecord* o = IsCrossover(ea) ? eb : ea;
                    VrRecord* hit = nullptr;
                    found = V_Intersect_first_of_three(j, o, c, &x, &y, &hit) != 0;
                    ra = IsCrossover(ea) ? hit : ea;
                    rb = IsCrossover(ea) ? eb : hit;
                } else {
                    // Two plain records have to cross within both bodies; an intersection on the
                    // extension of either doesn't count.
                    found = V_Record_intersection(j, ea, eb, &x, &y) != 0 &&
                            V_Point_within_record(x, y, ea) && V_Point_within_record(x, y, eb);
                    ra = ea, rb = eb;
                }
                if (!found || !InRange(x, y) || !ra || !rb) continue;
                // Both records pass through the point, so each fills two of the four references,
                // one for each side, and each is given a split point there.
                VrRecord* n = New_junction(x, y, 4);
                n->junc.refs[0] = n->junc.refs[1] = ra;
                n->junc.refs[2] = n->junc.refs[3] = rb;
                Add_split_point(ra, n);
                Add_split_point(rb, n);
                // The flag goes on the extra itself, while the split point goes on the record
                // actually crossed, which for a crossover is one of its members.
                Set(ea, VR_FITTED);
                Set(eb, VR_FITTED);
            }
    }
    for (int i = 0; i < nx; ++i) {
        VrRecord* e = st.extras[i];
        if (IsCrossover(e)) {
            for (VrRecord* l : {e->cross.link1, e->cross.link2}) {
                if (!l) continue;
                if (l->link.start == j)
                    OneWayJunction(l, l->link.x1, l->link.y1);
                else if (l->link.end == j)
                    OneWayJunction(l, l->link.x2, l->link.y2);
            }
            continue;
        }
        // From here on only loops matter, records that both start and end at j. A record merely
        // passing through has no end to provide for.
        if (e->link.start != j || e->link.end != j) continue;
        const unsigned t = vrType(e);
        if (t == VR_LINK_CIRCLE || (t == VR_LINE_CIRCLE && e->link.opened == 0)) {
            // A whole circle needs no split: it gets a junction of its own on its circle,
            // outside the new-junction chain.
            std::int32_t x = 0, y = 0;
            // The stored end is moved onto the circle first, so that the junction and both ends of
            // the record agree on one point of the curve.
            Nearest_point_on_circle(e->link.x1, e->link.y1, e->link.cx, e->link.cy, e->link.radius,
                                    &x, &y);
            VrRecord* b = V_Create_record(VR_BLOB);
            b->type |= VR_EXTENDED | VR_START_PLACED;
            b->junc.cx = x;
            b->junc.cy = y;
            b->junc.width = e->link.width;
            // Both references name the circle, since it leaves the junction and comes back to it.
            b->junc.refCount = 2;
            b->junc.refs[0] = b->junc.refs[1] = e;
            e->link.start = e->link.end = b;
            e->link.x1 = e->link.x2 = x;
            e->link.y1 = e->link.y2 = y;
            ScanObjectCurrent scanObject;
            V_Link_record(b);
        } else {
            // An open loop has two separate ends at j, and each gets its own one-way junction at
            // its own position.
            OneWayJunction(e, e->link.x1, e->link.y1);
            OneWayJunction(e, e->link.x2, e->link.y2);
        }
        Set(e, VR_FITTED);
    }
}

// The steps depend on their order. Fitted links are placed first; the others then try the points
// on record and after that a crossing of their own. Centring needs groups that already share a
// target, and pairing comes last because it deals with whatever is still unplaced and clears the
// work flags the earlier steps rely on.
void Handle_one_extra(VrRecord* j) {
    Attach_fitted_to_extras(j);
    Attach_to_recorded_points(j);
    Attach_loose_to_extras(j);
    Centre_attached_groups(j);
    Refit_junction_links();
    Pair_remaining_links(j);
}

void Handle_extras(VrRecord* j) {
    // Two extras can meet in one new junction, and links that run close to it should join it
    // before they look for attachments of their own.
    if (S().nExtras == 2) Attach_to_single_new_junction(j);
    Handle_one_extra(j);
}

void Attach_to_single_new_junction(VrRecord* j) {
    VrRecord* n = S().newJunctions;
    // Acts only if the chain holds exactly one new junction; with several there would be no
    // telling which one a link belongs to.
    if (!n || n->next) return;
    for (int i = 0; i < S().nLinks; ++i) {
        VrRecord* l = S().links[i];
        if (IsFitted(l)) continue;
        if (V_Dist2_to_record(n->junc.cx, n->junc.cy, l) > Link_tolerance2(l)) continue;
        Place_link_end(j, l, n->junc.cx, n->junc.cy, 1, nullptr);
        V_Add_topo_ref(n, l);
        // The pair of flags keeps the link out of centring and stops it from counting as free
        // during pairing. Pair_remaining_links removes them at its end.
        Set(l, VR_ATTACHED | VR_PAIRED);
    }
}

void Attach_fitted_to_extras(VrRecord* j) {
    for (int i = 0; i < S().nLinks; ++i) {
        VrRecord* l = S().links[i];
        // Only fitted links that are still unplaced take part. Their geometry is relied on, so
        // they go to the crossing itself and not to a nearby recorded point.
        if (!IsFitted(l) || IsPlaced(l, j)) continue;
        const double h2 = HalfWidthTol2(l);
        bool found = false;
        long double bestD = 0;
        std::int32_t bx = 0, by = 0;
        VrRecord* bestTo = nullptr;
        for (int k = 0; k < S().nExtras; ++k) {
            VrRecord* x = S().extras[k];
            std::int32_t px, py;
            VrRecord* to;
            if (!Crossing(j, l, x, &px, &py, &to)) continue;
            const long double d = V_Dist2_to_junction_end(px, py, l, j);
            // The factor 400 on a square allows 20 half widths: for a width of 30 the half width
            // is 3 pixels, and the crossing may lie up to 60 pixels from the link's end.
            // Extension_allowance2 can tighten this further for the given pair.
            if (400.0L * h2 < d || Extension_allowance2(l, x) < d) continue;
            // The nearest crossing wins, and on equal distances the earlier extra is kept.
            if (!found || d < bestD) found = true, bestD = d, bx = px, by = py, bestTo = to;
        }
        // The moved argument is 0 because a crossing lies on the link's own geometry; calls that
        // put an end at a point beside that geometry pass 1.
        if (found) Place_link_end(j, l, bx, by, 0, bestTo);
    }
}

void Attach_to_recorded_points(VrRecord* j) {
    VrJunctionState& st = S();
    for (int i = 0; i < st.nLinks; ++i) {
        VrRecord* l = st.links[i];
        if (IsFitted(l) || IsPlaced(l, j) || st.nAttach == 0) continue;
        int best = -1;
        double bestD = 0;
        for (int k = 0; k < st.nAttach; ++k) {
            // The distance is measured to the link as a whole, not to its end, so a recorded point
            // anywhere along it can match.
            const double d = V_Dist2_to_record(st.attach[k].x, st.attach[k].y, l);
            if (best < 0 || d < bestD) best = k, bestD = d;
        }
        // The comparison is strict, so a link with a width below 10, whose tolerance is 0, is
        // never attached here.
        if (!(bestD < HalfWidthTol2(l))) continue;
        // Taken as a copy, so that the chosen entry stays as it was even if placing the link
        // changes the list.
        const VrAttachment e = st.attach[best];
        Place_link_end(j, l, e.x, e.y, 1, e.to);
        Set(l, VR_ATTACHED);
        // The link that first recorded the point is flagged too; otherwise centring could move it
        // away from the point it now shares.
        if (e.link) Set(e.link, VR_ATTACHED);
    }
}

void Attach_loose_to_extras(VrRecord* j) {
    for (int i = 0; i < S().nLinks; ++i) {
        VrRecord* l = S().links[i];
        if (IsPlaced(l, j)) continue;
        // More generous than the pass for fitted links: the reach is based on the full width, and
        // a link that misses an extra may still go to that extra's end.
        const double w2 = WidthTol2(l);
        bool found = false, bestSnap = false;
        long double bestD = 0;
        std::int32_t bx = 0, by = 0;
        VrRecord* bestTo = nullptr;
        for (int k = 0; k < S().nExtras; ++k) {
            VrRecord* x = S().extras[k];
            std::int32_t px = 0, py = 0;
            VrRecord* to = nullptr;
            bool snap = false;
            if (IsCrossover(x)) {
                if (!Crossing(j, l, x, &px, &py, &to)) continue;
            } else {
                if (!V_Record_intersection(j, l, x, &px, &py)) continue;
                if (V_Nearest_end_junction(px, py, l) != j || !InRange(px, py)) continue;
                to = x;
                // The lines meet beyond the extra's body. An unfitted link may then take the
                // extra's nearest end point instead, if that point lies within one width of the
                // link; a fitted link is not bent this way.
                if (!V_Point_within_record(px, py, x)) {
                    if (IsFitted(l)) continue;
                    std::int32_t ex, ey;
                    V_Nearest_end_point(px, py, x, &ex, &ey);
                    if (V_Dist2_to_record(ex, ey, l) > w2 || !InRange(ex, ey)) continue;
                    px = ex, py = ey, snap = true;
                }
            }
            // Measured from the point finally chosen, which after a snap is the extra's end and
            // not the crossing. For a width of 30 the limit below is 20 times 6, or 120 pixels.
            const long double d = V_Dist2_to_junction_end(px, py, l, j);
            if (400.0L * w2 < d || Extension_allowance2(l, x) < d) continue;
            if (!found || d < bestD)
                found = true, bestD = d, bx = px, by = py, bestTo = to, bestSnap = snap;
        }
        if (found) Place_link_end(j, l, bx, by, bestSnap ? 1 : 0, bestTo);
    }
}

// Yields the end's position multiplied by the link's squared length, ready for a weighted mean.
// Ends at x = 100 and x = 110 on links of length 30 and 10 have weights 900 and 100 and average to
// 101. An unplaced link gives zeros and so drops out of the sums.
void End_weight(VrRecord* j, VrRecord* l, double* wx, double* wy, double* weight) {
    *wx = *wy = *weight = 0;
    if (!IsPlaced(l, j)) return;
    std::int32_t x, y;
    EndAt(l, j, &x, &y);
    const double w = Link_length2(l);
    *wx = x * w;
    *wy = y * w;
    *weight = w;
}

// Looks through the members of a crossover one after another and returns the member that carries
// the attachment, not the crossover; for a plain record it returns the record itself.
VrRecord* Find_attachment(VrRecord* link, VrRecord* r) {
    if (!r) return nullptr;
    if (IsCrossover(r)) {
        for (VrRecord* m : {r->cross.link1, r->cross.intvec, r->cross.link2}) {
            if (!m) continue;
            if (VrRecord* f = Find_attachment(link, m)) return f;
        }
        return nullptr;
    }
    for (int i = 0; i < S().nAttach; ++i)
        if (S().attach[i].link == link && S().attach[i].to == r) return r;
    return nullptr;
}

// Links that ended separately on the same record are drawn together at one point. For each target,
// the group's ends are averaged, links too far from the mean are dropped, and the rest are placed
// there; the dropped ones may then form a group of their own in a further round.
void Centre_attached_groups(VrRecord* j) {
    VrJunctionState& st = S();
    VrRecord* targets[VR_JUNCT_MAX_ATTACH];
    int nt = 0;
    // Distinct targets are listed before any end is moved, so the outer loop doesn't depend on
    // what placing does to the attachments.
    for (int i = 0; i < st.nAttach; ++i) {
        VrRecord* h = st.attach[i].to;
        if (!h) continue;
        bool seen = false;
        for (int k = 0; k < nt; ++k) seen = seen || targets[k] == h;
        if (!seen) targets[nt++] = h;
    }
    for (int t = 0; t < nt; ++t) {
        VrRecord* h = targets[t];
        VrRecord* group[VR_JUNCT_MAX_LINKS];
        int ng = 0;
        // Every round that goes on has placed at least one link, and placed links leave the group
        // through VR_ATTACHED, so the rounds run out; the guard bounds them in any case.
        for (int guard = 0; guard <= VR_JUNCT_MAX_LINKS; ++guard) {
            ng = 0;
            for (int i = 0; i < st.nLinks; ++i) {
                VrRecord* l = st.links[i];
                if (IsFitted(l) || Has(l, VR_ATTACHED)) continue;
                if (Find_attachment(l, h) == h) group[ng++] = l;
            }
            double sx = 0, sy = 0, sw = 0;
            int n = 0;
            for (int i = 0; i < ng; ++i) {
                double x, y, w;
                End_weight(j, group[i], &x, &y, &w);
                sx += x, sy += y, sw += w;
                if (w != 0) ++n;
            }
            double cx = 0, cy = 0;
            // The mean is recomputed after each sweep that dropped a link, since its pull is gone
            // from the sums. It ends when all remaining links lie within tolerance, or when fewer
            // than two ends with weight are left.
            while (sw != 0 && n >= 2) {
                cx = std::trunc(sx / sw);
                cy = std::trunc(sy / sw);
                bool excluded = false;
                for (int i = 0; i < ng; ++i) {
                    VrRecord* l = group[i];
                    if (Has(l, VR_EXCLUDED)) continue;
                    // What counts is whether the link runs past the mean point, not how far its
                    // end is from it.
                    if (V_Dist2_to_record(static_cast<std::int32_t>(cx),
                                          static_cast<std::int32_t>(cy), l) <= Link_tolerance2(l))
                        continue;
                    double x, y, w;
                    End_weight(j, l, &x, &y, &w);
                    sx -= x, sy -= y, sw -= w;
                    if (w != 0) --n;
                    Set(l, VR_EXCLUDED);
                    excluded = true;
                }
                if (!excluded) break;
            }
            // Leaves with ng still set, so the loop after the rounds can take VR_EXCLUDED off this
            // group.
            if (sw == 0 || n < 2) break;
            const std::int32_t ix = static_cast<std::int32_t>(cx),
                               iy = static_cast<std::int32_t>(cy);
            int placedNow = 0;
            for (int i = 0; i < ng; ++i) {
                VrRecord* l = group[i];
                if (Has(l, VR_EXCLUDED)) {
                    // A dropped link only sits out this round; with the flag gone it is collected
                    // again in the next.
                    Clear(l, VR_EXCLUDED);
                } else if (V_Dist2_to_record(ix, iy, l) <= Link_tolerance2(l)) {
                    Place_link_end(j, l, ix, iy, 1, h);
                    Set(l, VR_ATTACHED);
                    ++placedNow;
                }
            }
            // The loop above has already cleared the flags of the group, so the cleanup after the
            // rounds must find nothing to do.
            ng = 0;
            // Without a placed link the next round would collect the same group and end the same
            // way.
            if (placedNow == 0) break;
        }
        for (int i = 0; i < ng; ++i) Clear(group[i], VR_EXCLUDED);
    }
}

// Needs at least one link and one extra in the state, as it reads the first of each. The limits
// are those of Attach_fitted_to_extras, though the link need not be fitted, and a link that can't
// reach the extra is detached from j.
void Attach_single_link(VrRecord* j) {
    VrRecord* l = S().links[0];
    VrRecord* x = S().extras[0];
    std::int32_t px, py;
    VrRecord* to;
    if (Crossing(j, l, x, &px, &py, &to)) {
        const long double d = V_Dist2_to_junction_end(px, py, l, j);
        if (400.0L * HalfWidthTol2(l) >= d && Extension_allowance2(l, x) >= d)
            Place_link_end(j, l, px, py, 0, to);
    }
    if (!IsPlaced(l, j)) {
        Snap_link_end(j, l);
        Release_link_end(j, l);
        Detach_link_end(j, l);
    }
}

namespace {

// A ratio of squares above 400 means longer than 20 widths. A width below 5 rounds to 0 and counts
// as long, which also keeps the division from being by zero.
bool IsLong(const VrRecord* l) {
    const double w2 = WidthTol2(l);
    return w2 == 0 || Link_length2(l) / w2 > 400.0;
}

// Joins the ends of two links at a new two-way junction.
void PairAt(VrRecord* j, VrRecord* a, VrRecord* b, std::int32_t x, std::int32_t y, int moved) {
    Place_link_end(j, a, x, y, moved, nullptr);
    Place_link_end(j, b, x, y, moved, nullptr);
    New_pair_junction(x, y, a, b);
}

}  // namespace

// Three passes: links that cross are joined or stopped on each other, leftover unfitted links are
// paired at an estimated point, and the rest are detached. During the first pass VR_EXCLUDED marks
// an end that was placed before this function and has not been moved since, and VR_PAIRED one that
// has found its partner.
void Pair_remaining_links(VrRecord* j) {
    VrJunctionState& st = S();
    const int nl = st.nLinks;
    for (int i = 0; i < nl; ++i)
        if (IsPlaced(st.links[i], j)) Set(st.links[i], VR_EXCLUDED);

    for (int a = 0; a + 1 < nl; ++a) {
        VrRecord* r = st.links[a];
        if (Has(r, VR_ATTACHED)) continue;
        for (int b = a + 1; b < nl; ++b) {
            VrRecord* s = st.links[b];
            std::int32_t qx = 0, qy = 0;
            if (!V_Record_intersection(j, r, s, &qx, &qy) || !InRange(qx, qy)) {
                const bool circ = IsCircular(r) || IsCircular(s);
                // With exactly two links there is no other partner to wait for, so two unfitted
                // links, at least one circular, that don't meet in range are joined at the
                // bisector point straight away.
                if (nl == 2 && !Has(r, VR_ATTACHED) && !Has(s, VR_ATTACHED) && circ &&
                    !IsFitted(r) && !IsFitted(s)) {
                    std::int32_t x = 0, y = 0;
                    if (Pair_point_by_bisector(j, r, s, &x, &y)) {
                        PairAt(j, r, s, x, y, 1);
                        Set(r, VR_PAIRED);
                        Set(s, VR_PAIRED);
                    }
                }
                continue;
            }
            // The crossing has to belong to the j end of both links, or joining them would pull in
            // a far end.
            if (V_Nearest_end_junction(qx, qy, r) != j || V_Nearest_end_junction(qx, qy, s) != j)
                continue;
            const bool inR = V_Point_within_record(qx, qy, r) == 1,
                       inS = V_Point_within_record(qx, qy, s) == 1;
            // Read again for every pair, because an earlier pair may have placed or paired either
            // link.
            const bool placedR = IsPlaced(r, j), placedS = IsPlaced(s, j);
            const bool freeR = !Has(r, VR_PAIRED), freeS = !Has(s, VR_PAIRED);
            const bool newR = !Has(r, VR_EXCLUDED), newS = !Has(s, VR_EXCLUDED);
            const bool longR = IsLong(r), longS = IsLong(s);
            // An Ends flag says the link stops at the crossing. A Split flag is for a link whose
            // body does not contain the crossing: its end is brought there, and if it was already
            // placed it is also split at the new junction.
            bool rEnds = false, sEnds = false, rSplit = false, sSplit = false;
            if (!placedR && !placedS) {
                if (inR && inS) rEnds = sEnds = true;
            } else if (placedR && placedS) {
                // Both ends have a place already, so a change is made only for good reason: a
                // short link gives way to a long one, and two short ones both end at the crossing.
                if (freeR && freeS && inR && inS) {
                    if (longR && !longS)
                        sEnds = true;
                    else if (longS && !longR)
                        rEnds = true;
                    else if (longR && longS) {
                        if (V_Min_dist2_to_ends(qx, qy, s) > V_Min_dist2_to_ends(qx, qy, r))
                            sEnds = true;
                        else
                            rEnds = true;
                    } else {
                        rEnds = sEnds = true;
                    }
                } else if (freeR && inR) {
                    // Here r could end on s, but if the crossing is off s, s has to be brought to
                    // it as well. When s still holds its earlier place that is refused, and r
                    // stays where it is too.
                    rEnds = !longR;
                    if (!inS) {
                        if (newS)
                            sSplit = true;
                        else
                            rEnds = false;
                    }
                } else if (freeS && inS) {
                    sEnds = !longS;
                    if (!inR) {
                        if (newR)
                            rSplit = true;
                        else
                            sEnds = false;
                    }
                }
            } else if (placedR) {
                // The unplaced link s does most of the moving. Say the crossing lies within both:
                // if r is long, only s ends and is attached to r; if r is short and free, both end
                // and share a two-way junction.
                if (inR) {
                    rEnds = freeR && !longR;
                    if (inS)
                        sEnds = true;
                    else if (newS)
                        sSplit = true;
                    else
                        rEnds = false;
                }
            } else {
                // The same rules with r and s exchanged.
                if (inS) {
                    sEnds = freeS && !longS;
                    if (inR)
                        rEnds = true;
                    else if (newR)
                        rSplit = true;
                    else
                        sEnds = false;
                }
            }
            // Both links take part, so they meet in a new junction. The two branches after this
            // one serve a single moving link, which is attached to the body of the other.
            if ((!Has(s, VR_ATTACHED) && rEnds && sEnds) || (rEnds && sSplit) ||
                (rSplit && sEnds) || (rSplit && sSplit)) {
                Place_link_end(j, r, qx, qy, 0, nullptr);
                Place_link_end(j, s, qx, qy, 0, nullptr);
                if (rSplit && placedR) Split_at_new_junction(r);
                if (sSplit && placedS) Split_at_new_junction(s);
                New_pair_junction(qx, qy, r, s);
                Set(r, VR_PAIRED);
                Set(s, VR_PAIRED);
                // Clearing the flag makes the link count as new from now on, so a later pair may
                // split it.
                Clear(r, VR_EXCLUDED);
                Clear(s, VR_EXCLUDED);
            } else if (!rEnds && !rSplit && !Has(s, VR_ATTACHED) && (sEnds || sSplit)) {
                Place_link_end(j, s, qx, qy, 0, r);
                if (sSplit && placedS) Split_at_new_junction(s);
                Set(s, VR_PAIRED);
                Clear(s, VR_EXCLUDED);
            } else if (!sEnds && !sSplit && (rEnds || rSplit)) {
                // No test of VR_ATTACHED on r is needed, since the outer loop passes over such
                // links.
                Place_link_end(j, r, qx, qy, 0, s);
                if (rSplit && placedR) Split_at_new_junction(r);
                Set(r, VR_PAIRED);
                Clear(r, VR_EXCLUDED);
            }
        }
    }

    for (int a = 0; a + 1 < nl; ++a) {
        VrRecord* r = st.links[a];
        if (IsPlaced(r, j) || IsFitted(r)) continue;
        for (int b = a + 1; b < nl; ++b) {
            VrRecord* s = st.links[b];
            if (IsPlaced(s, j) || IsFitted(s)) continue;
            std::int32_t x = 0, y = 0;
            // The three ways of finding a point are tried in this order, and the first that
            // succeeds decides. The point need not lie on either link, hence the 1 given to
            // PairAt; r is then placed and the search for it ends.
            if (Pair_point_by_bisector(j, r, s, &x, &y) ||
                Pair_point_near_junction(j, r, s, &x, &y) ||
                Pair_point_between_ends(j, r, s, &x, &y)) {
                PairAt(j, r, s, x, y, 1);
                break;
            }
        }
    }

    for (int i = 0; i < nl; ++i) {
        VrRecord* l = st.links[i];
        if (!IsPlaced(l, j)) {
            Snap_link_end(j, l);
            Release_link_end(j, l);
            Detach_link_end(j, l);
        }
        // Flags are cleared on every link, placed or not. A link also has another end, and flags
        // left on it would mislead the work on the junction there.
        Clear(l, VR_PAIRED | VR_ATTACHED | VR_EXCLUDED);
    }
    Refit_junction_links();
}

// Turns each recorded attachment into a three-way junction: the record that was hit passes through
// and fills two references, the link that stops on it fills the third. Entries without a target
// have no body to split and are skipped.
void Make_attachment_junctions(VrRecord* j) {
    VrJunctionState& st = S();
    for (int i = 0; i < st.nAttach; ++i) {
        const VrAttachment& e = st.attach[i];
        if (!e.to) continue;
        VrRecord* n = New_junction(e.x, e.y, 3);
        n->junc.refs[0] = n->junc.refs[1] = e.to;
        n->junc.refs[2] = e.link;
        Add_split_point(e.to, n);
        Set(e.to, VR_FITTED);
    }
    // Comes last, once every attachment has its junction, so that j is replaced by the complete
    // set.
    replace_junction(j);
}
