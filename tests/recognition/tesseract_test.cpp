// The Tesseract engine on generated pages. Each test recognises one small page: the
// Japanese model takes a moment to load.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "drawing_render.h"
#include "ocr_fixture.h"
#include "page_render.h"
#include "platform/cp932.h"
#include "platform/filereplace.h"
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

// The Japanese mode reads the Latin letters, digits and symbols of a Japanese drawing as
// well as its Japanese text, each line on its own.
TEST_F(TesseractEngine, TheJapaneseModeReadsLatinAndMixedLines) {
    const char* lines[] = {"1 = Grid Triode (gt)", "Anode 250V", "配管は SGP 50A とする",
                           "Heater 6.3V 1.5A"};
    std::vector<page::Text> texts;
    for (int i = 0; i < 4; ++i) texts.push_back({QString::fromUtf8(lines[i]), 40, 70.0 + 70 * i});
    const QImage img = page::Render(760, 340, texts, 40);
    ASSERT_EQ(Engine().GetMode(), kOcrModeJapanese);
    ASSERT_EQ(Recognise(img), 1) << "error " << Engine().LastError();
    const std::vector<std::string> read = Lines();
    ASSERT_EQ(read.size(), 4u) << Shown();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(page::Cp932Chars(ToFullWidth(read[i].c_str()).str()),
                  page::Cp932Chars(ToFullWidth(Cp932(lines[i]).c_str()).str()))
            << Shown();
    }
    OcrFinishRun(Engine(), false);
}

// Short Japanese words, labels with their values and dimension values, each a line of its
// own in the Japanese mode at the sizes drawings use. A short word handed to the
// recogniser with a wide blank margin came back in Latin letters ("尺度" as "RE", "改訂 C" as
// "thal C"); the diameter sign, which no model holds, came back as a kana ("φ25" as
// "の 25").
TEST_F(TesseractEngine, ShortWordsAndDimensionValuesReadAsDrawn) {
    struct Case {
        const char* text;
        int px;
    };
    const Case cases[] = {
        {"尺度", 40},     {"改訂 C", 40},   {"検図 佐藤", 40}, {"品名", 36},
        {"備考", 44},     {"縮尺 1:2", 40}, {"φ25", 38},       {"R15", 38},
        {"部品番号", 32}, {"SS400", 40},    {"A-12", 40},      {"MW", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QImage img = page::Render(600, 160, {{QString::fromUtf8(c.text), 60, 100}}, c.px);
        ASSERT_EQ(Recognise(img), 1) << "error " << Engine().LastError();
        const std::vector<std::string> read = Lines();
        ASSERT_EQ(read.size(), 1u) << Shown();
        EXPECT_EQ(page::Cp932Chars(ToFullWidth(read[0].c_str()).str()),
                  page::Cp932Chars(ToFullWidth(Cp932(c.text).c_str()).str()))
            << Shown();
        OcrFinishRun(Engine(), false);
    }
}

// Characters that touch one another: every character gets a box, the boxes follow one
// another within the ink, and together they span the line's ink from end to end, so that
// the review's frame takes in the last character.
TEST_F(TesseractEngine, TouchingCharactersGetBoxesSpanningTheirInk) {
    QImage img(700, 160, QImage::Format_Grayscale8);
    img.fill(255);
    {
        QPainter p(&img);
        QFont font = page::GothicFont(40);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -4);  // the letters run together
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(60, 100), QString::fromUtf8("WMW NWM"));
    }
    const std::vector<int> ink = page::InkBox(img);
    ASSERT_EQ(Recognise(img), 1) << "error " << Engine().LastError();
    const OcrLine* line = Engine().GetResult().GetLine(0);
    ASSERT_NE(line, nullptr) << Shown();
    ASSERT_GE(line->chars.size(), 4u) << Shown();
    double last = -1e9;
    for (const OcrChar& c : line->chars) {
        EXPECT_GE(c.corners[0].x, ink[0] - 1) << Shown();
        EXPECT_LE(c.corners[2].x, ink[2] + 1) << Shown();
        EXPECT_GE(c.corners[0].x, last - 1) << Shown();
        EXPECT_GT(c.corners[2].x, c.corners[0].x) << Shown();
        last = c.corners[2].x;
    }
    OcrLinePlace place;
    ASSERT_TRUE(GetOcrLinePlace(*line, &place));
    EXPECT_NEAR(place.box[0], ink[0], 2) << Shown();
    EXPECT_NEAR(place.box[2], ink[2], 2) << Shown();
    OcrFinishRun(Engine(), false);
}

