/*
 * Writes a TIFF file page by page, building each row in memory as it goes, with the box given for
 * that page as its only ink.
 */
#pragma once
// A multi-page bilevel TIFF of equal pages, each with one black box, uncompressed, at
// 200 dpi. Header-only; the includer links libtiff.
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tiffpages {

// Inclusive pixel rectangle.
struct Box {
    // A box with left equal to right is one pixel wide; right below left draws nothing.
    int left, top, right, bottom;
};

// Makes one page per box and returns false if the file cannot be opened or a row cannot be
// written. Boxes may run past the right or bottom edge, where they are cut off, but left must not
// be negative.
inline bool WritePages(const std::string& path, int w, int h, const std::vector<Box>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    for (const Box& b : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        std::vector<unsigned char> row(static_cast<std::size_t>((w + 7) / 8));
        for (int y = 0; y < h; ++y) {
            // The buffer is shared by all rows of the page, so the box must be cleared before the
            // rows below it.
            std::fill(row.begin(), row.end(), 0);
            if (y >= b.top && y <= b.bottom)
                for (int x = b.left; x <= b.right && x < w; ++x) row[x / 8] |= 0x80 >> (x % 8);
            if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
                TIFFClose(tif);
                return false;
            }
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

}  // namespace tiffpages
