// DXF files as other programs write them. Each quirk of a real writer (header variables
// between sections, no EOF, padded group codes, LF or mixed line ends, a code page named
// in the header) and each common writer's header layout is written here next to a clean
// twin; both must deliver the same records, and as many as ezdxf's recover mode finds in
// the quirky file. Files that are truly broken are still refused. A header repeated many
// times reads as once, within the reader's work limit and stop check.
#include <functional>
#include <map>

#include "dxf_records.h"
#include "exchange/dxfdrawing.h"
#include "exchange/dxfimport.h"
#include "platform/msgbox.h"

using namespace dxftest;
using DxfTolerant = DxfReadFixture;

namespace {

// How a writer puts its lines down: the group code's form and the line ends.
struct Style {
    // Right-aligns the code in three columns: 0 gives "  0", 10 gives " 10", 999 gives "999". The
    // size test keeps 3 - s.size() from wrapping round to a huge unsigned count for a code longer
    // than three digits.
    std::function<std::string(int)> code = [](int c) {
        std::string s = std::to_string(c);
        return std::string(s.size() < 3 ? 3 - s.size() : 0, ' ') + s;
    };
    // The argument is the running number of the text line, counted over code and value lines
    // alike, so even numbers are code lines and odd ones value lines.
    std::function<std::string(size_t line)> eol = [](size_t) { return std::string("\r\n"); };
    bool finalEol = true;
};

// Turns pairs into file text, two lines per pair. The counter runs on over the whole text and
// isn't reset per pair, which lets an eol function vary the ends by position.
std::string Text(const Tags& tags, const Style& style = Style()) {
    std::string s;
    size_t line = 0;
    for (const auto& [code, value] : tags) {
        s += style.code(code) + style.eol(line++);
        s += value + style.eol(line++);
    }
    // Strips every CR and LF at the end, not just one line end. Text made of nothing but line ends
    // becomes empty, since npos + 1 is 0.
    if (!style.finalEol && !s.empty()) s.erase(s.find_last_not_of("\r\n") + 1);
    return s;
}

// The drawing every fixture holds, with its texts in a code page's bytes.
struct Scene {
    std::string annotation;  // "45° ±0.5 ×2" in the file's code page
    std::string area;        // "面積"

