// The conversion output: the text export's lines, the single and the batch conversion of
// a scanned drawing (compared through ezdxf), the batch's failures and stop, and the .piw
// file read back record by record.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "docfile_fixture.h"
#include "document/convdriver.h"
#include "document/convoutput.h"
#include "elements/arc.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "exchange/cnvparam.h"
#include "exchange/piwwriter.h"
#include "ezdxf_fixture.h"
#include "platform/strings.h"
#include "support/putelement.h"

using namespace dftest;
using namespace ezdxftest;

namespace {

// ---- a reader of our .piw files -------------------------------------------------------------
struct PiwRecord {
    int code = 0;
    std::string body;
    std::size_t at = 0;
    template <class T>
    T Get() {
        T v{};
        std::memcpy(&v, body.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    double D() { return Get<double>(); }
    std::string Str() {
        const std::uint16_t n = Get<std::uint16_t>();
        std::string s = body.substr(at, n);
        at += n;
        return s;
    }
};

// The records of a .piw file; empty when its head is not ours or a record runs past the end.
std::vector<PiwRecord> ReadPiw(const std::string& path) {
    const std::string data = ReadText(path);
    std::vector<PiwRecord> out;
    if (data.size() < 8 || data.compare(0, 8, std::string(kPiwMagic, 8)) != 0) return out;
    std::size_t at = 8;
    while (at + 6 <= data.size()) {
        PiwRecord r;
        std::uint16_t code = 0;
        std::uint32_t len = 0;
        std::memcpy(&code, data.data() + at, 2);
        std::memcpy(&len, data.data() + at + 2, 4);
        at += 6;
        if (at + len > data.size()) return {};
        r.code = code;
        r.body = data.substr(at, len);
        at += len;
        out.push_back(r);
    }
    return at == data.size() ? out : std::vector<PiwRecord>{};
}

std::tm LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}
bool IsDate(const std::tm& tm, int y, int m, int d) {
    return y == tm.tm_year + 1900 && m == tm.tm_mon + 1 && d == tm.tm_mday;
}

std::vector<int> Codes(const std::vector<PiwRecord>& records) {
    std::vector<int> out;
    for (const PiwRecord& r : records) out.push_back(r.code);
    return out;
}

CQvelDoc* g_active = nullptr;
CQvelDoc* Active() { return g_active; }

class OutputTest : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        commandUi_.Ui().activeDocument = Active;
    }
    void TearDown() override {
        g_active = nullptr;
        DocFileTest::TearDown();
    }

    // A scanned drawing: a frame, a cross and a box, 400 dpi.
    std::string ScanTiff(const char* name) {
        const std::string path = Path(name);
        WriteTiffPages(path, {{800, 600,
                               {{40, 40, 759, 45},
                                {40, 554, 759, 559},
                                {40, 40, 45, 559},
                                {754, 40, 759, 559},
                                {200, 300, 600, 304},
                                {398, 150, 402, 450}}}});
        return path;
    }

    static CVecText* AddText(CQvelDoc& doc, const char* text) {
        auto* t = new CVecText;
        t->m_strText = text;
        t->m_dHeight = 3.0;
        t->m_dWidth = 6.0;
        t->m_ptDir = CDPoint(1, 0);
        t->m_ptPos = CDPoint(10, 20);
        Put(doc.m_elements, t);
        return t;
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The entity lines of a dump, without the header's and tables' lines.
    static std::vector<std::string> Entities(const std::vector<std::string>& dump) {
        std::vector<std::string> out;
        for (const std::string& l : dump)
            if (l.rfind("LAYER ", 0) != 0 && l.rfind("VERSION", 0) != 0 && l.rfind("FILE ", 0) != 0)
                out.push_back(l);
        return out;
    }
};

TEST(TextLines, SplitAtEachBreakForm) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"AB\r\nC", {"AB", "C"}},
        {"AB\r\n", {"AB"}},  // one closing CR LF is no line of its own
        {"A\nB", {"A", "B"}},
        {"A\xF0\xC5" "B", {"A", "B"}},
        {"A\n", {"A", ""}},  // a closing LF leaves an empty line
        {"A\r\n\r\nB", {"A", "", "B"}},
        // F0 as the trail byte of a double-byte character is no break.
        {"\x88\xF0\xC5", {"\x88\xF0\xC5"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CString s(c.text);
        ASSERT_EQ(CountTextLines(s), static_cast<int>(c.lines.size()));
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(GetTextLine(s, static_cast<int>(i)).str(), c.lines[i]);
        EXPECT_TRUE(GetTextLine(s, static_cast<int>(c.lines.size())).IsEmpty());
    }
    // Only the first 255 bytes count, and a double-byte character is not cut in two.
    std::string longText(254, 'x');
    longText += "\x88\x9F\nY";
    EXPECT_EQ(CountTextLines(CString(longText)), 1);
    EXPECT_EQ(GetTextLine(CString(longText), 0).GetLength(), 254);
}

