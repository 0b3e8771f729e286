// The drawings of the text tool's check in a real window (texttool_xvfb_test.sh), run only
// when asked: VQ_TEXT_DOCS names a folder that receives an empty A4 drawing; VQ_TEXT_EXPORT
// names a saved drawing whose texts are listed (UTF-8, one line each, in "<drawing>.txt")
// and which is exported to "<drawing>.dxf".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "doctexts.h"
#include "document/document.h"

namespace {

TEST(TextDocuments, Write) {
    const char* folder = std::getenv("VQ_TEXT_DOCS");
    if (!folder || !*folder) GTEST_SKIP() << "VQ_TEXT_DOCS is not set";
    CNewDocumentValues a4;
    a4.dpi = 200;
    a4.paper = 1;
    a4.orientation = 0;
    for (double& m : a4.margins) m = 0;
    CQvelDoc doc;
    ASSERT_TRUE(doc.InitNewDrawing(a4));
    ASSERT_TRUE(doc.SaveRvx((std::string(folder) + "/blank.rvx").c_str()));
}

TEST(TextDocuments, Export) {
    const char* path = std::getenv("VQ_TEXT_EXPORT");
    if (!path || !*path) GTEST_SKIP() << "VQ_TEXT_EXPORT is not set";
    CQvelDoc doc;
    ASSERT_TRUE(doc.LoadRvx(path));
    const std::string base = std::string(path).substr(0, std::string(path).rfind('.'));
    WriteTextList(doc, base + ".txt");
    ASSERT_TRUE(doc.ExportDrawing((base + ".dxf").c_str()));
}

}  // namespace
