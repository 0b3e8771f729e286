#pragma once
// Pieces shared by the format records of the scanner and archive formats: reading a
// stretch of the file for one tile column, joining tile columns into image rows, one
// Group 4 stream written behind a header, and a band of rows kept for tiled writers.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rastkit/rastfile_rcb.h"

namespace rastkit::rio {

inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline void putLe32(std::uint8_t* p, std::uint32_t v) {
    putLe16(p, std::uint16_t(v));
    putLe16(p + 2, std::uint16_t(v >> 16));
}

// Reads `bytes` at `offset` of the input; false when the stream cannot seek or the
// bytes are not all there. Leaves no read-ahead bytes behind.
bool readAt(RCB* rcb, std::int64_t offset, void* buffer, std::size_t bytes);

// Coded bytes of one stretch [offset, offset + length) of a stream, read in chunks. Each
// tile column keeps its own, so the columns may take turns on one stream.
class RangeSource final : public ccitt::ByteSource {
public:
    void reset(Stream* stream, std::int64_t offset, std::int64_t length);
    std::span<const std::uint8_t> next() override;
    // The next `bytes` of the stretch; false when the stretch or the file ends first.
    bool readExact(std::uint8_t* out, std::size_t bytes);

private:
    Stream* stream_ = nullptr;
    std::int64_t pos_ = 0;
    std::int64_t left_ = 0;
    std::vector<std::uint8_t> buf_;
};

// Builds one image row from the runs of its tile columns, left to right: each column's
// runs shifted to the column's place, cut at the image width, touching runs joined.
class RowJoiner {
public:
    explicit RowJoiner(RCB* rcb) : rcb_(rcb), out_(rcb->current) { out_[0] = out_[1] = -1; }
    void add(std::span<const std::int32_t> runs, std::int32_t shift);
    void finish() { out_[n_] = out_[n_ + 1] = -1; }

private:
    RCB* rcb_;
    std::int32_t* out_;
    std::size_t n_ = 0;
};

// Group 4 rows written as one stream behind a header.
struct FaxOut : FormatState {
    bool encoding = false;
    ccitt::Encoder encoder;
    std::unique_ptr<StreamSink> sink;
    // Starts the stream at the output's position.
    int start(RCB* rcb, bool lsbFirst);
    int writeRow(RCB* rcb);
    // The rows still owed as white rows and the end-of-block code.
    int finish(RCB* rcb);
};

// Rows of one band of a tiled writer (a tile row), as run lists, and the coding of one
// tile cut out of them.
class Band {
public:
    // Empties the band.
    void clear() { rows_.clear(); }
    std::size_t rows() const { return rows_.size(); }
    // Keeps the current row; false for lack of memory.
    bool add(const std::int32_t* runList);
    // The runs of row `y` between columns x0 and x0 + w, shifted to start at 0 (a row
    // past the band's rows is white).
    void cut(std::size_t y, std::int32_t x0, std::int32_t w, std::vector<std::int32_t>& out) const;
    // Codes `rows` rows of the tile [x0, x0 + w) as one Group 4 stream (white reference
    // row, end-of-block code) into `coded`, and the same rows uncompressed into `raw`
    // ((w + 7) / 8 bytes a row, set bits black). The codec's status.
    int codeTile(std::int32_t x0, std::int32_t w, std::size_t firstRow, std::size_t rows,
                 std::vector<std::uint8_t>& coded, std::vector<std::uint8_t>& raw) const;

private:
    std::vector<std::vector<std::int32_t>> rows_;
};

// Output state of a tiled writer: rows gather in bands of `bandHeight` rows (the last
// band the rows left), and each full band is coded by codeBand.
struct BandedOut : FormatState {
    Band band;
    std::int32_t bandHeight = 0;
    std::int32_t bandsDone = 0;
    // Codes the full band; the band is then cleared and counted.
    virtual int codeBand(RCB* rcb) = 0;
    // The row writer's slot: the current row, or a warning past the height.
    int writeRow(RCB* rcb);
    // Warns of rows past the height, or codes the rows never handed over as white rows,
    // so that every tile has its code.
    int finishRows(RCB* rcb);

private:
    int addRow(RCB* rcb, const std::int32_t* runs);
};

}  // namespace rastkit::rio
