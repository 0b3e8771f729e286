// DXF import: files made by an independent writer (ezdxf, through data/ezdxf_import.py
// run with Debian's /usr/bin/python3) and our own export read back, compared with what
// ezdxf reads from the same files; the header, table and entity readers on small
// hand-written drawings; and bad input, which is refused without a drawing left behind.
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "dxf_records.h"
#include "exchange/dxfdrawing.h"
#include "exchange/dxfimport.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "support/putelement.h"

using namespace dxftest;

using DxfImport = DxfReadFixture;

// One run of the script leaves the drawings in the test's folder and returns, by file name, what
// ezdxf reads from them. Each file then goes through our reader, and its entities, layers, line
// type and header are held against that record.
TEST_F(DxfImport, EzdxfFilesOfEveryReleaseAndEncodingMatchWhatEzdxfReads) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const auto expected = RunScript(m_dir, "'" + m_dir.path() + "'");
    ASSERT_EQ(expected.size(), 5u);
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        // A file that cannot be read is passed over, so the remaining ones are still compared.
        if (!Read(dxf, m_dir.file(name))) continue;
        Compare(Delivered(dxf), want.records);
        std::map<std::string, int> kinds;
        // Counting the kinds guards against a scene that has lost some of them: two equally short
        // lists would still compare as equal.
        for (const Rec& r : want.records) ++kinds[r.kind];
        EXPECT_EQ(kinds.size(), 5u);  // the scene has every kind

        for (const std::string& l : want.layers) {
            SCOPED_TRACE(l);
            std::istringstream w(l);
            std::string layerName, lt;
            int color = 0;
            // The script's layer entries are name, colour and line type parted by white space, so
            // a layer name in the scene must not contain a blank.
            w >> layerName >> color >> lt;
            CDxfLayer layer;
            // The script gives names in UTF-8, so they are converted before the lookup.
            ASSERT_TRUE(dxf.GetLayer(vq::FromUtf8(layerName), &layer));
            EXPECT_EQ(layer.m_nColor, color);
            EXPECT_EQ(U(layer.m_strLineType), lt);
        }
        CDxfLineType lt;
        ASSERT_TRUE(dxf.GetLineType("dashed2", &lt));  // names match in either case
        // The name comes back in the spelling of the call, although the script's record has it in
        // capitals. Code that needs the file's own spelling cannot take it from here.
        EXPECT_EQ(lt.m_strName, "dashed2");
        EXPECT_EQ(lt.m_nDashCount, 2);
        EXPECT_DOUBLE_EQ(lt.m_dTotalLength, 0.75);
        EXPECT_EQ(lt.m_dashes, want.lineTypes.at("DASHED2"));
        EXPECT_EQ(U(lt.m_strDescription), "Dashed __ __");
        EXPECT_FALSE(dxf.GetLineType("NOSUCH", &lt));

        CDxfHeader h;
        ASSERT_EQ(dxf.ReadHeader(&h), 1);
        // Only the first six characters of the script's header entry are the version, which has
        // the form AC1015.
        EXPECT_EQ(want.header.substr(0, 6), h.acadver.str());
        EXPECT_EQ(h.splinesegs, 8);
    }
}

TEST_F(DxfImport, MTextLinesStackDownFromTheInsertionPoint) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    // The result is not needed here; the script is run for the drawings it leaves in the folder.
    RunScript(m_dir, "'" + m_dir.path() + "'");
    ASSERT_TRUE(Read(dxf, m_dir.file("r2018_utf8.dxf")));
    std::vector<CDxfText> lines;
    for (int i = 0; i < dxf.GetEntityCount(); ++i) {
        CDxfText t;
        // The pieces of the multi-line text share its insertion x, so x = 200 picks them out from
        // the other texts of the scene. Their order in the list is kept, and the checks below rely
        // on it.
        if (dxf.GetEntityType(i) == DXFCNV_TEXT && dxf.GetText(i, &t) && t.m_dInsert[0] == 200.0)
            lines.push_back(t);
    }
    // Height 3 at (200, 100), top left: baselines 3 below the top, 5 apart; the empty
    // third line keeps its place.
    ASSERT_EQ(lines.size(), 3u);
    // The first baseline is 100 - 3 = 97 and the next ones would be 92, 87 and 82. The empty line
    // would stand at 87 and delivers no text, so the third entry is already 82.
    const double want[3] = {97.0, 92.0, 82.0};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(lines[k].m_dInsert[1], want[k], 1e-9);
        EXPECT_EQ(lines[k].m_dHeight, 3.0);
        EXPECT_EQ(lines[k].m_strLayer, "VISIBLE");
    }
    EXPECT_EQ(U(lines[0].m_strText), "一行目");
}

