// Fixed-page raster files (read only): an uncompressed page of one of two sizes, chosen by
// a mark at offset 839, with rows of packed bits (set bits black) from offset 839 or 869.
#include <algorithm>
#include <cstring>

#include "rastkit/fmt_common.h"

namespace rastkit::rio {

namespace {

constexpr std::size_t kMarkOffset = 839;
constexpr std::size_t kLeadBytes = kMarkOffset + 2;

struct FixedPageIn final : FormatState {
    std::vector<std::uint8_t> line;
    std::vector<std::int32_t> runs;
    bool ended = false;
};

int fpOpen(RCB* rcb) {
    if (rcb->writing) return rcb->setStatus(RIO_NOT_IMPLEMENTED);
    try {
        rcb->inState = std::make_unique<FixedPageIn>();
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

int fpReadHeader(RCB* rcb) {
    auto* st = static_cast<FixedPageIn*>(rcb->inState.get());
    std::uint8_t lead[kLeadBytes] = {};
    // The bytes before the rows of the small page must be there; the mark of the large
    // page may be missing from a cut file.
    if (!rcb->in->seek(0)) return rcb->setStatus(RIO_STREAM_IO);
    rcb->readAheadCount = 0;
    if (rcb->in->read(lead, sizeof lead) < kMarkOffset) return rcb->setStatus(RIO_STREAM_IO);
    const bool large = lead[kMarkOffset] == 0xFF && lead[kMarkOffset + 1] == 0xFF;
    rcb->width = large ? 6976 : 6736;
    rcb->height = large ? 4524 : 4500;
    if (!rcb->in->seek(large ? 869 : 839)) return rcb->setStatus(RIO_STREAM_IO);
    try {
        st->line.assign(std::size_t(rcb->width + 7) / 8, 0);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    return RIO_OK;
}

int fpPrepareRows(RCB* rcb) { return rcb->allocRow() ? RIO_OK : RIO_NO_MEMORY; }

// A file that ends early ends the rows there: the reader reports the rows as short of
// the height instead of making white rows up.
int fpReadSline(RCB* rcb) {
    auto* st = static_cast<FixedPageIn*>(rcb->inState.get());
    if (rcb->rowsRead >= rcb->height || st->ended) return RIO_EOP;
    const std::size_t got = rcb->in->read(st->line.data(), st->line.size());
    if (got == 0) return RIO_EOP;
    if (got < st->line.size()) {
        std::fill(st->line.begin() + std::ptrdiff_t(got), st->line.end(), 0);
        st->ended = true;
    }
    return setCurrentRowFromPacked(rcb, st->line, false, st->runs);
}

int fpWriteEntry(RCB* rcb) { return rcb->setStatus(RIO_NOT_IMPLEMENTED); }

}  // namespace

extern const FormatRecord kFixedPageRecord = {
    fpOpen,         fpReadHeader,   fpWriteEntry, fpPrepareRows, fpReadSline,   fpWriteEntry,
    notImplemented, notImplemented, fpWriteEntry, fpWriteEntry,  warnOnRowCount};

}  // namespace rastkit::rio
