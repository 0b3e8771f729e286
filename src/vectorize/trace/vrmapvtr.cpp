/*
 * Reduces the fitted segments of one chain piece to a few straight runs and builds the database
 * records for what is left. Segment i and fit record i describe the same stretch, so both arrays
 * are always changed together, and a null fit marks a segment already absorbed by another. Merging
 * adds up regression sums and refits from them, so no pixel is read again. A curve record has to
 * exist, with its start and end junctions set, before its end links are made from it.
 */
#include "vectorize/trace/vrmapvtr.h"

#include <algorithm>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/trace/vrvtrwork.h"

namespace {

constexpr const char* kNoMemory = "vrMapVectorizer - Insufficient memory";
// A root-mean-square distance below half a pixel (the spread is in 1/256 pixel).
constexpr std::int16_t kHalfPixelSpread = 127;

// Tries the fit on a local sum first, so a refusal leaves both records and both segments as they
// were. On success `from` is freed and its slot set to null, which later passes skip.
bool MergeInto(std::vector<VrSegment>& segments, std::vector<VrFitRecord*>& fits, int into,
               int from) {
    regres sum;
    V_Regres_add(&fits[into]->acc, &fits[from]->acc, &sum);
    VrLineFit line;
    const std::int16_t spread = V_Fit_line(&sum, VR_FIT_SPREAD, &line);
    // A negative result counts as a refusal too. A spread of 127 (127/256, about 0.496 pixel)
    // still merges, 128 does not.
    if (spread < 0 || spread > kHalfPixelSpread) return false;
    VrFitRecord* f = fits[into];
    f->kind = VR_FIT_LINE;
    f->line = line;
    f->acc = sum;
    // The merged run ends where the later of the two did.
    const int later = std::max(into, from);
    segments[into].x2 = segments[later].x2;
    segments[into].y2 = segments[later].y2;
    vrFreeFit(fits[from]);
    fits[from] = nullptr;
    return true;
}

// Saturates instead of wrapping: 70000 becomes 65535, where a plain cast would give 4464.
std::uint16_t Capped(std::uint64_t n) {
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(n, 65535u));
}

// x goes in the low half and y in the high half: (3, 2) packs to 3 + 2 * 65536 = 131075.
std::uint32_t PackPoint(std::uint16_t x, std::uint16_t y) {
    return std::uint32_t(x) | (std::uint32_t(y) << 16);
}

}  // namespace

void Fit_map_pieces(std::vector<VrSegment>& segments, std::vector<VrFitRecord*>& fits) {
    const int n = static_cast<int>(fits.size());
    for (VrFitRecord* f : fits)
        if (f) {
            f->kind = VR_FIT_LINE;
            // Records that never merge keep this line; a merge replaces it with the line of the
            // summed fit.
            V_Fit_line(&f->acc, 0, &f->line);
        }
    if (n == 0 || !fits[0]) return;
    int j = 1;
    while (j < n && MergeInto(segments, fits, 0, j)) ++j;

    int remaining = 0;
    for (VrFitRecord* f : fits) remaining += f != nullptr;
    // With only two left, they are the pair the forward pass has just refused, so trying again
    // would change nothing.
    if (remaining > 2) {
        // Backward: the segment merged into takes the run's end, which is the last
        // segment's end point.
        int cur = n - 1;
        while (cur > 0 && !fits[cur]) --cur;
        while (cur > 0) {
            int prev = cur - 1;
            while (prev >= 0 && !fits[prev]) --prev;
            // The first refusal ends the pass, so segments between the two merged ends stay
            // separate and become the curve's inner vertices.
            if (prev < 0 || !MergeInto(segments, fits, prev, cur)) break;
            if (prev == 0) break;
            cur = prev;
        }
    }
    // Compacts in place: `kept` never passes i, so no entry is overwritten before it has been
    // read.
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (!fits[i]) continue;
        fits[kept] = fits[i];
        segments[kept] = segments[i];
        ++kept;
    }
    fits.resize(static_cast<std::size_t>(kept));
    segments.resize(static_cast<std::size_t>(kept));
    if (kept > 1) fits[0]->curveStart = 1;
}

