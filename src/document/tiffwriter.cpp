/*
 * Writes 1-bit, bottom-up DIBs as little-endian TIFF pages, either raw or coded in Group 4 strips.
 * ComputeTiffPageInfo fixes the strip layout first, and WritePageAt then writes the page head
 * followed by the strips. Coded strips have lengths known only afterwards, so their head is
 * written a second time over the first. WriteTiffFile makes a complete single-page file, while
 * WriteTiffPage puts one page into a stream the caller keeps open and hands back where that page's
 * link to a next one stands.
 */
#include "document/tiffwriter.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/msgbox.h"
#include "platform/strings.h"

namespace {

// ---- T.4 code tables -------------------------------------------------------------------
struct Code {
    // The code is right-aligned and len includes its leading zeros: {0x07, 4} stands for 0111 and
    // {0x07, 6} for 000111.
    std::uint16_t bits;
    std::uint8_t len;
};

// Indexed by run length, 0 to 63. Entry 0 is needed too: a row that begins with black still opens
// with a white run of no pixels.
constexpr Code kWhiteTerm[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
};

// Same indexing for black runs. Entry 0 closes a pair when the row ends in white.
constexpr Code kBlackTerm[64] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12},
};

// Make-up codes of 64 * (i + 1): 64 to 1728 per colour, then the shared 1792 to 2560.
constexpr Code kWhiteMakeUp[27] = {
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8},
    {0x65, 8}, {0x68, 8}, {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9},
    {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9}, {0xD8, 9}, {0xD9, 9}, {0xDA, 9},
    {0xDB, 9}, {0x98, 9}, {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9},
};

// Entry i stands for 64 * (i + 1) pixels, so PutRun reads entry k - 1 for k full groups of 64.
constexpr Code kBlackMakeUp[27] = {
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12},
    {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13},
    {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13},
    {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13},
};

