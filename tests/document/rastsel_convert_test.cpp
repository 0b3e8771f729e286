// Shape selections of a raster layer run on the real edit engine, then the selection is
// vectorized (kCmdVectorizeSelection): the element that comes back is of the selected kind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "document/convdriver.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "layer_fixture.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "support/drawgen.h"

namespace {

// The command UI asks a plain function for the active document, so the test hands it over through
// this global. MakeDocument points it at the new document of each case.
CQvelDoc* g_doc = nullptr;
CQvelDoc* ActiveForTest() { return g_doc; }

constexpr double kDpi = 200.0;
// Pixels per millimetre, about 7.874; P() uses it to turn the drawing's millimetres into pixels.
constexpr double kDpmm = kDpi / 25.4;
constexpr double kPi = 3.141592653589793;

// Gives the drawing generator the one call it paints through, a horizontal span, and passes it on
// to the raster.
struct Canvas {
    rastImage p;
    void Span(int y, int x0, int x1) { PutSpanTPicture(p, y, x0, x1, 1); }
};

class SelectAndConvert : public ltest::LayerTest {
protected:
    void SetUp() override {
        ltest::LayerTest::SetUp();
        commandUi_.Ui().activeDocument = ActiveForTest;
    }
    void TearDown() override {
        // The documents are locals of the test body and are gone by now, so the pointer must not
        // outlive them.
        g_doc = nullptr;
        ltest::LayerTest::TearDown();
    }

    // A 90 x 60 mm document at 200 dpi with a drawing in its active layer: a circle
    // crossed by a line, a diagonal crossed by a vertical, an arc and a lone short line.
    void MakeDocument(CQvelDoc& doc) {
        // The drawing goes into layer 1, the active one, while layer 0 stays blank: a command that
        // worked on the wrong layer would find nothing to vectorize.
        doc.m_pLayers = std::make_unique<CRasterLayer[]>(2);
        doc.m_nLayerCount = 2;
        doc.m_nActiveLayer = 1;
        doc.m_dDpiX = kDpi;
        doc.m_dDpiY = kDpi;
        doc.UpdateDotsPerMm();
        // Rounded down to whole pixels: 708 x 472.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(doc.m_pLayers[i].CreateRaster(std::floor(90 * kDpmm), std::floor(60 * kDpmm),
                                                    kDpi, kDpi),
                      1);
        doc.m_pLayers[1].m_bRasterBlank = 0;
        g_doc = &doc;
        canvas_.p = doc.m_pLayers[1].m_hRaster;
        drawgen::Drawing<Canvas> d(canvas_, TPictureColumns(canvas_.p), TPictureRows(canvas_.p));
        const double w = 0.5 * kDpmm;
        d.Circle(P(22), P(22), P(12), w);
        d.Line(P(5), P(24), P(40), P(20), w);
        d.Line(P(50), P(10), P(85), P(35), w);
        d.Line(P(70), P(5), P(70), P(40), w);
        d.Arc(P(30), P(50), P(20), 0.3, 2.6, w);  // its top lies near y = 30 mm
        d.Line(P(60), P(52), P(85), P(52), w);
    }
    static double P(double mm) { return mm * kDpmm; }

    Canvas canvas_{};
};

TEST_F(SelectAndConvert, EachShapeSelectionVectorizesToItsKind) {
    struct Case {
        const char* name;
        // Returns the layer's own result, 1 when something was selected.
        std::function<int(CRasterLayer&)> select;
        int kind;
    };
    const Case cases[] = {
        {"line",
         [](CRasterLayer& l) {
             // The shapes passed in are near the drawn ones, not equal to them, so the selection
             // has to find the stroke close by. The circle is given with radius 12.4 mm against 12
             // drawn, its centre about 0.36 mm off; the arc stops 0.05 rad short at both ends.
             reditLine b{{P(52), P(11.5), P(83), P(33.5)}, {}, 0};
             return l.SelectLine(&b, FALSE);
         },
         kVecLine},
        {"circle",
         [](CRasterLayer& l) {
             reditCircle b{{P(22.3), P(21.8), P(12.4)}, {}, 0};
             return l.SelectCircle(&b, FALSE);
         },
         kVecCircle},
        {"arc",
         [](CRasterLayer& l) {
             reditArc b{{P(30), P(50), P(20), 0.35, 2.55}, {}, 0};
             return l.SelectArc(&b, FALSE);
         },
         kVecArc},
        {"object", [](CRasterLayer& l) { return l.SelectObjectAt(CDPoint(P(70), P(52)), FALSE); },
         kVecLine},
        {"polyline",
         [](CRasterLayer& l) {
             // The short segment from (65, 48) to (66, 56) crosses the lone line at y = 52. The
             // object case above picks a point on the same line, which touches no other stroke.
             return l.SelectPolyline(CDPoint(P(65), P(48)), CDPoint(P(66), P(56)), FALSE);
         },
         kVecLine},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CQvelDoc doc;
        MakeDocument(doc);
        CRasterLayer& layer = doc.m_pLayers[1];
        ASSERT_EQ(k.select(layer), 1);
        ASSERT_EQ(layer.HasSelection(), 1);
        ASSERT_TRUE(doc.OnCmdMsg(kCmdVectorizeSelection, 0));
        ASSERT_GE(doc.m_elements.GetCount(), 1);
        // The longest element is the selected shape; crossings leave no more than stubs.
        int kind = -1;
        // Below zero, so that even an element of size 0 sets the kind.
        double best = -1;
        for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
            const CVecElement* e = doc.m_elements.GetAt(i);
            double size = 0;
            if (e->GetType() == kVecLine) {
                const auto* l = static_cast<const CVecLine*>(e);
                size = std::hypot(l->m_ptEnd.x - l->m_ptStart.x, l->m_ptEnd.y - l->m_ptStart.y);
            } else if (e->GetType() == kVecCircle) {
                size = 2 * kPi * static_cast<const CVecCircle*>(e)->m_dRadius;
            } else if (e->GetType() == kVecArc) {
                // An arc counts by its radius, 20 mm here, which is less than its length of about
                // 46 mm but still far more than a stub.
                size = static_cast<const CVecArc*>(e)->m_dRadius;
            }
            if (size > best) {
                best = size;
                kind = e->GetType();
            }
        }
        EXPECT_EQ(kind, k.kind);
    }
}

}  // namespace
