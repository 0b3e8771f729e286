#include "platform/largepages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace vq {

namespace {

// `bytes` rounded up to whole large blocks; 0 when that does not fit a size_t.
std::size_t Span(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - kLargeBlockBytes) return 0;
    return (bytes + kLargeBlockBytes - 1) & ~(kLargeBlockBytes - 1);
}

}  // namespace

void* LargeAlloc(std::size_t bytes) {
    const std::size_t size = Span(bytes);
    if (size == 0 || size > SIZE_MAX - kLargeBlockBytes) return nullptr;
    // A block more than the size, so that an aligned region lies inside; the rest goes back.
    const std::size_t span = size + kLargeBlockBytes;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned =
        (base + kLargeBlockBytes - 1) & ~std::uintptr_t(kLargeBlockBytes - 1);
    if (aligned > base) ::munmap(raw, aligned - base);
    const std::uintptr_t tail = aligned + size;
    if (tail < base + span) ::munmap(reinterpret_cast<void*>(tail), base + span - tail);
    auto* region = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only a hint: where large pages are off, the region works with small ones.
    ::madvise(region, size, MADV_HUGEPAGE);
#endif
    return region;
}

void LargeFree(void* region, std::size_t bytes) {
    if (region) ::munmap(region, Span(bytes));
}

void* LargeBlockAlloc() { return LargeAlloc(kLargeBlockBytes); }

void LargeBlockFree(void* block) { LargeFree(block, kLargeBlockBytes); }

void ReleasePages(void* p, std::size_t bytes) {
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + bytes) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace vq
