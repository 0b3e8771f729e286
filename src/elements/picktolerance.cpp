#include "elements/picktolerance.h"

namespace {
double g_dPickTolerance = 0.0;
double g_dPickTolerance2 = 0.0;
}  // namespace

void SetPickTolerance(double d) {
    g_dPickTolerance = d;
    g_dPickTolerance2 = d * d;
}

double GetPickTolerance() { return g_dPickTolerance; }
double GetPickTolerance2() { return g_dPickTolerance2; }
