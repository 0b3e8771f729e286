/*
 * Computes the bounding box of a point array by widening from the first point; null or empty input
 * leaves the output unchanged.
 */
#include "geometry/point.h"

void GetPointsBounds(int count, const CDPoint* pts, CDRect* out) {
    if (!out || count < 1 || !pts) return;
    out->SetPoint(pts[0]);
    for (int i = 1; i < count; ++i) {
        if (pts[i].x < out->x1) out->x1 = pts[i].x;
        if (pts[i].y < out->y1) out->y1 = pts[i].y;
        if (pts[i].x > out->x2) out->x2 = pts[i].x;
        if (pts[i].y > out->y2) out->y2 = pts[i].y;
    }
}