    // A null codePage leaves $DWGCODEPAGE out altogether. When present it comes after $CLAYER,
    // whose value has non-ASCII bytes in most scenes, so a reader can't convert that name
    // correctly until it has seen a later variable.
    Tags Variables(const char* codePage) const {
        Tags t = {{9, "$INSBASE"}, {10, "10.0"}, {20, "20.0"},   {30, "0.0"},    {9, "$EXTMIN"},
                  {10, "0.0"},     {20, "-5.0"}, {30, "0.0"},    {9, "$EXTMAX"}, {10, "300.0"},
                  {20, "200.0"},   {30, "0.0"},  {9, "$CLAYER"}, {8, annotation}};
        if (codePage) t.insert(t.end(), {{9, "$DWGCODEPAGE"}, {3, codePage}});
        return t;
    }
    // One line type and two layers. The DASHED pattern is consistent in itself: two elements, 0.5
    // and -0.25, whose lengths add up to the 0.75 in group 40. The second layer's name is in the
    // scene's code page, so the table needs decoding too.
    Tags Tables() const {
        return Sec("TABLES",
                   {{0, "TABLE"},      {2, "LTYPE"},  {70, "1"},     {0, "LTYPE"}, {2, "DASHED"},
                    {70, "0"},         {3, "__ __"},  {72, "65"},    {73, "2"},    {40, "0.75"},
                    {49, "0.5"},       {49, "-0.25"}, {0, "ENDTAB"}, {0, "TABLE"}, {2, "LAYER"},
                    {70, "2"},         {0, "LAYER"},  {2, "A"},      {70, "0"},    {62, "3"},
                    {6, "DASHED"},     {0, "LAYER"},  {2, area},     {70, "0"},    {62, "1"},
                    {6, "CONTINUOUS"}, {0, "ENDTAB"}});
    }
    // Six records in all: LINE, CIRCLE, ARC, two TEXTs and one POLYLINE, whose three VERTEX
    // entries and SEQEND belong to it and don't count. The tests below rely on this number, so
    // adding an entity here means changing them as well.
    Tags Entities() const {
        return Sec("ENTITIES",
                   {{0, "LINE"},   {8, "A"},       {6, "DASHED"}, {10, "0.0"},     {20, "0.0"},
                    {30, "0.0"},   {11, "100.25"}, {21, "50.5"},  {31, "0.0"},     {0, "CIRCLE"},
                    {8, area},     {10, "10.0"},   {20, "20.0"},  {30, "0.0"},     {40, "7.5"},
                    {0, "ARC"},    {8, "0"},       {10, "30.0"},  {20, "40.0"},    {30, "0.0"},
                    {40, "12.0"},  {50, "15.0"},   {51, "250.0"}, {0, "TEXT"},     {8, area},
                    {10, "3.0"},   {20, "4.0"},    {30, "0.0"},   {40, "2.5"},     {1, annotation},
                    {50, "30.0"},  {0, "TEXT"},    {8, "A"},      {10, "5.0"},     {20, "6.0"},
                    {30, "0.0"},   {40, "1.5"},    {1, area},     {0, "POLYLINE"}, {8, "0"},
                    {66, "1"},     {10, "0.0"},    {20, "0.0"},   {30, "0.0"},     {70, "1"},
                    {0, "VERTEX"}, {8, "0"},       {10, "0.0"},   {20, "0.0"},     {30, "0.0"},
                    {42, "0.5"},   {0, "VERTEX"},  {8, "0"},      {10, "10.0"},    {20, "0.0"},
                    {30, "0.0"},   {0, "VERTEX"},  {8, "0"},      {10, "10.0"},    {20, "10.0"},
                    {30, "0.0"},   {0, "SEQEND"},  {8, "0"}});
    }
    // Well formed: the variables inside the header, EOF at the end.
    Tags Clean(const char* version, const char* codePage) const {
        // The version comes first in the header, ahead of the variables that every layout shares.
        return Join({Sec("HEADER", Join({{{9, "$ACADVER"}, {1, version}}, Variables(codePage)})),
                     Tables(), Entities(), Eof()});
    }
};

// The literals are split because a hex escape takes in every hex digit that follows: "\x7D0" would
// be read as one escape, not as the byte 0x7D and the digit 0.
const Scene kCp932{
    "45\x81\x8B \x81\x7D"
    "0.5 \x81\x7E"
    "2",
    "\x96\xCA\x90\xCF"};
const Scene kAnsi1252{
    "45\xB0 \xB1"
    "0.5 \xD7"
    "2",
    "??"};  // 面積 has no form in 1252
// The annotation is plain ASCII here, so the area name alone tests the conversion. Its last byte,
// 0x65, is also the ASCII letter e, and a converter that takes bytes one at a time would split the
// character.
const Scene kAnsi936{"45", "\xC3\xE6\xB7\x65"};
const Scene kUtf8{
    "45\xC2\xB0 \xC2\xB1"
    "0.5 \xC3\x97"
    "2",
    "\xE9\x9D\xA2\xE7\xA9\x8D"};

struct Fixture {
    std::string name;
    std::string bytes;
    std::string twin;  // the same drawing, well formed
};

// Header fields the add tool uses, and the current layer's name.
struct HeaderSeen {
    double insbase[2], extmin[2], extmax[2];
    std::string clayer;
    // Exact comparison of doubles is right here: a fixture and its twin hold the same number
    // texts, so equal parsing gives equal bits. The z coordinates aren't kept or compared.
    bool operator==(const HeaderSeen& o) const {
        return std::equal(insbase, insbase + 2, o.insbase) &&
               std::equal(extmin, extmin + 2, o.extmin) &&
               std::equal(extmax, extmax + 2, o.extmax) && clayer == o.clayer;
    }
};

// Describes the drawing that dxf read last, so the result has to be taken before the next file is
// read into the same object.
HeaderSeen SeenHeader(const CDxfImport& dxf) {
    CDxfHeader h;
    dxf.ReadHeader(&h);
    return {{h.insbase[0], h.insbase[1]},
            {h.extmin[0], h.extmin[1]},
            {h.extmax[0], h.extmax[1]},
            h.clayer.str()};
}

// A kind without records has no entry, so comparing two of these maps also catches a kind that
// appears on one side only.
std::map<std::string, int> CountPerKind(const std::vector<Rec>& records) {
    std::map<std::string, int> n;
    for (const Rec& r : records) ++n[r.kind];
    return n;
}

}  // namespace

