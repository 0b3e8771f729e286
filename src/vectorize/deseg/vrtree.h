#pragma once
// The spatial tree of the spatial desegmentation passes: a quadtree over the
// database's box that files every record under the finest (32-pixel) cells holding its
// end points, so that the records with an end near a point are found without a scan.
//
// The drivers build one tree per pass (Build_cad_grid / Build_map_grid), make it
// current (Set_spatial_tree), run their passes and destroy it (Tree_destroy). The
// locational read queries the current tree; record combination refiles records in it.
// All memory comes from vrWorkCalloc.
#include <cstdint>
#include <vector>

#include "vectorize/core/vrstruct.h"

constexpr int VR_TREE_LEVELS = 12;
constexpr int VR_TREE_MIN_CELL = 32;           // every caller files under 32-pixel cells
constexpr std::uint32_t VR_TREE_OUTSIDE = 15;  // cell code of a point outside the box

// Four record slots; slots below `used` may be empty (holes left by removals) while
// `packed` is 0.
struct VrBucket {
    VrBucket* next;
    std::int16_t used;
    std::int16_t packed;
    VrRecord* slot[4];
};

// Child i: bit 1 set = high y half, bit 2 set = high x half (0 low/low, 1 low x high y,
// 2 high x low y, 3 high/high).
struct VrTreeNode {
    VrTreeNode* child[4];
    VrBucket* bucket;
};

struct VrTree {
    int rootSize;  // power of two, 32768 down; the root square has side 2 x rootSize
    int cellUnit;  // side of the finest cells
    int scale;     // unit of the packed block coordinates of a cell code
    int deepest;   // deepest level index, 0 .. 11
    int levelSize[VR_TREE_LEVELS];  // level i: rootSize >> i
    int minx, maxx, miny, maxy;     // the box, in this order
    int width, height;              // maxx - minx, maxy - miny
    VrTreeNode root;
};

// Answer of a box query: the bucket blocks met, one per list node (a record filed
// under two cells is listed twice).
struct VrBucketListNode {
    VrBucketListNode* next;
    VrBucket* block;
};
struct VrBucketList {
    VrBucketListNode* first;
    VrBucketListNode* current;
    int slot;  // next slot index in the current node's block
};

// A tree over the box (x1, y1)-(x2, y2) (x1 <= x2, y1 <= y2), empty. Null when memory
// is exhausted (reported through the error log).
VrTree* Tree_create(int x1, int y1, int x2, int y2, int minCell);
// Frees every node, bucket block and the header; the tree stops being current.
void Tree_destroy(VrTree* tree);

// Cell code of a point: block x in bits 20-31, block y in 8-19 (relative, in units of
// scale), the quadrant bit of the block in 4-7 (0x80 low/low, 0x40 low x high y, 0x20
// high x low y, 0x10 high/high), the level index in 0-3; VR_TREE_OUTSIDE outside.
std::uint32_t Tree_point_code(const VrTree* tree, int x, int y);
// Codes of a segment, of a box (all four quadrant bits) and of an arc (through its
// bounding box), at the finest level at which the object fits inside one 2 x 2 block.
std::uint32_t Tree_segment_code(const VrTree* tree, int x1, int y1, int x2, int y2);
std::uint32_t Tree_box_code(const VrTree* tree, int x1, int y1, int x2, int y2);
std::uint32_t Tree_arc_code(const VrTree* tree, VrIPoint start, VrIPoint end, VrIPoint centre,
                            int radius);

// Files the record in every quadrant cell of the code / takes it out of every one.
// Nothing happens for VR_TREE_OUTSIDE.
void Tree_insert(VrRecord* record, std::uint32_t code, VrTree* tree);
void Tree_remove(VrRecord* record, std::uint32_t code, VrTree* tree);

// Bucket chains of one node: add (squeezing holes out of a full block first), remove
// (freeing blocks that became empty). `head` is the node's chain head.
void Bucket_add(VrRecord* record, VrBucket** head);
void Bucket_remove(VrRecord* record, VrBucket** head);

// The bucket blocks of every cell whose square meets the box (bounds included); null
// when the box lies outside the tree's box. Free with Bucket_list_free.
VrBucketList* Tree_query_box(VrTree* tree, int x1, int y1, int x2, int y2);
// The records such a list hands out, in its order, appended to `out`. Reads the tree
// only and takes no memory of the engine's, so that it may run on any thread while the
// tree stays unchanged.
void Tree_records_in_box(const VrTree* tree, int x1, int y1, int x2, int y2,
                         std::vector<VrRecord*>* out);
// Next filed record of the list, or null at its end.
VrRecord* Bucket_list_next(VrBucketList* list);
// Back to the first node.
void Bucket_list_rewind(VrBucketList* list);
void Bucket_list_free(VrBucketList* list);

// The current tree of the spatial passes. Set returns its argument.
VrTree* Set_spatial_tree(VrTree* tree);
VrTree* Get_spatial_tree();

// A tree over the database's box with the records filed under the cells of their start
// and end points; scans skip marked records. CAD: link lines, links and link arcs
// (mask 14); map: types 1, 2, 3, 4, 5, 7, 8, 9 (mask 958). Scans with the engine's
// scan of the current object chain.
VrTree* Build_cad_grid(int x1, int y1, int x2, int y2);
VrTree* Build_map_grid(int x1, int y1, int x2, int y2);
