#pragma once
// Inside of the raster file layer: the byte stream, the raster control block (RCB) and
// the format record every format implements. For the format records only.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "rastkit/ccitt.h"
#include "rastkit/rastfile.h"

namespace rastkit::rio {

// A byte stream over an open stdio file.
class Stream {
public:
    Stream(std::FILE* file, bool reading, bool writing)
        : f_(file), reading_(reading), writing_(writing) {}
    bool canRead() const { return f_ && reading_; }
    bool canWrite() const { return f_ && writing_; }
    std::FILE* file() const { return f_; }
    // Bytes read; fewer at the end of the file or on an error.
    std::size_t read(void* buffer, std::size_t bytes);
    // True when all bytes were written.
    bool write(const void* buffer, std::size_t bytes);
    bool seek(std::int64_t offset);
    std::int64_t tell();
    // Length of the file in bytes (-1 when it cannot be told); the position is kept.
    std::int64_t length();

private:
    std::FILE* f_;
    bool reading_;
    bool writing_;
};

// A format record's own state for one direction.
struct FormatState {
    virtual ~FormatState() = default;
};

// Row buffer: a run list behind a (0, 0) sentinel. `runs` points behind the sentinel.
struct RowBuffer {
    std::vector<std::int32_t> storage;
    std::int32_t* runs = nullptr;
    // Room for every run of a row of `width` columns; an empty list. False for lack of memory.
    bool allocate(std::int32_t width);
};

struct RCB {
    int status = 0;
    int warning = 0;
    int writing = 0;
    int reading = 0;
    int inFormat = 0;
    int outFormat = 0;
    Stream* in = nullptr;
    Stream* out = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t rowsRead = 0;
    std::int64_t rowsWritten = 0;
    int rowBuffers = 0;
    RowBuffer currentBuf;
    RowBuffer referenceBuf;
    std::int32_t* current = nullptr;
    std::int32_t* reference = nullptr;
    int headerWritten = 0;
    std::uint8_t readAhead[5] = {0, 0, 0, 0, 0};
    int readAheadCount = 0;
    std::unique_ptr<FormatState> inState;
    std::unique_ptr<FormatState> outState;
    char creator[5] = {'G', 'T', 'X', ' ', 0};
    double rowDpi = 0.0;  // horizontal, along a row
    double colDpi = 0.0;  // vertical
    std::int32_t attribute = 126;
    std::int32_t extent1 = 0;
    std::int32_t extent2 = 0;
    // Extra header data: read, a block of the kit's allocator handed to the importer's
    // caller; written, the caller's bytes (not owned).
    std::uint8_t* extra = nullptr;
    std::int32_t extraLength = 0;
    bool extraOwned = false;
    // Argument handed to the format record by the caller of the import (TIFF page).
    int driverArg = 0;
    int pages = 1;

    ~RCB();
    // Keeps the first status / warning; returns `code`.
    int setStatus(int code) {
        if (status == 0) status = code;
        return code;
    }
    int setWarning(int code) {
        if (warning == 0) warning = code;
        return code;
    }
    bool allocRow() {  // current row only
        if (!currentBuf.allocate(width)) return false;
        current = currentBuf.runs;
        rowBuffers = 1;
        return true;
    }
    bool allocRows() {  // current and reference rows
        if (!currentBuf.allocate(width) || !referenceBuf.allocate(width)) return false;
        current = currentBuf.runs;
        reference = referenceBuf.runs;
        rowBuffers = 2;
        return true;
    }
    void swapLineBuffers() { std::swap(current, reference); }
    // Takes the read-ahead bytes first, then the stream. Bytes read.
    std::size_t readIn(void* buffer, std::size_t bytes);
    // Length of the input file, or -1.
    std::int64_t inputLength() { return in ? in->length() : -1; }
};

typedef int (*FormatEntry)(RCB* rcb);

// The eleven entry points of a format record, by slot.
struct FormatRecord {
    FormatEntry openFormat;   // 0
    FormatEntry readHeader;   // 1
    FormatEntry writeHeader;  // 2
    FormatEntry prepareRows;  // 3
    FormatEntry readSline;    // 4
    FormatEntry writeSline;   // 5
    FormatEntry slot6;
    FormatEntry slot7;
    FormatEntry slot8;
    FormatEntry endWrite;     // 9
    FormatEntry closeFormat;  // 10
};

// The table, indexed by format number 0 .. 34.
const FormatRecord& formatRecord(int format);

// Entry points shared by records: -16 and 0.
int notImplemented(RCB*);
int nothing(RCB*);

// Opening, rows and closing (the kit's rio routines). Open returns the RCB or null with
// the status in *status.
RCB* rioOpenRasterRead(Stream* in, int format, int driverArg, int* status);
RCB* rioOpenRasterWrite(Stream* out, int format, std::int32_t width, std::int32_t height,
                        int* status);
// 0 and a row in rcb->current; -1 at the normal end; other negative codes on failure.
int rioReadRasterSline(RCB* rcb);
// Writes rcb->current (set by the caller).
int rioWriteRasterSline(RCB* rcb);
// Closes and frees the RCB; the result of the close. The transfer's final status and
// warning come back through the pointers when given.
int rioCloseRaster(RCB* rcb, int* finalStatus = nullptr, int* finalWarning = nullptr);
// Format detection of the first five bytes: the format or -2.
int rioDetectFormat(const std::uint8_t bytes[5]);

// Normalises a run list in place: runs clipped to [0, width), empty runs dropped,
// overlapping and touching runs merged, ascending. The list must have room as it is.
void clipRunList(std::int32_t* runs, std::int32_t width);
// True when the run list is ascending, within [0, width), runs neither empty, touching
// nor overlapping.
bool runListIsRegular(const std::int32_t* runs, std::int32_t width);

// Header-size check shared by the readers, before anything is allocated for the image:
// width and height inside the kit's file limits (-14, -15).
int checkDeclaredSize(RCB* rcb);

// Big-endian and little-endian helpers.
inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}
inline std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline void putBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
inline void putBe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
inline void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

