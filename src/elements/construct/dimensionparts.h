#pragma once
// The parts of a dimension: from the points a user picked, the kind and the dimension
// style, the plain lines, arcs, circles and the one text a dimension is made of, in the
// order they go into the list. Nothing here asks the user or touches a drawing: the value
// the text shows is measured here, the text itself is handed in.
#include <functional>
#include <memory>
#include <vector>

#include "elements/element.h"
#include "geometry/point.h"
#include "platform/cstring.h"

struct CDimensionStyle;
class CVecArc;
class CVecText;

// The shape codes of the dimension kinds.
enum : int {
    kDimHorizontal = 0,
    kDimRadius = 1,
    kDimDiameter = 2,
    kDimLeader = 3,
    kDimBalloon = 4,
    kDimVertical = 5,
    kDimAligned = 6,
    kDimAngle = 7,
    kDimArcLength = 8,
    kDimMarker = 9,
    kDimChamfer = 10,
};

// What a dimension is built from. Which points a kind reads:
//   horizontal, vertical, aligned: first, second (measured), place (the dimension line);
//   radius, diameter: centre, radius, place (the direction of the dimension line);
//   arc length: centre, radius (the picked circle's), first, second on it, place;
//   angle: centre (the vertex), first, second (on the rays), place (the arc's radius and side);
//   leader: first (the start), second (the bend), place (the end, under the text);
//   balloon: first (the start), place (the balloon's centre); marker: place;
//   chamfer: lineStart, lineEnd (the chamfer's line), place.
struct CDimensionInput {
    int kind = kDimHorizontal;
    CDPoint first, second, place;
    CDPoint centre;
    double radius = 0;
    CDPoint lineStart, lineEnd;
};

// The text of a dimension: its string (empty: no text element), font index and character
// height. fit, when given, sets the text's width as drawn once its string, font, height
// and direction are in; without it (or where it leaves the width) the width is half the
// height a byte.
struct CDimensionText {
    CString text;
    int font = 0;
    double height = 0;
    std::function<void(CVecText&)> fit;
};

// A dimension's elements and what its undo needs: how many elements a full dimension of
// the shape has that this one leaves out, and the shape index of the undo code (0 linear,
// angle and arc length, 1 radius and chamfer, 2 diameter, 3 leader, 4 balloon and marker).
struct CDimensionParts {
    std::vector<std::unique_ptr<CVecElement>> items;
    int omitted = 0;
    int shape = 0;
};

// The measured value of the dimension: a length in drawing millimetres (a chamfer's as its
// size C, the leg times the square root of two), an angle in radians; 0 for the leader,
// balloon and marker, which measure nothing. FALSE when the points give no dimension (a
// chamfer's line of no length).
bool MeasureDimension(const CDimensionInput& in, double* value);

// The dimension's parts; FALSE with nothing built where MeasureDimension fails.
bool BuildDimension(const CDimensionInput& in, const CDimensionStyle& style,
                    const CDimensionText& text, CDimensionParts* out);

// ---- the constructions the rubber band shares ------------------------------------------------

// An aligned dimension's measured point p0, the dimension line's ends and the measured
// point p1, the dimension line passing through place parallel to p0-p1.
void AlignedDimensionPoints(const CDPoint& p0, const CDPoint& p1, const CDPoint& place,
                            CDPoint out[4]);
// The two rays of an angle dimension in arc order (start ray first): the vertex c, the
// points a and b on the rays, and the place that says which side is dimensioned.
void AngleDimensionRays(const CDPoint& c, CDPoint* a, CDPoint* b, const CDPoint& place);
// The arc-length construction from the measured points p0, p1 on the circle about c and
// the place p2 on the dimension circle: B, the extension lines' ends on the dimension
// circle, A. A is p1 and B p0 unless swapped, which tells that the arc runs the other way
// round (A = p0, B = p1).
void ArcLengthDimensionPoints(const CDPoint& p0, const CDPoint& p1, const CDPoint& p2,
                              const CDPoint& c, CDPoint out[4], bool* swapped);
// The arc about c of radius r from s to e, as a dimension's arc and its band take it.
std::unique_ptr<CVecArc> DimensionArc(const CDPoint& c, double r, const CDPoint& s,
                                      const CDPoint& e);
// a or b, whichever lies nearer ref (farther with `farther`); a on equal distances.
CDPoint PickNearerOrFarther(const CDPoint& ref, const CDPoint& a, const CDPoint& b, int farther);
