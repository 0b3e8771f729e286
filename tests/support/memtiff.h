#pragma once
// libtiff over a byte vector, for checking our codec against it without files.
// Header-only; the includer links libtiff.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace memtiff {

struct MemFile {
    std::vector<std::uint8_t> data;
    std::size_t pos = 0;
    // Let libtiff read straight from `data` instead of copying what it reads.
    bool mappable = false;
};

inline tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n),
                                                f->data.size() - std::min(f->pos, f->data.size()));
    if (k) std::memcpy(buf, f->data.data() + f->pos, k);
    f->pos += k;
    return static_cast<tmsize_t>(k);
}
inline tmsize_t memWrite(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    if (f->pos + n > f->data.size()) f->data.resize(f->pos + n);
    std::memcpy(f->data.data() + f->pos, buf, static_cast<std::size_t>(n));
    f->pos += static_cast<std::size_t>(n);
    return n;
}
inline toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemFile*>(h);
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? static_cast<std::int64_t>(f->pos)
                                                   : static_cast<std::int64_t>(f->data.size());
    f->pos = static_cast<std::size_t>(base + static_cast<std::int64_t>(off));
    return f->pos;
}
inline int memClose(thandle_t) { return 0; }
inline toff_t memSize(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
inline int memMap(thandle_t h, void** base, toff_t* size) {
    auto* f = static_cast<MemFile*>(h);
    if (!f->mappable) return 0;
    *base = f->data.data();
    *size = f->data.size();
    return 1;
}
inline void memUnmap(thandle_t, void*, toff_t) {}

// Opens `f` from its start in libtiff's `mode`; null when libtiff refuses.
inline TIFF* openMem(MemFile& f, const char* mode) {
    f.pos = 0;
    return TIFFClientOpen("mem", mode, &f, memRead, memWrite, memSeek, memClose, memSize, memMap,
                          memUnmap);
}

}  // namespace memtiff
