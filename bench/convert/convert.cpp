// The whole conversion of one drawing as a user runs it: a raster file opened into a
// new document, vectorize all in CAD mode, the DXF written by the export. Prints the
// time of each stage, the element counts, and each stage against reading the same TIFF
// with libtiff alone in the same run.
//
// Usage: bench_convert [drawing.tif]
//   Without a file, an A0 sheet at 400 dpi is generated and written as a Group 4 TIFF.
#include <tiffio.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/benchutil.h"
#include "common/convwork.h"
#include "common/g4sheet.h"
#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/docfile.h"
#include "document/document.h"
#include "elements/element.h"
#include "exchange/cnvparam.h"
#include "settings/settings.h"
#include "support/drawgen.h"

namespace {

using Clock = std::chrono::steady_clock;
// The cast to a double-based duration keeps the fraction of a second; b is the later point, or the
// result is negative.
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The reference: every row of the file decoded by libtiff, nothing else. Returns the
// black pixel count (so that the work cannot be skipped), -1 when the file is unreadable.
long ReadWithLibtiff(const std::string& path, std::uint32_t* w, std::uint32_t* h) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return -1;
    // A tag the file lacks leaves its target untouched, so the caller starts both sizes at 0 and a
    // missing length means no rows are read.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, h);
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tif)));
    long black = 0;
    for (std::uint32_t y = 0; y < *h; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
            // A bad row replaces the count so far, so a partly decoded file is reported as
            // unreadable. Leaving by break rather than return still reaches TIFFClose.
            black = -1;
            break;
        }
        // Set bits are counted a byte at a time: 0xF0 adds 4.
        for (std::uint8_t b : row) black += __builtin_popcount(b);
    }
    TIFFClose(tif);
    return black;
}

// The active-document hook takes a plain function, which can carry no state, so main hands it the
// document through this global. Null whenever no document is set.
CQvelDoc* g_doc = nullptr;
CQvelDoc* ActiveDoc() { return g_doc; }

void Ratio(const char* name, double t, double reference) {
    // A reference of zero prints no line rather than dividing by it. A stage of 3 s against a read
    // of 0.5 s prints 6.00 x.
    if (reference > 0) std::printf("%s_to_libtiff_read_ratio: %.2f x\n", name, t / reference);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any document exists: it sets the layers' work folder, the CAD mode and the
    // quiet opening that the stages below rely on.
    const std::string work = bench::BeginConversionRun("bench_convert");
    if (work.empty()) {
        std::printf("cannot make a work folder\n");
        return 1;
    }
    const std::string input = bench::InputDrawing(argc, argv, work);
    if (input.empty()) return 1;
    std::printf("input: %s\n", input.c_str());
    std::printf("input_size: %.1f KiB\n", double(std::filesystem::file_size(input)) / 1024.0);

    std::uint32_t w = 0, h = 0;
    auto t0 = Clock::now();
    const long black = ReadWithLibtiff(input, &w, &h);
    auto t1 = Clock::now();
    const double reference = Seconds(t0, t1);
    if (black < 0) {
        std::printf("libtiff cannot read %s\n", input.c_str());
        return 1;
    }
    std::printf("image: %u x %u pixels\n", w, h);
    std::printf("black_pixels: %ld pixels\n", black);
    std::printf("libtiff_read_time: %.3f s\n", reference);

    // From here on a failure is noted in status instead of returned at once, so that the clean-up
    // at the end still runs.
    int status = 0;
    {
        // The block ends the document's life before EndConversionRun resets the layers' folder and
        // deletes it from disk.
        CQvelDoc doc;
        g_doc = &doc;
        // Set before the open, so that the hook already answers with this document in the first
        // stage.
        CommandUi().activeDocument = ActiveDoc;

        t0 = Clock::now();
        const BOOL opened = doc.OnOpenDocument(input.c_str());
        t1 = Clock::now();
        const double open = Seconds(t0, t1);
        if (!opened) {
            std::printf("open failed\n");
            status = 1;
        } else {
            std::printf("open_time: %.3f s\n", open);

            t0 = Clock::now();
            doc.OnVectorizeAll();
            t1 = Clock::now();
            const double vectorize = Seconds(t0, t1);
            std::printf("vectorize_all_time: %.3f s\n", vectorize);
            std::printf("vectorize_status: %d code\n", doc.Engines().conversion.State().lastStatus);

            // Indexed by element type, with slot 0 unused. The range test below keeps a type
            // outside 1 to 9, say 12, from writing past the array and counts it in other.
            long counts[10] = {}, other = 0;
            const int n = doc.m_elements.GetCount();
            for (int i = 0; i < n; ++i) {
                const int type = doc.m_elements.GetAt(i)->GetType();
                if (type >= 1 && type <= 9)
                    ++counts[type];
                else
                    ++other;
            }
            std::printf("elements: %d elements\n", n);
            std::printf("lines: %ld elements\n", counts[kVecLine]);
            std::printf("arcs: %ld elements\n", counts[kVecArc]);
            std::printf("circles: %ld elements\n", counts[kVecCircle]);
            std::printf("polylines: %ld elements\n", counts[kVecPolyline]);
            std::printf("fills: %ld elements\n", counts[kVecFill]);
            // Four kinds without a line of their own are added to the types out of range.
            std::printf(
                "other_elements: %ld elements\n",
                other + counts[kVecArrow] + counts[kVecText] + counts[kVecOval] + counts[kVecEArc]);

            const std::string dxf = work + "/a0.dxf";
            doc.m_nOutputMode = 1;
            t0 = Clock::now();
            const BOOL exported = doc.ExportDrawing(dxf.c_str());
            t1 = Clock::now();
            const double exportTime = Seconds(t0, t1);
            if (!exported) {
                std::printf("export failed\n");
                status = 1;
            } else {
                std::printf("export_dxf_time: %.3f s\n", exportTime);
                std::printf("dxf_size: %.1f KiB\n",
                            double(std::filesystem::file_size(dxf)) / 1024.0);
                // Read back after t1, so hashing is no part of the export time; binary mode keeps
                // the bytes as they are on disk.
                std::ifstream in(dxf, std::ios::binary);
                // The extra parentheses around the first iterator stop this from being parsed as a
                // function declaration.
                const std::string bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
                bench::Fnv64 hash;
                hash.Add(bytes.data(), bytes.size());
                std::printf("dxf_hash: %016llx fnv64\n", (unsigned long long)hash.Value());
            }
            // A sum of the three stages, not one span of the clock, so the element count, the
            // printing and the hashing stay out: 0.4, 5.0 and 0.6 s give 6.0 s.
            const double total = open + vectorize + exportTime;
            std::printf("total_time: %.3f s\n", total);
            Ratio("open", open, reference);
            Ratio("vectorize_all", vectorize, reference);
            Ratio("export_dxf", exportTime, reference);
            Ratio("total", total, reference);
        }
        // Cleared while doc is still alive, so the hook gives null during its destruction and
        // never a dangling pointer.
        g_doc = nullptr;
    }
    bench::EndConversionRun(work);
    return status;
}
