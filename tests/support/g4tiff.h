/*
 * Draws horizontal black runs into a packed bitmap in memory, then writes one or more such bitmaps
 * to a TIFF file. The canvas already has the bit order and polarity the file is tagged with, so
 * rows go out unconverted.
 */
#pragma once
// A packed bilevel page and its Group 4 TIFF file, written with libtiff. Header-only;
// the includer links libtiff.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace g4tiff {

// A packed bilevel page, a set bit black, rows from the top.
struct PackedCanvas {
    int width, height, stride;
    std::vector<std::uint8_t> bits;
    PackedCanvas(int w, int h)
        : width(w), height(h), stride((w + 7) / 8), bits(std::size_t(stride) * std::size_t(h), 0) {}
    // Both ends are inclusive and nothing is clipped, so y and x0 to x1 must lie on the page.
    // Span(y, 6, 9) sets the low two bits of byte 0 and the high two of byte 1.
    void Span(int y, int x0, int x1) {
        std::uint8_t* row = &bits[std::size_t(y) * std::size_t(stride)];
        for (int x = x0; x <= x1; ++x) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
};

// One page after the other, each its own directory.
inline bool WriteG4Pages(const std::string& path, const std::vector<PackedCanvas>& pages,
                         double dpi) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    bool ok = true;
    for (const PackedCanvas& c : pages) {
        // The tags belong to the current directory, so they are set again for each page.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, c.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, c.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.height);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        std::vector<std::uint8_t> row(std::size_t(c.stride));
        for (int y = 0; y < c.height && ok; ++y) {
            // TIFFWriteScanline takes a non-const buffer, while the pages are const.
            std::copy_n(&c.bits[std::size_t(y) * std::size_t(c.stride)], c.stride, row.data());
            ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
        }
        // A single page needs no call here, because TIFFClose writes the pending directory.
        if (ok && pages.size() > 1) ok = TIFFWriteDirectory(tif) != 0;
    }
    TIFFClose(tif);
    return ok;
}

inline bool WriteG4(const std::string& path, const PackedCanvas& c, double dpi) {
    return WriteG4Pages(path, {c}, dpi);
}

}  // namespace g4tiff
