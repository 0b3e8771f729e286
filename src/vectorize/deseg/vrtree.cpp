/*
 * Files records in a quadtree and finds them again by area. A point, box, segment or arc is first
 * turned into a 32-bit code that names a block of 2 x 2 cells, its level and the quadrants
 * touched; insertion and removal then walk that code down from the root to the buckets, so a
 * record has to be removed with the code it was inserted with. Box queries walk the same nodes and
 * return candidates by cell, either as a list over the tree's own buckets or as a plain vector.
 * One tree at a time can be made current through the run state.
 */
#include "vectorize/deseg/vrtree.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrrunstate.h"

namespace {

// The callers rely on the block coming back zeroed: Tree_create and Descend never clear child
// pointers, buckets or slots themselves. Blocks go back through vrWorkFree.
template <class T>
T* Allocate(const char* what) {
    void* block = vrWorkCalloc(1, sizeof(T));
    if (!block) VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, what, nullptr, 0);
    return static_cast<T*>(block);
}

// Indexed by quadrant number q, where bit 1 of q selects the upper x half and bit 0 the upper y
// half. Descend, Collect and the code builders share this numbering.
constexpr std::uint32_t kQuadrantBits[4] = {0x80, 0x40, 0x20, 0x10};

// Layout from the top: 12 bits of block x, 12 bits of block y, 4 quadrant bits, 4 level bits. The
// origin is divided by the tree's scale so that it fits 12 bits; Descend multiplies it back, so
// origins must be multiples of the scale.
std::uint32_t PackCode(const VrTree* tree, int blockX, int blockY, std::uint32_t quadrants,
                       int level) {
    return (static_cast<std::uint32_t>(blockX / tree->scale) << 20) |
           (static_cast<std::uint32_t>(blockY / tree->scale) << 8) | quadrants |
           static_cast<std::uint32_t>(level);
}

// The node of quadrant q of the code's block: descends level + 1 times from the root,
// the child chosen by the coordinate bit of the current weight. With `create` missing
// nodes are made; without, a missing node ends the descent (null).
VrTreeNode* Descend(VrTree* tree, std::uint32_t code, int q, bool create) {
    const int level = static_cast<int>(code & 15u);
    const int c = tree->levelSize[level];
    const int X = static_cast<int>(code >> 20) * tree->scale + ((q & 2) ? c : 0);
    const int Y = static_cast<int>((code >> 8) & 0xFFFu) * tree->scale + ((q & 1) ? c : 0);
    VrTreeNode* node = &tree->root;
    int mask = tree->rootSize;
    // The last step tests the weight rootSize >> level, which is the c added above, so that step
    // picks quadrant q itself. With rootSize 512, level 1, origin (512, 0) and q = 2, c is 256 and
    // X is 768: bits 512 and 256 are both set, and the path is child 2, then child 2.
    for (int step = 0; step <= level; ++step, mask >>= 1) {
        const int index = ((X & mask) ? 2 : 0) + ((Y & mask) ? 1 : 0);
        VrTreeNode*& child = node->child[index];
        if (!child) {
            if (!create) return nullptr;
            child = Allocate<VrTreeNode>("Tree_insert() - Insufficient memory");
            if (!child) return nullptr;
        }
        node = child;
    }
    return node;
}

void FreeChain(VrBucket* block) {
    while (block) {
        VrBucket* next = block->next;
        vrWorkFree(block);
        block = next;
    }
}

// Frees what hangs below the node but not the node itself, because the root is embedded in VrTree
// and is released with it. Children are freed by their parent's loop.
void FreeNode(VrTreeNode* node) {
    for (VrTreeNode* child : node->child)
        if (child) {
            FreeNode(child);
            vrWorkFree(child);
        }
    FreeChain(node->bucket);
}

