#pragma once
// Fill shapes of blobs: the chain of polygons and discs a blob owns, as the CAD
// vectorizer's fill recognition makes them. Each shape starts with the VrFillItem
// fields (next, code) followed by a 16-bit point count and the shape's data.
#include <cstdint>

#include "vectorize/core/vrstruct.h"

enum : std::uint16_t {
    VR_FILL_POLYGON = 0x200,
    VR_FILL_DISC = 0x300,
    VR_FILL_POLYGON_ATTACHED = 0x400,
    VR_FILL_DISC_ATTACHED = 0x500,
};

// The point count of a shape.
std::uint16_t vrFillCount(const VrFillItem* shape);
// A polygon's points as x, y pairs (count pairs, then an x of 0xFFFF); a disc's data
// as cx, cy, radius.
std::uint16_t* vrFillData(VrFillItem* shape);
const std::uint16_t* vrFillData(const VrFillItem* shape);

// A new polygon of `count` points (room for count + 1, the end mark set), not yet in
// any chain. Out of memory: a level-6 entry with `noMemoryText`.
VrFillItem* vrNewFillPolygon(std::uint16_t count, const char* noMemoryText);
// Appends a disc shape to the blob's chain.
VrFillItem* vrAddFillDisc(VrRecord* blob, std::uint16_t cx, std::uint16_t cy, std::uint16_t radius,
                          const char* noMemoryText);
// Appends a shape at the end of the blob's chain.
void vrAppendFillShape(VrRecord* blob, VrFillItem* shape);