// Coded bytes for the CCITT codec, taken from the RCB's input (read-ahead bytes first).
class StreamSource final : public ccitt::ByteSource {
public:
    explicit StreamSource(RCB* rcb) : rcb_(rcb) {}
    std::span<const std::uint8_t> next() override;

private:
    RCB* rcb_;
    std::vector<std::uint8_t> buf_;
};

// Coded bytes of the CCITT codec written to a stream.
class StreamSink final : public ccitt::ByteSink {
public:
    explicit StreamSink(Stream* out) : out_(out) {}
    bool write(std::span<const std::uint8_t> bytes) override {
        return out_->write(bytes.data(), bytes.size());
    }

private:
    Stream* out_;
};

// The row in rcb->current becomes `runs` (start, end pairs), ended as the readers end it.
void setCurrentRow(RCB* rcb, std::span<const std::int32_t> runs);

// A packed row (most significant bit first, set bits black unless `invert`) into
// rcb->current through `runs` as scratch. `line` is inverted in place. RIO_OK, or
// RIO_NO_MEMORY.
int setCurrentRowFromPacked(RCB* rcb, std::vector<std::uint8_t>& line, bool invert,
                            std::vector<std::int32_t>& runs);

// A CCITT body read row by row: the decoder starts on the first row, on the RCB's input.
struct FaxBodyReader {
    bool decoding = false;
    ccitt::Decoder decoder;
    std::unique_ptr<StreamSource> source;
    // The next row into rcb->current: RIO_OK, or the codec's code.
    int readRow(RCB* rcb, const ccitt::Options& options);
};

// Writes white rows with writeRow(rcb, runs) until the declared height is reached, so
// that a file written short still holds the height its header declares.
template <class WriteRow>
int writeWhiteRowsToHeight(RCB* rcb, WriteRow writeRow) {
    const std::int32_t white[2] = {-1, -1};
    while (rcb->rowsWritten < rcb->height) {
        const int rc = writeRow(rcb, white);
        if (rc != RIO_OK) return rc;
        ++rcb->rowsWritten;
    }
    return RIO_OK;
}

// The rows still owed as white rows, then the end of the coded stream.
int finishFaxBody(RCB* rcb, ccitt::Encoder& encoder);

// A close slot's check: a transfer whose rows fall short of (or go past) the height
// leaves the rows warning. RIO_OK.
int warnOnRowCount(RCB* rcb);

// Format records of this kit.
extern const FormatRecord kGtxRecord;         // 3, 4, 5
extern const FormatRecord kCalsRecord;        // 6
extern const FormatRecord kTiffRecord;        // 10, 15, 17, 22, 23
extern const FormatRecord kPcxRecord;         // 20
extern const FormatRecord kRlcRecord;         // 7, 18, 24
extern const FormatRecord kDsiRecord;         // 13
extern const FormatRecord kFileEtRecord;      // 25, 26
extern const FormatRecord kFixedPageRecord;   // 30
extern const FormatRecord kIntergraphRecord;  // 31
extern const FormatRecord kC4Record;          // 32, 33
extern const FormatRecord kMmrRecord;         // 34

}  // namespace rastkit::rio
