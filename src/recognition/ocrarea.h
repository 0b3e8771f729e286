#pragma once
// The area of a raster selection that a recognition reads, and its work image.
#include "platform/dc.h"
#include "rastkit/rastkit.h"

// The window around selection bounds (minimum x, minimum y, maximum x, maximum y, pixels):
// widened by a tenth of the width left and right and of the height above and below, or
// with square the longer side's tenth along it and as much across as makes the window
// 1.1 times the longer side; clipped to a raster of width x height; in whole pixels, the
// right and bottom edges included.
RECT OcrSelectionArea(const double bounds[4], double width, double height, bool square);

// Writes the area of the selection image to path as a 1-bit TIFF; 0 when the file
// cannot be made or written.
int OcrWriteWorkImage(rastImage selection, const RECT& area, const char* path);
