// The trainable recogniser: training through the per-character callback, the pattern
// file, recognition of new renderings into strings at any angle, damaged files, the
// pattern geometry and the assembly of characters into strings.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "document/icrfilelist.h"
#include "icr_render.h"
#include "ocr_fixture.h"
#include "platform/msgbox.h"
#include "raster/reditctx.h"
#include "recognition/icr/icr.h"
#include "recognition/ocrcorrect.h"

namespace {

const QString kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// What the callbacks saw.
struct Pass {
    std::vector<std::string> strings;
    std::vector<std::array<double, 2>> origins;
    std::vector<double> heights;
    int angle = 0;
    int first = 0;
};
std::vector<Pass> g_passes;
std::vector<int> g_confidences;
std::string g_label;   // the code the confirmation gives; empty: accept as recognised
std::string g_ignore;  // a code the confirmation ignores
bool g_cancel = false;

int Confirm(int /*mode*/, char* code, int length, double* /*height*/, double* /*angle*/,
            int confidence, IcrDrawFunc /*context*/, IcrDrawFunc /*glyph*/, int* changed) {
    g_confidences.push_back(confidence);
    if (g_cancel) return 0;
    if (!g_ignore.empty() && g_ignore == code) return -1;
    if (!g_label.empty()) {
        std::memset(code, 0, static_cast<std::size_t>(length));
        std::memcpy(code, g_label.data(), g_label.size());
        *changed = 1;
    }
    return 1;
}

void Collect(int n, char** strings, double* heights, double (*origins)[2], int angle, int first) {
    Pass p;
    p.angle = angle;
    p.first = first;
    for (int k = 0; k < n; ++k) {
        p.strings.emplace_back(strings[k]);
        p.heights.push_back(heights[k]);
        p.origins.push_back({origins[k][0], origins[k][1]});
    }
    g_passes.push_back(p);
}

IcrConvertParams Params() {
    IcrConvertParams p;
    p.alignment = 0;
    p.spacesize = 1.0;
    p.threshold = 100;
    p.callback = Collect;
    p.icrflag = 1;
    p.maxSpaces = 1;
    p.minCharSize = 8;
    p.maxCharSize = 80;
    p.verify = Confirm;
    return p;
}

using ocrtest::ReadAll;
using ocrtest::WriteAll;

// The ids of the records of a pattern file, in file order.
std::vector<std::string> FileIds(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::vector<std::string> ids;
    for (std::size_t at = 20; at + 416 <= bytes.size(); at += 416)
        ids.emplace_back(bytes.c_str() + at, strnlen(bytes.c_str() + at, 8));
    return ids;
}

std::vector<std::string> SetIds(const IcrPatternSet& set) {
    std::vector<std::string> ids;
    for (const IcrPattern& p : set.patterns) ids.emplace_back(p.id, strnlen(p.id, 8));
    return ids;
}

class Icr : public ::testing::Test {
protected:
    void SetUp() override {
        g_passes.clear();
        g_confidences.clear();
        g_label.clear();
        g_ignore.clear();
        g_cancel = false;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = ::testing::TempDir() + "vq_icr_" + info->name() + "/";
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        const std::int16_t zero = 0;
        ASSERT_EQ(icrInit(&zero, 1), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Clean kit hooks and a recogniser of the test's own.
    RastKitScope m_kit;
    IcrEngine m_engine;
    IcrEngineScope m_bound{m_engine};

    // An empty pattern file opened as a set; returns its id.
    int OpenEmpty(const std::string& name, bool training) {
        WriteAll(m_dir + name, "");
        int id = -1, count = -1, code = -1;
        EXPECT_EQ(icrOpen(1, (m_dir + name).c_str(), &id, &count, &code), 0);
        EXPECT_EQ(count, 0);
        if (training) icrTrain(id, 1);
        return id;
    }

    // Every digit and capital drawn alone at 40 px and confirmed with its own code.
    void TrainAlphabet() {
        for (QChar c : kAlphabet) {
            rastImage image = icrtest::ToImage({icrtest::Glyph(100, 100, QString(c), 20, 60)});
            g_label = std::string(1, c.toLatin1());
            EXPECT_EQ(icrConvertText(image, Params()), 1) << g_label;
            rastFreeImage(image);
        }
        g_label.clear();
        g_passes.clear();
        g_confidences.clear();
    }

    // "AB 12" drawn glyph by glyph at whole pixels: "AB" at pitch 20, then the "1" two
    // character sizes (the glyph extent, 27 pixels) right of the "B", then the "2".
    rastImage RenderAB12(icrtest::Box* first) {
        const int base = 80, pa = 30, pb = 50;
        const QImage a = icrtest::Glyph(400, 120, "A", pa, base);
        const QImage b = icrtest::Glyph(400, 120, "B", pb, base);
        const icrtest::Box bb = icrtest::InkOf(b);
        const int size = 27;
        const icrtest::Box one0 = icrtest::InkOf(icrtest::Glyph(400, 120, "1", 0, base));
        const int p1 = bb.r + 2 * size - one0.l;
        const QImage one = icrtest::Glyph(400, 120, "1", p1, base);
        const QImage two = icrtest::Glyph(400, 120, "2", p1 + 20, base);
        *first = icrtest::InkOf(a);
        return icrtest::ToImage({a, b, one, two});
    }

    std::string m_dir;
    // A raster edit context of the test's own for the recogniser's commands.
    RasterEditEngine m_edit;
    RasterEditScope m_editBound{m_edit};
};

TEST_F(Icr, TrainedPatternsSurviveTheFileAndReadANewRendering) {
    const int id = OpenEmpty("train.icr", true);
    TrainAlphabet();
    ASSERT_EQ(icrFindSet(id)->patterns.size(), 36u);
    const std::vector<std::string> learnt = SetIds(*icrFindSet(id));
    EXPECT_EQ(learnt.front(), "Z");  // newest first
    int written = 0;
    ASSERT_EQ(icrSave((m_dir + "train.icr").c_str(), id, &written), 0);
    EXPECT_EQ(written, 36);
    EXPECT_EQ(FileIds(m_dir + "train.icr"), learnt);

    // Loading reverses the records; saving the loaded set reverses them again.
    int closing = id;
    ASSERT_EQ(icrClose(&closing), 1);
    EXPECT_EQ(closing, -1);
    int loaded = -1, count = 0, code = 0;
    ASSERT_EQ(icrOpen(1, (m_dir + "train.icr").c_str(), &loaded, &count, &code), 0);
    EXPECT_EQ(count, 36);
    const std::vector<std::string> reversed(learnt.rbegin(), learnt.rend());
    EXPECT_EQ(SetIds(*icrFindSet(loaded)), reversed);
    WriteAll(m_dir + "copy.icr", "");
    ASSERT_EQ(icrSave((m_dir + "copy.icr").c_str(), loaded, &written), 0);
    EXPECT_EQ(FileIds(m_dir + "copy.icr"), reversed);

    icrtest::Box a;
    rastImage image = RenderAB12(&a);
    ASSERT_EQ(icrConvertText(image, Params()), 1);
    rastFreeImage(image);
    ASSERT_EQ(g_passes.size(), 1u);
    ASSERT_EQ(g_passes[0].strings.size(), 1u);
    EXPECT_EQ(g_passes[0].strings[0], "AB 12");
    EXPECT_NEAR(g_passes[0].origins[0][0], a.l, 1.0);
    EXPECT_NEAR(g_passes[0].origins[0][1], a.b, 1.0);
    EXPECT_EQ(g_passes[0].first, 1);
    // The same glyphs match their patterns with the full score.
    EXPECT_EQ(g_confidences, std::vector<int>(4, 100));
}

thread_local std::string* t_read = nullptr;
void ReadFirstString(int n, char** strings, double*, double (*)[2], int, int) {
    if (t_read && n > 0) *t_read += strings[0];
}

// Two recognisers, each with a set of its own, read on two threads at once: each reads
// with its own patterns only, and the first is untouched by the test's engine.
TEST_F(Icr, TwoEnginesReadAtOnceEachWithItsOwnSet) {
    struct Side {
        IcrEngine engine;
        std::string label;
        std::string read;
    };
    Side sides[2];
    sides[0].label = "X";
    sides[1].label = "Y";
    const QImage glyph = icrtest::Glyph(100, 100, "A", 20, 60);
    for (Side& side : sides) {
        IcrEngineScope bound(side.engine);
        const std::int16_t zero = 0;
        ASSERT_EQ(icrInit(&zero, 1), 1);
        const std::string path = m_dir + side.label + ".icr";
        WriteAll(path, "");
        int id = -1, count = -1, code = -1;
        ASSERT_EQ(icrOpen(1, path.c_str(), &id, &count, &code), 0);
        icrTrain(id, 1);
        IcrConvertParams learn;
        learn.callback = icrtest::IgnoreStrings;
        learn.icrflag = 1;
        learn.minCharSize = 8;
        learn.maxCharSize = 80;
        learn.verify = icrtest::TrainConfirm;
        icrtest::TrainLabel() = side.label;
        rastImage image = icrtest::ToImage({glyph});
        ASSERT_EQ(icrConvertText(image, learn), 1);
        rastFreeImage(image);
    }
    icrtest::TrainLabel().clear();
    EXPECT_TRUE(icrOpenSets().empty());

    constexpr int kRounds = 4;
    std::vector<rastImage> images;
    for (int k = 0; k < 2 * kRounds; ++k) images.push_back(icrtest::ToImage({glyph}));
    auto read = [&](int s) {
        IcrEngineScope bound(sides[s].engine);
        t_read = &sides[s].read;
        IcrConvertParams p;
        p.callback = ReadFirstString;
        p.minCharSize = 8;
        p.maxCharSize = 80;
        for (int k = 0; k < kRounds; ++k) icrConvertText(images[std::size_t(2 * k + s)], p);
        t_read = nullptr;
    };
    std::thread a(read, 0), b(read, 1);
    a.join();
    b.join();
    for (rastImage image : images) rastFreeImage(image);
    EXPECT_EQ(sides[0].read, std::string(kRounds, 'X'));
    EXPECT_EQ(sides[1].read, std::string(kRounds, 'Y'));
}

TEST_F(Icr, ConfirmationThresholdAmbiguousCodesIgnoringAndCancelling) {
    OpenEmpty("train.icr", true);
    TrainAlphabet();
    icrtest::Box a;
    // Threshold 50: the sure glyphs pass unasked, except a code listed as ambiguous.
    IcrConvertParams p = Params();
    p.threshold = 50;
    const char* ambiguous[] = {"B", ""};
    p.ambiguous = ambiguous;
    p.numAmbiguous = 2;
    rastImage image = RenderAB12(&a);
    ASSERT_EQ(icrConvertText(image, p), 1);
    rastFreeImage(image);
    EXPECT_EQ(g_confidences.size(), 1u);
    ASSERT_EQ(g_passes.size(), 1u);
    EXPECT_EQ(g_passes[0].strings, std::vector<std::string>{"AB 12"});

    // An ignored character leaves the strings.
    g_passes.clear();
    g_ignore = "1";
    image = RenderAB12(&a);
    ASSERT_EQ(icrConvertText(image, Params()), 1);
    rastFreeImage(image);
    ASSERT_EQ(g_passes.size(), 1u);
    for (const std::string& s : g_passes[0].strings) EXPECT_EQ(s.find('1'), std::string::npos);

    // Cancelling ends the run before any string.
    g_passes.clear();
    g_cancel = true;
    image = RenderAB12(&a);
    EXPECT_EQ(icrConvertText(image, Params()), 0);
    rastFreeImage(image);
    EXPECT_TRUE(g_passes.empty());
}

TEST_F(Icr, CharactersAreEightConnectedComponents) {
    rastImage image = rastAllocImage(40, 40);
    SetPixelTPicture(image, 5, 5, 1);
    SetPixelTPicture(image, 6, 6, 1);  // touches diagonally
    SetPixelTPicture(image, 20, 5, 1);
    SetPixelTPicture(image, 22, 5, 1);  // one pixel apart
    std::vector<IcrCharacter> chars;
    ASSERT_EQ(icrExtractCharacters(image, &chars), 1);
    EXPECT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].count(), 2);
    EXPECT_TRUE(rastImageIsAllWhite(image));
    rastFreeImage(image);
    // An empty selection yields no character and no string callback.
    image = rastAllocImage(40, 40);
    EXPECT_EQ(icrConvertText(image, Params()), 0);
    EXPECT_TRUE(g_passes.empty());
    rastFreeImage(image);
}

TEST_F(Icr, EveryAngleOfTheListGetsOneStringCallback) {
    OpenEmpty("train.icr", true);
    TrainAlphabet();
    const std::int16_t angles[2] = {0, 90};
    ASSERT_EQ(icrInit(angles, 2), 1);
    icrtest::Box a;
    rastImage image = RenderAB12(&a);
    ASSERT_EQ(icrConvertText(image, Params()), 1);
    rastFreeImage(image);
    ASSERT_EQ(g_passes.size(), 2u);
    EXPECT_EQ(g_passes[0].angle, 0);
    EXPECT_EQ(g_passes[0].first, 1);
    EXPECT_EQ(g_passes[0].strings, std::vector<std::string>{"AB 12"});
    EXPECT_EQ(g_passes[1].angle, 90);
    EXPECT_EQ(g_passes[1].first, 0);
    EXPECT_TRUE(g_passes[1].strings.empty());
}

TEST_F(Icr, TextTurnedNinetyDegreesIsReadAtNinety) {
    OpenEmpty("train.icr", true);
    TrainAlphabet();
    const std::int16_t angles[2] = {0, 90};
    ASSERT_EQ(icrInit(angles, 2), 1);
    // "AB" turned a quarter counter-clockwise about the page centre: it reads upwards.
    rastImage image =
        icrtest::ToImage({page::Render(200, 200, {{"A", 80, 115}, {"B", 100, 115}}, 40, 90.0)});
    ASSERT_EQ(icrConvertText(image, Params()), 1);
    rastFreeImage(image);
    ASSERT_EQ(g_passes.size(), 2u);
    EXPECT_TRUE(g_passes[0].strings.empty());
    // Both glyphs match best through the quarter-turn map and read as one string; the
    // coarse grid of an upright pattern turned a quarter does not tell every capital
    // apart, so only the string's shape is checked.
    ASSERT_EQ(g_passes[1].strings.size(), 1u);
    EXPECT_EQ(g_passes[1].strings[0].size(), 2u);
}

TEST_F(Icr, DamagedPatternFilesAreRefusedAndChangeNoLoadedSet) {
    const int id = OpenEmpty("train.icr", true);
    TrainAlphabet();
    int written = 0;
    ASSERT_EQ(icrSave((m_dir + "train.icr").c_str(), id, &written), 0);
    const std::string good = ReadAll(m_dir + "train.icr");
    auto word = [&](std::size_t at, int v) {
        std::string s = good;
        s[at] = static_cast<char>((v >> 8) & 0xff);
        s[at + 1] = static_cast<char>(v & 0xff);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int loadAny;
        int code;
    } cases[] = {
        {"header cut short", good.substr(0, 11), 1, kIcrLoadBadHeader},
        {"filler cut short", good.substr(0, 18), 1, kIcrLoadBadHeader},
        {"wrong magic", word(0, 16385), 1, kIcrLoadBadHeader},
        {"wrong format", word(2, 3), 1, kIcrLoadBadHeader},
        {"wrong row count", word(8, 21), 1, kIcrLoadBadHeader},
        {"wrong column count", word(10, 16), 1, kIcrLoadBadHeader},
        {"record cut short", good.substr(0, 20 + 416 * 3 + 100), 1, kIcrLoadShortRecord},
        {"one byte past the records", good + "x", 1, kIcrLoadShortRecord},
        {"version 1 without load-any", good, 0, kIcrLoadCannotOpen},
    };
    CMessageBoxRecorder recorder;
    CScopedMessageBoxService scoped(&recorder);
    CIcrFileList list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir + "damaged.icr";
        WriteAll(path, c.bytes);
        int got = -1, count = -1, code = -1;
        EXPECT_EQ(icrOpen(c.loadAny, path.c_str(), &got, &count, &code), 19);
        EXPECT_EQ(code, c.code);
        ASSERT_EQ(icrOpenSets().size(), 1u);
        EXPECT_EQ(icrFindSet(id)->patterns.size(), 36u);
        if (c.loadAny) {
            recorder.calls.clear();
            EXPECT_FALSE(list.Open(path.c_str()));
            ASSERT_EQ(recorder.calls.size(), 1u);
            EXPECT_EQ(recorder.calls[0].id, 50014u);
            EXPECT_EQ(list.Count(), 0);
            IcrEngineScope listSets(list.Engine());
            EXPECT_TRUE(icrOpenSets().empty());  // the refused set did not stay open
        }
    }
    int got = -1, count = -1, code = -1;
    EXPECT_EQ(icrOpen(1, (m_dir + "missing.icr").c_str(), &got, &count, &code), 19);
    EXPECT_EQ(code, kIcrLoadCannotOpen);
    EXPECT_EQ(icrOpen(1, "", &got, &count, &code), 19);
    EXPECT_EQ(code, kIcrLoadCannotOpen);
}

