/*
 * Builds small black-and-white drawings in memory and on disk, and decodes what a save wrote, for
 * the tests of opening and saving documents. The same LayerShape list feeds Build, which fills a
 * document's layers, and WriteTiffPages, which goes through libtiff and not through the document
 * code. ReadTiffPages takes the way back, so a test can judge a saved file without relying on the
 * document's own reader. DocFileTest adds views on state inherited from its base: Ids on the
 * message boxes recorded in boxes_, Leftovers on the folder dir_.
 */
#pragma once
// Shared helpers of the document file tests: documents of a few small layers, pixel
// comparison, TIFF files written and inspected with libtiff.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <tiffio.h>

#include "document/docfile.h"
#include "document/document.h"
#include "elements/line.h"
#include "layer_fixture.h"
#include "support/putelement.h"

namespace dftest {

struct LayerShape {
    int w, h;
    // Both edges count, so {10, 10, 40, 20} is 31 by 11 pixels, 341 black ones; the tests'
    // expected counts rest on this.
    std::vector<RECT> boxes;  // black, inclusive
};

class DocFileTest : public ltest::LayerTest {
protected:
    // A document of the given layers at 400 dpi, named "L1", "L2", ... with colours 1, 3, 5...
    static void Build(CQvelDoc& doc, const std::vector<LayerShape>& layers) {
        // Replaces whatever layers the document had; elements already in it stay. The count set
        // next has to equal the length of this array.
        doc.m_pLayers = std::make_unique<CRasterLayer[]>(layers.size());
        doc.m_nLayerCount = static_cast<int>(layers.size());
        doc.m_nActiveLayer = 0;
        doc.m_dDpiX = doc.m_dDpiY = 400;
        doc.UpdateDotsPerMm();
        for (std::size_t i = 0; i < layers.size(); ++i) {
            Make(doc.m_pLayers[i], layers[i].w, layers[i].h, layers[i].boxes);
            doc.m_pLayers[i].SetName(("L" + std::to_string(i + 1)).c_str());
            // Odd colours 1, 3, 5 stand apart from the 0, 2, 4 which the multi-page TIFF test
            // expects from a plain open, so an odd colour after a reload came out of the file.
            doc.m_pLayers[i].m_nColor = static_cast<int>(2 * i + 1);
        }
    }
    static CVecLine* AddLine(CQvelDoc& doc, double x1, double y1, double x2, double y2, int layer) {
        auto* l = new CVecLine;
        l->m_ptStart = CDPoint(x1, y1);
        l->m_ptEnd = CDPoint(x2, y2);
        l->m_nLayer = layer;
        // Differs from the layer number, so a reader that mixed up the two fields would fail the
        // comparison.
        l->m_nColor = layer + 4;
        Put(doc.m_elements, l);
        return l;
    }
    // A document as the open sets it up before a reader runs.
    static void Fresh(CQvelDoc& doc) {
        doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
        doc.m_nLayerCount = 1;
        doc.m_nActiveLayer = 0;
    }

    std::vector<UINT> Ids() const {
        std::vector<UINT> ids;
        // Kept in the order shown. Some tests expect a 0 here, for a box they then identify by its
        // text.
        for (const auto& c : boxes_.calls) ids.push_back(c.id);
        return ids;
    }
    // Files in the test folder whose names begin with "VAR" (left-over temporary files).
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().filename().string().rfind("VAR", 0) == 0)
                out.push_back(e.path().filename().string());
        return out;
    }
};

inline std::vector<char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}
inline void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Both images of one size with the same pixels.
inline ::testing::AssertionResult SameImage(rastImage a, rastImage b) {
    if (!a || !b) return ::testing::AssertionFailure() << "missing image";
    if (TPictureRows(a) != TPictureRows(b) || TPictureColumns(a) != TPictureColumns(b))
        return ::testing::AssertionFailure()
               << TPictureColumns(a) << "x" << TPictureRows(a) << " vs " << TPictureColumns(b)
               << "x" << TPictureRows(b);
    // Whole 32-bit words are compared: 120 columns need (120 + 31) / 32 = 4 words, and the 8 bits
    // beyond the last column take part too.
    std::vector<std::uint32_t> ra((TPictureColumns(a) + 31) / 32), rb(ra.size());
    for (int y = 0; y < TPictureRows(a); ++y) {
        GetWordsTPicture(a, y, ra.data());
        GetWordsTPicture(b, y, rb.data());
        if (ra != rb) return ::testing::AssertionFailure() << "row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

// The pages of a TIFF file as libtiff sees them: size and black pixel count each.
struct TiffPage {
    std::uint32_t w = 0, h = 0;
    long black = 0;
    std::vector<std::vector<bool>> px;
};
inline std::vector<TiffPage> ReadTiffPages(const std::string& path) {
    std::vector<TiffPage> pages;
    TIFFErrorHandler prevE = TIFFSetErrorHandler(nullptr), prevW = TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif) {
        do {
            TiffPage p;
            // Starts as min-is-white, which stands if the page has no such tag.
            std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.w);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.h);
            TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
            std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
            for (std::uint32_t y = 0; y < p.h; ++y) {
                std::vector<bool> line(p.w);
                // An unreadable row ends this page early: px then has fewer than h rows and black
                // counts the rows before it.
                if (TIFFReadScanline(tif, row.data(), y, 0) < 0) break;
                for (std::uint32_t x = 0; x < p.w; ++x) {
                    // The leftmost pixel is the top bit: x = 10 is bit 5 of byte 1. This holds for
                    // one bit per pixel, the form these tests read.
                    const bool bit = (row[x / 8] >> (7 - x % 8)) & 1;
                    line[x] = photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit;
                    p.black += line[x];
                }
                p.px.push_back(std::move(line));
            }
            pages.push_back(std::move(p));
        } while (TIFFReadDirectory(tif));
        TIFFClose(tif);
    }
    TIFFSetErrorHandler(prevE);
    TIFFSetWarningHandler(prevW);
    return pages;
}

// Writes a multi-page bilevel TIFF, one page per entry, uncompressed, 400 dpi.
inline void WriteTiffPages(const std::string& path, const std::vector<LayerShape>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    for (const LayerShape& s : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        // One strip per page, so the strip offset sits in the directory entry itself, where the
        // bad-page test overwrites it.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.h);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 400.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 400.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        std::vector<unsigned char> row(static_cast<std::size_t>((s.w + 7) / 8));
        for (int y = 0; y < s.h; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (const RECT& b : s.boxes)
                if (y >= b.top && y <= b.bottom)
                    for (int x = b.left; x <= b.right && x < s.w; ++x)
                        row[x / 8] |= 0x80 >> (x % 8);
            TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
        }
        // Ends the page and starts an empty directory, which is why the tags are set again in
        // every round.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

}  // namespace dftest
