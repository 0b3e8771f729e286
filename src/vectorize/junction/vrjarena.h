#pragma once
// Room for the tables a pass after the objects builds on the run's own thread. After a
// run on several threads that thread's heap has few pages at hand, and every fresh small
// page a table of a few hundred kilobytes touches costs a fault, which on a busy machine
// takes longer than filling the page; from a region of large pages the whole table costs
// a fault or two. Nothing is given back before the arena ends.
#include <algorithm>
#include <cstddef>
#include <memory_resource>

#include "platform/largepages.h"
#include "vectorize/core/vrbands.h"

class VrPassArena {
public:
    // Room for about `bytes`; what goes beyond comes from the heap, as does all of it
    // where a region is not worth asking for. A large page's one fault costs less than
    // those of a dozen small ones, so a region is asked for from far below the size of
    // a large page; only its pages touched are taken.
    explicit VrPassArena(std::size_t bytes) {
        if (bytes < (std::size_t(64) << 10)) return;
        bytes = std::max(bytes, vq::kLargeBlockBytes);
        if (vq::WorthLargeAlloc(bytes)) region_.Take(bytes, true);
    }

    // For the thread that made the arena only.
    std::pmr::memory_resource* resource() { return region_.resource(); }

private:
    VrRegion region_;
};