// Two independent readers are run over one file of our own writer. Agreement between them shows
// that the file is read as it was written, and the counts at the end show that the writer and the
// reader did not lose the same elements together.
TEST_F(DxfImport, OwnExportReadsBackAsEzdxfReadsIt) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    for (int outputType : {0, 2}) {  // R14, R12
        SCOPED_TRACE(outputType);
        CVecList list;
        BuildAllElements(&list);
        // The scene has no group of its own, so a head and one member are added at the end.
        CVecElement* head = Line(10, 10, 20, 10);
        head->SetGroupHead();
        Put(list, head);
        CVecElement* member = Circle(CDPoint(30, 30), 4);
        member->SetGroupMember();
        Put(list, member);
        WriteSetup setup;
        setup.params = Params(outputType, 1, 1);
        // Both passes write to the same out.dxf, so the script and our reader have to run before
        // the next pass replaces it.
        WriteDxf(m_dir, &list, setup);
        const std::string path = m_dir.file("out.dxf");
        // With --dump the script reads the given file instead of making its own set, and its
        // result is keyed by the bare file name.
        const auto expected = RunScript(m_dir, "--dump '" + path + "'");
        ASSERT_EQ(expected.count("out.dxf"), 1u);
        ASSERT_TRUE(Read(dxf, path));
        const std::vector<Rec> got = Delivered(dxf);
        Compare(got, expected.at("out.dxf").records);
        // Every element comes back: the arrow as two lines, the two-line text as two
        // texts, the ellipses (R14 only) as polylines, the group's members in place.
        std::map<std::string, int> counts;
        for (const Rec& r : got) ++counts[r.kind];
        // The scene's line, two from the arrow and the group's head make four. The two circles are
        // the scene's and the group's member.
        EXPECT_EQ(counts["LINE"], 4);
        EXPECT_EQ(counts["ARC"], 2);
        EXPECT_EQ(counts["CIRCLE"], 2);
        EXPECT_EQ(counts["TEXT"], 2);
        // R14 has the two polylines of the scene, the oval and two elliptic arcs, five in all;
        // with R12 just the two drawn as polylines are counted.
        EXPECT_EQ(counts["POLYLINE"], outputType == 0 ? 5 : 2);
    }
}

// A file without a header section must give the default for each number, and a file with a few
// variables must override just those. The extents are shifted by the insertion base in both cases,
// whether they come from the file or from the defaults.
TEST_F(DxfImport, HeaderTakesDefaultsAndExtentsRelativeToTheInsertionBase) {
    const std::string none = Write("none.dxf", Dxf(Join({Sec("ENTITIES", {}), Eof()})));
    ASSERT_TRUE(Read(dxf, none));
    CDxfHeader h;
    // Filled beforehand to tell a string left alone from one that was cleared.
    h.acadver = "kept";
    ASSERT_EQ(dxf.ReadHeader(&h), 1);
    EXPECT_EQ(h.acadver, "kept");  // a missing string keeps its contents
    EXPECT_EQ(h.extmax[0], 100.0);
    EXPECT_EQ(h.extmax[1], 100.0);
    EXPECT_EQ(h.extmax[2], 100.0);
    EXPECT_EQ(h.limmax[0], 12.0);
    EXPECT_EQ(h.limmax[1], 9.0);
    // 256 is the DXF colour number for BYLAYER.
    EXPECT_EQ(h.cecolor, 256);
    EXPECT_EQ(h.treedepth, 3020);
    // A minimum starts at a huge value, so that the first point measured against it replaces it.
    EXPECT_EQ(h.pextmin[1], 1e20);
    EXPECT_EQ(h.pucsydir[1], 1.0);
    EXPECT_EQ(h.dimaltf, 25.4);
    EXPECT_EQ(dxf.GetEntityCount(), 0);

    const std::string set =
        Write("set.dxf", Dxf(Join({Sec("HEADER", {{9, "$ACADVER"},
                                                  {1, "AC1009"},
                                                  {9, "$INSBASE"},
                                                  {10, "10"},
                                                  {20, "20"},
                                                  {30, "3"},
                                                  {9, "$EXTMIN"},
                                                  {10, "15"},
                                                  {20, "25"},
                                                  {30, "7"},
                                                  {9, "$HANDSEED"},
                                                  {5, "1A2"},
                                                  {9, "$CECOLOR"},
                                                  {70, "5"}}),  // wrong group: default
                                   Eof()})));
    ASSERT_TRUE(Read(dxf, set));
    ASSERT_EQ(dxf.ReadHeader(&h), 1);
    EXPECT_EQ(h.acadver, "AC1009");
    // The base is (10, 20, 3), so x is 15 - 10 = 5 and y is 25 - 20 = 5. The z value stays at 7:
    // the base's height is not taken off.
    EXPECT_EQ(h.extmin[0], 5.0);
    EXPECT_EQ(h.extmin[1], 5.0);
    EXPECT_EQ(h.extmin[2], 7.0);
    // The file gives no $EXTMAX, so the default of 100 is used and shifted like a value read from
    // the file: 100 - 10 = 90 and 100 - 20 = 80.
    EXPECT_EQ(h.extmax[0], 90.0);
    EXPECT_EQ(h.extmax[1], 80.0);
    // Handles are hexadecimal text, so 1A2 is 418 and must not stop at the letter.
    EXPECT_EQ(h.handseed, 0x1A2);
    // The 5 stands under group 70 instead of 62 and is passed over, which leaves BYLAYER.
    EXPECT_EQ(h.cecolor, 256);
}

