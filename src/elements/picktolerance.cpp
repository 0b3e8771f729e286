#include "elements/picktolerance.h"

namespace {
// The tolerance with its square, kept together so that they never disagree. Still
// process-wide: the tools set it before each pointer event and every element's hit test
// reads it, with no search record between them to carry it.
struct PickTolerance {
    double d = 0.0;
    double d2 = 0.0;
};
PickTolerance g_pick;
}  // namespace

void SetPickTolerance(double d) { g_pick = PickTolerance{d, d * d}; }

double GetPickTolerance() { return g_pick.d; }
double GetPickTolerance2() { return g_pick.d2; }