TEST(OutputNames, CompletedByTheChosenType) {
    struct Case {
        const char* typed;
        int type;
        const char* written;
    };
    const Case cases[] = {
        {"/d/plan", 3, "/d/plan.dwg"},
        {"/d/plan.DXF", 1, "/d/plan.DXF"},  // a known extension stays, whatever the type
        {"/d/plan.old", 4, "/d/plan.old.piw"},
        {"/d/plan.txt", 0, "/d/plan.txt"},
        {"/d.x/plan", 5, "/d.x/plan.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompleteOutputName(CString(c.typed), c.type).str(), c.written) << c.typed;
    EXPECT_EQ(BatchTargetPath(CString("/out"), CString("/scan/a.b.tif"), 4).str(), "/out/a.b.piw");
    EXPECT_EQ(BatchTargetPath(CString("/out/"), CString("/scan/a"), 2).str(), "/out/a.dxf");
}

TEST_F(OutputTest, TextExportWritesEveryLineOfEveryText) {
    CQvelDoc doc;
    Build(doc, {{200, 200, {}}});
    const std::string target = Path("notes.txt");
    AddLine(doc, 1, 1, 5, 5, 0);
    EXPECT_FALSE(ExportTextFile(doc, target.c_str()));
    EXPECT_EQ(Ids(), std::vector<UINT>{61449});
    EXPECT_FALSE(std::filesystem::exists(target));

    boxes_.calls.clear();
    AddText(doc, "AB\r\nC");
    AddText(doc, "D\xF0\xC5" "E\r\n");
    ASSERT_TRUE(ExportTextFile(doc, target.c_str()));
    EXPECT_TRUE(boxes_.calls.empty());
    EXPECT_EQ(ReadText(target), "AB\nC\nD\nE\n");
}

TEST_F(OutputTest, BatchConversionOfATiffEqualsTheSingleConversion) {
    const std::string tif = ScanTiff("scan.tif");
    CQvelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(tif.c_str()));
    g_active = &doc;
    ASSERT_EQ(doc.m_elements.GetCount(), 0);

    const std::string single = Path("single.dxf"), batch = Path("batch.dxf");
    ASSERT_TRUE(ConvertDrawingToFile(doc, single.c_str()));
    // The source keeps its raster and gets no element.
    EXPECT_EQ(doc.m_elements.GetCount(), 0);
    EXPECT_FALSE(doc.m_pLayers[0].IsRasterBlank());
    ASSERT_TRUE(BatchConvertFile(doc.Settings(), tif.c_str(), batch.c_str()));
    for (const auto& call : boxes_.calls) ADD_FAILURE() << call.id << " " << call.text;

    const std::vector<std::string> a = Entities(EzdxfDump(single, dir_.string()));
    const std::vector<std::string> b = Entities(EzdxfDump(batch, dir_.string()));
    EXPECT_GE(a.size(), 4u);
    EXPECT_EQ(a, b);
}

TEST_F(OutputTest, BatchReportsFailedFilesAndGoesOn) {
    const std::string good = ScanTiff("good.tif");
    const std::string junk = Path("junk.tif");
    WriteBytes(junk, {'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'});
    std::filesystem::create_directory(dir_ / "out");
    // An earlier output of the damaged source stays as it was.
    WriteBytes(Path("out/junk.dxf"), {'o', 'l', 'd'});
    const std::vector<CString> sources = {CString(junk), CString(Path("missing.tif")),
                                          CString(good)};

    std::vector<int> told;
    const CBatchReport r = RunBatchConversion(sources, CString(Path("out")), 0,
                                              [&told](int i, int, const CString&) {
                                                  told.push_back(i);
                                                  return TRUE;
                                              });
    EXPECT_FALSE(r.stopped);
    ASSERT_EQ(r.written.size(), 1u);
    EXPECT_EQ(r.written[0].str(), Path("out/good.dxf"));
    EXPECT_EQ(r.failed, (std::vector<CString>{CString(junk), CString(Path("missing.tif"))}));
    // Each failure with its reason, and no box that would hold the run up.
    ASSERT_EQ(r.reasons.size(), 2u);
    EXPECT_NE(r.reasons[0].find(LoadStringId(kMsgCannotReadRaster)), std::string::npos)
        << r.reasons[0];
    EXPECT_NE(r.reasons[1].find("見つかりません"), std::string::npos) << r.reasons[1];
    for (const std::string& why : r.reasons)
        EXPECT_TRUE(why.ends_with(LoadStringId(kMsgCannotRead))) << why;
    EXPECT_TRUE(boxes_.calls.empty());
    EXPECT_EQ(told, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ReadText(Path("out/junk.dxf")), "old");
    EXPECT_FALSE(std::filesystem::exists(Path("out/missing.dxf")));
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "out"))
        EXPECT_TRUE(e.path().extension() == ".dxf") << e.path();

    // A folder that takes no file: the message, and nothing runs.
    boxes_.calls.clear();
    const CBatchReport none = RunBatchConversion({CString(good)}, CString(Path("nowhere")), 0, {});
    EXPECT_TRUE(none.written.empty());
    EXPECT_EQ(Ids(), std::vector<UINT>{kMsgBadOutputFolder});
    // DWG is refused before any file is touched.
    boxes_.calls.clear();
    const CBatchReport dwg = RunBatchConversion({CString(good)}, CString(Path("out")), 1, {});
    EXPECT_TRUE(dwg.written.empty());
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_NE(boxes_.calls[0].text.find("DWG"), std::string::npos);
}