// Entries are addressed by their index in one flat list, in which a polyline takes one entry for
// its head, one for each vertex and one for its end. The drawing mixes entities that name a layer,
// colour or line type with ones that do not, to show what the readers fill in and what they leave
// to the caller.
TEST_F(DxfImport, EntityReadersFollowTheLayerTableAndTheirEntries) {
    // The second VERTEX names no layer and the second POLYLINE has no vertices, which are the two
    // gaps checked further down.
    const Tags polyline = {{0, "POLYLINE"}, {8, "A"},  {66, "1"},    {70, "1"},     {40, "0.5"},
                           {0, "VERTEX"},   {8, "A"},  {10, "1"},    {20, "2"},     {42, "0.25"},
                           {0, "VERTEX"},   {10, "3"}, {20, "4"},    {0, "SEQEND"}, {0, "POLYLINE"},
                           {8, "A"},        {66, "1"}, {0, "SEQEND"}};
    const std::string path =
        Write("readers.dxf", Dxf(Join({LayerTable({{0, "LAYER"},
                                                   {2, "A"},
                                                   {70, "0"},
                                                   {62, "3"},
                                                   {6, "DASHED"},
                                                   {0, "LAYER"},
                                                   {2, "OFF"},
                                                   {70, "0"},
                                                   {62, "-3"},
                                                   {6, "CONTINUOUS"}}),
                                       Sec("ENTITIES", Join({LineOn("OFF", 1),
                                                             LineOn("A", 2),
                                                             LineOn("NOTINTABLE", 3),
                                                             {{0, "LINE"},
                                                              {8, "A"},
                                                              {6, "DASHED"},
                                                              {62, "4"},
                                                              {10, "0"},
                                                              {0, "POINT"},
                                                              {8, "A"}},
                                                             polyline})),
                                       Eof()})));
    ASSERT_TRUE(Read(dxf, path));
    // 4 lines, a point, 3 + 1 + 1 polyline entries and a 1 + 1 one.
    ASSERT_EQ(dxf.GetEntityCount(), 11);
    // The entries are lines at 0 to 3, the point at 4, the first polyline at 5 with vertices at 6
    // and 7 and its end at 8, and the second polyline at 9 with its end at 10. Index 11 is
    // therefore the first one past the end.
    EXPECT_EQ(dxf.GetEntityType(4), 8);
    EXPECT_EQ(dxf.GetEntityType(11), -1);
    EXPECT_EQ(dxf.GetEntityType(-1), -1);

    CDxfLine line;
    // A negative colour in the layer table means that the layer is off. The line keeps its index
    // and is still counted, so a caller has to look at the result of GetLine and cannot go by the
    // count alone.
    EXPECT_EQ(dxf.GetLine(0, &line), 0);  // the layer is off
    ASSERT_EQ(dxf.GetLine(1, &line), 1);
    EXPECT_EQ(line.m_strLayer, "A");
    // Layer A has the line type DASHED and colour 3, but neither is copied into the line: an empty
    // name and 256 leave it to the caller to look up the layer.
    EXPECT_EQ(line.m_strLineType, "");  // names none
    EXPECT_EQ(line.m_nColor, 256);
    EXPECT_EQ(line.m_dStart[0], 2.0);
    EXPECT_EQ(line.m_dEnd[1], 1.0);
    EXPECT_EQ(line.m_dExtrusion[2], 1.0);
    // A new struct for this call, so values from the line read before cannot pass for its result.
    CDxfLine missing;
    EXPECT_EQ(dxf.GetLine(2, &missing), 1);  // a layer the table lacks counts as on
    CDxfLine typed;
    ASSERT_EQ(dxf.GetLine(3, &typed), 1);
    // Here the entity names its own line type and colour, so these are delivered, even though the
    // type is the same as the layer's.
    EXPECT_EQ(typed.m_strLineType, "DASHED");
    EXPECT_EQ(typed.m_nColor, 4);
    CDxfCircle notCircle;
    EXPECT_EQ(dxf.GetCircle(1, &notCircle), 0);  // wrong type

    CDxfPolyline pl;
    // Index 5 is the polyline's head; the reader collects the vertices from the entries that
    // follow it.
    ASSERT_EQ(dxf.GetPolyline(5, &pl), 1);
    EXPECT_EQ(pl.m_nVertexCount, 2);
    EXPECT_EQ(pl.m_nFlags, 1);
    EXPECT_EQ(pl.m_dStartWidth, 0.5);
    // A bulge belongs to the vertex it is written in.
    EXPECT_EQ(pl.m_vertices[0].m_dBulge, 0.25);
    EXPECT_EQ(pl.m_vertices[0].m_strLayer, "A");
    EXPECT_EQ(pl.m_vertices[1].m_strLayer, "");  // names none
    EXPECT_EQ(pl.m_vertices[1].m_dLocation[1], 4.0);
    CDxfPolyline empty;
    // A polyline without vertices is still delivered, with a count of zero, so callers must not
    // take a first vertex for granted.
    ASSERT_EQ(dxf.GetPolyline(9, &empty), 1);
    EXPECT_EQ(empty.m_nVertexCount, 0);

    CDxfLayer layer;
    // An empty name matches no layer.
    EXPECT_EQ(dxf.GetLayer("", &layer), 0);
    // Unlike GetLine, GetLayer also answers for a layer that is off. It returns the colour with
    // its sign, from which the caller can tell the state, and the name in the spelling of the
    // call.
    ASSERT_EQ(dxf.GetLayer("off", &layer), 1);
    EXPECT_EQ(layer.m_strName, "off");
    EXPECT_EQ(layer.m_nColor, -3);
    EXPECT_EQ(layer.m_strLineType, "CONTINUOUS");
}

TEST_F(DxfImport, LineTypeDeliversAsManyDashesAsItsCountSays) {
    // The stated count (group 73) is 2, but five lengths (group 49) follow.
    const Tags ltype = {{0, "TABLE"},       {2, "LTYPE"}, {0, "LTYPE"}, {2, "TWO"}, {70, "0"},
                        {3, "two of five"}, {72, "65"},   {73, "2"},    {40, "9"},  {49, "1"},
                        {49, "-2"},         {49, "3"},    {49, "-4"},   {49, "5"},  {0, "ENDTAB"}};
    ASSERT_TRUE(Read(dxf, Write("lt.dxf", Dxf(Join({Sec("TABLES", ltype), Eof()})))));
    CDxfLineType lt;
    ASSERT_EQ(dxf.GetLineType("TWO", &lt), 1);
    EXPECT_EQ(lt.m_nDashCount, 2);
    EXPECT_EQ(lt.m_nAlignment, 65);
    // The total is the file's own group 40 value, not a sum: the two dashes kept would come to 1 +
    // 2 = 3.
    EXPECT_EQ(lt.m_dTotalLength, 9.0);
    // The first two lengths are kept, and the gap keeps its minus sign.
    EXPECT_EQ(lt.m_dashes, (std::vector<double>{1.0, -2.0}));
}

