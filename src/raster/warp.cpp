// Warp by control points and the triangulation of the control points.
#include "raster/warp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "raster/reditctx.h"
#include "raster/rgeom.h"

using namespace redit;

namespace {

// ---- mesh ---------------------------------------------------------------------------------

// What one mesh's build works with besides the mesh: its four corner points and the
// triangles removed so far, freed once the build is over, so that a flip entry can
// still tell that its triangle was replaced.
struct MeshBuild {
    // One block shared by the whole mesh: seed allocates it, each triangle carries the pointer,
    // and FreeWarpMesh frees it once through the first triangle in the list.
    G_POINT* corners = nullptr;
    // Chained through the triangles' own next field, so a triangle is either in the mesh list or
    // here, not in both.
    WarpTriangle* dead = nullptr;
};

// Zeroed memory gives a triangle with no neighbours, not dead and last in its list. For the four
// seed triangles build.corners is still null at this point, so seed sets their pointer again.
WarpTriangle* newTriangle(const MeshBuild& build) {
    auto* t = static_cast<WarpTriangle*>(AllocZeroMemory(sizeof(WarpTriangle)));
    if (t) t->corners = build.corners;
    return t;
}

// Source and target run in parallel: dst[i] is where src[i] goes. Edge k runs from vertex k to
// vertex (k + 1) % 3, and nb[k] is the triangle across it. The order of the vertices also fixes
// the turning sense that innerSide relies on.
void setVertices(WarpTriangle* t, G_POINT* s0, G_POINT* s1, G_POINT* s2, G_POINT* d0, G_POINT* d1,
                 G_POINT* d2) {
    t->src[0] = s0;
    t->src[1] = s1;
    t->src[2] = s2;
    t->dst[0] = d0;
    t->dst[1] = d1;
    t->dst[2] = d2;
}

// Adds at the tail and ignores a triangle that is already listed. The order matters, because both
// searches walk the list from the head and return the first match.
void appendTriangle(WarpTriangle** head, WarpTriangle* t) {
    WarpTriangle** link = head;
    while (*link) {
        if (*link == t) return;
        link = &(*link)->next;
    }
    t->next = nullptr;
    *link = t;
}

void removeTriangle(MeshBuild& build, WarpTriangle** head, WarpTriangle* t) {
    for (WarpTriangle** link = head; *link; link = &(*link)->next) {
        if (*link != t) continue;
        *link = t->next;
        // The memory stays valid until freeDead, and the flag is what a waiting Flip checks. The
        // next field can be reused for the dead chain only because the line above has already
        // unlinked t.
        t->dead = 1;
        t->next = build.dead;
        build.dead = t;
        return;
    }
}

// The edge of t between vertices a and b (pointer identity), or -1.
int edgeOf(const WarpTriangle* t, const G_POINT* a, const G_POINT* b) {
    for (int k = 0; k < 3; ++k) {
        const G_POINT* p = t->src[k];
        const G_POINT* q = t->src[(k + 1) % 3];
        // Both directions count, since two triangles that share an edge run along it in opposite
        // senses.
        if ((p == a && q == b) || (p == b && q == a)) return k;
    }
    return -1;
}

// Sets t's neighbour across edge k and points the neighbour back across the same edge.
void linkNeighbour(WarpTriangle* t, int k, WarpTriangle* n) {
    t->nb[k] = n;
    if (!n) return;
    // The shared edge usually has a different index in the neighbour, so it is looked up by its
    // end points. A null neighbour marks the border of the mesh.
    const int j = edgeOf(n, t->src[k], t->src[(k + 1) % 3]);
    if (j >= 0) n->nb[j] = t;
}

// Gives t, across its edge k, the neighbour that `old` had across the same edge.
void takeOverNeighbour(WarpTriangle* t, int k, WarpTriangle* old) {
    // The edge is matched through t's own vertices, so setVertices must have run on t before this
    // call.
    const int j = edgeOf(old, t->src[k], t->src[(k + 1) % 3]);
    if (j < 0) return;
    WarpTriangle* n = old->nb[j];
    old->nb[j] = nullptr;
    linkNeighbour(t, k, n);
}

// Works in the unit square, where two corners differ by exactly 0 or 1 in each coordinate: (0,0)
// and (0,1) pass, (0,0) and (0.5,0.5) do not.
bool isCornerEdge(const G_POINT* a, const G_POINT* b) {
    const double dx = std::fabs(a->x - b->x), dy = std::fabs(a->y - b->y);
    return (dx == 0 || dx == 1) && (dy == 0 || dy == 1);
}

// A cross product test for the edge from r to q; equality counts, so a point on the edge is
// inside. With r = (0,0), q = (0,1) and p = (0.5,0.5) it compares 0.25 >= -0.25 and holds; with p
// = (-0.5,0.5) it compares -0.25 >= 0.25 and fails.
bool innerSide(const G_POINT* r, const G_POINT* q, const G_POINT* p) {
    return (p->x - r->x) * (q->y - p->y) >= (p->y - r->y) * (q->x - p->x);
}

// The vertex of n that is not an end of t's edge k (the last such in n's order).
G_POINT* farVertex(const WarpTriangle* t, int k, const WarpTriangle* n) {
    G_POINT* f = nullptr;
    for (G_POINT* v : n->src)
        if (v != t->src[k] && v != t->src[(k + 1) % 3]) f = v;
    return f;
}
// Picks by source vertex just as farVertex does, so the two results are always a matching source
// and target pair.
G_POINT* farTarget(const WarpTriangle* t, int k, const WarpTriangle* n) {
    G_POINT* f = nullptr;
    for (int i = 0; i < 3; ++i)
        if (n->src[i] != t->src[k] && n->src[i] != t->src[(k + 1) % 3]) f = n->dst[i];
    return f;
}

// The edge stays unless the neighbour's far vertex lies strictly inside the circle
// through t's source vertices. Three collinear vertices have no circle: that is the
// triangle left when a control point fell on an existing edge (a regular grid of control
// points does this along its diagonals), and flipping the edge with its neighbour
// replaces it by two proper triangles.
bool keepEdge(const WarpTriangle* t, int k, const WarpTriangle* n) {
    G_CIRC circle;
    if (!Circle_from_3_points(t->src[0], t->src[1], t->src[2], &circle)) return false;
    const G_POINT* f = farVertex(t, k, n);
    if (!f) return true;
    const G_POINT centre{circle.xcenter, circle.ycenter};
    // A far vertex exactly on the circle keeps the edge, so four points on one circle do not call
    // for a flip. Distances are in normalised units, not pixels.
    return std::sqrt(Dist2_point_point(&centre, f)) >= circle.radius;
}

// An edge waiting to be tested: edge k of t, with n the neighbour at the time of the push. Earlier
// flips may have replaced either triangle by the time the entry is popped, so insertPoint compares
// it with the mesh again.
struct Flip {
    WarpTriangle* t;
    int k;
    WarpTriangle* n;
};

// Makes the corner points (the caller frees them when seeding fails) and the four seed
// triangles.
bool seed(MeshBuild& build, G_POINT* p0, G_POINT* q0, WarpTriangle* t[4]) {
    build.corners = static_cast<G_POINT*>(AllocMemory(4 * sizeof(G_POINT)));
    if (!build.corners) return false;
    // Corners of the unit square, which matches the control points once BuildWarpMesh has divided
    // them by the image size.
    const double xy[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) build.corners[i] = G_POINT{xy[i][0], xy[i][1]};
    for (int i = 0; i < 4; ++i) t[i]->corners = build.corners;
    G_POINT *A = &build.corners[0], *B = &build.corners[1], *C = &build.corners[2],
            *D = &build.corners[3];
    // A fan of four triangles around the first control point, one on each side of the square. The
    // corners are their own targets, so they stay put in the warp. All four lists turn the same
    // way, the way innerSide accepts.
    setVertices(t[0], A, B, p0, A, B, q0);
    setVertices(t[1], A, p0, D, A, q0, D);
    setVertices(t[2], D, p0, C, D, q0, C);
    setVertices(t[3], C, p0, B, C, q0, B);
    // Only the edges that meet at p0 have neighbours. The side of the square in each triangle
    // (edge 0 of t[0], edge 2 of the others) keeps its null.
    t[0]->nb[1] = t[3];
    t[0]->nb[2] = t[1];
    t[1]->nb[0] = t[0];
    t[1]->nb[1] = t[2];
    t[2]->nb[0] = t[1];
    t[2]->nb[1] = t[3];
    t[3]->nb[0] = t[2];
    t[3]->nb[1] = t[0];
    return true;
}

// Inserts one control point; false when memory ran out.
bool insertPoint(MeshBuild& build, WarpTriangle** head, G_POINT* P, G_POINT* Q) {
    WarpTriangle* t = FindMeshTriangle(P, *head);
    if (!t) return true;  // outside the image: left out
    WarpTriangle* N[3] = {nullptr, nullptr, nullptr};
    // All three triangles are allocated before the mesh is touched, so running out of memory here
    // leaves it as it was.
    for (WarpTriangle*& n : N) {
        n = newTriangle(build);
        if (!n) {
            for (WarpTriangle* m : N)
                if (m && m != n) FreeMemory(m);
            return false;
        }
    }
    WarpTriangle* across[3] = {t->nb[0], t->nb[1], t->nb[2]};
    for (int k = 0; k < 3; ++k) {
        // Each new triangle takes one edge of t as its edge 0 and P as its third vertex, which
        // keeps the turning sense. Its edge 1 ends at P and is shared with the next new triangle;
        // its edge 2 starts at P and is shared with the previous one.
        setVertices(N[k], t->src[k], t->src[(k + 1) % 3], P, t->dst[k], t->dst[(k + 1) % 3], Q);
        N[k]->nb[1] = N[(k + 1) % 3];
        N[k]->nb[2] = N[(k + 2) % 3];
    }
    for (int k = 0; k < 3; ++k) {
        linkNeighbour(N[k], 0, across[k]);
        appendTriangle(head, N[k]);
    }
    std::vector<Flip> stack;
    // Only the edges facing P can now break the circle rule. Border edges have no neighbour to
    // flip with, and edges between two corners are left alone.
    for (int k = 0; k < 3; ++k)
        if (across[k] && !isCornerEdge(t->src[k], t->src[(k + 1) % 3]))
            stack.push_back(Flip{N[k], 0, across[k]});
    for (int k = 0; k < 3; ++k) t->nb[k] = nullptr;
    removeTriangle(build, head, t);

    while (!stack.empty()) {
        const Flip e = stack.back();
        stack.pop_back();
        WarpTriangle *T = e.t, *Nb = e.n;
        const int k = e.k;
        // The entry is stale when either triangle has been replaced or the two no longer adjoin
        // across this edge. Dead triangles can still be read here because freeDead runs only after
        // the last insertion.
        if (T->dead || Nb->dead || T->nb[k] != Nb) continue;
        if (keepEdge(T, k, Nb)) continue;
        G_POINT* Pv = T->src[(k + 2) % 3];
        G_POINT* Pt = T->dst[(k + 2) % 3];
        G_POINT* V0 = T->src[k];
        G_POINT* V0t = T->dst[k];
        G_POINT* V1 = T->src[(k + 1) % 3];
        G_POINT* V1t = T->dst[(k + 1) % 3];
        G_POINT* F = farVertex(T, k, Nb);
        G_POINT* Ft = farTarget(T, k, Nb);
        // Both replacements are obtained before anything is relinked; on failure the caller throws
        // the whole mesh away.
        WarpTriangle* G = newTriangle(build);
        WarpTriangle* I = G ? newTriangle(build) : nullptr;
        if (!G || !I) {
            if (G) FreeMemory(G);
            return false;
        }
        // The flip swaps the diagonal V0-V1 of the four-sided figure for Pv-F. That new diagonal
        // is edge 1 in both triangles, hence the two nb[1] links below.
        setVertices(G, V0, F, Pv, V0t, Ft, Pt);
        setVertices(I, V1, Pv, F, V1t, Pt, Ft);
        G->nb[1] = I;
        I->nb[1] = G;
        takeOverNeighbour(G, 2, T);   // (P, V0)
        takeOverNeighbour(G, 0, Nb);  // (V0, F)
        takeOverNeighbour(I, 0, T);   // (V1, P)
        takeOverNeighbour(I, 2, Nb);  // (F, V1)
        removeTriangle(build, head, T);
        removeTriangle(build, head, Nb);
        appendTriangle(head, G);
        appendTriangle(head, I);
        // The two outer edges that came from Nb now face the inserted point and must be tested in
        // turn. The two taken from T already end at that point.
        if (G->nb[0] && G->nb[0] != I) stack.push_back(Flip{G, 0, G->nb[0]});
        if (I->nb[2] && I->nb[2] != G) stack.push_back(Flip{I, 2, I->nb[2]});
    }
    return true;
}

// Must wait until no Flip entry remains, because those entries hold pointers to these triangles.
void freeDead(MeshBuild& build) {
    while (build.dead) {
        WarpTriangle* next = build.dead->next;
        FreeMemory(build.dead);
        build.dead = next;
    }
}

// ---- warp ---------------------------------------------------------------------------------

int sideOfEdge(const G_POINT* a, const G_POINT* b, const G_POINT& p) {
    // The result is 1 for on the line, 2 for one side and 3 for the other. For a = (0,0), b =
    // (0,1) and p = (0.5,0.5) the product is 0.5, which gives 2. The tolerance applies to
    // normalised coordinates.
    const double cross = (p.x - a->x) * (b->y - a->y) - (b->x - a->x) * (p.y - a->y);
    if (std::fabs(cross) < 1e-8) return 1;
    return cross > 0 ? 2 : 3;
}

// Searches by source or by target positions. The target search reads invDet, so SetTriangleAffine
// must have run on each triangle first.
WarpTriangle* findTriangle(const G_POINT& p, WarpTriangle* head, bool target) {
    WarpTriangle* fallback = nullptr;
    for (WarpTriangle* t = head; t; t = t->next) {
        // A triangle whose targets lie on one line (a target on a border between two
        // corners) squeezes its pixels onto that line and cannot be mapped back.
        if (target && !std::isfinite(t->invDet)) continue;
        G_POINT* const* v = target ? t->dst : t->src;
        if ((p.x < v[0]->x && p.x < v[1]->x && p.x < v[2]->x) ||
            (p.x > v[0]->x && p.x > v[1]->x && p.x > v[2]->x) ||
            (p.y < v[0]->y && p.y < v[1]->y && p.y < v[2]->y) ||
            (p.y > v[0]->y && p.y > v[1]->y && p.y > v[2]->y))
            continue;
        // Remembers the last triangle whose bounding box holds p, so that a point which rounding
        // puts just outside every triangle still gets one. The result is null only when no box
        // holds p.
        fallback = t;
        const int s0 = sideOfEdge(v[0], v[1], p), s1 = sideOfEdge(v[1], v[2], p),
                  s2 = sideOfEdge(v[2], v[0], p);
        // Either turning sense is accepted, since moving the control points can turn a triangle
        // over in the target.
        if ((s0 != 3 && s1 != 3 && s2 != 3) || (s0 != 2 && s1 != 2 && s2 != 2)) return t;
    }
    return fallback;
}

// A shortcut for whole tiles: a triangle is convex, so when it holds all four corners the pixels
// between need no search of their own. In a source 100 pixels wide the tile at x = 96 has its
// right corners at 1.28, beyond the mesh, so null comes back and each pixel is looked up by
// itself.
WarpTriangle* tileTriangle(int x0, int y0, double W, double H, WarpTriangle* head, bool target) {
    const G_POINT corners[4] = {{x0 / W, y0 / H},
                                {(x0 + 32) / W, y0 / H},
                                {x0 / W, (y0 + 32) / H},
                                {(x0 + 32) / W, (y0 + 32) / H}};
    WarpTriangle* t = findTriangle(corners[0], head, target);
    if (!t) return nullptr;
    for (int i = 1; i < 4; ++i)
        if (findTriangle(corners[i], head, target) != t) return nullptr;
    return t;
}

// Positions become pixels by truncation; the small bias keeps an exact map (the
// identity, a whole-pixel shift) from losing a pixel to rounding of the normalisation.
constexpr double kBias = 1e-7;

// Expects a limit of at least 1 and returns 0 to limit - 1. A v of 4.99999999 becomes 5 through
// the bias; with a limit of 100, 99.99999999 stays 99, because the bias is dropped when it would
// reach the limit.
int clampPixel(double v, double limit) {
    if (v < 0) return 0;
    if (v >= limit) return static_cast<int>(limit) - 1;
    return static_cast<int>(v + kBias < limit ? v + kBias : v);
}

void mapToTarget(const WarpTriangle* t, double x, double y, double W, double H, int* X, int* Y) {
    *X = clampPixel((t->a * x + t->b * y + t->c) * W, W);
    *Y = clampPixel((t->d * x + t->e * y + t->f) * H, H);
}

// The inverse of mapToTarget: c and f are subtracted, then the 2 by 2 part is inverted, multiplied
// out into one expression. It needs a finite invDet, which findTriangle ensures by passing over
// the other triangles in a target search.
void mapToSource(const WarpTriangle* t, double x, double y, double W, double H, int* X, int* Y) {
    *X = clampPixel((t->e * x - t->b * y + t->b * t->f - t->c * t->e) * t->invDet * W, W);
    *Y = clampPixel((t->a * y - t->d * x + t->c * t->d - t->a * t->f) * t->invDet * H, H);
}

// The new image, written tile by tile; the last tile's bits are kept at hand.
class TargetWriter {
public:
    explicit TargetWriter(rastImage image) : image_(image) {}
    bool set(int x, int y) {
        const int tr = y >> 5, tc = x >> 5;
        if (tr != tr_ || tc != tc_) {
            bits_ = MakeTileBitmapTPicture(image_, tr, tc);
            if (!bits_) return false;
            tr_ = tr;
            tc_ = tc;
        }
        // A tile row is 4 bytes with the leftmost pixel in the top bit. For x = 10, y = 3 this is
        // byte 13 and mask 0x20.
        std::uint8_t& byte = bits_[4 * (y & 31) + ((x & 31) >> 3)];
        byte = static_cast<std::uint8_t>(byte | (0x80 >> (x & 7)));
        return true;
    }
    void forget() { tr_ = tc_ = -1; }

private:
    rastImage image_;
    std::uint8_t* bits_ = nullptr;
    // No tile has index -1, so the first call to set fetches its tile.
    int tr_ = -1, tc_ = -1;
};

// Carries each black source pixel to its place in the target. False means a target tile could not
// be made.
bool forwardPass(rastImage source, rastImage target, WarpTriangle* mesh) {
    const double W = rastGetImageWidth(source), H = rastGetImageHeight(source);
    const int rows = TPictureRows(source), cols = TPictureColumns(source);
    TargetWriter out(target);
    const int tileRows = TileRowsTPicture(source), tileCols = TileColumnsTPicture(source);
    for (int tr = 0; tr < tileRows; ++tr) {
        for (int tc = 0; tc < tileCols; ++tc) {
            const int kind = GetTileKindTPicture(source, tr, tc);
            if (kind == TILE_WHITE) continue;
            const int x0 = 32 * tc, y0 = 32 * tr;
            WarpTriangle* tileTri = tileTriangle(x0, y0, W, H, mesh, false);
            const std::uint8_t* bits = GetTileBitsTPicture(source, tr, tc);
            for (int j = 0; j < 32 && y0 + j < rows; ++j) {
                // A black tile needs no bits read: its rows are all ones.
                std::uint32_t row = kind == TILE_BLACK ? 0xFFFFFFFFu : TileRowBits(bits, j);
                // Drops the columns beyond the right edge. With 100 columns and x0 = 96 the shift
                // is 28, which keeps the 4 leftmost pixels.
                if (x0 + 32 > cols) row &= 0xFFFFFFFFu << (32 - (cols - x0));
                while (row) {
                    // The top bit is the leftmost pixel, so the count of leading zeros is the
                    // column. The loop condition matters here, as the builtin is undefined for
                    // zero.
                    const int i = __builtin_clz(row);
                    row &= ~(0x80000000u >> i);
                    const G_POINT p{(x0 + i) / W, (y0 + j) / H};
                    WarpTriangle* t = tileTri ? tileTri : findTriangle(p, mesh, false);
                    if (!t) continue;
                    int X, Y;
                    mapToTarget(t, p.x, p.y, W, H, &X, &Y);
                    if (!out.set(X, Y)) return false;
                }
            }
        }
    }
    return true;
}

// Where the map stretches, the forward pass leaves white pixels between black ones. This pass
// takes the white neighbours of black target pixels, maps them back and blackens those whose
// source pixel is black, so a real white area stays white.
bool fillGaps(rastImage source, rastImage target, WarpTriangle* mesh) {
    const double W = rastGetImageWidth(source), H = rastGetImageHeight(source);
    const int rows = TPictureRows(target), cols = TPictureColumns(target);
    const int tileRows = TileRowsTPicture(target), tileCols = TileColumnsTPicture(target);
    for (int tr = 0; tr < tileRows; ++tr) {
        for (int tc = 0; tc < tileCols; ++tc) {
            // A white tile has no black pixel to start from and a black one has no gap.
            if (GetTileKindTPicture(target, tr, tc) != TILE_BITMAP) continue;
            const int x0 = 32 * tc, y0 = 32 * tr;
            WarpTriangle* tileTri = tileTriangle(x0, y0, W, H, mesh, true);
            std::uint8_t* bits = MakeTileBitmapTPicture(target, tr, tc);
            if (!bits) return false;
            // Neighbours are looked at within the tile only, clipped to the image in the last row
            // and column of tiles.
            const int h = std::min(32, rows - y0), w = std::min(32, cols - x0);
            auto examine = [&](int k, int l) {
                const G_POINT q{(x0 + k) / W, (y0 + l) / H};
                WarpTriangle* t = tileTri ? tileTri : findTriangle(q, mesh, true);
                if (!t) return;
                int x, y;
                mapToSource(t, q.x, q.y, W, H, &x, &y);
                if (PixelIsBlackTPicture(source, x, y))
                    SetTileRowBits(bits, l, TileRowBits(bits, l) | (0x80000000u >> k));
            };
            for (int j = 0; j < h; ++j) {
                // The three rows are copies, so a pixel set while this row is scanned does not
                // start new tests in the same row. One set in the row below does count when the
                // scan gets there.
                const std::uint32_t row = TileRowBits(bits, j);  // as it stands now
                if (!row) continue;
                const std::uint32_t above = j > 0 ? TileRowBits(bits, j - 1) : 0;
                const std::uint32_t below = j + 1 < h ? TileRowBits(bits, j + 1) : 0;
                for (int i = 0; i < w; ++i) {
                    if (!((row >> (31 - i)) & 1u)) continue;
                    const bool rightIn = i + 1 < w;
                    // With i = 31 the shift would be -1; rightIn is false then, because w is at
                    // most 32, and the shift is not evaluated. The diagonal tests below are
                    // guarded by rightWhite in the same way.
                    const bool rightWhite = rightIn && !((row >> (30 - i)) & 1u);
                    if (rightWhite) examine(i + 1, j);
                    if (j > 0 && !((above >> (31 - i)) & 1u)) examine(i, j - 1);
                    if (rightWhite && j > 0 && !((above >> (30 - i)) & 1u)) examine(i + 1, j - 1);
                    if (j + 1 < h && !((below >> (31 - i)) & 1u)) examine(i, j + 1);
                    if (rightWhite && j + 1 < h && !((below >> (30 - i)) & 1u))
                        examine(i + 1, j + 1);
                }
            }
        }
    }
    return true;
}

}  // namespace

