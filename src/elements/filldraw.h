#pragma once
// The helpers of the fill patterns, shared with the hatching tool's preview.
#include "geometry/point.h"
#include "platform/dc.h"

class CDrawCtx;

// Mode 1: the colour tinted toward the background by percent; mode 0: the sum of both
// scaled by percent (50: their average). Channels truncated to 8 bits.
COLORREF BlendColour(COLORREF background, COLORREF colour, double percent, int mode);
void PointsBounds(int count, const CDPoint* pts, CDRect* out);
// Top, bottom, left and right side of the box, each as two points.
void RectEdges(const CDRect& r, CDPoint out[4][2]);
// Where the infinite line through p and q meets the four side lines; the count.
int LineRectIntersections(const CDPoint& p, const CDPoint& q, const CDRect& r, CDPoint out[4]);
BOOL IsOnRectEdge(const CDPoint& p, const CDRect& r);
// Drops every point closer than 1e-6 to the one kept before it; the new count.
int RemoveCoincidentPoints(int count, CDPoint* pts);
// Width and height of the smallest box turned to the direction that holds the box.
void RotatedExtent(const CDRect& r, const CDPoint& dir, double* width, double* height);
// Strokes the pattern of a kind over the bounds with the selected pen; pts are the
// boundary the graded patterns start from.
void RunHatchPattern(CDrawCtx* ctx, const CDRect& bounds, int kind, const double* block,
                     const CDPoint* pts, int count);

