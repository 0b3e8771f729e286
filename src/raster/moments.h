#pragma once
// Exact running moment sums of integer points, and the line and circle fitted to them.
// The sums and the fits are those of the selection run bound to the calling thread
// (raster/selfit.h): the selection stages read the last fit.
#include <cstdint>

struct MomentSums {
    std::int8_t mode;  // negative: up to second order; 0: third order too
    std::uint32_t n;
    std::uint32_t sx, sy;
    std::uint16_t sxCarry, syCarry;
    std::uint32_t sxx, syy, sxy;
    std::uint32_t sxxCarry, syyCarry, sxyCarry;
    // Third order: low, middle and top words.
    struct Wide {
        std::uint32_t low, mid;
        std::uint16_t top;
    } sxxx, syyy, sxxy, sxyy;
};

struct LineFit {
    std::int16_t cx, cy;  // centroid
    std::int16_t dx, dy;  // unit direction times 32767
};

struct CircleFit {
    std::int32_t cx, cy;
    std::int16_t radius;  // 0: no circle
};

MomentSums& Moments();
LineFit& LastLineFit();
CircleFit& LastCircleFit();

// Starts new sums in the bound fit: mode negative up to second order, 0 third order too.
void StartMomentSums(int mode);
void AddMomentPoint(int x, int y);
void FitMomentLine();
void FitMomentCircle();

// Rounds half away from zero.
int RoundHalfAway(double v);

// Sums of points up to third order, for the least-squares circle through them.
struct CircleSums {
    double n, sx, sy, sxx, syy, sxy, sxxx, syyy, sxxy, sxyy;
};

// The centre and squared radius of the least-squares circle of the sums; false when the
// points lie on a line.
bool SolveCircle(const CircleSums& s, double* cx, double* cy, double* r2);

// The bounding box of the arc of the circle (cx, cy, r) from (x1, y1) to (x2, y2),
// counter-clockwise as seen (with y downwards the angle decreases): the box of the end
// points widened to the circle's extreme points the arc passes. Equal end points give the
// whole circle.
void GetArcBoundingBox(int x1, int y1, int x2, int y2, int cx, int cy, int r, int* xmin, int* ymin,
                       int* xmax, int* ymax);