TEST_F(OutputTest, StoppingTheBatchKeepsWhatWasWritten) {
    const std::vector<CString> sources = {CString(ScanTiff("a.tif")), CString(ScanTiff("b.tif"))};
    const CBatchReport r =
        RunBatchConversion(sources, CString(dir_.string()), 2,
                           [](int i, int, const CString&) { return i < 1 ? TRUE : FALSE; });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.written, std::vector<CString>{CString(Path("a.dxf"))});
    EXPECT_FALSE(std::filesystem::exists(Path("b.dxf")));
    EXPECT_NE(ReadText(Path("a.dxf")).find("AC1009"), std::string::npos);  // R12J
}

TEST_F(OutputTest, PiwFileReadsBackRecordByRecord) {
    CQvelDoc doc;
    Build(doc, {{800, 1200, {{10, 10, 19, 19}}}, {800, 1200, {}}});  // 76.2 mm high
    AddLine(doc, 10, 20, 30, 20, 0)->m_nColor = 6;  // colour number 3 goes out as 5
    auto* c = new CVecCircle;
    c->m_ptCenter = CDPoint(40, 50);
    c->m_dRadius = 5;
    c->m_nLayer = 1;
    Put(doc.m_elements, c);
    auto* pl = new CVecPolyline;
    pl->AddVertex(0, 0, TRUE);
    pl->AddVertex(10, 0, TRUE);
    pl->AddVertex(10, 10, TRUE);
    pl->m_bOpen = 0;  // a closed triangle: three lines
    Put(doc.m_elements, pl);
    AddText(doc, "A\r\nB\r\n");
    AppSettings().m_CnvParam.layerScheme = 1;
    AppSettings().m_CnvParam.outputRasterImage = 1;
    const std::tm before = LocalToday();
    const std::string target = Path("plan.piw");
    ASSERT_TRUE(doc.ExportDrawing(target.c_str()));
    const std::tm after = LocalToday();
    EXPECT_TRUE(boxes_.calls.empty());
    // The image went into the drawing: no TIFF and no temporary file stays beside it.
    EXPECT_EQ(Files(), std::vector<std::string>{"plan.piw"});

    std::vector<PiwRecord> recs = ReadPiw(target);
    EXPECT_EQ(Codes(recs), (std::vector<int>{kPiwScale, kPiwCreated, kPiwUpdated, kPiwLayer,
                                             kPiwLayer, kPiwCurrentLayer, kPiwLine, kPiwCircle,
                                             kPiwLine, kPiwLine, kPiwLine, kPiwText, kPiwRaster,
                                             kPiwEnd}));
    ASSERT_EQ(recs.size(), 14u);
    EXPECT_EQ(recs[0].D(), 1.0);
    // Stamped with the local date of the export (either side of a midnight passed meanwhile).
    for (int i : {1, 2}) {
        const int y = recs[static_cast<std::size_t>(i)].Get<std::uint16_t>();
        const int m = recs[static_cast<std::size_t>(i)].Get<std::uint8_t>();
        const int d = recs[static_cast<std::size_t>(i)].Get<std::uint8_t>();
        EXPECT_TRUE(IsDate(before, y, m, d) || IsDate(after, y, m, d)) << y << "-" << m << "-" << d;
    }
    EXPECT_EQ(recs[3].Get<std::uint16_t>(), 0);
    EXPECT_EQ(recs[3].Get<std::uint8_t>(), 1);
    EXPECT_EQ(recs[3].Str(), "L1");
    // The line, y measured up from the paper's bottom edge, attributes after it.
    PiwRecord& line = recs[6];
    EXPECT_DOUBLE_EQ(line.D(), 10);
    EXPECT_DOUBLE_EQ(line.D(), 76.2 - 20);
    EXPECT_DOUBLE_EQ(line.D(), 30);
    EXPECT_DOUBLE_EQ(line.D(), 76.2 - 20);
    EXPECT_EQ(line.Get<std::uint8_t>(), 1);   // line type 0 + 1
    EXPECT_EQ(line.Get<std::uint8_t>(), 5);   // colours 4 and 5 change places
    EXPECT_EQ(line.Get<std::uint16_t>(), 1);  // layer 0 + 1
    PiwRecord& circle = recs[7];
    EXPECT_DOUBLE_EQ(circle.D(), 40);
    EXPECT_DOUBLE_EQ(circle.D(), 76.2 - 50);
    EXPECT_DOUBLE_EQ(circle.D(), 5);
    circle.Get<std::uint8_t>();
    circle.Get<std::uint8_t>();
    EXPECT_EQ(circle.Get<std::uint16_t>(), 2);
    // The text: its inner line break becomes 1C 'n', the closing one goes.
    PiwRecord& text = recs[11];
    for (int i = 0; i < 11; ++i) text.D();
    EXPECT_EQ(text.Str(), "A\x1Cn" "B");
    // The raster is a whole TIFF of the merged layers.
    PiwRecord& raster = recs[12];
    for (int i = 0; i < 3; ++i) raster.D();
    const std::uint32_t n = raster.Get<std::uint32_t>();
    EXPECT_EQ(n, raster.body.size() - raster.at);
    EXPECT_EQ(raster.body.substr(raster.at, 2), "II");
}

