// The kit's own raster files: a 128-byte big-endian header beginning "GTX " and a body
// that is run-length coded (version 0, format 3), Group 3 (version 1, format 4) or
// Group 4 (version 2, format 5).
//
// Run-length body: 4-byte words, row after row. First half: bit 15 end of image, bits
// 0-14 the column of the run's last pixel; second half: bit 15 end of row, bits 0-14 the
// run's length (0: a word that only ends the row).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "rastkit/rastfile_rcb.h"

namespace rastkit::rio {

namespace {

constexpr int kHeaderBytes = 128;
// The part of the header that is read as fields. Whatever the declared length has beyond it
// becomes the extra block, 38 bytes for a header of 128.
constexpr int kFixedHeaderBytes = 90;
// Columns and lengths of the run-length body have 15 bits.
constexpr std::int32_t kMaxRunLengthWidth = 32767;

// endOfImage belongs to the run-length body, and the body reader with the option fields to the
// Group 3 and Group 4 ones.
struct GtxIn final : FormatState {
    bool endOfImage = false;
    int optionWord = 0;
    int optionFlag = 0;
    int reversed = 0;
    FaxBodyReader body;
};

struct GtxOut final : FormatState {
    // The closing word of a row waits here until it is known whether another row follows, because
    // the last word of the image must carry the end-of-image bit.
    bool pending = false;
    std::uint8_t word[4] = {0, 0, 0, 0};
    int optionWord = 0;
    int optionFlag = 0;
    int reversed = 0;
    // Set only after the encoder has started; writing rows and finishing the body both depend on
    // it.
    bool encoding = false;
    ccitt::Encoder encoder;
    std::unique_ptr<StreamSink> sink;
};

// Both casts are unchecked, so they are valid only after gtxOpen has made the state for that
// direction.
GtxIn* inState(RCB* rcb) { return static_cast<GtxIn*>(rcb->inState.get()); }
GtxOut* outState(RCB* rcb) { return static_cast<GtxOut*>(rcb->outState.get()); }

// Gives the version byte 0, 1 or 2, which requires the three format codes to be consecutive with
// the run-length one first.
int versionOf(int format) { return format - RAST_FMT_GTX_RNL; }

// Reading and writing both build their options here, from values that are also stored in the
// header, so the two sides agree. Byte alignment applies to Group 3 only.
ccitt::Options codingOptions(int format, int optionFlag, int reversed) {
    ccitt::Options o;
    if (format == RAST_FMT_GTX_G3) {
        o.coding = ccitt::Coding::kModifiedHuffman;
        o.eol = true;
        o.byteAlign = optionFlag == 1;
    } else {
        o.coding = ccitt::Coding::kGroup4;
    }
    o.lsbFirst = reversed == 1;
    o.endCode = true;
    return o;
}

std::uint32_t tenths(double dpi) {
    const double v = std::round(dpi * 10.0);  // half away from zero
    // Written as a negation so that a NaN also ends up as 0. A resolution of 203.2 becomes 2032.
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

int gtxOpen(RCB* rcb) {
    try {
        if (rcb->writing) {
            // Refused before any state exists. At the widest allowed image, 32767 pixels, the last
            // column is 32766 and a full row has length 32767, both within 15 bits.
            if (rcb->outFormat == RAST_FMT_GTX_RNL && rcb->width > kMaxRunLengthWidth)
                return RIO_COLUMNS;
            rcb->outState = std::make_unique<GtxOut>();
        } else {
            rcb->inState = std::make_unique<GtxIn>();
        }
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    return RIO_OK;
}

int gtxReadHeader(RCB* rcb) {
    GtxIn* st = inState(rcb);
    std::uint8_t h[kFixedHeaderBytes];
    if (rcb->readIn(h, 5) < 5) return rcb->setStatus(RIO_STREAM_IO);
    rcb->readAheadCount = 0;
    // A wrong signature only draws a warning, while a version byte that does not match the chosen
    // format ends the reading.
    if (std::memcmp(h, "GTX ", 4) != 0) rcb->setWarning(RIO_BAD_HEADER);
    if (h[4] != versionOf(rcb->inFormat)) return rcb->setStatus(RIO_BAD_HEADER);
    if (rcb->readIn(h + 5, kFixedHeaderBytes - 5) < std::size_t(kFixedHeaderBytes - 5))
        return rcb->setStatus(RIO_STREAM_IO);
    if (rcb->inFormat == RAST_FMT_GTX_RNL && h[5] != 1) return rcb->setStatus(RIO_BAD_HEADER);
    if (rcb->inFormat != RAST_FMT_GTX_RNL && h[6] != 2 && h[6] != 3)
        rcb->setWarning(RIO_BAD_HEADER);
    if (h[7] != 2) return rcb->setStatus(RIO_BAD_HEADER);
    const std::uint32_t headerLength = be32(h + 10);
    // The writer puts the column (vertical) resolution first; read it back the same way
    // round so that a file keeps its resolutions.
    rcb->colDpi = be32(h + 18) / 10.0;
    rcb->rowDpi = be32(h + 22) / 10.0;
    const std::uint32_t height = be32(h + 26), width = be32(h + 30);
    // As with the width, a declared size can only lower the limit already set. The unsigned
    // comparison keeps very large values from being stored as negative ones.
    if (height < std::uint32_t(rcb->height)) rcb->height = static_cast<std::int32_t>(height);
    if (width < std::uint32_t(rcb->width)) rcb->width = static_cast<std::int32_t>(width);
    rcb->attribute = h[41];
    rcb->extent2 = static_cast<std::int32_t>(be32(h + 42));
    rcb->extent1 = static_cast<std::int32_t>(be32(h + 46));
    st->optionWord = be16(h + 50);
    // Only the value 1 counts as set; anything else is treated as 0.
    st->optionFlag = h[53] == 1 ? 1 : 0;
    st->reversed = h[54] == 1 ? 1 : 0;

    const int size = checkDeclaredSize(rcb);
    if (size != RIO_OK) return rcb->setStatus(size);

    // Reading the extra block also brings the stream to the start of the body. With a declared
    // length of 90 or less there is no block, and the body follows the fixed fields directly.
    if (headerLength > std::uint32_t(kFixedHeaderBytes) && rcb->status == RIO_OK) {
        const std::int64_t extra = std::int64_t(headerLength) - kFixedHeaderBytes;
        // The block's length travels as a 32-bit signed count.
        if (extra > INT32_MAX) return rcb->setStatus(RIO_BAD_HEADER);
        // The block cannot be longer than what the file still holds.
        const std::int64_t length = rcb->inputLength();
        const std::int64_t here = rcb->in->tell();
        if (length < 0 || here < 0 || extra > length - here) return rcb->setStatus(RIO_STREAM_IO);
        auto* block = static_cast<std::uint8_t*>(AllocMemory(std::size_t(extra)));
        if (!block) return rcb->setStatus(RIO_NO_MEMORY);
        if (rcb->readIn(block, std::size_t(extra)) < std::size_t(extra)) {
            // The block is not yet attached to the RCB, so nothing else would free it.
            FreeMemory(block);
            return rcb->setStatus(RIO_STREAM_IO);
        }
        rcb->extra = block;
        rcb->extraLength = static_cast<std::int32_t>(extra);
        rcb->extraOwned = true;
    }
    return rcb->status == RIO_OK ? RIO_OK : rcb->status;
}

int gtxWriteHeader(RCB* rcb) {
    GtxOut* st = outState(rcb);
    // Group 3 is written with byte-aligned rows and the least significant bit first. For Group 4
    // the three fields stay 0.
    if (rcb->outFormat == RAST_FMT_GTX_G3) {
        st->optionWord = 1;
        st->optionFlag = 1;
        st->reversed = 1;
    }
    // A resolution of 0 is replaced in the RCB itself, so the caller sees 200 afterwards too.
    if (rcb->rowDpi == 0.0) rcb->rowDpi = 200.0;
    if (rcb->colDpi == 0.0) rcb->colDpi = 200.0;
    std::uint8_t h[kHeaderBytes] = {};
    std::memcpy(h, "GTX ", 4);
    h[4] = static_cast<std::uint8_t>(versionOf(rcb->outFormat));
    h[5] = 1;
    h[6] = 3;
    h[7] = 2;
    putBe32(h + 10, kHeaderBytes);
    putBe32(h + 18, tenths(rcb->colDpi));
    putBe32(h + 22, tenths(rcb->rowDpi));
    putBe32(h + 26, static_cast<std::uint32_t>(rcb->height));
    putBe32(h + 30, static_cast<std::uint32_t>(rcb->width));
    h[41] = static_cast<std::uint8_t>(rcb->attribute);
    if (rcb->outFormat != RAST_FMT_GTX_RNL) {
        putBe16(h + 50, static_cast<std::uint16_t>(st->optionWord));
        h[53] = st->optionFlag == 1 ? 1 : 0;
        h[54] = static_cast<std::uint8_t>(st->reversed);
    }
    if (!rcb->out->write(h, sizeof h)) return rcb->setStatus(RIO_STREAM_IO);
    if (rcb->outFormat != RAST_FMT_GTX_RNL) {
        try {
            // The encoder keeps writing through this sink for every later row, so the state owns
            // it alongside the encoder.
            st->sink = std::make_unique<StreamSink>(rcb->out);
        } catch (const std::bad_alloc&) {
            return rcb->setStatus(RIO_NO_MEMORY);
        }
        const int rc =
            st->encoder.start(codingOptions(rcb->outFormat, st->optionFlag, st->reversed),
                              rcb->width, st->sink.get());
        if (rc != ccitt::kOk) return rcb->setStatus(rc);
        st->encoding = true;
    }
    return RIO_OK;
}

int gtxPrepareRows(RCB* rcb) {
    const int format = rcb->writing ? rcb->outFormat : rcb->inFormat;
    const bool ok = format == RAST_FMT_GTX_RNL ? rcb->allocRow() : rcb->allocRows();
    return ok ? RIO_OK : RIO_NO_MEMORY;
}

// ---- run-length body ----

int rnlReadSline(RCB* rcb) {
    GtxIn* st = inState(rcb);
    if (st->endOfImage) {
        rcb->setStatus(RIO_EOP);
        return RIO_EOP;
    }
    std::int32_t* list = rcb->current;
    const std::size_t capacity = rcb->currentBuf.storage.size() - 2;  // entries behind the sentinel
    std::size_t n = 0;                                                // entries
    // With -2 a run starting at column 0 passes the order test below; -1 would make it look as if
    // it touched an earlier run.
    std::int32_t prevLast = -2;
    bool irregular = false;
    bool endOfImage = false;
    for (;;) {
        std::uint8_t w[4];
        if (rcb->readIn(w, 4) < 4) {
            // Closes the list even on failure, so what was read of the row remains a properly
            // ended list.
            list[n] = list[n + 1] = -1;
            rcb->setStatus(RIO_STREAM_IO);
            if (irregular) rcb->setWarning(RIO_BAD_DATA);
            return RIO_STREAM_IO;
        }
        const std::uint16_t hi = be16(w), lo = be16(w + 2);
        const std::int32_t last = hi & 0x7FFF, length = lo & 0x7FFF;
        if (length > 0) {
            const std::int32_t first = last - length + 1;
            if (last >= rcb->width || first < 0) {
                irregular = true;
                rcb->setWarning(RIO_COLUMNS);
            }
            // Runs that merely touch count as irregular too: after a run ending at 9, one starting
            // at 10 should have been part of it.
            if (first <= prevLast + 1) irregular = true;
            // Keeps room for this pair and for the two closing entries.
            if (n + 4 > capacity) {
                // Only a row of overlapping runs gets here: compact it before going on.
                list[n] = list[n + 1] = -1;
                clipRunList(list, rcb->width);
                n = 0;
                while (list[n] != -1) n += 2;
            }
            list[n++] = first;
            list[n++] = last + 1;
            prevLast = last;
        }
        // Also reached by a word of length 0, which adds no run. The end-of-image bit is looked at
        // only in a word that ends a row.
        if (lo & 0x8000) {
            endOfImage = (hi & 0x8000) != 0;
            break;
        }
    }
    list[n] = list[n + 1] = -1;
    if (irregular) {
        // Puts right what the loop let through, so later stages get ordered runs within the width.
        clipRunList(list, rcb->width);
        rcb->setWarning(RIO_BAD_DATA);
    }
    // Takes effect at the next call; the row just read is still delivered.
    if (endOfImage) st->endOfImage = true;
    return RIO_OK;
}

bool putWord(RCB* rcb, std::uint16_t hi, std::uint16_t lo) {
    std::uint8_t w[4];
    putBe16(w, hi);
    putBe16(w + 2, lo);
    return rcb->out->write(w, 4);
}

// Writes the word left pending by the previous row, if any, with `hiFlags` or-ed in.
bool flushPending(RCB* rcb, std::uint16_t hiFlags) {
    GtxOut* st = outState(rcb);
    if (!st->pending) return true;
    // Cleared before the write, so a word is never sent twice, even when the write fails.
    st->pending = false;
    return putWord(rcb, std::uint16_t(be16(st->word) | hiFlags), be16(st->word + 2));
}

// Replaces whatever was pending, so flushPending has to be called first. A run of 100 pixels
// ending at column 1727 is kept as 0x06BF 0x8064.
void setPending(RCB* rcb, std::int32_t last, std::int32_t length) {
    GtxOut* st = outState(rcb);
    putBe16(st->word, static_cast<std::uint16_t>(last & 0x7FFF));
    putBe16(st->word + 2, static_cast<std::uint16_t>(0x8000 | (length & 0x7FFF)));
    st->pending = true;
}

// Runs that stop short of the last column go out at once; the row's closing word is held back. At
// width 100, the pairs 10, 20 and 90, 100 write the word 19, 10 and leave 99, 10 pending with the
// end-of-row bit.
int rnlWriteSline(RCB* rcb) {
    if (rcb->rowsWritten >= rcb->height) {
        rcb->setWarning(RIO_ROWS);
        return RIO_OK;
    }
    // Another row has arrived, so the word held from the previous one is not the last of the image
    // and goes out without the flag.
    if (!flushPending(rcb, 0)) return rcb->setStatus(RIO_STREAM_IO);
    const std::int32_t lastColumn = rcb->width - 1;
    bool rowDone = false;
    for (const std::int32_t* p = rcb->current; p[0] != -1; p += 2) {
        std::int32_t first = p[0], last = p[1] - 1;
        // Once a run has reached the last column nothing can follow it, so a further pair means
        // that the list is out of order.
        if (rowDone) return rcb->setStatus(RIO_INTERNAL);
        if (first > last || first < 0) {
            rcb->setWarning(RIO_BAD_DATA);
            continue;
        }
        if (last < lastColumn) {
            if (!putWord(rcb, static_cast<std::uint16_t>(last),
                         static_cast<std::uint16_t>(last - first + 1)))
                return rcb->setStatus(RIO_STREAM_IO);
            continue;
        }
        if (last > lastColumn) {
            // A run reaching past the image: cut at the last column, or dropped when it lies
            // wholly outside.
            rcb->setWarning(RIO_COLUMNS);
            // Leaves rowDone false, so the row is still closed by the empty word below.
            if (first > lastColumn) break;
            last = lastColumn;
        }
        setPending(rcb, last, last - first + 1);
        rowDone = true;
    }
    // No run reached the right edge, so a word of length 0 ends the row. This also covers a row
    // without runs.
    if (!rowDone) setPending(rcb, lastColumn, 0);
    return RIO_OK;
}

int rnlEndWrite(RCB* rcb) {
    GtxOut* st = outState(rcb);
    if (rcb->rowsWritten > rcb->height) {
        rcb->setWarning(RIO_ROWS);
    } else {
        // Missing rows become empty rows. The last row written keeps its pending word: it
        // goes out before the padding.
        while (rcb->rowsWritten < rcb->height) {
            // Each padding row pushes out the word before it, so afterwards just the last row's
            // word is pending, ready for the end-of-image bit.
            if (!flushPending(rcb, 0)) return rcb->setStatus(RIO_STREAM_IO);
            setPending(rcb, rcb->width - 1, 0);
            ++rcb->rowsWritten;
        }
    }
    if (st->pending) {
        // At width 100, a last word for column 99 goes out with 0x8063 as its first half.
        if (!flushPending(rcb, 0x8000)) return rcb->setStatus(RIO_STREAM_IO);
    } else {
        // With nothing pending there is no word to carry the end mark, so an empty row with both
        // flags is written and counted.
        if (!putWord(rcb, static_cast<std::uint16_t>(0x8000 | ((rcb->width - 1) & 0x7FFF)), 0x8000))
            return rcb->setStatus(RIO_STREAM_IO);
        ++rcb->rowsWritten;
    }
    return RIO_OK;
}

// ---- Group 3 and Group 4 bodies ----

int ccittReadSline(RCB* rcb) {
    GtxIn* st = inState(rcb);
    if (rcb->rowsRead >= rcb->height) return RIO_EOP;
    return st->body.readRow(rcb, codingOptions(rcb->inFormat, st->optionFlag, st->reversed));
}

int ccittWriteSline(RCB* rcb) {
    GtxOut* st = outState(rcb);
    if (rcb->rowsWritten >= rcb->height) {
        rcb->setWarning(RIO_ROWS);
        return RIO_OK;
    }
    // The encoder runs only after gtxWriteHeader has succeeded, so a row sent before that is
    // refused.
    if (!st->encoding) return rcb->setStatus(RIO_INTERNAL);
    const int rc = st->encoder.encodeRunList(rcb->current);
    if (rc != ccitt::kOk) return rcb->setStatus(rc);
    return RIO_OK;
}

int ccittEndWrite(RCB* rcb) {
    GtxOut* st = outState(rcb);
    // Without a started encoder there is no body to end, and calling this after a failed header
    // does no harm.
    if (!st->encoding) return RIO_OK;
    if (rcb->rowsWritten > rcb->height) rcb->setWarning(RIO_ROWS);
    return finishFaxBody(rcb, st->encoder);
}

// ---- slots shared by the three formats ----

int gtxReadSline(RCB* rcb) {
    return rcb->inFormat == RAST_FMT_GTX_RNL ? rnlReadSline(rcb) : ccittReadSline(rcb);
}
int gtxWriteSline(RCB* rcb) {
    return rcb->outFormat == RAST_FMT_GTX_RNL ? rnlWriteSline(rcb) : ccittWriteSline(rcb);
}
int gtxEndWrite(RCB* rcb) {
    // gtxOpen leaves no state behind when it refuses the width or runs out of memory, and the
    // functions below would use it unchecked.
    if (!rcb->outState) return RIO_OK;
    return rcb->outFormat == RAST_FMT_GTX_RNL ? rnlEndWrite(rcb) : ccittEndWrite(rcb);
}

}  // namespace

// One record serves all three formats, so the slots choose the body's functions by the format code
// at each call.
extern const FormatRecord kGtxRecord = {gtxOpen,      gtxReadHeader, gtxWriteHeader, gtxPrepareRows,
                                        gtxReadSline, gtxWriteSline, notImplemented, notImplemented,
                                        nothing,      gtxEndWrite,   warnOnRowCount};

}  // namespace rastkit::rio
