#pragma once
// The curve record that the intersection and construction solvers work on, and the
// small routines they share: arc orientation and angle tests, point matching, the
// angle-step constraint, circles through points, candidate choice, local frames,
// ellipse foot points, polynomial roots, parameters on curves, degree rounding and the
// in-place rotation and reflection of point arrays.
//
// Angles are radians measured on the stored coordinates (y grows downwards on the
// page), so an increasing angle turns clockwise on the screen.
#include "geometry/point.h"

// Kind codes of the curves; they are the element type codes of the same shapes.
enum : int {
    kCurveLine = 1,
    kCurveArc = 2,
    kCurveCircle = 3,
    kCurveEllipse = 7,
    kCurveEllipticArc = 8,
    kCurveGuideline = 101,
};

// One curve in the solvers' common form. A line (or guideline) is start-end; an arc,
// circle, ellipse or elliptic arc is centre, semi-axes a and b (both the radius for a
// circular curve), rotation, start and end point and the direction flag. With flag 1
// the curve runs in increasing angle from start to end, otherwise from end to start.
// Start equal to end is a full turn.
struct SolverCurve {
    int kind = 0;
    CDPoint start;
    CDPoint end;
    CDPoint centre;
    double a = 0.0;
    double b = 0.0;
    double angle = 0.0;
    int reversed = 0;

    double Radius() const { return a; }
    bool IsLine() const { return kind == kCurveLine || kind == kCurveGuideline; }
    bool IsCircular() const { return kind == kCurveArc || kind == kCurveCircle; }
    bool IsElliptic() const { return kind == kCurveEllipse || kind == kCurveEllipticArc; }
    bool IsCurve() const { return IsCircular() || IsElliptic(); }
};

SolverCurve LineCurve(const CDPoint& start, const CDPoint& end, int kind = kCurveLine);
SolverCurve ArcCurve(const CDPoint& centre, double radius, const CDPoint& start, const CDPoint& end,
                     int reversed);
SolverCurve CircleCurve(const CDPoint& centre, double radius);
SolverCurve EllipseCurve(const CDPoint& centre, double a, double b, double angle);
SolverCurve EllipticArcCurve(const CDPoint& centre, const CDPoint& start, const CDPoint& end,
                             double a, double b, double angle, int reversed);
// The full-turn arc of a circle: start = end = (cx + r, cy), flag 1.
SolverCurve CircleAsArc(const SolverCurve& circle);
// The full-turn elliptic arc of an ellipse: start = end = centre + a (cos, sin) of the
// rotation, flag 0.
SolverCurve EllipseAsEllipticArc(const SolverCurve& ellipse);
// From and to point of an arc or elliptic arc in increasing angle (by the flag).
void ArcFromTo(const SolverCurve& arc, CDPoint* from, CDPoint* to);

// ---- angles on arcs ----
double DirectionAngle(const CDPoint& origin, const CDPoint& p);                // [0, 2 pi)
double SweepAngle(const CDPoint& centre, const CDPoint& p, const CDPoint& q);  // (0, 2 pi]
// Only the direction of the point is tested (1e-6 slack), so it serves elliptic arcs too.
int IsOnArc(const CDPoint& p, const CDPoint& centre, const CDPoint& from, const CDPoint& to);
// Bit k set for point k that lies within the curve (a line's segment, an arc's sweep).
int PointsWithinElement(const SolverCurve& curve, const CDPoint* pts, int n);

// ---- point matching ----
int PointsNearlyEqual(const CDPoint& p, const CDPoint& q);  // 1e-5 box
BOOL PointsCoincide(const CDPoint& p, const CDPoint& q, double tol);
int MatchEndPoint(const CDPoint& p, const CDPoint ends[2], double tol);
int FindMatchingPoint(const CDPoint& p, int count, const CDPoint* pts, double tol);

