#pragma once
// Map polylines through junctions: records that continue each other through their
// junctions are chained into polyline records (type 9), cut where the width class
// changes, so that a contour comes out as one point list.
//
// The passes run over the finished junctions (extended records): end points are in
// 1/1024 pixel there, curve points and widths stay in pixels and fifths of a pixel.
#include <cstdint>
#include <vector>

#include "vectorize/core/vrstruct.h"

struct VrTree;

constexpr int VR_POLY_CHAIN_MAX = 100;

// Seeds are the unmarked records of `seedType` whose weight is at least
// `minSeedElongation` widths; a chain grows at both ends into records of `joinMask`, at
// each junction into the straightest record that chooses the chain back (any record at
// a junction of two). With distance 0 it follows the junctions (and the continuations
// of the four-way pairing); with a distance above 0 it goes from a free end to a free
// end found through the current spatial tree, bridging with gap records. Angles are
// folded angle codes.
void Build_map_polylines(std::int16_t distance, std::int16_t minSeedElongation,
                         std::int32_t angleLimit, std::int32_t tieLimit, std::uint16_t seedType,
                         std::uint16_t joinMask);

// The record that continues C (whose end at J is its start when c is 1) through J,
// skipping the records of `chain`: 1 with *R and its flag *F (1 when R's start is at J),
// else 2.
int Find_polyline_extension(VrRecord* J, VrRecord* C, int c, const std::vector<VrRecord*>& chain,
                            int distance, std::int32_t angleLimit, std::int32_t tieLimit,
                            VrRecord** R, int* F);

// Makes one polyline of members[0..n-1] (flags: 1 when the polyline runs through the
// member from its start) from junction `start` to `end` in the current object. A
// member that is a polyline is spliced in whole and its record deleted, and taken out
// of the current spatial tree when there is one. Where two members do not touch they
// are bridged: by a gap record (distance above 0) or a crossover at their junction.
VrRecord* Make_polyline(VrRecord* const* members, const std::uint8_t* flags, int n, VrRecord* start,
                        VrRecord* end, int distance = 0);

// The map spatial tree of the polyline pass: records of the mask filed under the pixel
// cells of their end points, whatever their coordinate form.
VrTree* vrMapBuildPolylineTree(int x1, int y1, int x2, int y2, std::uint16_t mask);