TEST_F(Icr, SavingNeedsAnExistingTargetAndWritesNoEmptySet) {
    const int id = OpenEmpty("empty.icr", true);
    int written = -1;
    EXPECT_EQ(icrSave((m_dir + "empty.icr").c_str(), id, &written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(ReadAll(m_dir + "empty.icr"), "");
    TrainAlphabet();
    EXPECT_EQ(icrSave((m_dir + "nowhere.icr").c_str(), id, &written), 19);
    EXPECT_FALSE(std::filesystem::exists(m_dir + "nowhere.icr"));
    int unknown = id + 7;
    EXPECT_EQ(icrClose(&unknown), 0);
    EXPECT_EQ(unknown, id + 7);
}

TEST_F(Icr, RotationMapsAndPatternDrawing) {
    int i = 0, j = 0;
    for (int a = 0; a < 20; a += 7)
        for (int b = 0; b < 20; b += 5) {
            ASSERT_TRUE(icrRotateCell(0, a, b, &i, &j));
            EXPECT_EQ(i, a);
            EXPECT_EQ(j, b);
        }
    ASSERT_TRUE(icrRotateCell(90, 0, 0, &i, &j));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 19);
    ASSERT_TRUE(icrRotateCell(90, 19, 0, &i, &j));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 0);
    int outside = 0;
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 20; ++b) outside += icrRotateCell(45, a, b, &i, &j) ? 0 : 1;
    EXPECT_EQ(outside, 50);

    // One pixel with no minimum: a pen of 15 cells, stroke cells 3 to 18.
    IcrCharacter dot;
    dot.points = {5.0, 7.0};
    IcrPattern p;
    ASSERT_EQ(icrMakePattern(dot, 0, 10, &p), kIcrMade);
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 20; ++b) {
            SCOPED_TRACE(testing::Message() << a << "," << b);
            EXPECT_EQ(p.cells[a][b] == 255, a >= 3 && a <= 18 && b >= 3 && b <= 18);
        }
    // The extent decides the range, both ends included.
    IcrCharacter bar;
    for (int y = 0; y <= 12; ++y) bar.points.insert(bar.points.end(), {3.0, double(y)});
    EXPECT_EQ(icrMakePattern(bar, 12, 20, &p), kIcrMade);
    EXPECT_EQ(icrMakePattern(bar, 8, 12, &p), kIcrMade);
    EXPECT_EQ(icrMakePattern(bar, 13, 20, &p), kIcrOutOfRange);
    EXPECT_EQ(icrMakePattern(bar, 5, 11, &p), kIcrOutOfRange);
}

