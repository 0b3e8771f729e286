// The adapter over the scripted engine: skew steps, the result call, the calling order
// of a run, the user dictionary, learning and re-recognition.
#include <vector>

#include "ocr_fixture.h"

namespace {

using ocrtest::OcrTest;
using ocrtest::ReadAll;
using ocrtest::WriteAll;

using OcrEngineFake = OcrTest;

// SkewImage passes the engine the opposite turn, cut to whole degrees and split into calls of at
// most 45. 200 is first brought to -160, and turning that back takes 45 + 45 + 45 + 25 = 160;
// -30.7 gives a single 30. An exact 0 uses the stored angle, so a stored 100 gives -45, -45, -10.
TEST_F(OcrEngineFake, SkewStepsTurnBackInWholeDegrees) {
    const struct {
        double stored, passed;
        std::vector<double> steps;
        int result;
    } cases[] = {
        {0, 200, {45, 45, 45, 25}, 1},  // 200 is -160
        {0, -30.7, {30}, 1},
        {0, 0.6, {}, 1},               // below a degree: no call
        {0, 0, {0.0}, 1},              // nothing to turn: one call with 0
        {100, 0, {-45, -45, -10}, 1},  // 0 takes the stored angle
        {0, -100, {45, 45, 10}, 1},
        {0, 180, {45, 45, 45, 45}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passed);
        // Each case binds an adapter of its own over the fixture's, so no angle stored in one case
        // carries into the next; Engine() returns it until the loop body ends.
        COcrEngine fresh;
        const COcrEngineScope bound(fresh);
        m_fake->skewSteps.clear();
        Engine().SetSkewAngle(c.stored);
        ASSERT_EQ(Engine().Init(), 1);
        EXPECT_EQ(Engine().SkewImage(c.passed), c.result);
        EXPECT_EQ(m_fake->skewSteps, c.steps);
    }
    // The last step's answer is the result.
    m_fake->answers["SkewImage"] = {1, 0};
    EXPECT_EQ(Engine().SkewImage(-60), 0);
}

// A record's code decides what it does: 0x0D0A and a tab both end the current line, and 0 ends the
// block, so the E after it is not read.
TEST_F(OcrEngineFake, ResultSplitsAtLineBreaksAndTabsAndStopsAtTheEnd) {
    std::vector<OcrEngineRecord> block = {
        MakeOcrRecord('A', 0, 0, 10, 20),   MakeOcrRecord('B', 10, 0, 20, 20),
        MakeOcrRecord(0x0D0A, 0, 0, 0, 0),  MakeOcrRecord('C', 0, 40, 10, 60),
        MakeOcrRecord(0x0009, 0, 0, 0, 0),  MakeOcrRecord(0x0D0A, 0, 0, 0, 0),
        MakeOcrRecord('D', 30, 40, 40, 60), MakeOcrRecord(0, 0, 0, 0, 0),
        MakeOcrRecord('E', 0, 0, 1, 1)};
    m_fake->results.push_back(block);
    m_fake->results.push_back({MakeOcrRecord(0, 0, 0, 0, 0), MakeOcrRecord('Z', 0, 0, 1, 1)});
    ASSERT_EQ(Engine().Init(), 1);
    Engine().SetImageOrigin(-100, -50);
    ASSERT_EQ(Engine().GetRecogResult(), 1);
    COcrResult& r = Engine().GetResult();
    // The empty line between the tab and the break is gone.
    ASSERT_EQ(r.GetLineCount(), 3);
    EXPECT_STREQ(r.GetLineText(0, nullptr), "AB");
    EXPECT_STREQ(r.GetLineText(1, nullptr), "C");
    EXPECT_STREQ(r.GetLineText(2, nullptr), "D");
    // The origin is subtracted from the engine's coordinates: 30 - (-100) = 130 and 40 - (-50) =
    // 90.
    EXPECT_DOUBLE_EQ(r.GetLineChars(2, 0)->corners[0].x, 130.0);
    EXPECT_DOUBLE_EQ(r.GetLineChars(2, 0)->corners[0].y, 90.0);
    // A block that starts with the end code: no line, still a result.
    ASSERT_EQ(Engine().GetRecogResult(), 1);
    EXPECT_EQ(r.GetLineCount(), 0);
    // No block: 0, and the previous result stays.
    EXPECT_EQ(Engine().GetRecogResult(), 0);
    EXPECT_EQ(r.GetLineCount(), 0);
}

TEST_F(OcrEngineFake, OneRunFollowsTheCallingOrder) {
    m_fake->results.push_back(OcrFakeLines({"AB"}));
    Engine().SetSkewAngle(10);
    Engine().SetMode(kOcrModeAlnum);
    ASSERT_EQ(OcrRecognizeWorkImage(Engine(), "/tmp/work.tif"), 1);
    EXPECT_EQ(Engine().GetCharKind(), 2);
    EXPECT_EQ(Engine().Params().charKinds, 7);
    EXPECT_EQ(m_fake->lastParams.regionRight, 65535);
    EXPECT_EQ(m_fake->lastParams.regionBottom, 65535);
    OcrFinishRun(Engine(), true);
    const std::string dic = OcrUserDicPath();
    // The order matters: the dictionary is loaded before recognition and stays loaded until the
    // words are appended; the image is freed while the engine is still open, the result only after
    // End. The test's folders start without a dictionary, so one is created before it is loaded.
    // AB is learned as two-byte full-width letters.
    const std::vector<std::string> expected = {"Init",
                                               "CreateUsrDic " + dic,
                                               "LoadUsrWrdDic " + dic,
                                               "LoadImage /tmp/work.tif 1",
                                               "SkewImage -10",
                                               "Recog",
                                               "GetResult",
                                               "AppendUsrWord \x82\x60\x82\x61",
                                               "UnloadUsrWrdDic",
                                               "FreeImage",
                                               "End",
                                               "FreeResult"};
    EXPECT_EQ(m_fake->calls, expected);
    EXPECT_FALSE(Engine().IsInitialised());
}

// OcrFinishRun is not called here: a run that fails has to free the image and close the engine by
// itself, whichever step fails, even when LoadUsrWrdDic gives up before an image is loaded.
TEST_F(OcrEngineFake, AFailedStepEndsTheRun) {
    for (const char* step : {"LoadUsrWrdDic", "LoadImage", "SkewImage", "Recog", "GetResult"}) {
        SCOPED_TRACE(step);
        COcrEngine fresh;
        const COcrEngineScope bound(fresh);
        m_fake->calls.clear();
        m_fake->answers[step] = {0};
        EXPECT_EQ(OcrRecognizeWorkImage(Engine(), "/tmp/w.tif"), 0);
        ASSERT_GE(m_fake->calls.size(), 2u);
        EXPECT_EQ(m_fake->calls[m_fake->calls.size() - 3], "FreeImage");
        EXPECT_EQ(m_fake->calls[m_fake->calls.size() - 2], "End");
        EXPECT_FALSE(Engine().IsInitialised());
    }
}

// Without an engine the run returns 0 and shows one box, and the single steps return 0 as well.
// End has to be callable in that state too.
TEST_F(OcrEngineFake, MissingEngineSaysSo) {
    m_fake->missing = true;
    EXPECT_FALSE(IsOcrEngineInstalled());
    EXPECT_EQ(OcrRecognizeWorkImage(Engine(), "/tmp/w.tif"), 0);
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].text, "DEDERU.DLLがありません。");
    // Every later call finds no engine.
    EXPECT_EQ(Engine().LoadImage("/tmp/w.tif", 1), 0);
    EXPECT_EQ(Engine().SkewImage(10), 0);
    EXPECT_EQ(Engine().GetRecogResult(), 0);
    Engine().End();
}

