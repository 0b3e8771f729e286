#pragma once
// Plane geometry on doubles for the raster engine: points, segments, circles and arcs,
// with one absolute tolerance (1e-8) for every comparison. Angles are radians from
// atan2(dy, dx), kept in [0, 2 pi). The snap measures its candidates with these and the
// warp's triangulation takes its circle through three points from here.
#include "rastkit/geom.h"

inline constexpr double kGeomTolerance = 1e-8;

double Normalize_angle(double angle);
// a mirrored about b.
double Reflect_angle(double a, double b);
double Angle_from_center(const G_POINT* centre, const G_POINT* point);
// 1 when x lies on the circular interval lo .. hi, ends included.
int Angle_between(double lo, double hi, double x);
// The same interval with both ends left out.
int Angle_strictly_between(double lo, double hi, double x);
int Angle_in_arc(const G_ARC* arc, double angle);
// Of a and b the one nearer c (the distances taken as plain angle differences); a on a tie.
double Nearer_angle(double a, double b, double c);
// 0 when the angle lies on the arc; otherwise it becomes the nearer end angle, and the
// result says which: 1 the start, 2 the end.
int Clamp_angle_to_arc(const G_ARC* arc, double* angle);
void Point_at_angle(const G_POINT* centre, double radius, double angle, G_POINT* out);
void Arc_end_points(const G_ARC* arc, G_POINT* first, G_POINT* second);
// The point halfway along the arc's sweep.
void Arc_midpoint(const G_ARC* arc, G_POINT* out);
void Midpoint(const G_POINT* a, const G_POINT* b, G_POINT* out);
int Point_on_circle(const G_CIRC* circle, const G_POINT* point);
int Point_on_arc(const G_ARC* arc, const G_POINT* point);
int Point_on_segment(const G_LINE* segment, const G_POINT* point);
// 1 on the circle, 2 inside, 3 outside.
int Point_vs_circle(const G_CIRC* circle, const G_POINT* point);
// 1 on the line, 2 on the positive side, 3 on the negative side.
int Side_of_line(const G_LINE* segment, const G_POINT* point);
// The side of the line through the segment by its slope form y = m x + t, without a
// tolerance: 1 exactly on it, 2 above (v > 0), 3 otherwise. A vertical segment has no
// slope form: its answers are 2 or 3 by the sign of the infinite slope.
int Side_of_line_slope(const G_LINE* segment, const G_POINT* point);
const G_POINT* Nearer_end(const G_POINT* first, const G_POINT* second, const G_POINT* p);
// The first point when it lies as far from p as the second or farther, else the second.
const G_POINT* Farther_end(const G_POINT* first, const G_POINT* second, const G_POINT* p);
double Dist2_point_point(const G_POINT* a, const G_POINT* b);
// The foot of the perpendicular from the point on the line; the squared distance to it.
double Foot_on_line(const G_LINE* segment, const G_POINT* point, G_POINT* foot);
// The nearest point of the segment and its squared distance.
double Dist2_point_segment(const G_LINE* segment, const G_POINT* point, G_POINT* nearest);
// 0 when the point lies on the segment; otherwise it becomes the nearer end: 1 the start,
// 2 the end.
int Snap_to_segment(const G_LINE* segment, G_POINT* point);
// 1 and the circle through the three points; 0 (circle unset) when they are collinear.
int Circle_from_3_points(const G_POINT* p1, const G_POINT* p2, const G_POINT* p3, G_CIRC* out);
// 1 and the arc from the first point through the middle one to the last; 0 when collinear.
int Arc_from_3_points(const G_POINT* first, const G_POINT* middle, const G_POINT* last, G_ARC* out);
// Points where the line through the segment meets the circle: 0, 1 or 2.
int Line_circle_intersections(const G_LINE* segment, const G_CIRC* circle, G_POINT out[2]);
int Circle_points_towards(const G_CIRC* circle, const G_POINT* point, G_POINT out[2]);
int Arc_points_towards(const G_ARC* arc, const G_POINT* point, G_POINT out[2]);
double Line_circle_nearest_point(const G_CIRC* circle, const G_POINT* point, G_POINT* nearest);
double Arc_nearest_candidate(const G_ARC* arc, const G_POINT* point, G_POINT* nearest);
// Where the tangents from the point touch the circle: 2 points, the point itself (1) when it
// lies on the circle, none (0) inside it.
int Tangent_points(const G_CIRC* circle, const G_POINT* point, G_POINT out[2]);
// Those tangent points that lie on the arc, in order; their number.
int Arc_tangent_points(const G_ARC* arc, const G_POINT* point, G_POINT out[2]);
