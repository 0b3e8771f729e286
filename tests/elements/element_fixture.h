/*
 * Gives element tests owning pointers, a stub list owner, tolerant comparisons that explain their
 * failures, and a ready-made square boundary.
 */
#pragma once
// Small helpers shared by the element tests.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "elements/element.h"
#include "elements/fill.h"
#include "elements/listowner.h"

// Releases elements through DestroyElement, so factory results, clones and objects from Make all
// end the same way.
struct ElementDeleter {
    void operator()(CVecElement* e) const { DestroyElement(e); }
};
template <class T = CVecElement>
using ElemPtr = std::unique_ptr<T, ElementDeleter>;

// A drawing whose layer 1 is hidden.
struct Layer1HiddenOwner : CVecListOwner {
    BOOL IsLayerShown(int layer) const override { return layer != 1; }
    // Reports that there is no dimension data and leaves the caller's structure unwritten.
    BOOL DimensionInfo(CDimensionDocInfo*) const override { return FALSE; }
};
inline const Layer1HiddenOwner kLayer1Hidden;

template <class T>
ElemPtr<T> Make() {
    return ElemPtr<T>(new T);
}

inline ::testing::AssertionResult PointNear(const CDPoint& got, const CDPoint& want,
                                            double eps = 1e-9) {
    // Each axis is checked on its own, not the distance. A NaN coordinate fails, because its
    // comparison is false.
    if (std::fabs(got.x - want.x) <= eps && std::fabs(got.y - want.y) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.x << ", " << got.y << "), want (" << want.x << ", " << want.y << ")";
}

inline ::testing::AssertionResult RectNear(const CDRect& got, const CDRect& want,
                                           double eps = 1e-9) {
    if (std::fabs(got.x1 - want.x1) <= eps && std::fabs(got.y1 - want.y1) <= eps &&
        std::fabs(got.x2 - want.x2) <= eps && std::fabs(got.y2 - want.y2) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.x1 << ", " << got.y1 << ", " << got.x2 << ", " << got.y2 << "), want ("
           << want.x1 << ", " << want.y1 << ", " << want.x2 << ", " << want.y2 << ")";
}

// A closed square boundary piece, stored closed (the last point repeats the first).
inline CFillEdge* SquareEdge(double x0, double y0, double size) {
    // Returned as a raw pointer, so the caller must take ownership. SquareEdge(0, 0, 10) stores
    // five points: (0,0), (10,0), (10,10), (0,10), (0,0).
    auto* e = new CFillEdge;
    e->AddPoint(x0, y0);
    e->AddPoint(x0 + size, y0);
    e->AddPoint(x0 + size, y0 + size);
    e->AddPoint(x0, y0 + size);
    e->AddPoint(x0, y0);
    return e;
}