TEST_F(DxfImport, FitTextsKeepTheirLengthWhenTextWidthIsAdjusted) {
    // Justification 5 is "fit": the text runs from its insertion point (0, 0) to the alignment
    // point (30, 0), which gives the length of 30.
    const std::string path = Write("fit.dxf", Dxf(Join({Sec("ENTITIES", {{0, "TEXT"},
                                                                         {8, "0"},
                                                                         {10, "0"},
                                                                         {20, "0"},
                                                                         {40, "2"},
                                                                         {1, "ABC"},
                                                                         {41, "0.7"},
                                                                         {72, "5"},
                                                                         {11, "30"},
                                                                         {21, "0"}}),
                                                        Eof()})));
    for (int adjust : {0, 1}) {
        SCOPED_TRACE(adjust);
        ASSERT_TRUE(Read(dxf, path, adjust));
        CDxfText t;
        ASSERT_EQ(dxf.GetText(0, &t), 1);
        // 30 units for 3 bytes of height 2.
        EXPECT_DOUBLE_EQ(t.m_dWidthFactor, adjust ? 5.0 : 0.7);
        EXPECT_EQ(t.m_nHorzJust, 5);
        EXPECT_EQ(t.m_dAlign[0], 30.0);
    }
}

// Each text is used both as the text and as the layer name, so both ways through the conversion
// are checked. The expected bytes are the same for all rows but one, however the file spells them.
TEST_F(DxfImport, TextsOfEveryEncodingBecomeCp932) {
    const std::string zumen = "\x90\x7D\x96\xCA";  // 図面 in CP932
    struct Case {
        const char* name;
        const char* version;
        const char* codePage;
        std::string text;
    };
    // The AC1032 rows name ANSI_1252 but hold UTF-8, so for this version the release has to decide
    // before the code page. The escapes come with capital and small hex digits, and the last of
    // the UTF-8 rows mixes an escape with plain bytes in one string.
    const Case cases[] = {
        {"cp932", "AC1009", "ANSI_932", zumen},
        {"no code page", "AC1009", nullptr, zumen},
        {"escaped", "AC1015", "ANSI_1252", "\\U+56F3\\U+9762"},
        {"utf-8", "AC1032", "ANSI_1252", "\xE5\x9B\xB3\xE9\x9D\xA2"},
        {"utf-8 escaped", "AC1032", "ANSI_1252", "\\U+56f3\xE9\x9D\xA2"},
        // A trail byte 0x5C is no escape: 表 is 95 5C.
        {"trail byte", "AC1009", "ANSI_932", "\x95\x5CU+56F3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tags header = {{9, "$ACADVER"}, {1, c.version}};
        // A row without a code page leaves the variable out altogether, which is not the same as
        // giving it an empty value.
        if (c.codePage) header.insert(header.end(), {{9, "$DWGCODEPAGE"}, {3, c.codePage}});
        ASSERT_TRUE(Read(
            dxf,
            Write("enc.dxf",
                  Dxf(Join({Sec("HEADER", header),
                            Sec("ENTITIES", {{0, "TEXT"}, {8, c.text}, {40, "1"}, {1, c.text}}),
                            Eof()})))));
        CDxfText t;
        ASSERT_EQ(dxf.GetText(0, &t), 1);
        // For the trail byte row the bytes must come through unchanged. A search for a backslash
        // that does not step over double-byte characters would take the second half of the first
        // one for the start of an escape.
        const std::string want =
            std::string(c.name) == "trail byte" ? std::string("\x95\x5CU+56F3") : zumen;
        EXPECT_EQ(t.m_strText.str(), want);
        EXPECT_EQ(t.m_strLayer.str(), want);
    }
    // A code page of another language: é of 1252 has no CP932 form.
    ASSERT_TRUE(Read(
        dxf,
        Write(
            "1252.dxf",
            Dxf(Join({Sec("HEADER",
                          {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}}),
                      Sec("ENTITIES", {{0, "TEXT"}, {40, "1"}, {1, "caf\xE9"}}), Eof()})))));
    CDxfText t;
    ASSERT_EQ(dxf.GetText(0, &t), 1);
    // A character that cannot be converted becomes a question mark, and the text around it is
    // kept.
    EXPECT_EQ(t.m_strText, "caf?");
}

