#include "vectorize/frontend/vrdstran.h"

#include <algorithm>
#include <new>

#include "vectorize/core/vrerrrtn.h"

namespace {

inline std::int16_t Clamp(int v) { return std::int16_t(std::min(v, VR_DIST_MAX)); }

// The cost through a neighbour: its value plus the step, or the step alone when the
// neighbour is white.
inline int Through(const std::int16_t* cell, int step) { return cell ? *cell + step : step; }

}  // namespace

VrWorkRecord* VrDistTransform(VrWorkRecord* record) {
    if (!record) return nullptr;
    std::vector<VrRowListEntry> near;
    try {
        // Forward pass: left and upper neighbours.
        near.push_back(VrRowListEntry{-1, -1, nullptr, nullptr});
        for (VrRowFrame* f = record->firstRow; f; f = f->next) {
            bool failed = false;
            VrRowCursor above(near.data());
            vrForEachRun(f, [&](VrRunEntry& run) {
                if (failed) return;
                std::int16_t* v = vrAllocRunValues(record, run.length);
                if (!v) {
                    failed = true;
                    return;
                }
                run.values = v;
                const int s = run.start;
                for (int i = 0; i < run.length; ++i) {
                    const int x = s + i;
                    int best = i == 0 ? 10 : v[i - 1] + 10;
                    best = std::min(best, Through(above.At(x - 1), 14));
                    best = std::min(best, Through(above.At(x), 10));
                    best = std::min(best, Through(above.At(x + 1), 14));
                    v[i] = Clamp(best);
                }
            });
            if (failed) throw std::bad_alloc();
            vrBuildRowList(f, near, true);
        }
        // Backward pass: right and lower neighbours, against the final row below.
        near.clear();
        near.push_back(VrRowListEntry{-1, -1, nullptr, nullptr});
        std::vector<VrRowListEntry> row;
        for (VrRowFrame* f = record->lastRow; f; f = f->prev) {
            vrBuildRowList(f, row, true);
            VrRowCursor below(near.data());
            for (std::size_t k = row.size() - 1; k-- > 0;) {
                std::int16_t* v = row[k].values;
                const int s = row[k].first;
                const int n = row[k].last - s + 1;
                for (int i = n - 1; i >= 0; --i) {
                    const int x = s + i;
                    int best = i == n - 1 ? 10 : v[i + 1] + 10;
                    best = std::min(best, Through(below.At(x + 1), 14));
                    best = std::min(best, Through(below.At(x), 10));
                    best = std::min(best, Through(below.At(x - 1), 14));
                    best = std::min(best, int(v[i]));
                    v[i] = Clamp(best);
                }
            }
            std::swap(near, row);
        }
    } catch (const std::bad_alloc&) {
        vrFreeFrameRecord(record);
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrDistTransform - Insufficient memory",
                     nullptr, 0);
        return nullptr;
    }
    return record;
}
