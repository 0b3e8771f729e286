// PCX, one plane of one bit: a 128-byte little-endian header and rows of byte runs
// (a byte of the form 11xxxxxx repeats the next byte xxxxxx times).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rastkit/rastfile_rcb.h"

namespace rastkit::rio {

namespace {

// Reads and writes one-bit PCX images by turning packed byte rows into lists of black runs and
// back. On reading, the header fixes the row length in bytes and which bit value is black; the row
// buffer is sized from that, and each row call then unpacks one row. On writing, open works out
// the row length, and each run list is packed, inverted and byte-run coded. Buffers are made in
// the prepare step, so it must come after the row length is known and before the first row.
constexpr int kHeaderBytes = 128;
// The header stores the last column and row, counted from 0, so 65536 is stored as 65535.
constexpr std::int32_t kMaxSide = 65536;  // 16-bit bounds

struct PcxIn final : FormatState {
    std::int32_t bytesPerLine = 0;
    bool setBitIsBlack = false;
    std::vector<std::uint8_t> line;
    std::vector<std::int32_t> runs;
    // Kept between calls together with value, so a run cut by a row's end goes on in the next row.
    int repeat = 0;  // bytes of a run still to deliver
    std::uint8_t value = 0;
};

struct PcxOut final : FormatState {
    std::int32_t bytesPerLine = 0;
    std::vector<std::uint8_t> line;
    std::vector<std::uint8_t> coded;
};

int pcxOpen(RCB* rcb) {
    try {
        if (rcb->writing) {
            if (rcb->width > kMaxSide) return RIO_COLUMNS;
            if (rcb->height > kMaxSide) return RIO_ROWS;
            auto st = std::make_unique<PcxOut>();
            // Rows are padded to an even number of bytes: a width of 17 gives 4 bytes, not 3.
            st->bytesPerLine = ((rcb->width + 15) / 16) * 2;
            rcb->outState = std::move(st);
        } else {
            rcb->inState = std::make_unique<PcxIn>();
        }
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

// Sum of the three colour parts, 0 to 765, used only to tell which palette entry is darker.
int brightness(const std::uint8_t* rgb) { return rgb[0] + rgb[1] + rgb[2]; }

int pcxReadHeader(RCB* rcb) {
    auto* st = static_cast<PcxIn*>(rcb->inState.get());
    std::uint8_t h[kHeaderBytes];
    if (rcb->readIn(h, sizeof h) < sizeof h) return rcb->setStatus(RIO_STREAM_IO);
    if (h[0] != 0x0A) return rcb->setStatus(RIO_BAD_HEADER);
    // Only run-length coding, one bit per pixel and one plane are handled.
    if (h[2] != 1 || h[3] != 1 || h[65] != 1) return rcb->setStatus(RIO_NOT_SUPPORTED);
    const int xmin = le16(h + 4), ymin = le16(h + 6), xmax = le16(h + 8), ymax = le16(h + 10);
    if (xmax < xmin || ymax < ymin) return rcb->setStatus(RIO_BAD_HEADER);
    // Bounds are inclusive, hence the + 1: 0 to 1727 is 1728 columns. The caller's size stays the
    // upper limit.
    rcb->width = std::min(rcb->width, xmax - xmin + 1);
    rcb->height = std::min(rcb->height, ymax - ymin + 1);
    rcb->rowDpi = le16(h + 12);
    rcb->colDpi = le16(h + 14);
    st->bytesPerLine = le16(h + 66);
    // The row buffer has this many bytes, so it must cover the width; a width of 17 needs at least
    // 3.
    if (st->bytesPerLine < (rcb->width + 7) / 8) return rcb->setStatus(RIO_BAD_HEADER);
    // A set bit is white unless the header's palette makes entry 1 the darker one.
    st->setBitIsBlack = brightness(h + 16) > brightness(h + 19);
    const int size = checkDeclaredSize(rcb);
    if (size != RIO_OK) return rcb->setStatus(size);
    return RIO_OK;
}

int pcxPrepareRows(RCB* rcb) {
    if (!rcb->allocRow()) return RIO_NO_MEMORY;
    try {
        if (rcb->reading) {
            auto* st = static_cast<PcxIn*>(rcb->inState.get());
            st->line.assign(std::size_t(st->bytesPerLine), 0);
            st->runs.reserve(64);
        } else {
            auto* st = static_cast<PcxOut*>(rcb->outState.get());
            st->line.assign(std::size_t(st->bytesPerLine), 0);
            // Worst case for coding: a single byte with both top bits set takes two bytes. With
            // this room the appends in writeLine need no new memory.
            st->coded.reserve(std::size_t(st->bytesPerLine) * 2);
        }
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

// Fills the whole stored row, padding included, even if the caller's width is smaller; otherwise
// the next row would start at the wrong byte.
int pcxReadSline(RCB* rcb) {
    auto* st = static_cast<PcxIn*>(rcb->inState.get());
    if (rcb->rowsRead >= rcb->height) return RIO_EOP;
    // Runs may go on from one row into the next.
    for (std::int32_t i = 0; i < st->bytesPerLine;) {
        if (st->repeat > 0) {
            // With 4-byte rows, C6 FF fills one row and leaves 2 bytes of FF for the next.
            const std::int32_t n = std::min<std::int32_t>(st->repeat, st->bytesPerLine - i);
            std::memset(st->line.data() + i, st->value, std::size_t(n));
            st->repeat -= n;
            i += n;
            continue;
        }
        std::uint8_t b;
        if (rcb->readIn(&b, 1) < 1) return RIO_STREAM_IO;
        if ((b & 0xC0) == 0xC0) {
            if (rcb->readIn(&st->value, 1) < 1) return RIO_STREAM_IO;
            // A count of 0 consumes its value byte and delivers nothing; the loop just reads on.
            st->repeat = b & 0x3F;
        } else {
            st->line[std::size_t(i++)] = b;
        }
    }
    // The flag is true when set bits are white, as the run list holds black runs.
    return setCurrentRowFromPacked(rcb, st->line, !st->setBitIsBlack, st->runs);
}

// Rounds to the header's 16-bit field. Values outside its range are caught before the cast, which
// would be undefined for them.
std::uint16_t dpi16(double dpi) {
    const double v = std::round(dpi);
    // Written as a negated test so that NaN also gives 0.
    if (!(v > 0)) return 0;
    return v >= 65535.0 ? 65535 : static_cast<std::uint16_t>(v);
}

int pcxWriteHeader(RCB* rcb) {
    auto* st = static_cast<PcxOut*>(rcb->outState.get());
    std::uint8_t h[kHeaderBytes] = {};
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = 1;
    // The left and top bounds stay 0, so the right and bottom ones are the size less one.
    putLe16(h + 8, static_cast<std::uint16_t>(rcb->width - 1));
    putLe16(h + 10, static_cast<std::uint16_t>(rcb->height - 1));
    putLe16(h + 12, dpi16(rcb->rowDpi));
    putLe16(h + 14, dpi16(rcb->colDpi));
    // Palette: entry 0 black, entry 1 white.
    h[19] = h[20] = h[21] = 0xFF;
    h[65] = 1;
    putLe16(h + 66, static_cast<std::uint16_t>(st->bytesPerLine));
    putLe16(h + 68, 1);
    return rcb->out->write(h, sizeof h) ? RIO_OK : rcb->setStatus(RIO_STREAM_IO);
}

// Takes the run list as a parameter so that both the current row and the rows added at the end
// pass through it. The list is pairs of start and end, closed by -1.
int writeLine(RCB* rcb, const std::int32_t* runs) {
    auto* st = static_cast<PcxOut*>(rcb->outState.get());
    // Bytes behind the width must be 0 here so that the inversion turns them white.
    std::fill(st->line.begin(), st->line.end(), 0);
    std::size_t n = 0;
    while (runs[n] != -1) n += 2;
    ccitt::runsToPacked({runs, n}, rcb->width, st->line.data());
    // Set bits are white; the pad bits and bytes behind the width come out white too.
    for (std::uint8_t& b : st->line) b = static_cast<std::uint8_t>(~b);
    st->coded.clear();
    const std::size_t len = st->line.size();
    // Runs stop at the row's end and at 63, the most six bits can hold. A white row of 216 bytes
    // becomes three runs of 63 and one of 27: FF FF three times, then DB FF.
    for (std::size_t i = 0; i < len;) {
        const std::uint8_t v = st->line[i];
        std::size_t k = 1;
        while (i + k < len && k < 63 && st->line[i + k] == v) ++k;
        // A single byte with both top bits set would be read as a count, so it gets a count of 1:
        // FF is written as C1 FF.
        if (k > 1 || (v & 0xC0) == 0xC0) st->coded.push_back(static_cast<std::uint8_t>(0xC0 | k));
        st->coded.push_back(v);
        i += k;
    }
    return rcb->out->write(st->coded.data(), st->coded.size()) ? RIO_OK
                                                               : rcb->setStatus(RIO_STREAM_IO);
}

int pcxWriteSline(RCB* rcb) {
    // The header already states the height, so surplus rows are dropped with a warning instead of
    // failing the write.
    if (rcb->rowsWritten >= rcb->height) {
        rcb->setWarning(RIO_ROWS);
        return RIO_OK;
    }
    return writeLine(rcb, rcb->current);
}

int pcxEndWrite(RCB* rcb) { return writeWhiteRowsToHeight(rcb, writeLine); }

}  // namespace

extern const FormatRecord kPcxRecord = {pcxOpen,      pcxReadHeader, pcxWriteHeader, pcxPrepareRows,
                                        pcxReadSline, pcxWriteSline, notImplemented, notImplemented,
                                        nothing,      pcxEndWrite,   warnOnRowCount};

}  // namespace rastkit::rio
