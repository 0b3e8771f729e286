// The drawings of the recognition tool's checks in a real window (charrecog_xvfb_test.sh,
// titleblock_xvfb_test.sh), made and read only when asked: VQ_CHARRECOG_DOCS names a
// folder whose "sheet.tif" (a scanned page of text) becomes the drawing "sheet.rvx", which
// the program then saves into; VQ_CHARRECOG_TEXTS names a saved drawing whose texts are
// listed (UTF-8, one line each) in "<drawing>.txt", and where they stand in
// "<drawing>.placed"; VQ_TITLEBLOCK_DOCS names a folder that receives a degraded title
// block as "sheet.tif" with its texts in "drawn.txt" and its ink box in "frame.txt".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "doctexts.h"
#include "document/document.h"
#include "elements/text.h"
#include "platform/cp932.h"
#include "recognition/drawing_render.h"

namespace {

// The worn, turned title block, written for the recognition window test.
TEST(CharRecogDocuments, TitleBlock) {
    const char* folder = std::getenv("VQ_TITLEBLOCK_DOCS");
    if (!folder || !*folder) GTEST_SKIP() << "VQ_TITLEBLOCK_DOCS is not set";
    const drawing::Drawing d = drawing::WornTitleBlock();
    ASSERT_TRUE(page::WriteTiff(d.image, std::string(folder) + "/sheet.tif"));
    std::ofstream drawn(std::string(folder) + "/drawn.txt", std::ios::binary);
    for (const drawing::DrawnText& t : d.texts)
        drawn << t.text << "\t" << t.cx << "\t" << t.cy << "\t" << t.height << "\n";
    const std::vector<int> box = page::InkBox(d.image);
    std::ofstream(std::string(folder) + "/frame.txt")
        << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << "\n";
}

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
    // Each text's block in raster pixels: its centre and its character height.
    std::ofstream placed(base + ".placed", std::ios::binary);
    const double dx = doc.m_dDotsPerMmX, dy = doc.m_dDotsPerMmY;
    for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
        const CVecElement* e = doc.m_elements.GetAt(i);
        if (e->GetType() != kVecText) continue;
        const auto* t = static_cast<const CVecText*>(e);
        // Up the page from the block's foot is across the direction, to its left as seen.
        const CDPoint d = t->m_ptDir, up(d.y, -d.x);
        const double cx = t->m_ptPos.x + d.x * t->m_dWidth / 2 + up.x * t->m_dHeight / 2;
        const double cy = t->m_ptPos.y + d.y * t->m_dWidth / 2 + up.y * t->m_dHeight / 2;
        placed << vq::ToUtf8(t->m_strText.str()) << "\t" << cx * dx << "\t" << cy * dy << "\t"
               << t->m_dHeight * dy << "\n";
    }
}

}  // namespace
