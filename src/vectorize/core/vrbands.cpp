#include "vectorize/core/vrbands.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "vectorize/core/vrrunstate.h"

int vrBandCount(std::int64_t pixels, int rows) {
    const VrRunState& state = vrRunState();
    if (pixels < VR_BAND_MIN_PIXELS || state.failAllocationCountdown > 0) return 1;
    int threads = state.conversion.threads;
    if (threads <= 0) threads = int(std::thread::hardware_concurrency());
    return std::max(1, std::min(threads, rows / VR_BAND_MIN_ROWS));
}

void vrRunBands(int bands, const std::function<void(int)>& fn) {
    if (bands <= 1) {
        if (bands == 1) fn(0);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(bands));
    auto band = [&](int b) {
        try {
            fn(b);
        } catch (...) {
            errors[std::size_t(b)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(bands));
    int started = 1;
    for (; started < bands; ++started) {
        try {
            threads.emplace_back(band, started);
        } catch (...) {
            break;
        }
    }
    band(0);
    for (int b = started; b < bands; ++b) band(b);
    for (std::thread& t : threads) t.join();
    for (std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}
