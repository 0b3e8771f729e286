#pragma once
// Map polylines through junctions: records that continue each other through their
// junctions are chained into polyline records (type 9), cut where the width class
// changes, so that a contour comes out as one point list.
#include <cstdint>

#include "vectorize/core/vrstruct.h"

constexpr int VR_POLY_CHAIN_MAX = 100;

// Seeds are the unmarked records of `seedType` whose weight is at least
// `minSeedElongation` widths; a chain grows at both ends through the current object's
// junctions into records of `joinMask`, at each junction into the straightest record
// that chooses the chain back (any record at a junction of two). Angles are folded
// angle codes. Only the junction topology is followed (distance 0).
void Build_map_polylines(std::int16_t minSeedElongation, std::int32_t angleLimit,
                         std::int32_t tieLimit, std::uint16_t seedType, std::uint16_t joinMask);

// Makes one polyline of members[0..n-1] (flags: 1 when the polyline runs through the
// member from its start) from junction `start` to `end` in the current object. A
// member that is a polyline is spliced in whole and its record deleted, and taken out
// of the current spatial tree when there is one.
VrRecord* Make_polyline(VrRecord* const* members, const std::uint8_t* flags, int n, VrRecord* start,
                        VrRecord* end);
