#pragma once
// The per-pixel stages of one large object split into bands of rows on several threads.
// A drawing's frame with everything that touches it can be most of a sheet's ink, and
// the threads that took the other objects would otherwise wait for it. Each stage that
// splits gives exactly the values of one pass over all rows. The bands run on
// vq::RunBands; a band must not reach the engine, since a band thread has none bound.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/largepages.h"
#include "platform/parallel.h"

// Rows per band at the least: a band narrower than this spends its time at its edges.
constexpr int VR_BAND_MIN_ROWS = 96;
// Objects smaller than this stay whole: starting threads would cost more than it saves.
constexpr std::int64_t VR_BAND_MIN_PIXELS = 1 << 18;

// Whether scratch of `bytes` for a split object is worth taking whole from the system on
// large pages: from some tens of kilobytes, the small pages its first touch faults on the
// object's thread cost more than the one large page. Never under AddressSanitizer.
inline bool vrWorthLargeScratch(std::size_t bytes) {
    return bytes >= (std::size_t(1) << 16) &&
           vq::WorthLargeAlloc(std::max(bytes, std::size_t(1) << 20));
}

// Zero-filled scratch for one stage of a large object. A fresh small page costs a fault on
// its first touch, and the faults of all threads queue for the process's memory map: a
// stage's scratch of a few megabytes would take longer than the stage's own bands. A
// block worth it comes whole from the system on large pages. Throws std::bad_alloc.
template <class T>
class VrScratch {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);

public:
    VrScratch() = default;
    explicit VrScratch(std::size_t n) { Reset(n); }
    ~VrScratch() { Free(); }
    // Room for `n` items in place of what it held; `split`: of an object split into bands,
    // whose scratch comes whole from the system from a smaller size on.
    void Reset(std::size_t n, bool split = false) {
        Free();
        bytes_ = std::max<std::size_t>(n, 1) * sizeof(T);
        large_ = split ? vrWorthLargeScratch(bytes_) : vq::WorthLargeAlloc(bytes_);
        data_ = static_cast<T*>(large_ ? vq::LargeAlloc(bytes_) : std::calloc(bytes_, 1));
        if (!data_) throw std::bad_alloc();
    }
    VrScratch(const VrScratch&) = delete;
    VrScratch& operator=(const VrScratch&) = delete;

    T* data() const { return data_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    void Free() {
        if (large_)
            vq::LargeFree(data_, bytes_);
        else
            std::free(data_);
        data_ = nullptr;
    }
    std::size_t bytes_ = 0;
    bool large_ = false;
    T* data_ = nullptr;
};

// Room handed out in order from one region taken whole, with the heap behind it for what
// goes beyond: the many small tables and nodes of a large object or pass, on a fresh
// thread's heap, would fault page after page on the critical path. Nothing is given
// back before the region ends.
class VrRegion {
public:
    VrRegion() = default;
    ~VrRegion() {
        pool_.reset();
        if (large_)
            vq::LargeFree(region_, bytes_);
        else
            ::operator delete(region_, std::nothrow);
    }
    VrRegion(const VrRegion&) = delete;
    VrRegion& operator=(const VrRegion&) = delete;

    // Takes `bytes` once, on large pages when `large` and else from the heap; without
    // the memory (or when taken already) everything keeps coming from the heap.
    void Take(std::size_t bytes, bool large) {
        if (pool_ || bytes == 0) return;
        region_ = large ? vq::LargeAlloc(bytes) : ::operator new(bytes, std::nothrow);
        if (!region_) return;
        large_ = large;
        bytes_ = bytes;
        pool_.emplace(region_, bytes_, std::pmr::get_default_resource());
    }
    bool Taken() const { return pool_.has_value(); }
    // For the thread that took the region only.
    std::pmr::memory_resource* resource() {
        return pool_ ? &*pool_ : std::pmr::get_default_resource();
    }

private:
    void* region_ = nullptr;
    std::size_t bytes_ = 0;
    bool large_ = false;
    std::optional<std::pmr::monotonic_buffer_resource> pool_;
};

// The bands an object of `pixels` black pixels over `rows` rows is split into on the
// engine bound to the calling thread: its thread count (one per core unless set), fewer
// for a short object, and 1 (no split) for a small object or while the allocation-failure
// hook counts allocations in call order.
int vrBandCount(std::int64_t pixels, int rows);

// First row of band b of `bands` over `rows` rows (b = bands gives `rows`).
inline int vrBandStart(int b, int bands, int rows) {
    return int(vq::ShareStart(b, bands, std::size_t(rows)));
}

// The first rows of `bands` bands (and the row count after them) over rows whose work is
// given as running totals: `before[y]` is the work of the rows before row y, for y up to
// the row count. Each band takes about as much work as the others, since a stage waits
// for its slowest band and a sheet's ink is seldom spread evenly down its rows; each band
// keeps VR_BAND_MIN_ROWS rows at the least (the bands must allow that). Without any work
// the rows are shared evenly.
template <class Totals>
std::vector<int> vrBandStarts(const Totals& before, int bands) {
    const int rows = int(before.size()) - 1;
    std::vector<int> starts(std::size_t(bands) + 1);
    const auto total = rows > 0 ? std::int64_t(before[std::size_t(rows)]) : 0;
    for (int b = 0; b <= bands; ++b) {
        if (b == 0 || b == bands || total <= 0) {
            starts[std::size_t(b)] = vrBandStart(b, bands, rows);
            continue;
        }
        const std::int64_t share = total * b / bands;
        const int at = int(
            std::lower_bound(before.begin(), before.end(), share,
                             [](const auto& v, std::int64_t s) { return std::int64_t(v) < s; }) -
            before.begin());
        const int lowest = starts[std::size_t(b) - 1] + VR_BAND_MIN_ROWS;
        const int highest = rows - (bands - b) * VR_BAND_MIN_ROWS;
        starts[std::size_t(b)] = std::max(lowest, std::min(at, highest));
    }
    return starts;
}

// The same over rows taken in the other order: band b of the result is band
// bands - 1 - b of `starts`, counted from the last row.
inline std::vector<int> vrBandStartsReversed(const std::vector<int>& starts) {
    const int bands = int(starts.size()) - 1;
    const int rows = starts.back();
    std::vector<int> out(starts.size());
    for (int b = 0; b <= bands; ++b) out[std::size_t(b)] = rows - starts[std::size_t(bands - b)];
    return out;
}