// ---- public ---------------------------------------------------------------------------------

int WarpPointsUsable(const G_POINT* p, std::uint32_t n, double width, double height) {
    // Points must differ pairwise, because two control points at one place would give the mesh two
    // vertices there. Only exact equality is refused.
    if (n < 1 || !p) return 0;
    for (std::uint32_t i = 1; i < n; ++i)
        for (std::uint32_t j = 0; j < i; ++j)
            if (p[i].x == p[j].x && p[i].y == p[j].y) return 0;
    // A width or height of zero or less skips the range check and leaves only the test for
    // duplicates.
    if (width > 0 && height > 0) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const double x = p[i].x, y = p[i].y;
            // Written as a negation so that a NaN coordinate is refused too.
            if (!(x >= 0 && x <= width && y >= 0 && y <= height)) return 0;
            // The corners hold the mesh in place: a point on one would be a second vertex
            // there.
            if ((x == 0 || x == width) && (y == 0 || y == height)) return 0;
        }
    }
    return 1;
}

// Expects p in normalised units. A point on a shared edge is inside both triangles, and the one
// nearer the head of the list is returned.
WarpTriangle* FindMeshTriangle(const G_POINT* p, WarpTriangle* head) {
    for (WarpTriangle* t = head; t; t = t->next) {
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k) inside = innerSide(t->src[k], t->src[(k + 1) % 3], p);
        if (inside) return t;
    }
    return nullptr;
}

