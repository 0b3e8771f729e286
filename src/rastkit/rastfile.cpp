// The raster file layer: streams, the raster control block, the format table, detection,
// the row loop of import and export.
#include "rastkit/rastfile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/filereplace.h"
#include "rastkit/ccitt.h"
#include "rastkit/kit_internal.h"
#include "rastkit/rastfile_rcb.h"

// Moves rasters between C streams and images one row at a time, each row a list of column pairs
// (start, end after the last black column) closed by -1. An open routine makes a control block,
// picks the record for the format from a table and runs its opening steps. Rows then pass through
// the block's `current` list, and closing runs the record's last steps and frees the block. Import
// gathers rows into bands one tile high, on a large page with a second thread writing the tiles,
// while export cuts a window from the image and shifts it to column 0. The public routines keep
// the outcome per thread, so it has to be asked for on the thread that made the transfer.
static_assert(rastkit::ccitt::kMaxDecodeWidth == kRastFileMaxSide,
              "the decoder takes every row a raster file may declare");

namespace rastkit::rio {

// ---------------------------------------------------------------------------------
// Stream

std::size_t Stream::read(void* buffer, std::size_t bytes) {
    // A short count stands for end of file and for a read error alike; the two are not told apart
    // here.
    if (!canRead() || bytes == 0) return 0;
    return std::fread(buffer, 1, bytes, f_);
}

bool Stream::write(const void* buffer, std::size_t bytes) {
    if (!canWrite()) return false;
    if (bytes == 0) return true;
    // The step call follows each attempt to write a non-empty block, failed ones included. An
    // empty block on a writable stream succeeds without reaching it.
    const bool ok = std::fwrite(buffer, 1, bytes, f_) == bytes;
    FileWriteStep();
    return ok;
}

bool Stream::seek(std::int64_t offset) {
    if (!f_ || offset < 0) return false;
    return fseeko(f_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t Stream::tell() {
    if (!f_) return -1;
    return static_cast<std::int64_t>(ftello(f_));
}

// Finds the length by seeking to the end and then back to where the stream stood, so a caller in
// the middle of a read can go on from there.
std::int64_t Stream::length() {
    if (!f_) return -1;
    const off_t here = ftello(f_);
    if (here < 0 || fseeko(f_, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(f_);
    fseeko(f_, here, SEEK_SET);
    return static_cast<std::int64_t>(end);
}

// ---------------------------------------------------------------------------------
// RCB

bool RowBuffer::allocate(std::int32_t width) {
    try {
        // A row of w columns has at most (w + 1) / 2 runs; the sentinel and the end pair
        // come on top.
        storage.assign(static_cast<std::size_t>(std::max<std::int32_t>(width, 0)) + 8, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Two slots stay free in front of the row, so runs[-2] and runs[-1] are still inside the
    // storage. For width 10 the storage has 18 slots, 16 of them from `runs` on; the fullest row
    // takes 5 runs, or 10 values, plus the two -1 of the end pair.
    runs = storage.data() + 2;
    runs[0] = -1;
    runs[1] = -1;
    return true;
}

RCB::~RCB() {
    // The extra header data may belong to someone else: exportImpl points it into the caller's
    // information block and clears extraOwned, and freeing it here would then release memory
    // inside that block.
    if (extraOwned && extra) FreeMemory(extra);
}

// Serves the bytes that format detection took from the stream before reading on, so a reader sees
// the file from its first byte without a seek. With 5 bytes held, a request for 3 returns those
// and moves the other 2 to the front; a following request for 10 takes these 2 and asks the stream
// for 8.
std::size_t RCB::readIn(void* buffer, std::size_t bytes) {
    std::size_t done = 0;
    auto* dst = static_cast<std::uint8_t*>(buffer);
    if (readAheadCount > 0) {
        const std::size_t take = std::min<std::size_t>(bytes, std::size_t(readAheadCount));
        std::memcpy(dst, readAhead, take);
        // The kept bytes move down within one array, so source and target can overlap; that rules
        // out memcpy.
        std::memmove(readAhead, readAhead + take, std::size_t(readAheadCount) - take);
        readAheadCount -= static_cast<int>(take);
        done = take;
    }
    if (done < bytes && in) done += in->read(dst + done, bytes - done);
    return done;
}

// Reads through readIn, not straight from the stream, so that detected bytes are not lost to the
// decoder. The span views buf_ and holds until the next call overwrites it; an empty span means
// nothing more could be read.
std::span<const std::uint8_t> StreamSource::next() {
    constexpr std::size_t kChunk = 32768;
    if (buf_.size() != kChunk) buf_.resize(kChunk);
    const std::size_t got = rcb_->readIn(buf_.data(), kChunk);
    return {buf_.data(), got};
}

int notImplemented(RCB*) { return RIO_NOT_IMPLEMENTED; }
int nothing(RCB*) { return RIO_OK; }

// Starts the decoder with the first row, not when the file is opened, so rcb->width must have its
// final value by then. A decoder error is returned as it is, and `current` keeps the row before.
int FaxBodyReader::readRow(RCB* rcb, const ccitt::Options& options) {
    if (!decoding) {
        try {
            // The decoder is handed a plain pointer to this source, which is why the reader holds
            // it as a member for as long as rows are decoded.
            source = std::make_unique<StreamSource>(rcb);
        } catch (const std::bad_alloc&) {
            return RIO_NO_MEMORY;
        }
        const int rc = decoder.start(options, rcb->width, {}, source.get());
        if (rc != ccitt::kOk) return rc;
        // Set only after a successful start; after a failed one the next call makes a new source
        // and starts again.
        decoding = true;
    }
    const int rc = decoder.decodeRow();
    if (rc != ccitt::kOk) return rc;
    setCurrentRow(rcb, decoder.runs());
    return RIO_OK;
}

// Copies a row without end mark and adds the pair of -1: the runs {3, 7} become 3, 7, -1, -1.
// `current` must have room for two values more than the span holds.
void setCurrentRow(RCB* rcb, std::span<const std::int32_t> runs) {
    std::copy(runs.begin(), runs.end(), rcb->current);
    rcb->current[runs.size()] = -1;
    rcb->current[runs.size() + 1] = -1;
}

// Turns a line of packed bits into the current row. Inverting swaps black and white in the
// caller's own buffer, padding bits included, so the line has to be filled afresh before the next
// call. `runs` comes from the caller too, so its storage can serve row after row.
int setCurrentRowFromPacked(RCB* rcb, std::vector<std::uint8_t>& line, bool invert,
                            std::vector<std::int32_t>& runs) {
    if (invert)
        for (std::uint8_t& b : line) b = static_cast<std::uint8_t>(~b);
    try {
        ccitt::packedToRuns(line.data(), rcb->width, runs);
    } catch (const std::bad_alloc&) {
        return RIO_NO_MEMORY;
    }
    setCurrentRow(rcb, runs);
    return RIO_OK;
}

// Ends a fax coded body: the lambda encodes the white rows that writeWhiteRowsToHeight asks for
// and records an encoder error in the control block. The encoder is finished after the padding,
// since no row may follow its end, and not at all when the padding failed.
int finishFaxBody(RCB* rcb, ccitt::Encoder& encoder) {
    const int rc = writeWhiteRowsToHeight(rcb, [&encoder](RCB* r, const std::int32_t* white) {
        const int code = encoder.encodeRunList(white);
        return code == ccitt::kOk ? RIO_OK : r->setStatus(code);
    });
    if (rc != RIO_OK) return rc;
    const int code = encoder.finish();
    return code == ccitt::kOk ? RIO_OK : rcb->setStatus(code);
}

// A row count that differs from the declared height is a warning, not an error, so RIO_OK is
// returned in every case. The test on the state pointers leaves out transfers whose record has no
// state set up.
int warnOnRowCount(RCB* rcb) {
    if (rcb->writing && rcb->outState && rcb->rowsWritten != rcb->height) rcb->setWarning(RIO_ROWS);
    if (rcb->reading && rcb->inState && rcb->rowsRead != rcb->height) rcb->setWarning(RIO_ROWS);
    return RIO_OK;
}

namespace {

// With this record a transfer stops at its first step: openFormat returns RIO_NOT_IMPLEMENTED, and
// startTransfer passes that on and frees the block.
const FormatRecord kEmptyRecord = {notImplemented, notImplemented, notImplemented, notImplemented,
                                   notImplemented, notImplemented, notImplemented, notImplemented,
                                   notImplemented, notImplemented, notImplemented};

}  // namespace

// Variants of one family share a record, and the exact format stays in inFormat or outFormat of
// the control block. A format still to be detected would land in the default case, so detection
// has to come first.
const FormatRecord& formatRecord(int format) {
    switch (format) {
        case RAST_FMT_GTX_RNL:
        case RAST_FMT_GTX_G3:
        case RAST_FMT_GTX_G4:
            return kGtxRecord;
        case RAST_FMT_CALS:
            return kCalsRecord;
        case RAST_FMT_TIFF:
        case RAST_FMT_TIFF_G4_STRIPS:
        case RAST_FMT_TIFF_G4_STRIPS_B:
        case RAST_FMT_TIFF_RAW_STRIPS:
        case RAST_FMT_TIFF_G3_STRIPS:
            return kTiffRecord;
        case RAST_FMT_PCX:
            return kPcxRecord;
        case RAST_FMT_RLC:
        case RAST_FMT_RLC_B:
        case RAST_FMT_RLC_GRAPHTEC:
            return kRlcRecord;
        case RAST_FMT_DSI:
            return kDsiRecord;
        case RAST_FMT_FILEET:
        case RAST_FMT_FILEET_TILED:
            return kFileEtRecord;
        case RAST_FMT_FIXED_PAGE:
            return kFixedPageRecord;
        case RAST_FMT_INTERGRAPH:
            return kIntergraphRecord;
        case RAST_FMT_C4:
        case RAST_FMT_B4:
            return kC4Record;
        case RAST_FMT_MMR:
            return kMmrRecord;
        default:
            // Records of formats this build does not carry behave as the empty record.
            return kEmptyRecord;
    }
}

// Needs five readable bytes. The signatures of two or more bytes are tried before the tests on a
// single leading byte, and a miss is a negative status, which cannot be mistaken for a format.
int rioDetectFormat(const std::uint8_t b[5]) {
    if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')) return RAST_FMT_TIFF;
    if (b[0] == 'D' && b[1] == 'I') return RAST_FMT_DSI;
    if (std::memcmp(b, "srcd", 4) == 0) return RAST_FMT_CALS;
    // Once the first four bytes match, the fifth decides alone: a value other than 0, 1 or 2 is an
    // unknown format and does not go on to the tests below.
    if ((std::memcmp(b, "GTX", 3) == 0 || std::memcmp(b, "NSC", 3) == 0) &&
        (b[3] == ' ' || b[3] == 0)) {
        if (b[4] == 0) return RAST_FMT_GTX_RNL;
        if (b[4] == 1) return RAST_FMT_GTX_G3;
        if (b[4] == 2) return RAST_FMT_GTX_G4;
        return RIO_UNKNOWN_FORMAT;
    }
    if (b[0] == 0x9B && (b[1] == 'N' || b[1] == 'R' || (b[1] >= 0x5C && b[1] <= 0x5F)))
        return RAST_FMT_MMR;
    // Put together byte by byte, low byte first, so the result does not depend on the byte order
    // of the machine. The bytes 80 00 00 00 (hex) give 128.
    const std::uint32_t word = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
                               (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    if (word == 0 || word == 128) return RAST_FMT_C4;
    // From here one leading byte is mostly enough for a match, so nearly arbitrary data can be
    // taken for one of these formats. Only the last test looks at a second byte: 08 09 is
    // accepted, 08 01 is not.
    if (b[0] == 0x0A) return RAST_FMT_PCX;
    if (b[0] == 2) return RAST_FMT_FILEET;
    if (b[0] == 3) return RAST_FMT_FILEET_TILED;
    if (b[0] == 0x12) return RAST_FMT_FIXED_PAGE;
    if (b[0] == 8 && (b[1] == 0 || b[1] == 9)) return RAST_FMT_INTERGRAPH;
    return RIO_UNKNOWN_FORMAT;
}

namespace {

// The record's opening steps on a new RCB: the RCB, or null with the status in *status
// and the RCB closed and freed.
RCB* startTransfer(RCB* rcb, const FormatRecord& rec, bool readHeader, int* status) {
    // Each step runs only if the one before it succeeded. Writing skips the header here, since it
    // goes out with the first row.
    int st = rec.openFormat(rcb);
    if (st == RIO_OK && readHeader) st = rec.readHeader(rcb);
    if (st == RIO_OK) st = rec.prepareRows(rcb);
    if (st != RIO_OK) {
        // closeFormat runs even when openFormat itself failed, so a record's closeFormat must cope
        // with a state that is missing or half built.
        rec.closeFormat(rcb);
        *status = st;
        delete rcb;
        return nullptr;
    }
    return rcb;
}

}  // namespace

// On success the caller owns the block and must end it with rioCloseRaster. The stream is only
// borrowed and has to outlive the block. On failure null is returned, with the reason in *status.
RCB* rioOpenRasterRead(Stream* in, int format, int driverArg, int* status) {
    *status = RIO_OK;
    if (format < 0 || format >= RAST_FMT_COUNT) {
        *status = RIO_UNKNOWN_FORMAT;
        return nullptr;
    }
    if (!in || !in->canRead()) {
        *status = RIO_STREAM_NOT_OPEN;
        return nullptr;
    }
    RCB* rcb = new (std::nothrow) RCB;
    if (!rcb) {
        *status = RIO_NO_MEMORY;
        return nullptr;
    }
    rcb->reading = 1;
    rcb->in = in;
    rcb->driverArg = driverArg;
    // Starting values for the record to replace from the header; a side it leaves alone stays at
    // this maximum.
    rcb->width = kRastMaxSide;
    rcb->height = kRastMaxSide;
    // The five bytes stay in readAhead instead of being sought back, so detection also works on a
    // stream that cannot seek. A file shorter than five bytes is a stream error, whatever it
    // contains.
    if (format == RAST_FMT_DETECT) {
        const std::size_t got = in->read(rcb->readAhead, 5);
        rcb->readAheadCount = static_cast<int>(got);
        if (got < 5) {
            *status = RIO_STREAM_IO;
            delete rcb;
            return nullptr;
        }
        format = rioDetectFormat(rcb->readAhead);
        if (format < 0) {
            *status = format;
            delete rcb;
            return nullptr;
        }
    }
    rcb->inFormat = format;
    return startTransfer(rcb, formatRecord(format), true, status);
}

// Checks its arguments before a block is made. Unlike reading, it refuses format 0, as there is
// nothing to detect in a file yet to be written. Only negative sides are refused here; a zero side
// goes on to the record.
RCB* rioOpenRasterWrite(Stream* out, int format, std::int32_t width, std::int32_t height,
                        int* status) {
    *status = RIO_OK;
    if (format <= 0 || format >= RAST_FMT_COUNT) {
        *status = RIO_UNKNOWN_FORMAT;
        return nullptr;
    }
    if (!out || !out->canWrite()) {
        *status = RIO_STREAM_NOT_OPEN;
        return nullptr;
    }
    if (width < 0) {
        *status = RIO_COLUMNS;
        return nullptr;
    }
    if (height < 0) {
        *status = RIO_ROWS;
        return nullptr;
    }
    RCB* rcb = new (std::nothrow) RCB;
    if (!rcb) {
        *status = RIO_NO_MEMORY;
        return nullptr;
    }
    rcb->writing = 1;
    rcb->out = out;
    rcb->outFormat = format;
    rcb->width = width;
    rcb->height = height;
    // No header is written yet. The caller can still set resolution and extra data in the block,
    // as exportImpl does, before the first row or the close writes it.
    return startTransfer(rcb, formatRecord(format), false, status);
}

// Fetches one row into rcb->current and checks the count against the declared height. RIO_EOP is
// returned only when the page ends at that height; an earlier end and a row too many both become
// RIO_ROWS. At height 100, an end after 80 rows gives RIO_ROWS, after 100 rows RIO_EOP.
int rioReadRasterSline(RCB* rcb) {
    if (!rcb || !rcb->reading) return RIO_RCB_NOT_OPEN;
    const int r = formatRecord(rcb->inFormat).readSline(rcb);
    // Taken after the record has read, so a height it corrects while reading already counts for
    // this row.
    const bool atHeight = rcb->rowsRead >= rcb->height;
    if (r == RIO_OK) {
        if (!atHeight) {
            ++rcb->rowsRead;
            return RIO_OK;
        }
        rcb->setStatus(RIO_ROWS);
        return RIO_ROWS;
    }
    if (r == RIO_EOP) {
        if (atHeight) {
            rcb->setStatus(RIO_EOP);
            return RIO_EOP;
        }
        // Cleared before RIO_ROWS is set, so that nothing the record noted about the early end is
        // left in the block.
        rcb->status = 0;
        rcb->warning = 0;
        rcb->setStatus(RIO_ROWS);
        return RIO_ROWS;
    }
    rcb->setStatus(r);
    return r;
}

// Writes the header ahead of the first row, then the row in rcb->current. rowsWritten counts
// attempts, failed ones too. A caller must stop at the first error: the header is not tried a
// second time, and a further call would go straight to the row.
int rioWriteRasterSline(RCB* rcb) {
    if (!rcb || !rcb->writing) return RIO_RCB_NOT_OPEN;
    const FormatRecord& rec = formatRecord(rcb->outFormat);
    int st = RIO_OK;
    if (!rcb->headerWritten) {
        // Set before the attempt, so that neither the next row nor rioCloseRaster writes a second
        // header after a failed one.
        rcb->headerWritten = 1;
        st = rec.writeHeader(rcb);
        if (st != RIO_OK) rcb->setStatus(st);
    }
    if (st == RIO_OK) st = rec.writeSline(rcb);
    ++rcb->rowsWritten;
    if (st != RIO_OK) rcb->setStatus(st);
    return st;
}

// Ends a transfer and frees the block whatever the outcome, so the pointer is dead afterwards;
// status and warning are copied out just before. The return value is that of closeFormat, while
// *finalStatus holds the error recorded during the transfer, so a caller has to look at both.
int rioCloseRaster(RCB* rcb, int* finalStatus, int* finalWarning) {
    if (!rcb) return RIO_RCB_NOT_OPEN;
    int result = RIO_OK;
    if (rcb->writing) {
        const FormatRecord& rec = formatRecord(rcb->outFormat);
        // A file without rows still gets its header.
        if (!rcb->headerWritten && rcb->status == RIO_OK) {
            rcb->headerWritten = 1;
            const int st = rec.writeHeader(rcb);
            if (st != RIO_OK) rcb->setStatus(st);
        }
        // Also runs after a failed row. Its return value is not used, so an error in the last
        // steps counts here only when it is put into rcb->status, the way finishFaxBody does.
        if (rcb->headerWritten) rec.endWrite(rcb);
        result = rec.closeFormat(rcb);
    } else if (rcb->reading) {
        result = formatRecord(rcb->inFormat).closeFormat(rcb);
    }
    if (finalStatus) *finalStatus = rcb->status;
    if (finalWarning) *finalWarning = rcb->warning;
    delete rcb;
    return result;
}

// Makes any run list regular in place: clips to 0 .. width, drops empty runs, sorts, and joins
// runs that overlap or touch. For width 10, the runs 8-15, 2-4, 4-6 become 2-6, 8-10. The result
// never has more runs than the input, but the list needs room for two -1 at its end.
void clipRunList(std::int32_t* runs, std::int32_t width) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    try {
        for (const std::int32_t* p = runs; p[0] != -1; p += 2) {
            const std::int32_t a = std::max<std::int32_t>(p[0], 0),
                               b = std::min<std::int32_t>(p[1], width);
            if (a < b) pairs.emplace_back(a, b);
        }
    } catch (const std::bad_alloc&) {
        // Without memory the row becomes empty, which is still a valid list, rather than one with
        // part of its runs.
        pairs.clear();
    }
    std::sort(pairs.begin(), pairs.end());
    std::size_t n = 0;
    for (const auto& [a, b] : pairs) {
        // Comparing with <= joins touching runs as well; runListIsRegular would refuse them side
        // by side.
        if (n > 0 && a <= runs[2 * n - 1]) {
            runs[2 * n - 1] = std::max(runs[2 * n - 1], b);
            continue;
        }
        runs[2 * n] = a;
        runs[2 * n + 1] = b;
        ++n;
    }
    runs[2 * n] = -1;
    runs[2 * n + 1] = -1;
}

// True when the runs lie within the width, are not empty, ascend, and have at least one white
// column between them: 2-4, 5-6 passes and 2-4, 4-6 does not. A list without runs is regular.
bool runListIsRegular(const std::int32_t* runs, std::int32_t width) {
    // -1 lets the first run start at column 0.
    std::int32_t prevEnd = -1;
    for (const std::int32_t* p = runs; p[0] != -1; p += 2) {
        if (p[0] < 0 || p[1] > width || p[0] >= p[1] || p[0] <= prevEnd) return false;
        prevEnd = p[1];
    }
    return true;
}

// Limits each side and then the area, counted in tiles of 32 by 32 with both sides rounded up: 100
// by 33 gives 4 * 2 = 8 tiles. The area test is needed because two sides within their limits can
// still ask for a huge image. It is reported as RIO_ROWS.
int checkDeclaredSize(RCB* rcb) {
    if (rcb->width < 1 || rcb->width > kRastFileMaxSide) return RIO_COLUMNS;
    if (rcb->height < 1 || rcb->height > kRastFileMaxSide) return RIO_ROWS;
    const std::int64_t tiles =
        ((std::int64_t(rcb->width) + 31) / 32) * ((std::int64_t(rcb->height) + 31) / 32);
    if (tiles > kRastFileMaxTiles) return RIO_ROWS;
    return RIO_OK;
}

}  // namespace rastkit::rio

// ---------------------------------------------------------------------------------
// Public routines

using namespace rastkit::rio;
using rastkit::NoImage;

namespace {

// Status and warning of the calling thread's last transfer: files read or written on two
// threads at once each report their own.
struct LastTransfer {
    int status = 0;
    int warning = 0;
};
// importImpl, exportImpl and rastReadDeclaredSize reset it on entry. The writer thread of an
// import does not touch it, so the result lands with the thread that called.
thread_local LastTransfer g_last;

// Folds the many file statuses into two kit errors; the exact one is kept in g_last for
// rastFileStatus.
void reportFailure(int status, const char* name) {
    TraceError(status == RIO_NO_MEMORY ? RAST_ERR_NO_MEMORY : RAST_ERR_FILE, name);
}

// The rows of an import into a white image, gathered a tile row at a time and written
// tile by tile: each tile is written once instead of once per row, and tiles no row
// touches stay white markers.
class TileRowWriter {
    using Tile = rastkit::Tile;

public:
    // The band holds one tile row of the image, row by row, with one 32-bit word per tile column:
    // the word of row r and tile column tc is at r * words_ + tc.
    explicit TileRowWriter(TPicture* image)
        : image_(image),
          words_(image->tileCols),
          band_(std::size_t(kTileSide) * words_, 0),
          isTouched_(std::size_t(words_), 0) {}

    // Adds the next row's runs; false when memory ran out for a tile.
    bool Add(const std::int32_t* runs) {
        // Paints into the band and leaves the image alone until the band is full. After a false
        // return no more rows may be added: filled_ then stays at kTileSide, and the next row
        // would lie beyond the band.
        std::uint32_t* row = band_.data() + std::size_t(filled_) * std::size_t(words_);
        for (const std::int32_t* q = runs; q[0] >= 0; q += 2) {
            const std::int32_t s = std::max(q[0], 0), e = std::min(q[1], image_->cols);
            if (s < e) {
                Paint(row, s, e);
                Touch(s >> 5, (e - 1) >> 5);
            }
        }
        if (++filled_ < kTileSide) return true;
        return Flush();
    }

    // Writes the rows gathered so far. A failure is not reported here: the rows may be
    // written on a thread of their own, and the kit's error belongs to the reading thread.
    bool Flush() {
        if (filled_ == 0) return true;
        rastkit::TileReserve reserve;
        // Room for all touched tiles is asked for before the first is written, so running out of
        // memory leaves the band and this tile row of the image as they were.
        if (touched_ > 0 && !reserve.Reserve(touched_)) return false;
        const std::int64_t base = std::int64_t(tileRow_) * image_->tileCols;
        // Tiles in column order, as the writes always went.
        for (int tc = 0; tc < words_ && touched_ > 0; ++tc) {
            if (!isTouched_[std::size_t(tc)]) continue;
            // Counting down ends the loop right after the last touched tile and leaves the counter
            // at 0 for the next band.
            --touched_;
            Tile t = reserve.Writable(image_, base + tc);
            for (int r = 0; r < filled_; ++r) {
                std::uint32_t& word = band_[std::size_t(r) * std::size_t(words_) + std::size_t(tc)];
                rastkit::StoreRow(t, r, word);
                // Cleared as it is copied, so the next band starts white. Words of untouched tiles
                // are zero already. In a last, shorter band only the filled rows are stored.
                word = 0;
            }
            isTouched_[std::size_t(tc)] = 0;
        }
        filled_ = 0;
        ++tileRow_;
        return true;
    }

private:
    // Sets columns s .. e - 1 of a row of words.
    static void Paint(std::uint32_t* row, std::int32_t s, std::int32_t e) {
        // The leftmost column of a word is its highest bit. Columns 3 .. 6 (s = 3, e = 7) give
        // head 0x1FFFFFFF and tail 0xFE000000, together 0x1E000000. With s = 30, e = 70 the run
        // sets 2 bits in word 0, all 32 of word 1 and 6 in word 2. The caller must make sure that
        // s < e.
        const std::int32_t w0 = s >> 5, w1 = (e - 1) >> 5;
        const std::uint32_t head = 0xFFFFFFFFu >> (s & 31);
        const std::uint32_t tail = 0xFFFFFFFFu << (31 - ((e - 1) & 31));
        if (w0 == w1) {
            row[w0] |= head & tail;
            return;
        }
        row[w0] |= head;
        for (std::int32_t w = w0 + 1; w < w1; ++w) row[w] = 0xFFFFFFFFu;
        row[w1] |= tail;
    }
    // Notes tile columns w0 .. w1 as written in this tile row: every word a run crosses
    // gets a black bit, so these are exactly the tiles that are not white.
    void Touch(std::int32_t w0, std::int32_t w1) {
        for (std::int32_t w = w0; w <= w1; ++w) {
            // A tile that several runs cross counts once, since touched_ is both the number of
            // tiles reserved and the number Flush looks for.
            if (isTouched_[std::size_t(w)]) continue;
            isTouched_[std::size_t(w)] = 1;
            ++touched_;
        }
    }

    TPicture* image_;
    int words_;
    std::vector<std::uint32_t> band_;
    std::vector<std::uint8_t> isTouched_;  // per tile column of the current tile row
    std::int64_t touched_ = 0;             // how many of them are set
    int filled_ = 0;
    int tileRow_ = 0;
};

// The rows of an import handed from the thread that decodes them to one that writes them
// into the image. On a large page writing the tiles costs about as much as decoding the
// rows, and the two then overlap. Rows go over in batches and are written in order, so
// the image is the one the calling thread alone would make.
class RowHandoff {
public:
    // Throws std::system_error when no thread can be started.
    explicit RowHandoff(TileRowWriter& rows) : rows_(rows), worker_([this] { Write(); }) {}
    // The thread must be joined on each way out, also when an exception leaves readRows:
    // destroying a std::thread that is still joinable ends the program.
    ~RowHandoff() { Finish(); }
    RowHandoff(const RowHandoff&) = delete;
    RowHandoff& operator=(const RowHandoff&) = delete;

    // Copies the next row's runs for the writer; false once the writer has failed.
    bool Add(const std::int32_t* runs) {
        // With no free batch this waits for the writer, so decoding can run ahead by only a few
        // batches and memory stays bounded.
        if (!filling_ && !(filling_ = TakeFree())) return false;
        Batch& b = *filling_;
        // An offset and not a pointer, since the insert below can move the storage. The rows 3-7,
        // an empty one and 0-5 are stored as 3, 7, -1, -1, 0, 5, -1 with starts 0, 3, 4.
        b.starts.push_back(b.runs.size());
        const std::int32_t* q = runs;
        while (q[0] >= 0) q += 2;
        b.runs.insert(b.runs.end(), runs, q);
        b.runs.push_back(-1);
        if (b.starts.size() == kBatchRows) Hand();
        // A late view of the flag merely costs some decoding; the answer that counts is read in
        // Finish, after the join.
        return !failed_.load(std::memory_order_relaxed);
    }

    // Hands the last rows over and waits until every row is written; false when the
    // writer ran out of memory.
    bool Finish() {
        // Can be called again, as readRows and the destructor do: once joined, it just repeats the
        // result. No row may be added afterwards, because no thread is left to write it.
        if (worker_.joinable()) {
            if (filling_ && !filling_->starts.empty()) Hand();
            {
                const std::lock_guard guard(lock_);
                // Set under the lock, or the writer could test its condition, miss the change and
                // then sleep through the notification.
                done_ = true;
            }
            wake_.notify_all();
            worker_.join();
        }
        return !failed_.load(std::memory_order_relaxed);
    }

private:
    // Enough rows that handing them over costs little beside decoding them.
    static constexpr std::size_t kBatchRows = 4 * kTileSide;
    struct Batch {
        std::vector<std::int32_t> runs;   // each row's runs and a -1
        std::vector<std::size_t> starts;  // where each row begins in `runs`
    };

    void Write() {
        for (;;) {
            Batch* b = nullptr;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [&] { return !full_.empty() || done_; });
                // Leaves only when the queue is empty, so batches handed over before done_ was set
                // are still written.
                if (full_.empty()) return;
                b = full_.front();
                full_.pop_front();
            }
            // After a failure the remaining batches are taken and given back without being
            // written, since TileRowWriter accepts no rows once it has failed.
            bool ok = !failed_.load(std::memory_order_relaxed);
            try {
                for (std::size_t i = 0; ok && i < b->starts.size(); ++i)
                    ok = rows_.Add(b->runs.data() + b->starts[i]);
            } catch (const std::bad_alloc&) {
                // An exception leaving the thread's function would end the program, so it becomes
                // the failure flag.
                ok = false;
            }
            // The batch belongs to this thread until it is back in free_, so it is emptied without
            // the lock. clear() keeps the capacity for the next rows.
            b->runs.clear();
            b->starts.clear();
            {
                const std::lock_guard guard(lock_);
                if (!ok) failed_.store(true, std::memory_order_relaxed);
                free_.push_back(b);
            }
            wake_.notify_all();
        }
    }

    Batch* TakeFree() {
        std::unique_lock guard(lock_);
        wake_.wait(guard,
                   [&] { return !free_.empty() || failed_.load(std::memory_order_relaxed); });
        // Failure wins over a free batch, so the decoding thread stops even when it could go on
        // filling.
        if (failed_.load(std::memory_order_relaxed)) return nullptr;
        Batch* b = free_.back();
        free_.pop_back();
        return b;
    }

    void Hand() {
        {
            const std::lock_guard guard(lock_);
            full_.push_back(filling_);
        }
        // The writer owns the batch from here on; null makes the next Add fetch another.
        filling_ = nullptr;
        wake_.notify_all();
    }

    // Belongs to the writer thread until Finish has joined it; only then may the calling thread
    // flush it.
    TileRowWriter& rows_;
    // Three batches: one filling, one being written, one waiting between them.
    Batch batches_[3];
    std::vector<Batch*> free_{&batches_[0], &batches_[1], &batches_[2]};
    std::deque<Batch*> full_;
    Batch* filling_ = nullptr;
    bool done_ = false;
    std::atomic<bool> failed_{false};
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread worker_;  // last: it starts once everything it uses is made
};

// Pages smaller than this are read on the calling thread alone: starting a thread would
// cost more than the overlap saves.
constexpr std::int64_t kHandoffPixels = std::int64_t(4) << 20;

// Reads the rows of `rcb` into the white `image`, on `threads` threads (at most two: one
// decodes, one writes). False when memory ran out (reported); the rows read before a
// failure of the file stay in the image.
bool readRows(RCB* rcb, TPicture* image, int threads) {
    // Declared before the handoff and so destroyed after it: the thread is joined while the rows
    // it writes into still exist.
    TileRowWriter rows(image);
    std::int32_t y = 0;
    std::optional<RowHandoff> handoff;
    // Multiplied in 64 bits, as the product of two sides can exceed 32. A page of 2048 by 2048
    // just reaches the limit.
    if (threads > 1 && std::int64_t(image->rows) * image->cols >= kHandoffPixels) {
        try {
            handoff.emplace(rows);
        } catch (const std::system_error&) {
            // Read on the calling thread alone.
        }
    }
    bool ok = true;
    // Also ends at a normal end of page; importImpl tells that from an error by rcb->status.
    while (ok && rioReadRasterSline(rcb) == RIO_OK) {
        if (y < image->rows) {
            ok = handoff ? handoff->Add(rcb->current) : rows.Add(rcb->current);
        } else {
            // A row beyond the image is refused as a row put there would be; the rows
            // before it are all written first.
            if (handoff && !handoff->Finish()) break;
            if (PutRunsTPicture(image, y, rcb->current, 1) == 0) return false;
        }
        ++y;
    }
    // Finish stands first so that it runs even when ok is already false, and before the flush,
    // because the thread uses `rows` until it is joined.
    if (handoff) ok = handoff->Finish() && ok;
    ok = ok && rows.Flush();
    // Reported here, on the calling thread, for both ways of writing.
    if (!ok) rastkit::NoMemory("PutRunsTPicture");
    return ok;
}

// A damaged file still yields an image: the rows before the error are kept, the error is reported
// and rastFileStatus gives the reason. Null comes back for a missing file, a failed open or a lack
// of memory. The caller owns the image and the information block.
rastImage importImpl(std::FILE* file, int format, int driverArg, bool ownDpi, double rowDpi,
                     double colDpi, int* detectedFormat, void** fileInfo, int threads) {
    const char* name = "rastImportImage";
    g_last = LastTransfer{};
    if (detectedFormat) *detectedFormat = 0;
    if (fileInfo) *fileInfo = nullptr;
    if (!file) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return nullptr;
    }
    Stream stream(file, true, false);
    int st = RIO_OK;
    RCB* rcb = rioOpenRasterRead(&stream, format, driverArg, &st);
    if (!rcb) {
        g_last.status = st;
        reportFailure(st, name);
        return nullptr;
    }
    // Set as soon as the file is open, so the caller learns the format even if the import fails
    // later.
    if (detectedFormat) *detectedFormat = rcb->inFormat;
    rastImage image = rastAllocImage(rcb->height, rcb->width);
    if (!image) {
        rioCloseRaster(rcb);
        g_last.status = RIO_NO_MEMORY;
        return nullptr;
    }
    bool noMemory = false;
    try {
        noMemory = !readRows(rcb, image, threads);
    } catch (const std::bad_alloc&) {
        noMemory = true;
    }
    // Memory that runs out inside a record ends the row loop like any other file error and
    // readRows still returns true, so the status has to be looked at as well.
    if (rcb->status == RIO_NO_MEMORY) noMemory = true;
    // The file information block, with the extra header data behind it.
    rastFileInfo* info = nullptr;
    // Must be filled before rioCloseRaster, which frees the control block and any extra data it
    // owns.
    if (!noMemory && fileInfo) {
        const std::size_t extra = rcb->extra ? std::size_t(rcb->extraLength) : 0;
        // One allocation for the structure and the extra bytes right behind it, so a single
        // FreeMemory releases both.
        info = static_cast<rastFileInfo*>(AllocZeroMemory(sizeof(rastFileInfo) + extra));
        if (!info) {
            noMemory = true;
        } else {
            info->format = rcb->inFormat;
            info->pages = rcb->pages;
            info->rowDpi = rcb->rowDpi;
            info->colDpi = rcb->colDpi;
            info->attribute = rcb->attribute;
            info->extent1 = rcb->extent1;
            info->extent2 = rcb->extent2;
            info->extraLength = static_cast<std::int32_t>(extra);
            if (extra) std::memcpy(info + 1, rcb->extra, extra);
        }
    }
    if (ownDpi)
        rastSetImageDPI(image, rowDpi, colDpi);
    else
        rastSetImageDPI(image, rcb->rowDpi, rcb->colDpi);
    int status = RIO_OK;
    const int closed = rioCloseRaster(rcb, &status, &g_last.warning);
    // An error on closing counts only when the rows brought none, so the first cause is kept.
    // RIO_EOP is the normal end of a page, not an error.
    if ((status == RIO_OK || status == RIO_EOP) && closed < 0 && closed != RIO_EOP) status = closed;
    g_last.status = noMemory ? RIO_NO_MEMORY : status;
    if (noMemory) {
        if (info) FreeMemory(info);
        rastFreeImage(image);
        TraceError(RAST_ERR_NO_MEMORY, name);
        return nullptr;
    }
    if (status != RIO_OK && status != RIO_EOP) reportFailure(status, name);
    if (fileInfo) *fileInfo = info;
    return image;
}

}  // namespace

// Opens the file just far enough for its header and closes the block without reading a row. The
// stream is left where that reading stopped, so a caller has to seek back before an import. A
// failed open is not traced, only kept for rastFileStatus.
int rastReadDeclaredSize(std::FILE* file, int format, int driverArg, std::int32_t* rows,
                         std::int32_t* columns) {
    g_last = LastTransfer{};
    if (rows) *rows = 0;
    if (columns) *columns = 0;
    if (!file) {
        TraceError(RAST_ERR_NO_ARGUMENT, "rastReadDeclaredSize");
        return 0;
    }
    Stream stream(file, true, false);
    int st = RIO_OK;
    RCB* rcb = rioOpenRasterRead(&stream, format, driverArg, &st);
    if (!rcb) {
        g_last.status = st;
        return 0;
    }
    if (rows) *rows = rcb->height;
    if (columns) *columns = rcb->width;
    rioCloseRaster(rcb);
    return 1;
}

namespace {

int exportImpl(rastImage image, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
               std::FILE* file, int format, const void* fileInfo) {
    const char* name = "rastExportImage";
    g_last = LastTransfer{};
    if (NoImage(name, image)) return 0;
    if (!file) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return 0;
    }
    // Both corners are part of the window: columns 10 .. 19 make a width of 10.
    const std::int32_t width = x1 - x0 + 1, height = y1 - y0 + 1;
    Stream stream(file, true, true);
    int st = RIO_OK;
    RCB* rcb = rioOpenRasterWrite(&stream, format, width, height, &st);
    if (!rcb) {
        g_last.status = st;
        reportFailure(st, name);
        return 0;
    }
    // Resolution and extra data have to be in the block before the first row, because that row
    // writes the header.
    rcb->rowDpi = rastGetImageRowDPI(image);
    rcb->colDpi = rastGetImageColumnDPI(image);
    if (fileInfo) {
        const auto* info = static_cast<const rastFileInfo*>(fileInfo);
        if (info->extraLength > 0) {
            // Borrowed from the caller's block, which must therefore stay alive until the raster
            // is closed; extraOwned = false keeps ~RCB from freeing it.
            rcb->extra = const_cast<std::uint8_t*>(rastFileInfoExtra(info));
            rcb->extraLength = info->extraLength;
            rcb->extraOwned = false;
        }
    }
    std::vector<std::int32_t> runs;
    bool ok = true;
    try {
        // The fullest row needs at most width + 1 values for its runs and two for the end pair.
        runs.resize(std::size_t(width) + 4);
    } catch (const std::bad_alloc&) {
        ok = false;
        rcb->setStatus(RIO_NO_MEMORY);
    }
    for (std::int32_t y = y0; ok && y <= y1; ++y) {
        if (GetRunsTPicture(image, y, x0, x1, runs.data()) < 0) {
            rcb->setStatus(RIO_BAD_PARAMETER);
            break;
        }
        std::int32_t* dst = rcb->current;
        std::size_t k = 0;
        for (; runs[k] != -1; k += 2) {
            // The runs come in image columns, while the file counts from the window's left edge:
            // with x0 = 10 the run 12-15 is written as 2-5.
            dst[k] = runs[k] - x0;
            dst[k + 1] = runs[k + 1] - x0;
        }
        dst[k] = -1;
        dst[k + 1] = -1;
        const int w = rioWriteRasterSline(rcb);
        if (w < 0) break;
        // Also stops when a record noted an error in the block without returning a negative value.
        if (rcb->status != RIO_OK) break;
    }
    int status = RIO_OK;
    // Runs after a failed row too, since it frees the block. The record's last output is written
    // here, so success is known only afterwards.
    const int closed = rioCloseRaster(rcb, &status, &g_last.warning);
    if (status == RIO_OK && closed < 0) status = closed;
    // Flushed after the close, so that an error in writing buffered bytes, such as a full disk,
    // still shows in the result.
    if (status == RIO_OK && std::fflush(file) != 0) status = RIO_STREAM_IO;
    g_last.status = status;
    if (status != RIO_OK) {
        reportFailure(status, name);
        return 0;
    }
    return 1;
}

}  // namespace

rastImage rastImportImage(std::FILE* file, int format, int driverArg, int* detectedFormat,
                          void** fileInfo, int threads) {
    return importImpl(file, format, driverArg, false, 0, 0, detectedFormat, fileInfo, threads);
}

// The given resolution replaces that of the file, even when the file carries one.
rastImage rastImportImageFile(std::FILE* file, int format, int driverArg, double rowDpi,
                              double colDpi, int* detectedFormat, void** fileInfo, int threads) {
    return importImpl(file, format, driverArg, true, rowDpi, colDpi, detectedFormat, fileInfo,
                      threads);
}

int rastExportImage(rastImage image, std::FILE* file, int format, const void* fileInfo,
                    rastExportFunc) {
    // Tested here although exportImpl tests again, because the image's size is asked for before
    // that call.
    if (NoImage("rastExportImage", image)) return 0;
    return exportImpl(image, 0, 0, TPictureColumns(image) - 1, TPictureRows(image) - 1, file,
                      format, fileInfo);
}

int rastExportImageWindow(rastImage image, const G_EXTENTS* window, std::FILE* file, int format,
                          const void* fileInfo) {
    if (NoImage("rastExportImageWindow", image)) return 0;
    if (!window) {
        TraceError(RAST_ERR_NO_ARGUMENT, "rastExportImageWindow");
        return 0;
    }
    const double cols = TPictureColumns(image), rows = TPictureRows(image);
    double xmin = std::min(window->xmin, window->xmax), xmax = std::max(window->xmin, window->xmax);
    double ymin = std::min(window->ymin, window->ymax), ymax = std::max(window->ymin, window->ymax);
    // Clips the window to the image while still in doubles, so the later conversion to integers
    // stays in range. In an image 100 columns wide, 90.7 .. 250 becomes columns 90 .. 99.
    xmin = std::max(0.0, xmin);
    ymin = std::max(0.0, ymin);
    xmax = std::min(cols - 1, xmax);
    ymax = std::min(rows - 1, ymax);
    // Catches a window wholly outside the image: one that starts at column 120 of 100 has its
    // right side clipped to 99, left of its start. An image without rows or columns ends here as
    // well.
    if (!(xmin <= xmax) || !(ymin <= ymax)) {
        TraceError(RAST_ERR_RANGE, "rastExportImageWindow");
        return 0;
    }
    return exportImpl(image, std::int32_t(xmin), std::int32_t(ymin), std::int32_t(xmax),
                      std::int32_t(ymax), file, format, fileInfo);
}

int rastFileStatus() { return g_last.status; }
int rastFileWarning() { return g_last.warning; }

// The numbers must stay in step with the RIO_ codes. -6 and -17 have no text of their own and get
// the default. The texts are literals, so the caller must not free them.
const char* rioStatusText(int status) {
    switch (status) {
        case 0:
            return "successful operation";
        case -1:
            return "EOP in input data";
        case -2:
            return "unknown raster format type";
        case -3:
            return "out of memory";
        case -4:
            return "parameter out of range or illegal value";
        case -5:
            return "wrong mode for this operation";
        case -7:
            return "Stream not opened correctly";
        case -8:
            return "Stream I/O error";
        case -9:
            return "RCB not open correctly";
        case -10:
            return "unexpected input Stream EOF";
        case -11:
            return "bad header data";
        case -12:
            return "undecipherable or illegal raster data";
        case -13:
            return "raster format extension not supported";
        case -14:
            return "too many or too few columns";
        case -15:
            return "too many or too few rows";
        case -16:
            return "read or write function not implemented";
        case -18:
            return "internal or debugging error";
        default:
            return "unknown error";
    }
}

// Goes by what follows the last dot and falls back to TIFF for a null name, a name without a dot
// or an unknown ending.
int rastFormatForFileName(const char* name) {
    if (!name) return RAST_FMT_TIFF;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return RAST_FMT_TIFF;
    const std::string ext(dot);
    // These three are compared before the ending is lowered, so they match in all small or all
    // capital letters only: .Cg4 ends up as TIFF, while .Pcx is found in the table below.
    if (ext == ".cg4" || ext == ".CG4") return RAST_FMT_CALS;
    if (ext == ".g4" || ext == ".G4") return RAST_FMT_GTX_G4;
    if (ext == ".g3" || ext == ".G3") return RAST_FMT_GTX_G3;
    std::string lower = ext;
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // above 127 can be.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    static const struct {
        const char* ext;
        int format;
    } kMap[] = {{".b4", RAST_FMT_B4},   {".rnl", RAST_FMT_GTX_RNL}, {".dsi", RAST_FMT_DSI},
                {".c4", RAST_FMT_C4},   {".img", RAST_FMT_FILEET},  {".pcx", RAST_FMT_PCX},
                {".rlc", RAST_FMT_RLC}, {".mmr", RAST_FMT_MMR},     {".cit", RAST_FMT_INTERGRAPH}};
    for (const auto& m : kMap)
        if (lower == m.ext) return m.format;
    return RAST_FMT_TIFF;
}
