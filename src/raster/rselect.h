#pragma once
// Selection routines of the raster engine: they find raster objects in a source image and
// put them, black, into a destination image of the same size. The rast... routines check
// their arguments like every kit routine, truncate the caller's doubles to pixels and call
// one engine; 1 is success, 0 failure or nothing found (the kit's last error tells the two
// apart: it is set only for a failure).
#include <cstdint>

#include "rastkit/rastkit.h"

// Integer window, inclusive.
struct IntWindow {
    int xmin;
    int ymin;
    int xmax;
    int ymax;
};

struct IntPoint {
    int x;
    int y;
};

int rastSelectObject(rastImage source, rastImage destination, const G_POINT* point,
                     const G_EXTENTS* window, rastGC gc);
int rastSelectSegment(rastImage source, rastImage destination, const G_POINT* point,
                      const G_EXTENTS* window);
int rastSelectObjectPoints(rastImage source, rastImage destination, const G_PGON* points,
                           const G_EXTENTS* window, rastGC gc);
int rastSelectObjectPolyLines(rastImage source, rastImage destination, const G_PGON* polyline,
                              const G_EXTENTS* window, rastGC gc);
int rastSelectWindowObjects(rastImage source, rastImage destination, const G_EXTENTS* window,
                            int colour, double lower, double upper, int outside);
int rastSelectLine(rastImage source, rastImage destination, const G_LINE* line, int type,
                   int closing, int width, G_LINE* result, double* resultWidth);
int rastSelectCircle(rastImage source, rastImage destination, const G_CIRC* circle, int closing,
                     int width, G_CIRC* result, double* resultWidth);
int rastSelectArc(rastImage source, rastImage destination, const G_ARC* arc, int type, int closing,
                  int width, G_ARC* result, double* resultWidth);
int rastSelectSpeckles(rastImage source, rastImage destination, const G_EXTENTS* window, rastGC gc,
                       double size);

// Engines, on integer geometry.
// Seed pick: the 8-connected objects of `colour` under the seeds move from the source into
// the destination (added to what it holds). 0 only when memory ran out.
int SelectObjectTPicture(TPicture* source, TPicture* destination, const IntWindow& window,
                         int colour, const IntPoint* seeds, int count);
// Polyline pick: every object the open polyline touches; the destination holds exactly the
// picked pixels afterwards. 1 when something was picked.
int SelectPolyLineObjectsTPicture(TPicture* source, TPicture* destination, IntWindow window,
                                  int colour, const IntPoint* vertices, int count);
// Segment pick: the stroke through the point without what crosses or branches off it,
// added to the destination; the source is only read.
int SelectSegmentTPicture(TPicture* source, TPicture* destination, const IntWindow& window,
                          IntPoint point);
int SelectSpecklesTPicture(TPicture* source, TPicture* destination, const IntWindow& window,
                           int colour, int size);
int SelectWindowObjectsTPicture(TPicture* source, TPicture* destination, const IntWindow& window,
                                int colour, int lower, int upper, int outside);
// Line, circle and arc selection: `work` must be blank; on success it holds exactly the
// selected stroke, on failure it is blank again. The image is only read.
int SelectLineTPicture(TPicture* image, TPicture* work, int x1, int y1, int x2, int y2, int type,
                       int closing, int width, int* ox1, int* oy1, int* ox2, int* oy2, int* owidth);
int SelectCircleTPicture(TPicture* image, TPicture* work, int cx, int cy, int radius, int closing,
                         int width, int* ocx, int* ocy, int* oradius, int* owidth);
// Three points on the arc (start, middle, end) in, three points on the found arc out.
int SelectArcTPicture(TPicture* image, TPicture* work, const IntPoint in[3], int type, int closing,
                      int width, IntPoint out[3], int* owidth);

// The circle through three points; 0 when they are collinear.
int CircleThroughThreePoints(const IntPoint& a, const IntPoint& b, const IntPoint& c, double* cx,
                             double* cy, double* r);
// Rounded integer square root.
std::int64_t isqrt_round(std::int64_t v);