// Follow one line through both levels. Taking off B's base gives (0, 0) to (1, 0), the scale makes
// it (0, 0) to (2, 0), the turn (0, 0) to (0, 2), and the insertion in A (0, 5) to (0, 7). The
// drawing's insert moves it to (10, 5) to (10, 7), and the grid repeats that six times.
TEST_F(DxfImport, BlocksExplodeWithTheirTransformsNestedAndInGrids) {
    // B holds a line from its base (1, 0) to (2, 0); A inserts B at (0, 5), turned 90
    // degrees and scaled 2; the drawing inserts A at (10, 0) as a 2 x 3 grid.
    const Tags blocks = {{0, "BLOCK"},  {2, "B"},     {10, "1"},    {20, "0"}, {0, "LINE"},
                         {8, "0"},      {10, "1"},    {20, "0"},    {11, "2"}, {21, "0"},
                         {0, "ENDBLK"}, {0, "BLOCK"}, {2, "A"},     {10, "0"}, {20, "0"},
                         {0, "INSERT"}, {2, "B"},     {10, "0"},    {20, "5"}, {41, "2"},
                         {42, "2"},     {50, "90"},   {0, "ENDBLK"}};
    const std::string path = Write("grid.dxf", Dxf(Join({Sec("BLOCKS", blocks),
                                                         Sec("ENTITIES", {{0, "INSERT"},
                                                                          {8, "G"},
                                                                          {2, "A"},
                                                                          {10, "10"},
                                                                          {20, "0"},
                                                                          {70, "2"},
                                                                          {71, "3"},
                                                                          {44, "100"},
                                                                          {45, "1000"}}),
                                                         Eof()})));
    ASSERT_TRUE(Read(dxf, path));
    ASSERT_EQ(dxf.GetEntityCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        CDxfLine l;
        ASSERT_EQ(dxf.GetLine(i, &l), 1);
        EXPECT_EQ(l.m_strLayer, "G");  // layer 0 shows as the insert's
        // The copies run along a row before the next row starts, so entry 3 is row 1, column 1 and
        // starts at (110, 1005).
        const int row = i / 2, col = i % 2;
        EXPECT_NEAR(l.m_dStart[0], 10 + 100 * col, 1e-9);
        EXPECT_NEAR(l.m_dStart[1], 5 + 1000 * row, 1e-9);
        // After the quarter turn the line is upright, so its end has the same x as its start. The
        // tolerance allows for rounding in the sine and cosine.
        EXPECT_NEAR(l.m_dEnd[0], 10 + 100 * col, 1e-9);
        EXPECT_NEAR(l.m_dEnd[1], 7 + 1000 * row, 1e-9);
    }
}

