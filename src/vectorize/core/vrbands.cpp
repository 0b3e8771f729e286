/*
 * Decides how many bands a stage uses, from object size, threads and rows.
 */
#include "vectorize/core/vrbands.h"

#include <algorithm>

#include "platform/parallel.h"
#include "vectorize/core/vrrunstate.h"

int vrBandCount(std::int64_t pixels, int rows) {
    const VrRunState& state = vrRunState();
    if (pixels < VR_BAND_MIN_PIXELS || state.failAllocationCountdown > 0) return 1;
    const int threads = vq::ThreadsOrCores(state.conversion.threads);
    // With 8 threads, 300 rows give 300 / 96 = 3 bands; under 96 rows the quotient 0 is raised to
    // 1.
    return std::max(1, std::min(threads, rows / VR_BAND_MIN_ROWS));
}