TEST_F(DxfTolerant, QuirksOfRealWritersReadAsTheirCleanTwinAndAsEzdxfRecoverCounts) {
    // No code page is named, yet the texts are CP932 bytes: this is the base that the twins of the
    // other encodings are converted to.
    const Tags clean = kCp932.Clean("AC1009", nullptr);
    const std::string cleanText = Text(clean);
    Style lf;
    lf.eol = [](size_t) { return std::string("\n"); };
    Style mixed;
    mixed.eol = [](size_t line) { return std::string(line % 3 ? "\n" : "\r\n"); };
    Style left;
    left.code = [](int c) { return std::to_string(c) + "  "; };
    Style bare;
    bare.code = [](int c) { return std::to_string(c); };
    Style wide;
    // Blanks before the code, and a blank and a tab after it, so trimming one side or blanks alone
    // isn't enough.
    wide.code = [](int c) { return "     " + std::to_string(c) + " \t"; };
    Style cut;
    cut.finalEol = false;

    // The twin of a 1252 file: its texts in CP932, where they have a form.
    const Scene cp932As1252{kCp932.annotation, "??"};
    // Drops the last pair, the one Clean takes from Eof(), and leaves ENDSEC as the end of the
    // text.
    const Tags noEof(clean.begin(), clean.end() - 1);
    // Header variables between sections: one writer closes the header after its first
    // variables and the rest with a second ENDSEC of its own; some leave that out.
    auto loose = [](const Scene& s, const char* version, const char* codePage, bool endsec) {
        Tags head = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version}};
        // Versions other than AC1009 get one more variable, $HANDSEED, inside the proper header.
        // The twins lack it, and HeaderSeen doesn't look at it.
        if (std::string(version) != "AC1009")
            head.insert(head.end(), {{9, "$HANDSEED"}, {5, "FFFF"}});
        // Closes the header early, which puts the variables in rest outside any section.
        head.push_back({0, "ENDSEC"});
        Tags rest = s.Variables(codePage);
        // This ENDSEC has no SECTION of its own. It is acceptable because variables stand before
        // it; the same pair without them is one of the refused cases in the next test.
        if (endsec) rest.push_back({0, "ENDSEC"});
        return Join({{{999, "written by an open DXF library 2.0.0"}},
                     head,
                     rest,
                     s.Tables(),
                     s.Entities(),
                     Eof()});
    };

    // Each twin is CP932 or ASCII text without a code page variable, whatever the encoding of the
    // quirky file. Equal records therefore show that the texts were converted, not just copied
    // through.
    const std::vector<Fixture> quirks = {
        {"lf", Text(clean, lf), cleanText},
        {"mixed line ends", Text(clean, mixed), cleanText},
        {"codes padded on the right", Text(clean, left), cleanText},
        {"codes not padded", Text(clean, bare), cleanText},
        {"codes padded with blanks and a tab", Text(clean, wide), cleanText},
        {"no eof", Text(noEof), cleanText},
        {"no eof and no last line end", Text(noEof, cut), cleanText},
        {"no eof, lf", Text(noEof, lf), cleanText},
        {"variables after endsec", Text(loose(kCp932, "AC1009", nullptr, false)), cleanText},
        {"variables at the end, no eof",
         Text(Join({Sec("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}}), kCp932.Tables(),
                    kCp932.Entities(), kCp932.Variables(nullptr)})),
         cleanText},
        {"code page 1252", Text(kAnsi1252.Clean("AC1009", "ANSI_1252")),
         Text(cp932As1252.Clean("AC1009", nullptr))},
        {"code page 936", Text(kAnsi936.Clean("AC1015", "ANSI_936")),
         Text(Scene{"45", kCp932.area}.Clean("AC1015", nullptr))},
        {"code page in lower case", Text(kCp932.Clean("AC1009", "ansi_932")), cleanText},
    };
    // One fixture per header layout of the common open writers.
    const std::vector<Fixture> layouts = {
        {"library 2.0.0, R2000", Text(loose(kAnsi1252, "AC1015", "ANSI_1252", true)),
         Text(cp932As1252.Clean("AC1015", nullptr))},
        {"library 2.0.0, R12", Text(loose(kAnsi1252, "AC1009", "ANSI_1252", true), lf),
         Text(cp932As1252.Clean("AC1009", nullptr))},
        {"later library versions",
         Text(Join(
             {{{999, "written by an open DXF library 2.2"}},
              Sec("HEADER", Join({{{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}},
                                  kAnsi1252.Variables("ANSI_1252")})),
              kAnsi1252.Tables(),
              kAnsi1252.Entities(),
              Eof()})),
         Text(cp932As1252.Clean("AC1015", nullptr))},
        {"entities only, lf, no padding", Text(Join({kCp932.Entities(), Eof()}), bare),
         Text(Join({kCp932.Entities(), Eof()}))},
        {"full R2000 header with classes and objects",
         Text(Join({Sec("HEADER",
                        Join({{{9, "$ACADVER"}, {1, "AC1015"}, {9, "$ACADMAINTVER"}, {70, "20"}},
                              kAnsi1252.Variables("ANSI_1252"),
                              {{9, "$HANDSEED"}, {5, "20000"}, {9, "$MEASUREMENT"}, {70, "1"}}})),
                    Sec("CLASSES", {}), kAnsi1252.Tables(), Sec("BLOCKS", {}), kAnsi1252.Entities(),
                    Sec("OBJECTS", {{0, "DICTIONARY"},
                                    {5, "C"},
                                    {330, "0"},
                                    {100, "AcDbDictionary"},
                                    {3, "ACAD_GROUP"},
                                    {350, "D"},
                                    {0, "DICTIONARY"},
                                    {5, "D"},
                                    {330, "C"},
                                    {100, "AcDbDictionary"}}),
                    Eof()})),
         Text(cp932As1252.Clean("AC1015", nullptr))},
        {"R2007 and later: UTF-8 whatever the code page",
         Text(kUtf8.Clean("AC1021", "ANSI_1252"), lf), cleanText},
    };

    // The pointers stay valid because both vectors are const and outlive this list.
    std::vector<const Fixture*> all;
    for (const auto* list : {&quirks, &layouts})
        for (const Fixture& f : *list) all.push_back(&f);
    std::string files;
    std::vector<std::string> paths;
    // All files are written before anything is read, so that one run of the script can take them
    // together. They are named by index because the fixture names hold blanks and commas; the same
    // index finds the script's result again below.
    for (size_t i = 0; i < all.size(); ++i) {
        paths.push_back(Write("q" + std::to_string(i) + ".dxf", all[i]->bytes));
        Write("twin" + std::to_string(i) + ".dxf", all[i]->twin);
        files += " '" + paths.back() + "'";
    }
    // Without ezdxf the comparison with the twins still runs in full, and just the count check is
    // left out.
    const bool ezdxf = HaveEzdxf();
    const auto recovered =
        ezdxf ? RunScript(m_dir, "--recover" + files) : std::map<std::string, Expected>();
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]->name);
        // The twin is read first, and its records and header are copied out, because the second
        // Read puts the quirky file into the same dxf object.
        ASSERT_TRUE(Read(dxf, m_dir.file("twin" + std::to_string(i) + ".dxf")));
        const std::vector<Rec> want = Delivered(dxf);
        const HeaderSeen wantHeader = SeenHeader(dxf);
        // Also keeps the comparison from passing with nothing on either side, should both reads
        // deliver no entities.
        ASSERT_EQ(want.size(), 6u);  // the scene, whatever the twin's layout
        ASSERT_TRUE(Read(dxf, paths[i]));
        const std::vector<Rec> got = Delivered(dxf);
        Compare(got, want);
        EXPECT_TRUE(SeenHeader(dxf) == wantHeader) << SeenHeader(dxf).clayer;
        CDxfLayer layer;
        // A prefix test: rfind from position 0 can match at the start of the name and nowhere
        // else. That fixture has no TABLES section, so layer A must not be found there.
        const bool tables = all[i]->name.rfind("entities only", 0) == std::string::npos;
        EXPECT_EQ(dxf.GetLayer("A", &layer), tables ? 1 : 0);
        if (ezdxf) {
            const auto it = recovered.find("q" + std::to_string(i) + ".dxf");
            ASSERT_NE(it, recovered.end());
            // Counts per kind are enough here, as Compare has already checked the contents against
            // the twin.
            EXPECT_EQ(CountPerKind(got), CountPerKind(it->second.records));
        }
    }
}

