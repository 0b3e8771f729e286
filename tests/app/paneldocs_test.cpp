// Documents for the object panel's check in a real window (objpanel_xvfb_test.sh): written
// only when VQ_PANEL_DOCS names a folder, one drawing per page shown: guidelines, one
// polyline, texts and fills.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "document/document.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "support/putelement.h"

namespace {

// A generator in the form of a test: it checks that the drawings can be made and saved, and leaves
// what they look like to whoever opens them.
TEST(PanelDocuments, Write) {
    const char* folder = std::getenv("VQ_PANEL_DOCS");
    // An empty value counts as unset; otherwise the files would go to the root folder.
    if (!folder || !*folder) GTEST_SKIP() << "VQ_PANEL_DOCS is not set";
    CNewDocumentValues a4;
    a4.dpi = 200;
    a4.paper = 1;
    a4.orientation = 0;
    for (double& m : a4.margins) m = 0;
    // Each call starts from a fresh document, so the drawings don't mix. A failing ASSERT leaves
    // this function alone, and the calls after it still write their files.
    auto write = [&](const char* name, auto fill) {
        CQvelDoc doc;
        ASSERT_TRUE(doc.InitNewDrawing(a4));
        fill(doc);
        ASSERT_TRUE(doc.SaveRvx((std::string(folder) + "/" + name).c_str()));
    };
    write("guides.rvx", [](CQvelDoc& doc) {
        // Both lines run from 0 to 210, the full width of an upright A4 sheet in millimetres.
        for (const double y : {60.0, 120.0}) {
            auto* g = new CVecCLine;
            g->m_ptStart = CDPoint(0, y);
            g->m_ptEnd = CDPoint(210, y);
            Put(doc.m_elements, g);
        }
    });
    write("poly.rvx", [](CQvelDoc& doc) {
        auto* p = new CVecPolyline;
        // Five different corners; the first isn't repeated at the end. The 120.25 gives the panel
        // a fraction to show.
        for (const CDPoint& q : {CDPoint(20, 20), CDPoint(120.25, 20), CDPoint(120.25, 90),
                                 CDPoint(60, 140), CDPoint(20, 90)})
            p->AddVertex(q.x, q.y, TRUE);
        Put(doc.m_elements, p);
    });
    write("text.rvx", [](CQvelDoc& doc) {
        auto* t = new CVecText;
        t->m_strText = TextToInternal("Varnelquist\r\n2026");
        t->m_dHeight = 8;
        t->m_dWidth = 60;
        t->m_ptPos = CDPoint(30, 100);
        // The direction (1, 0) sets the text along the x axis.
        t->m_ptDir = CDPoint(1, 0);
        Put(doc.m_elements, t);
    });
    write("fill.rvx", [](CQvelDoc& doc) {
        auto* f = new CVecFill;
        auto* edge = new CFillEdge;
        // Unlike the polyline, this outline repeats its first point to close the 100 x 80 mm
        // rectangle.
        for (const CDPoint& q : {CDPoint(30, 30), CDPoint(130, 30), CDPoint(130, 110),
                                 CDPoint(30, 110), CDPoint(30, 30)})
            edge->AddPoint(q.x, q.y);
        edge->SetKind(12);
        f->AddEdge(edge);
        Put(doc.m_elements, f);
    });
}

}  // namespace
