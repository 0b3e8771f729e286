#pragma once
// Snapping of the CAD run's results, in extended integer coordinates (1/1024 pixel):
// line directions to reference directions, line positions to the grids of the frames,
// the pairing of parallel lines at a rectification spacing, and arcs recentred between
// exactly horizontal and vertical lines.
#include <cstdint>

#include "rastkit/geom.h"
#include "vectorize/core/vrstruct.h"

// Flag of a straight record whose direction was snapped to a frame.
constexpr std::uint16_t R2V_DIRECTION_SNAPPED = 0x0080;
// At most this many vertices of the rectification info count (32 frames).
constexpr int R2V_MAX_FRAME_VERTICES = 64;

// One (record, frame) entry of the rectification list.
struct r2vRectifyEntry {
    VrRecord* record;
    int frame;
};
// A list that grows in steps of 100 entries; an entry that does not fit when the
// storage cannot grow is dropped.
struct r2vRectifyList {
    r2vRectifyEntry* items = nullptr;
    int count = 0;
    int capacity = 0;
};
// 1 when added.
int r2vRectifyListAdd(r2vRectifyList* list, VrRecord* record, int frame);
void r2vRectifyListFree(r2vRectifyList* list);

// The engine's spacing histogram: at most 30 (value, count) bins. Adding 0 empties
// it; a value within `tolerance` of a bin counts there (the first such bin), else opens
// a bin while fewer than 30 are in use.
void r2vSpacingHistogramAdd(std::int32_t value, std::int32_t tolerance);
// The value of the bin with the largest count (the first on ties); 0 when empty.
std::int32_t r2vSpacingHistogramMode();
int r2vSpacingHistogramBins();

// r2vOrthoSnap and r2vSnapArcsToLines, the post-processing steps built here, are
// declared with the other stages in vrcadstages.h.

// Moves a line onto the nearest parallel of the frame's grid (spacing `s`, origin
// (ox, oy), frame direction (fdx, fdy)) when it lies within the tolerance; 1 when moved.
int r2vGridSnapLine(VrRecord* line, std::int32_t s, double gridTolerance, int gridUseWidth,
                    std::int32_t ox, std::int32_t oy, std::int16_t fdx, std::int16_t fdy);
// Counts rectification partners (the records' rectification count, at most 2).
void r2vRectifyPairs(r2vRectifyList* list, G_POINT* vertices, int gridUseWidth,
                     double gridTolerance);

// ---- Promotion of aligned segments and the dash analysis (pixel coordinates) ----------

// One member of a joined line: its end points, dash length, gap to the next member and
// the length of the run it belongs to (negated for members of the dash pattern).
struct r2vDashMember {
    std::int32_t x1, y1, x2, y2;
    std::int32_t dash, gap, run;
};
// Grows in steps of 100 entries like the rectification list.
struct r2vMemberList {
    r2vDashMember* items = nullptr;
    int count = 0;
    int capacity = 0;
};
int r2vMemberListAdd(r2vMemberList* list, const r2vDashMember& member);
void r2vMemberListFree(r2vMemberList* list);

// Replaces the segments joined by desegmentation with their owners (declared in
// vrcadstages.h: r2vPromoteAlignments).
// Deletes every owned link and line, with `dashPatterns` looking for a dash pattern
// among the members of each owner first.
void r2vDashPatterns(int dashPatterns);
// 1 when the members form a dash pattern and the owner was restyled or cut.
int r2vFindDashPattern(r2vMemberList* list, VrRecord* owner);
// Restyles the owner as dashed, or cuts it into solid and dashed pieces around the
// members that are longer than a dash.
void r2vSplitDashedOwner(r2vMemberList* list, std::int32_t meanDash, std::int32_t meanGap,
                         VrRecord* owner);
