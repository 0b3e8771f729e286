/*
 * Tests whether a link or line, straight or arc, can be added to one side of an arc chain, and
 * picks the end that touches and the end that leads on. Get_near_and_far_points is the way in:
 * straight records are settled there, while arcs are sorted by how many of their ends fall in the
 * chain's sector and passed to the case function for none, one or two. Those functions lean on the
 * distance and side helpers. Nothing is changed but the caller's N and F, which count only when
 * the answer is 1.
 */
#include "vectorize/deseg/vrarcsect.h"

#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrdesega.h"

namespace {

constexpr unsigned kNoSuchCase = 62;

long double D2(VrIPoint a, VrIPoint b) { return Dist2_points(a.x, a.y, b.x, b.y); }

VrIPoint StartOf(const VrRecord* r) { return VrIPoint{r->link.x1, r->link.y1}; }
VrIPoint EndOf(const VrRecord* r) { return VrIPoint{r->link.x2, r->link.y2}; }

// The chain's point at the side being extended (E) and at the other side (O).
VrIPoint ChainPoint(const ArcChain* chain, int side) {
    return side == ARC_START_SIDE ? StartOf(&chain->rec) : EndOf(&chain->rec);
}
VrIPoint CentreOf(const ArcChain* chain) {
    return VrIPoint{chain->rec.link.cx, chain->rec.link.cy};
}

// A point beyond E lies on the far side of the line from the centre through E, seen
// from the chain.
bool Beyond(const ArcChain* chain, int side, VrIPoint P) {
    // The end side swaps P and E, which mirrors the test so that both sides can ask for 0. With C
    // (0,0), E (10,0) and P (10,5) the turn C, E, P is 10 * 5 = 50, while C, P, E gives -50.
    const VrIPoint C = CentreOf(chain), E = ChainPoint(chain, side);
    if (side == ARC_START_SIDE) return Point_left_of_line(C.x, C.y, E.x, E.y, P.x, P.y) == 0;
    return Point_left_of_line(C.x, C.y, P.x, P.y, E.x, E.y) == 0;
}

bool InSector(const ArcChain* chain, VrIPoint P) {
    return V_Point_within_arc(P.x, P.y, &chain->rec) != 0;
}

int Case_of_zero_points_in_sector(const ArcChain* chain, const VrRecord* R, int side, VrIPoint* N,
                                  VrIPoint* F) {
    VrIPoint beyond[2];
    const int b = Ends_beyond_chain_end(chain, side, R, beyond);
    switch (b) {
        case 0:
            return 0;
        case 1: {
            *N = beyond[0];
            // Comparing coordinates is enough here: if both ends of R were the same point, both or
            // neither would be beyond, and the count could not be 1.
            const bool startBeyond = beyond[0].x == R->link.x1 && beyond[0].y == R->link.y1;
            *F = startBeyond ? EndOf(R) : StartOf(R);
            return 1;
        }
        case 2:
            Order_by_distance(ChainPoint(chain, side), StartOf(R), EndOf(R), N, F);
            return 1;
        default:
            Err_Rtn("Case_of_zero_points_in_sector()", kNoSuchCase);
    }
}

void Arc_crossings_of_end_lines(VrIPoint E, VrIPoint O, VrIPoint C0, const VrRecord* R, int* nE,
                                VrIPoint ptsE[2], int* nO, VrIPoint ptsO[2]) {
    *nE = arc_intersect_points_line(R, E, C0, ptsE);
    *nO = arc_intersect_points_line(R, O, C0, ptsO);
}

// One end e lies in the sector and the other end o outside. Where the side test does not settle
// the matter, the crossings of R's arc with the lines from the centre through E and O show how R
// runs round the chain.
int Case_of_one_point_in_sector(const ArcChain* chain, const VrRecord* R, int side,
                                bool insideIsStart, VrIPoint* N, VrIPoint* F) {
    const VrIPoint e = insideIsStart ? StartOf(R) : EndOf(R);
    const VrIPoint o = insideIsStart ? EndOf(R) : StartOf(R);
    const VrIPoint E = ChainPoint(chain, side);
    const VrIPoint O = ChainPoint(chain, side == ARC_START_SIDE ? ARC_END_SIDE : ARC_START_SIDE);
    const VrIPoint C0 = CentreOf(chain);
    VrIPoint beyond[2];
    const int b = Ends_beyond_chain_end(chain, side, R, beyond);
    if (b == 0) {
        *N = e, *F = o;
        // Neither end is beyond E, so R is taken only if its inner end lies nearer E than O; equal
        // distances refuse it.
        return D2(e, O) > D2(e, E) ? 1 : 0;
    }
    if (b == 2) {
        Order_by_distance(E, beyond[0], beyond[1], N, F);
        return 1;
    }
    int nE = 0, nO = 0;
    VrIPoint ptsE[2], ptsO[2];
    Arc_crossings_of_end_lines(E, O, C0, R, &nE, ptsE, &nO, ptsO);
    // Near and far by which end lies nearer the chain's other end (the common rows).
    auto byOtherEnd = [&] {
        if (D2(e, O) > D2(e, E))
            *N = e, *F = o;
        else
            *N = o, *F = e;
    };
    // Both counts are 0 to 2, so nE * 3 + nO numbers the nine pairs without a clash: two crossings
    // at E and one at O make 7.
    switch (nE * 3 + nO) {
        case 0:  // (0, 0)
            *N = e, *F = o;
            return D2(e, O) > D2(e, E) ? 1 : 0;
        case 1: {  // (0, 1)
            *N = e, *F = o;
            const VrIPoint X = ptsO[0];
            // The place of E relative to the line from the crossing X to the centre decides.
            // Swapping E and the centre mirrors the test for the end side, as in Beyond.
            if (side == ARC_START_SIDE)
                return Point_left_of_line(X.x, X.y, C0.x, C0.y, E.x, E.y) == 0 ? 1 : 0;
            return Point_left_of_line(X.x, X.y, E.x, E.y, C0.x, C0.y) == 0 ? 1 : 0;
        }
        case 2:  // (0, 2)
            return 0;
        case 3:  // (1, 0)
            byOtherEnd();
            return D2(*F, E) > D2(*N, E) ? 1 : 0;
        case 4:  // (1, 1)
            byOtherEnd();
            return 1;
        case 5:  // (1, 2)
            *N = o, *F = e;
            return D2(*F, E) > D2(*F, O) ? 1 : 0;
        case 6:  // (2, 0)
            return 0;
        case 7:  // (2, 1)
            *N = e, *F = o;
            return D2(*N, O) > D2(*N, E) ? 1 : 0;
        case 8:  // (2, 2)
            byOtherEnd();
            return 1;
        default:
            Err_Rtn("Case_of_one_point_in_sector", kNoSuchCase);
    }
}

int Case_of_two_points_in_sector(const ArcChain* chain, const VrRecord* R, int side, VrIPoint* N,
                                 VrIPoint* F) {
    Order_by_distance(ChainPoint(chain, side), StartOf(R), EndOf(R), N, F);
    return 1;
}

}  // namespace