// For each case a good drawing is loaded first and the bad file is read over it. That way the test
// sees both the right error and that nothing of the earlier drawing stays behind in the reader.
TEST_F(DxfImport, BadInputIsRefusedWithoutADrawingLeftBehind) {
    const Tags good = Join({Sec("ENTITIES", LineOn("0", 1)), Eof()});
    const std::string goodText = Dxf(good);
    Tags selfInsert = {{0, "BLOCK"}, {2, "SELF"}, {0, "INSERT"}, {2, "SELF"}, {0, "ENDBLK"}};
    // P inserts Q and Q inserts P, so no block inserts itself directly; the loop shows only when
    // the chain of open blocks is followed.
    Tags cycle = {{0, "BLOCK"}, {2, "P"},    {0, "INSERT"}, {2, "Q"}, {0, "ENDBLK"}, {0, "BLOCK"},
                  {2, "Q"},     {0, "LINE"}, {0, "INSERT"}, {2, "P"}, {0, "ENDBLK"}};
    Tags deep;
    // D0 holds a line and each later block inserts the one before, so D39 leads down through 40
    // blocks. There is no loop in it and it yields a single line, so depth alone has to refuse it.
    for (int i = 0; i < 40; ++i) {
        deep.insert(deep.end(), {{0, "BLOCK"}, {2, "D" + std::to_string(i)}});
        if (i == 0)
            deep.insert(deep.end(), {{0, "LINE"}});
        else
            deep.insert(deep.end(), {{0, "INSERT"}, {2, "D" + std::to_string(i - 1)}});
        deep.push_back({0, "ENDBLK"});
    }
    // Each level inserts the one below 16 times: 16^10 lines if nothing stopped it.
    Tags doubling;
    // This chain is just ten blocks long, and the expected error is the size one: the limit on
    // depth does not catch it.
    for (int i = 0; i < 10; ++i) {
        doubling.insert(doubling.end(), {{0, "BLOCK"}, {2, "X" + std::to_string(i)}});
        if (i == 0)
            doubling.insert(doubling.end(), {{0, "LINE"}});
        else
            doubling.insert(
                doubling.end(),
                {{0, "INSERT"}, {2, "X" + std::to_string(i - 1)}, {70, "4"}, {71, "4"}});
        doubling.push_back({0, "ENDBLK"});
    }
    // One text of 4,000 bytes: a file of about 4 KB whose grid asks for gigabytes of copies,
    // directly and through a block that inserts it in a grid of its own.
    const Tags bigText = {{0, "BLOCK"},         {2, "T"}, {0, "TEXT"}, {40, "2.5"},
                          {1, std::string(4000, 'A')}, {0, "ENDBLK"}};
    // The inner grid makes 30 x 30 = 900 copies and the outer one again 900, together 810,000
    // texts of 4,000 bytes or about 3.2 GB. Neither grid is large when looked at alone, so the
    // cost has to be added up across the levels.
    Tags nestedText = bigText;
    nestedText.insert(nestedText.end(), {{0, "BLOCK"},
                                         {2, "N"},
                                         {0, "INSERT"},
                                         {2, "T"},
                                         {70, "30"},
                                         {71, "30"},
                                         {0, "ENDBLK"}});
    // Wraps the blocks in a file whose one entity inserts the named block; extra carries the grid
    // counts, if there are any.
    auto inserting = [](const Tags& blocks, const std::string& name, const Tags& extra = {}) {
        Tags ins = {{0, "INSERT"}, {2, name}};
        ins.insert(ins.end(), extra.begin(), extra.end());
        return Dxf(Join({Sec("BLOCKS", blocks), Sec("ENTITIES", ins), Eof()}));
    };
    struct Case {
        const char* name;
        std::string bytes;
        DxfCnvError error;
    };
    // The rows go from files that are no DXF at all, through ones that start well and break off or
    // hold bad values, to well-formed ones that ask for too much. Strings with zero bytes in them
    // are given with their length, since a plain literal would end at the first zero.
    const std::vector<Case> cases = {
        {"empty", "", DXFCNV_ERR_NOTDXF},
        {"text", "Hello,\r\nthis is no drawing\r\n", DXFCNV_ERR_NOTDXF},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1A\0", 22) + "\x00\x00", DXFCNV_ERR_BINARY},
        {"dwg", std::string("AC1015\0\0\0\0\0\0\x01", 13), DXFCNV_ERR_DWG},
        {"truncated in an entity", goodText.substr(0, goodText.size() / 2), DXFCNV_ERR_BROKEN},
        {"truncated before ENDSEC", goodText.substr(0, goodText.find("0\r\nENDSEC")),
         DXFCNV_ERR_BROKEN},
        {"code without value", goodText.substr(0, goodText.size() - 6), DXFCNV_ERR_BROKEN},
        {"unterminated section",
         Dxf(Join({{{0, "SECTION"}, {2, "ENTITIES"}}, LineOn("0", 1), Eof()})), DXFCNV_ERR_BROKEN},
        {"unterminated table",
         Dxf(Join({{{0, "SECTION"},
                    {2, "TABLES"},
                    {0, "TABLE"},
                    {2, "LAYER"},
                    {0, "LAYER"},
                    {2, "A"},
                    {0, "ENDSEC"}},
                   Eof()})),
         DXFCNV_ERR_BROKEN},
        {"wrong group code", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\nX8\r\n0\r\n",
         DXFCNV_ERR_BROKEN},
        {"group code out of range", Dxf(Join({Sec("ENTITIES", {{0, "LINE"}, {5000, "1"}}), Eof()})),
         DXFCNV_ERR_BROKEN},
        {"number that is none", Dxf(Join({Sec("ENTITIES", {{0, "LINE"}, {10, "1.2.3"}}), Eof()})),
         DXFCNV_ERR_BROKEN},
        {"number out of range",
         Dxf(Join({Sec("ENTITIES", {{0, "LINE"}, {62, "99999999999"}}), Eof()})),
         DXFCNV_ERR_BROKEN},
        {"block inserting itself", inserting(selfInsert, "SELF"), DXFCNV_ERR_NESTING},
        {"blocks inserting each other", inserting(cycle, "P"), DXFCNV_ERR_NESTING},
        {"nesting too deep", inserting(deep, "D39"), DXFCNV_ERR_NESTING},
        {"huge grid",
         inserting({{0, "BLOCK"}, {2, "L"}, {0, "LINE"}, {0, "ENDBLK"}}, "L",
                   {{70, "30000"}, {71, "30000"}}),
         DXFCNV_ERR_TOOLARGE},
        {"exponential nesting", inserting(doubling, "X9"), DXFCNV_ERR_TOOLARGE},
        {"long text in a large grid", inserting(bigText, "T", {{70, "1000"}, {71, "1000"}}),
         DXFCNV_ERR_TOOLARGE},
        {"long text in nested grids", inserting(nestedText, "N", {{70, "30"}, {71, "30"}}),
         DXFCNV_ERR_TOOLARGE},
        {"long multi-line text in a large grid",
         inserting({{0, "BLOCK"}, {2, "M"}, {0, "MTEXT"}, {40, "2.5"},
                    {1, std::string(2000, 'A') + "\\P" + std::string(2000, 'B')}, {0, "ENDBLK"}},
                   "M", {{70, "1000"}, {71, "1000"}}),
         DXFCNV_ERR_TOOLARGE},
        {"long layer name in a large grid",
         inserting({{0, "BLOCK"}, {2, "Y"}, {0, "LINE"}, {8, std::string(4000, 'L')}, {0, "ENDBLK"}},
                   "Y", {{70, "1000"}, {71, "1000"}}),
         DXFCNV_ERR_TOOLARGE},
    };
    // The recorder collects the messages instead of showing them. It is declared before the scope
    // that installs it, so it is destroyed after it and stays valid for as long as it is in use.
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scope(&boxes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a drawing loaded here, the zero count after the bad read would prove nothing.
        ASSERT_TRUE(Read(dxf, Write("good.dxf", goodText)));
        ASSERT_EQ(dxf.GetEntityCount(), 1);
        // Messages from earlier rows are dropped, so the count below belongs to this read.
        boxes.calls.clear();
        EXPECT_EQ(dxf.ReadFile(Write("bad.dxf", c.bytes).c_str(), 0), 0);
        EXPECT_EQ(dxf.LastError(), c.error);
        EXPECT_EQ(dxf.GetEntityCount(), 0);  // the earlier drawing is gone too
        EXPECT_EQ(dxf.GetEntityType(0), -1);
        CDxfHeader h;
        EXPECT_EQ(dxf.ReadHeader(&h), 1);
        // The header can still be read after a failure and gives the defaults again, so callers
        // cannot use ReadHeader to find out whether a drawing is loaded.
        EXPECT_EQ(h.extmax[0], 100.0);
        // Only DWG has a message of its own; the rest are the caller's kMsgCannotRead.
        ASSERT_EQ(boxes.calls.size(), c.error == DXFCNV_ERR_DWG ? 1u : 0u);
        if (!boxes.calls.empty()) {
            EXPECT_NE(boxes.calls[0].text.find("DWG"), std::string::npos);
            // The mask takes out the icon bits, so the buttons do not matter to the check.
            EXPECT_EQ(boxes.calls[0].flags & MB_ICONMASK, MB_ICONERROR);
        }
    }
    EXPECT_EQ(dxf.ReadFile(m_dir.file("missing.dxf").c_str(), 0), 0);
    // A file that cannot be opened has an error of its own, apart from those for bad contents.
    EXPECT_EQ(dxf.LastError(), DXFCNV_ERR_OPEN);
    // A DXF named .dwg is still taken for a DWG: the add tool asked for one.
    EXPECT_EQ(dxf.ReadFile(Write("named.dwg", goodText).c_str(), 0), 0);
    EXPECT_EQ(dxf.LastError(), DXFCNV_ERR_DWG);
}

