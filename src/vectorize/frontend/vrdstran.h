#pragma once
// Chamfer distance transform of one object's work record: every black pixel gets its
// distance to the nearest pixel outside the object, 10 per straight step and 14 per
// diagonal step (a pixel with a white 4-neighbour has 10). Values saturate at 0x7FFF so
// that bit 15 stays free for the centre mark of the later stages.
#include "vectorize/frontend/vrframcr.h"

constexpr int VR_DIST_MAX = 0x7FFF;

// The same record with every run's values attached; null when memory runs out (the
// record is then freed before the error entry is written).
VrWorkRecord* VrDistTransform(VrWorkRecord* record);