// Used for both colours; entry 0 is 64 * 28 = 1792 pixels and entry 12 is 2560, the longest single
// code.
constexpr Code kExtendedMakeUp[13] = {
    {0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12},
    {0x16, 12}, {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
};

// Prefix of horizontal mode, followed by one white and one black run. The encoder uses no other
// mode, so no row refers to the one above it.
constexpr Code kHorizontal = {0x1, 3};  // 001
constexpr Code kEol = {0x1, 12};        // 000000000001

constexpr std::size_t kGrowBytes = 10240;
constexpr DWORD kMaxRawStripBytes = 32768;

// b must lie in 1..255, because the builtin is undefined for 0. The 24 takes off the upper bits of
// the 32-bit word: 0x10 gives 27 - 24 = 3.
inline int LeadingZeros8(unsigned b) { return __builtin_clz(b) - 24; }

// The first column at or after x whose pixel differs from the run's bit (ones: the run
// is of 1 bits), or width.
DWORD RunEnd(const BYTE* row, DWORD x, DWORD width, bool ones) {
    if (x >= width) return width;
    // After the XOR a set bit marks a pixel that differs from the run, so both colours share one
    // search. For a run of ones, 0xF0 becomes 0x0F, whose four leading zeros put the end at column
    // 4.
    const BYTE flip = ones ? 0xFF : 0x00;
    const DWORD nbytes = (width + 7) >> 3;
    DWORD i = x >> 3;
    // The mask drops the pixels left of x in the first byte; they belong to earlier runs.
    const unsigned first = static_cast<BYTE>(row[i] ^ flip) & (0xFFu >> (x & 7));
    if (first) {
        const DWORD end = (i << 3) + static_cast<DWORD>(LeadingZeros8(first));
        // Unused bits after the last pixel may look like a change of colour, so the end is held to
        // width.
        return end < width ? end : width;
    }
    ++i;
    const std::uint64_t flip64 = ones ? ~std::uint64_t(0) : 0;
    // Eight bytes at a time speed up long runs, but only while all eight lie within the row; the
    // loop after this one takes the remaining bytes singly.
    while (i + 8 <= nbytes) {
        std::uint64_t w;
        // memcpy, since the address need not be aligned for a 64-bit read.
        std::memcpy(&w, row + i, 8);
        w ^= flip64;
        if (w) {
            // The first byte in memory holds the leftmost pixels.
            const DWORD end = (i << 3) + static_cast<DWORD>(__builtin_clzll(__builtin_bswap64(w)));
            return end < width ? end : width;
        }
        i += 8;
    }
    for (; i < nbytes; ++i) {
        const unsigned b = static_cast<BYTE>(row[i] ^ flip);
        if (b) {
            const DWORD end = (i << 3) + static_cast<DWORD>(LeadingZeros8(b));
            return end < width ? end : width;
        }
    }
    return width;
}

// ---- page layout ------------------------------------------------------------------------
constexpr DWORD kTiffHeaderBytes = 8;
// 162 bytes: a 2-byte entry count, 13 entries of 12 bytes and the 4-byte link to the next IFD.
constexpr DWORD kIfdBytes = 13 * 12 + 6;
// Two resolution values, each a 4-byte numerator and a 4-byte denominator.
constexpr DWORD kRationalBytes = 16;

// Fills one 12-byte entry. A single 16-bit value sits in the first half of the value field with
// the rest zero; other entries hold a 32-bit value or the file position of their data.
void PutEntry(BYTE* p, WORD tag, WORD type, DWORD count, DWORD value) {
    le::PutU16(p, tag);
    le::PutU16(p + 2, type);
    le::PutU32(p + 4, count);
    if (type == 3 && count == 1) {
        le::PutU16(p + 8, static_cast<WORD>(value));
        le::PutU16(p + 10, 0);
    } else {
        le::PutU32(p + 8, value);
    }
}

// The IFD, its next-IFD link, the resolution values and the two strip tables of a page
// whose IFD starts at ifd.
std::vector<BYTE> BuildPageHead(const TIFFPAGEINFO& info, DWORD ifd,
                                const std::vector<DWORD>& offsets,
                                const std::vector<DWORD>& counts) {
    const DWORD n = info.nStrips;
    std::vector<BYTE> head(kIfdBytes + kRationalBytes + 8 * static_cast<std::size_t>(n), 0);
    // These are positions in the file, not in the buffer. With ifd = 8 and two strips: xres 170,
    // yres 178, offset table 186, count table 194, and the head ends at 202, where the first strip
    // begins.
    const DWORD xres = ifd + kIfdBytes;
    const DWORD yres = xres + 8;
    const DWORD offsetTable = xres + kRationalBytes;
    const DWORD countTable = offsetTable + 4 * n;
    BYTE* p = head.data();
    // Has to agree with the 13 entries written below, on which the fixed positions rest.
    le::PutU16(p, info.nEntries);
    BYTE* e = p + 2;
    constexpr WORD kShort = 3, kLong = 4, kRational = 5;
    // A single strip's offset and length fit in the entries themselves, where a reader
    // expects them; the tables are written all the same so that the layout stays fixed.
    const DWORD offsetsValue = n == 1 ? offsets[0] : offsetTable;
    const DWORD countsValue = n == 1 ? counts[0] : countTable;
    // TIFF wants the entries in ascending order of tag, so a new one must go in its place, and the
    // 13 in kIfdBytes, the link position and the entry count must change with it.
    PutEntry(e + 0 * 12, 254, kLong, 1, info.nSubfileType);
    PutEntry(e + 1 * 12, 256, kLong, 1, info.nWidth);
    PutEntry(e + 2 * 12, 257, kLong, 1, info.nHeight);
    PutEntry(e + 3 * 12, 258, kShort, 1, info.nBitsPerSample);
    PutEntry(e + 4 * 12, 259, kShort, 1, info.nCompression);
    PutEntry(e + 5 * 12, 262, kShort, 1, info.nPhotometric);
    PutEntry(e + 6 * 12, 273, kLong, n, offsetsValue);
    PutEntry(e + 7 * 12, 277, kShort, 1, info.nSamplesPerPixel);
    PutEntry(e + 8 * 12, 278, kLong, 1, info.nRowsPerStrip);
    PutEntry(e + 9 * 12, 279, kLong, n, countsValue);
    PutEntry(e + 10 * 12, 282, kRational, 1, xres);
    PutEntry(e + 11 * 12, 283, kRational, 1, yres);
    PutEntry(e + 12 * 12, 296, kShort, 1, info.nResolutionUnit);
    le::PutU32(e + 13 * 12, 0);  // no further IFD
    BYTE* r = p + kIfdBytes;
    // Resolutions are whole numbers, so the denominator is 1: 300 is stored as 300/1.
    le::PutU32(r, info.nXResolution);
    le::PutU32(r + 4, 1);
    le::PutU32(r + 8, info.nYResolution);
    le::PutU32(r + 12, 1);
    BYTE* t = r + kRationalBytes;
    for (DWORD i = 0; i < n; ++i) {
        le::PutU32(t + 4 * i, offsets[i]);
        le::PutU32(t + 4 * (n + i), counts[i]);
    }
    return head;
}

void ShowUnsupported() { AfxMessageBox(kMsgUnsupportedRaster, MB_ICONERROR); }
void ShowCannotSave() { AfxMessageBox(kMsgCannotSave, MB_ICONERROR); }

// Kept apart because the writers show a message for writeError but return FALSE silently for
// encodeError.
enum class PageResult { ok, writeError, encodeError };

// Writes the page with its IFD at ifd; the stream stands at ifd. linkPos receives the
// position of the next-IFD link.
PageResult WritePageAt(CFile& f, DWORD ifd, const TIFFPAGEINFO& info, const BYTE* bits,
                       DWORD* linkPos) {
    const DWORD n = info.nStrips;
    // File rows are packed to whole bytes while DIB rows are padded to a multiple of four: 10
    // pixels need 2 bytes but take 4 in memory. Reading steps by stride, writing by rowBytes.
    const DWORD rowBytes = TiffPackedRowBytes(info.nWidth);
    const std::size_t stride = DibRowStride(static_cast<LONG>(info.nWidth), 1);
    // Must equal the position where the head ends, since the strips are written straight after it.
    const DWORD dataStart = ifd + kIfdBytes + info.nIfdToData;
    std::vector<DWORD> offsets(n), counts(n);
    for (DWORD i = 0; i < n; ++i) {
        const DWORD rows = i + 1 == n ? info.nLastStripRows : info.nRowsPerStrip;
        // Exact for raw strips. For coded ones these numbers only fill the place: the head's size
        // depends on the strip count alone, so the later one fits exactly over it.
        offsets[i] = dataStart + i * info.nRowsPerStrip * rowBytes;
        counts[i] = rows * rowBytes;
    }
    std::vector<BYTE> head = BuildPageHead(info, ifd, offsets, counts);
    if (!f.Write(head.data(), static_cast<UINT>(head.size()))) return PageResult::writeError;

    // The DIB is bottom-up: the image's top row is its last row.
    const BYTE* top = bits + stride * info.nHeight;
    if (info.nCompression == kTiffCompressionNone) {
        for (DWORD y = 0; y < info.nHeight; ++y) {
            const BYTE* row = top - stride * (y + 1);
            if (!f.Write(row, rowBytes)) return PageResult::writeError;
        }
    } else {
        // A first guess of a hundredth of the raw strip; with 109 rows of 2400 pixels that is 327
        // bytes. EncodeStrip enlarges the buffer when needed, and one encoder serves all strips so
        // that the space is reused.
        CG4StripEncoder encoder((static_cast<std::size_t>(info.nRowsPerStrip) * (info.nWidth / 8)) /
                                100);
        DWORD pos = dataStart;
        for (DWORD i = 0; i < n; ++i) {
            const DWORD rows = i + 1 == n ? info.nLastStripRows : info.nRowsPerStrip;
            // Points just past the strip's first row in memory, because EncodeStrip steps back one
            // stride before it reads.
            const BYTE* stripTop = top - stride * static_cast<std::size_t>(i) * info.nRowsPerStrip;
            const std::size_t bytes = encoder.EncodeStrip(stripTop, info.nWidth, rows, stride);
            // Zero can only mean that memory ran out; even a strip without rows would yield its
            // closing bytes.
            if (bytes == 0) return PageResult::encodeError;
            if (!f.Write(encoder.Data(), static_cast<UINT>(bytes))) return PageResult::writeError;
            // Coded strips lie end to end, so each position follows from the lengths before it.
            offsets[i] = pos;
            counts[i] = static_cast<DWORD>(bytes);
            pos += static_cast<DWORD>(bytes);
        }
        head = BuildPageHead(info, ifd, offsets, counts);
        // Going back leaves the stream behind the head and not at the end of the page, which is
        // why WriteTiffPage seeks to the end afterwards.
        if (f.Seek(ifd, CFile::begin) < 0) return PageResult::writeError;
        if (!f.Write(head.data(), static_cast<UINT>(head.size()))) return PageResult::writeError;
    }
    *linkPos = ifd + 2 + 13 * 12;
    return PageResult::ok;
}

}  // namespace

