#include "platform/largepages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vq {

void* LargeBlockAlloc() {
    // Twice the size, so that an aligned block lies inside; the rest goes back.
    const std::size_t span = 2 * kLargeBlockBytes;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned =
        (base + kLargeBlockBytes - 1) & ~std::uintptr_t(kLargeBlockBytes - 1);
    if (aligned > base) ::munmap(raw, aligned - base);
    const std::uintptr_t tail = aligned + kLargeBlockBytes;
    if (tail < base + span) ::munmap(reinterpret_cast<void*>(tail), base + span - tail);
    auto* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only a hint: where large pages are off, the block works with small ones.
    ::madvise(block, kLargeBlockBytes, MADV_HUGEPAGE);
#endif
    return block;
}

void LargeBlockFree(void* block) {
    if (block) ::munmap(block, kLargeBlockBytes);
}

void ReleasePages(void* p, std::size_t bytes) {
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + bytes) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace vq
