#pragma once
// Work split into shares that run side by side: the engines' bands of rows, the kept
// image's bands of a conversion, the DXF writer's runs of entities. Each share writes
// only what is its own, so the result is the same on any number of threads.
#include <cstddef>
#include <functional>

namespace vq {

// Threads for `threads` asked (0 or less: one per core).
int ThreadsOrCores(int threads);

// Calls fn(s) for every share s in [0, shares): share 0 on the calling thread, the others
// on threads of their own (on the calling thread too when no thread can be started).
// Returns when every share has ended; a failure in a share is rethrown then, the first
// in share order.
void RunShares(int shares, const std::function<void(int)>& fn);

// Calls fn(b) for every band b in [0, bands): band 0 on the calling thread, the others on
// the process's band threads, which stay for later calls (on the calling thread too when
// they are busy or none can be started). Callers on several threads share those threads,
// and a band may split its own work again.
// Returns when every band has ended; a failure in a band is rethrown then, the first in
// band order.
void RunBands(int bands, const std::function<void(int)>& fn);

// As RunBands, for work beside a run whose result is wanted only once the run has ended
// (the objects a conversion will erase, found while it converts): the band threads take
// its bands only when no other call's bands wait, so that it takes no thread from the run.
void RunBandsBeside(int bands, const std::function<void(int)>& fn);

// Lowers the calling thread's scheduling priority for the rest of its life (it cannot be
// raised again): for work the process wants done, but after its other threads' work
// whenever they compete for the cores.
void LowerThreadPriority();

// First item of share s of `shares` over `items` items (s = shares gives `items`).
inline std::size_t ShareStart(int s, int shares, std::size_t items) {
    return items * std::size_t(s) / std::size_t(shares);
}

}  // namespace vq
