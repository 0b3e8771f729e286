#pragma once
// Plane geometry on millimetre doubles: vector arithmetic, distances, projections,
// angles and rotations. Angles are radians from +x towards +y (y grows downwards on
// the page); angles produced here lie in [0, 2 pi). No function keeps state.
#include "geometry/point.h"

// The shared angle constants.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kPiDiv18 = kPi / 18.0;    // 10 degrees
inline constexpr double kPiDiv360 = kPi / 360.0;  // half a degree
inline constexpr double kPiDiv4 = kPi / 4.0;      // 45 degrees
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;

// ---- vector arithmetic (each returns its output) ----
CDPoint* VecAdd(CDPoint* out, const CDPoint& a, const CDPoint& b);
CDPoint* VecSub(CDPoint* out, const CDPoint& a, const CDPoint& b);
CDPoint* VecScale(CDPoint* out, const CDPoint& v, double k);
double DotProduct(double ax, double ay, double bx, double by);
double CrossProduct(double ax, double ay, double bx, double by);
// Exactly 0 when both components are below 1e-200 in magnitude.
double VecLength(double x, double y);
// (1, 0) when the vector is shorter than 1e-200.
CDPoint* UnitVector(CDPoint* out, const CDPoint& v);
CDPoint* UnitDirection(CDPoint* out, const CDPoint& p1, const CDPoint& p2);
void SwapPoints(CDPoint* a, CDPoint* b);

// ---- comparisons and distances ----
BOOL PointsEqual(const CDPoint& a, const CDPoint& b);  // both differences < 1e-10
BOOL PointsNear(const CDPoint& a, const CDPoint& b);   // both differences < 1e-6
double PointDistance(double x1, double y1, double x2, double y2);
double PointDistance(const CDPoint& a, const CDPoint& b);
double PointDistanceH(const CDPoint& a, const CDPoint& b);
double PointDistance2(const CDPoint& a, const CDPoint& b);
// Squared distance from p to segment a-b into *out; 0 (nothing written) for a
// segment whose squared length is <= 1e-200, else 1.
int PointSegmentDistance2(const CDPoint& p, const CDPoint& a, const CDPoint& b, double* out);
// Distance from p to segment p1-p2; the nearest point of the segment into *nearest
// (may be NULL).
double PointSegmentDistance(const CDPoint& p1, const CDPoint& p2, const CDPoint& p,
                            CDPoint* nearest);
// Distance from p to the infinite line p1-p2; the perpendicular foot into *foot (may be NULL).
double PointLineDistance(const CDPoint& p1, const CDPoint& p2, const CDPoint& p, CDPoint* foot);
// Nearest segment of a polyline of n points laid out stride bytes apart starting at
// pts. Segment i runs from vertex i to i + 1; with closed, segment n - 1 closes the
// figure. Returns 0 when no segment had a length, else 1 with *segment and *dist2.
int NearestPolylineSegment(int n, const CDPoint* pts, int stride, const CDPoint& p, int* segment,
                           double* dist2, BOOL closed);
// Index of the point nearest p (lowest index on ties); count >= 1. dist2 may be NULL.
int NearestVertexIndex(const CDPoint& p, int count, const CDPoint* pts, double* dist2);

// ---- projections and constructed points ----
// t of the projection of (x, y) on a-b: 0 at a, 1 at b; 0 for a == b. Returns t and
// stores it in *t when t is not NULL.
double ProjectionParam(const CDPoint& a, const CDPoint& b, double x, double y, double* t);
// u is a unit vector; returns t = (p - o) . u, out = o + t u; *t stored when not NULL.
double ProjectOnUnitLine(const CDPoint& o, const CDPoint& u, const CDPoint& p, CDPoint* out,
                         double* t);
int PerpendicularFoot(const CDPoint& p, const CDPoint& a, const CDPoint& b, CDPoint* out);
int PointAtDistance(const CDPoint& target, const CDPoint& origin, double d, CDPoint* out);
// The point at distance d from p1 towards p2 (beyond p2 when d > |p1 - p2|); returns
// its distance from p2.
double PointToward(const CDPoint& p1, const CDPoint& p2, double d, CDPoint* out);
// b + d / |b - a| * (b.y - a.y, -(b.x - a.x)); a and b must differ.
CDPoint* OffsetPerpendicular(const CDPoint& a, const CDPoint& b, double d, CDPoint* out);
// base + d * (-(b.y - a.y), b.x - a.x) / |b - a|; direction (0, 1) for a degenerate a-b.
CDPoint* OffsetLeft(const CDPoint& a, const CDPoint& b, const CDPoint& base, double d,
                    CDPoint* out);
int EllipseRadialPoint(const CDPoint& p, const CDPoint& centre, double a, double b, double angle,
                       CDPoint* out);
int ProjectToEllipse(CDPoint* p, const CDPoint& centre, double a, double b, double angle);
// s, c: sine and cosine of the ellipse's rotation.
CDPoint* ToEllipseFrame(const CDPoint& p, CDPoint* out, const CDPoint& centre, double s, double c);
CDPoint* FromEllipseFrame(const CDPoint& v, CDPoint* out, const CDPoint& centre, double s,
                          double c);

// ---- angles and rotation ----
// Direction of (x1, y1) -> (x2, y2) in [0, 2 pi); a zero vector gives pi/2.
double AngleOfLine(double x1, double y1, double x2, double y2);
inline double AngleOfLine(const CDPoint& from, const CDPoint& to) {
    return AngleOfLine(from.x, from.y, to.x, to.y);
}
// Counter-clockwise sweep in (0, 2 pi]; equal directions give 2 pi.
double ArcSweepAngle(const CDPoint& centre, const CDPoint& start, const CDPoint& end);
// Quarter turns (+-pi/2 within 1e-10) are exact.
CDPoint* RotateVector(CDPoint* out, double x, double y, double angle);
CDPoint* RotateCS(double x, double y, CDPoint* out, double s, double c);
CDPoint* RotatePointAbout(CDPoint* out, double cx, double cy, double x, double y, double angle);
// Results truncated towards zero.
void RotateIntPoint(int cx, int cy, int x, int y, int* outX, int* outY, double angle);
// target + RotateVector((p - origin) * scale, angle); scale applied only when >= 1e-12.
CDPoint* PlacePoint(CDPoint* out, const CDPoint& p, const CDPoint& origin, const CDPoint& target,
                    double scale, double angle);