// A filled w x h block at (x, y) as one character with its result.
void AddBlock(std::vector<IcrCharacter>& chars, std::vector<IcrCharResult>& results, int x, int y,
              int w, int h, const char* code) {
    IcrCharacter c;
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
            c.points.insert(c.points.end(), {double(xx), double(yy)});
    chars.push_back(c);
    IcrCharResult r;
    for (int k = 0; k < 8 && code[k]; ++k) r.code[k] = static_cast<unsigned char>(code[k]);
    r.size = std::max(w, h) - 1;
    r.height = h - 1;
    results.push_back(r);
}

TEST_F(Icr, AssemblyOrdersLinesAndPlacesSpaces) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 2>> at;  // top-left corners of 16 x 21 blocks (size 20)
        std::vector<std::string> codes;
        std::vector<std::string> strings;
    } cases[] = {
        {"second row wholly below",
         {{0, 40}, {20, 40}, {0, 0}, {20, 0}},
         {"c", "d", "a", "b"},
         {"ab", "cd"}},
        {"delivered right to left",
         {{60, 0}, {40, 0}, {20, 0}, {0, 0}},
         {"d", "c", "b", "a"},
         {"abcd"}},
        // First gap of a string: between one and two sizes one space, two or more a break.
        {"gap of one size", {{0, 0}, {35, 0}}, {"a", "b"}, {"a b"}},
        {"gap just under two sizes", {{0, 0}, {54, 0}}, {"a", "b"}, {"a b"}},
        {"gap of two sizes", {{0, 0}, {55, 0}}, {"a", "b"}, {"a", "b"}},
        {"two-byte code",
         {{0, 0}, {18, 0}},
         {"\x83\x41", "b"},
         {"\x83\x41"
          "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<IcrCharacter> chars;
        std::vector<IcrCharResult> results;
        for (std::size_t k = 0; k < c.at.size(); ++k)
            AddBlock(chars, results, c.at[k][0], c.at[k][1], 16, 21, c.codes[k].c_str());
        icrMeasureCharacters(chars, results);
        IcrStrings out;
        ASSERT_EQ(icrAssembleStrings(chars, results, &out, 0, 1.0, 0, 1), 1);
        std::vector<std::string> got;
        for (const auto& s : out.strings) got.emplace_back(s.data());
        EXPECT_EQ(got, c.strings);
        EXPECT_EQ(out.heights.front(), 20.0);
    }
    // A character recognised at 90 degrees takes no part at 0.
    std::vector<IcrCharacter> chars;
    std::vector<IcrCharResult> results;
    AddBlock(chars, results, 0, 0, 16, 21, "a");
    AddBlock(chars, results, 20, 0, 16, 21, "b");
    results[1].angle = 90;
    icrMeasureCharacters(chars, results);
    IcrStrings out;
    ASSERT_EQ(icrAssembleStrings(chars, results, &out, 0, 1.0, 0, 1), 1);
    ASSERT_EQ(out.strings.size(), 1u);
    EXPECT_STREQ(out.strings[0].data(), "a");
    EXPECT_EQ(out.origins[0][0], 0.0);
    EXPECT_EQ(out.origins[0][1], 20.0);
}

// Corrections train whole characters: a corrected double-byte character renames the
// pattern of the whole recognised character, never a pattern named by one of its bytes.
TEST_F(Icr, CorrectionsRenameWholeCharacters) {
    const int id = OpenEmpty("train.icr", true);
    IcrPatternSet* set = icrFindSet(id);
    IcrPattern a, katakana;
    std::memcpy(a.id, "A", 2);
    std::memcpy(katakana.id, "\x83\x41", 3);  // the trail byte is the code of "A"
    set->patterns = {a, katakana};

    EXPECT_EQ(OcrRegisterCorrections(CString("x\x83\x41"), CString("x\x83\x43"), 0.2), 1);
    EXPECT_EQ(SetIds(*set), (std::vector<std::string>{"A", "\x83\x43"}));

    // Single bytes: the third byte corrected renames "A" to "C".
    EXPECT_EQ(OcrRegisterCorrections(CString("xyA"), CString("xyC"), 0.0), 1);
    EXPECT_EQ(SetIds(*set), (std::vector<std::string>{"C", "\x83\x43"}));
    // Different lengths train nothing; unchanged strings need no training.
    EXPECT_EQ(OcrRegisterCorrections(CString("xyC"), CString("xy"), 0.0), 0);
    EXPECT_EQ(OcrRegisterCorrections(CString("C"), CString("C"), 0.0), 1);
    // A pattern trained at another angle is not shown by a correction at 0.
    set->patterns.front().orient = 90;
    EXPECT_EQ(OcrRegisterCorrections(CString("C"), CString("D"), 0.0), 1);
    EXPECT_EQ(SetIds(*set), (std::vector<std::string>{"C", "\x83\x43"}));
}

}  // namespace

