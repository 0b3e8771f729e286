/*
 * Holds a 2D point with value arithmetic and an axis-parallel box kept as minimum and maximum
 * corners. A box starts inverted, with its minimum corner at +3.4e38 and its maximum at -3.4e38,
 * so the first Union with a real box takes over that box's sides and a running union needs no
 * special first step. SetPoint is the other way to seed a box, as one of zero size that
 * comparisons with further points can widen.
 */
#pragma once
// CDPoint and CDRect: the millimetre coordinate types of all vector geometry.
#include "platform/types.h"

struct CDPoint {
    double x = 0.0;
    double y = 0.0;

    CDPoint() = default;
    CDPoint(double x_, double y_) : x(x_), y(y_) {}
    void Set(double x_, double y_) {
        x = x_;
        y = y_;
    }

    CDPoint operator+(const CDPoint& o) const { return {x + o.x, y + o.y}; }
    CDPoint operator-(const CDPoint& o) const { return {x - o.x, y - o.y}; }
    CDPoint operator*(double k) const { return {x * k, y * k}; }
    CDPoint& operator+=(const CDPoint& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    CDPoint& operator-=(const CDPoint& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Exact comparison without tolerance: points that went through different arithmetic can differ
    // in the last bit and compare unequal.
    bool operator==(const CDPoint& o) const { return x == o.x && y == o.y; }
};

// Start value of every nearest search and the empty box's corners: exactly 3.4e38.
inline constexpr double kFarAway = 3.4e38;

struct CDRect {
    double x1 = kFarAway;   // minimum x
    double y1 = kFarAway;   // minimum y
    double x2 = -kFarAway;  // maximum x
    double y2 = -kFarAway;  // maximum y

    CDRect() = default;
    CDRect(double ax1, double ay1, double ax2, double ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}

    void SetEmpty() { *this = CDRect(); }
    CDRect& SetPoint(const CDPoint& p) {
        x1 = x2 = p.x;
        y1 = y2 = p.y;
        return *this;
    }
    double Width() const { return x2 - x1; }
    double Height() const { return y2 - y1; }
    void GetCorners(CDPoint out[4]) const {
        out[0] = {x1, y1};
        out[1] = {x2, y1};
        out[2] = {x2, y2};
        out[3] = {x1, y2};
    }
    CDRect& Union(const CDRect& r) {
        if (r.x1 < x1) x1 = r.x1;
        if (r.y1 < y1) y1 = r.y1;
        if (r.x2 > x2) x2 = r.x2;
        if (r.y2 > y2) y2 = r.y2;
        return *this;
    }
    // The margin widens the box on all four sides and the borders count as inside: with x from 0
    // to 10 and margin 0.5, x = 10.5 still passes.
    BOOL PtInRect(const CDPoint& p, double margin) const {
        return x1 - margin <= p.x && p.x <= x2 + margin && y1 - margin <= p.y && p.y <= y2 + margin;
    }
    BOOL ContainsRect(const CDRect& r, double tol) const {
        return x1 - tol <= r.x1 && x2 + tol >= r.x2 && y1 - tol <= r.y1 && y2 + tol >= r.y2;
    }
    // One positive extent is enough, so the box of a horizontal line, 10 wide and 0 high, counts
    // as not empty, while the box of a single point counts as empty.
    BOOL IsNotEmpty() const { return x2 > x1 || y2 > y1; }
    void Normalize(CDRect* out) const {
        if (!out) return;
        *out = *this;
        if (out->x1 > out->x2) {
            double t = out->x1;
            out->x1 = out->x2;
            out->x2 = t;
        }
        if (out->y1 > out->y2) {
            double t = out->y1;
            out->y1 = out->y2;
            out->y2 = t;
        }
    }
    bool operator==(const CDRect& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
};

// Bounding box of count >= 1 points; the first point initialises both corners.
void GetPointsBounds(int count, const CDPoint* pts, CDRect* out);
