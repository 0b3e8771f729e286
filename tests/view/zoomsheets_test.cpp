// The drawings of the window tests of zooming and resizing (zoomresize_xvfb_test.sh,
// windowsoak_xvfb_test.sh), written only when VQ_ZOOM_SHEETS names a folder: "a3.rvx",
// A3 landscape without margins, and "a4.rvx", A4 upright; each with a cross of lines
// corner to corner, so that a screenshot shows where the page lies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "document/document.h"
#include "elements/line.h"
#include "settings/settings.h"

namespace {

void WriteSheet(const std::string& path, int paper, int orientation) {
    CNewDocumentValues v;
    v.dpi = 200;
    v.paper = paper;
    v.orientation = orientation;
    CQvelDoc doc;
    ASSERT_TRUE(doc.InitNewDrawing(v));
    const double w = doc.m_sizePaper.cx, h = doc.m_sizePaper.cy;
    for (const auto& [a, b] : {std::pair{CDPoint(0, 0), CDPoint(w, h)},
                               std::pair{CDPoint(0, h), CDPoint(w, 0)}}) {
        auto* line = new CVecLine;
        line->m_ptStart = a;
        line->m_ptEnd = b;
        ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(line)), 0);
    }
    ASSERT_TRUE(doc.SaveRvx(path.c_str())) << path;
}

TEST(ZoomSheets, Write) {
    const char* folder = std::getenv("VQ_ZOOM_SHEETS");
    if (!folder || !*folder) GTEST_SKIP() << "VQ_ZOOM_SHEETS is not set";
    CAppSettingsScope settings;
    WriteSheet(std::string(folder) + "/a3.rvx", 2, 1);
    WriteSheet(std::string(folder) + "/a4.rvx", 1, 0);
}

}  // namespace
