#pragma once
// The element side of the construction solvers: elements read as solver curves, the
// intersection of two elements, and the scan-line crossings of element lists and of
// groups of a list. The elements are only read.
#include <cstdint>

#include "geometry/scanline.h"
#include "geometry/solvercurve.h"

class CVecElement;
class CVecList;

// The curve of a line, guideline, arc, circle, ellipse or elliptic arc; FALSE for every
// other kind (polylines included: callers split them into segment lines).
BOOL CurveOfElement(const CVecElement* e, SolverCurve* out);

// The intersection points of two elements into pts[0 .. 3]. The count is set here
// (callers need not zero it); returns 1 when there are points.
int IntersectElements(const CVecElement* a, const CVecElement* b, std::uint16_t* count,
                      CDPoint* pts, int bounded);
// The number of intersection points written to pts (room for 4), 0 when none.
int IntersectTwoElements(const CVecElement* a, const CVecElement* b, CDPoint* pts, int bounded);

// The crossings of one element with the line at y, from buf[0] (room for 4).
int ElementScanCrossings(const CVecElement* e, double y, ScanCrossing* buf);
// The crossings right of start of the listed elements (elements[indexes[i]]) whose
// boxes straddle the line, added to out; TRUE when out holds any.
BOOL ScanlineCrossingsOfList(const CDPoint& start, CVecElement* const* elements, int count,
                             const int* indexes, CScanCrossings* out);
// The list's elements as consecutive groups of sizes[g] elements; out holds 3 records
// per element plus 3. Returns the number of records, sorted by x.
int ScanlineCrossingsOfGroups(const CVecList& list, int groupCount, const int* sizes, double y,
                              ScanCrossing* out);

// Centre, ends, semi-axes and rotation of an arc, circle, ellipse or elliptic arc; other
// kinds leave the outputs untouched. Ellipses leave start and end untouched.
void GetCurveGeometry(const CVecElement* e, CDPoint* centre, CDPoint* start, CDPoint* end,
                      double* a, double* b, double* rotation);
// The stored start point of a line, arc or elliptic arc (the end point follows it).
const CDPoint* ElementStartPoint(const CVecElement* e);
int ArcEndAngles(const CVecElement* arc, double* start, double* end, int close);
double ParameterAt(const CVecElement* e, const CDPoint& p);
double ParameterGap(const CVecElement* e, int forward, double value, const CDPoint* p);
