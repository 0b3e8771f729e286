#pragma once
// Blocks of memory for the engines' own allocators, asked of the system whole and backed
// by large pages where it can. A fresh small page costs a fault when first touched; an
// image's worth of tiles or a run's records touch thousands of them, and on a large page
// that is one fault in five hundred.
#include <cstddef>

namespace vq {

inline constexpr std::size_t kLargeBlockBytes = std::size_t(2) << 20;

// A zero-filled block of kLargeBlockBytes aligned to its size; null when memory runs
// out.
void* LargeBlockAlloc();
void LargeBlockFree(void* block);

// A zero-filled region of at least `bytes`, aligned to kLargeBlockBytes and backed by
// large pages where it can; its pages are only touched when used. Null when memory runs
// out (or `bytes` is 0). Freed by LargeFree with the same `bytes`.
void* LargeAlloc(std::size_t bytes);
void LargeFree(void* region, std::size_t bytes);

// Whether a block of `bytes` for an allocator of ours is worth asking of the system whole
// with LargeAlloc rather than of the heap: from a megabyte its first touch would otherwise
// fault once per small page. Never under AddressSanitizer, which checks overruns of the
// heap's blocks only.
inline bool WorthLargeAlloc(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    (void)bytes;
    return false;
#else
    return bytes >= (std::size_t(1) << 20);
#endif
}

// Gives the whole pages inside [p, p + bytes) back to the system; they read as zero when
// next touched. The address range stays the caller's.
void ReleasePages(void* p, std::size_t bytes);

}  // namespace vq
