#pragma once
// Intersections of pairs of curves (lines, arcs, circles, ellipses, elliptic arcs),
// the approximation of an elliptic arc by a chain of circular arcs, and the dispatcher
// over curve kinds. Results go to a caller array of 4 points with a 16-bit count.
//
// bounded = 1 keeps the points on the parts the curves cover (a segment, an arc's
// sweep); 0 intersects the carriers (infinite line, full circle, full ellipse). Arcs
// of one circle meet only at shared end points, in both modes.
#include <cstdint>

#include "geometry/solvercurve.h"

using SolverCount = std::uint16_t;

// ---- lines, arcs and circles ----
int SolveLineLine(const CDPoint l1[2], const CDPoint l2[2], CDPoint* out);
int IntersectLineLine(const SolverCurve& l1, const SolverCurve& l2, CDPoint* out, int bounded);
// 0, or 2 (the touching point twice).
int SolveLineCircle(const CDPoint& centre, double r, const CDPoint line[2], CDPoint out[2]);
int IntersectLineArc(const SolverCurve& line, const SolverCurve& arc, SolverCount* count,
                     CDPoint* out, int bounded);
int IntersectArcArc(const SolverCurve& a1, const SolverCurve& a2, SolverCount* count, CDPoint* out,
                    int bounded);

// ---- line and circle against ellipse ----
int SolveLineEllipse(const CDPoint line[2], const CDPoint& centre, double a, double b, double angle,
                     CDPoint out[2]);
int IntersectLineEllipticArc(const SolverCurve& line, const SolverCurve& earc, SolverCount* count,
                             CDPoint* out, int bounded);
int SolveCircleEllipse(const SolverCurve& arc, const SolverCurve& earc, SolverCount* count,
                       CDPoint out[4]);
int IntersectArcEllipticArc(const SolverCurve& arc, const SolverCurve& earc, SolverCount* count,
                            CDPoint* out, int bounded);
double NormaliseHalfTurn(double angle);
// Drops points outside the sweep (no slack) and packs the rest to the front.
void KeepPointsOnArc(const SolverCurve& curve, SolverCount* count, CDPoint* pts);

// ---- two ellipses ----
int IntersectEllipticArcs(const SolverCurve& e1, const SolverCurve& e2, SolverCount* count,
                          CDPoint* out, int bounded);
// Moves p onto both curves (ellipses, elliptic arcs, arcs or circles); 0 when it fails.
int RefineEllipsesPoint(const SolverCurve& e1, const SolverCurve& e2, CDPoint* p);
int CrossTangentLines(CDPoint* out, const CDPoint& p1, const CDPoint& q1, const CDPoint& p2,
                      const CDPoint& q2);
void SolveEllipsesAlgebraic(const SolverCurve& e1, const SolverCurve& e2, SolverCount* count,
                            CDPoint* out, int concentric);

// ---- elliptic arc as circular arcs ----
// Up to 9 arcs following the elliptic arc counter-clockwise (increasing angle) from
// start to end; arcs are kCurveArc records with flag 1.
int EllipticArcToArcs(const CDPoint& centre, const CDPoint& start, const CDPoint& end, double angle,
                      double a, double b, double orientation, SolverCurve out[9]);

// ---- dispatcher over curve kinds ----
// The count is zeroed here; returns 1 when points were found. Kinds other than line,
// guideline, arc, circle, ellipse and elliptic arc give 0.
int IntersectCurves(const SolverCurve& a, const SolverCurve& b, SolverCount* count, CDPoint* out,
                    int bounded);
