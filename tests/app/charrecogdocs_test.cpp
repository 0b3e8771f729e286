// The drawing of the recognition tool's check in a real window (charrecog_xvfb_test.sh),
// made only when asked: VQ_CHARRECOG_DOCS names a folder whose "sheet.tif" (a scanned
// page of text) becomes the drawing "sheet.rvx", which the program then saves into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace
