// The engine's settings in the registry files, start-up and exit, and the user
// dictionary file of the Tesseract engine.
#include "document/killsave.h"
#include "ocr_fixture.h"
#include "recognition/userdic.h"

namespace {

using ocrtest::OcrTest;
using ocrtest::ReadAll;
using ocrtest::WriteAll;

using OcrSettings = OcrTest;

std::uint32_t Stored(const char* name) {
    CRegKey key;
    std::uint32_t v = 0xFFFFFFFF;
    if (key.Open(RegRoot::CurrentUser, kOcrSettingsKey)) key.QueryDword(name, &v);
    return v;
}

void WriteMachineKey(const std::string& values) {
    WriteAll(RegistryFilePath(RegRoot::LocalMachine),
             std::string("[") + kOcrSettingsKey + "]\r\n" + values);
}

TEST_F(OcrSettings, NeitherKeyGivesTheDefaultsAndSavesNothing) {
    Engine().LoadSettings();
    const OcrParamBlock& p = Engine().Params();
    EXPECT_EQ(p.region, 1);
    EXPECT_EQ(p.mode, 1);
    EXPECT_EQ(p.style, 2);
    EXPECT_EQ(p.dangumi, 0);
    EXPECT_EQ(p.wordCheck, 1);
    EXPECT_EQ(p.charKinds, 127);
    EXPECT_EQ(p.halfAlpha, 1);
    EXPECT_EQ(p.halfKata, 0);
    Engine().SaveSettings();
    EXPECT_FALSE(std::filesystem::exists(RegistryFilePath(RegRoot::CurrentUser)));
}

TEST_F(OcrSettings, FirstStartCopiesTheMachineKeyButTheLastTwo) {
    WriteMachineKey("PRM_MODE=3\r\nPRM_HALF_NUM=0\r\nPRM_HALF_ALPHA=0\r\nPRM_DANGUMI=0\r\n");
    Engine().LoadSettings();
    EXPECT_EQ(Engine().GetMode(), 3);
    EXPECT_EQ(Engine().Params().halfAlpha, 0);
    EXPECT_EQ(Engine().Params().halfNum, 1);  // not copied: the default
    EXPECT_EQ(Engine().Params().dangumi, 1);  // always 1 once a key is read
    EXPECT_EQ(Stored("PRM_MODE"), 3u);
    EXPECT_EQ(Stored("PRM_HALF_NUM"), 0xFFFFFFFFu);
    OcrEngineExit();
    EXPECT_EQ(Stored("PRM_HALF_NUM"), 1u);
    EXPECT_EQ(Stored("PRM_DANGUMI"), 1u);
}

TEST_F(OcrSettings, RoundTripThroughTheUserKey) {
    CRegKey key;
    ASSERT_TRUE(key.Create(RegRoot::CurrentUser, kOcrSettingsKey));
    ASSERT_TRUE(key.Close());
    Engine().LoadSettings();
    OcrParamBlock& p = Engine().Params();
    p.mode = 2;
    p.style = 3;
    p.kasure = 258;  // saved in 8 bits
    p.spaceLine = 0;
    p.crDelimit = 0;
    p.halfKata = 1;
    Engine().SetAlnumChars();
    Engine().SaveSettings();
    const struct {
        const char* name;
        std::uint32_t value;
    } stored[] = {{"PRM_KASURE", 2},      {"PRM_CHAR_KIND", 2},   {"PRM_CHAR_ALL", 1},
                  {"PRM_CHAR_SYMBOL", 1}, {"PRM_CHAR_ALPHA", 1},  {"PRM_CHAR_NUMBER", 1},
                  {"PRM_CHAR_HIRA", 0},   {"PRM_CHAR_KATA", 0},   {"PRM_CHAR_KANJI1", 0},
                  {"PRM_CHAR_KANJI2", 0}, {"PRM_HALF_SYMBOL", 1}, {"PRM_MODE", 2}};
    for (const auto& s : stored) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Stored(s.name), s.value);
    }
    // A new start: an adapter handed settings of its own, which only the stored values fill.
    COcrEngineSettings restarted;
    COcrEngine engine(restarted);
    engine.LoadSettings();
    const OcrParamBlock& q = engine.Params();
    EXPECT_EQ(q.mode, 2);
    EXPECT_EQ(q.style, 3);
    EXPECT_EQ(q.kasure, 2);
    EXPECT_EQ(q.spaceLine, 0);
    EXPECT_EQ(q.crDelimit, 0);
    EXPECT_EQ(q.halfKata, 1);
    EXPECT_EQ(q.charKind, 2);
    EXPECT_EQ(q.halfSymbol, 1);
    EXPECT_EQ(q.charKinds, 127);  // the stored kinds never narrow the set
}

