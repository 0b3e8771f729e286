/*
 * Prepares the four-way junctions of the current object chain so that a polyline can run straight
 * through them. Links without length and bridges between forks are collapsed first, then the
 * junctions with four references are gathered and paired one by one. Pairing looks for ends that
 * form one straight line, settles doubtful cases by which record lies geometrically opposite, and
 * falls back on the general continuation search. The result is stored as start and end
 * continuations, which Find_polyline_extension takes before it searches by itself. A junction that
 * cannot be measured or decided is left without new continuations.
 */
#include "vectorize/deseg/vrmap4way.h"

#include <cstdlib>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrtopo.h"
#include "vectorize/deseg/vrcombine.h"
#include "vectorize/deseg/vrlocread.h"
#include "vectorize/deseg/vrmappoly.h"
#include "vectorize/deseg/vrwidth.h"

namespace {

// Angle codes count 180 degrees as 2^30, so 160 degrees is 2^30 * 160 / 180 = 954437176.
constexpr std::int32_t kDeg160 = 954437176;
constexpr std::int32_t kDeg100 = 596523235;
// Two pixels root mean square, in 1/256 pixel.
constexpr std::int16_t kFitSpreadMax = 512;

bool HasOwnerSlots(const VrRecord* r) {
    return vrIsLinkOrLineType(vrType(r)) || vrType(r) == VR_INTVEC;
}
// Extended records hold coordinates in finer units, so a tolerance of one pixel has to be scaled
// by record.
std::int32_t PixelUnit(const VrRecord* r) { return vrIsExtended(r) ? VR_EXT_UNIT : 1; }
bool IsLoop(const VrRecord* r) { return r->link.start == r->link.end; }
bool AtMostOneSub(const VrRecord* J) { return !J->junc.fill || !J->junc.fill->next; }

VrIPoint PointAtJ(const VrRecord* R, int s) {
    return s ? VrIPoint{R->link.x1, R->link.y1} : VrIPoint{R->link.x2, R->link.y2};
}

// Strict side of A against the line through P and Q: +1, -1, or 0 on the line.
int Side(VrIPoint A, VrIPoint P, VrIPoint Q) {
    // Widened before subtracting, since differences and products of 32-bit coordinates can
    // overflow. With P (0,0), Q (10,0) and A (5,3) the value is 10 * 3 - 0 * 5 = 30, giving +1.
    const long double v =
        (static_cast<long double>(Q.x) - P.x) * (static_cast<long double>(A.y) - P.y) -
        (static_cast<long double>(Q.y) - P.y) * (static_cast<long double>(A.x) - P.x);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// 1 when A and B lie strictly on opposite sides of the line through P and Q.
int Separates(VrIPoint P, VrIPoint Q, VrIPoint A, VrIPoint B) {
    const int a = Side(A, P, Q);
    // Without this test two points both on the line would compare 0 with -0 and count as
    // separated.
    if (a == 0) return 0;
    return a == -Side(B, P, Q) ? 1 : 0;
}

// The two fit pieces make one straight line: their regression data fitted together stay
// within two pixels.
bool Line_fit_ok(const VrRecord* A, const VrRecord* B, std::int16_t* spread) {
    // Without regression data on both pieces there is no fit, and *spread stays unwritten.
    if (!A || !B || !A->link.reg || !B->link.reg) return false;
    regres sum;
    V_Regres_add(A->link.reg, B->link.reg, &sum);
    VrLineFit fit;
    *spread = V_Fit_line(&sum, VR_FIT_SPREAD, &fit);
    return *spread >= 0 && *spread < kFitSpreadMax;
}

// Sets both directions at once, replacing what stood there; the continuations at the far ends of A
// and B are untouched.
void Link_continuations(VrRecord* A, int a, VrRecord* B, int b) {
    (a ? A->link.startCont : A->link.endCont) = B;
    (b ? B->link.startCont : B->link.endCont) = A;
}

// The four records at J in reference order; s[i] is 1 when R[i] starts at J, which selects its end
// point and continuation there.
struct Four {
    VrRecord* J;
    VrRecord* R[4];
    int s[4];

    int Index(const VrRecord* r) const {
        for (int i = 0; i < 4; ++i)
            if (R[i] == r) return i;
        Err_Rtn("Get_index_in_4_junc", 63);
    }
    void Link(int i, int j) { Link_continuations(R[i], s[i], R[j], s[j]); }
    int Opposite(int k, VrRecord** o, int* of) const {
        return Straight_opposite(J, R[k], s[k], o, of);
    }
    // Accepts k with m when m lies opposite k, or when the two records left over make more than
    // 100 degrees and so can pass through themselves. Fails when k has no clear opposite.
    bool PairThrough(int k, int m) const {
        VrRecord* o = nullptr;
        int of = 0;
        if (!Opposite(k, &o, &of)) return false;
        if (o == R[m]) return true;
        int rest[2], n = 0;
        for (int i = 0; i < 4; ++i)
            if (i != k && i != m) rest[n++] = i;
        return Angle_between_ends(R[rest[0]], s[rest[0]], R[rest[1]], s[rest[1]]) > kDeg100;
    }
};

// The record a junction reference stands for: itself, or its first owner when marked.
VrRecord* StandsFor(VrRecord* r) {
    if (!(r->type & VR_MARK_BITS)) return r;
    if (!HasOwnerSlots(r)) return r->link.polyOwner ? nullptr : r;
    return r->link.owners[0];
}

// Takes the first pair that the polyline search finds and PairThrough confirms. Otherwise both
// pairs must be geometric opposites, and each is linked only if its own angle reaches angleLimit.
void General_search(Four& f, std::int32_t angleLimit, std::int32_t tieLimit) {
    for (int k = 0; k < 3; ++k) {
        VrRecord* r = nullptr;
        int rf = 0;
        const std::vector<VrRecord*> chain{f.R[k]};
        if (Find_polyline_extension(f.J, f.R[k], f.s[k], chain, 0, angleLimit, tieLimit, &r, &rf) !=
            1)
            continue;
        const int m = f.Index(r);
        if (f.PairThrough(k, m)) {
            f.Link(k, m);
            return;
        }
    }
    VrRecord* o = nullptr;
    int of = 0;
    if (!f.Opposite(0, &o, &of)) return;
    const int a = f.Index(o);
    const int b = a != 1 ? 1 : 2;
    // b and c become the two records outside the pair 0-a: a = 2 gives 1 and 3, a = 3 gives 1 and
    // 2.
    int c = 2;
    while (c == a || c == b) ++c;
    if (!f.Opposite(b, &o, &of) || o != f.R[c]) return;
    if (Angle_between_ends(f.R[0], f.s[0], f.R[a], f.s[a]) >= angleLimit) f.Link(0, a);
    if (Angle_between_ends(f.R[b], f.s[b], f.R[c], f.s[c]) >= angleLimit) f.Link(b, c);
}

void Pair_four_way_junction(VrRecord* J, std::int32_t angleLimit, std::int32_t tieLimit) {
    Four f{J, {}, {}};
    VrRecord* piece[4];
    for (int i = 0; i < 4; ++i) {
        VrRecord* r = V_Get_topo_ref(J, static_cast<std::int16_t>(i));
        if (!r || vrType(r) == VR_CROSSOVER || IsLoop(r)) return;
        if (r->type & VR_MARK_BITS) {
            r = StandsFor(r);
            // An owner may end elsewhere; it can be paired here only if one of its own ends is at
            // J.
            if (!r || (r->link.start != J && r->link.end != J)) return;
        }
        // Only the records the pairing knows how to measure.
        const unsigned t = vrType(r);
        if ((t != VR_LINK && t != VR_LINE && t != VR_CURVE) || IsLoop(r)) return;
        f.R[i] = r;
        f.s[i] = r->link.start == J ? 1 : 0;
        // A curve is fitted by its end line at J, because only that part tells how it enters the
        // junction.
        piece[i] = vrType(r) == VR_CURVE ? (f.s[i] ? r->curve.startLine : r->curve.endLine) : r;
    }
    // cand marks pairs that are nearly straight and fit one line, n counts them, and d[i] counts
    // those containing record i.
    bool cand[4][4] = {};
    std::int16_t spread[4][4] = {};
    int n = 0, d[4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            if (Angle_between_short_ends(f.R[i], f.s[i], f.R[j], f.s[j]) <= kDeg160) continue;
            if (!Line_fit_ok(piece[i], piece[j], &spread[i][j])) continue;
            cand[i][j] = cand[j][i] = true;
            spread[j][i] = spread[i][j];
            ++n;
            ++d[i];
            ++d[j];
        }
    VrRecord* o = nullptr;
    int of = 0;
    switch (n) {
        case 1: {
            int i = 0, j = 0;
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                    if (cand[a][b]) i = a, j = b;
            if (f.PairThrough(j, i)) {
                f.Link(i, j);
                return;
            }
            break;
        }
        case 2: {
            // Two pairs without a common record, such as 0-2 and 1-3, are a plain crossing, so
            // both are linked.
            if (d[0] <= 1 && d[1] <= 1 && d[2] <= 1 && d[3] <= 1) {
                for (int a = 0; a < 4; ++a)
                    for (int b = a + 1; b < 4; ++b)
                        if (cand[a][b]) f.Link(a, b);
                return;
            }
            int k = 0;
            while (d[k] != 2) ++k;
            int m1 = -1, m2 = -1;
            for (int i = 0; i < 4; ++i)
                if (i != k && d[i] == 1) (m1 < 0 ? m1 : m2) = i;
            // The shared record k keeps its first partner unless that fits worse by at least
            // 100/256 pixel: spreads 300 and 180 choose m2, 300 and 250 stay with m1.
            const int m = spread[k][m1] >= spread[k][m2] + 100 ? m2 : m1;
            if (f.PairThrough(k, m)) {
                f.Link(k, m);
                return;
            }
            break;
        }
        case 3: {
            int k = -1;
            for (int i = 0; i < 4; ++i)
                if (d[i] == 3) k = i;
            // No record is in all three pairs. In a row 0-1, 1-2, 2-3 the outer pairs 0-1 and 2-3
            // are linked and the middle one is dropped; three pairs among three records link
            // nothing.
            if (k < 0) {
                for (int a = 0; a < 4; ++a)
                    for (int b = a + 1; b < 4; ++b)
                        if (cand[a][b] && (d[a] == 1 || d[b] == 1)) f.Link(a, b);
                return;
            }
            if (f.Opposite(k, &o, &of)) f.Link(k, f.Index(o));
            return;
        }
        case 4: {
            if (!f.Opposite(0, &o, &of)) return;
            if (cand[0][1])
                f.Link(0, o == f.R[1] ? (cand[0][2] ? 2 : 3) : 1);
            else
                f.Link(0, o == f.R[2] ? 3 : 2);
            return;
        }
        default:
            break;
    }
    General_search(f, angleLimit, tieLimit);
}

}  // namespace

// Needs a blob with exactly four references; on 0 the outputs are not written. References are
// resolved to owners much as in the pairing, so the result can be looked up among its four
// records.
int Straight_opposite(VrRecord* J, const VrRecord* R, int s, VrRecord** out, int* outFlag) {
    if (!J || vrType(J) != VR_BLOB || J->junc.refCount != 4 || !AtMostOneSub(J)) return 0;
    const VrIPoint P = PointAtJ(R, s);
    VrRecord* rec[3];
    int flag[3];
    VrIPoint Q[3];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        VrRecord* r = V_Get_topo_ref(J, static_cast<std::int16_t>(i));
        if (!r) return 0;
        if (r == R || ((r->type & VR_MARK_BITS) && HasOwnerSlots(r) && r->link.owners[0] == R))
            continue;
        if (vrType(r) == VR_CROSSOVER) return 0;
        if (r->type & VR_MARK_BITS) {
            // With a second owner it is unclear which record the reference stands for.
            if (HasOwnerSlots(r) && !vrIsExtended(r) && r->link.owners[1]) return 0;
            r = StandsFor(r);
            if (!r) return 0;
        }
        // The arrays hold three records; a fourth means R was not found among the references.
        if (IsLoop(r) || n == 3) return 0;
        flag[n] = r->link.start == J ? 1 : 0;
        Q[n] = PointAtJ(r, flag[n]);
        rec[n++] = r;
    }
    if (n != 3) return 0;
    static const int kOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    // The opposite end is the one whose line to P has the other two on either side. For P (0,10)
    // and ends (10,0), (20,10), (10,20) that is (20,10). If several qualify, the first in
    // reference order wins.
    for (int i = 0; i < 3; ++i)
        if (Separates(P, Q[i], Q[kOthers[i][0]], Q[kOthers[i][1]])) {
            *out = rec[i];
            *outFlag = flag[i];
            return 1;
        }
    return 0;
}

