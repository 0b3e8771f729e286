/*
 * Declares integer geometry in two layers, one on bare coordinates and one on VrRecord pointers;
 * the bisector of two records is passed on from the second layer to the first. A line comes either
 * as two points or as a point with a 16-bit direction, a circle as centre and radius. Computed
 * points go out through pointers, so the return code has to be read to know what was written. No
 * signature carries a unit: the points of one call must share it, and the touch tolerance, a
 * setting outside the argument lists, must match it before circles are intersected.
 */
#pragma once
// Plane geometry on integer points and on the records of the vector database:
// squared distances, feet and nearest points, containment, intersections of lines and
// circles, bisectors, unit directions and angles.
//
// Points are 32-bit: pixels for plain records, 1/1024 pixel for extended ones. Where a
// routine reports a range result it is 1 when every coordinate it computed lies in
// 0 .. VR_COORD_MAX and 2 otherwise; the point is written either way.
#include <cstdint>

#include "vectorize/core/vrstruct.h"

// With 1024 units to the pixel this is 65535 * 1024 = 67107840, well inside 32 bits. Plain pixels
// are held to the same limit, so a range result of 1 does not show that a plain point fits in 16
// bits: 70000 passes.
constexpr std::int32_t VR_COORD_MAX = 65535 * VR_EXT_UNIT;

// Record kinds by type: straight 1, 2, 5, 7, 14; circular 3, 6, 8, 10; full circles 6, 10.
constexpr std::uint16_t VR_MASK_GEOM_STRAIGHT = 0x40A6;
// Bit t stands for type t, so a record is tested with 1 << type: 0x0548 = 0x400 + 0x100 + 0x40 +
// 0x08 gives 10, 8, 6 and 3. It shares no bit with the straight mask, so no type is of both kinds.
constexpr std::uint16_t VR_MASK_GEOM_CIRCULAR = 0x0548;
// A subset of the circular mask, which leaves 3 and 8 as the types with a circle but not a full
// one. Code that treats the two differently must test this mask as well as the circular one.
constexpr std::uint16_t VR_MASK_GEOM_FULL_CIRCLE = 0x0440;

// The distance under which a line touches a circle instead of cutting it, in the units
// of the records: 1 at start, 1024 once the database is in the extended form.
void V_Set_intersect_tolerance(std::int32_t tolerance);
std::int32_t V_Get_intersect_tolerance();

// ---- Points ------------------------------------------------------------------------
int Point_in_box(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                 std::int32_t y2);
int Is_nearer_point(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1,
                    std::int32_t x2, std::int32_t y2);
