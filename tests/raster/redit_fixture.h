#pragma once
// Shared fixture of the raster edit tests: a fresh edit context and kit state per test,
// a blank raster made through REDIT_CREATE, and a recorder for the display callbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "raster/reditctx.h"
#include "vectorize/run/vrcadr2v.h"

namespace rtest {

// One display event: a colour change (draw, base) or a run (x1..x2 on row y).
struct Event {
    bool isColor;
    int a;
    int b;
    int y;
};

inline std::vector<Event>& events() {
    static std::vector<Event> e;
    return e;
}
inline void recordColor(int draw, int base) { events().push_back({true, draw, base, 0}); }
inline void recordRun(int x1, int x2, int y) { events().push_back({false, x1, x2, y}); }

// A display pass: consecutive runs drawn under one colour.
struct Pass {
    int color;
    long pixels;
    int xmin;
    int xmax;
};

// Groups the recorded runs by the colour in force when they were drawn.
inline std::vector<Pass> passes() {
    std::vector<Pass> out;
    int color = -1;
    bool open = false;
    for (const Event& e : events()) {
        if (e.isColor) {
            color = e.a;
            open = false;
            continue;
        }
        if (!open || out.back().color != color) {
            out.push_back({color, 0, e.a, e.b});
            open = true;
        }
        Pass& p = out.back();
        p.pixels += e.b - e.a + 1;
        p.xmin = std::min(p.xmin, e.a);
        p.xmax = std::max(p.xmax, e.b);
    }
    return out;
}

inline long blackPixels(rastImage image) {
    long n = 0;
    const int rows = TPictureRows(image), cols = TPictureColumns(image);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) n += PixelIsBlackTPicture(image, x, y) ? 1 : 0;
    return n;
}

// Black pixels of `image` inside the inclusive box.
inline long blackIn(rastImage image, int x0, int y0, int x1, int y1) {
    long n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += PixelIsBlackTPicture(image, x, y) ? 1 : 0;
    return n;
}

constexpr int kFg = 7;
constexpr int kBg = 14;
constexpr int kHl = 3;

class ReditTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("GTXTRACE");
        events().clear();
    }

    // Clean kit hooks for every test, and its commands on an edit context of its own.
    RastKitScope kit_;
    RasterEditEngine engine_;
    RasterEditScope bound_{engine_};
    // The vectorizer of the commands that use it (text selection, snap).
    VrEngine vectorizer_;
    VrEngineScope vectorizerBound_{vectorizer_};

    RasterEditContext& ctx() { return reditContext(); }

    // A blank raster of width x height through REDIT_CREATE, the colours and the recorder
    // installed and the whole image as the view, as the document does it.
    void create(int width, int height) {
        reditCreate c{double(width), double(height), 200.0, 200.0};
        ASSERT_EQ(RasterEdit(REDIT_CREATE, &c), redit::kOk);
        reditFunction f{};
        f.address = recordRun;
        ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), redit::kOk);
        reditColor col{kFg, kBg, kHl, recordColor};
        ASSERT_EQ(RasterEdit(REDIT_COLOR, &col), redit::kOk);
        reditZoom z{{0, 0, double(width), double(height)}, height, width, 0, 0};
        ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), redit::kOk);
        events().clear();
    }

    void fill(rastImage image, int x0, int y0, int x1, int y1) {
        ASSERT_EQ(FillRectangleTPicture(image, x0, y0, x1, y1, 1), 1);
    }

    int window(double x0, double y0, double x1, double y1) {
        reditWindow w{{x0, y0, x1, y1}};
        return RasterEdit(REDIT_WINDOW, &w);
    }
};

}  // namespace rtest
