#pragma once
// Room for the tables a pass after the objects builds on the run's own thread. After a
// run on several threads that thread's heap has few pages at hand, and every fresh small
// page a table of a few hundred kilobytes touches costs a fault, which on a busy machine
// takes longer than filling the page; from a region of large pages the whole table costs
// a fault or two. Nothing is given back before the arena ends.
#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <optional>

#include "platform/largepages.h"

class VrPassArena {
public:
    // Room for about `bytes`; what goes beyond comes from the heap, as does all of it
    // where a region is not worth asking for. A large page's one fault costs less than
    // those of a dozen small ones, so a region is asked for from far below the size of
    // a large page; only its pages touched are taken.
    explicit VrPassArena(std::size_t bytes) {
        if (bytes < (std::size_t(64) << 10)) return;
        bytes = std::max(bytes, vq::kLargeBlockBytes);
        if (!vq::WorthLargeAlloc(bytes)) return;
        region_ = vq::LargeAlloc(bytes);
        if (!region_) return;
        bytes_ = bytes;
        pool_.emplace(region_, bytes_, std::pmr::get_default_resource());
    }
    ~VrPassArena() {
        pool_.reset();
        if (region_) vq::LargeFree(region_, bytes_);
    }
    VrPassArena(const VrPassArena&) = delete;
    VrPassArena& operator=(const VrPassArena&) = delete;

    // For the thread that made the arena only.
    std::pmr::memory_resource* resource() {
        return pool_ ? &*pool_ : std::pmr::get_default_resource();
    }

private:
    void* region_ = nullptr;
    std::size_t bytes_ = 0;
    std::optional<std::pmr::monotonic_buffer_resource> pool_;
};
