#pragma once
// Which end of a candidate record would touch an arc chain and which would become the
// chain's new end, and whether the record continues the chain beyond that end at all.
// Straight records are judged by distance and one side test, arc records by the sector
// of the chain's circle their end points fall into. Integer pixel geometry about the
// chain's centre.
#include <cstdint>

#include "vectorize/core/vrstruct.h"
#include "vectorize/deseg/vrtree.h"

struct ArcChain;

// The side of a chain being extended.
constexpr int ARC_END_SIDE = 0;
constexpr int ARC_START_SIDE = 1;

// 1 when R may continue the chain at that side; N (the end touching the chain) and F
// (the chain's new end) are set then. Types 1, 2, 5 (straight) and 3, 8 (arcs); any
// other type is an internal error (code 62).
int Get_near_and_far_points(const ArcChain* chain, const VrRecord* R, int side, VrIPoint* N,
                            VrIPoint* F);

// Near is A and far is B unless B is strictly nearer to P.
void Order_by_distance(VrIPoint P, VrIPoint A, VrIPoint B, VrIPoint* nearEnd, VrIPoint* farEnd);

// The number (0 .. 2) of R's end points beyond the chain's end at that side, and those
// points, R's start point first.
int Ends_beyond_chain_end(const ArcChain* chain, int side, const VrRecord* R, VrIPoint points[2]);

// The crossings of R's arc with the line through P and Q that lie within R's arc, in
// the order found (at most two); the answer is their number.
int arc_intersect_points_line(const VrRecord* R, VrIPoint P, VrIPoint Q, VrIPoint points[2]);
