#pragma once
// CCITT fax coding of bilevel rows: Group 3 one-dimensional (Modified Huffman),
// Group 3 two-dimensional (Modified READ) and Group 4 (Modified Modified READ).
//
// The codec knows nothing of files. A row goes in or comes out either as a run list
// (flat pairs: first black column, column after the run) or as packed bits (most
// significant bit of each byte the leftmost pixel, a set bit black). Coded bytes come
// from a caller's buffer (optionally continued by a ByteSource) and go to a ByteSink.
//
// One Encoder or Decoder object is the whole coder state of one direction of a raster
// file: a format record keeps it as its input or output state, restarts it at every
// strip or tile (new stream, all-white reference row) and finishes it at the end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace rastkit::ccitt {

// Status codes, chosen equal to the raster file layer's so that a format record can
// pass them on unchanged.
enum Status : int {
    kOk = 0,
    kEndOfData = -1,  // no further row: end-of-block / return-to-control code or data exhausted
    kNoMemory = -3,
    kBadParameter = -4,  // width out of range, run list not ascending, call out of order
    kStreamError = -8,   // the sink refused bytes
    kTruncated = -10,    // the coded data ended inside a row
    kBadData = -12,      // a code that cannot be deciphered or runs past the row's end
};

enum class Coding : std::uint8_t {
    kModifiedHuffman,  // Group 3, one-dimensional
    kModifiedRead,     // Group 3, two-dimensional (a one-dimensional row every k rows)
    kGroup4,
};

struct Options {
    Coding coding = Coding::kGroup4;
    // Coded bytes carry their first bit in the least significant position.
    bool lsbFirst = false;
    // Group 3: every row begins with an end-of-line code (always on for Modified READ,
    // whose rows carry their tag bit after it).
    bool eol = true;
    // Group 3: rows begin on byte boundaries. With end-of-line codes, zero fill goes in
    // front of each code so that the code ends on a byte boundary; without them, the
    // last byte of each row is padded with zero bits.
    bool byteAlign = false;
    // Modified READ: a one-dimensional row every k rows (k >= 1) when encoding.
    int k = 4;
    // finish() writes the end code: end-of-block for Group 4, return-to-control (six
    // end-of-line codes) for Group 3 with end-of-line codes; rows without them have none.
    bool endCode = true;
    // Decoding: codes no encoder writes (a run of length zero inside a two-dimensional
    // row, a pass past the reference row's last change) are refused as bad data instead
    // of being read as well as they can. Decoders differ in what they make of them; a
    // caller that hands bad data to another decoder wants that decoder's reading of it.
    bool strict = false;
};

// Source of further coded bytes once the buffer given to Decoder::start is used up.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next chunk of bytes; an empty span when the data has ended.
    virtual std::span<const std::uint8_t> next() = 0;
};

// Destination of coded bytes.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False when the bytes could not all be taken.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

// A sink that appends to a caller's vector.
class VectorSink final : public ByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
    bool write(std::span<const std::uint8_t> bytes) override;

private:
    std::vector<std::uint8_t>& out_;
};

// The widest row a decoder takes: the widest image a raster file may declare. Row
// arithmetic on wider rows could overflow a column number.
constexpr std::int32_t kMaxDecodeWidth = std::int32_t(1) << 20;

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Begins a stream of rows of `width` pixels (1 .. kMaxDecodeWidth) coded as `options`
    // says, reading `data` and then whatever `more` supplies. The reference row is white.
    int start(const Options& options, std::int32_t width, std::span<const std::uint8_t> data,
              ByteSource* more = nullptr);
    // Begins a new stream at other bytes (the next strip or tile) with the same options
    // and width: white reference row, fresh bit reader, first-row rules of Group 3.
    int restart(std::span<const std::uint8_t> data, ByteSource* more = nullptr);

    // Decodes the next row. kOk: runs() holds it. kEndOfData: no row (the stream's end
    // code was met or the data ran out between rows). Other codes are failures; after a
    // failure every further call returns the same code until restart().
    int decodeRow();
    // Decodes the next row and also writes it as packed bits: (width + 7) / 8 bytes,
    // pad bits of the last byte zero.
    int decodeRow(std::uint8_t* packed);

    // The row last decoded: flat pairs (first black column, column after the run),
    // ascending, neither touching nor overlapping. Valid until the next decode call.
    std::span<const std::int32_t> runs() const;

    std::int32_t width() const;
    const Options& options() const;
    // Rows decoded since the last start() or restart().
    std::int64_t rows() const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Begins a stream of rows of `width` pixels written to `sink` (not owned).
    int start(const Options& options, std::int32_t width, ByteSink* sink);
    // Begins a new stream in the same sink: pads the current one to a byte boundary if
    // it was not finished, then white reference row and first-row rules of Group 3.
    int restart();

    // Codes one row given as flat pairs (first column, column after the run). Runs are
    // clipped to the width and touching or overlapping runs merged; a run list that is
    // not in ascending order is refused with kBadParameter.
    int encodeRow(std::span<const std::int32_t> runs);
    // The same for a run list ended by a first column of -1.
    int encodeRunList(const std::int32_t* runList);
    // Codes one row of packed bits ((width + 7) / 8 bytes; bits past the width ignored).
    int encodePackedRow(const std::uint8_t* packed);

    // Ends the stream: the end code when the options ask for it, zero bits to the byte
    // boundary, everything handed to the sink. Rows are then refused until restart()
    // begins another stream; a second finish() writes nothing.
    int finish();

    // Bytes handed to the sink or waiting for it since start(), counting a partly
    // filled last byte as whole.
    std::uint64_t bytesWritten() const;
    std::int32_t width() const;
    const Options& options() const;
    std::int64_t rows() const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

// Row helpers shared with the callers that store rows as bits.
// Appends the black runs of a packed row as flat pairs to `runs` (cleared first).
void packedToRuns(const std::uint8_t* packed, std::int32_t width, std::vector<std::int32_t>& runs);
// Writes flat pairs as a packed row of (width + 7) / 8 bytes; runs must be ascending and
// within the width.
void runsToPacked(std::span<const std::int32_t> runs, std::int32_t width, std::uint8_t* packed);

}  // namespace rastkit::ccitt
