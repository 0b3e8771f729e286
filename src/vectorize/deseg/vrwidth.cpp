/*
 * Compares links by measured width and looks for links that bridge two forks. Set_snap_values
 * fills the class table in the run state; snap_val, Adjacent_snap_values and Width_classes_differ
 * read it, so it has to be set first: with an empty table each width up to 254 is its own class.
 * Forked_link_width needs no table: it collects the other records at both junctions and compares
 * directions as cosines. Link widths are stored in fifths of a pixel, hence the factors of 5.
 */
#include "vectorize/deseg/vrwidth.h"

#include <algorithm>
#include <iterator>

#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrrunstate.h"
#include "vectorize/deseg/vrcombine.h"

namespace {

VrSnapTable& T() { return vrRunState().snap; }

int Pixels(const VrRecord* r) { return std::max(1, r->link.width / 5); }

// A node counts as 2, so only a blob with refCount 3 passes the three-way tests below.
int JunctionRefs(const VrRecord* j) {
    if (!j) return 0;
    if (vrType(j) == VR_NODE) return 2;
    return vrType(j) == VR_BLOB ? j->junc.refCount : 0;
}

bool IsLoop(const VrRecord* x) { return x->link.start == x->link.end; }

// Where x leaves J: the second point of its direction vector from that end.
VrIPoint Direction_point_from(const VrRecord* x, const VrRecord* J) {
    VrIPoint end, dir;
    // A loop has J at both ends and would be measured from its start only; Others leaves loops
    // out.
    Set_direction_vector(x->link.start == J ? 1 : 0, x, &end, &dir);
    return dir;
}

// p is r's end at J and q its far end, so a value near -1 means that x carries on away from r.
double Cos_to_direction_point(const VrRecord* x, const VrRecord* J, VrIPoint p, VrIPoint q) {
    return Cosine_at_point(Direction_point_from(x, J), p, q) / 32767.0;
}

// Greatest cosine between a partner and the record's back direction, by weight.
double Fork_partner_limit(const VrRecord* r) {
    const int w = r->link.pntlength;
    return w <= 5 ? -0.15 : w <= 12 ? -0.5 : -0.65;
}

// Least cosine between the two partners: the longer the bridge, the narrower the fork.
bool Fork_cos_passes(double c, int weight) {
    static const int kBound[] = {6,  9,  12, 15, 18,  21,  24,  27,  30,  35,  40,  45,  50, 55,
                                 60, 70, 80, 90, 100, 110, 120, 130, 150, 175, 200, 250, 500};
    static const double kCos[] = {-1.0,  0.61,  0.72,  0.784, 0.853, 0.877, 0.906,
                                  0.908, 0.92,  0.931, 0.931, 0.948, 0.958, 0.958,
                                  0.962, 0.972, 0.976, 0.976, 0.984, 0.985, 0.987,
                                  0.989, 0.989, 0.989, 0.989, 0.994, 0.994, 0.997};
    // Weight 40 gives 13, which passes 6, 9 and 12, so the bound is kCos[3] = 0.784. Weights below
    // 18 get -1.0, which sets no limit. kCos has one entry more than kBound for weights past the
    // last bound.
    const int third = weight / 3;
    std::size_t i = 0;
    while (i < std::size(kBound) && third >= kBound[i]) ++i;
    return c >= kCos[i];
}

// The other records at J, up to `max` of J's references looked at (all when 0).
int Others(const VrRecord* J, const VrRecord* r, const VrRecord** out, int max) {
    int n = 0;
    const int refs = JunctionRefs(J);
    const int look = max ? std::min(max, refs) : refs;
    for (int i = 0; i < look; ++i) {
        const VrRecord* x = V_Get_topo_ref(const_cast<VrRecord*>(J), static_cast<std::int16_t>(i));
        if (!x || x == r || vrType(x) == VR_CROSSOVER || IsLoop(x)) continue;
        // n keeps counting past the three slots of out, so callers must cap it before indexing.
        if (n < 3) out[n] = x;
        ++n;
    }
    return n;
}

// Keeps the records at J whose cosine to r is at most g and needs two of them. The outputs are
// written only on success. The two widths are summed before the division: 12 and 13 give 5 pixels,
// not 2 + 2.
bool Fork_partners(const VrRecord* J, const VrRecord* r, double g, VrIPoint p, VrIPoint q,
                   int* width, double* cosine) {
    if (JunctionRefs(J) != 3) return false;
    const VrRecord* others[3];
    const int n = std::min(Others(J, r, others, 0), 3);
    const VrRecord* partners[3];
    double cs[3];
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const double c = Cos_to_direction_point(others[i], J, p, q);
        if (c <= g) {
            partners[k] = others[i];
            cs[k++] = c;
        }
    }
    if (k < 2) return false;
    if (k == 3) {
        // The two with the smallest cosines.
        int worst = 0;
        for (int i = 1; i < 3; ++i)
            if (cs[i] > cs[worst]) worst = i;
        partners[worst] = partners[2];
    }
    *cosine = Cosine_at_point(Direction_point_from(partners[0], J), p,
                              Direction_point_from(partners[1], J)) /
              32767.0;
    *width = (partners[0]->link.width + partners[1]->link.width) / 5;
    return true;
}

