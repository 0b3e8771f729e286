#pragma once
// Width classes of map mode: links whose measured widths fall into different classes
// do not belong to one line.
#include <cstdint>

#include "vectorize/core/vrstruct.h"

// Copies the classes (whole pixels, ascending, no repeats) up to the first 255, at most
// eight.
void Set_snap_values(const std::uint8_t* values);
// The class nearest w (a tie goes to the larger class).
std::uint8_t snap_val(std::uint16_t w);
// 1 when b directly follows a in the table.
int Adjacent_snap_values(std::uint16_t a, std::uint16_t b);
// 1 when the two records lie in different width classes. Widths below one pixel count
// as one pixel.
int Width_classes_differ(const VrRecord* a, const VrRecord* b, int flag);
// 1 when r bridges two forks: a stub (shorter than 5 points or 1.5 widths) between two
// three-way junctions whose other links spread beyond its ends (width left as it was),
// or a link whose two partners at each end leave it backwards and meet at an angle its
// length allows (width = the wider pair's summed widths in pixels).
int Forked_link_width(const VrRecord* r, std::uint16_t* width);