void Collapse_fork_bridges() {
    // Gathered before any collapse, because collapsing changes the links and junctions the scan
    // walks over.
    std::vector<VrRecord*> stubs;
    V_Begin_scan(VR_MASK_STRAIGHT_LINKS, 0);
    while (VrRecord* r = V_Next_record()) {
        std::uint16_t width = r->link.width;
        if (Forked_link_width(r, &width)) stubs.push_back(r);
    }
    V_End_scan();
    for (std::size_t i = 0; i < stubs.size(); ++i) {
        VrRecord* r = stubs[i];
        // An earlier collapse may have merged this bridge's ends already.
        if (r->link.start == r->link.end) continue;
        // The forks beside it may have changed: ask again.
        std::uint16_t width = r->link.width;
        if (!Forked_link_width(r, &width)) continue;
        V_Collapse_link(r);
    }
}

// A link counts as having no length when its ends differ by at most one pixel in x and in y, so a
// diagonal step of (1,1) is included.
void Collapse_zero_links() {
    std::vector<VrRecord*> zero;
    V_Begin_scan(VR_MASK_STRAIGHT_LINKS, 0);
    while (VrRecord* r = V_Next_record())
        if (std::abs(r->link.x1 - r->link.x2) <= PixelUnit(r) &&
            std::abs(r->link.y1 - r->link.y2) <= PixelUnit(r))
            zero.push_back(r);
    V_End_scan();
    for (VrRecord* r : zero) {
        VrRecord* s = r->link.start;
        VrRecord* e = r->link.end;
        // Checked at collapse time, since an earlier collapse may have merged these two junctions.
        if (!s || !e || s == e) continue;
        V_Collapse_link(r);
    }
}

void Map_four_way_junctions(std::uint16_t typeMask, std::int32_t angleLimit,
                            std::int32_t tieLimit) {
    // The mask stays set and is read later by the continuation search inside General_search.
    Set_locational_type_mask(typeMask);
    // Bridges between forks first: each collapse makes one four-way junction.
    Collapse_zero_links();
    Collapse_fork_bridges();
    // Must follow the collapses, which change reference counts and create junctions that belong in
    // this list.
    std::vector<VrRecord*> junctions;
    V_Begin_scan(VR_MASK_BLOBS, 0);
    while (VrRecord* j = V_Next_record())
        if (j->junc.refCount == 4 && AtMostOneSub(j)) junctions.push_back(j);
    V_End_scan();
    for (VrRecord* j : junctions) Pair_four_way_junction(j, angleLimit, tieLimit);
}
