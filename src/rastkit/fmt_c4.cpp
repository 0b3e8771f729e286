// C4 and B4 tiled raster files: a 128-byte header, a directory of one 4-byte entry per
// tile of 512 x 512 pixels, then the tiles back to back in directory order, each its own
// Group 4 stream (most significant bit first) or 512 uncompressed rows of 64 bytes.
//
// The two formats share the layout and differ in a few header fields and in the
// directory entries: C4 keeps the tile number in 15 bits (bit 15 marks an uncompressed
// tile) and may leave the numbers out (directory form 8); B4 always numbers its tiles and
// takes sizes of 32768 and above for uncompressed tiles. A size of 0 is an uncompressed
// tile in both.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rastkit/fmt_common.h"

namespace rastkit::rio {

namespace {

constexpr int kHeaderBytes = 128;
constexpr std::int32_t kTile = 512;
constexpr std::int32_t kTileRowBytes = kTile / 8;
constexpr std::int64_t kRawTileBytes = std::int64_t(kTile) * kTileRowBytes;
constexpr std::int64_t kMaxNumberedTiles = 252;  // C4 tiles that form 4 can number
constexpr int kIdentOffset = 41;
constexpr int kIdentBytes = 80;
constexpr std::int32_t kMaxSide16 = 65535;

bool isB4(int format) { return format == RAST_FMT_B4; }

struct TileIn {
    std::int64_t offset = -1;
    std::int64_t length = 0;
    bool raw = false;
};

struct ColumnIn {
    RangeSource source;
    ccitt::Decoder decoder;
    bool raw = false;
};

struct C4In final : FormatState {
    std::int32_t across = 0;
    std::vector<TileIn> tiles;
    std::unique_ptr<ColumnIn[]> columns;
    std::int64_t tileRow = -1;
    std::int32_t rowsDone = 0;
    std::uint8_t line[kTileRowBytes] = {};
    std::vector<std::int32_t> runs;
};

struct C4Out final : BandedOut {
    std::int32_t across = 0;
    std::int32_t down = 0;
    std::vector<std::uint16_t> sizes;
    std::vector<std::uint8_t> coded;
    std::vector<std::uint8_t> raw;
    int codeBand(RCB* rcb) override;
};

ccitt::Options group4() {
    ccitt::Options o;
    o.coding = ccitt::Coding::kGroup4;
    return o;
}

int c4Open(RCB* rcb) {
    try {
        if (rcb->writing) {
            const std::int64_t rowBytes = (std::int64_t(rcb->width) + 7) / 8;
            if (rowBytes > kMaxSide16) return RIO_COLUMNS;
            if (rcb->height > kMaxSide16) return RIO_ROWS;
            auto st = std::make_unique<C4Out>();
            st->bandHeight = kTile;
            st->across = std::int32_t((rowBytes + kTileRowBytes - 1) / kTileRowBytes);
            st->down = (rcb->height + kTile - 1) / kTile;
            const std::int64_t tiles = std::int64_t(st->across) * st->down;
            // B4 directory entries number every tile in 16 bits.
            if (isB4(rcb->outFormat) && tiles > 65536) return RIO_ROWS;
            st->sizes.assign(std::size_t(tiles), 0);
            rcb->outState = std::move(st);
        } else {
            rcb->inState = std::make_unique<C4In>();
        }
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

int c4ReadHeader(RCB* rcb) {
    auto* st = static_cast<C4In*>(rcb->inState.get());
    const bool b4 = isB4(rcb->inFormat);
    std::uint8_t h[kHeaderBytes];
    if (!readAt(rcb, 0, h, sizeof h)) return rcb->setStatus(RIO_STREAM_IO);
    std::int64_t dirOffset = le32(h);
    if (!b4 && dirOffset != 0 && dirOffset != kHeaderBytes) return rcb->setStatus(RIO_BAD_HEADER);
    if (dirOffset == 0) dirOffset = kHeaderBytes;
    if (b4 && be16(h + 28) != 1) return rcb->setStatus(RIO_NOT_IMPLEMENTED);
    if (!b4 && h[36] >= 9) return rcb->setStatus(RIO_BAD_HEADER);
    const std::int32_t rowBytes = le16(h + 6);
    rcb->height = std::min<std::int32_t>(rcb->height, le16(h + 4));
    rcb->width = std::min<std::int32_t>(rcb->width, 8 * rowBytes);
    const int size = checkDeclaredSize(rcb);
    if (size != RIO_OK) return rcb->setStatus(size);

    st->across = (rowBytes + kTileRowBytes - 1) / kTileRowBytes;
    const std::int64_t down = (rcb->height + kTile - 1) / kTile;
    const std::int64_t tiles = st->across * down;
    std::int64_t dataOffset = kHeaderBytes + 4 * tiles;
    if (b4 && be32(h + 8) != 0) dataOffset = be32(h + 8);
    // The directory must be in the file before anything is made for it.
    const std::int64_t length = rcb->inputLength();
    if (length < 0 || dirOffset + 4 * tiles > length || dataOffset > length)
        return rcb->setStatus(RIO_STREAM_IO);
    std::vector<std::uint8_t> dir;
    try {
        dir.resize(std::size_t(4 * tiles));
        st->tiles.assign(std::size_t(tiles), TileIn{});
        st->columns = std::make_unique<ColumnIn[]>(std::size_t(st->across));
        st->runs.reserve(kTile + 2);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    if (!readAt(rcb, dirOffset, dir.data(), dir.size())) return rcb->setStatus(RIO_STREAM_IO);
    // Many C4 tiles cannot be numbered in a byte: such directories may leave the numbers
    // out, which shows as ten leading entries whose number bytes are all 0.
    bool unnumbered = false;
    if (!b4 && tiles > kMaxNumberedTiles) {
        unnumbered = true;
        for (int i = 0; i < 10; ++i) unnumbered = unnumbered && dir[std::size_t(4 * i)] == 0;
    }
    std::int64_t offset = dataOffset;
    for (std::int64_t i = 0; i < tiles; ++i) {
        const std::uint8_t* e = dir.data() + 4 * i;
        std::int64_t number = le16(e);
        const std::int64_t coded = le16(e + 2);
        bool raw = coded == 0;
        if (b4) {
            raw = raw || coded >= kRawTileBytes;
        } else {
            raw = raw || (number & 0x8000) != 0;
            number = unnumbered ? i : (number & 0x7FFF);
        }
        if (number >= tiles || st->tiles[std::size_t(number)].offset >= 0)
            return rcb->setStatus(RIO_BAD_HEADER);
        st->tiles[std::size_t(number)] = {offset, raw ? kRawTileBytes : coded, raw};
        offset += coded == 0 ? kRawTileBytes : coded;
    }
    const std::int32_t dpi = b4 ? be16(h + 121) : le16(h + 38);
    if (dpi > 0) rcb->rowDpi = rcb->colDpi = dpi;
    auto* ident = static_cast<std::uint8_t*>(AllocMemory(3 + kIdentBytes));
    if (!ident) return rcb->setStatus(RIO_NO_MEMORY);
    std::memcpy(ident, b4 ? "B4" : "C4", 3);
    std::memcpy(ident + 3, h + kIdentOffset, kIdentBytes);
    rcb->extra = ident;
    rcb->extraLength = 3 + kIdentBytes;
    rcb->extraOwned = true;
    return RIO_OK;
}

int c4PrepareRows(RCB* rcb) { return rcb->allocRows() ? RIO_OK : RIO_NO_MEMORY; }

int c4ReadSline(RCB* rcb) {
    auto* st = static_cast<C4In*>(rcb->inState.get());
    if (rcb->rowsRead >= rcb->height) return RIO_EOP;
    if (st->tileRow < 0 || st->rowsDone == kTile) {
        ++st->tileRow;
        st->rowsDone = 0;
        for (std::int32_t c = 0; c < st->across; ++c) {
            const TileIn& t = st->tiles[std::size_t(st->tileRow * st->across + c)];
            ColumnIn& col = st->columns[std::size_t(c)];
            col.source.reset(rcb->in, t.offset, t.length);
            col.raw = t.raw;
            if (!t.raw) {
                const int rc = col.decoder.start(group4(), kTile, {}, &col.source);
                if (rc != ccitt::kOk) return rc;
            }
        }
    }
    RowJoiner row(rcb);
    for (std::int32_t c = 0; c < st->across; ++c) {
        ColumnIn& col = st->columns[std::size_t(c)];
        if (col.raw) {
            if (!col.source.readExact(st->line, sizeof st->line)) return RIO_UNEXPECTED_EOF;
            ccitt::packedToRuns(st->line, kTile, st->runs);
            row.add(st->runs, kTile * c);
            continue;
        }
        const int rc = col.decoder.decodeRow();
        // A tile that ends before its rows is cut short.
        if (rc == ccitt::kEndOfData) return RIO_UNEXPECTED_EOF;
        if (rc != ccitt::kOk) return rc;
        row.add(col.decoder.runs(), kTile * c);
    }
    row.finish();
    ++st->rowsDone;
    return RIO_OK;
}

std::uint16_t dpiField(double dpi) {
    const double v = std::round(dpi);
    if (!(v > 0)) return 200;  // a file without a resolution says 200
    return v >= 65535.0 ? 65535 : std::uint16_t(v);
}

int c4WriteHeader(RCB* rcb) {
    auto* st = static_cast<C4Out*>(rcb->outState.get());
    const bool b4 = isB4(rcb->outFormat);
    const std::int64_t tiles = std::int64_t(st->across) * st->down;
    if (!rcb->out->seek(0)) return rcb->setStatus(RIO_STREAM_IO);
    std::vector<std::uint8_t> h;
    try {
        h.assign(std::size_t(kHeaderBytes + 4 * tiles), 0);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    putLe32(h.data(), kHeaderBytes);
    putLe16(h.data() + 4, std::uint16_t(rcb->height));
    putLe16(h.data() + 6, std::uint16_t((rcb->width + 7) / 8));
    putBe32(h.data() + 8, std::uint32_t(kHeaderBytes + 4 * tiles));
    if (b4)
        putLe16(h.data() + 12, std::uint16_t(tiles % 256));
    else
        h[12] = tiles <= kMaxNumberedTiles ? std::uint8_t(tiles) : 0;
    putBe16(h.data() + 28, 1);
    h[36] = b4 || tiles <= kMaxNumberedTiles ? 4 : 8;
    if (b4)
        putBe16(h.data() + 121, dpiField(rcb->rowDpi));
    else
        putLe16(h.data() + 38, dpiField(rcb->rowDpi));
    // The identification text read from a file of the same format goes back unchanged.
    const char* tag = b4 ? "B4" : "C4";
    if (rcb->extra && rcb->extraLength >= 3 + kIdentBytes && std::memcmp(rcb->extra, tag, 3) == 0)
        std::memcpy(h.data() + kIdentOffset, rcb->extra + 3, kIdentBytes);
    return rcb->out->write(h.data(), h.size()) ? RIO_OK : rcb->setStatus(RIO_STREAM_IO);
}

// Codes the band's tiles, full 512-row tiles with white below the image. A tile whose
// code would not be smaller than its pixels is stored uncompressed (size 0), which also
// keeps every size within what the directory can hold.
int C4Out::codeBand(RCB* rcb) {
    for (std::int32_t c = 0; c < across; ++c) {
        const int rc = band.codeTile(kTile * c, kTile, 0, kTile, coded, raw);
        if (rc != ccitt::kOk) return rcb->setStatus(rc);
        const bool stored = std::int64_t(coded.size()) >= kRawTileBytes;
        const std::vector<std::uint8_t>& bytes = stored ? raw : coded;
        if (!rcb->out->write(bytes.data(), bytes.size())) return rcb->setStatus(RIO_STREAM_IO);
        sizes[std::size_t(bandsDone) * std::size_t(across) + std::size_t(c)] =
            stored ? 0 : std::uint16_t(bytes.size());
    }
    return RIO_OK;
}

int c4WriteSline(RCB* rcb) { return static_cast<C4Out*>(rcb->outState.get())->writeRow(rcb); }

int c4EndWrite(RCB* rcb) {
    auto* st = static_cast<C4Out*>(rcb->outState.get());
    if (!st || rcb->status != RIO_OK) return RIO_OK;
    const int rc = st->finishRows(rcb);
    if (rc != RIO_OK) return rc;
    const bool b4 = isB4(rcb->outFormat);
    const bool numbered = b4 || st->sizes.size() <= std::size_t(kMaxNumberedTiles);
    std::vector<std::uint8_t> dir;
    try {
        dir.assign(4 * st->sizes.size(), 0);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    for (std::size_t i = 0; i < st->sizes.size(); ++i) {
        if (numbered) putLe16(dir.data() + 4 * i, std::uint16_t(i));
        putLe16(dir.data() + 4 * i + 2, st->sizes[i]);
    }
    if (!rcb->out->seek(kHeaderBytes) || !rcb->out->write(dir.data(), dir.size()))
        return rcb->setStatus(RIO_STREAM_IO);
    return RIO_OK;
}

}  // namespace

extern const FormatRecord kC4Record = {c4Open,      c4ReadHeader, c4WriteHeader,  c4PrepareRows,
                                       c4ReadSline, c4WriteSline, notImplemented, notImplemented,
                                       nothing,     c4EndWrite,   warnOnRowCount};

}  // namespace rastkit::rio
