// Curved strokes through the whole CAD run: every element handed back must lie on the
// stroke it replaces, arcs on the concave side and with the stroke's own radius.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "rastkit/rastkit.h"
#include "support/curvegen.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/vrpicture.h"
#include "vectorize/vrtest.h"

namespace {

using vrtest::Picture;

std::vector<curvegen::Element>* g_out = nullptr;
int Collect(int kind, const void* record) {
    curvegen::Element e;
    if (g_out && curvegen::FromRecord(kind, static_cast<const r2vResultRecord*>(record)->v, &e))
        g_out->push_back(e);
    return 0;
}

class Fidelity : public VrTest {
protected:
    void TearDown() override {
        g_out = nullptr;
        VrTest::TearDown();
    }
};

// One run per shape, dpi, width and noise.
TEST_F(Fidelity, CurvesComeBackOnTheirStrokes) {
    const auto cases = curvegen::Cases();
    std::vector<curvegen::Element> out;
    g_out = &out;
    for (double dpi : {200.0, 300.0, 400.0})
        for (double width : {2.0, 4.0, 8.0})
            for (bool noisy : {false, true})
                for (const auto& s : cases) {
                    // The widths at 200 and 400 dpi only sample the table.
                    if (dpi != 300 && (&s - cases.data()) % 5 != 0) continue;
                    char tag[96];
                    std::snprintf(tag, sizeof tag, "%s dpi %g width %g%s", s.name.c_str(), dpi,
                                  width, noisy ? " noisy" : "");
                    SCOPED_TRACE(tag);
                    TPicture* pic = AllocTPicture(s.h, s.w);
                    ASSERT_NE(pic, nullptr);
                    rastSetImageDPI(pic, dpi, dpi);
                    Picture canvas{pic};
                    drawgen::Drawing<Picture> clean(canvas, s.w, s.h);
                    curvegen::NoisyCanvas<Picture> nc{canvas, drawgen::Rng(11)};
                    drawgen::Drawing<curvegen::NoisyCanvas<Picture>> rough(nc, s.w, s.h);
                    if (noisy)
                        curvegen::Draw(rough, s, 0, 0, width);
                    else
                        curvegen::Draw(clean, s, 0, 0, width);
                    out.clear();
                    G_POINT vertices[5] = {};
                    G_PGON frames{};
                    frames.vertcnt = 5;
                    frames.vertlst = vertices;
                    EXPECT_EQ(
                        r2vConvertCad(pic, 5.0, 1, 5.0, 1, 1, 0, Collect, &frames, 0, 0, 0, 0),
                        R2V_DONE);
                    FreeTPicture(pic);
                    const curvegen::Fit f = curvegen::Measure(s, out, width);
                    EXPECT_EQ(f.hugeArcs, 0);
                    if (!noisy) {
                        // The skeleton of a stroke of even width lies half a pixel off the
                        // drawn centre line.
                        EXPECT_GE(f.covered, 0.8);
                        EXPECT_LE(f.worst, curvegen::Tolerance(width) + 0.5);
                    } else {
                        // With ragged edges, short pieces near crossings and small radii
                        // may still come back as chords, but never off the stroke's band.
                        EXPECT_GE(f.covered, 0.55);
                        EXPECT_LE(f.worst, width / 2 + 2);
                    }
                }
}

}  // namespace