TEST_F(OcrEngineFake, UserDictionaryPreparation) {
    const std::string dic = m_root + "dic/UserWord.dic";
    ASSERT_EQ(Engine().Init(), 1);
    // Missing, or a folder: made when allowed.
    EXPECT_EQ(Engine().PrepareUsrDic(dic.c_str(), 0), 0);
    EXPECT_EQ(Engine().PrepareUsrDic(dic.c_str(), 1), 1);
    EXPECT_TRUE(m_fake->Called("CreateUsrDic " + dic));
    std::filesystem::create_directories(m_root + "folder.dic");
    m_fake->calls.clear();
    EXPECT_EQ(Engine().PrepareUsrDic((m_root + "folder.dic").c_str(), 1), 1);
    EXPECT_TRUE(m_fake->Called("CreateUsrDic " + m_root + "folder.dic"));

    // The fake's CreateUsrDic writes nothing, so the test puts the file there itself; its text
    // later shows whether the old content was kept or moved.
    WriteAll(dic, "learned words");
    // A usable one, or a failed check without creation: kept.
    m_fake->calls.clear();
    EXPECT_EQ(Engine().PrepareUsrDic(dic.c_str(), 1), 1);
    m_fake->answers["CheckUsrDic"] = {0};
    EXPECT_EQ(Engine().PrepareUsrDic(dic.c_str(), 0), 1);
    EXPECT_EQ(m_fake->Count("CreateUsrDic"), 0);
    // A check that could not read it: kept, and no dictionary.
    m_fake->answers["CheckUsrDic"] = {0};
    // The error code behind a failed check decides what happens: a read error says nothing about
    // the content, so the file may still hold good words and must not be replaced, even with
    // creation allowed.
    m_fake->errors["CheckUsrDic"] = kOcrErrIo;
    EXPECT_EQ(Engine().PrepareUsrDic(dic.c_str(), 1), 0);
    EXPECT_EQ(ReadAll(dic), "learned words");
    EXPECT_EQ(m_fake->Count("CreateUsrDic"), 0);
    EXPECT_TRUE(m_boxes.calls.empty());
    // Not a dictionary: kept aside, made again, and the user told where the old one is.
    m_fake->answers["CheckUsrDic"] = {0};
    m_fake->errors["CheckUsrDic"] = kOcrErrDicFormat;
    EXPECT_EQ(Engine().PrepareUsrDic(dic.c_str(), 1), 1);
    EXPECT_EQ(ReadAll(dic + ".bak"), "learned words");
    EXPECT_FALSE(std::filesystem::exists(dic));  // the fake makes no file
    EXPECT_TRUE(m_fake->Called("CreateUsrDic " + dic));
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_NE(m_boxes.calls[0].text.find(dic + ".bak"), std::string::npos);
}