void FreeWarpMesh(WarpTriangle** head) {
    // Read before the loop, because it is reachable only through a triangle. An empty list
    // therefore frees no corners, and whoever empties the list by other means must free them. The
    // control points belong to the reditWarp and are not touched.
    G_POINT* corners = *head ? (*head)->corners : nullptr;
    while (*head) {
        WarpTriangle* next = (*head)->next;
        FreeMemory(*head);
        *head = next;
    }
    if (corners) FreeMemory(corners);
}

// Divides the points of h by the image size in place, and they stay divided after success and
// failure alike, so a second call on the same h would scale them twice. The triangles point into
// those arrays, which must outlive the mesh.
reditWarp* BuildWarpMesh(reditWarp* h, rastImage raster, WarpTriangle** head) {
    *head = nullptr;
    if (h->numberOfPoints == 0 || !raster) return nullptr;
    const double W = rastGetImageWidth(raster), H = rastGetImageHeight(raster);
    for (std::uint32_t i = 0; i < h->numberOfPoints; ++i) {
        h->sourcePoint[i].x /= W;
        h->sourcePoint[i].y /= H;
        h->destPoint[i].x /= W;
        h->destPoint[i].y /= H;
    }
    MeshBuild build;
    WarpTriangle* t[4] = {};
    for (WarpTriangle*& s : t) s = newTriangle(build);
    bool ok =
        t[0] && t[1] && t[2] && t[3] && seed(build, &h->sourcePoint[0], &h->destPoint[0], t);
    if (!ok) {
        // The seed triangles are not in the list yet, so FreeWarpMesh could not reach them.
        for (WarpTriangle* s : t)
            if (s) FreeMemory(s);
        if (build.corners) FreeMemory(build.corners);
        return nullptr;
    }
    for (WarpTriangle* s : t) appendTriangle(head, s);
    for (std::uint32_t i = 1; i < h->numberOfPoints && ok; ++i)
        ok = insertPoint(build, head, &h->sourcePoint[i], &h->destPoint[i]);
    // Runs before the check of ok, because the dead triangles are outside the list that
    // FreeWarpMesh walks.
    freeDead(build);
    if (!ok) {
        FreeWarpMesh(head);
        return nullptr;
    }
    return h;
}

