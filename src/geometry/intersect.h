#pragma once
// Crossings of lines, segments, circles and rotated ellipses, clipping, and the
// circle, tangent, fillet and chamfer constructions. Results go to caller storage.
#include "geometry/point.h"
#include "platform/dc.h"

class CDrawCtx;

struct CDSegment {
    CDPoint start;
    CDPoint end;

    CDSegment() = default;
    CDSegment(const CDPoint& s, const CDPoint& e) : start(s), end(e) {}

    // Drawn with a temporary pen of width 0; defined with the drawing context in the
    // elements library. Returns 1.
    int Draw(CDrawCtx* ctx, int penStyle, COLORREF colour) const;
    double Distance(const CDPoint& p, CDPoint* nearest) const;
    // Zeroes *out, then 1 with the crossing when the segments cross, else 0.
    int Intersect(const CDSegment& other, CDPoint* out) const;
};

int IntersectLines(const CDPoint L1[2], const CDPoint L2[2], CDPoint* out);
int IntersectSegments(const CDPoint& a1, const CDPoint& a2, const CDPoint& b1, const CDPoint& b2,
                      CDPoint* out);
// Lines as (a, b, c) of a x + b y + c = 0.
int LineIntersect3(const double l1[3], const double l2[3], double* x, double* y);
// pts holds n + 1 points (n segments). Searches segment n - 1 down to 0.
int LinePolylineCrossing(double x1, double y1, double x2, double y2, int n, const CDPoint* pts,
                         int* segment, CDPoint* out);
// 0, or 2 (both points equal when the line touches).
int IntersectLineCircle(const CDPoint line[2], const CDPoint& centre, double r, CDPoint out[2]);
int IntersectCircles(const CDPoint& c1, double r1, const CDPoint& c2, double r2, CDPoint out[2]);
// u: unit direction of the line through p0.
int IntersectLineEllipse(const CDPoint& p0, const CDPoint& u, const CDPoint& centre, double a,
                         double b, double angle, CDPoint out[2]);
int IntersectSegmentEllipse(CDPoint out[2], const CDPoint segment[2], const CDPoint& centre,
                            double a, double b, double angle, BOOL insideOnly);
// Returns 17 with *p and *q clipped, 0 when the segment lies outside.
int ClipSegmentToRect(int left, int top, int right, int bottom, CDPoint* p, CDPoint* q);
inline int ClipSegmentToRect(const RECT& rc, CDPoint* p, CDPoint* q) {
    return ClipSegmentToRect(rc.left, rc.top, rc.right, rc.bottom, p, q);
}

enum { kCircleFound = 0, kCircleZeroRadius = 16, kCircleNone = 32 };
// Returns the status also written to *status (either output pointer may be NULL).
int CircleFrom3Points(double x1, double y1, double x2, double y2, double x3, double y3,
                      CDPoint* centre, double* radius, int* status, int* orientation);
int CircleTangentPoints(double cx, double cy, double r, const CDPoint& p, CDPoint out[2]);
int CountSharedEnds(const CDPoint& A0, const CDPoint& A1, const CDPoint& B0, const CDPoint& B1,
                    CDPoint* common);
CDPoint FarEnd(const CDPoint& a0, const CDPoint& a1, const CDPoint& p);
BOOL IsPointOnSegment(const CDPoint& a, const CDPoint& b, const CDPoint& p);
int FilletCentre(const CDPoint& A0, const CDPoint& A1, const CDPoint& B0, const CDPoint& B1,
                 double r, CDPoint* centre);
int FilletCorner(const CDPoint& A0, const CDPoint& A1, const CDPoint& B0, const CDPoint& B1,
                 double r, CDPoint* corner, CDPoint* centre, CDPoint tangents[2]);
int ChamferPoints(const CDPoint& A0, const CDPoint& A1, const CDPoint& B0, const CDPoint& B1,
                  double d, CDPoint* corner, CDPoint out[2]);
