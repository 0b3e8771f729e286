#pragma once
// The edge image of a bilevel image: its black pixels that have a white neighbour to the
// left, right, above or below. Worked out tile by tile with word operations, so that
// white tiles and the inside of black areas cost next to nothing.
#include "rastkit/rastkit.h"

// Writes the edge image of `source` into `destination` (cleared first; same size as the
// source). The image border is not an edge: a pixel outside the image counts as black,
// on every side and whether or not the border falls on a tile border.
// 1 done; 0 when an image is missing or the sizes differ (nothing changed), or when
// memory for a destination tile ran out: then EdgeRestore has run.
int EdgeTPicture(rastImage raster, rastImage source, rastImage destination);

// The clean-up after a failure for memory: the source's black pixels go back into the
// raster, then the source and the destination are cleared.
void EdgeRestore(rastImage raster, rastImage source, rastImage destination);