TEST_F(OutputTest, PiwDateIsAnOptionOfTheExport) {
    CVecList list;
    CPiwExportDoc out;
    out.date = [](int* y, int* m, int* d) {
        *y = 2026;
        *m = 12;
        *d = 15;
    };
    const std::string target = Path("dated.piw");
    ASSERT_TRUE(ExportPiwFile(target.c_str(), &list, out, tagCnvParam{}, FALSE));
    std::vector<PiwRecord> recs = ReadPiw(target);
    ASSERT_GE(recs.size(), 3u);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(recs[i].Get<std::uint16_t>(), 2026);
        EXPECT_EQ(recs[i].Get<std::uint8_t>(), 12);
        EXPECT_EQ(recs[i].Get<std::uint8_t>(), 15);
    }
}

TEST_F(OutputTest, PiwLayersByElementType) {
    CQvelDoc doc;
    Build(doc, {{800, 1200, {}}});
    auto* c = new CVecCircle;
    c->m_ptCenter = CDPoint(40, 50);
    c->m_dRadius = 5;
    c->m_nColor = 8;
    Put(doc.m_elements, c);
    AppSettings().m_CnvParam.layerScheme = 2;
    ASSERT_TRUE(doc.ExportDrawing(Path("t.piw").c_str()));
    std::vector<PiwRecord> recs = ReadPiw(Path("t.piw"));
    std::vector<std::string> names;
    for (PiwRecord& r : recs)
        if (r.code == kPiwLayer) {
            r.Get<std::uint16_t>();
            r.Get<std::uint8_t>();
            names.push_back(r.Str());
        }
    EXPECT_EQ(names, (std::vector<std::string>{"LINE", "ARC", "CIRCLE", "TEXT", "ARROW",
                                               "POLYLINE", "OVAL", "EARC", "FILL"}));
    for (PiwRecord& r : recs)
        if (r.code == kPiwCircle) {
            for (int i = 0; i < 3; ++i) r.D();
            r.Get<std::uint8_t>();
            EXPECT_EQ(r.Get<std::uint8_t>(), 1);
            EXPECT_EQ(r.Get<std::uint16_t>(), 3);
        }
}

}  // namespace

