#include "vectorize/frontend/vrdstran.h"

#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrerrrtn.h"

namespace {

using RowList = std::vector<VrRowListEntry>;

inline std::int16_t Clamp(int v) { return std::int16_t(std::min(v, VR_DIST_MAX)); }

// Forward pass over one row: left and upper neighbours.
void ForwardRow(const RowList& row, const VrRowListEntry* aboveList, std::vector<int>& up) {
    const VrRowListEntry* above = aboveList;
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
        std::int16_t* v = row[k].values;
        const int s = row[k].first, n = row[k].last - s + 1;
        if (up.size() < std::size_t(n) + 2) up.resize(std::size_t(n) + 2);
        // up[i + 1] is the cell above column s + i.
        vrGatherRowValues(above, s - 1, n + 2, up.data());
        const int* u = up.data();
        int left = 0;
        for (int i = 0; i < n; ++i) {
            int best = left + 10;
            best = std::min(best, u[i] + 14);
            best = std::min(best, u[i + 1] + 10);
            best = std::min(best, u[i + 2] + 14);
            v[i] = Clamp(best);
            left = v[i];
        }
    }
}

// Backward pass over one row: right and lower neighbours, against the final row below.
void BackwardRow(const RowList& row, const VrRowListEntry* belowList, std::vector<int>& down) {
    const VrRowListEntry* below = belowList;
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
        std::int16_t* v = row[k].values;
        const int s = row[k].first, n = row[k].last - s + 1;
        if (down.size() < std::size_t(n) + 2) down.resize(std::size_t(n) + 2);
        vrGatherRowValues(below, s - 1, n + 2, down.data());
        const int* d = down.data();
        int right = 0;
        for (int i = n - 1; i >= 0; --i) {
            int best = right + 10;
            best = std::min(best, d[i + 2] + 14);
            best = std::min(best, d[i + 1] + 10);
            best = std::min(best, d[i] + 14);
            best = std::min(best, int(v[i]));
            v[i] = Clamp(best);
            right = v[i];
        }
    }
}

// The transform of rows [c0, c1) of the object's rows `frames`, computed over the rows
// [e0, e1) around them: the rows outside [c0, c1) get values of their own here, and the
// rows beyond [e0, e1) are taken as black wherever they have ink, at the largest
// distance. A value so found is never less than the one a pass over all rows gives, and
// it is the same wherever it is no more than a path to the band's edge costs (10 per
// row): the shortest path then stays inside. Returns whether that held for every value
// of [c0, c1) (when not, those values are to be made again).
bool Band(std::span<VrRowFrame* const> frames, int c0, int c1, int e0, int e1) {
    const int rows = int(frames.size());
    auto own = [&](int y) { return y >= c0 && y < c1; };
    // Scratch values of the rows of [e0 - 1, e1] outside [c0, c1); at[y - e0 + 1] is the
    // first of row y.
    std::vector<std::size_t> at(std::size_t(e1 - e0) + 2, 0);
    std::size_t need = 0;
    for (int y = std::max(e0 - 1, 0); y <= std::min(e1, rows - 1); ++y) {
        at[std::size_t(y - e0 + 1)] = need;
        if (!own(y)) vrForEachRun(frames[std::size_t(y)], [&](VrRunEntry& r) { need += r.length; });
    }
    // Only a band of a split object has any: on large pages, as its thread's fresh heap
    // would fault it page by page.
    VrScratch<std::int16_t> scratch;
    scratch.Reset(need, true);
    auto list = [&](int y, RowList& out) {
        if (y < 0 || y >= rows) {
            out.assign(1, VrRowListEntry{-1, -1, nullptr, nullptr});
            return;
        }
        vrBuildRowList(frames[std::size_t(y)], out, true);
        if (own(y)) return;
        std::int16_t* v = scratch.data() + at[std::size_t(y - e0 + 1)];
        for (VrRowListEntry& e : out) {
            if (e.first == -1) break;
            e.values = v;
            v += e.last - e.first + 1;
        }
    };
    auto far = [&](int y, RowList& out) {
        list(y, out);
        for (VrRowListEntry& e : out)
            if (e.first != -1) std::fill(e.values, e.values + (e.last - e.first + 1), VR_DIST_MAX);
    };
    RowList above, row, below;
    std::vector<int> work;
    far(e0 - 1, above);
    for (int y = e0; y < e1; ++y) {
        list(y, row);
        ForwardRow(row, above.data(), work);
        std::swap(above, row);
    }
    far(e1, below);
    for (int y = e1 - 1; y >= e0; --y) {
        list(y, row);
        BackwardRow(row, below.data(), work);
        std::swap(below, row);
    }
    // Within reach of the band's edges a value may be too high.
    for (int y = c0; y < c1; ++y) {
        const int limit = std::min(e0 > 0 ? 10 * (y - e0 + 1) : VR_DIST_MAX,
                                   e1 < rows ? 10 * (e1 - y) : VR_DIST_MAX);
        bool holds = true;
        vrForEachRun(frames[std::size_t(y)], [&](VrRunEntry& r) {
            for (int i = 0; i < r.length; ++i) holds = holds && r.values[i] <= limit;
        });
        if (!holds) return false;
    }
    return true;
}

// Rows around a band at the start: more than the half width of any stroke of a drawing.
constexpr int kMargin = 40;

}  // namespace

VrWorkRecord* VrDistTransform(VrWorkRecord* record) {
    if (!record) return nullptr;
    try {
        const std::span<VrRowFrame* const> frames = vrRecordRows(record);
        for (VrRowFrame* f : frames) {
            bool failed = false;
            vrForEachRun(f, [&](VrRunEntry& run) {
                if (failed) return;
                run.values = vrAllocRunValues(record, run.length);
                failed = !run.values;
            });
            if (failed) throw std::bad_alloc();
        }
        const int rows = int(frames.size());
        const int bands = vrBandCount(record->pixelCount, rows);
        if (bands <= 1) {
            // One band over every row: its values hold.
            Band(frames, 0, rows, 0, rows);
        } else {
            // The bands share the rows evenly, not the ink: the ink's edges tend to fall in
            // the thick strokes and blots where a band's values do not hold, and a band
            // done again costs more than the bands' unequal ink.
            vq::RunBands(bands, [&](int b) {
                const int c0 = vrBandStart(b, bands, rows), c1 = vrBandStart(b + 1, bands, rows);
                // A band whose values do not hold (a wide blob) is done again with more rows
                // around it, at the last with all.
                for (int margin = kMargin;; margin *= 4) {
                    const int e0 = std::max(0, c0 - margin), e1 = std::min(rows, c1 + margin);
                    if (Band(frames, c0, c1, e0, e1)) break;
                }
            });
        }
    } catch (const std::bad_alloc&) {
        vrFreeFrameRecord(record);
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrDistTransform - Insufficient memory",
                     nullptr, 0);
        return nullptr;
    }
    return record;
}
