#pragma once
// Analyzer: decides for every trace link whether and where it is a line of uniform
// width, from the half-widths the tracer recorded along it. Sets each link's type
// (0 no line, 1 a line whose first piece is not uniform, 2 a line whose first piece is)
// and marks its chain entries: split marks (bit 15 of a code) cut the link into pieces
// alternately uniform and not, value marks (bit 15 of a value) flag the steps of the
// transition from a uniform piece into a wider neighbourhood.
#include "vectorize/run/vrparam.h"
#include "vectorize/trace/vrtracer.h"

constexpr int VR_WIDTH_HISTOGRAM = 366;

// Classifies and marks the links in place; returns the same trace result.
VrTraceResult* VrAnalyzer(VrTraceResult* result, const vrRecogParam* param);
