#pragma once
// Centre location and connection: marks the ridge pixels of an object's distance map
// (bit 15 of the distance value), closes the gaps between the marks, and reduces the
// distance map to the centre line.
#include <cstdint>

#include "vectorize/frontend/vrframcr.h"

constexpr std::uint16_t VR_CENTRE_MARK = 0x8000;
constexpr int VR_CENTRE_TABLE_WORDS = 821;
constexpr int VR_CENTRE_PATTERNS = 6561;

// The ridge table: bit (7 - i % 8) of word i / 8 is set when neighbour pattern i marks a
// centre pixel. A pattern is the sum over the neighbours E, NE, N, NW, W, SW, S, SE
// (k = 0 .. 7) of 3^k times 0 (pixel higher), 1 (equal) or 2 (lower than the neighbour).
extern const std::uint16_t kVrCentreTable[VR_CENTRE_TABLE_WORDS];
inline bool vrCentreTableBit(int pattern) {
    return (kVrCentreTable[pattern >> 3] >> (7 - (pattern & 7))) & 1;
}

VrWorkRecord* VrCenterLocate(VrWorkRecord* record);
// Afterwards a run's values are non-zero exactly at its centre-line pixels; runs without
// any have no values.
VrWorkRecord* vrConnect(VrWorkRecord* record);
