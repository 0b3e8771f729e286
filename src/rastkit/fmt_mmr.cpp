// MMR raster files: tagged header fields (an escape byte 0x9B, a tag letter, big-endian
// numbers), the whole image as one Group 4 stream, and a closing field.
//
// As written: version "01", resolution flag, size block, bit order and coding, the length
// of the coded data, the Group 4 rows least significant bit first, and the closing field
// written over the last two bytes of the end-of-block code.
#include <cstring>

#include "rastkit/fmt_common.h"

namespace rastkit::rio {

namespace {

// Reads and writes an image of black and white rows coded as one Group 4 stream behind small
// tagged fields. On reading, the header scan sets size, resolution, bit order and coding and
// leaves the stream at the first coded byte; each row call then decodes one more row through the
// same body reader. On writing, the header goes out with a zero length, the rows follow through
// FaxOut, and the end step goes back to fill in the length and add the closing field, so the
// output must be able to seek.
constexpr std::uint8_t kEscape = 0x9B;
// Sum of the written fields: version 6, resolution 6, size block 22, coding 6, length 6. The coded
// data starts right behind them.
constexpr int kHeaderBytes = 46;
// The length field starts at 40; its number follows the escape byte and the tag letter.
constexpr int kLengthOffset = 42;
// The fields must lie within the first bytes of the file.
constexpr std::size_t kFieldBytes = 128;
constexpr std::uint8_t kGroup4Coding = 7;

struct MmrIn final : FormatState {
    FaxBodyReader body;
    bool lsbFirst = true;
    int version = 0;
    std::uint32_t codedLength = 0;
    int coding = 0;
};

int mmrOpen(RCB* rcb) {
    try {
        if (rcb->writing) {
            rcb->outState = std::make_unique<FaxOut>();
        } else {
            rcb->inState = std::make_unique<MmrIn>();
            // Stays in force when the header has no resolution field.
            rcb->rowDpi = rcb->colDpi = 400.0;
        }
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

// Walks the tagged fields until a byte that is not the escape, which is taken as the start of the
// coded data. Fields may come in any order, and an unknown tag fails because its length cannot be
// known.
int mmrReadHeader(RCB* rcb) {
    auto* st = static_cast<MmrIn*>(rcb->inState.get());
    std::uint8_t b[kFieldBytes];
    // The scan reads the stream itself from offset 0, so read-ahead kept from earlier would be out
    // of step with it.
    rcb->readAheadCount = 0;
    if (!rcb->in->seek(0)) return rcb->setStatus(RIO_STREAM_IO);
    // A short read is no error here: a small file may end inside the buffer, and have() checks
    // each field against got.
    const std::size_t got = rcb->in->read(b, sizeof b);
    std::size_t pos = 0;
    // Every field must lie wholly within the bytes read.
    auto have = [&](std::size_t bytes) { return pos + bytes <= got; };
    while (pos < got && b[pos] == kEscape) {
        if (!have(2)) return RIO_BAD_HEADER;
        switch (b[pos + 1]) {
            case 'N':
            case '^':
                if (!have(6)) return RIO_BAD_HEADER;
                st->version = b[pos + 5];
                pos += 6;
                break;
            case 'R':
                if (!have(6)) return RIO_BAD_HEADER;
                rcb->rowDpi = rcb->colDpi = b[pos + 5] != 0 ? 400.0 : 200.0;
                pos += 6;
                break;
            case '\\':
                if (!have(6)) return RIO_BAD_HEADER;
                st->codedLength = be32(b + pos + 2);
                pos += 6;
                break;
            case ']':
                if (!have(6)) return RIO_BAD_HEADER;
                if (b[pos + 4] > 3) return RIO_BAD_HEADER;
                // Only 2 selects most significant bit first. The writer puts 0 here, which reads
                // back as least significant bit first.
                st->lsbFirst = b[pos + 4] != 2;
                st->coding = b[pos + 5];
                pos += 6;
                break;
            case '_': {
                if (!have(4)) return RIO_BAD_HEADER;
                std::uint32_t width = 0, height = 0;
                // The block's length number picks the layout: 18 has height at 8 and width at 12,
                // anything else is read as width at 4 and height at 8.
                if (be16(b + pos + 2) == 18) {
                    if (!have(4 + 18)) return RIO_BAD_HEADER;
                    height = be32(b + pos + 8);
                    width = be32(b + pos + 12);
                    pos += 4 + 18;
                } else {
                    if (!have(4 + 8)) return RIO_BAD_HEADER;
                    width = be32(b + pos + 4);
                    height = be32(b + pos + 8);
                    pos += 4 + 8;
                    while (pos < got && b[pos] == 0) ++pos;
                }
                // The caller's size is an upper limit that the file can only lower. Comparing
                // unsigned keeps a field above the signed range from turning into a negative
                // width.
                if (width < std::uint32_t(rcb->width)) rcb->width = std::int32_t(width);
                if (height < std::uint32_t(rcb->height)) rcb->height = std::int32_t(height);
                break;
            }
            default:
                return RIO_BAD_HEADER;
        }
    }
    // A header without a coding field ends here too, since coding is then still 0.
    if (st->coding != kGroup4Coding) return RIO_NOT_IMPLEMENTED;
    const int size = checkDeclaredSize(rcb);
    if (size != RIO_OK) return rcb->setStatus(size);
    // Up to 128 bytes were read, usually past the fields, so the stream goes back to the first
    // coded byte.
    if (!rcb->in->seek(std::int64_t(pos))) return rcb->setStatus(RIO_STREAM_IO);
    return RIO_OK;
}

int mmrWriteHeader(RCB* rcb) {
    auto* st = static_cast<FaxOut*>(rcb->outState.get());
    if (!rcb->out->seek(0)) return rcb->setStatus(RIO_STREAM_IO);
    // The resolution flag has two states: 300 dpi is written as 1 and reads back as 400, while 200
    // or less reads back as 200.
    std::uint8_t h[kHeaderBytes] = {
        kEscape, 'N', 0, 2, '0', '1',
        kEscape, 'R', 0, 2, 0,   rcb->rowDpi > 200.0 ? std::uint8_t(1) : std::uint8_t(0),
        kEscape, '_', 0, 18};
    // The size block starts at 12, so height at 20 and width at 24 are the offsets 8 and 12 that
    // the reader uses.
    putBe32(h + 20, std::uint32_t(rcb->height));
    putBe32(h + 24, std::uint32_t(rcb->width));
    putBe32(h + 28, std::uint32_t(rcb->height));
    const std::uint8_t coding[6] = {kEscape, ']', 0, 2, 0, kGroup4Coding};
    std::memcpy(h + 34, coding, 6);
    // The four length bytes after this tag stay zero until mmrEndWrite knows the length.
    h[40] = kEscape;
    h[41] = '\\';
    if (!rcb->out->write(h, sizeof h)) return rcb->setStatus(RIO_STREAM_IO);
    return st->start(rcb, true);
}

int mmrPrepareRows(RCB* rcb) { return rcb->allocRows() ? RIO_OK : RIO_NO_MEMORY; }

int mmrReadSline(RCB* rcb) {
    auto* st = static_cast<MmrIn*>(rcb->inState.get());
    if (rcb->rowsRead >= rcb->height) return RIO_EOP;
    ccitt::Options o;
    o.coding = ccitt::Coding::kGroup4;
    o.lsbFirst = st->lsbFirst;
    return st->body.readRow(rcb, o);
}

int mmrWriteSline(RCB* rcb) { return static_cast<FaxOut*>(rcb->outState.get())->writeRow(rcb); }

// The coder must finish first, because the position after it gives the length. A missing state
// means there is nothing to close.
int mmrEndWrite(RCB* rcb) {
    auto* st = static_cast<FaxOut*>(rcb->outState.get());
    if (!st) return RIO_OK;
    const int rc = st->finish(rcb);
    if (rc != RIO_OK) return rc;
    // The closing field goes over the last two bytes of the end-of-block code.
    const std::int64_t end = rcb->out->tell();
    std::uint8_t length[4];
    // Leaves out the header and the two bytes about to be overwritten: with end at 1048 the length
    // is 1000, and the closing field covers 1046 to 1051.
    putBe32(length, std::uint32_t(end - kHeaderBytes - 2));
    const std::uint8_t closing[6] = {kEscape, ']', 0, 2, 0, 0};
    // The size test comes before any seek, so a stream too short to hold two coded bytes is
    // refused without touching the header.
    if (end < kHeaderBytes + 2 || !rcb->out->seek(kLengthOffset) || !rcb->out->write(length, 4) ||
        !rcb->out->seek(end - 2) || !rcb->out->write(closing, sizeof closing))
        return rcb->setStatus(RIO_STREAM_IO);
    return RIO_OK;
}

}  // namespace

// Entries are matched by position, so their order must follow FormatRecord.
extern const FormatRecord kMmrRecord = {mmrOpen,      mmrReadHeader, mmrWriteHeader, mmrPrepareRows,
                                        mmrReadSline, mmrWriteSline, notImplemented, notImplemented,
                                        nothing,      mmrEndWrite,   warnOnRowCount};

}  // namespace rastkit::rio
