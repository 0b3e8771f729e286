#pragma once
// Plane geometry on doubles for the raster engine: points, segments, circles and arcs,
// with one absolute tolerance (1e-8) for every comparison. Angles are radians from
// atan2(dy, dx), kept in [0, 2 pi). The snap measures its candidates with these and the
// warp's triangulation takes its circle through three points from here.
#include "rastkit/geom.h"

inline constexpr double kGeomTolerance = 1e-8;

double Normalize_angle(double angle);
double Angle_from_center(const G_POINT* centre, const G_POINT* point);
// 1 when x lies on the circular interval lo .. hi, ends included.
int Angle_between(double lo, double hi, double x);
int Angle_in_arc(const G_ARC* arc, double angle);
void Point_at_angle(const G_POINT* centre, double radius, double angle, G_POINT* out);
void Arc_end_points(const G_ARC* arc, G_POINT* first, G_POINT* second);
int Point_on_circle(const G_CIRC* circle, const G_POINT* point);
int Point_on_arc(const G_ARC* arc, const G_POINT* point);
int Point_on_segment(const G_LINE* segment, const G_POINT* point);
// 1 on the line, 2 on the positive side, 3 on the negative side.
int Side_of_line(const G_LINE* segment, const G_POINT* point);
const G_POINT* Nearer_end(const G_POINT* first, const G_POINT* second, const G_POINT* p);
double Dist2_point_point(const G_POINT* a, const G_POINT* b);
// The foot of the perpendicular from the point on the line; the squared distance to it.
double Foot_on_line(const G_LINE* segment, const G_POINT* point, G_POINT* foot);
// The nearest point of the segment and its squared distance.
double Dist2_point_segment(const G_LINE* segment, const G_POINT* point, G_POINT* nearest);
// 1 and the circle through the three points; 0 (circle unset) when they are collinear.
int Circle_from_3_points(const G_POINT* p1, const G_POINT* p2, const G_POINT* p3, G_CIRC* out);
// Points where the line through the segment meets the circle: 0, 1 or 2.
int Line_circle_intersections(const G_LINE* segment, const G_CIRC* circle, G_POINT out[2]);
int Circle_points_towards(const G_CIRC* circle, const G_POINT* point, G_POINT out[2]);
int Arc_points_towards(const G_ARC* arc, const G_POINT* point, G_POINT out[2]);
double Line_circle_nearest_point(const G_CIRC* circle, const G_POINT* point, G_POINT* nearest);
double Arc_nearest_candidate(const G_ARC* arc, const G_POINT* point, G_POINT* nearest);