// A title block with its rules, specks and a pin number beside a symbol: each text comes
// back as a line of its own, centred where it was drawn, and nothing else is read.
TEST_F(TesseractEngine, EachTextOfADrawingIsALineWhereItWasDrawn) {
    drawing::Sheet s(1000, 330, QTransform());
    s.Pen(5);
    s.Rect(20, 20, 700, 240);
    s.Pen(3);
    s.Line(20, 100, 720, 100);
    s.Line(20, 180, 720, 180);
    s.Line(240, 100, 240, 260);
    s.TextAt("株式会社 東洋設計", 370, 60, 44);
    s.TextAt("図面番号", 130, 140, 40);
    s.TextFrom("A-1234-05", 270, 140, 40);
    s.TextAt("尺度", 130, 220, 40);
    s.TextFrom("1:50", 270, 220, 40);
    s.Circle(860, 160, 70);
    s.Line(860, 230, 860, 320);
    s.TextAt("3", 895, 280, 36);
    drawing::Drawing d = s.Finish();
    std::mt19937 rng(5);
    drawing::Degrade(d.image, rng);
    ASSERT_EQ(Recognise(d.image), 1) << "error " << Engine().LastError();
    std::vector<drawing::ReadLine> read;
    COcrResult& r = Engine().GetResult();
    for (int i = 0; i < r.GetLineCount(); ++i) {
        const OcrLine* line = r.GetLine(i);
        double l = 1e9, t = 1e9, rr = -1e9, b = -1e9;
        for (const OcrChar& c : line->chars)
            for (const OcrPoint& p : c.corners) {
                l = std::min(l, p.x);
                rr = std::max(rr, p.x);
                t = std::min(t, p.y);
                b = std::max(b, p.y);
            }
        read.push_back({line->text, vq::ToUtf8(line->text), (l + rr) / 2, (t + b) / 2});
    }
    const drawing::Score score = drawing::Compare(
        d.texts, read, [](const std::string& t) { return ToFullWidth(t.c_str()).str(); },
        [](const std::string& t) { return vq::FromUtf8(t).str(); });
    EXPECT_EQ(score.located, score.texts) << score.misses << Shown();
    EXPECT_GE(score.exact, score.texts - 1) << score.misses << Shown();
    EXPECT_EQ(read.size(), d.texts.size()) << Shown();
    OcrFinishRun(Engine(), false);
}

// A title block on a worn page turned a little: the short kanji labels come back as drawn,
// not as the Latin letters the English model makes of them, and the Latin values beside
// them stay Latin.
TEST_F(TesseractEngine, ShortKanjiWordsOfAWornTurnedPageReadAsDrawn) {
    const drawing::Drawing d = drawing::WornTitleBlock();
    ASSERT_EQ(Recognise(d.image), 1) << "error " << Engine().LastError();
    std::vector<std::string> read;
    for (const std::string& line : Lines()) read.push_back(ToFullWidth(line.c_str()).str());
    for (const char* text : {"尺度", "図面番号", "日付", "A-12", "1:50"})
        EXPECT_NE(std::find(read.begin(), read.end(), ToFullWidth(Cp932(text).c_str()).str()),
                  read.end())
            << text << Shown();
    OcrFinishRun(Engine(), false);
}