void SetTriangleAffine(WarpTriangle* t) {
    const double x0 = t->src[0]->x, y0 = t->src[0]->y, x1 = t->src[1]->x, y1 = t->src[1]->y,
                 x2 = t->src[2]->x, y2 = t->src[2]->y;
    // Twice the signed area of the source triangle, and zero when its vertices lie on one line.
    // The divisions then give values that are not finite, and rastWarpImage drops the triangle.
    const double D = (y1 - y2) * x0 - (x1 - x2) * y0 + (x1 * y2 - x2 * y1);
    t->det = D;
    // Cramer's rule for a * x + b * y + c = s at the three vertices. For (0,0), (0,1), (1,1)
    // mapped to themselves D is -1 and the first call gives a = 1, b = 0, c = 0.
    auto solve = [&](double s0, double s1, double s2, double* a, double* b, double* c) {
        *a = ((y1 - y2) * s0 + (y2 - y0) * s1 + (y0 - y1) * s2) / D;
        *b = ((x2 - x1) * s0 + (x0 - x2) * s1 + (x1 - x0) * s2) / D;
        *c = ((x1 * y2 - x2 * y1) * s0 + (x2 * y0 - x0 * y2) * s1 + (x0 * y1 - x1 * y0) * s2) / D;
    };
    solve(t->dst[0]->x, t->dst[1]->x, t->dst[2]->x, &t->a, &t->b, &t->c);
    solve(t->dst[0]->y, t->dst[1]->y, t->dst[2]->y, &t->d, &t->e, &t->f);
    // Becomes infinite when the target vertices lie on one line. The triangle still serves the
    // forward pass.
    t->invDet = 1 / (t->a * t->e - t->b * t->d);
}