// ---- encoder ---------------------------------------------------------------------------------
CG4StripEncoder::CG4StripEncoder(std::size_t capacity) {
    // Lack of memory is not reported here. The buffer stays empty, Reserve tries again, and a
    // second failure makes EncodeStrip return 0.
    try {
        m_buf.assign(capacity, 0);
    } catch (const std::bad_alloc&) {
        m_buf.clear();
    }
}

// May move the buffer, so no pointer into it may be kept across a call. From 327 bytes, a need of
// 1000 adds one step and gives 10567. It can throw bad_alloc, which EncodeStrip catches.
void CG4StripEncoder::Reserve(std::size_t bytes) {
    if (m_buf.size() >= bytes) return;
    // Grows in whole steps of the growth size so that a long strip reallocates seldom.
    const std::size_t steps = (bytes - m_buf.size() + kGrowBytes - 1) / kGrowBytes;
    m_buf.resize(m_buf.size() + steps * kGrowBytes, 0);
}

// Appends a code, highest bit first. Fewer than 32 bits are pending between calls, and with codes
// of up to 13 bits at most 44 are held before four bytes go out. There is no check for room, so
// Reserve must have run first.
inline void CG4StripEncoder::Put(std::uint32_t code, int len) {
    m_acc = (m_acc << len) | code;
    m_nbits += len;
    if (m_nbits >= 32) {
        m_nbits -= 32;
        const std::uint32_t v = static_cast<std::uint32_t>(m_acc >> m_nbits);
        BYTE* p = m_buf.data() + m_pos;
        p[0] = static_cast<BYTE>(v >> 24);
        p[1] = static_cast<BYTE>(v >> 16);
        p[2] = static_cast<BYTE>(v >> 8);
        p[3] = static_cast<BYTE>(v);
        m_pos += 4;
    }
}

