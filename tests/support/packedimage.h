#pragma once
// Bilevel images as packed rows (most significant bit the leftmost pixel, a set bit
// black) and a square pen that stamps thick lines and circles into them, for the fax
// codec's tests and benchmarks. Header-only.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace packedimage {

struct Image {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // bytes a row
    bool bottomUp = false;   // rows kept last first, as a device-independent bitmap keeps them
    std::vector<std::uint8_t> bits;

    std::uint8_t* row(int y) {
        return bits.data() + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
    }
    const std::uint8_t* row(int y) const {
        return bits.data() + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
    }
    void set(int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            row(y)[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    // Columns x0 .. x1 - 1 of row y, clipped to the image.
    void span(int x0, int x1, int y) {
        if (y < 0 || y >= height) return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width);
        std::uint8_t* r = row(y);
        for (int x = x0; x < x1; ++x) r[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    // A thick x thick square about (x, y), truncated to whole pixels.
    void dot(double x, double y, int thick) {
        const int xi = static_cast<int>(x), yi = static_cast<int>(y);
        for (int d = 0; d < thick; ++d)
            span(xi - thick / 2, xi - thick / 2 + thick, yi - thick / 2 + d);
    }
    void line(double x0, double y0, double x1, double y1, int thick) {
        const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thick);
        }
    }
    void circle(double cx, double cy, double r, int thick) {
        constexpr double kPi = 3.14159265358979323846;
        const int steps = static_cast<int>(2 * kPi * r) + 8;
        for (int i = 0; i < steps; ++i) {
            const double t = 2 * kPi * i / steps;
            dot(cx + r * std::cos(t), cy + r * std::sin(t), thick);
        }
    }
};

// A white w x h image; `stride` 0 packs the rows tight.
inline Image blank(int w, int h, std::size_t stride = 0, bool bottomUp = false) {
    Image im;
    im.width = w;
    im.height = h;
    im.stride = stride ? stride : (static_cast<std::size_t>(w) + 7) / 8;
    im.bottomUp = bottomUp;
    im.bits.assign(im.stride * static_cast<std::size_t>(h), 0);
    return im;
}

}  // namespace packedimage
