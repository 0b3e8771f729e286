#pragma once
// The small X the editing tools put on every vertex of the element they hold: four strokes
// from the vertex toward the corners of a square of half size 3 pixels, in the dotted pen
// given.
#include "geometry/point.h"
#include "platform/dc.h"

class CDrawCtx;

void DrawVertexMarks(CDrawCtx* ctx, const CPen& dotted, const CDPoint* pts, int count);
