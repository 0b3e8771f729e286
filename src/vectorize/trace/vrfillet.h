#pragma once
// Fillets within one chain piece: two straight stretches joined by a round. The
// partition cuts a chain where its vertices stray furthest from a chord, not where a
// round leaves its straight sides, so a small round's pixels go partly to the lines on
// either side (and it comes back as a chord or as nothing), and a larger one keeps only
// its middle, whose own circle then misses the round's radius and sweep. Here the round
// tangent to both lines that follows the pixels best is found, and it replaces what
// lies between the two lines when it follows them clearly better than a sharp corner.
#include <cstdint>
#include <vector>

#include "vectorize/trace/vrchain.h"

// The vertices of one piece: `n` of them in arrays of room `capacity`. Segments, their
// breakpoints (vertex indexes, the last one followed by -1) and fit records are those
// of the fitted piece; where a fillet is found they are rebuilt, with vertices inserted
// where the round meets its lines. `average` is the piece's width in fifths of a pixel.
void Round_fillets(std::uint16_t* vx, std::uint16_t* vy, int& n, int capacity, int average,
                   std::vector<VrSegment>& segments, std::vector<std::int16_t>& breaks,
                   std::vector<VrFitRecord*>& fits);
