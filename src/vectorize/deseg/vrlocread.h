#pragma once
// The locational read: a cursor over the records that could continue a chain or an
// arc at one place, either among a junction's references (topological passes) or among
// the records with an end point inside a query polygon, found through the current
// spatial tree (spatial passes). One read is open at a time; its state is the engine's.
//
// Query polygons are arrays of VrIPoint in pixels, negatively oriented (the sum of
// x(i) y(i+1) - x(i+1) y(i) over the edges is negative), given with their point count.
// The builders below write an end marker (-1, -1) behind the points where noted; the
// arrays they fill need VR_SEARCH_POLY_MAX points.
#include <cstdint>
#include <vector>

#include "vectorize/core/vrrunstate.h"
#include "vectorize/core/vrstruct.h"
#include "vectorize/deseg/vrtree.h"

constexpr int VR_SEARCH_POLY_MAX = 32;  // largest builder output (26) plus room to close

// Orientation argument of Point_in_polygon.
constexpr int VR_POLY_NEGATIVE = -1;
constexpr int VR_POLY_POSITIVE = 1;

// Candidate types (bit 1 << type) kept by reads with the type filter on. Stays set
// until set again.
void Set_locational_type_mask(std::uint16_t mask);
std::uint16_t vrGetLocationalTypeMask();

// Opens a read (closing the open one): count 0 by junction (polygon unused), count > 0
// by location through the current tree (junction unused). typeFilter non-zero keeps
// only the mask's types; visitOnce non-zero hands each record out at most once in this
// read. endPoints null: the record's start and end point.
void Open_locational_read(VrRecord* junction, const VrIPoint* polygon, short count, int typeFilter,
                          int visitOnce, VrEndPointFn endPoints = nullptr);
// Next record of the open read, or null (also when no read is open).
VrRecord* Next_locational_record();
void Close_locational_read();

// The four-point area ahead of one end of a straight record or chain (its start when
// atStart): from 10 pixels behind the end, 20 wide, to 4/5 of distance ahead, 2/5 of
// distance wide. Writes 4 points and (-1, -1); count 4.
void Search_area_ahead(const VrRecord* record, int atStart, VrIPoint* polygon, short* count,
                       short distance);
// The square of half-side r about (x, y); 4 points and (-1, -1); count 4.
void Search_square(std::uint16_t x, std::uint16_t y, VrIPoint* polygon, short* count, short r);
// The band along an arc's circle beyond one of its ends (its start when atStart),
// about distance - 10 pixels of arc long, half-width growing from 10 to 30. Writes
// 2B + 2 points (B at most 12) without an end marker; returns and stores that count.
short Search_area_along_arc(const VrRecord* arc, int atStart, VrIPoint* polygon, short* count,
                            short distance);

// 1 inside, 0 outside, -1 on the boundary (edge or vertex). The polygon is read only.
int Point_in_polygon(std::int32_t x, std::int32_t y, const VrIPoint* polygon, int count,
                     int orientation);
// The part of the polygon inside the window [wx1, wx2] x [wy1, wy2], same orientation;
// empty when the polygon misses the window. Returns the point count of `out`.
int Clip_polygon_to_window(const VrIPoint* polygon, int count, std::int32_t wx1, std::int32_t wy1,
                           std::int32_t wx2, std::int32_t wy2, std::vector<VrIPoint>& out);

// Visit generation counter (test hooks): reads with visitOnce start a new generation.
std::uint16_t vrGetVisitGeneration();
void vrSetVisitGeneration(std::uint16_t generation);