// Words are cut at blanks, and the double and trailing blanks make no empty words. Each word is
// taught in full width; the half-width kana and its separate voicing mark, one byte each, join
// into a single two-byte character.
TEST_F(OcrEngineFake, LearningAppendsTheWordsOfMarkedLinesOnly) {
    // "ab  cd " (two blanks), "zz" not marked, "ｶﾞ x".
    m_fake->results.push_back(OcrFakeLines({"ab  cd ", "zz", "\xB6\xDE x"}));
    ASSERT_EQ(Engine().Init(), 1);
    ASSERT_EQ(Engine().GetRecogResult(), 1);
    Engine().GetResult().SetLearn(1, 0);
    EXPECT_EQ(Engine().AppendResultWords(Engine().GetResult()), 1);
    EXPECT_EQ(m_fake->words, (std::vector<std::string>{"\x82\x81\x82\x82", "\x82\x83\x82\x84",
                                                       "\x83\x4B", "\x82\x98"}));
}

// Words the dictionary does not take are told, with the dictionary, and the run says so;
// the words it took stay taught.
TEST_F(OcrEngineFake, WordsTheDictionaryDoesNotTakeAreTold) {
    m_fake->results.push_back(OcrFakeLines({"ab cd", "x"}));
    // One answer for each word in order: ab is taken, cd and x are refused. A refusal does not
    // stop the rest, so all three are offered.
    m_fake->answers["AppendUsrWord"] = {1, 0, 0};
    ASSERT_EQ(Engine().Init(), 1);
    ASSERT_EQ(Engine().LoadUsrWrdDic("/dic/UserWord.dic"), 1);
    ASSERT_EQ(Engine().GetRecogResult(), 1);
    EXPECT_EQ(Engine().AppendResultWords(Engine().GetResult()), 0);
    EXPECT_EQ(m_fake->words.size(), 3u);
    // Both refused words share one box, which names the dictionary loaded above.
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].text,
              "ユーザー辞書 /dic/UserWord.dic に書き込めないため (書き込みエラーです)、"
              "次の単語は登録されていません:\nｃｄ、ｘ");
    EXPECT_EQ(m_boxes.calls[0].flags & MB_ICONMASK, MB_ICONERROR);
}

