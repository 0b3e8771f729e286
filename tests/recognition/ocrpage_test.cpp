// A page of printed Japanese and Latin strings, drawn with the IPA Gothic font into a
// drawing's raster, recognised by the text command with the real engine and the default
// settings: the strings become text elements that read as drawn and lie where the ink
// was, and the engine starts no helper threads to do it.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "document/docengines.h"
#include "document/dococr.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/text.h"
#include "ocr_fixture.h"
#include "page_render.h"
#include "platform/cp932.h"
#include "platform/dc.h"
#include "platform/qt/qtdc.h"

namespace {

constexpr double kDpi = 200.0;
constexpr double kDpmm = kDpi / 25.4;

CQvelDoc* g_doc = nullptr;
CQvelDoc* ActiveForTest() { return g_doc; }

// The process's threads, less the idle workers of Qt's thread pool: drawing the page starts
// some, and they end by themselves after 30 s unused, which a run on a loaded machine can
// outlast.
int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            n += name != "Thread (pooled)";
        }
        closedir(d);
    }
    return n;
}

// The fonts measured and drawn as the program does, while it lives.
struct QtTextEngineScope {
    CTextEngine* before = SetTextEngine(nullptr);
    QtTextEngineScope() { InstallQtTextEngine(); }
    ~QtTextEngineScope() { SetTextEngine(before); }
};

class OcrPage : public ocrtest::OcrTest {
protected:
    void SetUp() override {
        OcrTest::SetUp();
        SetOcrBackendFactory(nullptr);
        if (TesseractDataFolder().empty()) GTEST_SKIP() << "no Japanese recognition data";
        Engine().LoadSettings();
        OcrUi().external = 1;
        m_commandUi.Ui().activeDocument = ActiveForTest;
        SetLayerWorkFolder(m_root.c_str());
        g_doc = &m_doc;
    }
    void TearDown() override {
        g_doc = nullptr;
        SetLayerWorkFolder(nullptr);
        OcrTest::TearDown();
    }
    // The page as the drawing's only layer, all of it selected.
    void Load(const QImage& img) {
        m_doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
        m_doc.m_nLayerCount = 1;
        m_doc.m_nActiveLayer = 0;
        m_doc.m_dDpiX = m_doc.m_dDpiY = kDpi;
        m_doc.UpdateDotsPerMm();
        CRasterLayer& layer = m_doc.m_pLayers[0];
        ASSERT_EQ(layer.CreateRaster(img.width(), img.height(), kDpi, kDpi), 1);
        for (int y = 0; y < img.height(); ++y) {
            const uchar* row = img.constScanLine(y);
            for (int x = 0; x < img.width();) {
                if (row[x] >= 128) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < img.width() && row[x] < 128) ++x;
                PutSpanTPicture(layer.m_hRaster, y, start, x - 1, 1);
            }
        }
        layer.m_bRasterBlank = 0;
        ASSERT_EQ(layer.SelectAll(0, TRUE), 1);
        layer.UpdateSelectionFlag();
        ASSERT_TRUE(layer.HasSelection());
    }
    std::vector<CVecText*> Texts() {
        std::vector<CVecText*> out;
        for (int i = 0; i < m_doc.m_elements.GetCount(); ++i)
            if (m_doc.m_elements.GetAt(i)->GetType() == kVecText)
                out.push_back(static_cast<CVecText*>(m_doc.m_elements.GetAt(i)));
        return out;
    }

    // The texts from the top of the page down.
    std::vector<CVecText*> TextsDownThePage() {
        std::vector<CVecText*> texts = Texts();
        std::sort(texts.begin(), texts.end(),
                  [](const CVecText* a, const CVecText* b) { return a->m_ptPos.y < b->m_ptPos.y; });
        return texts;
    }

    CCommandUiScope m_commandUi;
    CQvelDoc m_doc;
    CDocEngineScope m_docBound{m_doc};
    COcrHooksScope m_hooks;
};