// Splits a run into make-up codes and one final code below 64. A white run of 3000 becomes 2560,
// then 384 (k = 6, entry 5), then 56. The final code is written even for 0, since a make-up code
// alone does not end a run: 64 is coded as 64 + 0.
inline void CG4StripEncoder::PutRun(std::uint32_t run, int colour) {
    const Code* term = colour ? kBlackTerm : kWhiteTerm;
    const Code* makeUp = colour ? kBlackMakeUp : kWhiteMakeUp;
    while (run > 63) {
        // A run of exactly 2560 takes the other branch, where k = 40 leads to the same entry 12.
        if (run > 2560) {
            Put(kExtendedMakeUp[12].bits, kExtendedMakeUp[12].len);
            run -= 2560;
        } else {
            const std::uint32_t k = run / 64;  // 1 .. 40
            const Code& c = k <= 27 ? makeUp[k - 1] : kExtendedMakeUp[k - 28];
            Put(c.bits, c.len);
            run -= 64 * k;
        }
    }
    Put(term[run].bits, term[run].len);
}

void CG4StripEncoder::Flush() {
    // Pads with zero bits to the next byte boundary, a whole zero byte when already on one.
    const int pad = 8 - (m_nbits % 8);
    // With 13 bits pending, 3 zero bits are added and two bytes come out.
    m_acc <<= pad;
    m_nbits += pad;
    BYTE* p = m_buf.data() + m_pos;
    while (m_nbits > 0) {
        m_nbits -= 8;
        *p++ = static_cast<BYTE>(m_acc >> m_nbits);
        ++m_pos;
    }
    m_acc = 0;
}