// The character kinds narrow what the recogniser may answer.
TEST_F(TesseractEngine, TheCharacterKindsNarrowTheAnswers) {
    const QImage img =
        page::Render(700, 160, {{QString::fromUtf8("寸法 1200 A-12"), 40, 100}}, 44);
    Engine().Params().charKinds = 4;  // numbers only
    ASSERT_TRUE(page::WriteTiff(img, m_work.Path()));
    ASSERT_EQ(Engine().Init(), 1);
    ASSERT_EQ(Engine().LoadImage(m_work.Path().c_str(), 1), 1);
    Engine().SetRegion(0, 0, 65535, 65535);
    ASSERT_EQ(Engine().Recog(), 1);
    ASSERT_EQ(Engine().GetRecogResult(), 1);
    const std::vector<std::string> read = Lines();
    ASSERT_FALSE(read.empty());
    for (const std::string& line : read)
        for (const char c : line) EXPECT_TRUE(c == ' ' || (c >= '0' && c <= '9')) << Shown();
    std::string digits;
    for (const std::string& line : read)
        for (const char c : line)
            if (c != ' ') digits += c;
    EXPECT_NE(digits.find("1200"), std::string::npos) << Shown();
    Engine().End();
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

// The dictionary cannot be written: the disk is full (the file layer's hook fails as a full
// disk does), or its folder is gone, a file in its place. The user is told the dictionary,
// the reason and the words, and the dictionary keeps the words it had.
TEST_F(TesseractEngine, AWordTheDictionaryCannotTakeIsToldWithTheReason) {
    const std::string dic = OcrUserDicPath();
    const std::string folder = std::filesystem::path(dic).parent_path();
    enum Fault { kDiskFull, kFolderIsAFile };
    const struct {
        Fault fault;
        const char* reason;
    } cases[] = {{kDiskFull, "空き容量が足りません"}, {kFolderIsAFile, "フォルダが見つかりません"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::filesystem::remove_all(folder);
        m_boxes.calls.clear();
        ASSERT_EQ(Engine().Init(), 1);
        ASSERT_EQ(Engine().PrepareUsrDic(dic.c_str(), 1), 1);
        ASSERT_EQ(Engine().LoadUsrWrdDic(dic.c_str()), 1);
        ASSERT_EQ(Engine().AppendUsrWord("\x90\x7D\x96\xCA"), 1);  // 図面
        if (c.fault == kDiskFull) {
            SetReplaceFileHook([](const char*, const char*) {
                errno = ENOSPC;
                return FALSE;
            });
        } else {
            std::filesystem::rename(folder, folder + ".moved");
            ocrtest::WriteAll(folder, "");
        }
        COcrResult result;
        ASSERT_EQ(result.AddLine(), 1);
        const OcrEngineRecord ch = MakeOcrRecord(0x90A1, 0, 0, 10, 20);
        ASSERT_TRUE(result.AddChar(0, &ch));
        int length = 0;
        ASSERT_TRUE(result.SetLineText(0, &length, "\x90\xA1\x96\x40", nullptr));  // 寸法
        result.SetLearn(0, 1);
        EXPECT_EQ(Engine().AppendResultWords(result), 0);
        SetReplaceFileHook(nullptr);
        ASSERT_EQ(m_boxes.calls.size(), 1u);
        EXPECT_EQ(m_boxes.calls[0].text, "ユーザー辞書 " + dic + " に書き込めないため (" +
                                             c.reason + ")、次の単語は登録されていません:\n寸法");
        Engine().UnloadUsrWrdDic();
        Engine().End();
        if (c.fault == kFolderIsAFile) {
            std::filesystem::remove(folder);
            std::filesystem::rename(folder + ".moved", folder);
        }
        std::vector<std::string> words;
        ASSERT_TRUE(vq::ocr::ReadUserDic(dic, words));
        EXPECT_EQ(words, std::vector<std::string>{"\x90\x7D\x96\xCA"});
    }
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
    // The data folder named by the environment, as a user would name it: one without the
    // Japanese data.
    const char* before = std::getenv("TESSDATA_PREFIX");
    const std::string saved = before ? before : "";
    setenv("TESSDATA_PREFIX", (m_root + "tessdata").c_str(), 1);
    EXPECT_FALSE(IsOcrEngineInstalled());
    EXPECT_EQ(OcrRecognizeWorkImage(Engine(), work.Path()), 0);
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].text, "DEDERU.DLLがありません。");
    EXPECT_FALSE(Engine().IsInitialised());
    if (before)
        setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    else
        unsetenv("TESSDATA_PREFIX");
}

}  // namespace
