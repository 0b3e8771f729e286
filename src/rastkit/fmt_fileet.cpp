// FileET raster files (big-endian): the image cut into tiles, each tile into strips of
// rows, every strip with its own coding: 0 white, 1/3/4 uncompressed, 2/5 Modified
// Huffman, 6 Group 4 (most significant bit first).
//
// Version 2 (read only): version, flags (resolution code, placement code), strip count,
// width, height, the strip table, the strips: one tile of the whole image.
// Version 3: a version word, records of three words (type 2: width, height; type 1: the
// directory offset), and at the directory: a magic word, placement code, resolution, the
// sizes, the tile size and the tile table (offset from the directory, length). A tile is
// "323I", its strip count, its strip table (coding, rows, 16-bit length) and its strips.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rastkit/fmt_common.h"

namespace rastkit::rio {

namespace {

constexpr std::uint32_t kDirectoryMagic = 0x12345678;
constexpr std::uint32_t kTileMagic = 0x33323349;  // "323I"
// Where the writer puts the directory; the reader takes the position from the type 1 record
// instead. The space between the records and the directory stays zero.
constexpr std::int64_t kDirectoryOffset = 1024;
constexpr std::int64_t kDirectoryFields = 40;
constexpr std::int32_t kTileSide = 1024;
// Has to stay below 256, because a strip entry holds its row count in one byte.
constexpr std::int32_t kStripRows = 64;
constexpr int kCodingWhite = 0;
constexpr int kCodingRaw = 1;
constexpr int kCodingGroup4 = 6;
// Tile columns are read side by side, each with its own reader.
constexpr std::int64_t kMaxTileColumns = 4096;

// One entry of a strip table. The file stores only lengths, so readTile works out the offset,
// counted from the start of the file.
struct Strip {
    std::int64_t offset = 0;
    std::uint16_t length = 0;
    std::uint8_t coding = 0;
    std::uint8_t rows = 0;
};

// A range within FileEtIn::strips, which holds the strips of all tiles one after another.
struct TileIn {
    std::size_t firstStrip = 0;
    std::size_t strips = 0;
};

// The reading state of one tile column, kept from row to row. The decoder is given the address of
// source, so a column must stay where it is in memory; the array in FileEtIn is allocated once and
// never resized.
struct ColumnIn {
    RangeSource source;
    std::unique_ptr<ccitt::Decoder> decoder;
    std::int32_t x0 = 0;
    std::int32_t width = 0;
    std::size_t tile = 0;
    std::size_t strip = 0;  // next strip of the tile
    // Zero makes nextStrip move on, so setting it to zero is also how a column is sent to a new
    // tile.
    std::int32_t rowsLeft = 0;
    int coding = 0;
};

struct FileEtIn final : FormatState {
    int placement = 0;
    std::int64_t tileHeight = 0;
    std::int64_t across = 0;
    std::int64_t down = 0;
    // Rows in the last row of tiles, or zero when the tile height divides the image height
    // exactly.
    std::int64_t remainderHeight = 0;
    std::vector<TileIn> tiles;
    std::vector<Strip> strips;
    std::unique_ptr<ColumnIn[]> columns;
    // Starts at -1 so that the first row read steps to tile row 0 and sets up the columns.
    std::int64_t tileRow = -1;
    std::int64_t rowsDone = 0;
    std::int64_t rowsHeld = 0;
    std::vector<std::uint8_t> line;
    std::vector<std::int32_t> runs;
};

// The tile table cannot be known when the header is written. codeBand fills it in memory as the
// tiles go out, and feEndWrite puts it over the zeros left in the file.
struct FileEtOut final : BandedOut {
    std::int32_t across = 0;
    // File position of the next tile, counted from the start of the file, unlike the offsets in
    // the table.
    std::int64_t nextTile = 0;
    std::vector<std::uint32_t> table;  // per tile: offset from the directory, length
    std::vector<std::uint8_t> coded;
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> tile;
    int codeBand(RCB* rcb) override;
};

bool leftColumnIsNarrow(int placement) { return placement == 1 || placement == 3; }

int feOpen(RCB* rcb) {
    try {
        if (rcb->writing)
            rcb->outState = std::make_unique<FileEtOut>();
        else
            rcb->inState = std::make_unique<FileEtIn>();
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

double resolutionOfCode(int code) {
    switch (code) {
        case 0:
        case 1:
            return 200;
        case 2:
            return 300;
        case 3:
            return 400;
        case 4:
            return 100;
        default:
            return 0;  // no defined value: unknown
    }
}

// Reads one tile's strip table at `offset` (a version 3 tile starts with its magic).
int readTile(RCB* rcb, FileEtIn* st, std::int64_t offset, bool withMagic, std::size_t count,
             std::int64_t fileLength, TileIn& tile) {
    if (withMagic) {
        std::uint8_t head[8];
        if (!readAt(rcb, offset, head, sizeof head)) return RIO_STREAM_IO;
        if (be32(head) != kTileMagic) return RIO_BAD_HEADER;
        // The count passed in is only used for version 2; here the tile's own count replaces it.
        count = be32(head + 4);
        offset += 8;
    }
    if (count == 0) return RIO_BAD_HEADER;  // a tile without strips has no rows
    // Every strip entry is in the file, so all of them together cannot outnumber its bytes.
    if (std::int64_t(count) > (fileLength - offset) / 4 ||
        std::int64_t(st->strips.size() + count) > fileLength / 4)
        return RIO_STREAM_IO;
    std::vector<std::uint8_t> table;
    try {
        table.resize(4 * count);
        // Reserving here, inside the try, means that the push_back calls further down never have
        // to allocate and so cannot throw.
        st->strips.reserve(st->strips.size() + count);
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    if (!readAt(rcb, offset, table.data(), table.size())) return RIO_STREAM_IO;
    tile.firstStrip = st->strips.size();
    tile.strips = count;
    // Strip data follows the table without gaps, so each offset is the sum of the lengths before
    // it. A table of two strips at offset 8 ends at 16; lengths 100 and 50 then give offsets 16
    // and 116.
    std::int64_t at = offset + std::int64_t(table.size());
    for (std::size_t i = 0; i < count; ++i) {
        Strip s;
        s.coding = table[4 * i];
        s.rows = table[4 * i + 1];
        s.length = be16(table.data() + 4 * i + 2);
        s.offset = at;
        at += s.length;
        st->strips.push_back(s);
    }
    return RIO_OK;
}

// Returns plain codes without touching the status; feReadHeader sets it in one place for every
// failure.
int feReadHeaderImpl(RCB* rcb, FileEtIn* st) {
    const std::int64_t length = rcb->inputLength();
    std::uint8_t h[kDirectoryFields];
    if (length < 0 || !readAt(rcb, 0, h, 8)) return RIO_STREAM_IO;
    std::int64_t tileWidth = 0;
    // Remembered here because the directory is later read into the same buffer, over the version
    // byte.
    const bool v3 = h[0] == 3;
    std::int64_t directory = 0;
    std::size_t v2Strips = 0;
    if (h[0] == 2) {
        // Bits 4 to 6 hold the resolution code and bits 0 and 1 the placement: 0x21 means code 2,
        // 300 dpi, and placement 1.
        rcb->rowDpi = rcb->colDpi = resolutionOfCode((h[1] >> 4) & 7);
        st->placement = h[1] & 3;
        v2Strips = be16(h + 2);
        rcb->width = std::min<std::int32_t>(rcb->width, be16(h + 4));
        rcb->height = std::min<std::int32_t>(rcb->height, be16(h + 6));
        // Taken after the size has been lowered to the RCB's limits, so the one tile matches the
        // image exactly and both tile counts below come out as 1.
        tileWidth = rcb->width;
        st->tileHeight = rcb->height;
    } else if (v3) {
        const std::int64_t records = be32(h + 4);
        // A record has 12 bytes and the first one starts at 8. Checking the count against the file
        // length keeps a false count from causing a huge allocation.
        if (records > (length - 8) / 12) return RIO_STREAM_IO;
        std::vector<std::uint8_t> r;
        try {
            r.resize(std::size_t(12 * records));
        } catch (const std::bad_alloc&) {
            return RIO_NO_MEMORY;
        }
        if (!readAt(rcb, 8, r.data(), r.size())) return RIO_STREAM_IO;
        bool found = false;
        // The first type 1 record wins. Type 2 records are passed over, since the sizes are taken
        // from the directory.
        for (std::int64_t i = 0; i < records && !found; ++i) {
            if (be32(r.data() + 12 * i) == 1) {
                directory = be32(r.data() + 12 * i + 4);
                found = true;
            }
        }
        if (!found) return RIO_BAD_HEADER;
        if (!readAt(rcb, directory, h, kDirectoryFields)) return RIO_STREAM_IO;
        if (be32(h) != kDirectoryMagic) return RIO_BAD_HEADER;
        st->placement = be16(h + 14);
        rcb->rowDpi = rcb->colDpi = be32(h + 16);
        // The minimum is taken unsigned, so the result is no larger than the width already set and
        // converts back to a signed value without loss.
        rcb->width = std::int32_t(std::min<std::uint32_t>(std::uint32_t(rcb->width), be32(h + 24)));
        rcb->height =
            std::int32_t(std::min<std::uint32_t>(std::uint32_t(rcb->height), be32(h + 28)));
        tileWidth = be32(h + 32);
        st->tileHeight = be32(h + 36);
    } else {
        return RIO_BAD_HEADER;
    }
    const int size = checkDeclaredSize(rcb);
    if (size != RIO_OK) return size;
    // Both values are divisors in the lines that follow.
    if (tileWidth < 1 || st->tileHeight < 1) return RIO_BAD_HEADER;
    // Rounded up: 2500 pixels in tiles of 1024 give 3523 / 1024 = 3 columns, and the remainder
    // below is 452.
    st->across = (rcb->width + tileWidth - 1) / tileWidth;
    st->down = (rcb->height + st->tileHeight - 1) / st->tileHeight;
    // Has to come before the product: with at most 4096 columns and a 32-bit height, the tile
    // count cannot overflow 64 bits.
    if (st->across > kMaxTileColumns) return RIO_BAD_HEADER;
    const std::int64_t tiles = st->across * st->down;
    st->remainderHeight = rcb->height % st->tileHeight;
    const std::int64_t tableAt = directory + kDirectoryFields;
    // Each table entry takes 8 bytes, so the file length bounds the count before memory is taken
    // for the tiles. Version 2 has no such table.
    if (v3 && tiles > (length - tableAt) / 8) return RIO_STREAM_IO;
    const std::int32_t narrow = std::int32_t(rcb->width % tileWidth);
    try {
        st->tiles.resize(std::size_t(tiles));
        st->columns = std::make_unique<ColumnIn[]>(std::size_t(st->across));
        // Room for one uncompressed row of the widest column. The minimum matters when the
        // declared tile is far wider than the image.
        st->line.resize(std::size_t(std::min<std::int64_t>(tileWidth, rcb->width) + 7) / 8);
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    // One tile column may be narrower: the first with placement 1 or 3, else the last.
    std::int32_t x = 0;
    // With 2500 pixels, tiles of 1024 and placement 1, the columns are 452, 1024 and 1024 wide and
    // start at 0, 452 and 1476. With placement 0 the 452 comes last, at 2048. A tile wider than
    // the image leaves a single column that takes the remainder, so the cast of tileWidth is only
    // reached by values that fit.
    for (std::int64_t c = 0; c < st->across; ++c) {
        ColumnIn& col = st->columns[std::size_t(c)];
        const bool isNarrow =
            narrow != 0 && c == (leftColumnIsNarrow(st->placement) ? 0 : st->across - 1);
        col.x0 = x;
        col.width = isNarrow ? narrow : std::int32_t(tileWidth);
        x += col.width;
    }
    // The version 2 strip table follows the 8 header bytes directly, without a magic or a count of
    // its own.
    if (!v3) return readTile(rcb, st, 8, false, v2Strips, length, st->tiles[0]);
    std::vector<std::uint8_t> table;
    try {
        table.resize(std::size_t(8 * tiles));
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    if (!readAt(rcb, tableAt, table.data(), table.size())) return RIO_STREAM_IO;
    for (std::int64_t t = 0; t < tiles; ++t) {
        // The offset counts from the directory, not from the start of the file. The entry's second
        // word, the tile's length, is not used, because the strip table already gives the length
        // of each strip.
        const int rc = readTile(rcb, st, directory + be32(table.data() + 8 * t), true, 0, length,
                                st->tiles[std::size_t(t)]);
        if (rc != RIO_OK) return rc;
    }
    return RIO_OK;
}

int feReadHeader(RCB* rcb) {
    const int rc = feReadHeaderImpl(rcb, static_cast<FileEtIn*>(rcb->inState.get()));
    return rc == RIO_OK ? RIO_OK : rcb->setStatus(rc);
}

int fePrepareRows(RCB* rcb) { return rcb->allocRows() ? RIO_OK : RIO_NO_MEMORY; }

// Moves a column to its tile's next strip that has rows.
int nextStrip(RCB* rcb, FileEtIn* st, ColumnIn& col) {
    const TileIn& tile = st->tiles[col.tile];
    // Does nothing while the current strip still has rows, so feReadSline can call it for every
    // row. Otherwise it repeats until a strip with rows turns up or the tile has none left.
    while (col.rowsLeft == 0) {
        if (col.strip >= tile.strips) return RIO_UNEXPECTED_EOF;
        const Strip& s = st->strips[tile.firstStrip + col.strip++];
        col.rowsLeft = s.rows;
        col.coding = s.coding;
        // Comes before the coding is looked at, so an empty strip is skipped even when its coding
        // is unknown.
        if (s.rows == 0) continue;
        if (s.coding > kCodingGroup4) return RIO_NOT_IMPLEMENTED;
        // The columns take turns on one input stream, so each source is given its own strip's
        // offset and length.
        col.source.reset(rcb->in, s.offset, s.length);
        const bool mh = s.coding == 2 || s.coding == 5;
        // White and uncompressed strips need no decoder. The loop ends here, as rowsLeft is no
        // longer zero.
        if (!mh && s.coding != kCodingGroup4) continue;
        try {
            // Created at the column's first coded strip and kept after that; start is called again
            // for each further one.
            if (!col.decoder) col.decoder = std::make_unique<ccitt::Decoder>();
        } catch (const std::bad_alloc&) {
            return RIO_NO_MEMORY;
        }
        ccitt::Options o;
        o.coding = mh ? ccitt::Coding::kModifiedHuffman : ccitt::Coding::kGroup4;
        const int rc = col.decoder->start(o, col.width, {}, &col.source);
        if (rc != ccitt::kOk) return rc;
    }
    return RIO_OK;
}

int feReadSline(RCB* rcb) {
    auto* st = static_cast<FileEtIn*>(rcb->inState.get());
    if (rcb->rowsRead >= rcb->height) return RIO_EOP;
    // True for the first row and again whenever the current row of tiles is used up. All columns
    // then change tile together, even if a column's strips promised more rows.
    if (st->tileRow < 0 || st->rowsDone >= st->rowsHeld) {
        ++st->tileRow;
        st->rowsDone = 0;
        const bool last = st->tileRow == st->down - 1;
        st->rowsHeld = last && st->remainderHeight != 0 && !leftColumnIsNarrow(st->placement)
                           ? st->remainderHeight
                           : st->tileHeight;
        for (std::int64_t c = 0; c < st->across; ++c) {
            ColumnIn& col = st->columns[std::size_t(c)];
            // Tiles are stored row by row: with 3 columns, column 1 of tile row 2 is tile 2 * 3 +
            // 1 = 7.
            col.tile = std::size_t(st->tileRow * st->across + c);
            col.strip = 0;
            col.rowsLeft = 0;
        }
    }
    // Collects the runs of all columns into one image row. The loop goes from left to right, so
    // the runs arrive in column order, each column's shifted by its x0.
    RowJoiner row(rcb);
    for (std::int64_t c = 0; c < st->across; ++c) {
        ColumnIn& col = st->columns[std::size_t(c)];
        int rc = nextStrip(rcb, st, col);
        if (rc != RIO_OK) return rc;
        --col.rowsLeft;
        // A white strip adds no runs and has its row counted off above; its data, if any, is not
        // read.
        if (col.coding == kCodingWhite) continue;
        if (col.coding == 2 || col.coding == 5 || col.coding == kCodingGroup4) {
            rc = col.decoder->decodeRow();
            // The strip table promised this row, so running out of data is an error here and not
            // the normal end of the page.
            if (rc == ccitt::kEndOfData) return RIO_UNEXPECTED_EOF;
            if (rc != ccitt::kOk) return rc;
            row.add(col.decoder->runs(), col.x0);
            continue;
        }
        // Uncompressed rows are padded to whole bytes: a column 452 pixels wide takes 57.
        const std::size_t bytes = std::size_t(col.width + 7) / 8;
        if (!col.source.readExact(st->line.data(), bytes)) return RIO_UNEXPECTED_EOF;
        try {
            ccitt::packedToRuns(st->line.data(), col.width, st->runs);
        } catch (const std::bad_alloc&) {
            return RIO_NO_MEMORY;
        }
        row.add(st->runs, col.x0);
    }
    row.finish();
    ++st->rowsDone;
    return RIO_OK;
}

// ---- writing: version 3, tiles of 1024 x 1024, strips of 64 Group 4 rows ----

int feWriteHeader(RCB* rcb) {
    auto* st = static_cast<FileEtOut*>(rcb->outState.get());
    if (!st) return rcb->setStatus(RIO_INTERNAL);
    // An image lower than 1024 rows gets tiles of its own height. The height must be at least 1,
    // because bandHeight is a divisor two lines on.
    st->bandHeight = std::min(kTileSide, rcb->height);
    st->across = (rcb->width + kTileSide - 1) / kTileSide;
    const std::int64_t down = (rcb->height + st->bandHeight - 1) / st->bandHeight;
    const std::int64_t tiles = st->across * down;
    const std::int64_t tableAt = kDirectoryOffset + kDirectoryFields;
    std::vector<std::uint8_t> h;
    try {
        st->table.assign(std::size_t(2 * tiles), 0);
        // The zeroed tile table is part of this block, which reserves its place in the file. Six
        // tiles make 1064 + 48 = 1112 bytes, and the first tile follows there.
        h.assign(std::size_t(tableAt + 8 * tiles), 0);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    std::uint8_t* p = h.data();
    p[0] = 3;
    // The record count, then the words of the two records as far as they are known. These fill
    // bytes 4 to 27; the directory's length at byte 28 stays zero until feEndWrite.
    const std::uint32_t records[] = {2,
                                     2,
                                     std::uint32_t(rcb->width),
                                     std::uint32_t(rcb->height),
                                     1,
                                     std::uint32_t(kDirectoryOffset)};
    for (int i = 0; i < 6; ++i) putBe32(p + 4 + 4 * i, records[i]);
    p += kDirectoryOffset;
    putBe32(p, kDirectoryMagic);
    putBe32(p + 4, 3);
    putBe32(p + 8, 2);
    // The directory holds whole dots per inch, so 203.9 is written as 203. The clamp keeps the
    // conversion to 32 bits defined. The placement at offset 14 stays zero, which tells the reader
    // that the last column is the narrow one, just as codeBand cuts it.
    const double dpi = std::clamp(std::trunc(rcb->rowDpi), 0.0, 4294967295.0);
    putBe32(p + 16, std::uint32_t(dpi));
    putBe32(p + 24, std::uint32_t(rcb->width));
    putBe32(p + 28, std::uint32_t(rcb->height));
    putBe32(p + 32, kTileSide);
    putBe32(p + 36, std::uint32_t(st->bandHeight));
    if (!rcb->out->seek(0) || !rcb->out->write(h.data(), h.size()))
        return rcb->setStatus(RIO_STREAM_IO);
    st->nextTile = std::int64_t(h.size());
    return RIO_OK;
}

// Codes the band's tiles. A strip whose code would not fit its 16-bit length is stored
// uncompressed instead. (Group 4 spends little more than 7 bits on a pixel at worst, so a
// strip of 64 rows of 1024 pixels fits; the check stays should the strips grow.)
int FileEtOut::codeBand(RCB* rcb) {
    const std::size_t rows = band.rows();
    // Rounded up: a last band of 100 rows makes two strips, of 64 and 36 rows.
    const std::size_t strips = (rows + kStripRows - 1) / kStripRows;
    for (std::int32_t c = 0; c < across; ++c) {
        const std::int32_t x0 = kTileSide * c, w = std::min(kTileSide, rcb->width - x0);
        try {
            // Leaves room for the tile's head and strip table. The entries are filled in as the
            // strips are coded, and the strip data is appended behind them.
            tile.assign(8 + 4 * strips, 0);
        } catch (const std::bad_alloc&) {
            return rcb->setStatus(RIO_NO_MEMORY);
        }
        putBe32(tile.data(), kTileMagic);
        putBe32(tile.data() + 4, std::uint32_t(strips));
        for (std::size_t s = 0; s < strips; ++s) {
            const std::size_t first = s * kStripRows;
            const std::size_t n = std::min<std::size_t>(kStripRows, rows - first);
            const int rc = band.codeTile(x0, w, first, n, coded, raw);
            if (rc != ccitt::kOk) return rcb->setStatus(rc);
            const bool stored = coded.size() > 0xFFFF;
            const std::vector<std::uint8_t>& bytes = stored ? raw : coded;
            // Worked out anew for each strip, because the insert below may move the tile's
            // storage. It must not be used after that insert.
            std::uint8_t* e = tile.data() + 8 + 4 * s;
            e[0] = stored ? kCodingRaw : kCodingGroup4;
            e[1] = std::uint8_t(n);
            // Fits in either case: coded data is used only up to 65535 bytes, and 64 uncompressed
            // rows of 1024 pixels take 8192.
            putBe16(e + 2, std::uint16_t(bytes.size()));
            try {
                tile.insert(tile.end(), bytes.begin(), bytes.end());
            } catch (const std::bad_alloc&) {
                return rcb->setStatus(RIO_NO_MEMORY);
            }
        }
        // Relies on bandsDone still being the number of bands finished before this one.
        const std::size_t t = std::size_t(bandsDone) * std::size_t(across) + std::size_t(c);
        const std::int64_t offset = nextTile - kDirectoryOffset;
        // Tests the end of the tile and not just its start, because feEndWrite also stores the
        // distance from the directory to the last tile's end in 32 bits.
        if (offset + std::int64_t(tile.size()) > 0xFFFFFFFFll) return rcb->setStatus(RIO_STREAM_IO);
        if (!rcb->out->write(tile.data(), tile.size())) return rcb->setStatus(RIO_STREAM_IO);
        table[2 * t] = std::uint32_t(offset);
        table[2 * t + 1] = std::uint32_t(tile.size());
        nextTile += std::int64_t(tile.size());
    }
    return RIO_OK;
}

int feWriteSline(RCB* rcb) { return static_cast<FileEtOut*>(rcb->outState.get())->writeRow(rcb); }

int feEndWrite(RCB* rcb) {
    auto* st = static_cast<FileEtOut*>(rcb->outState.get());
    // After an earlier failure the table is not written. The error is already in the status, so
    // nothing new is reported.
    if (!st || rcb->status != RIO_OK) return RIO_OK;
    // Must come first: rows still held in the last band are coded here, which adds tiles to the
    // table and moves nextTile.
    const int rc = st->finishRows(rcb);
    if (rc != RIO_OK) return rc;
    std::uint8_t size[4];
    putBe32(size, std::uint32_t(st->nextTile - kDirectoryOffset));
    std::vector<std::uint8_t> table;
    try {
        table.assign(4 * st->table.size(), 0);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    for (std::size_t i = 0; i < st->table.size(); ++i) putBe32(table.data() + 4 * i, st->table[i]);
    // Fills the two places feWriteHeader left zero: the directory's length in the type 1 record,
    // and the tile table. The stream is left behind the table, not at the end of the file.
    if (!rcb->out->seek(28) || !rcb->out->write(size, 4) ||
        !rcb->out->seek(kDirectoryOffset + kDirectoryFields) ||
        !rcb->out->write(table.data(), table.size()))
        return rcb->setStatus(RIO_STREAM_IO);
    return RIO_OK;
}

}  // namespace

extern const FormatRecord kFileEtRecord = {
    feOpen,         feReadHeader,   feWriteHeader, fePrepareRows, feReadSline,   feWriteSline,
    notImplemented, notImplemented, nothing,       feEndWrite,    warnOnRowCount};

}  // namespace rastkit::rio
