#pragma once
// potrace tracing a bitmap, timed: the speed reference of the conversion benches
// (outlines only, not a result of the same kind).
#include <cstdint>
#include <vector>

#include "frontstages.h"

#ifdef VQ_HAVE_POTRACE
#include <potracelib.h>

namespace bench {

inline double Potrace(TPicture* pic, long* paths) {
    const int w = TPictureColumns(pic), h = TPictureRows(pic);
    constexpr int kBits = 8 * sizeof(potrace_word);
    const int dy = (w + kBits - 1) / kBits;
    std::vector<potrace_word> map(std::size_t(dy) * std::size_t(h), 0);
    std::int32_t* runs = alloc_sline(w + 1);
    for (int y = 0; y < h; ++y) {
        if (GetRunsTPicture(pic, y, 0, w - 1, runs) < 0) continue;
        // potrace's rows go upwards; the orientation does not change the work.
        potrace_word* row = &map[std::size_t(h - 1 - y) * std::size_t(dy)];
        for (int k = 0; runs[k] != -1; k += 2)
            for (int x = runs[k]; x < runs[k + 1]; ++x)
                row[x / kBits] |= potrace_word(1) << (kBits - 1 - x % kBits);
    }
    free_sline(runs);
    potrace_bitmap_t bm{w, h, dy, map.data()};
    potrace_param_t* param = potrace_param_default();
    const auto t0 = Clock::now();
    potrace_state_t* st = potrace_trace(param, &bm);
    const auto t1 = Clock::now();
    *paths = 0;
    if (st && st->status == POTRACE_STATUS_OK)
        for (potrace_path_t* p = st->plist; p; p = p->next) ++*paths;
    potrace_state_free(st);
    potrace_param_free(param);
    return Seconds(t0, t1);
}

}  // namespace bench
#endif