// Codes `rows` rows, going down in memory from rowEnd, which stands just past the first one.
// Returns the byte count, or 0 without memory. The bytes stay in the encoder's buffer only until
// the next call, so they must be written before that.
std::size_t CG4StripEncoder::EncodeStrip(const BYTE* rowEnd, DWORD width, DWORD rows,
                                         std::size_t stride) {
    // Starting afresh lets each strip be decoded by itself from a byte boundary.
    m_pos = 0;
    m_acc = 0;
    m_nbits = 0;
    // The most a row can take: 12 bits for every two pixels (a pair of one-pixel runs),
    // a make-up code for every 64 pixels, and the codes of one last pair.
    const std::size_t rowLimit =
        (static_cast<std::size_t>(width) * 6 + (width / 64 + 4) * 26) / 8 + 8;
    const BYTE* row = rowEnd;
    try {
        for (DWORD r = 0; r < rows; ++r) {
            row -= stride;
            // Room for the worst row is made beforehand, so Put can write without checking. At
            // 2400 pixels rowLimit is (14400 + 41 * 26) / 8 + 8 = 1941 bytes.
            Reserve(m_pos + rowLimit + 2);
            DWORD x = 0;
            while (x < width) {
                // The bits 00111000 give the pairs white 2, black 3 and white 3, black 0. Each
                // pass moves on by at least one pixel, because a white run of length 0 means that
                // a black pixel stands at x.
                const DWORD whiteEnd = RunEnd(row, x, width, false);
                const DWORD blackEnd = RunEnd(row, whiteEnd, width, true);
                Put(kHorizontal.bits, kHorizontal.len);
                PutRun(whiteEnd - x, 0);
                PutRun(blackEnd - whiteEnd, 1);
                x = blackEnd;
            }
        }
        // Covers the closing code and the padding.
        Reserve(m_pos + 16);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    Put(kEol.bits, kEol.len);
    Flush();
    return m_pos;
}

// ---- page layout ---------------------------------------------------------------------------
BOOL ComputeTiffPageInfo(const BITMAPINFO1& dib, double xDpi, double yDpi, int compression,
                         BOOL invert, TIFFPAGEINFO* info) {
    const BITMAPINFOHEADER& h = dib.bmiHeader;
    // A top-down DIB has a negative height and is refused here too, as the writers count rows back
    // from the end of the bits.
    if (h.biBitCount != 1 || h.biWidth <= 0 || h.biHeight <= 0) return FALSE;
    TIFFPAGEINFO t;
    t.nWidth = static_cast<DWORD>(h.biWidth);
    t.nHeight = static_cast<DWORD>(h.biHeight);
    t.nCompression = static_cast<WORD>(compression == kTiffCompressionNone ? kTiffCompressionNone
                                                                           : kTiffCompressionG4);
    const RGBQUAD& c0 = dib.bmiColors[0];
    // Colour 0 counts as light only when all three parts exceed 128. Then 0 bits mean white and
    // the value is 0, otherwise 1; invert swaps the two without touching the pixels.
    const bool lightZero = c0.rgbRed > 128 && c0.rgbGreen > 128 && c0.rgbBlue > 128;
    t.nPhotometric = static_cast<WORD>((lightZero ? 0 : 1) ^ (invert ? 1 : 0));
    t.nXResolution = static_cast<WORD>(static_cast<DWORD>(std::trunc(xDpi)));
    t.nYResolution = static_cast<WORD>(static_cast<DWORD>(std::trunc(yDpi)));

    const DWORD rowBytes = TiffPackedRowBytes(t.nWidth);
    // Multiplied in 64 bits so that a huge image cannot wrap round and pass for a small one in the
    // test below.
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(t.nHeight) * rowBytes;
    DWORD rowsPerStrip;
    if (t.nHeight == 1) {
        // The two-strip rule would give a strip of no rows and RowsPerStrip 0.
        rowsPerStrip = 1;
        t.nStrips = 1;
    } else if (imageBytes <= kMaxRawStripBytes) {
        // Two strips. The first takes the odd row: a last strip longer than
        // RowsPerStrip makes readers count three strips and drop the strip tables.
        rowsPerStrip = (t.nHeight + 1) / 2;
        // For example, 101 rows are split into 51 and 50.
        t.nStrips = 2;
    } else {
        // As many whole rows as fit in 32768 bytes. At 300 bytes a row that is 109, so 3000 rows
        // make 28 strips, the last with 3000 - 109 * 27 = 57 rows.
        rowsPerStrip = kMaxRawStripBytes / rowBytes;
        // A row longer than the limit still gets a strip of its own.
        if (rowsPerStrip == 0) rowsPerStrip = 1;
        t.nStrips = (t.nHeight + rowsPerStrip - 1) / rowsPerStrip;
    }
    t.nRowsPerStrip = static_cast<WORD>(rowsPerStrip);
    t.nLastStripRows = t.nHeight - rowsPerStrip * (t.nStrips - 1);
    // The bytes between the IFD and the first strip: both strip tables and the two resolutions.
    // BuildPageHead lays out the same amount, and the two must change together.
    t.nIfdToData = t.nStrips * 8 + kRationalBytes;
    t.nImageBytes = static_cast<DWORD>(imageBytes);
    *info = t;
    return TRUE;
}

// ---- writers -------------------------------------------------------------------------------
BOOL WriteTiffFile(const char* path, const BITMAPINFO1& dib, const BYTE* bits, double xDpi,
                   double yDpi, int compression, BOOL invert) {
    TIFFPAGEINFO info;
    // Checked before the file is opened, because modeCreate empties an existing file and an
    // unsupported image should not cost the user the old one.
    if (!ComputeTiffPageInfo(dib, xDpi, yDpi, compression, invert, &info)) {
        ShowUnsupported();
        return FALSE;
    }
    CFile f;
    if (!f.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        ShowCannotSave();
        return FALSE;
    }
    BYTE header[kTiffHeaderBytes];
    // "II" announces little-endian numbers, 42 marks a TIFF, and the first IFD follows the eight
    // header bytes directly.
    header[0] = 'I';
    header[1] = 'I';
    le::PutU16(header + 2, 42);
    le::PutU32(header + 4, kTiffHeaderBytes);
    if (!f.Write(header, sizeof header)) {
        ShowCannotSave();
        return FALSE;
    }
    DWORD link = 0;
    const PageResult r = WritePageAt(f, kTiffHeaderBytes, info, bits, &link);
    if (r == PageResult::writeError) {
        ShowCannotSave();
        return FALSE;
    }
    if (r == PageResult::encodeError) return FALSE;
    // The last bytes are still buffered: a full disk shows only now.
    if (!f.Flush() || !f.Close()) {
        ShowCannotSave();
        return FALSE;
    }
    return TRUE;
}

// On entry `offset` is where the page's IFD goes, and the stream must already stand there. On
// success it becomes the position of the page's next-IFD link, which is written as 0; a caller
// adding a page stores the new IFD's position there. The file header is the caller's task as well.
BOOL WriteTiffPage(CFile& stream, DWORD& offset, const BITMAPINFO1& dib, const BYTE* bits,
                   double xDpi, double yDpi, int compression, BOOL invert) {
    TIFFPAGEINFO info;
    if (!ComputeTiffPageInfo(dib, xDpi, yDpi, compression, invert, &info)) {
        ShowUnsupported();
        return FALSE;
    }
    DWORD link = 0;
    const PageResult r = WritePageAt(stream, offset, info, bits, &link);
    if (r == PageResult::writeError) {
        ShowCannotSave();
        return FALSE;
    }
    if (r == PageResult::encodeError) {
        // After a failed encoding the stream is closed here, so the caller cannot go on writing to
        // it; after a write error it is left open.
        stream.Close();
        return FALSE;
    }
    // A coded page leaves the stream behind its head, so without this step the next write would
    // fall on the strips.
    if (stream.SeekToEnd() < 0) {
        ShowCannotSave();
        return FALSE;
    }
    offset = link;
    return TRUE;
}
