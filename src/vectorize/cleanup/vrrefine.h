#pragma once
// Refinement of junction shapes: where a line ends in, or runs into, a filled wedge
// (an arrow head), the junction's polygon or disc shapes are replaced by the triangle
// the wedge most likely is, once a raster comparison with the records around the
// junction has confirmed it. Works on the current scan chain, plain (pixel) records.
#include <cstdint>

#include "vectorize/core/vrrunstate.h"
#include "vectorize/core/vrstruct.h"

// A point of 16-bit pixel coordinates, held in ints for the arithmetic.
struct RefinePoint {
    std::int32_t x = 0, y = 0;
    bool operator==(const RefinePoint&) const = default;
};

// The candidate triangle of one junction.
struct RefineItem {
    VrRecord* junction = nullptr;
    VrRecord* axis = nullptr;         // owner line, link, or the pass's fit record
    VrRecord* shaft = nullptr;        // the narrower record behind the junction
    VrRecord* tip = nullptr;          // the link running towards the apex
    VrRecord* farJunction = nullptr;  // the tip's other junction
    RefinePoint p1;                   // base point
    RefinePoint p2;                   // apex
    int w = 0;                        // junction width in whole pixels
    int shaftWidth = 0;               // shaft width in whole pixels
    int tipLength = 0;
};

// The records the raster check draws for a candidate (RefineInvolved) are declared
// with the run state.

// The pass over every blob of the current scan chain.
void Refine_junction_shapes();

// 1 when the triangle b1, b2, p2 explains the pixels of the involved records.
int Triangle_matches_raster(const RefineItem& candidate, const RefineInvolved& involved,
                            RefinePoint b1, RefinePoint b2, RefinePoint p2);

// ---- Building blocks, open for tests ----------------------------------------------
// The base corners of the triangle with apex p2 whose base passes through p1 across
// the candidate's axis; 0 when it cannot be made or has an implausible shape.
int Triangle_at_end(const RefineItem& candidate, RefinePoint p1, RefinePoint p2, RefinePoint* b1,
                    RefinePoint* b2);
// Sums the regression data of r1 and r2 into work and fits a line or circle there.
// Returns the spread, or 32767 when neither fit is good enough (work is then unchanged
// apart from its regression data).
int Fit_two_records(const VrRecord* r1, const VrRecord* r2, VrRecord* work);
// Tip and shaft choosers over two links; 1 when they choose.
int Tip_by_width(VrRecord* a, VrRecord* b, VrRecord** tip, VrRecord** shaft);
int Tip_by_width_or_stub(VrRecord* a, VrRecord* b, VrRecord** tip, VrRecord** shaft);
int Tip_by_distance(VrRecord* a, VrRecord* b, const VrRecord* junction, RefinePoint t,
                    VrRecord** tip, VrRecord** shaft);
// The shape point of a polygon junction farthest out along the axis; m is the largest
// squared distance of a shape point from the axis.
int Polygon_tip_point(const VrRecord* junction, const VrRecord* axis, RefinePoint* t,
                      std::int32_t* m);
// Rows a record covers, with its width.
void Record_row_range(const VrRecord* record, std::int32_t* y0, std::int32_t* y1);
// Box of an arc running from start to end in the sense of decreasing angle.
void Arc_bounds(RefinePoint start, RefinePoint end, RefinePoint centre, std::int32_t radius,
                std::int32_t* x0, std::int32_t* y0, std::int32_t* x1, std::int32_t* y1);
