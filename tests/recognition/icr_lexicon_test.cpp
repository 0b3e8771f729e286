// The word lexicon (word files, costs, correction, the user dictionary) and the splitting
// of touching characters by reference patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recognition/icr/icr.h"
#include "recognition/icr/icrlexicon.h"
#include "recognition/icr/icrtouch.h"

namespace {

class IcrWords : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = ::testing::TempDir() + "vq_icrwords_" + info->name() + "/";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Every test's words go into a recogniser of its own.
    IcrEngine engine_;
    IcrEngineScope bound_{engine_};
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ + name, std::ios::binary) << text;
        return dir_ + name;
    }
    std::string Read(const std::string& name) {
        std::ifstream f(dir_ + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Loads the plain files, the last one as the user file when `user` is set.
    int Init(std::vector<std::string> paths, bool user, const std::string& costs = "") {
        std::vector<const char*> names;
        for (const std::string& p : paths) names.push_back(p.c_str());
        std::vector<int> flags(paths.size(), -1);
        return icrWordInit(static_cast<int>(paths.size()), names.data(), flags.data(),
                           user ? static_cast<int>(paths.size()) - 1 : -1,
                           costs.empty() ? nullptr : costs.c_str());
    }
    std::string dir_;
};

TEST_F(IcrWords, WordsAreCorrectedByLookAlikeCostsAndTemplates) {
    std::string proposal;
    EXPECT_EQ(lexCorrectWord("OCT", &proposal), 0);  // empty lexicon
    EXPECT_EQ(proposal, "OCT");

    ASSERT_EQ(Init({Write("plain.txt", "OCT  first token only\n\n\\d\\d\\d\nNOV\n")}, false), 0);
    struct Case {
        const char* word;
        int score;
        const char* proposal;
    } cases[] = {
        {"OCT", 100, "OCT"},  // exact
        {"0CT", 100, "OCT"},  // a zero costs nothing against O
        {"123", 100, "123"},  // the digit template keeps the digits
        {"1O3", 70, "103"},   // a letter O against a digit becomes its cheapest digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(lexCorrectWord(c.word, &proposal), c.score);
        EXPECT_EQ(proposal, c.proposal);
    }
    // A cost file line makes a pair free: S, a, b, then the similarity from the eighth
    // character on.
    ASSERT_EQ(Init({dir_ + "plain.txt"}, false, Write("costs.txt", "S:Q:O::100\n")), 0);
    EXPECT_EQ(lexCorrectWord("QCT", &proposal), 100);
    EXPECT_EQ(proposal, "OCT");
}

TEST_F(IcrWords, TheUserDictionaryLearnsAndIsWrittenBack) {
    const std::string plain = Write("plain.txt", "ALPHA\n");
    const std::string user = Write("user.txt", "BETA\n\\a\\a9\n");
    ASSERT_EQ(Init({plain, user}, true), 0);
    std::string proposal;
    EXPECT_EQ(lexCorrectWord("XY9", &proposal), 100);  // a template of the user file
    lexAddUserWord("GAMMA.", user);
    lexAddUserWord("QQ9", user);  // already matches the template
    int count = 0;
    ASSERT_EQ(icrWordSave(&count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Read("user.txt"), "BETA\n\\a\\a9\nGAMMA\n");
    // A missing word file is made; one that cannot be opened is marked.
    const std::string made = dir_ + "new.txt";
    std::string bad = dir_ + "no/such/folder.txt";
    const char* names[2] = {made.c_str(), bad.c_str()};
    int flags[2] = {-1, -1};
    EXPECT_EQ(icrWordInit(2, names, flags, -1, nullptr), 1);
    EXPECT_TRUE(std::filesystem::exists(made));
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(lexCorrectWord("ALPHA", &proposal), 0);  // unlisted files are unloaded
}

// "I": a bar 4 wide; "T": a bar 14 wide and 3 high over a stem 3 wide; both 30 high.
bool IBlack(int x, int /*y*/) { return x < 4; }
bool TBlack(int x, int y) { return x < 14 && (y < 3 || (x >= 5 && x < 8)); }

std::string Reference(const char* id, bool (*black)(int, int), int w) {
    std::string s = std::string("-\n'") + id + "'\n:0\nraster\n|\n";
    for (int y = 0; y < 30; ++y) {
        s += "|";
        for (int x = 0; x < w; ++x) s += black(x, y) ? '*' : ' ';
        s += "\n";
    }
    return s;
}

TEST_F(IcrWords, TouchingCharactersAreSplitAtTheChangeOfReference) {
    const std::string refs =
        Write("refs.txt", Reference("I", IBlack, 4) + Reference("T", TBlack, 14));
    ASSERT_EQ(icrTouchInit(nullptr, refs.c_str()), 0);
    EXPECT_EQ(icrTouchReferenceIds(), (std::vector<std::string>{"I", "T"}));
    // "IT" with the T's bar touching the I: one component, two references.
    IcrCharacter joined;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 18; ++x)
            if (x < 4 ? IBlack(x, y) : TBlack(x - 4, y))
                joined.points.insert(joined.points.end(), {x + 100.0, y + 50.0});
    std::vector<IcrCharacter> chars{joined};
    ASSERT_EQ(icrSplitTouching(chars, 80, 8), 1);
    ASSERT_EQ(chars.size(), 2u);
    int firstMax = 0;
    for (int p = 0; p < chars[0].count(); ++p)
        firstMax = std::max(firstMax, static_cast<int>(chars[0].points[2 * p]) - 100);
    EXPECT_NEAR(firstMax, 3, 2);
    EXPECT_EQ(chars[0].count() + chars[1].count(), joined.count());

    // A reference file beyond the limits is refused and keeps the loaded references.
    EXPECT_EQ(icrTouchInit(nullptr, Write("bad.txt", "-\n'x'\n:90\n|\n|*\n").c_str()), 1);
    EXPECT_EQ(icrTouchReferenceIds().size(), 2u);
    EXPECT_EQ(icrTouchInit(nullptr, ""), 1);
    EXPECT_FALSE(icrTouchEnabled());
}

}  // namespace

