#pragma once
// The steps every element's Draw shares.
#include "geometry/point.h"
#include "platform/dc.h"

class CDrawCtx;
class CVecElement;

// Lines, arcs, circles, arrows, polylines and texts draw nothing into the raster bands
// of a banded print.
bool SkipInRasterBand(const CDrawCtx* ctx);
// trunc(width of the class in mm * scale + 0.5).
int DeviceLineWidth(const CDrawCtx* ctx, int widthClass);
// The element's colour into the pen cache, unless exporting.
void BeginElementColor(CDrawCtx* ctx, const CVecElement& e);
// Back to the default colour unless the element is selected or exporting.
void EndElementColor(CDrawCtx* ctx, const CVecElement& e);
// A document point carried by the drag preview, on the device.
POINT PreviewDevicePoint(const CDrawCtx* ctx, const CDPoint& p);
// The device context's clip box grown by a pixel, for the clipping of strokes.
RECT StrokeClipBox(const CDC* dc);