// Appends to a bucket list under construction: the block fills the tail node and a
// new empty node is chained behind it.
struct ListBuilder {
    // Always the empty last node. A finished list therefore ends in a node without a block, which
    // Bucket_list_next steps over.
    VrBucketListNode* tail;
    void Append(VrBucket* block) {
        // The list borrows the tree's block rather than copying it, so the list must not be read
        // after Tree_destroy or after a removal that frees the block.
        tail->block = block;
        auto* node = Allocate<VrBucketListNode>("Tree_query_box() - Insufficient memory");
        tail->next = node;
        tail = node;
    }
    void AppendChain(VrBucket* chain) {
        for (VrBucket* b = chain; b; b = b->next) Append(b);
    }
    void AppendSubtree(const VrTreeNode* node) {
        for (const VrTreeNode* child : node->child)
            if (child) AppendSubtree(child);
        AppendChain(node->bucket);
    }
};

// Closed ranges relative to the tree's origin, with min not above max.
struct Box {
    int xmin, xmax, ymin, ymax;
};

// Gathers the records of the blocks a bucket list would hold, in its order.
struct RecordGatherer {
    std::vector<VrRecord*>* out;
    void AppendChain(const VrBucket* chain) {
        for (const VrBucket* b = chain; b; b = b->next)
            for (VrRecord* r : b->slot)
                if (r) out->push_back(r);
    }
    void AppendSubtree(const VrTreeNode* node) {
        for (const VrTreeNode* child : node->child)
            if (child) AppendSubtree(child);
        AppendChain(node->bucket);
    }
};

// Visits children before the node's own bucket, where s is the side of a child and the node spans
// 2s from (ox, oy). Records are not tested against the box, so the result is a set of candidates,
// and a record filed in several visited cells turns up once for each.
template <class Out>
void Collect(Out& out, const VrTreeNode* node, int ox, int oy, int s, const Box& box,
             int cellUnit) {
    if (s >= cellUnit) {
        for (int q = 0; q < 4; ++q) {
            const VrTreeNode* child = node->child[q];
            if (!child) continue;
            const int l = (q & 2) ? ox + s : ox;
            const int m = (q & 1) ? oy + s : oy;
            // Strict comparisons keep a child that merely touches the box, so records on a shared
            // cell edge are not lost.
            if (box.xmin > l + s || box.xmax < l || box.ymin > m + s || box.ymax < m) continue;
            // A child strictly inside the box needs no more tests below it and is taken whole.
            if (l > box.xmin && l + s < box.xmax && m > box.ymin && m + s < box.ymax)
                out.AppendSubtree(child);
            else
                Collect(out, child, l, m, s / 2, box, cellUnit);
        }
    }
    out.AppendChain(node->bucket);
}

// The box relative to the tree's origin; false when it lies outside the tree's box.
bool RelativeBox(const VrTree* tree, int x1, int y1, int x2, int y2, Box* box) {
    box->xmin = std::min(x1, x2) - tree->minx;
    box->xmax = std::max(x1, x2) - tree->minx;
    box->ymin = std::min(y1, y2) - tree->miny;
    box->ymax = std::max(y1, y2) - tree->miny;
    return !(box->xmax < 0 || box->xmin > tree->width || box->ymax < 0 || box->ymin > tree->height);
}

// The finest level whose 2 x 2 blocks hold the relative box [x1, x2] x [y1, y2];
// gives the block's origin.
int FittingLevel(const VrTree* tree, int x1, int y1, int x2, int y2, int* bx, int* by) {
    // Goes from fine to coarse and stops at the first block size that does not split the box. For
    // x from 10 to 20, blocks of 16 give 0 and 1 and fail, while blocks of 32 give 0 and 0 and
    // fit. Coordinates must not be negative, since integer division would put -5 and 5 in the same
    // block.
    for (int level = tree->deepest; level >= 0; --level) {
        const int block = 2 * tree->levelSize[level];
        if (x1 / block == x2 / block && y1 / block == y2 / block) {
            *bx = x1 / block * block;
            *by = y1 / block * block;
            return level;
        }
    }
    *bx = *by = 0;
    return 0;
}

