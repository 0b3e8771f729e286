#pragma once
// The per-pixel stages of one large object split into bands of rows on several threads.
// A drawing's frame with everything that touches it can be most of a sheet's ink, and
// the threads that took the other objects would otherwise wait for it. Each stage that
// splits gives exactly the values of one pass over all rows. The bands run on
// vq::RunBands; a band must not reach the engine, since a band thread has none bound.
#include <cstdint>

#include "platform/parallel.h"

// Rows per band at the least: a band narrower than this spends its time at its edges.
constexpr int VR_BAND_MIN_ROWS = 96;
// Objects smaller than this stay whole: starting threads would cost more than it saves.
constexpr std::int64_t VR_BAND_MIN_PIXELS = 1 << 18;

// The bands an object of `pixels` black pixels over `rows` rows is split into on the
// engine bound to the calling thread: its thread count (one per core unless set), fewer
// for a short object, and 1 (no split) for a small object or while the allocation-failure
// hook counts allocations in call order.
int vrBandCount(std::int64_t pixels, int rows);

// First row of band b of `bands` over `rows` rows (b = bands gives `rows`).
inline int vrBandStart(int b, int bands, int rows) {
    return int(vq::ShareStart(b, bands, std::size_t(rows)));
}