// Squares of 32-bit differences do not fit in 32 bits, hence the wide result. It scales with the
// square of the unit: the same two points give 1024 * 1024 = 1048576 times as much in extended
// form, so thresholds must be squared and scaled alike.
long double Dist2_points(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
// (px, py) is a point of the line and (dx, dy) its direction, not a second point. V_Fit_line
// delivers lines in this form with the direction scaled to a length of about 32767, so a level
// line has (32767, 0).
long double Dist2_point_line(std::int32_t x, std::int32_t y, std::int32_t px, std::int32_t py,
                             std::int16_t dx, std::int16_t dy);
long double Dist2_point_line2p(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1,
                               std::int32_t x2, std::int32_t y2);
long double Dist2_point_circle(std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                               std::int32_t r);
int Project_point_on_line(std::int32_t x, std::int32_t y, std::int32_t px, std::int32_t py,
                          std::int16_t dx, std::int16_t dy, std::int32_t* fx, std::int32_t* fy);
int Nearest_point_on_circle(std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                            std::int32_t r, std::int32_t* nx, std::int32_t* ny);
int Line_line_intersection(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4,
                           std::int32_t* x, std::int32_t* y);
int Line_line_intersection_dir(std::int32_t px, std::int32_t py, std::int16_t dx, std::int16_t dy,
                               std::int32_t qx, std::int32_t qy, std::int16_t ex, std::int16_t ey,
                               std::int32_t* x, std::int32_t* y);

// Result codes of the circle intersections.
enum : int {
    // The values are grouped: 0 for no intersection, 1 and 2 for a touch, 3 to 5 for two points,
    // so a comparison with VR_ISECT_TWO_IN separates the last group. They must not be read as
    // range results, where 2 means a coordinate out of range.
    VR_ISECT_NONE = 0,
    VR_ISECT_TOUCH_IN = 1,
    VR_ISECT_TOUCH_OUT = 2,
    VR_ISECT_TWO_IN = 3,
    VR_ISECT_TWO_ONE_IN = 4,
    VR_ISECT_TWO_OUT = 5,
};
int Circle_line_intersections(std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t x1,
                              std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t* ox1,
                              std::int32_t* oy1, std::int32_t* ox2, std::int32_t* oy2);
int Line_circle_intersection(std::int32_t px, std::int32_t py, std::int16_t dx, std::int16_t dy,
                             std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t* ox1,
                             std::int32_t* oy1, std::int32_t* ox2, std::int32_t* oy2);
int Circle_circle_intersection(std::int32_t c1x, std::int32_t c1y, std::int32_t r1,
                               std::int32_t c2x, std::int32_t c2y, std::int32_t r2,
                               std::int32_t* ox1, std::int32_t* oy1, std::int32_t* ox2,
                               std::int32_t* oy2);
int Circumcenter_3_points(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::int32_t x3, std::int32_t y3, std::int32_t* cx, std::int32_t* cy,
                          std::int32_t* r);
void Unit_direction(std::int32_t dx, std::int32_t dy, std::int16_t* ux, std::int16_t* uy);
int Point_left_of_line(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1,
                       std::int32_t x2, std::int32_t y2);
std::int32_t Angle_to_int(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
float Angle_of(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
double Arc_sweep(std::int32_t cx, std::int32_t cy, std::int32_t x1, std::int32_t y1,
                 std::int32_t x2, std::int32_t y2);

// ---- Records -----------------------------------------------------------------------
long double V_Dist2_to_junction_end(std::int32_t x, std::int32_t y, const VrRecord* record,
                                    const VrRecord* junction);
long double V_Min_dist2_to_ends(std::int32_t x, std::int32_t y, const VrRecord* record);
// The const covers only the record passed in; the junction comes back as a pointer through which
// it can be changed.
VrRecord* V_Nearest_end_junction(std::int32_t x, std::int32_t y, const VrRecord* record);
void V_Nearest_end_point(std::int32_t x, std::int32_t y, const VrRecord* record, std::int32_t* ex,
                         std::int32_t* ey);
int V_Point_within_record(std::int32_t x, std::int32_t y, const VrRecord* record);
int V_Point_within_segment(std::int32_t x, std::int32_t y, const VrRecord* record);
int V_Point_within_arc(std::int32_t x, std::int32_t y, const VrRecord* record);
// Returns double where the point routines return long double. Between two points in range the
// squared distance is at most 2 * 67107840^2, about 9.0069e15, just under 2^53, so a double still
// holds such a whole number exactly.
double V_Dist2_to_record(std::int32_t x, std::int32_t y, const VrRecord* record);
int V_Project_point_on_record(std::int32_t x, std::int32_t y, const VrRecord* record,
                              std::int32_t* px, std::int32_t* py);
int V_Record_intersection(const VrRecord* junction, const VrRecord* a, const VrRecord* b,
                          std::int32_t* x, std::int32_t* y);
int V_Intersect_first_of_three(const VrRecord* junction, const VrRecord* record,
                               const VrRecord* crossover, std::int32_t* x, std::int32_t* y,
                               VrRecord** hit);
int V_Intersect_pairs_of_three(const VrRecord* junction, const VrRecord* a, const VrRecord* b,
                               std::int32_t* x, std::int32_t* y, VrRecord** ra, VrRecord** rb);
// The result is a point and a 16-bit direction, the form that Line_line_intersection_dir and
// Line_circle_intersection take for a line.
int V_Bisector_of_records(const VrRecord* a, const VrRecord* b, std::int32_t* x, std::int32_t* y,
                          std::int16_t* dx, std::int16_t* dy);
double V_Regres_count2(const VrRecord* record);
int V_Segments_overlap(const VrRecord* a, const VrRecord* b);

// The bisector constructions the record routine dispatches to.
int Line_line_bisector(std::int32_t ax, std::int32_t ay, std::int16_t adx, std::int16_t ady,
                       std::int32_t bx, std::int32_t by, std::int16_t bdx, std::int16_t bdy,
                       std::int32_t* x, std::int32_t* y, std::int16_t* dx, std::int16_t* dy);
// The arguments are not symmetric: the line comes first and the circle second, so a pair whose
// first member is circular has to be swapped before the call.
int Line_circle_bisector(std::int32_t px, std::int32_t py, std::int16_t pdx, std::int16_t pdy,
                         std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t* x,
                         std::int32_t* y, std::int16_t* dx, std::int16_t* dy);
int Circle_circle_bisector(std::int32_t c1x, std::int32_t c1y, std::int32_t r1, std::int32_t c2x,
                           std::int32_t c2y, std::int32_t r2, std::int32_t* x, std::int32_t* y,
                           std::int16_t* dx, std::int16_t* dy);
