#pragma once
// Line-type stroking and curve approximation. Every element is stroked with the solid
// pen of its device width through MoveTo and LineTo; a line type is produced by walking
// its dash values along the device geometry (even entries drawn, odd entries skipped).
// Curves become device point lists whose angle step depends on their size and on the
// kind of device, and are walked the same way.
#include <vector>

#include "geometry/point.h"
#include "platform/dc.h"

class CDrawCtx;

// The dash value in mm of entry of a line type (types 0..4, entries 0..5; anything
// outside reads entry 0 of type 0). A value that would not move the walk forward reads
// as the smallest positive step, so a damaged table can never stall a stroke.
double GetLineTypeDash(int lineType, int entry);
// The walk's next entry after entry for a line type.
int NextDashEntry(int lineType, int entry);

// One segment with the line type, the pattern starting afresh at (x1, y1).
void DrawDashedSegment(CDrawCtx* ctx, CDC* dc, int lineType, int x1, int y1, int x2, int y2);
// A device polyline with the pattern running on across its vertices; segments wholly
// outside the clip box only move the pen but keep the phase.
void DrawPatternPolyline(CDrawCtx* ctx, CDC* dc, int lineType, const CDPoint* pts, int count);

// Angle step in radians of a curve of the given radius (device units on displays).
double ArcStep(CDrawCtx* ctx, CDC* dc, double radius);
// Points of the circular arc from start to end (increasing angle from +x toward +y);
// equal directions give the whole circle. Returns the count.
int ArcDevicePoints(CDrawCtx* ctx, CDC* dc, const CDPoint& centre, const CDPoint& start,
                    const CDPoint& end, double radius, std::vector<CDPoint>* out);
// Strokes the arc of the circle inscribed in box (its width decides the radius) from
// (x1, y1) to (x2, y2); nothing for a radius above 65535.
void DrawArcDevice(CDrawCtx* ctx, CDC* dc, int lineType, const RECT& box, int x1, int y1, int x2,
                   int y2);
// Points of the elliptic arc from start toward decreasing parameter to end.
int EArcDevicePoints(CDrawCtx* ctx, CDC* dc, const CDPoint& centre, const CDPoint& start,
                     const CDPoint& end, double a, double b, double rotation, double radius,
                     std::vector<CDPoint>* out);
void DrawEArcDevice(CDrawCtx* ctx, CDC* dc, int lineType, int cx, int cy, int xs, int ys, int xe,
                    int ye, double a, double b, double rotation);

// The angle whose chord deviates 0.001 mm from a circle of the radius (mm), at most pi/4.
double ArcStepAngle(double radius);
// As ArcDevicePoints and EArcDevicePoints in any coordinates with the caller's step; a
// step below 0.00001 is replaced by ArcStep of the radius.
int ArcToPoints(CDrawCtx* ctx, CDC* dc, const CDPoint& centre, const CDPoint& start,
                const CDPoint& end, double radius, double step, std::vector<CDPoint>* out);
int EArcToPoints(CDrawCtx* ctx, CDC* dc, const CDPoint& centre, const CDPoint& start,
                 const CDPoint& end, double a, double b, double rotation, double step,
                 std::vector<CDPoint>* out);

// trunc(v + 0.5), the rounding of device points in the strokes.
inline LONG RoundDevice(double v) { return static_cast<LONG>(v + 0.5); }
