#pragma once
// Text extraction: the characters of a drawing inside a rectangle or in a band along a
// line, apart from its line work. Objects between the character sizes are candidates;
// the rest of the region is vectorized, and every long line, large arc and large circle
// found there is line work; what remains of the medium objects once the line work is
// gone joins the candidates; candidates cut by the region's outline are dropped.
//
// The region's pixels leave the raster R first; on success the text is in W1, W2 and S
// and no longer in R, everything else is back in R. W1 and W2 must be white on entry.
// The graphics context is used for drawing and given back as it was.
// Status: 0 done (also for an empty region), 7 failure, 27 out of memory.
#include <cstdint>

#include "rastkit/rastkit.h"

int SelectTextWindow(G_EXTENTS* window, std::uint32_t* minSize, std::uint32_t* maxSize, rastGC gc,
                     rastImage R, rastImage W1, rastImage W2, rastImage S);
int SelectTextLine(const G_LINE* line, std::uint32_t* minSize, std::uint32_t* maxSize, rastGC gc,
                   rastImage R, rastImage W1, rastImage W2, rastImage S);
// The common part, for a region already taken out of R into W1.
int ExtractTextObjects(const G_EXTENTS* window, double minSize, double maxSize,
                       const G_PGON* outline, rastGC gc, rastImage R, rastImage W1, rastImage W2,
                       rastImage S);
