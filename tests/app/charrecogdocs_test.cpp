// The drawing of the recognition tool's check in a real window (charrecog_xvfb_test.sh),
// made and read only when asked: VQ_CHARRECOG_DOCS names a folder whose "sheet.tif" (a
// scanned page of text) becomes the drawing "sheet.rvx", which the program then saves
// into; VQ_CHARRECOG_TEXTS names a saved drawing whose texts are listed (UTF-8, one line
// each) in "<drawing>.txt".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "doctexts.h"
#include "document/document.h"

namespace {

TEST(CharRecogDocuments, Write) {
    const char* folder = std::getenv("VQ_CHARRECOG_DOCS");
    if (!folder || !*folder) GTEST_SKIP() << "VQ_CHARRECOG_DOCS is not set";
    CQvelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument((std::string(folder) + "/sheet.tif").c_str()));
    ASSERT_GE(doc.m_nLayerCount, 1);
    ASSERT_TRUE(doc.SaveRvx((std::string(folder) + "/sheet.rvx").c_str()));
}

TEST(CharRecogDocuments, Texts) {
    const char* path = std::getenv("VQ_CHARRECOG_TEXTS");
    if (!path || !*path) GTEST_SKIP() << "VQ_CHARRECOG_TEXTS is not set";
    CQvelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    const std::string base = std::string(path).substr(0, std::string(path).rfind('.'));
    WriteTextList(doc, base + ".txt");
}

}  // namespace