TEST_F(DxfTolerant, TrulyBrokenFilesAreStillRefused) {
    const Tags clean = kCp932.Clean("AC1009", nullptr);
    const std::string text = Text(clean);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first cut leaves a group code 0 whose value is missing. The second keeps the eight
    // letters of ENTITIES and their CR LF, hence + 10, and so opens a section that never ends.
    // Compare the "no eof" fixtures above, which stop after a complete ENDSEC and are accepted.
    const Case cases[] = {
        {"cut inside an entity", text.substr(0, text.find("CIRCLE"))},
        {"cut after a section's name", text.substr(0, text.find("ENTITIES") + 10)},
        {"a value without its variable between sections",
         Text(Join({Sec("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}}),
                    {{10, "1.0"}},
                    kCp932.Entities(),
                    Eof()}))},
        {"an entity outside any section", Text(Join({Sec("HEADER", {}),
                                                     {{9, "$X"}, {70, "1"}, {0, "LINE"}, {8, "0"}},
                                                     kCp932.Entities(),
                                                     Eof()}))},
        {"a stray ENDSEC without variables before it",
         Text(Join({kCp932.Tables(), {{0, "ENDSEC"}}, kCp932.Entities(), Eof()}))},
        {"a variable between sections that is no number",
         Text(Join({Sec("HEADER", {}), {{9, "$LTSCALE"}, {40, "one"}}, kCp932.Entities(), Eof()}))},
        {"a group code of blanks only", "  0\r\nSECTION\r\n   \r\nENTITIES\r\n  0\r\nENDSEC\r\n"},
    };
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scope(&boxes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ReadFile is called directly because the Read helper fails the test when a read fails,
        // and here a result of 0 is what is wanted.
        EXPECT_EQ(dxf.ReadFile(Write("bad.dxf", c.bytes).c_str(), 0), 0);
        EXPECT_EQ(dxf.LastError(), DXFCNV_ERR_BROKEN);
        // Nothing may be left from a partial read: the first case holds a complete LINE before the
        // cut, and it must not be delivered either.
        EXPECT_EQ(dxf.GetEntityCount(), 0);
    }
    EXPECT_TRUE(boxes.calls.empty());  // the caller's kMsgCannotRead is the only message
}

namespace {

// A header whose strings change if they are decoded twice: 1252 bytes, and an escaped
// backslash that a second decoding would take for the start of an escape.
Tags RepeatedHeaders(int sections) {
    // Decoded once, the $DIMPOST value \U+005CU+0041 becomes \U+0041, as 005C is the backslash;
    // decoded again it would become A. Likewise the 1252 byte B0 becomes the CP932 pair 81 8B,
    // which a second pass would take for two 1252 bytes.
    const Tags header = Sec("HEADER", {{9, "$ACADVER"},
                                       {1, "AC1015"},
                                       {9, "$DWGCODEPAGE"},
                                       {3, "ANSI_1252"},
                                       {9, "$CLAYER"},
                                       {8, "45\xB0"},
                                       {9, "$DIMPOST"},
                                       {1, "\\U+005CU+0041"},
                                       {9, "$INSBASE"},
                                       {10, "1.5"},
                                       {20, "2.5"},
                                       {30, "0.0"}});
    Tags t;
    // Repeats whole sections, each with the same variables and values, so the merged header must
    // equal that of a single section.
    for (int i = 0; i < sections; ++i) t.insert(t.end(), header.begin(), header.end());
    return Join(
        {t, Sec("ENTITIES", {{0, "TEXT"}, {8, "45\xB0"}, {40, "1"}, {1, "45\xB0"}}), Eof()});
}

}  // namespace

TEST_F(DxfTolerant, RepeatedHeaderSectionsReadAsOneWithinTheWorkLimitAndStopCheck) {
    constexpr int kRepeats = 3000;
    const std::string once = Text(RepeatedHeaders(1));
    const std::string many = Text(RepeatedHeaders(kRepeats));
    vq::dxf::LoadCounters onceCost, manyCost;
    vq::dxf::LoadOptions options;
    vq::dxf::Drawing a, b;
    // Each load gets counters of its own, so the two costs can be compared below.
    options.counters = &onceCost;
    ASSERT_EQ(vq::dxf::LoadDxf(once, options, &a), vq::dxf::LoadError::None);
    options.counters = &manyCost;
    ASSERT_EQ(vq::dxf::LoadDxf(many, options, &b), vq::dxf::LoadError::None);
    const std::string degree = "45\x81\x8B";
    for (const vq::dxf::Drawing* d : {&a, &b}) {
        ASSERT_NE(d->HeaderValue("$CLAYER", 8), nullptr);
        EXPECT_EQ(*d->HeaderValue("$CLAYER", 8), degree);
        // Still in escaped form: this is the result of exactly one decoding.
        EXPECT_EQ(*d->HeaderValue("$DIMPOST", 1), "\\U+0041");
        // A repeated variable replaces its earlier groups. If they were appended, the long file
        // would have 3 * 3000 = 9000 here.
        EXPECT_EQ(d->header.at("$INSBASE").size(), 3u);
        ASSERT_EQ(d->entities.size(), 1u);
        EXPECT_EQ(d->entities[0].text, degree);
    }
    // One converter, each string decoded once, and work that grows with the file only.
    EXPECT_EQ(onceCost.converters, 1u);
    EXPECT_EQ(manyCost.converters, 1u);
    // The number of decoded strings doesn't grow with the repeats, so values that a later section
    // replaces must not be decoded on the way.
    EXPECT_EQ(manyCost.decoded, onceCost.decoded);
    const size_t groupsPerHeader = 12;  // the variables' groups
    // Twelve groups are five variable names and seven values, three of them for $INSBASE. The 2999
    // extra headers may thus add at most 12 * 2999 = 35988 units; copying or decoding the merged
    // header again for each section would go beyond that.
    EXPECT_LE(manyCost.work, onceCost.work + groupsPerHeader * (kRepeats - 1));
    EXPECT_GT(manyCost.work, 4096u);  // enough to meet the stop check

    // Through the driver the header record is that of the single header; a stop check
    // that says stop ends the long header, not the short one.
    ASSERT_TRUE(Read(dxf, Write("once.dxf", once)));
    // Filled before the long file is read into the same object, so that both headers are at hand
    // for the comparison.
    CDxfHeader h1;
    dxf.ReadHeader(&h1);
    const std::string manyPath = Write("many.dxf", many);
    ASSERT_TRUE(Read(dxf, manyPath));
    CDxfHeader h2;
    dxf.ReadHeader(&h2);
    EXPECT_EQ(h2.clayer, h1.clayer);
    EXPECT_EQ(h2.dimpost, h1.dimpost);
    EXPECT_EQ(h2.insbase[1], 2.5);
    // Asks to stop every time it is consulted, so whether a read succeeds now depends on whether
    // it does enough work to reach the check.
    dxf.SetStopCheck([] { return TRUE; });
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scope(&boxes);
    // The short file must still load with the check set, which shows that the check is consulted
    // after a certain amount of work and not at the start of each read.
    ASSERT_TRUE(Read(dxf, Write("once.dxf", once)));
    EXPECT_EQ(dxf.ReadFile(manyPath.c_str(), 0), 0);
    // A stopped read has its own error code, distinct from the DXFCNV_ERR_BROKEN of a damaged
    // file, so a caller can tell the two apart.
    EXPECT_EQ(dxf.LastError(), DXFCNV_ERR_STOPPED);
}