namespace {

// The pattern review of command 89: a scripted reviewer.
struct Review {
    std::vector<std::string> shown;
    std::vector<int> answers;  // per call; missing: keep
    std::vector<std::array<int, 3>> runs;
} g_review;

void RecordRun(int x1, int x2, int y) { g_review.runs.push_back({x1, x2, y}); }

int Reviewer(int mode, char* code, int /*length*/, double* size, double* /*angle*/, int confidence,
             IcrDrawFunc context, IcrDrawFunc glyph, int* /*changed*/) {
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(confidence, 100);
    const std::size_t k = g_review.shown.size();
    g_review.shown.emplace_back(code, strnlen(code, 8));
    context(100, 60, RecordRun);  // draws nothing
    if (k == 0) glyph(100, 60, RecordRun);
    const int answer = k < g_review.answers.size() ? g_review.answers[k] : 1;
    if (answer > 0) {
        code[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
        *size = 33.7;
    }
    return answer;
}

TEST_F(Icr, PatternReviewRenamesDeletesAndStops) {
    const int id = OpenEmpty("train.icr", true);
    IcrPatternSet* set = icrFindSet(id);
    for (const char* name : {"a", "b", "c", "d"}) {
        IcrPattern p;
        p.id[0] = name[0];
        set->patterns.push_back(p);
    }
    set->patterns.front().cells[0][0] = 255;  // one stroke cell ...
    set->patterns.front().cells[1][0] = 128;  // ... and a grey one, not drawn
    std::next(set->patterns.begin())->orient = 90;

    // Only the pattern trained at 90 degrees passes an angle filter of {90}.
    g_review = {};
    const std::int16_t ninety = 90;
    reditIcrCorrect h{1, const_cast<std::int16_t*>(&ninety), 0, nullptr,
                      reinterpret_cast<void*>(&Reviewer)};
    ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_CORRECT, &h), 0);
    EXPECT_EQ(g_review.shown, std::vector<std::string>{"b"});
    EXPECT_EQ(SetIds(*set), (std::vector<std::string>{"a", "B", "c", "d"}));
    EXPECT_EQ(std::next(set->patterns.begin())->size, 33);

    // No filter: the first is deleted, the second renamed, the third stops the review.
    g_review = {};
    g_review.answers = {-1, 1, 0};
    h = reditIcrCorrect{0, nullptr, 0, nullptr, reinterpret_cast<void*>(&Reviewer)};
    ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_CORRECT, &h), 0);
    EXPECT_EQ(g_review.shown, (std::vector<std::string>{"a", "B", "c"}));
    EXPECT_EQ(SetIds(*set), (std::vector<std::string>{"B", "c", "d"}));
    // A 100 x 60 area draws a stroke cell as a 2 x 2 block: x = 50 - 20, y = 30 - 20.
    EXPECT_EQ(g_review.runs, (std::vector<std::array<int, 3>>{{30, 32, 10}, {30, 32, 11}}));

    // Without a set marked for training nothing is shown.
    icrTrain(id, 0);
    g_review = {};
    ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_CORRECT, &h), 0);
    EXPECT_TRUE(g_review.shown.empty());
}

}  // namespace
