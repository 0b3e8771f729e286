// DSI raster files: a 164-byte little-endian header, up to five blocks the reader skips,
// then the whole image as one Group 4 stream, most significant bit first.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rastkit/fmt_common.h"

namespace rastkit::rio {

namespace {

constexpr int kHeaderBytes = 164;
// Zero in the header as first written; dsiEndWrite comes back to this position once the length of
// the coded image is known.
constexpr int kLengthOffset = 128;

struct DsiIn final : FormatState {
    FaxBodyReader body;
};

ccitt::Options group4() {
    ccitt::Options o;
    o.coding = ccitt::Coding::kGroup4;
    return o;
}

int dsiOpen(RCB* rcb) {
    try {
        if (rcb->writing)
            rcb->outState = std::make_unique<FaxOut>();
        else
            rcb->inState = std::make_unique<DsiIn>();
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

int dsiReadHeader(RCB* rcb) {
    std::uint8_t h[kHeaderBytes];
    if (!readAt(rcb, 0, h, sizeof h)) return rcb->setStatus(RIO_STREAM_IO);
    // The field is signed; a negative resolution is taken for an unknown one.
    const std::int16_t dpi = static_cast<std::int16_t>(le16(h + 40));
    rcb->rowDpi = rcb->colDpi = std::max<std::int16_t>(dpi, 0);
    std::int64_t imageOffset = kHeaderBytes;
    // The five lengths lie 16 bytes apart and are summed in 64 bits, so large values cannot wrap.
    // Lengths 100, 20, 0, 0, 0 put the image at 164 + 120 = 284.
    for (int block = 0; block < 5; ++block) imageOffset += le32(h + 48 + 16 * block);
    if (le16(h + 132) != 4) return RIO_NOT_IMPLEMENTED;
    const std::uint32_t width = le32(h + 134), height = le32(h + 138);
    // The header can only lower the size already in the RCB. Comparing unsigned also keeps a field
    // of 2^31 or more from turning into a negative width.
    if (width < std::uint32_t(rcb->width)) rcb->width = std::int32_t(width);
    if (height < std::uint32_t(rcb->height)) rcb->height = std::int32_t(height);
    const int size = checkDeclaredSize(rcb);
    if (size != RIO_OK) return rcb->setStatus(size);
    // Blocks that claim more than the file holds leave no image data to read.
    const std::int64_t length = rcb->inputLength();
    if (length < 0 || imageOffset > length || !rcb->in->seek(imageOffset))
        return rcb->setStatus(RIO_STREAM_IO);
    return RIO_OK;
}

// The block lengths stay zero, so dsiReadHeader computes 164 as the image offset, which is where
// the coder starts once the header is out.
int dsiWriteHeader(RCB* rcb) {
    auto* st = static_cast<FaxOut*>(rcb->outState.get());
    if (!rcb->out->seek(0)) return rcb->setStatus(RIO_STREAM_IO);
    std::uint8_t h[kHeaderBytes] = {};
    h[0] = 'D';
    h[1] = 'I';
    putLe16(h + 2, 1992);
    std::memset(h + 4, 1, 4);
    putLe16(h + 8, 1992);
    std::memset(h + 10, 1, 4);
    // Clamped before the casts because converting an out-of-range double to an integer is
    // undefined: 40000 becomes 32767.
    const double dpi = std::clamp(std::round(rcb->rowDpi), -32768.0, 32767.0);
    putLe16(h + 40, static_cast<std::uint16_t>(static_cast<std::int16_t>(dpi)));
    putLe16(h + 132, 4);
    putLe32(h + 134, std::uint32_t(rcb->width));
    putLe32(h + 138, std::uint32_t(rcb->height));
    if (!rcb->out->write(h, sizeof h)) return rcb->setStatus(RIO_STREAM_IO);
    return st->start(rcb, false);
}

int dsiPrepareRows(RCB* rcb) { return rcb->allocRows() ? RIO_OK : RIO_NO_MEMORY; }

int dsiReadSline(RCB* rcb) {
    if (rcb->rowsRead >= rcb->height) return RIO_EOP;
    return static_cast<DsiIn*>(rcb->inState.get())->body.readRow(rcb, group4());
}

int dsiWriteSline(RCB* rcb) { return static_cast<FaxOut*>(rcb->outState.get())->writeRow(rcb); }

int dsiEndWrite(RCB* rcb) {
    auto* st = static_cast<FaxOut*>(rcb->outState.get());
    if (!st) return RIO_OK;
    // The coder must finish before the position is taken, or its last bytes would be missing from
    // the length. An end at 1164 gives a length of 1000.
    const int rc = st->finish(rcb);
    if (rc != RIO_OK) return rc;
    const std::int64_t end = rcb->out->tell();
    std::uint8_t n[4];
    putLe32(n, std::uint32_t(end - kHeaderBytes));
    // The first test also stops on a negative position, before anything is overwritten. The last
    // seek puts the stream back behind the image.
    if (end < kHeaderBytes || !rcb->out->seek(kLengthOffset) || !rcb->out->write(n, 4) ||
        !rcb->out->seek(end))
        return rcb->setStatus(RIO_STREAM_IO);
    return RIO_OK;
}

}  // namespace

extern const FormatRecord kDsiRecord = {dsiOpen,      dsiReadHeader, dsiWriteHeader, dsiPrepareRows,
                                        dsiReadSline, dsiWriteSline, notImplemented, notImplemented,
                                        nothing,      dsiEndWrite,   warnOnRowCount};

}  // namespace rastkit::rio
