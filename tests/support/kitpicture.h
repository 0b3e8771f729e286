#pragma once
// A kit picture owned by a test, and its pixels as one byte each, to compare pictures whole.
#include <cstdint>
#include <memory>
#include <vector>

#include "rastkit/rastkit.h"

namespace kitpic {

struct PictureDeleter {
    void operator()(TPicture* p) const { FreeTPicture(p); }
};
using PicturePtr = std::unique_ptr<TPicture, PictureDeleter>;

// Row by row, 1 for black and 0 for white.
inline std::vector<std::uint8_t> Pixels(const TPicture* p) {
    const int w = TPictureColumns(p), h = TPictureRows(p);
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                PixelIsBlackTPicture(p, x, y) != 0;
    return out;
}

}  // namespace kitpic
