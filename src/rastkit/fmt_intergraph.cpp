// Intergraph raster files: a little-endian header (1024 bytes as written, its first 256
// read), then a Group 4 body with the bits of each byte reversed (data type 24) or, read
// only, a byte-run body (data type 9).
//
// Byte-run body: each row is (width + 7) / 8 bytes, set bits black once decoded. A byte
// whose two top bits are not both set is one row byte, stored as its complement of the
// white-is-one row; 11nnnnnn is followed by a byte repeated n times the same way.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rastkit/fmt_common.h"

namespace rastkit::rio {

namespace {

constexpr int kHeaderBytes = 1024;
constexpr int kHeaderBlock = 256;
constexpr int kTypeByteRuns = 9;
constexpr int kTypeGroup4 = 24;
constexpr int kTypeTiled = 65;
constexpr std::int32_t kMaxSide = 65535;  // 16-bit fields

struct IgIn final : FormatState {
    int dataType = 0;
    FaxBodyReader body;
    std::vector<std::uint8_t> line;
    std::vector<std::int32_t> runs;
};

int igOpen(RCB* rcb) {
    try {
        if (rcb->writing) {
            // Sizes that do not fit the header's 16-bit fields would come back cut.
            if (rcb->width > kMaxSide) return RIO_COLUMNS;
            if (rcb->height > kMaxSide) return RIO_ROWS;
            rcb->outState = std::make_unique<FaxOut>();
        } else {
            rcb->inState = std::make_unique<IgIn>();
        }
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

int igReadHeader(RCB* rcb) {
    auto* st = static_cast<IgIn*>(rcb->inState.get());
    std::uint8_t h[kHeaderBlock];
    if (rcb->readIn(h, sizeof h) < sizeof h) return rcb->setStatus(RIO_STREAM_IO);
    st->dataType = h[4];
    rcb->width = std::min<std::int32_t>(rcb->width, le16(h + 184));
    rcb->height = std::min<std::int32_t>(rcb->height, le16(h + 188));
    const std::int16_t dpi = static_cast<std::int16_t>(le16(h + 192));
    if (dpi < 0) rcb->rowDpi = rcb->colDpi = -double(dpi);
    const int size = checkDeclaredSize(rcb);
    if (size != RIO_OK) return rcb->setStatus(size);
    const std::int64_t body = std::int64_t(le16(h + 2)) * 2 + 4;
    const std::int64_t length = rcb->inputLength();
    if (length < 0 || body > length || !rcb->in->seek(body)) return rcb->setStatus(RIO_STREAM_IO);
    try {
        st->line.assign(std::size_t(rcb->width + 7) / 8, 0);
    } catch (const std::bad_alloc&) {
        return rcb->setStatus(RIO_NO_MEMORY);
    }
    return RIO_OK;
}

int igWriteHeader(RCB* rcb) {
    auto* st = static_cast<FaxOut*>(rcb->outState.get());
    std::uint8_t h[kHeaderBytes] = {};
    h[0] = 8;
    h[1] = 9;
    putLe16(h + 2, (kHeaderBytes / 2) - 2);
    h[4] = kTypeGroup4;
    h[6] = 3;
    putLe16(h + 184, std::uint16_t(rcb->width));
    putLe16(h + 188, std::uint16_t(rcb->height));
    const double dpi = std::clamp(std::trunc(rcb->rowDpi), 0.0, 32768.0);
    putLe16(h + 192, static_cast<std::uint16_t>(static_cast<std::int16_t>(-dpi)));
    h[511] = 3;
    if (!rcb->out->write(h, sizeof h)) return rcb->setStatus(RIO_STREAM_IO);
    return st->start(rcb, true);
}

int igPrepareRows(RCB* rcb) { return rcb->allocRows() ? RIO_OK : RIO_NO_MEMORY; }

int readByteRunRow(RCB* rcb, IgIn* st) {
    std::vector<std::uint8_t>& line = st->line;
    std::size_t i = 0;
    while (i < line.size()) {
        std::uint8_t b;
        if (rcb->readIn(&b, 1) < 1) return RIO_UNEXPECTED_EOF;
        if ((b & 0xC0) != 0xC0) {
            line[i++] = b;
            continue;
        }
        std::uint8_t v;
        if (rcb->readIn(&v, 1) < 1) return RIO_UNEXPECTED_EOF;
        // A repeat running past the row's end is cut there.
        const std::size_t n = std::min<std::size_t>(b & 0x3F, line.size() - i);
        std::memset(line.data() + i, v, n);
        i += n;
    }
    return setCurrentRowFromPacked(rcb, line, false, st->runs);
}

int igReadSline(RCB* rcb) {
    auto* st = static_cast<IgIn*>(rcb->inState.get());
    if (rcb->rowsRead >= rcb->height) return RIO_EOP;
    switch (st->dataType) {
        case kTypeByteRuns:
            return readByteRunRow(rcb, st);
        case kTypeGroup4: {
            ccitt::Options o;
            o.coding = ccitt::Coding::kGroup4;
            o.lsbFirst = true;
            return st->body.readRow(rcb, o);
        }
        case kTypeTiled:
            return RIO_NOT_IMPLEMENTED;
        default:
            setCurrentRow(rcb, {});
            return RIO_OK;
    }
}

int igWriteSline(RCB* rcb) { return static_cast<FaxOut*>(rcb->outState.get())->writeRow(rcb); }

int igEndWrite(RCB* rcb) {
    auto* st = static_cast<FaxOut*>(rcb->outState.get());
    return st ? st->finish(rcb) : RIO_OK;
}

}  // namespace

extern const FormatRecord kIntergraphRecord = {
    igOpen,         igReadHeader,   igWriteHeader, igPrepareRows, igReadSline,   igWriteSline,
    notImplemented, notImplemented, nothing,       igEndWrite,    warnOnRowCount};

}  // namespace rastkit::rio