int rastWarpImage(reditWarp* h) {
    using namespace reditimpl;
    RasterEditContext& c = reditContext();
    // Mode 1 fills the gaps after the forward pass, mode 2 does without.
    if (!h || (h->mode != 1 && h->mode != 2) || !h->destPoint) return kFailed;
    if (!hasImages()) return kNoRaster;
    if (!WarpPointsUsable(h->sourcePoint, h->numberOfPoints, rastGetImageWidth(c.raster),
                          rastGetImageHeight(c.raster)))
        return kFailed;
    WarpTriangle* mesh = nullptr;
    if (!BuildWarpMesh(h, c.raster, &mesh)) return kitNoMemory() ? kNoMemory : kFailed;
    // Kept aside because the loop below may remove every triangle, and with them the last pointer
    // to the corners.
    G_POINT* const corners = mesh->corners;
    // Going by the address of the link lets a triangle be removed without tracking the one before
    // it. The nb links are not repaired, so from here on the mesh may be walked through next only.
    for (WarpTriangle** link = &mesh; *link;) {
        WarpTriangle* t = *link;
        SetTriangleAffine(t);
        // A control point on the border leaves a triangle without area along the border
        // edge it split, which no flip can replace; it holds no pixel that its neighbours
        // do not hold, so it leaves the mesh.
        if (!(std::fabs(t->det) > 1e-12) || !std::isfinite(t->a) || !std::isfinite(t->e)) {
            *link = t->next;
            FreeMemory(t);
            continue;
        }
        link = &t->next;
    }
    if (!mesh) {
        FreeMemory(corners);
        return kFailed;
    }
    // The selection image receives the raster as it was: a floating selection is settled
    // into the raster first, so that its pixels are warped rather than lost.
    if (c.selActive && c.stepCount > 0) {
        const int st = cmdCancel();
        if (st != kOk) {
            FreeWarpMesh(&mesh);
            return st;
        }
    }
    // The result is built in an image of its own, so a failure in either pass only has to free
    // that image.
    rastImage warped = rastAllocRegisterImage(c.raster);
    bool ok = warped && forwardPass(c.raster, warped, mesh);
    if (ok && h->mode == 1) ok = fillGaps(c.raster, warped, mesh);
    FreeWarpMesh(&mesh);
    if (!ok) {
        if (warped) rastFreeImage(warped);
        // The passes fail only when a tile bitmap cannot be made, hence the memory code.
        return kNoMemory;
    }
    undoOff(c.raster);
    undoOff(c.selection);
    rastClearImage(c.selection);
    // The old raster must be copied into the selection before the raster is cleared below.
    rastOrImage(c.selection, c.raster, 1);
    rastClearImage(c.raster);
    rastOrImage(c.raster, warped, 1);
    rastFreeImage(warped);
    c.wholeImage = 0;
    return kOk;
}
