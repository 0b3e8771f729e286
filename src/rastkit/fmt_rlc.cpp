// Run-length raster files of formats 7, 18 and 24: a big-endian header (height and
// width; format 24 puts "GRAPHTEC" and a longer header in front) and one record per row:
// the number of runs, then each black run from right to left as two 16-bit values
// measured from the right edge (width - last column, width - first column).
#include <algorithm>
#include <cstring>

#include "rastkit/fmt_common.h"

namespace rastkit::rio {

namespace {

// Sides are 16-bit values that count from 1.
constexpr std::int32_t kMaxSide = 65534;
// Name in bytes 0 to 7, height and width at 10 and 12, and the same pair again at 16 and 18.
constexpr int kGraphtecHeaderBytes = 20;

// Both buffers are kept between rows, so their memory is reused. The bytes hold a record as
// stored, the runs its columns from left to right.
struct RlcIn final : FormatState {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> runs;
};

struct RlcOut final : FormatState {
    std::vector<std::uint8_t> bytes;
};

// One record of functions serves the three formats, so the layout has to be picked at run time,
// from the side of the RCB that is in use.
int formatOf(RCB* rcb) { return rcb->writing ? rcb->outFormat : rcb->inFormat; }

int rlcOpen(RCB* rcb) {
    try {
        if (rcb->writing) {
            // A larger image would not fit the header; refused rather than cut.
            if (rcb->width > kMaxSide) return RIO_COLUMNS;
            if (rcb->height > kMaxSide) return RIO_ROWS;
            rcb->outState = std::make_unique<RlcOut>();
        } else {
            // Lowering the caller's limits here makes the header check refuse a side of 65535.
            rcb->width = std::min(rcb->width, kMaxSide);
            rcb->height = std::min(rcb->height, kMaxSide);
            rcb->inState = std::make_unique<RlcIn>();
        }
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

// Unlike a format that clips to the caller's limits, a larger image is refused. Columns are stored
// as distances from the right edge, so a reduced width would shift every run. Height is tested
// first, so an image too large both ways reports RIO_ROWS.
int rlcReadHeader(RCB* rcb) {
    std::uint8_t h[kGraphtecHeaderBytes];
    // Points at the height, with the width two bytes on, in either layout; the short header has
    // the pair at its very start.
    const std::uint8_t* sizes = h;
    if (formatOf(rcb) == RAST_FMT_RLC_GRAPHTEC) {
        if (rcb->readIn(h, kGraphtecHeaderBytes) < std::size_t(kGraphtecHeaderBytes))
            return rcb->setStatus(RIO_STREAM_IO);
        if (std::memcmp(h, "GRAPHTEC", 8) != 0) return rcb->setStatus(RIO_BAD_HEADER);
        sizes = h + 10;
    } else if (rcb->readIn(h, 4) < 4) {
        return rcb->setStatus(RIO_STREAM_IO);
    }
    const std::int32_t height = be16(sizes), width = be16(sizes + 2);
    if (height > rcb->height) return rcb->setStatus(RIO_ROWS);
    rcb->height = height;
    if (width > rcb->width) return rcb->setStatus(RIO_COLUMNS);
    rcb->width = width;
    const int size = checkDeclaredSize(rcb);
    return size == RIO_OK ? RIO_OK : rcb->setStatus(size);
}

// The short layout is just height and width. The casts cut nothing, because rlcOpen has refused
// sides above 65534.
int rlcWriteHeader(RCB* rcb) {
    std::uint8_t h[kGraphtecHeaderBytes] = {};
    std::size_t n = 4;
    if (rcb->outFormat == RAST_FMT_RLC_GRAPHTEC) {
        std::memcpy(h, "GRAPHTEC", 8);
        h[9] = 16;
        putBe16(h + 10, std::uint16_t(rcb->height));
        putBe16(h + 12, std::uint16_t(rcb->width));
        // The pair is written twice; rlcReadHeader takes the first one.
        putBe16(h + 16, std::uint16_t(rcb->height));
        putBe16(h + 18, std::uint16_t(rcb->width));
        n = kGraphtecHeaderBytes;
    } else {
        putBe16(h, std::uint16_t(rcb->height));
        putBe16(h + 2, std::uint16_t(rcb->width));
    }
    return rcb->out->write(h, n) ? RIO_OK : rcb->setStatus(RIO_STREAM_IO);
}

int rlcPrepareRows(RCB* rcb) { return rcb->allocRow() ? RIO_OK : RIO_NO_MEMORY; }

// Reads one record and turns its distances from the right edge into columns. The run count comes
// first and gives the record's size, 4 bytes a run. A row marked irregular goes through
// clipRunList and raises a warning, and reading goes on.
int rlcReadSline(RCB* rcb) {
    auto* st = static_cast<RlcIn*>(rcb->inState.get());
    if (rcb->rowsRead >= rcb->height) return RIO_EOP;
    std::uint8_t c[2];
    if (rcb->readIn(c, 2) < 2) return rcb->setStatus(RIO_STREAM_IO);
    const std::size_t n = be16(c);
    const std::int32_t width = rcb->width;
    try {
        st->bytes.resize(4 * n);
        // Two more entries than the runs need, all -1, so the list is closed whatever the count; a
        // count of 0 gives a white row.
        st->runs.assign(2 * n + 2, -1);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    if (rcb->readIn(st->bytes.data(), 4 * n) < 4 * n) return rcb->setStatus(RIO_STREAM_IO);
    // Runs come right to left; they are stored left to right.
    bool irregular = false;
    // Starts one past the width so that the rightmost run may end in the last column, width - 1.
    std::int32_t leftFirst = width + 1;  // first column of the run to the right
    for (std::size_t i = 0; i < n; ++i) {
        // In a row of width 100, the values 1 and 10 give last 99 and first 90.
        const std::int32_t last = width - be16(st->bytes.data() + 4 * i);
        const std::int32_t first = width - be16(st->bytes.data() + 4 * i + 2);
        if (first < 0 || last < 0 || first >= width || last >= width || last >= leftFirst - 1)
            irregular = true;
        leftFirst = first;
        // The first run read is the rightmost, so it goes into the last pair. The end is stored as
        // one past the last black column: 90 and 100 in that example.
        st->runs[2 * (n - 1 - i)] = first;
        st->runs[2 * (n - 1 - i) + 1] = last + 1;
    }
    if (irregular) {
        clipRunList(st->runs.data(), width);
        rcb->setWarning(RIO_BAD_DATA);
    }
    std::size_t k = 0;
    for (; st->runs[k] != -1; k += 2) {
        rcb->current[k] = st->runs[k];
        rcb->current[k + 1] = st->runs[k + 1];
    }
    // The list is closed with a full pair of -1, in keeping with its steps of two.
    rcb->current[k] = rcb->current[k + 1] = -1;
    return RIO_OK;
}

// Builds the whole record in memory and writes it in one go. The runs are taken from the back of
// the list, because the format wants the rightmost first.
int writeRow(RCB* rcb, const std::int32_t* runs) {
    auto* st = static_cast<RlcOut*>(rcb->outState.get());
    // Counts pairs, not entries, since the record starts with the number of runs.
    std::size_t n = 0;
    while (runs[2 * n] != -1) ++n;
    const std::int32_t width = rcb->width;
    try {
        st->bytes.assign(2 + 4 * n, 0);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    putBe16(st->bytes.data(), std::uint16_t(n));
    std::int32_t limit = width - 1;  // last column the next run may reach
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t* r = runs + 2 * (n - 1 - i);
        // The stored end is exclusive, hence r[1] - 1. For width 100, the pair 20, 30 has last 29
        // and first 20 and is written as 71 and 80.
        const std::int32_t last = std::clamp(std::min(r[1] - 1, limit), 0, width - 1);
        const std::int32_t first = std::max(std::min(r[0], last), 0);
        putBe16(st->bytes.data() + 2 + 4 * i, std::uint16_t(width - last));
        putBe16(st->bytes.data() + 4 + 4 * i, std::uint16_t(width - first));
        // The next run lies further left, so it is cut if it would reach into this one.
        limit = first - 1;
    }
    return rcb->out->write(st->bytes.data(), st->bytes.size()) ? RIO_OK
                                                               : rcb->setStatus(RIO_STREAM_IO);
}

int rlcWriteSline(RCB* rcb) {
    // The height is already in the header, so a row beyond it is dropped with a warning and the
    // call still succeeds.
    if (rcb->rowsWritten >= rcb->height) {
        rcb->setWarning(RIO_ROWS);
        return RIO_OK;
    }
    return writeRow(rcb, rcb->current);
}

// Brings a short image up to the height promised in the header by sending white rows through
// writeRow. With more rows counted than the height there is nothing to add, only a warning to
// leave.
int rlcEndWrite(RCB* rcb) {
    // Without a state there is no output to complete.
    if (!rcb->outState) return RIO_OK;
    if (rcb->rowsWritten > rcb->height) {
        rcb->setWarning(RIO_ROWS);
        return RIO_OK;
    }
    return writeWhiteRowsToHeight(rcb, writeRow);
}

// Format 18 has no row-count check.
int rlcClose(RCB* rcb) { return formatOf(rcb) == RAST_FMT_RLC_B ? RIO_OK : warnOnRowCount(rcb); }

}  // namespace

// Shared by the three formats. Entries are matched by position, and the last one is rlcClose
// because one of the formats skips the row-count warning.
extern const FormatRecord kRlcRecord = {rlcOpen,      rlcReadHeader, rlcWriteHeader, rlcPrepareRows,
                                        rlcReadSline, rlcWriteSline, notImplemented, notImplemented,
                                        nothing,      rlcEndWrite,   rlcClose};

}  // namespace rastkit::rio
