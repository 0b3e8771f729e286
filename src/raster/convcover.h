#pragma once
// Which pixels a conversion's elements cover. Erasing the whole of an object because one
// record lies on it lost whatever of it no element stands for (a solid arrowhead or mark
// at the end of a line, a filled disc on one): only the pixels the elements cover go,
// the rest stays raster.
//
// A stroke drawn at its width never matches the scanned edge to the pixel, and at a
// corner the two strokes' ends leave the corner's outer pixels just beyond either stroke:
// a stroke covers somewhat more than half its width on either side (CoverRadius), so that
// no speck of raster is left along the strokes. A pixel is taken at its index, where the
// run places the centre lines of the strokes it finds.
#include <vector>

#include "rastkit/rastkit.h"

namespace reditimpl {

// A straight piece of a stroke, in pixels, and how far from it a pixel counts as covered.
struct CoverPiece {
    float x1, y1, x2, y2, radius;
};

// How far from its centre line a stroke of `width` pixels covers: half its width, and a
// quarter of its width beyond that (the corner of two strokes' ends reaches 0.71 of the
// width from the junction), at least 1.5 pixels (a scanned edge's own roughness).
double CoverRadius(double width);

// The pieces of an arc about (cx, cy) of radius r from angle `from` over `sweep` (page
// angles, counter-clockwise, y downwards), each chord within an eighth of a pixel of the
// arc.
void ArcPieces(double cx, double cy, double r, double from, double sweep, float radius,
               std::vector<CoverPiece>& out);

// Moves the pixels of `erased` no piece covers into `left` (blank, of its size); `erased`
// keeps the covered ones. False when memory ran out: then `left` holds nothing more and
// `erased` is as it was.
bool MoveUncovered(const std::vector<CoverPiece>& pieces, TPicture* erased, TPicture* left,
                   int threads);

}  // namespace reditimpl
