#pragma once
// Raster snap: where a point placed near the raster should snap to. End points,
// junctions and points on the lines, arcs and circles of the drawing come from the CAD
// vectorizer run on a small window round the point; the nearest black/white border
// point comes from the window's pixels.
#include <cstdint>

#include "rastkit/rastkit.h"

enum : int {
    SNAP_END_POINT = 1,
    SNAP_JUNCTION = 2,
    SNAP_ON_ELEMENT = 4,
    SNAP_BORDER = 8,
};

// Searches the window of `raster` and `selection` (either may be null) round `source`
// (half side `aperture`) for the nearest candidate of the wanted kinds within
// `tolerance`. 0 with the point and its kind; 7 when the window misses the image or
// nothing was found; 27 when memory ran out. Nothing is changed either way.
int rastSnapPoint(rastImage raster, rastImage selection, const G_POINT* source, double aperture,
                  double tolerance, int mode, G_POINT* target, std::uint32_t* type);
