#pragma once
// Helpers to lay out raster files byte by byte in the tests: numbers in either byte
// order at given offsets, and rows of a model coded with the CCITT codec (which is
// tested on its own), so that a file's layout comes from the test and not from a writer.
#include <cstdint>
#include <vector>

#include "rastkit/ccitt.h"
#include "rastkit/model.h"
#include "rastkit/rastfile_fixture.h"

namespace rkt {

struct Layout {
    Bytes b;
    explicit Layout(std::size_t size = 0) : b(size, 0) {}
    void grow(std::size_t end) {
        if (b.size() < end) b.resize(end, 0);
    }
    void u8(std::size_t at, unsigned v) {
        grow(at + 1);
        b[at] = std::uint8_t(v);
    }
    void be16(std::size_t at, unsigned v) {
        u8(at, v >> 8);
        u8(at + 1, v);
    }
    void le16(std::size_t at, unsigned v) {
        u8(at, v);
        u8(at + 1, v >> 8);
    }
    void be32(std::size_t at, std::uint32_t v) {
        be16(at, v >> 16);
        be16(at + 2, v & 0xFFFF);
    }
    void le32(std::size_t at, std::uint32_t v) {
        le16(at, v & 0xFFFF);
        le16(at + 2, v >> 16);
    }
    void text(std::size_t at, const char* s) {
        for (std::size_t i = 0; s[i]; ++i) u8(at + i, std::uint8_t(s[i]));
    }
    void append(const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
};

// Row y of the model between columns x0 and x0 + w as packed bits (set bits black).
inline Bytes PackedRow(const Model& m, int x0, int w, int y) {
    Bytes row(std::size_t(w + 7) / 8, 0);
    for (int x = 0; x < w; ++x)
        if (m.at(x0 + x, y)) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
    return row;
}

// Rows [y0, y0 + rows) of the columns [x0, x0 + w) of the model as one coded stream,
// most significant bit first, ended by the end code.
inline Bytes Coded(const Model& m, int x0, int w, int y0, int rows,
                   rastkit::ccitt::Coding coding = rastkit::ccitt::Coding::kGroup4) {
    Bytes out;
    rastkit::ccitt::VectorSink sink(out);
    rastkit::ccitt::Encoder enc;
    rastkit::ccitt::Options o;
    o.coding = coding;
    enc.start(o, w, &sink);
    for (int y = y0; y < y0 + rows; ++y) enc.encodePackedRow(PackedRow(m, x0, w, y).data());
    enc.finish();
    return out;
}

// The same bytes with the bits of each byte in reverse order.
inline Bytes Reversed(Bytes b) {
    for (auto& v : b) {
        std::uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            if (v & (1 << i)) r |= std::uint8_t(0x80 >> i);
        v = r;
    }
    return b;
}

// The import's status when it gives no image, else 0.
inline int ImportStatus(const Bytes& file, int format = 0) {
    Imported in;
    Import(file, in, format);
    return in.image ? 0 : in.status;
}

// A small picture with runs on byte borders, at both edges and across the middle.
inline Model Sample(int w, int h) {
    Model m(w, h);
    for (int y = 0; y < h; ++y) {
        m.set(0, y, y % 2);
        m.set(w - 1, y, (y + 1) % 2);
        for (int x = 7 + y; x < 7 + y + 3 * (y % 5) + 1; ++x) m.set(x, y, 1);
        m.set(w / 2 + y % 3, y, 1);
    }
    return m;
}

}  // namespace rkt
