#pragma once
// A plain bit-array image to check the tiled kit against, and helpers to move pixels
// between the two.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "rastkit/rastkit.h"

namespace rkt {

struct Model {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    Model() = default;
    Model(int width, int height) : w(width), h(height), px(std::size_t(width) * height, 0) {}
    int at(int x, int y) const {
        return (x >= 0 && y >= 0 && x < w && y < h) ? px[std::size_t(y) * w + x] : 0;
    }
    void set(int x, int y, int v) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[std::size_t(y) * w + x] = std::uint8_t(v ? 1 : 0);
    }
    bool operator==(const Model& o) const { return w == o.w && h == o.h && px == o.px; }
    long count() const {
        long n = 0;
        for (auto v : px) n += v;
        return n;
    }
};

// Reads every pixel through the single-pixel test (independent of runs and words).
inline Model ToModel(const TPicture* p) {
    Model m(TPictureColumns(p), TPictureRows(p));
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            m.px[std::size_t(y) * m.w + x] = std::uint8_t(PixelIsBlackTPicture(p, x, y));
    return m;
}

// Builds an image through row words, then packs it so that uniform tiles are markers.
inline rastImage FromModel(const Model& m) {
    rastImage img = rastAllocImage(m.h, m.w);
    std::vector<std::uint32_t> words((m.w + 31) / 32);
    for (int y = 0; y < m.h; ++y) {
        std::fill(words.begin(), words.end(), 0u);
        for (int x = 0; x < m.w; ++x)
            if (m.at(x, y)) words[x / 32] |= 0x80000000u >> (x % 32);
        PutWordsTPicture(img, y, words.data());
    }
    rastPackImage(img);
    return img;
}

// Random content with every tile kind: noise of several densities, solid blocks that
// cover whole tiles, and empty stretches.
inline Model RandomModel(int w, int h, std::mt19937& rng) {
    Model m(w, h);
    std::uniform_int_distribution<int> pick(0, 99);
    int blocks = 1 + (w * h) / 2000;
    for (int b = 0; b < blocks; ++b) {
        int x0 = int(rng() % w), y0 = int(rng() % h);
        int bw = 1 + int(rng() % std::max(1, w / 2 + 40)),
            bh = 1 + int(rng() % std::max(1, h / 2 + 40));
        int kind = pick(rng) % 3;
        for (int y = y0; y < std::min(h, y0 + bh); ++y)
            for (int x = x0; x < std::min(w, x0 + bw); ++x) {
                if (kind == 0)
                    m.set(x, y, 1);
                else if (kind == 1)
                    m.set(x, y, pick(rng) < 30);
                else
                    m.set(x, y, 0);
            }
    }
    return m;
}

struct Size {
    int w, h;
};
inline std::vector<Size> OddSizes() {
    return {{1, 1}, {33, 65}, {1000, 31}, {64, 64}, {97, 130}, {31, 33}};
}

inline std::string Describe(const Size& s) {
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

// Every test starts with clean kit hooks and leaves none behind.
class KitTest : public ::testing::Test {
protected:
    RastKitScope kit_;
};

// Makes every allocation from the n-th on fail (n = 0: all fail); counts the attempts.
struct FailAfter {
    long allowed;
    long attempts = 0;
    static int Hook(std::size_t, void* ctx) {
        auto* self = static_cast<FailAfter*>(ctx);
        return self->attempts++ >= self->allowed ? 1 : 0;
    }
    void Install() { rastSetAllocHook(&FailAfter::Hook, this); }
};

}  // namespace rkt