TEST_F(OcrPage, PrintedJapaneseAndLatinStringsBecomeTextElementsWhereTheInkWas) {
    const int w = 1500, h = 900, px = 40;
    const std::vector<page::Text> drawn = {
        {QString::fromUtf8("図面番号 A-12"), 120, 150},
        {QString::fromUtf8("東京都千代田区"), 120, 290},
        {QString::fromUtf8("配管系統図 Rev.5"), 120, 430},
        {QString::fromUtf8("縮尺 1/100 給水管"), 120, 570},
        {QString::fromUtf8("Drawing No. B-204"), 120, 710},
    };
    const QImage img = page::Render(w, h, drawn, px);
    Load(img);
    const int threads = ThreadCount();

    m_doc.OnVectorizeText();

    // No helper thread was started, so none could spin against other work.
    EXPECT_EQ(ThreadCount(), threads);
    const std::vector<CVecText*> texts = TextsDownThePage();
    ASSERT_EQ(texts.size(), drawn.size());
    int wrong = 0, total = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const CVecText& t = *texts[i];
        SCOPED_TRACE(vq::ToUtf8(t.m_strText.c_str()));
        std::string drawnCp932;
        ASSERT_TRUE(vq::TryFromUtf8(drawn[i].text.toStdString(), drawnCp932));
        const std::vector<int> want = page::Cp932Chars(drawnCp932);
        wrong += static_cast<int>(page::EditDistance(want, page::Cp932Chars(t.m_strText.c_str())));
        total += static_cast<int>(want.size());

        // The element's block in page pixels (horizontal, anchored at its foot) against the
        // ink of the string drawn alone: they share at least half of the smaller one.
        EXPECT_NEAR(t.m_ptDir.x, 1.0, 1e-9);
        const double l = t.m_ptPos.x * kDpmm, r = (t.m_ptPos.x + t.m_dWidth) * kDpmm;
        const double b = t.m_ptPos.y * kDpmm, top = (t.m_ptPos.y - t.m_dHeight) * kDpmm;
        const std::vector<int> ink = page::InkBox(page::Render(w, h, {drawn[i]}, px));
        const double iw = std::min<double>(r, ink[2]) - std::max<double>(l, ink[0]);
        const double ih = std::min<double>(b, ink[3]) - std::max<double>(top, ink[1]);
        ASSERT_GT(iw, 0);
        ASSERT_GT(ih, 0);
        const double smaller =
            std::min((r - l) * (b - top), 1.0 * (ink[2] - ink[0]) * (ink[3] - ink[1]));
        EXPECT_GT(iw * ih, 0.5 * smaller)
            << "block " << l << "," << top << "-" << r << "," << b << " ink " << ink[0] << ","
            << ink[1] << "-" << ink[2] << "," << ink[3];
        // As wide as the string was drawn, Latin strings as well as Japanese ones.
        const double inkWidth = ink[2] - ink[0];
        EXPECT_GT(r - l, 0.85 * inkWidth) << "element " << r - l << " ink " << inkWidth;
        EXPECT_LT(r - l, 1.2 * inkWidth) << "element " << r - l << " ink " << inkWidth;
    }
    EXPECT_LE(wrong * 10, total) << wrong << " of " << total << " characters misread";
    // One undo step takes the page back.
    ASSERT_TRUE(m_doc.m_undo.Undo());
    EXPECT_TRUE(Texts().empty());
}

// A Latin line in capitals has no ink below its foot or above its capitals, so its ink is
// only as high as a capital; its element is still as wide as the ink, drawn and measured
// through the fonts as the program draws it.
TEST_F(OcrPage, LinesInCapitalsComeOutAsWideAsTheirInk) {
    QtTextEngineScope engine;
    const int w = 1500, h = 600, px = 40;
    const std::vector<page::Text> drawn = {
        {QStringLiteral("PUMP ROOM B-12"), 120, 150},
        {QStringLiteral("DWG NO. 4501"), 120, 290},
        {QStringLiteral("TOKYO STATION"), 120, 430},
    };
    Load(page::Render(w, h, drawn, px));

    m_doc.OnVectorizeText();

    const std::vector<CVecText*> texts = TextsDownThePage();
    ASSERT_EQ(texts.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const CVecText& t = *texts[i];
        SCOPED_TRACE(vq::ToUtf8(t.m_strText.c_str()));
        const std::vector<int> want = page::Cp932Chars(drawn[i].text.toStdString());
        EXPECT_LE(page::EditDistance(want, page::Cp932Chars(t.m_strText.c_str())), 1u);
        const std::vector<int> ink = page::InkBox(page::Render(w, h, {drawn[i]}, px));
        const double inkWidth = ink[2] - ink[0];
        const double width = t.m_dWidth * kDpmm;
        EXPECT_GT(width, 0.85 * inkWidth) << "element " << width << " ink " << inkWidth;
        EXPECT_LT(width, 1.2 * inkWidth) << "element " << width << " ink " << inkWidth;
        // The block stands on the ink's foot, give or take the font's descent.
        const double foot = t.m_ptPos.y * kDpmm, height = t.m_dHeight * kDpmm;
        EXPECT_GT(foot, ink[3] - 0.05 * height);
        EXPECT_LT(foot, ink[3] + 0.3 * height);
    }
}

// A label with its value on one line, as title blocks carry them ("図面番号 A-12"): the
// element covers the string as it was drawn, as high as its font and as wide as its ink,
// so that its Latin part stands over the drawn one rather than short of it; and the lines
// of capitals and digits beside it, a speck on one of them, are as high as their font.
TEST_F(OcrPage, ALabelAndItsValueStandOverTheirInkAtTheirSize) {
    QtTextEngineScope engine;
    const int w = 1200, h = 500, px = 40;
    const std::vector<page::Text> drawn = {
        {QString::fromUtf8("図面番号 A-12"), 120, 150},
        {QStringLiteral("SCALE 1:50"), 120, 290},
        {QStringLiteral("2024.03.15"), 120, 430},
    };
    QImage img = page::Render(w, h, drawn, px);
    // A speck just under the "2" of the date, joining that character's ink.
    for (int y = 434; y < 437; ++y)
        for (int x = 130; x < 133; ++x) img.setPixel(x, y, 0);
    Load(img);

    m_doc.OnVectorizeText();

    const std::vector<CVecText*> texts = TextsDownThePage();
    ASSERT_EQ(texts.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const CVecText& t = *texts[i];
        SCOPED_TRACE(vq::ToUtf8(t.m_strText.c_str()));
        const std::vector<int> ink = page::InkBox(page::Render(w, h, {drawn[i]}, px));
        const double inkWidth = ink[2] - ink[0];
        const double left = t.m_ptPos.x * kDpmm, width = t.m_dWidth * kDpmm;
        const double height = t.m_dHeight * kDpmm;
        EXPECT_NEAR(height, px, 0.1 * px);
        EXPECT_NEAR(left, ink[0], 0.15 * px);
        EXPECT_GT(width, 0.93 * inkWidth) << "element " << width << " ink " << inkWidth;
        EXPECT_LT(width, 1.1 * inkWidth) << "element " << width << " ink " << inkWidth;
    }
}

}  // namespace
