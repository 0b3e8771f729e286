#pragma once
// Device-independent bitmaps in the Windows layout: a 40-byte BITMAPINFOHEADER, its
// colour table of RGBQUAD entries, then the rows bottom-up, each padded to a multiple
// of 4 bytes. Capture of a device-context rectangle into such a packed DIB, and the
// 1-bit BMP file writer.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dc.h"
#include "platform/types.h"

enum : DWORD { BI_RGB = 0 };

struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

// The header with the two-entry colour table of a 1-bit DIB.
struct BITMAPINFO1 {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[2];
};

// Bytes of one row of width pixels at bits per pixel, padded to 4 bytes.
inline DWORD DibRowStride(LONG width, int bitsPerPixel) {
    return static_cast<DWORD>(((static_cast<std::int64_t>(width) * bitsPerPixel + 31) / 32) * 4);
}

// A packed DIB: header, colour table and bits in one block, as the clipboard keeps it.
struct CPackedDib {
    std::vector<BYTE> bytes;

    BITMAPINFOHEADER Header() const;
    int ColorCount() const;  // entries of the colour table
    RGBQUAD Color(int i) const;
    const BYTE* Bits() const;  // first byte of the bottom row
    DWORD BitsOffset() const;  // from the start of the block
};

// Header and bits packed into one block; the colour table gets biClrUsed entries.
CPackedDib PackDib(const BITMAPINFOHEADER& header, const std::vector<RGBQUAD>& colors,
                   const BYTE* bits);

// The palette of a device of the given depth: 2 to the power of the depth (the exponent
// taken modulo 32) entries; black and white for one bit. An entry count of 0 takes the
// device's own depth.
std::vector<RGBQUAD> CreateSystemPalette(const CDC& dc, int entries = 0);

// The pixels of a rectangle of the device context as a packed DIB of the device's depth
// (1, 24 or 32 bits), or nothing when the device cannot be read or the depth is another.
std::optional<CPackedDib> CaptureScreenDIB(const CDC& dc, const RECT& rc);

// Writes a 1-bit DIB as a BMP file: 14-byte file header, the 40-byte header and two
// palette entries, then biSizeImage bytes of bits from offset 62. On failure shows
// message kMsgCannotSave and returns FALSE.
BOOL WriteBmp1(const char* path, const BITMAPINFO1& info, const void* bits);

// The last occurrence of ch in a CP932 string, never the trail byte of a double-byte
// character, and never position 0; searching for 0 gives the terminator.
const char* ReverseFindChar(const char* s, char ch);