bool Forks_beyond_end(const VrRecord* J, const VrRecord* r, VrIPoint p, VrIPoint q) {
    const VrRecord* others[3];
    if (Others(J, r, others, 3) != 2) return false;
    const VrIPoint dx = Direction_point_from(others[0], J);
    const VrIPoint dy = Direction_point_from(others[1], J);
    // -32269 / 32767 is about the cosine of 170 degrees: two links this close to opposite form one
    // straight line, not a fork.
    if (Cosine_at_point(dx, p, dy) <= -32269) return false;
    std::int32_t x = 0, y = 0;
    if (Line_line_intersection(p.x, p.y, q.x, q.y, dx.x, dx.y, dy.x, dy.y, &x, &y) != 1)
        return false;
    return Within_span(VrIPoint{x, y}, p, q) == 0;
}

}  // namespace

void Set_snap_values(const std::uint8_t* values) {
    VrSnapTable& t = T();
    t.count = 0;
    for (int i = 0; i < 8 && values[i] != 255; ++i) t.values[t.count++] = values[i];
}

std::uint8_t snap_val(std::uint16_t w) {
    const VrSnapTable& t = T();
    // The cap keeps 255 free, the value that ends a class list.
    if (t.count == 0) return static_cast<std::uint8_t>(std::min<int>(w, 254));
    if (w <= t.values[0]) return t.values[0];
    if (w >= t.values[t.count - 1]) return t.values[t.count - 1];
    // w now lies strictly between the first and last class, so some class above it is found. With
    // classes 2 and 6, a width of 4 is a tie and gives 6.
    for (int i = 1; i < t.count; ++i)
        if (w < t.values[i])
            return w - t.values[i - 1] < t.values[i] - w ? t.values[i - 1] : t.values[i];
    Err_Rtn("snap_val()", 57);
    return 0;
}

int Adjacent_snap_values(std::uint16_t a, std::uint16_t b) {
    const VrSnapTable& t = T();
    // The last class has no successor, so passing it as a is reported as an error, just like a
    // value not in the table.
    for (int i = 0; i + 1 < t.count; ++i)
        if (t.values[i] == a) return t.values[i + 1] == b ? 1 : 0;
    Err_Rtn("Adjacent_snap_values()", 57);
    return 0;
}

int Width_classes_differ(const VrRecord* a, const VrRecord* b, int /*flag*/) {
    const int wa = Pixels(a), wb = Pixels(b);
    const int ca = snap_val(static_cast<std::uint16_t>(wa));
    const int cb = snap_val(static_cast<std::uint16_t>(wb));
    if (ca == cb) return 0;
    const bool aWider = wa >= wb;
    const VrRecord* P = aWider ? a : b;
    const int wp = aWider ? wa : wb, wq = aWider ? wb : wa;
    const int sp = aWider ? ca : cb, sq = aWider ? cb : ca;
    // Too short to judge.
    if (P->link.pntlength / wp < 10) return 0;
    // With an empty table wp >= sp holds, so the adjacency lookup below is not reached.
    if (wp >= sp || wq <= sq) return 1;
    if (!Adjacent_snap_values(static_cast<std::uint16_t>(sq), static_cast<std::uint16_t>(sp)))
        return 1;
    // Both widths lie between two neighbouring classes here. For classes 4 and 10, widths 6 and 8
    // stay together (3 < 2 fails), while 5 and 9 differ (3 < 4).
    return (sp - sq) / 2.0 < wp - wq ? 1 : 0;
}

int Forked_link_width(const VrRecord* r, std::uint16_t* width) {
    const VrRecord* S = r->link.start;
    const VrRecord* E = r->link.end;
    if (!S || !E || S == E) return 0;
    const VrIPoint s{r->link.x1, r->link.y1}, e{r->link.x2, r->link.y2};
    const int points = r->link.pntlength;
    // The length in widths: 6 points at a stored width of 25 (5 pixels) give 1.2, a stub.
    const bool stubby = points < 5 || points * 5.0 / std::max<int>(1, r->link.width) < 1.5;
    if (JunctionRefs(S) == 3 && JunctionRefs(E) == 3 && stubby && Forks_beyond_end(S, r, s, e) &&
        Forks_beyond_end(E, r, e, s))
        return 1;
    // A stub that fails the test above can still qualify here. The ends are swapped for E so that
    // p is the end at the junction.
    const double g = Fork_partner_limit(r);
    int w1 = 0, w2 = 0;
    double c1 = 0, c2 = 0;
    if (!Fork_partners(S, r, g, s, e, &w1, &c1) || !Fork_cos_passes(c1, points)) return 0;
    if (!Fork_partners(E, r, g, e, s, &w2, &c2) || !Fork_cos_passes(c2, points)) return 0;
    *width = static_cast<std::uint16_t>(std::max(w1, w2));
    return 1;
}