// The fits at `first` and `last` must not be null, since their pixel counts are read directly;
// null ones between them are skipped.
VrRecord* vrMapMakeCurve(const std::vector<VrSegment>& segments,
                         const std::vector<VrFitRecord*>& fits, int first, int last,
                         std::uint16_t width) {
    VrRecord* curve = V_Create_record(VR_CURVE);
    VrCurveBody& c = curve->curve;
    std::uint64_t weight = 0;
    int used = 0;
    for (int i = first; i <= last; ++i)
        if (fits[static_cast<std::size_t>(i)]) {
            weight += fits[static_cast<std::size_t>(i)]->acc.n;
            ++used;
        }
    c.width = width;
    c.pntlength = Capped(weight);
    c.x1 = segments[static_cast<std::size_t>(first)].x1;
    c.y1 = segments[static_cast<std::size_t>(first)].y1;
    c.x2 = segments[static_cast<std::size_t>(last)].x2;
    c.y2 = segments[static_cast<std::size_t>(last)].y2;
    // Each segment gives its start point and the last one also its end: three segments make four
    // points.
    c.pointCount = used + 1;
    c.firstPixels = static_cast<std::int32_t>(fits[static_cast<std::size_t>(first)]->acc.n);
    c.lastPixels = static_cast<std::int32_t>(fits[static_cast<std::size_t>(last)]->acc.n);

    // The point list, 18 points a block, each block linked back to the one before (the
    // first to the curve) and on to the next.
    VrPointBlock* block = nullptr;
    // Starting as if a block were full makes the first point allocate one, through the same path
    // as the 19th.
    int slot = VR_BLOCK_POINTS;
    auto put = [&](std::uint16_t x, std::uint16_t y) {
        if (slot == VR_BLOCK_POINTS) {
            auto* b = static_cast<VrPointBlock*>(vrDbCalloc(1, sizeof(VrPointBlock)));
            if (!b) VtrOutOfMemory(kNoMemory);
            if (block) {
                b->back = block;
                block->next = b;
            } else {
                b->back = curve;
                c.points = b;
            }
            block = b;
            slot = 0;
        }
        block->points[slot++] = PackPoint(x, y);
    };
    for (int i = first; i <= last; ++i)
        if (fits[static_cast<std::size_t>(i)])
            put(segments[static_cast<std::size_t>(i)].x1, segments[static_cast<std::size_t>(i)].y1);
    put(segments[static_cast<std::size_t>(last)].x2, segments[static_cast<std::size_t>(last)].y2);
    return curve;
}

VrRecord* vrMapMakeEndLink(VrRecord* curve, const VrSegment& s, const VrFitRecord& fit,
                           std::uint16_t width, bool atStart) {
    VrRecord* link = V_Create_record(VR_LINK);
    VrLinkBody& b = link->link;
    b.width = width;
    b.pntlength = Capped(fit.acc.n);
    b.start = curve;
    // Read from the curve now, so a junction set on the curve afterwards does not reach this link.
    b.end = atStart ? curve->curve.start : curve->curve.end;
    // The start link is turned round so that it, too, ends at the curve's end.
    b.x1 = atStart ? s.x2 : s.x1;
    b.y1 = atStart ? s.y2 : s.y1;
    b.x2 = atStart ? s.x1 : s.x2;
    b.y2 = atStart ? s.y1 : s.y2;
    b.cx = fit.line.cx;
    b.cy = fit.line.cy;
    b.dx = fit.line.dx;
    b.dy = fit.line.dy;
    b.reg = V_Create_regres();
    *b.reg = fit.acc;
    return link;
}

VrObject* vrMapVectorizer(VrTraceResult* analysed, const vrRecogParam* param) {
    return VtrVectorize(analysed, param, true);
}
