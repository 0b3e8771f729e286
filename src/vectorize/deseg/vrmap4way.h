#pragma once
// Four-way junctions of map mode: where two contour lines cross, decide which records
// continue each other straight through the junction and write it into their start and
// end continuations, which the topological polyline passes then follow. Two three-way
// forks joined by a short bridge are first collapsed into one four-way junction.
#include <cstdint>

#include "vectorize/core/vrstruct.h"

// Over the current object chain; candidates of the type mask; folded angle codes.
void Map_four_way_junctions(std::uint16_t typeMask, std::int32_t angleLimit, std::int32_t tieLimit);

// Collapses every link of the current object chain that bridges two three-way forks,
// making one four-way junction of the two.
void Collapse_fork_bridges();

// Collapses every link of no length between two junctions, merging the junctions: the
// junction processing leaves them where it moved the ends of crossing records apart.
void Collapse_zero_links();

// The record that continues R (whose end at J is its start when s is 1) straight across
// a four-way junction J: 1 with *out and its flag, else 0.
int Straight_opposite(VrRecord* J, const VrRecord* R, int s, VrRecord** out, int* outFlag);
