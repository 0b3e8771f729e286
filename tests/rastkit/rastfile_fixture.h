#pragma once
// Helpers of the raster file tests: files as byte vectors, import and export through
// them, and a drawing with runs touching both edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "rastkit/model.h"
#include "rastkit/rastfile.h"

namespace rkt {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadAll(std::FILE* f) {
    Bytes out;
    std::rewind(f);
    std::uint8_t buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    return out;
}

inline Bytes ReadPath(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    Bytes b = ReadAll(f);
    std::fclose(f);
    return b;
}

inline void WritePath(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Exports an image (or its inclusive window) and returns the file's bytes; *ok tells
// whether the export succeeded.
inline Bytes Export(rastImage image, int format, bool* ok = nullptr,
                    const G_EXTENTS* window = nullptr, const void* info = nullptr) {
    std::FILE* f = std::tmpfile();
    const int r = window ? rastExportImageWindow(image, window, f, format, info)
                         : rastExportImage(image, f, format, info, nullptr);
    if (ok) *ok = r == 1;
    Bytes b = ReadAll(f);
    std::fclose(f);
    return b;
}

struct Imported {
    rastImage image = nullptr;
    int format = 0;
    rastFileInfo* info = nullptr;
    int error = 0;
    int status = 0;
    int warning = 0;
    ~Imported() {
        if (image) rastFreeImage(image);
        if (info) FreeMemory(info);
    }
};

inline void Import(const Bytes& bytes, Imported& out, int format = 0, int page = 0,
                   int threads = 1) {
    std::FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    rastClearError();
    void* info = nullptr;
    out.image = rastImportImage(f, format, page, &out.format, &info, threads);
    out.info = static_cast<rastFileInfo*>(info);
    out.error = rastGetError();
    out.status = rastFileStatus();
    out.warning = rastFileWarning();
    std::fclose(f);
}

// Random content plus runs that start in column 0 and end in the last column.
inline Model Drawing(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Model m = RandomModel(w, h, rng);
    for (int y = 0; y < h; y += 3) m.set(0, y, 1);
    for (int y = 1; y < h; y += 2) {
        m.set(w - 1, y, 1);
        if (w > 1) m.set(w - 2, y, 1);
    }
    return m;
}

}  // namespace rkt
