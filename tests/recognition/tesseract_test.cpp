// The Tesseract engine on generated pages. Each test recognises one small page: the
// Japanese model takes a moment to load.
#include <cmath>

#include "ocr_fixture.h"
#include "page_render.h"
#include "platform/cp932.h"
#include "rastkit/rastfile.h"
#include "recognition/ocrarea.h"
#include "recognition/userdic.h"

namespace {

using ocrtest::OcrTest;

class TesseractEngine : public OcrTest {
protected:
    void SetUp() override {
        OcrTest::SetUp();
        SetOcrBackendFactory(nullptr);
        if (TesseractDataFolder().empty()) GTEST_SKIP() << "no Japanese recognition data";
        Engine().LoadSettings();  // the defaults, as at start-up
    }
    // Writes the page as the work image and recognises it as a text command does.
    int Recognise(const QImage& img) {
        EXPECT_TRUE(page::WriteTiff(img, m_work.Path()));
        return OcrRecognizeWorkImage(Engine(), m_work.Path());
    }
    // The page as a layer's selection: the area around its ink (the text tool's square
    // form) written as the work image, recognised and placed back in page pixels.
    int RecogniseSelection(const QImage& img) {
        COcrWorkImage pageFile;
        EXPECT_TRUE(page::WriteTiff(img, pageFile.Path()));
        std::FILE* f = std::fopen(pageFile.Path().c_str(), "rb");
        if (!f) return 0;
        rastImage selection = rastImportImage(f, 0, 0, nullptr, nullptr);
        std::fclose(f);
        if (!selection) return 0;
        const std::vector<int> ink = page::InkBox(img);
        const double bounds[4] = {1.0 * ink[0], 1.0 * ink[1], ink[2] - 1.0, ink[3] - 1.0};
        const RECT area = OcrSelectionArea(bounds, img.width(), img.height(), true);
        const int written = OcrWriteWorkImage(selection, area, m_work.Path().c_str());
        rastFreeImage(selection);
        EXPECT_EQ(written, 1);
        EXPECT_GT(area.left, 0);
        Engine().SetImageOrigin(-area.left, -area.top);
        return OcrRecognizeWorkImage(Engine(), m_work.Path());
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        COcrResult& r = Engine().GetResult();
        for (int i = 0; i < r.GetLineCount(); ++i) {
            const char* t = r.GetLineText(i, nullptr);
            out.push_back(t ? t : "");
        }
        return out;
    }
    static std::string Cp932(const char* utf8) {
        std::string out;
        EXPECT_TRUE(vq::TryFromUtf8(utf8, out));
        return out;
    }
    std::string Shown() {
        std::string s;
        for (const auto& l : Lines()) s += "[" + vq::ToUtf8(l) + "]";
        return s;
    }

    COcrWorkImage m_work;
};

// The ink box of the first character of a text drawn alone, unturned.
std::vector<int> FirstCharBox(const page::Text& t, int w, int h, int px) {
    page::Text first = t;
    first.text = t.text.left(1);
    return page::InkBox(page::Render(w, h, {first}, px));
}

TEST_F(TesseractEngine, ReadsTwoHorizontalLinesInCp932) {
    const std::vector<page::Text> texts = {{QString::fromUtf8("東京都千代田区"), 60, 110},
                                           {QString::fromUtf8("図面番号 A-12"), 60, 200}};
    const QImage img = page::Render(700, 260, texts, 48);
    ASSERT_EQ(Recognise(img), 1) << "error " << Engine().LastError();
    EXPECT_EQ(Lines(), (std::vector<std::string>{Cp932("東京都千代田区"), Cp932("図面番号 A-12")}))
        << Shown();
    // With no turn and origin (0, 0) the corners are the boxes on the page.
    const std::vector<int> box = FirstCharBox(texts[0], 700, 260, 48);
    const OcrChar* c = Engine().GetResult().GetLineChars(0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->corners[0].x, box[0], 3);
    EXPECT_NEAR(c->corners[0].y, box[1], 3);
    EXPECT_NEAR(c->corners[2].x, box[2], 3);
    EXPECT_NEAR(c->corners[2].y, box[3], 3);
    OcrFinishRun(Engine(), false);
    EXPECT_FALSE(Engine().IsInitialised());
}

// The alphanumeric set keeps the space between words: a whitelist without it made the
// recogniser put an underscore where the gap was.
TEST_F(TesseractEngine, AlphanumericTextKeepsItsSpaces) {
    Engine().SetMode(kOcrModeAlnum);
    Engine().SetAlnumChars();
    const QImage img = page::Render(700, 160, {{QString::fromUtf8("SCALE 1:50"), 60, 100}}, 48);
    ASSERT_EQ(Recognise(img), 1) << "error " << Engine().LastError();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"SCALE 1:50"})) << Shown();
}

