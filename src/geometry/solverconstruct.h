#pragma once
// Tangent constructions on curves: foot points of normals and touch points of
// tangents, circles of a given radius through a point or tangent to two objects,
// circles through two points tangent to an object, and the constructions that touch
// two or three objects. The tangent object is read as its full carrier (an arc as its
// circle, an elliptic arc as its ellipse). Each routine returns 1 (or a count) when it
// found a result and 0 otherwise; candidate lists go to std::vector.
#include <vector>

#include "geometry/solvercurve.h"

// ---- foot points and tangent points ----
// The foot of the normal from source on the curve. Returns the distance from the
// hint to the foot (0 for lines); *distance is the source's distance from the curve.
// Near: the foot on the source's side (ellipses: the foot nearest the hint); far: the
// opposite one (ellipses: the farthest from the hint). Lines give the perpendicular foot.
double FootPointNear(const SolverCurve& e, const CDPoint& source, const CDPoint& hint,
                     CDPoint* foot, double* distance);
double FootPointFar(const SolverCurve& e, const CDPoint& source, const CDPoint& hint, CDPoint* foot,
                    double* distance);
// 0 when the near foot lies nearer the hint, 1 (also on ties) for the far one.
int NearerFootPoint(const SolverCurve& e, const CDPoint& source, const CDPoint& hint, CDPoint* foot,
                    double* distance);
// The foot of the chosen mode (0 near, 1 far).
double FootPointMode(const SolverCurve& e, int mode, const CDPoint& source, const CDPoint& hint,
                     CDPoint* foot, double* distance);

// Circle about p touching the circle (centre, r): the point towards p, then the opposite.
std::vector<CDPoint> CenterTangentPointsCircle(const CDPoint& p, double radius,
                                               const CDPoint& centre);
// The perpendicular feet of p on the infinite lines of the n segments of vertices[n + 1].
std::vector<CDPoint> FootPointsOnSegments(const CDPoint& p, const CDPoint* vertices, int n);
std::vector<CDPoint> FootPointsOnLine(const CDPoint& p, const CDPoint* vertices, int n);
// The near and far feet of the normals from p on the ellipse, chosen by the reference.
std::vector<CDPoint> CenterTangentPointsEllipse(const CDPoint& p, const CDPoint& reference,
                                                const SolverCurve& e);
// The touch points of the two tangents from p; empty when p is inside or on the circle.
std::vector<CDPoint> TangentPointsCircleFromPoint(const CDPoint& p, double radius,
                                                  const CDPoint& centre);
// The touch point of the tangent from p to the ellipse reached from the start point
// (the ellipse point nearest the pick); empty when none.
std::vector<CDPoint> TangentPointsEllipseFromPoint(const CDPoint& p, const CDPoint& start,
                                                   const SolverCurve& e);
// The point of the curve's carrier nearest p (a line's segment, the full circle or ellipse).
CDPoint CurveNearestPoint(const SolverCurve& e, const CDPoint& p);

// ---- circles of radius R through P tangent to an object ----
// q: the pick; n: the object's point that corresponds to the pick.
int RadiusTangentPointCircle(double R, const CDPoint& q, const CDPoint& p, const CDPoint& n,
                             const SolverCurve& e, CDPoint* centre);
int RadiusTangentPointLine(double R, const CDPoint& q, const CDPoint& p, const CDPoint& n,
                           const SolverCurve& e, CDPoint* centre);
int RadiusTangentPointEllipse(double R, const CDPoint& q, const CDPoint& p, const CDPoint& n,
                              const SolverCurve& e, CDPoint* centre);

// ---- circles of radius R tangent to two objects ----
int RadiusTwoTangents(double R, const CDPoint& q1, const CDPoint& q2, const SolverCurve& e1,
                      const SolverCurve& e2, CDPoint* centre);
int RadiusTangentTwoLines(const SolverCurve& l1, const SolverCurve& l2, const CDPoint& q1,
                          const CDPoint& q2, double R, CDPoint* centre);
int RadiusTangentLineCircle(const SolverCurve& l, const SolverCurve& k, const CDPoint& pl,
                            const CDPoint& pk, double R, CDPoint* centre);
int RadiusTangentTwoCircles(const SolverCurve& ka, const SolverCurve& kb, const CDPoint& pa,
                            const CDPoint& pb, double R, CDPoint* centre);

// ---- circles through two points tangent to an object ----
int TwoPointsTangentCircle(const CDPoint& a, const CDPoint& b, const CDPoint& q,
                           const SolverCurve& e, CDPoint* centre, double* radius);
int TwoPointsTangentLine(const CDPoint& a, const CDPoint& b, const CDPoint& q, const SolverCurve& e,
                         CDPoint* centre, double* radius);
int TwoPointsTangentEllipse(const CDPoint& a, const CDPoint& b, const CDPoint& q,
                            const SolverCurve& e, CDPoint* centre, double* radius);

// ---- two-tangent constructions ----
int TwoTangentsPoint(const CDPoint& p1, const CDPoint& p2, const CDPoint& p, const SolverCurve& e1,
                     const SolverCurve& e2, CDPoint* centre, double* radius);
int ThreeTangents(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3, const SolverCurve& e1,
                  const SolverCurve& e2, const SolverCurve& e3, CDPoint* centre, double* radius);
// 2 with the two touch points of a line tangent to both curves, else 0.
int LinesTangentToTwo(const CDPoint& p1, const CDPoint& p2, const SolverCurve& e1,
                      const SolverCurve& e2, CDPoint out[2]);
int TangentPointFromPoint(const CDPoint& p, const CDPoint& q, const SolverCurve& e, CDPoint* out);
// TangentPointFromPoint started from the curve point nearest the pick.
int TangentTouchPointNear(const CDPoint& p, const CDPoint& pick, const SolverCurve& e,
                          CDPoint* touch);
int TwoPointsTangentGeneral(const CDPoint& a, const CDPoint& b, const CDPoint& t0,
                            const SolverCurve& e, CDPoint* centre, double* radius);
// 1, 0, or -1 when the configuration is not one this routine settles.
int TouchingCirclesPointCircle(const CDPoint& p, const SolverCurve& e1, const SolverCurve& e2,
                               double* radius, CDPoint* centre);
int TangentAtContact(const SolverCurve& e1, const SolverCurve& e2, CDPoint pts[2]);
