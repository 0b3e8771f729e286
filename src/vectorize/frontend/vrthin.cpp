#include "vectorize/frontend/vrthin.h"

#include <new>
#include <vector>

#include "vectorize/core/vrerrrtn.h"

namespace {

// 8-connectivity number of the neighbourhood n(0..7) = E, NE, N, NW, W, SW, S, SE: the
// number of 4-neighbours that are absent while one of the two that follow is present.
int Connectivity(const bool p[8]) {
    int c = 0;
    for (int k = 0; k < 8; k += 2)
        if (!p[k] && (p[k + 1] || p[(k + 2) & 7])) ++c;
    return c;
}

// Turns the pending deletions of a row into deletions; runs left without pixels lose
// their values.
bool FinishRow(VrWorkRecord* record, const std::vector<VrRowListEntry>& list) {
    bool deleted = false;
    for (const VrRowListEntry& e : list) {
        if (e.first == -1) break;
        if (!e.run->values) continue;
        bool any = false;
        const int n = e.last - e.first + 1;
        for (int i = 0; i < n; ++i) {
            if (e.values[i] < 0) {
                e.values[i] = 0;
                deleted = true;
            } else if (e.values[i] > 0) {
                any = true;
            }
        }
        if (!any) vrReleaseRunValues(record, e.run);
    }
    return deleted;
}

bool Pass(VrWorkRecord* record, std::vector<VrRowListEntry>& above,
          std::vector<VrRowListEntry>& current, std::vector<VrRowListEntry>& below) {
    bool deleted = false;
    vrBuildRowList(nullptr, above, true);
    vrBuildRowList(record->firstRow, current, true);
    for (VrRowFrame* f = record->firstRow; f; f = f->next) {
        vrBuildRowList(f->next, below, true);
        VrRowCursor up(above.data()), down(below.data());
        for (std::size_t k = 0; k + 1 < current.size(); ++k) {
            std::int16_t* v = current[k].values;
            const int s = current[k].first, n = current[k].last - s + 1;
            for (int i = 0; i < n; ++i) {
                if (v[i] == 0) continue;
                const int x = s + i;
                const int nb[8] = {
                    i + 1 < n ? v[i + 1] : 0, up.Value(x + 1),   up.Value(x),   up.Value(x - 1),
                    i > 0 ? v[i - 1] : 0,     down.Value(x - 1), down.Value(x), down.Value(x + 1),
                };
                bool present[8];
                int count = 0;
                bool anyPositive = false;
                for (int d = 0; d < 8; ++d) {
                    present[d] = nb[d] != 0;
                    count += present[d];
                    anyPositive = anyPositive || nb[d] > 0;
                }
                if (present[0] && present[2] && present[4] && present[6]) continue;  // interior
                if (count < 2) continue;                                             // end point
                if (!anyPositive) continue;
                if (Connectivity(present) != 1) continue;
                // N and W were examined before this pixel: when they are about to go too,
                // check that the line survives without them.
                if (nb[2] <= 0) {
                    bool without[8];
                    std::copy(present, present + 8, without);
                    without[2] = false;
                    if (Connectivity(without) != 1) continue;
                }
                if (nb[4] <= 0) {
                    bool without[8];
                    std::copy(present, present + 8, without);
                    without[4] = false;
                    if (Connectivity(without) != 1) continue;
                }
                v[i] = std::int16_t(-v[i]);
            }
        }
        if (FinishRow(record, above)) deleted = true;
        std::swap(above, current);
        std::swap(current, below);
    }
    if (FinishRow(record, above)) deleted = true;
    return deleted;
}

}  // namespace

VrWorkRecord* VrThinning(VrWorkRecord* record) {
    if (!record) return nullptr;
    try {
        std::vector<VrRowListEntry> above, current, below;
        while (Pass(record, above, current, below)) {}
    } catch (const std::bad_alloc&) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrThinning - Insufficient memory", nullptr,
                     0);
        return nullptr;
    }
    return record;
}