// The settings are the application's: an adapter made after start-up (another
// document's) recognises with what start-up loaded, and the preset and the fixed
// character size it sets are every adapter's and what the exit saves.
TEST_F(OcrSettings, EveryAdapterOfTheProgramSharesTheLoadedSettings) {
    WriteMachineKey("PRM_MODE=2\r\nPRM_STYLE=3\r\n");
    OcrEngineStartup();
    COcrEngine document;
    EXPECT_EQ(document.GetMode(), 2);
    EXPECT_EQ(document.GetStyle(), 3);
    document.SetAlnumChars();
    document.SetFixedSizeFlag(1);
    document.SetFixedSize(4.5);
    EXPECT_EQ(Engine().GetCharKind(), 2);
    EXPECT_EQ(Engine().GetFixedSize(), 1);
    EXPECT_EQ(Engine().GetFixedSizeMm(), 4.5);
    OcrEngineExit();
    EXPECT_EQ(Stored("PRM_CHAR_KIND"), 2u);
    EXPECT_EQ(Stored("PRM_CHAR_HIRA"), 0u);
    EXPECT_EQ(Stored("PRM_HALF_SYMBOL"), 1u);
}

TEST_F(OcrSettings, StartupWritesTheIniAndPlacesTheDictionaryOnce) {
    WriteAll(OcrUserDicTemplatePath(), "template");
    OcrEngineStartup();
    const std::string& program = GetProgramFolder();
    EXPECT_EQ(vq::ProfileGetString((program + "DedEru.ini").c_str(), "General", "ProgramDir").str(),
              program + "Dederu/");
    EXPECT_EQ(OcrUserDicPath(), GetSettingsFolder() + "Dederu/DIC/UserWord.dic");
    EXPECT_EQ(ReadAll(OcrUserDicPath()), "template");
    EXPECT_EQ(Engine().Params().region, 1);  // the settings were loaded
    // An existing dictionary is left alone.
    WriteAll(OcrUserDicPath(), "learned");
    OcrEngineStartup();
    EXPECT_EQ(ReadAll(OcrUserDicPath()), "learned");
    EXPECT_EQ(WriteOcrIniProgramDir((m_root + "no/such/folder/x.ini").c_str(), "y"), 1);
}

TEST_F(OcrSettings, UserDictionaryFile) {
    const std::string dic = m_root + "UserWord.dic";
    EXPECT_EQ(vq::ocr::CheckUserDic(dic), kOcrErrIo);
    ASSERT_TRUE(vq::ocr::CreateUserDic(dic));
    EXPECT_EQ(vq::ocr::CheckUserDic(dic), kOcrErrNone);
    EXPECT_TRUE(vq::ocr::AppendUserDicWord(dic, "\x93\x8C\x8B\x9E"));
    EXPECT_FALSE(vq::ocr::AppendUserDicWord(dic, ""));
    EXPECT_FALSE(vq::ocr::AppendUserDicWord(dic, "a\nb"));
    std::vector<std::string> words;
    ASSERT_TRUE(vq::ocr::ReadUserDic(dic, words));
    EXPECT_EQ(words, std::vector<std::string>{"\x93\x8C\x8B\x9E"});
    WriteAll(dic, "something else");
    EXPECT_EQ(vq::ocr::CheckUserDic(dic), kOcrErrDicFormat);
}

TEST_F(OcrSettings, ATaughtWordStandsOnALineOfItsOwnEvenWhenTheAppendIsCutShort) {
    const std::string dic = m_root + "UserWord.dic";
    // The last word lost its line end (an earlier append cut short, another writer).
    WriteAll(dic, std::string(vq::ocr::kUserDicHeader) + "\nfirst");
    ASSERT_TRUE(vq::ocr::AppendUserDicWord(dic, "second"));
    std::vector<std::string> words;
    ASSERT_TRUE(vq::ocr::ReadUserDic(dic, words));
    EXPECT_EQ(words, (std::vector<std::string>{"first", "second"}));
    // A missing file is no dictionary to add to.
    EXPECT_FALSE(vq::ocr::AppendUserDicWord(m_root + "missing.dic", "word"));

    // Killed at any write step, the append leaves the dictionary without the word or with
    // it whole.
    const std::string before = ReadAll(dic);
    const long steps = killsave::RunSave([&] { return vq::ocr::AppendUserDicWord(dic, "third"); }, 0);
    ASSERT_GT(steps, 0);
    const std::string after = ReadAll(dic);
    EXPECT_EQ(after, before + "third\n");
    for (long k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        WriteAll(dic, before);
        EXPECT_EQ(killsave::RunSave([&] { return vq::ocr::AppendUserDicWord(dic, "third"); }, k), -1);
        const std::string now = ReadAll(dic);
        EXPECT_TRUE(now == before || now == after);
    }
}

}  // namespace