TEST_F(TesseractEngine, TurnedSelectionWithSkewPlacesCharactersOnThePage) {
    const int w = 700, h = 500;
    const std::vector<page::Text> texts = {{QString::fromUtf8("東京都千代田区"), 140, 230},
                                           {QString::fromUtf8("図面番号 A-12"), 140, 320}};
    const QImage img = page::Render(w, h, texts, 48, 30.0);
    Engine().SetSkewAngle(30.0);
    ASSERT_EQ(RecogniseSelection(img), 1) << "error " << Engine().LastError();
    EXPECT_EQ(Lines(), (std::vector<std::string>{Cp932("東京都千代田区"), Cp932("図面番号 A-12")}))
        << Shown();
    // The first character's ink box, turned with the page.
    const std::vector<int> box = FirstCharBox(texts[0], w, h, 48);
    const QTransform turn = page::PageTransform(w, h, 30.0);
    const QPointF corners[4] = {
        turn.map(QPointF(box[0], box[1])), turn.map(QPointF(box[0], box[3])),
        turn.map(QPointF(box[2], box[3])), turn.map(QPointF(box[2], box[1]))};
    const OcrChar* c = Engine().GetResult().GetLineChars(0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->angle, 30.0);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(c->corners[j].x, corners[j].x(), 3.0);
        EXPECT_NEAR(c->corners[j].y, corners[j].y(), 3.0);
    }
    OcrFinishRun(Engine(), false);
}

TEST_F(TesseractEngine, ReadsVerticalColumnsTopToBottomFromTheRight) {
    const QImage img = page::Render(260, 520,
                                    {{QString::fromUtf8("東京都千代田区"), 180, 40, true},
                                     {QString::fromUtf8("図面番号"), 80, 40, true}},
                                    48);
    Engine().Params().style = kOcrStyleVertical;
    ASSERT_EQ(Recognise(img), 1) << "error " << Engine().LastError();
    EXPECT_EQ(Lines(), (std::vector<std::string>{Cp932("東京都千代田区"), Cp932("図面番号")}))
        << Shown();
    const OcrLine* line = Engine().GetResult().GetLine(0);
    ASSERT_NE(line, nullptr);
    for (size_t i = 1; i < line->chars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(line->chars[i].corners[0].y, line->chars[i - 1].corners[1].y);
    }
    OcrFinishRun(Engine(), false);
}

TEST_F(TesseractEngine, BrokenUserDictionaryIsKeptAsideAndMadeAgain) {
    const std::string dic = OcrUserDicPath();
    ocrtest::WriteAll(dic, "not a dictionary");
    ASSERT_EQ(Engine().Init(), 1);
    EXPECT_EQ(Engine().PrepareUsrDic(dic.c_str(), 1), 1);
    EXPECT_EQ(ocrtest::ReadAll(dic + ".bak"), "not a dictionary");
    EXPECT_EQ(m_boxes.calls.size(), 1u);
    ASSERT_EQ(Engine().LoadUsrWrdDic(dic.c_str()), 1);
    EXPECT_EQ(Engine().AppendUsrWord("\x90\x7D\x96\xCA"), 1);
    Engine().UnloadUsrWrdDic();
    m_boxes.calls.clear();
    EXPECT_EQ(Engine().PrepareUsrDic(dic.c_str(), 1), 1);  // the new one passes the check
    EXPECT_TRUE(m_boxes.calls.empty());
    std::vector<std::string> words;
    ASSERT_TRUE(vq::ocr::ReadUserDic(dic, words));
    EXPECT_EQ(words, std::vector<std::string>{"\x90\x7D\x96\xCA"});
    Engine().End();
}

TEST_F(TesseractEngine, TheProgressHookCanStopARecognition) {
    const QImage img = page::Render(700, 260, {{QString::fromUtf8("東京都千代田区"), 60, 110}}, 48);
    std::vector<int> seen;
    SetOcrProgressHook([&](int percent) {
        seen.push_back(percent);
        return false;
    });
    EXPECT_EQ(Recognise(img), 0);
    EXPECT_EQ(Engine().LastError(), kOcrErrStopped);
    EXPECT_FALSE(seen.empty());
    EXPECT_FALSE(Engine().IsInitialised());
    EXPECT_EQ(Engine().GetResult().GetLineCount(), 0);
}

using TesseractSetup = OcrTest;

TEST_F(TesseractSetup, WithoutJapaneseDataTheEngineIsMissing) {
    SetOcrBackendFactory(nullptr);
    COcrWorkImage work;
    std::filesystem::create_directories(m_root + "tessdata");
    SetTesseractDataFolder(m_root + "tessdata");
    EXPECT_FALSE(IsOcrEngineInstalled());
    EXPECT_EQ(OcrRecognizeWorkImage(Engine(), work.Path()), 0);
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].text, "DEDERU.DLLがありません。");
    EXPECT_FALSE(Engine().IsInitialised());
}

}  // namespace
