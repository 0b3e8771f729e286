// The CCITT decoder: the first bytes pick the coding, the options and the width (small
// widths mostly, now and then one near or past the limit); the rest is the coded data, fed
// in chunks through a ByteSource. Decoded rows are coded again and decoded back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "rastkit/ccitt.h"

using namespace rastkit::ccitt;

namespace {

[[noreturn]] void Finding(const char* what, long row, int status) {
    std::fprintf(stderr, "fuzz_ccitt: %s (row %ld, status %d)\n", what, row, status);
    std::abort();
}

class Chunks final : public ByteSource {
public:
    Chunks(std::span<const std::uint8_t> data, std::size_t step) : data_(data), step_(step) {}
    std::span<const std::uint8_t> next() override {
        const std::size_t n = std::min(step_, data_.size());
        auto out = data_.first(n);
        data_ = data_.subspan(n);
        return out;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t step_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    Options o;
    o.coding = static_cast<Coding>(data[0] % 3);
    o.lsbFirst = data[0] & 4;
    o.eol = data[0] & 8;
    o.byteAlign = data[0] & 16;
    o.k = 1 + (data[0] >> 5);
    std::int32_t width = 0;
    std::uint16_t w16 = 0;
    std::memcpy(&w16, data + 1, 2);
    switch (data[3] & 3) {
        case 0:
        case 1:
            width = 1 + (w16 % 4096);
            break;
        case 2:
            width = kMaxDecodeWidth - (w16 % 64);
            break;
        default:
            width = std::int32_t(0x7fffffff - w16);
            break;
    }
    const std::size_t step = 1 + (data[4] % 64);
    std::span<const std::uint8_t> body(data + 5, size - 5);
    const std::size_t first = std::min(body.size(), step);
    Chunks more(body.subspan(first), step);
    Decoder dec;
    if (dec.start(o, width, body.first(first), &more) != kOk) return 0;
    std::vector<std::uint8_t> coded;
    VectorSink sink(coded);
    Encoder enc;
    const bool small = width <= 4096;
    if (small && enc.start(o, width, &sink) != kOk) return 0;
    std::vector<std::vector<std::int32_t>> rows;
    for (int row = 0; row < 4096 && dec.decodeRow() == kOk; ++row) {
        if (!small) continue;
        auto runs = dec.runs();
        rows.emplace_back(runs.begin(), runs.end());
        if (const int rc = enc.encodeRow(runs); rc != kOk) Finding("encodeRow", row, rc);
    }
    if (!small) return 0;
    if (const int rc = enc.finish(); rc != kOk) Finding("finish", -1, rc);
    // What the encoder wrote decodes to the same rows.
    Decoder back;
    if (const int rc = back.start(o, width, coded); rc != kOk) Finding("start", -1, rc);
    long row = 0;
    for (const auto& want : rows) {
        if (const int rc = back.decodeRow(); rc != kOk) Finding("re-decode", row, rc);
        auto got = back.runs();
        if (got.size() != want.size() || !std::equal(got.begin(), got.end(), want.begin()))
            Finding("re-decoded row differs", row, kOk);
        ++row;
    }
    return 0;
}