TEST_F(OcrEngineFake, RecognizeFileSetsModeAndStyleAndStoresThem) {
    CRegKey key;
    // RecognizeFile stores mode and style only when this key already exists, so the test makes it
    // first.
    ASSERT_TRUE(key.Create(RegRoot::CurrentUser, kOcrSettingsKey));
    key.Close();
    // RecognizeFile takes no path; it loads the image set here.
    Engine().SetWorkImagePath("/tmp/again.tif");
    for (int i = 0; i < 3; ++i) m_fake->results.push_back(OcrFakeLines({"A"}));
    EXPECT_EQ(Engine().RecognizeFile(1, 0, 1, 1, 1), 1);
    EXPECT_EQ(Engine().GetStyle(), kOcrStyleVertical);
    EXPECT_EQ(Engine().GetMode(), kOcrModeMixed);
    EXPECT_EQ(Engine().GetCharKind(), 1);
    EXPECT_TRUE(m_fake->Called("LoadImage /tmp/again.tif 1"));
    ASSERT_TRUE(key.Open(RegRoot::CurrentUser, kOcrSettingsKey));
    std::uint32_t mode = 0, style = 0;
    EXPECT_TRUE(key.QueryDword("PRM_MODE", &mode));
    EXPECT_TRUE(key.QueryDword("PRM_STYLE", &style));
    EXPECT_EQ(mode, 3u);
    EXPECT_EQ(style, 3u);
    key.Close();

    EXPECT_EQ(Engine().RecognizeFile(0, 1, 0, 2, 0), 1);
    EXPECT_EQ(Engine().GetMode(), kOcrModeAlnum);
    EXPECT_EQ(Engine().GetCharKind(), 2);
    EXPECT_EQ(Engine().GetStyle(), kOcrStyleVertical);  // 2 is not 1
    EXPECT_TRUE(m_boxes.calls.empty());
}

TEST_F(OcrEngineFake, FailedRecognizeFileIsReportedAndKeepsTheShownResult) {
    m_fake->results.push_back(OcrFakeLines({"OLD"}));
    ASSERT_EQ(OcrRecognizeWorkImage(Engine(), "/tmp/w.tif"), 1);
    // The failure comes after a good run but before a new result is fetched, so the lines already
    // shown must stay.
    m_fake->answers["LoadImage"] = {0};
    EXPECT_EQ(Engine().RecognizeFile(1, 0, 0, 1, 0), 0);
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_STREQ(Engine().GetResult().GetLineText(0, nullptr), "OLD");
    // No user key: only the block changes, and no key is made.
    EXPECT_FALSE(std::filesystem::exists(RegistryFilePath(RegRoot::CurrentUser)));
}

TEST_F(OcrEngineFake, WorkImageNamesAreUniqueAndRemoved) {
    std::string first;
    {
        // The file exists as long as its object does. Both objects live at once, so their names
        // must differ.
        COcrWorkImage a, b;
        ASSERT_FALSE(a.Path().empty());
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_TRUE(std::filesystem::exists(a.Path()));
        // The path is copied because the object and its file both go at the end of this block.
        first = a.Path();
    }
    EXPECT_FALSE(std::filesystem::exists(first));
}

}  // namespace
