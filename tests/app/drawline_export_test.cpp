// The drawing the line tools made in a real window (drawline_xvfb_test.sh), opened again
// from its .rvx and exported to DXF: run only when VQ_DRAWLINE_RVX names the drawing.
// Prints each line as "LINE x1 y1 x2 y2" in the DXF's axes (y up from the sheet's bottom)
// for the script to compare with what an independent reader finds in the DXF.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/line.h"

namespace {

TEST(DrawnLines, ReopenAndExport) {
    const char* rvx = std::getenv("VQ_DRAWLINE_RVX");
    const char* dxf = std::getenv("VQ_DRAWLINE_DXF");
    if (!rvx || !*rvx || !dxf || !*dxf) GTEST_SKIP() << "VQ_DRAWLINE_RVX is not set";
    const std::filesystem::path layers = std::filesystem::path(dxf).parent_path() / "layers";
    std::filesystem::create_directories(layers);
    SetLayerWorkFolder(layers.string().c_str());
    {
        CQvelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(rvx));
        CDPoint size;
        doc.GetLayerSizeMm(&size);
        for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
            const CVecElement* e = doc.m_elements.GetAt(i);
            ASSERT_EQ(e->GetType(), kVecLine);
            const auto* l = static_cast<const CVecLine*>(e);
            std::printf("LINE %.6f %.6f %.6f %.6f\n", l->m_ptStart.x, size.y - l->m_ptStart.y,
                        l->m_ptEnd.x, size.y - l->m_ptEnd.y);
        }
        ASSERT_TRUE(doc.ExportDrawing(dxf));
    }
    SetLayerWorkFolder(nullptr);
}

}  // namespace
