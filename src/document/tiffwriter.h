#pragma once
// The page writer that every 1-bit raster leaves the program through: a bottom-up 1-bit
// DIB becomes one bilevel TIFF page, either as a single-page file or as a page inside a
// stream that the caller chains (the native document files). The Group 4 coder here is
// our own and codes every row in horizontal mode only; it does not go through the raster
// kit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cfile.h"
#include "platform/dib.h"
#include "platform/types.h"

inline constexpr int kTiffCompressionNone = 1;
inline constexpr int kTiffCompressionG4 = 4;

// The layout of one page, worked out before anything is written (in memory only).
struct TIFFPAGEINFO {
    WORD nEntries = 13;
    DWORD nStrips = 0;
    WORD nPhotometric = 0;  // 0 WhiteIsZero, 1 BlackIsZero
    DWORD nWidth = 0;
    DWORD nHeight = 0;
    WORD nBitsPerSample = 1;
    WORD nSamplesPerPixel = 1;
    WORD nCompression = kTiffCompressionG4;
    WORD nPlanarConfig = 1;
    WORD nXResolution = 0;  // dpi, truncated
    WORD nYResolution = 0;
    WORD nResolutionUnit = 2;  // inch
    DWORD nLastStripRows = 0;
    WORD nRowsPerStrip = 0;
    WORD nIfdSize = 13 * 12 + 6;
    WORD nResolutionGap = 0;
    DWORD nIfdToData = 0;  // strip tables and the two resolution values
    DWORD nImageBytes = 0;
    WORD nSubfileType = 0;
};

// Bytes of one packed row (no padding) and of one DIB row (padded to 4 bytes).
inline DWORD TiffPackedRowBytes(DWORD width) { return (width + 7) / 8; }

// Works out the page layout of a DIB. FALSE when the DIB is not a bottom-up 1-bit image
// of at least one pixel (nothing is shown; the writers show the message).
BOOL ComputeTiffPageInfo(const BITMAPINFO1& dib, double xDpi, double yDpi, int compression,
                         BOOL invert, TIFFPAGEINFO* info);

// Codes strips of a 1-bit DIB as independent T.6 code streams, horizontal mode only.
class CG4StripEncoder {
public:
    // capacity: the starting size of the output buffer in bytes.
    explicit CG4StripEncoder(std::size_t capacity = 0);

    // rowEnd points just past the strip's top row in the bottom-up DIB (so the first
    // row coded lies one stride before it); every following row lies one stride further
    // back. Runs of 0 bits take the white codes and runs of 1 bits the black codes
    // whatever the page's photometric value, so that a decoder gives back the raw bits
    // and the photometric tag alone says which bit value is white.
    // Returns the bytes coded (Data()), 0 when the buffer could not grow.
    std::size_t EncodeStrip(const BYTE* rowEnd, DWORD width, DWORD rows, std::size_t stride);

    const BYTE* Data() const { return m_buf.data(); }

private:
    void Reserve(std::size_t bytes);
    void Put(std::uint32_t code, int len);
    void PutRun(std::uint32_t run, int colour);
    void Flush();

    std::vector<BYTE> m_buf;
    std::size_t m_pos = 0;    // whole bytes written
    std::uint64_t m_acc = 0;  // bits not yet stored, right-aligned
    int m_nbits = 0;
};

// Creates or truncates the file and writes the page as a single-page TIFF.
BOOL WriteTiffFile(const char* path, const BITMAPINFO1& dib, const BYTE* bits, double xDpi,
                   double yDpi, int compression, BOOL invert);

// Writes the page into an open stream positioned at offset. On success offset receives
// the position of the page's next-IFD link (the caller chains the next page there) and
// the stream is left at its end.
BOOL WriteTiffPage(CFile& stream, DWORD& offset, const BITMAPINFO1& dib, const BYTE* bits,
                   double xDpi, double yDpi, int compression, BOOL invert);