namespace {
std::string g_status;
void KeepStatus(const std::string& utf8) { g_status = utf8; }
}  // namespace

TEST_F(OutputTest, OutputNeverTouchesTheSourceScan) {
    const std::string tif = ScanTiff("scan.tif");
    const std::vector<char> scan = ReadBytes(tif);
    CQvelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(tif.c_str()));
    g_active = &doc;
    AppSettings().m_CnvParam.outputRasterImage = 1;
    AppSettings().m_CnvParam.vectorOnly = 0;
    boxes_.answers = {IDYES, IDYES, IDYES};

    // The single output's image would be the scan itself: refused before any work.
    EXPECT_FALSE(ConvertDrawingToFile(doc, Path("scan.dxf").c_str()));
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_NE(boxes_.calls[0].text.find("元のファイル"), std::string::npos);
    // The batch of the same scan with the raster image on writes the DXF alone.
    boxes_.calls.clear();
    const CBatchReport r = RunBatchConversion({CString(tif)}, CString(dir_.string()), 0, {});
    EXPECT_EQ(r.written, std::vector<CString>{CString(Path("scan.dxf"))});
    EXPECT_TRUE(boxes_.calls.empty());
    EXPECT_EQ(ReadBytes(tif), scan);
    EXPECT_EQ(Files(), (std::vector<std::string>{"scan.dxf", "scan.tif"}));
}

TEST_F(OutputTest, SingleOutputKeepsTheSelectionAndSaysWhatRasterStayedOut) {
    const std::string tif = ScanTiff("scan.tif");
    CQvelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(tif.c_str()));
    g_active = &doc;
    AddText(doc, "A");
    CRasterLayer& layer = doc.m_pLayers[0];
    layer.SelectAll(0, TRUE);
    ASSERT_TRUE(layer.HasSelection());
    const int modified = doc.IsModified();

    CCommandUiScope ui;
    ui.Ui().statusMessage = KeepStatus;
    g_status.clear();
    AppSettings().m_CnvParam.vectorOnly = 1;
    AppSettings().m_CnvParam.outputRasterImage = 0;
    ASSERT_TRUE(ConvertDrawingToFile(doc, Path("plan.dxf").c_str()));
    EXPECT_TRUE(layer.HasSelection());
    EXPECT_EQ(doc.IsModified(), modified);
    // Some black dots, and the option that writes them.
    EXPECT_NE(g_status.find("ｲﾒｰｼﾞのﾌｧｲﾙ名を出力する"), std::string::npos) << g_status;
    EXPECT_EQ(g_status.find(" 0 "), std::string::npos) << g_status;

    // With the raster written as an image nothing stays out, and nothing is said.
    g_status.clear();
    AppSettings().m_CnvParam.vectorOnly = 0;
    AppSettings().m_CnvParam.outputRasterImage = 1;
    ASSERT_TRUE(ConvertDrawingToFile(doc, Path("plan2.dxf").c_str()));
    EXPECT_TRUE(g_status.empty()) << g_status;
    EXPECT_TRUE(layer.HasSelection());
    for (const auto& call : boxes_.calls) ADD_FAILURE() << call.id << " " << call.text;
}

TEST_F(OutputTest, ALayerThatCannotBeCopiedIsAFailureWithItsReason) {
    const std::string tif = ScanTiff("scan.tif");
    CQvelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(tif.c_str()));
    g_active = &doc;
    AppSettings().m_CnvParam.vectorOnly = 0;
    AppSettings().m_CnvParam.outputRasterImage = 0;
    // A target folder that takes no scratch file (one that is not there: the same path a
    // full disk or an over-long name takes).
    EXPECT_FALSE(ConvertDrawingToFile(doc, Path("missing/plan.dxf").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_NE(boxes_.calls[0].text.find(doc.m_pLayers[0].GetName()), std::string::npos);
    EXPECT_NE(boxes_.calls[0].text.find("一時ファイル"), std::string::npos);
}
