#pragma once
// Foot of the perpendicular from a point to a rotated ellipse, through a quartic
// solved by Bairstow's method.
#include "geometry/point.h"

// a, b: semi-axes along the ellipse's own x and y axes; angle: its rotation.
// fallback: a point of the ellipse used when p is the centre of a circle.
// q chooses among several feet (pass p itself when there is no other reference).
// Returns the distance from p to *out.
double EllipseNearestPoint(const CDPoint& centre, const CDPoint& fallback, double a, double b,
                           double angle, const CDPoint& p, const CDPoint& q, CDPoint* out);
// Real roots of x^4 + k1 x^3 + k2 x^2 + k3 x + k4 (k[0] = 1); returns their count.
int SolveQuartic(const double k[5], double roots[4]);
// One step for the factor x^2 + r x + s; updates *r, *s and reports the corrections.
void BairstowStep(const double k[5], double bq[5], double cq[5], double* r, double* s, double* dr,
                  double* ds);
// Appends the real roots of x^2 + a x + b at roots[*n]; returns the new *n.
int SolveMonicQuadratic(double* roots, double a, double b, int* n);
// Copies to *out the candidate nearest q; returns its distance from p. count >= 1.
double NearestCandidate(const CDPoint& p, const CDPoint& q, CDPoint* out, const CDPoint* candidates,
                        int count);
double EllipseYFromX(double x, double X, double Y, double a, double b);
