// Each document converts on engines of its own: two documents converting at once on two
// threads give what each gives alone. Built with VQ_TSAN this is also the
// ThreadSanitizer's check that the documents share nothing on the way.
#include "document/docengines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "elements/drawctx.h"
#include "elements/fromvector.h"
#include "layer_fixture.h"
#include "raster/selfit.h"
#include "recognition/icr/icr.h"
#include "recognition/ocrengine.h"
#include "vectorize/run/vrcadr2v.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "support/drawgen.h"

namespace {

constexpr double kDpi = 200.0;
constexpr double kDpmm = kDpi / 25.4;

// Every thread answers with the document it works on.
thread_local CQvelDoc* t_active = nullptr;
CQvelDoc* ActiveOfThisThread() { return t_active; }

struct Canvas {
    rastImage p;
    void Span(int y, int x0, int x1) { PutSpanTPicture(p, y, x0, x1, 1); }
};

// What a conversion left: the elements (type, layer, colour, width class and the exact
// bounds) and the layer's pixels.
struct Outcome {
    int status = -1;
    std::string elements;
    std::vector<unsigned char> raster;
    bool operator==(const Outcome& o) const {
        return status == o.status && elements == o.elements && raster == o.raster;
    }
};

class DocEngines : public ltest::LayerTest {
protected:
    void SetUp() override {
        ltest::LayerTest::SetUp();
        commandUi_.Ui().activeDocument = ActiveOfThisThread;
    }
    void TearDown() override {
        ltest::LayerTest::TearDown();
    }

    // A 90 x 60 mm page of one layer: a frame, circles and diagonals that differ by
    // `variant`, lines 0.75 mm wide.
    static void MakeDocument(CQvelDoc& doc, int variant) {
        doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
        doc.m_nLayerCount = 1;
        doc.m_nActiveLayer = 0;
        doc.m_dDpiX = doc.m_dDpiY = kDpi;
        doc.UpdateDotsPerMm();
        CRasterLayer& layer = doc.m_pLayers[0];
        ASSERT_EQ(layer.CreateRaster(std::floor(90 * kDpmm), std::floor(60 * kDpmm), kDpi, kDpi),
                  1);
        layer.m_nColor = 3 + variant;
        layer.m_bRasterBlank = 0;
        Canvas canvas{layer.m_hRaster};
        drawgen::Drawing<Canvas> d(canvas, TPictureColumns(canvas.p), TPictureRows(canvas.p));
        const double w = 0.75 * kDpmm;
        const double f[4][4] = {{5, 5, 85, 5}, {85, 5, 85, 55}, {85, 55, 5, 55}, {5, 55, 5, 5}};
        for (const auto& s : f) d.Line(s[0] * kDpmm, s[1] * kDpmm, s[2] * kDpmm, s[3] * kDpmm, w);
        for (int i = 0; i <= variant; ++i)
            d.Circle((20 + 12 * i) * kDpmm, 30 * kDpmm, (6 + 2 * i) * kDpmm, w);
        d.Line(45 * kDpmm, 15 * kDpmm, (75 - 10 * variant) * kDpmm, 45 * kDpmm, w);
    }

    // Converts the whole page through the document's command, on this thread.
    static Outcome Convert(CQvelDoc& doc) {
        t_active = &doc;
        doc.Engines().conversion.State().threads = 2;
        Outcome out;
        if (!doc.OnCmdMsg(kCmdVectorizeAll, 0)) return out;
        out.status = doc.Engines().conversion.State().lastStatus;
        for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
            const CVecElement* e = doc.m_elements.GetAt(i);
            CDRect box;
            e->GetBounds(&box);
            int lineType = 0, widthClass = 0;
            e->GetLineAttr(&lineType, &widthClass);
            const int fields[5] = {e->GetType(), e->m_nLayer, e->m_nColor, lineType, widthClass};
            out.elements.append(reinterpret_cast<const char*>(fields), sizeof fields);
            out.elements.append(reinterpret_cast<const char*>(&box), sizeof box);
        }
        out.raster = ltest::Pixels(doc.m_pLayers[0].m_hRaster);
        t_active = nullptr;
        return out;
    }
};