// The far edges count as inside, so a point exactly on the maximum of the tree's box still gets a
// code.
bool InsideBox(const VrTree* tree, int dx, int dy) {
    return dx >= 0 && dx <= tree->width && dy >= 0 && dy <= tree->height;
}

// Whether the segment meets the closed square [l, l + c] x [m, m + c] (slab clipping).
bool SegmentMeetsSquare(double x1, double y1, double x2, double y2, double l, double m, double c) {
    // t0 to t1 is the part of the segment still inside the slabs tested so far. For (0, 0) to (10,
    // 10) and the square at (8, 0) with side just under 8, x leaves 0.8 to 1 and y ends just below
    // 0.8, so the range is empty: the line only passes the corner.
    double t0 = 0, t1 = 1;
    const double d[2] = {x2 - x1, y2 - y1};
    const double p0[2] = {x1, y1};
    const double lo[2] = {l, m}, hi[2] = {l + c, m + c};
    for (int a = 0; a < 2; ++a) {
        // No movement along this axis, so division is impossible; the coordinate either lies in
        // the slab throughout or rules the square out. A segment of zero length takes this branch
        // twice.
        if (d[a] == 0) {
            if (p0[a] < lo[a] || p0[a] > hi[a]) return false;
            continue;
        }
        double ta = (lo[a] - p0[a]) / d[a], tb = (hi[a] - p0[a]) / d[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

// Files each scanned record under the cells of its two link end points only, so a query over the
// middle of a long record need not return it.
VrTree* BuildGrid(int x1, int y1, int x2, int y2, std::uint16_t mask) {
    VrTree* tree = Tree_create(x1, y1, x2, y2, VR_TREE_MIN_CELL);
    if (!tree) return nullptr;
    // A scan of our own, so that a scan the caller runs is left as it stands.
    VrScanState scan;
    VrObject* root = V_Get_root_object();
    vrScanBegin(scan, root, mask, true);
    while (VrRecord* r = vrScanNext(scan, root)) {
        const std::uint32_t a = Tree_point_code(tree, r->link.x1, r->link.y1);
        Tree_insert(r, a, tree);
        const std::uint32_t b = Tree_point_code(tree, r->link.x2, r->link.y2);
        // Equal codes mean both ends share a cell, and a second insertion would store the record
        // twice in one bucket. An end outside the tree is dropped by Tree_insert while the other
        // is still filed.
        if (b != a) Tree_insert(r, b, tree);
    }
    return tree;
}

}  // namespace

// rootSize is the side of the root's children, so the tree spans twice that. A box of 1000 x 700
// with a small minCell halves the size down to 512, which covers 1024.
VrTree* Tree_create(int x1, int y1, int x2, int y2, int minCell) {
    auto* tree = Allocate<VrTree>("Tree_create() - Insufficient memory");
    if (!tree) return nullptr;
    const int W = x2 - x1, H = y2 - y1;
    int root = 32768;
    while (root > minCell && W < root && H < root) root >>= 1;
    tree->rootSize = root;
    int i = 0;
    for (; i < VR_TREE_LEVELS && (root >> i) >= minCell; ++i) tree->levelSize[i] = root >> i;
    tree->deepest = i > 0 ? i - 1 : 0;
    // A minCell that is no power of two can leave the root below it (minCell 10, root 8). No level
    // passes the loop then, and level 0 still needs a size.
    if (i == 0) tree->levelSize[0] = root;
    // Integer division comes first: a root of 2048 gives scale 1, and 4096 gives 2. That keeps
    // block origins, which stay below twice the root, within 12 bits.
    tree->scale = std::max(root / 4095 * 2, 1);
    tree->cellUnit = std::max(root >> 11, minCell);
    tree->minx = x1;
    tree->maxx = x2;
    tree->miny = y1;
    tree->maxy = y2;
    tree->width = W;
    tree->height = H;
    return tree;
}

void Tree_destroy(VrTree* tree) {
    if (!tree) return;
    // A destroyed tree must not stay current for the passes that follow.
    if (Get_spatial_tree() == tree) Set_spatial_tree(nullptr);
    FreeNode(&tree->root);
    vrWorkFree(tree);
}

// Always codes at the deepest level with a single quadrant. With cells of 8, the offset (27, 12)
// is cell (3, 1): the block starts at (16, 0) and both odd bits select quadrant 3. This matches
// Descend only where cellUnit equals levelSize[deepest].
std::uint32_t Tree_point_code(const VrTree* tree, int x, int y) {
    const int dx = x - tree->minx, dy = y - tree->miny;
    if (!InsideBox(tree, dx, dy)) return VR_TREE_OUTSIDE;
    const int i = dx / tree->cellUnit, j = dy / tree->cellUnit;
    const int ie = i & ~1, je = j & ~1;
    const std::uint32_t quadrant = kQuadrantBits[((i & 1) << 1) | (j & 1)];
    return PackCode(tree, ie * tree->cellUnit, je * tree->cellUnit, quadrant, tree->deepest);
}

std::uint32_t Tree_box_code(const VrTree* tree, int x1, int y1, int x2, int y2) {
    int ax = std::min(x1, x2) - tree->minx, bx = std::max(x1, x2) - tree->minx;
    int ay = std::min(y1, y2) - tree->miny, by = std::max(y1, y2) - tree->miny;
    if (!InsideBox(tree, ax, ay) || !InsideBox(tree, bx, by)) return VR_TREE_OUTSIDE;
    int ox, oy;
    const int level = FittingLevel(tree, ax, ay, bx, by, &ox, &oy);
    // All four quadrants are set even if the box reaches fewer, so the record lands in four
    // buckets.
    return PackCode(tree, ox, oy, 0xF0, level);
}

// Takes the block as Tree_box_code does but keeps only the quadrants the segment crosses. If the
// deepest cells are 8, offsets (2, 2) to (12, 3) fit the block at (0, 0) and give quadrants 0 and
// 2, bits 0xA0.
std::uint32_t Tree_segment_code(const VrTree* tree, int x1, int y1, int x2, int y2) {
    const int ax = x1 - tree->minx, ay = y1 - tree->miny, bx = x2 - tree->minx,
              by = y2 - tree->miny;
    if (!InsideBox(tree, ax, ay) || !InsideBox(tree, bx, by)) return VR_TREE_OUTSIDE;
    int ox, oy;
    const int level = FittingLevel(tree, std::min(ax, bx), std::min(ay, by), std::max(ax, bx),
                                   std::max(ay, by), &ox, &oy);
    const int c = tree->levelSize[level];
    std::uint32_t quadrants = 0;
    for (int q = 0; q < 4; ++q) {
        const int l = ox + ((q & 2) ? c : 0), m = oy + ((q & 1) ? c : 0);
        // Half-open cells, as the point codes divide: a point on the far side belongs
        // to the next cell.
        if (SegmentMeetsSquare(ax, ay, bx, by, l, m, c - 1e-9)) quadrants |= kQuadrantBits[q];
    }
    return PackCode(tree, ox, oy, quadrants, level);
}

std::uint32_t Tree_arc_code(const VrTree* tree, VrIPoint start, VrIPoint end, VrIPoint centre,
                            int radius) {
    // Bounding box: the two ends and every axis extreme the arc passes. Arcs run from
    // start to end in the sense of decreasing angle.
    constexpr double kTwoPi = 6.283185307179586;
    const double as = std::atan2(static_cast<double>(start.y) - centre.y,
                                 static_cast<double>(start.x) - centre.x);
    const double ae =
        std::atan2(static_cast<double>(end.y) - centre.y, static_cast<double>(end.x) - centre.x);
    // Two full turns are added because fmod keeps the sign of its argument; the differences here
    // and in the loop below can reach beyond one negative turn.
    double sweep = std::fmod(as - ae + 2 * kTwoPi, kTwoPi);
    // Coinciding ends would give a sweep of zero, but they stand for the full circle.
    if (start.x == end.x && start.y == end.y) sweep = kTwoPi;
    int x1 = std::min(start.x, end.x), x2 = std::max(start.x, end.x);
    int y1 = std::min(start.y, end.y), y2 = std::max(start.y, end.y);
    for (int k = 0; k < 4; ++k) {
        const double a = k * kTwoPi / 4;
        // Skips an axis direction that lies farther along the arc than its end. From (-6, 8) to
        // (6, 8) about the origin with radius 10 the sweep is about 74 degrees; only the direction
        // at 90 degrees is reached, after about 37, so the box grows to y = 10.
        if (std::fmod(as - a + 2 * kTwoPi, kTwoPi) > sweep) continue;
        const int px = centre.x + (k == 0 ? radius : k == 2 ? -radius : 0);
        const int py = centre.y + (k == 1 ? radius : k == 3 ? -radius : 0);
        x1 = std::min(x1, px), x2 = std::max(x2, px);
        y1 = std::min(y1, py), y2 = std::max(y2, py);
    }
    return Tree_box_code(tree, x1, y1, x2, y2);
}

void Tree_insert(VrRecord* record, std::uint32_t code, VrTree* tree) {
    if (code == VR_TREE_OUTSIDE || !tree) return;
    for (int q = 0; q < 4; ++q) {
        if (!(code & kQuadrantBits[q])) continue;
        VrTreeNode* node = Descend(tree, code, q, true);
        if (node) Bucket_add(record, &node->bucket);
    }
}

// Needs the code used for insertion. Missing nodes are not created, and nodes left without records
// stay until Tree_destroy.
void Tree_remove(VrRecord* record, std::uint32_t code, VrTree* tree) {
    if (code == VR_TREE_OUTSIDE || !tree) return;
    for (int q = 0; q < 4; ++q) {
        if (!(code & kQuadrantBits[q])) continue;
        VrTreeNode* node = Descend(tree, code, q, false);
        if (node) Bucket_remove(record, &node->bucket);
    }
}

// Does not look for duplicates. Following the address of the link lets an empty bucket and the end
// of a chain take a new block in the same way.
void Bucket_add(VrRecord* record, VrBucket** head) {
    VrBucket** link = head;
    for (;;) {
        VrBucket* b = *link;
        if (!b) {
            b = Allocate<VrBucket>("Bucket_add() - Insufficient memory");
            if (!b) return;
            b->slot[0] = record;
            b->used = 1;
            b->packed = 1;
            *link = b;
            return;
        }
        if (b->used == 4 && !b->packed) {
            // Squeeze the holes out of a full block before chaining a new one.
            for (int i = 0; i < 3; ++i) {
                if (b->slot[i]) continue;
                for (int k = i; k < 3; ++k) b->slot[k] = b->slot[k + 1];
                b->slot[3] = nullptr;
                --b->used;
            }
            b->packed = 1;
        }
        if (b->used < 4) {
            b->slot[b->used++] = record;
            return;
        }
        link = &b->next;
    }
}

// Clears the first match only. Holes are left in place, so readers of a block must test each slot
// for null.
void Bucket_remove(VrRecord* record, VrBucket** head) {
    VrBucket* b = *head;
    if (!b) return;
    for (int i = 0; i < 4; ++i) {
        if (b->slot[i] != record) continue;
        b->slot[i] = nullptr;
        b->packed = 0;
        if (i == 3 && !b->slot[0] && !b->slot[1] && !b->slot[2] && !b->next) {
            *head = nullptr;
            vrWorkFree(b);
        }
        return;
    }
    if (b->next) Bucket_remove(record, &b->next);
    // Runs after the recursion, which may have just freed the next block. A block that is empty
    // but has a successor is kept, since freeing it would cut off the rest of the chain.
    if (!b->next && !b->slot[0] && !b->slot[1] && !b->slot[2] && !b->slot[3]) {
        *head = nullptr;
        vrWorkFree(b);
    }
}

// Null means no tree, no memory or a box outside the tree; a box that meets no records still gives
// a list. The caller releases it with Bucket_list_free.
VrBucketList* Tree_query_box(VrTree* tree, int x1, int y1, int x2, int y2) {
    if (!tree) return nullptr;
    Box box;
    if (!RelativeBox(tree, x1, y1, x2, y2, &box)) return nullptr;
    auto* list = Allocate<VrBucketList>("Tree_query_box() - Insufficient memory");
    if (!list) return nullptr;
    list->first = list->current =
        Allocate<VrBucketListNode>("Tree_query_box() - Insufficient memory");
    list->slot = 0;
    if (!list->first) return list;
    ListBuilder builder{list->first};
    Collect(builder, &tree->root, 0, 0, tree->rootSize, box, tree->cellUnit);
    return list;
}

// Appends to *out without clearing it, in the order Tree_query_box would deliver.
void Tree_records_in_box(const VrTree* tree, int x1, int y1, int x2, int y2,
                         std::vector<VrRecord*>* out) {
    Box box;
    if (!tree || !RelativeBox(tree, x1, y1, x2, y2, &box)) return;
    RecordGatherer gatherer{out};
    Collect(gatherer, &tree->root, 0, 0, tree->rootSize, box, tree->cellUnit);
}

VrRecord* Bucket_list_next(VrBucketList* list) {
    if (!list) return nullptr;
    while (VrBucketListNode* node = list->current) {
        if (node->block) {
            while (list->slot < 4) {
                // The slot index moves on before the return, so the next call resumes behind this
                // record. After the end, calls keep returning null until Bucket_list_rewind.
                VrRecord* r = node->block->slot[list->slot++];
                if (r) return r;
            }
        }
        list->current = node->next;
        list->slot = 0;
    }
    return nullptr;
}

void Bucket_list_rewind(VrBucketList* list) {
    if (!list) return;
    list->current = list->first;
    list->slot = 0;
}

// Frees the list nodes only; the blocks they point at belong to the tree.
void Bucket_list_free(VrBucketList* list) {
    if (!list) return;
    for (VrBucketListNode* node = list->first; node;) {
        VrBucketListNode* next = node->next;
        vrWorkFree(node);
        node = next;
    }
    vrWorkFree(list);
}

// Replaces the current tree without freeing the previous one, which its owner still has to
// destroy.
VrTree* Set_spatial_tree(VrTree* tree) { return vrRunState().stages.spatialTree = tree; }
VrTree* Get_spatial_tree() { return vrRunState().stages.spatialTree; }

namespace {
// The map run also files curves, lines and polylines: types 1, 2, 3, 4, 5, 7, 8 and 9.
constexpr std::uint16_t kMapGridMask = VR_MASK_LINKS | vrTypeMask(VR_CURVE) | vrTypeMask(VR_LINE) |
                                       vrTypeMask(VR_LINE_ARCCAND) | vrTypeMask(VR_LINE_ARC) |
                                       vrTypeMask(VR_POLYLINE);
}  // namespace

VrTree* Build_cad_grid(int x1, int y1, int x2, int y2) {
    return BuildGrid(x1, y1, x2, y2, VR_MASK_LINKS);
}
// The tree is returned without being made current; passes that read Get_spatial_tree see it only
// after Set_spatial_tree.
VrTree* Build_map_grid(int x1, int y1, int x2, int y2) {
    return BuildGrid(x1, y1, x2, y2, kMapGridMask);
}