namespace {

std::vector<std::string> g_asked;
int AnswerWord(const char* word, const char* /*proposal*/, const char* /*candidate*/, char* text,
               int /*capacity*/, double* /*angle*/, int /*score*/, IcrDrawFunc /*context*/,
               IcrDrawFunc /*glyph*/, int* learn) {
    g_asked.emplace_back(word);
    if (std::string(word) == "XQ") return -1;  // ignored
    std::strcpy(text, "13");
    *learn = 1;
    return 1;
}

void AddGlyph(std::vector<IcrCharacter>& chars, std::vector<IcrCharResult>& results, int x,
              char code) {
    IcrCharacter c;
    for (int y = 0; y < 21; ++y)
        for (int xx = x; xx < x + 16; ++xx)
            c.points.insert(c.points.end(), {double(xx), double(y)});
    chars.push_back(c);
    IcrCharResult r;
    r.code[0] = static_cast<unsigned char>(code);
    r.size = 20;
    r.height = 20;
    results.push_back(r);
}

TEST_F(IcrWords, WordReviewTakesSureWordsAndAsksForTheOthers) {
    const std::string plain = Write("plain.txt", "OCT\n");
    const std::string user = Write("user.txt", "");
    ASSERT_EQ(Init({plain, user}, true), 0);
    // "0CT 12 XQ": the first word is sure, the others are asked for.
    std::vector<IcrCharacter> chars;
    std::vector<IcrCharResult> results;
    int x = 0;
    for (const char* word : {"0CT", "12", "XQ"}) {
        for (const char* c = word; *c; ++c, x += 18) AddGlyph(chars, results, x, *c);
        x += 20;
    }
    icrMeasureCharacters(chars, results);
    g_asked.clear();
    const IcrWordReviewParams review{90, 50, AnswerWord};
    IcrStrings out;
    ASSERT_EQ(icrAssembleStrings(chars, results, &out, 0, 1.0, 0, 1, &review), 1);
    ASSERT_EQ(out.strings.size(), 1u);
    EXPECT_STREQ(out.strings[0].data(), "OCT 13 ");
    EXPECT_EQ(g_asked, (std::vector<std::string>{"12", "XQ"}));
    int count = 0;
    ASSERT_EQ(icrWordSave(&count), 0);
    EXPECT_EQ(Read("user.txt"), "13\n");
}

}  // namespace