// What the reader keeps of the file while it reads (the blocks' entities above all, which
// cost far more as records than as text, and the header and tables) counts against the
// memory budget as the exploded entities do: such a file is refused before the budget is
// passed, not read into gigabytes.
TEST_F(DxfImport, WhatTheFileKeepsCountsAgainstTheMemoryBudget) {
    constexpr int n = 20000;
    // Each LINE carries no data at all, so a few bytes of text turn into a whole record.
    Tags bareLines = {{0, "BLOCK"}, {2, "B"}};
    Tags vertices = {{0, "BLOCK"}, {2, "P"}, {0, "LWPOLYLINE"}};
    Tags blocks, layers, variables;
    // The five lists each grow by 20,000 small items of one sort: records, vertices, blocks,
    // layers and header variables. Each sort has a file of its own below, so one that was not
    // counted would show up by name.
    for (int i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        bareLines.push_back({0, "LINE"});
        vertices.insert(vertices.end(), {{10, k}, {20, "1"}});
        blocks.insert(blocks.end(), {{0, "BLOCK"}, {2, "B" + k}, {0, "ENDBLK"}});
        layers.insert(layers.end(), {{0, "LAYER"}, {2, "L" + k}});
        variables.insert(variables.end(), {{9, "$V" + k}, {70, "0"}});
    }
    bareLines.push_back({0, "ENDBLK"});
    vertices.push_back({0, "ENDBLK"});
    // Every file also has one real line, so a load that works gives exactly one entity; what sits
    // in the uninserted blocks and the tables must not appear among them.
    const Tags line = Sec("ENTITIES", LineOn("0", 1));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a block of bare lines", Dxf(Join({Sec("BLOCKS", bareLines), line, Eof()}))},
        {"a block's polyline of many vertices", Dxf(Join({Sec("BLOCKS", vertices), line, Eof()}))},
        {"many empty blocks", Dxf(Join({Sec("BLOCKS", blocks), line, Eof()}))},
        {"many layers", Dxf(Join({LayerTable(layers), line, Eof()}))},
        {"many header variables", Dxf(Join({Sec("HEADER", variables), line, Eof()}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vq::dxf::Drawing d;
        vq::dxf::LoadCounters cost;
        vq::dxf::LoadOptions options;
        // LoadDxf writes its tally through this pointer, and the options keep it for both loads,
        // so cost has to live as long as they do.
        options.counters = &cost;
        ASSERT_EQ(vq::dxf::LoadDxf(c.bytes, options, &d), vq::dxf::LoadError::None);
        EXPECT_EQ(d.entities.size(), 1u);
        // None of it is exploded, yet it holds more than the file's bytes.
        EXPECT_GT(cost.bytes, c.bytes.size());
        // Under a budget of half of that the read stops short of the budget.
        options.maxBytes = cost.bytes / 2;
        EXPECT_EQ(vq::dxf::LoadDxf(c.bytes, options, &d), vq::dxf::LoadError::TooLarge);
        // The tally stays within the budget because the load stops before the charge that would
        // pass it. The check also needs the count to start anew with each load: the figure left by
        // the first one is twice the limit.
        EXPECT_LE(cost.bytes, options.maxBytes);
        // The same Drawing was filled by the first load, so being empty now means that the refused
        // load cleared it.
        EXPECT_TRUE(d.entities.empty());
    }
    // The lines a multi-line text splits into are held while it is exploded: empty ones
    // keep nothing, yet each costs a string for the two bytes of its line end.
    std::string ends;
    // Each \P is a line end in a multi-line text, so this is 40,000 bytes of text with nothing but
    // empty lines.
    for (int i = 0; i < n; ++i) ends += "\\P";
    const std::string mtext = Dxf(Join({Sec("ENTITIES", {{0, "MTEXT"}, {1, ends}}), Eof()}));
    vq::dxf::Drawing d;
    vq::dxf::LoadOptions options;
    // The same text loads under the default budget, so the refusal that follows comes from the
    // budget and not from the contents.
    EXPECT_EQ(vq::dxf::LoadDxf(mtext, options, &d), vq::dxf::LoadError::None);
    // Four times the file's size leaves a little over 8 bytes for each line end, which is less
    // than a string object takes on the usual 64-bit libraries, even when it is empty.
    options.maxBytes = 4 * mtext.size();
    EXPECT_EQ(vq::dxf::LoadDxf(mtext, options, &d), vq::dxf::LoadError::TooLarge);
}

TEST_F(DxfImport, TwoReadersKeepTheirOwnDrawingsAndErrors) {
    // A second reader next to the fixture's own. Both hold a drawing at once, with different
    // entity counts, so a drawing shared between them would show in the counts.
    CDxfImport other;
    ASSERT_TRUE(Read(dxf, Write("one.dxf", Dxf(Join({Sec("ENTITIES", LineOn("0", 1)), Eof()})))));
    ASSERT_TRUE(Read(
        other, Write("two.dxf",
                     Dxf(Join({Sec("ENTITIES", Join({LineOn("0", 1), LineOn("0", 2)})), Eof()})))));
    EXPECT_EQ(dxf.GetEntityCount(), 1);
    EXPECT_EQ(other.GetEntityCount(), 2);
    // A failed read drops only its own reader's drawing.
    EXPECT_EQ(other.ReadFile(m_dir.file("missing.dxf").c_str(), 0), 0);
    EXPECT_EQ(other.LastError(), DXFCNV_ERR_OPEN);
    EXPECT_EQ(other.GetEntityCount(), 0);
    EXPECT_EQ(dxf.GetEntityCount(), 1);
    // The error is kept per reader too: the other one's failure does not replace the result of
    // this one's last read.
    EXPECT_EQ(dxf.LastError(), DXFCNV_OK);
}

TEST_F(DxfImport, AStopCheckEndsALongReadWithTheStopMessage) {
    Tags lines;
    // The file has to be long enough for the reader to ask the stop check at least twice.
    for (int i = 0; i < 10000; ++i) {
        const Tags l = LineOn("0", i);
        lines.insert(lines.end(), l.begin(), l.end());
    }
    const std::string path = Write("long.dxf", Dxf(Join({Sec("ENTITIES", lines), Eof()})));
    int asked = 0;
    // The first question is answered with FALSE and the second with TRUE, so the stop comes during
    // the read and not before it. The callback refers to a local variable while the reader belongs
    // to the fixture and outlives it; it is replaced further down, before that variable goes away.
    dxf.SetStopCheck([&asked] { return ++asked >= 2 ? TRUE : FALSE; });
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scope(&boxes);
    EXPECT_EQ(dxf.ReadFile(path.c_str(), 0), 0);
    EXPECT_EQ(dxf.LastError(), DXFCNV_ERR_STOPPED);
    // What was read up to the stop is dropped, so a stopped read leaves no partial drawing.
    EXPECT_EQ(dxf.GetEntityCount(), 0);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "stopEngine() によるプロセス中止");
    EXPECT_EQ(boxes.calls[0].flags & MB_TYPEMASK, MB_OK);

    // The same reader then reads the same file to its end: a stop does not stick to the reader,
    // and the check can be exchanged between reads.
    dxf.SetStopCheck([] { return FALSE; });
    ASSERT_TRUE(Read(dxf, path));
    EXPECT_EQ(dxf.GetEntityCount(), 10000);
}

// Every count in this file is far from what follows it: too large for the dashes, vertices and
// knots, and zero or negative for the grid. The reader has to go by the entries it finds, since
// setting memory aside by the stated numbers would ask for gigabytes.
TEST_F(DxfImport, CountsTheFileStatesAreNotTrusted) {
    const Tags ltype = {{0, "TABLE"},  {2, "LTYPE"}, {0, "LTYPE"}, {2, "BIG"},
                        {73, "65535"}, {49, "1.5"},  {0, "ENDTAB"}};
    // The polyline claims 2147483647 vertices and has two; the spline claims 999999999 knots and
    // control points and has four and two. The closing BLOCK pair is left out again where the list
    // is used, by the end() - 1.
    const Tags entities = {
        {0, "LWPOLYLINE"}, {90, "2147483647"}, {70, "1"}, {10, "1"},     {20, "2"},
        {10, "3"},         {20, "4"},          {42, "1"}, {0, "SPLINE"}, {71, "1"},
        {72, "999999999"}, {73, "999999999"},  {40, "0"}, {40, "0"},     {40, "1"},
        {40, "1"},         {10, "0"},          {20, "0"}, {10, "8"},     {20, "0"},
        {0, "BLOCK"}};
    // A negative column count and a row count of zero.
    Tags minsert = {{0, "INSERT"}, {2, "L"}, {70, "-5"}, {71, "0"}};
    const std::string path = Write(
        "counts.dxf",
        Dxf(Join({Sec("TABLES", ltype),
                  Sec("BLOCKS", {{0, "BLOCK"}, {2, "L"}, {0, "LINE"}, {11, "1"}, {0, "ENDBLK"}}),
                  Sec("ENTITIES", Join({Tags(entities.begin(), entities.end() - 1), minsert})),
                  Eof()})));
    ASSERT_TRUE(Read(dxf, path));
    CDxfLineType lt;
    ASSERT_EQ(dxf.GetLineType("BIG", &lt), 1);
    // The stated count is passed on as it stands, while m_dashes holds the one length that was
    // found. Code that walks the dashes must go by the size of the vector; going by m_nDashCount
    // would run past its end.
    EXPECT_EQ(lt.m_nDashCount, 65535);
    EXPECT_EQ(lt.m_dashes, std::vector<double>{1.5});
    CDxfPolyline pl;
    ASSERT_EQ(dxf.GetPolyline(0, &pl), 1);
    EXPECT_EQ(pl.m_nVertexCount, 2);
    EXPECT_EQ(pl.m_nFlags, 1);
    // The bulge is written after the second point and so belongs to that one.
    EXPECT_EQ(pl.m_vertices[1].m_dBulge, 1.0);
    // The degree-1 spline: one knot span of $SPLINESEGS (8) steps and its end point.
    CDxfPolyline spline;
    // The light polyline is laid out like an old one, with its head at 0, vertices at 1 and 2 and
    // its end at 3, so the spline starts at 4.
    ASSERT_EQ(dxf.GetPolyline(4, &spline), 1);
    ASSERT_EQ(spline.m_nVertexCount, 9);
    // The curve runs straight from x = 0 to x = 8 in eight equal steps of 1, which puts vertex 4
    // at 4.
    EXPECT_DOUBLE_EQ(spline.m_vertices[4].m_dLocation[0], 4.0);
    // A grid of no rows or columns inserts the block once.
    const int n = dxf.GetEntityCount();
    // The last entry is the inserted line, and the one before it is still the end of the spline.
    // Together they show that the grid gave exactly one copy.
    ASSERT_EQ(dxf.GetEntityType(n - 1), DXFCNV_LINE);
    EXPECT_EQ(dxf.GetEntityType(n - 2), DXFCNV_SEQEND);
}