TEST_F(DocEngines, TwoDocumentsConvertingAtOnceGiveWhatEachGivesAlone) {
    Outcome alone[2];
    for (int v = 0; v < 2; ++v) {
        CQvelDoc doc;
        MakeDocument(doc, v);
        alone[v] = Convert(doc);
        ASSERT_EQ(alone[v].status, 0);
        ASSERT_FALSE(alone[v].elements.empty());
    }
    ASSERT_FALSE(alone[0] == alone[1]);

    // Made here, converted there: the documents and their layers pass to the threads
    // whole, as a document does when a batch hands it to a worker.
    CQvelDoc docs[2];
    for (int v = 0; v < 2; ++v) MakeDocument(docs[v], v);
    Outcome together[2];
    std::thread a([&] { together[0] = Convert(docs[0]); });
    std::thread b([&] { together[1] = Convert(docs[1]); });
    a.join();
    b.join();
    EXPECT_TRUE(together[0] == alone[0]);
    EXPECT_TRUE(together[1] == alone[1]);

    // Each document's undo step belongs to its own engines as well.
    for (CQvelDoc& doc : docs) {
        t_active = &doc;
        ASSERT_TRUE(doc.OnCmdMsg(kCmdUndo, 0));
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
    }
    t_active = nullptr;
}

// A document's layers lend their images to its own edit context, never to the one the
// caller has bound; a call that does bind another context takes them back first.
TEST_F(DocEngines, LayersLendToTheContextOfTheCall) {
    CQvelDoc doc;
    MakeDocument(doc, 0);
    CRasterLayer& layer = doc.m_pLayers[0];
    const std::vector<unsigned char> drawn = ltest::Pixels(layer.m_hRaster);
    {
        const CDocEngineScope bound(doc);
        layer.AttachImages();
        EXPECT_EQ(reditContext().raster, layer.m_hRaster);
        EXPECT_EQ(&reditContext(), &doc.Engines().rasterEdit.context());
    }
    // Back on the fixture's context, still lent to the document's.
    EXPECT_EQ(reditContext().raster, nullptr);
    ASSERT_EQ(layer.SelectAll(0, 0), 1);
    EXPECT_EQ(doc.Engines().rasterEdit.context().raster, nullptr);
    EXPECT_EQ(doc.Engines().rasterEdit.context().lender, nullptr);
    layer.DetachImages();
    EXPECT_EQ(reditContext().lender, nullptr);
    ASSERT_EQ(layer.DeselectAll(), 1);
    EXPECT_EQ(ltest::Pixels(layer.m_hRaster), drawn);
}

// Reaching an engine with none bound is a call path that forgot its scope: the program
// stops there, naming the engine, instead of sharing a stand-in between documents.
TEST(UnboundEngine, ReachingOneStopsTheProgramNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* engine;
        void (*reach)();
    };
    const Case cases[] = {
        {"raster edit context", [] { static_cast<void>(RasterEdit(REDIT_STATUS, nullptr)); }},
        {"selection fit", [] { BoundSelectionFit(); }},
        {"vectorizer run state", [] { r2vResetRunState(); }},
        {"conversion engine", [] { ConversionState(); }},
        {"conversion fill", [] { VectorizeScale(); }},
        {"raster display", [] { FreeRunRecord(); }},
        {"drag preview", [] { DragPreview(); }},
        {"recognition engine", [] { OcrRunState(); }},
        {"character recogniser", [] { GetOcrEngine(); }},
        {"trainable recogniser", [] {
             int id = 0;
             icrClose(&id);
         }},
        // A layer's own work goes through the bound raster edit context.
        {"raster edit context", [] {
             CRasterLayer layer;
             layer.CreateRaster(10, 10, 200, 200);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        EXPECT_DEATH(c.reach(), std::string(c.engine) + ": no engine is bound to this thread");
    }
    // With a document's engines bound the same calls go through.
    CDocEngines engines;
    const CDocEngineScope bound(engines);
    EXPECT_EQ(&ConversionState(), &engines.conversion.State());
    EXPECT_EQ(&BoundRasterDisplay(), &engines.display);
}

}  // namespace
