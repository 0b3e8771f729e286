#pragma once
// The answer of a nearest-point operation: the element that answered, the point and its
// squared distance from the cursor, each written when asked for.
#include "elements/element.h"
#include "geometry/geometry.h"

inline void AnswerNearest(CVecElement* self, const CDPoint& p, const CDPoint& q,
                          CVecElement** which, CDPoint* out, double* d2) {
    if (which) *which = self;
    if (out) *out = q;
    if (d2) *d2 = PointDistance2(p, q);
}

// The nearest of n >= 1 candidates, a later one only when strictly nearer.
inline void AnswerNearestOf(CVecElement* self, const CDPoint& p, const CDPoint* pts, int n,
                            CVecElement** which, CDPoint* out, double* d2) {
    int best = 0;
    double bestD2 = PointDistance2(p, pts[0]);
    for (int i = 1; i < n; ++i) {
        const double d = PointDistance2(p, pts[i]);
        if (d < bestD2) {
            bestD2 = d;
            best = i;
        }
    }
    AnswerNearest(self, p, pts[best], which, out, d2);
}