void Order_by_distance(VrIPoint P, VrIPoint A, VrIPoint B, VrIPoint* nearEnd, VrIPoint* farEnd) {
    if (D2(P, B) >= D2(P, A)) {
        *nearEnd = A, *farEnd = B;
    } else {
        *nearEnd = B, *farEnd = A;
    }
}

int Ends_beyond_chain_end(const ArcChain* chain, int side, const VrRecord* R, VrIPoint points[2]) {
    int n = 0;
    if (Beyond(chain, side, StartOf(R))) points[n++] = StartOf(R);
    if (Beyond(chain, side, EndOf(R))) points[n++] = EndOf(R);
    return n;
}

int arc_intersect_points_line(const VrRecord* R, VrIPoint P, VrIPoint Q, VrIPoint points[2]) {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const std::int32_t radius = static_cast<std::int16_t>(R->link.radius);
    const int code = Circle_line_intersections(R->link.cx, R->link.cy, radius, P.x, P.y, Q.x, Q.y,
                                               &x1, &y1, &x2, &y2);
    int offered = 0;
    switch (code) {
        case VR_ISECT_NONE:
        case VR_ISECT_TOUCH_OUT:
        case VR_ISECT_TWO_OUT:
            return 0;
        case VR_ISECT_TOUCH_IN:
        case VR_ISECT_TWO_ONE_IN:
            // With one crossing inside, only the first point is read, so this relies on
            // Circle_line_intersections giving that one first.
            offered = 1;
            break;
        case VR_ISECT_TWO_IN:
            offered = 2;
            break;
        default:
            Err_Rtn("arc_intersect_points_line", kNoSuchCase);
    }
    const VrIPoint found[2] = {{x1, y1}, {x2, y2}};
    int n = 0;
    // The code speaks for the line and the full circle. Each point must also lie on R's own arc,
    // so two offered crossings can end as one or none.
    for (int i = 0; i < offered; ++i)
        if (V_Point_within_arc(found[i].x, found[i].y, R)) points[n++] = found[i];
    return n;
}

int Get_near_and_far_points(const ArcChain* chain, const VrRecord* R, int side, VrIPoint* N,
                            VrIPoint* F) {
    switch (vrType(R)) {
        case VR_LINK:
        case VR_LINK_ARCCAND:
        case VR_LINE: {
            // Only the far end has to lie beyond E. The near end may fall short of it, so a
            // straight record that overlaps the chain's end can still continue it.
            const VrIPoint E = ChainPoint(chain, side), C0 = CentreOf(chain);
            Order_by_distance(E, StartOf(R), EndOf(R), N, F);
            if (side == ARC_START_SIDE)
                return Point_left_of_line(C0.x, C0.y, E.x, E.y, F->x, F->y) == 0 ? 1 : 0;
            return Point_left_of_line(C0.x, C0.y, F->x, F->y, E.x, E.y) == 0 ? 1 : 0;
        }
        case VR_LINK_ARC:
        case VR_LINE_ARC: {
            const bool startIn = InSector(chain, StartOf(R));
            const bool endIn = InSector(chain, EndOf(R));
            if (startIn && endIn) return Case_of_two_points_in_sector(chain, R, side, N, F);
            if (startIn || endIn) return Case_of_one_point_in_sector(chain, R, side, startIn, N, F);
            return Case_of_zero_points_in_sector(chain, R, side, N, F);
        }
        default:
            Err_Rtn("Get_near_and_far_points()", kNoSuchCase);
    }
}
