#pragma once
// The map vectorizer: the CAD vectorizer built for contours. It makes no arcs or
// circles; a chain piece becomes one straight link or one curve record (a polyline
// through the piece's remaining partition vertices with a straight end link at each
// end carrying the line fit of that end).
#include <vector>

#include "vectorize/core/vrstruct.h"
#include "vectorize/run/vrparam.h"
#include "vectorize/trace/vrchain.h"
#include "vectorize/trace/vrtracer.h"

// Consumes the trace result (freed here) and returns the new object, not yet in any
// database. Failures end the run through the error log.
VrObject* vrMapVectorizer(VrTraceResult* analysed, const vrRecogParam* param);

// Merges the segments of one piece into as few line fits as keep every merged run
// within half a pixel (root mean square), forward from the first segment and then
// backward from the last, and compacts both arrays. When more than one record remains
// the first gets its curve-start flag: the piece becomes one curve.
void Fit_map_pieces(std::vector<VrSegment>& segments, std::vector<VrFitRecord*>& fits);

// A curve record over segments first..last (each with a fit record): width, weight,
// end points, point count and point list; junctions and end links are the caller's.
VrRecord* vrMapMakeCurve(const std::vector<VrSegment>& segments,
                         const std::vector<VrFitRecord*>& fits, int first, int last,
                         std::uint16_t width);
// The straight end link of a curve at its start (the segment is the first) or its end
// (the last). It starts at the curve record and ends where the curve does at that end.
VrRecord* vrMapMakeEndLink(VrRecord* curve, const VrSegment& segment, const VrFitRecord& fit,
                           std::uint16_t width, bool atStart);
