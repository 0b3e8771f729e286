#pragma once
// Chain partition and segment fitting of the vectorizers: a vertex list (the direction
// changes of a traced chain, or an outline of a fill strip) is approximated by a
// polyline, and the segments of one chain piece are then grown into circular arcs and
// straight lines by least-squares fits of the pixels they cover.
#include <cstdint>
#include <vector>

#include "vectorize/core/vrstruct.h"

// Room of the vertex, breakpoint and segment arrays of one piece.
constexpr int VR_PIECE_LIMIT = 1000;

struct VrSegment {
    std::uint16_t x1, y1, x2, y2;
};

// Fit kinds: the record type each becomes.
enum : std::int32_t { VR_FIT_LINE = 1, VR_FIT_LINK = 2, VR_FIT_ARC = 3 };

// One per segment of a piece; an empty (null) slot was merged into an earlier segment.
struct VrFitRecord {
    std::int32_t kind;
    VrLineFit line;      // kind 1
    VrCircleFit circle;  // kinds 2 and 3
    regres acc;
    std::int32_t curveStart;  // map mode
};

// A fit record lives only while its piece is fitted and emitted; it comes from the heap
// (std::bad_alloc when memory runs out), so that pieces can be fitted on any thread.
VrFitRecord* vrNewFit();
void vrFreeFit(VrFitRecord* fit);

// Splits vertices 0 .. n-1 at their farthest vertex until every span keeps within
// `tolerance` pixels (deviations are truncated to whole pixels). `breaks` receives the
// increasing vertex indexes from 0 to n - 1.
void PRTITION(std::vector<std::int16_t>& breaks, const std::uint16_t* x, const std::uint16_t* y,
              int n, int tolerance);
// The largest distance (whole pixels, truncated) of vertices first..last from their
// chord, and the vertex (the later one on ties); 0 when the chord has no length.
int Farthest_vertex(int first, int last, const std::uint16_t* x, const std::uint16_t* y,
                    int* index);
void Breakpoints_to_segments(std::vector<VrSegment>& segments,
                             const std::vector<std::int16_t>& breaks, const std::uint16_t* x,
                             const std::uint16_t* y);
void Partition_vertices(int tolerance, std::vector<VrSegment>& segments,
                        std::vector<std::int16_t>& breaks, const std::uint16_t* x,
                        const std::uint16_t* y, int n);

// Merge the segments of one piece in place: arcs first, then lines. Merged-away fit
// records are freed (vrFreeFit) and their slots emptied; the first segment of a merged run takes
// the run's end point. `average` is the stroke's half width in tenths of a pixel: each
// side of two lines joined must keep to the joint line within a quarter of the width.
void Fit_pieces(std::vector<VrSegment>& segments, std::vector<VrFitRecord*>& fits, int average);
// Lines only (small objects).
void Fit_small_pieces(std::vector<VrSegment>& segments, std::vector<VrFitRecord*>& fits,
                      int average);
