#pragma once
// Thinning of the centre line that vrConnect leaves (pixels whose value is not 0) to a
// skeleton one pixel wide that keeps its 8-connectivity and its end points.
#include "vectorize/frontend/vrframcr.h"

VrWorkRecord* VrThinning(VrWorkRecord* record);