// ---- construction basics ----
// Turns point about base onto the nearest multiple of stepDeg degrees (halves away
// from zero), keeping the distance. A step of 0 or less leaves the point alone.
void SnapToAngleStep(const CDPoint& base, CDPoint* point, double stepDeg);
int CircleThrough3Points(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3, CDPoint* centre,
                         double* radius);
// The centre on the side reached by turning p1->p2 by +90 degrees.
int CenterOfRadiusThrough2Points(double radius, const CDPoint& p1, const CDPoint& p2,
                                 CDPoint* centre);
// count >= 1; the first candidate wins ties.
int NearestCandidateIndex(const CDPoint& reference, int count, const CDPoint* candidates,
                          CDPoint* chosen);

// ---- lines, circles, directions ----
// Foot of the perpendicular from p on the infinite line p1-p2; returns the distance.
double LineFootPoint(const CDPoint& p1, const CDPoint& p2, const CDPoint& p, CDPoint* foot);
int CentreFromChordRadius(const CDPoint& p1, const CDPoint& p2, double radius, CDPoint* centre);
int CircumCentre(const CDPoint& p0, const CDPoint& p1, const CDPoint& p2, double* radius,
                 CDPoint* centre);
int UnitVectorBetween(const CDPoint& p, const CDPoint& q, CDPoint* out);
int UnitNormalBetween(const CDPoint& p, const CDPoint& q, CDPoint* out);
int EllipseTangentAt(const CDPoint& p, const CDPoint& centre, double a, double b, double angle,
                     CDPoint* out);
int SideOfDirection(const CDPoint& p, const CDPoint& origin, const CDPoint& direction);
CDPoint ToLocalFrame(const CDPoint& p, const CDPoint& origin, double s, double c);
CDPoint FromLocalFrame(const CDPoint& local, const CDPoint& origin, double s, double c);

// ---- ellipses ----
// A second point of the tangent at a local point of x^2/a^2 + y^2/b^2 = 1.
CDPoint EllipseTangentSecondPoint(const CDPoint& local, double a, double b);
// The tangent line at a point of a curve: a second point of it in document units.
CDPoint CurveTangentSecondPoint(const SolverCurve& curve, const CDPoint& p);
double FarthestCandidateTo(const CDPoint& p, const CDPoint& reference, CDPoint* out,
                           const CDPoint* candidates, int count);
// Foot of a normal from p on the full ellipse (or circle) of the curve: mode 0 the
// candidate nearest the reference, mode 1 the farthest. Returns the distance p-foot.
double EllipseFootPoint(const SolverCurve& curve, const CDPoint& p, const CDPoint& reference,
                        CDPoint* out, int mode);

// ---- polynomial roots ----
// A quadratic factor x^2 + r x + s of the monic quartic c and the quotient
// x^2 + b1 x + b2 by Bairstow's iteration: from r = s = 1 first, as the intersection
// code always did; when that does not settle in maxSteps, again on the quartic in
// x / scale from a few other starts (scale: the size of the roots sought).
bool BairstowFactor(const double c[5], double scale, int maxSteps, double* r, double* s, double* b1,
                    double* b2);

// ---- parameters and angles ----
// Start and end angles of an arc in sweep order; with close, a sweep below 0.005
// degree becomes a full turn and the result is 1.
int ArcEndAngles(const SolverCurve& arc, double* start, double* end, int close);
double ParameterAt(const SolverCurve& curve, const CDPoint& p);
double ParameterGap(const SolverCurve& curve, int forward, double value, const CDPoint* p);
double RadToDegRound3(double rad);
double RadToDegRound4(double rad);
double RadToDegRound6(double rad);

// ---- point arrays in place ----
void RotatePoints(int count, CDPoint* pts, const CDPoint& centre, double s, double c);
void ReflectPointsHorizontal(int count, CDPoint* pts, double y);
void ReflectPointsAboutAxis(int count, CDPoint* pts, const CDPoint& centre, double s, double c);
void ReflectPointsTwoPointAxis(int count, CDPoint* pts, const CDPoint& p1, const CDPoint& p2);
