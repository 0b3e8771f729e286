// Picking and snapping at 1,000 random cursor positions over the converted A0 drawing
// (the generated sheet at 400 dpi, written as a Group 4 TIFF, opened and vectorized in
// CAD mode). Prints the time of one pick (the nearest element under the cursor) and of
// one snap with every point kind, each against one pass over the elements' boxes, the
// least a search of the whole list costs.
//
// Usage: bench_pick [drawing.tif]
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/benchutil.h"
#include "common/convwork.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "elements/picktolerance.h"
#include "elements/snap.h"
#include "elements/veclist.h"

namespace {

CQvelDoc* g_doc = nullptr;
CQvelDoc* ActiveDoc() { return g_doc; }

constexpr int kCursors = 1000;
constexpr int kReps = 5;

void Measure(CVecList& list) {
    list.RecalcBounds();
    CDRect extent;
    list.GetBounds(&extent);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(extent.x1, extent.x2), uy(extent.y1, extent.y2);
    std::vector<CDPoint> cursors(kCursors);
    for (CDPoint& p : cursors) p = CDPoint(ux(rng), uy(rng));
    // 8 device pixels of a view showing the whole sheet 1:1 on a 96 dpi screen.
    const double tol = 8 * 25.4 / 96;
    SetPickTolerance(tol);

    const int n = list.GetCount();
    double sink = 0;
    const double scan = bench::BestMs(kReps, [&] {
        for (int k = 0; k < kCursors; ++k) {
            for (int i = 0; i < n; ++i) {
                CDRect box;
                list.GetAt(i)->GetBounds(&box);
                sink += box.PtInRect(cursors[k], tol) ? 1 : 0;
            }
        }
    });
    long hits = 0;
    const double pick = bench::BestMs(kReps, [&] {
        hits = 0;
        for (const CDPoint& p : cursors) {
            int index = -1;
            double d2 = 0;
            hits += list.Distance(p, &index, &d2) ? 1 : 0;
        }
    });
    BYTE layers[kLayerTableSize];
    std::memset(layers, 1, sizeof layers);
    long snapped = 0;
    const double snap = bench::BestMs(kReps, [&] {
        snapped = 0;
        for (const CDPoint& p : cursors) {
            CDPoint out;
            CSnapRequest req;
            req.mode = kSnapFree | kSnapEnd | kSnapCross | kSnapVertex | kSnapOnElement;
            req.point = p;
            req.out = &out;
            req.layerVisible = layers;
            req.guidelinesShown = TRUE;
            snapped += list.SnapPoint(req) > kSnapFree ? 1 : 0;
        }
    });
    std::printf("elements: %d elements\n", n);
    std::printf("cursor_positions: %d points\n", kCursors);
    std::printf("pick_hits: %ld points\n", hits);
    std::printf("snap_found: %ld points\n", snapped);
    std::printf("box_scan_time_per_cursor: %.4f ms\n", scan / kCursors);
    std::printf("pick_time_per_pick: %.4f ms\n", pick / kCursors);
    std::printf("snap_time_per_snap: %.4f ms\n", snap / kCursors);
    std::printf("pick_to_box_scan_ratio: %.2f x\n", pick / scan);
    std::printf("snap_to_box_scan_ratio: %.2f x\n", snap / scan);
    std::printf("snap_to_goal_2ms_ratio: %.3f x\n", snap / kCursors / 2.0);
    if (sink < 0) std::printf("\n");  // keeps the scan from being optimised away
}

}  // namespace

int main(int argc, char** argv) {
    const std::string work = bench::BeginConversionRun("bench_pick");
    if (work.empty()) {
        std::printf("cannot make a work folder\n");
        return 1;
    }

    const std::string input = bench::InputDrawing(argc, argv, work);
    if (input.empty()) return 1;
    int status = 0;
    {
        CQvelDoc doc;
        g_doc = &doc;
        CommandUi().activeDocument = ActiveDoc;
        if (!doc.OnOpenDocument(input.c_str())) {
            std::printf("open failed\n");
            status = 1;
        } else {
            doc.OnVectorizeAll();
            Measure(doc.m_elements);
        }
        g_doc = nullptr;
    }
    bench::EndConversionRun(work);
    return status;
}
