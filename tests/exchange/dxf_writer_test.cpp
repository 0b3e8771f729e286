// The DXF writer's rules one at a time, its failures, and the DXF side of the export.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <tuple>

#include "dxf_fixture.h"
#include "platform/msgbox.h"
#include "platform/numfmt.h"
#include "platform/strings.h"
#include "support/putelement.h"

using namespace dxftest;

namespace {

// The value lines that follow each occurrence of a group code inside an entity kind.
std::vector<std::string> ValuesOf(const std::string& dxf, const std::string& entity, int code) {
    std::vector<std::string> out;
    bool inside = false;
    for (const auto& [c, v] : Pairs(dxf)) {
        if (c == 0)
            inside = v == entity;
        else if (inside && c == code)
            out.push_back(v);
    }
    return out;
}

// The value of a header variable's first group.
std::string HeaderValue(const std::string& dxf, const std::string& var) {
    const auto pairs = Pairs(Section(dxf, "HEADER"));
    for (size_t i = 0; i + 1 < pairs.size(); ++i)
        if (pairs[i].first == 9 && pairs[i].second == var) return pairs[i + 1].second;
    return "?";
}

size_t CountOf(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(DxfWriter, CreationDateIsTheJulianDayInJapan) {
    struct Case {
        std::time_t utc;
        long long day;
    };
    const Case cases[] = {
        {347122800, 2444606},   // 1980-12-31 15:00 UTC is 1981-01-01 in Japan
        {347122799, 2444605},   // one second earlier still 1980-12-31
        {1709132400, 2460370},  // 2024-02-28 -> 2024-02-29 (leap year)
        {1677596400, 2460005},  // 2023-02-28 -> 2023-03-01
        {1706731200, 2460342},  // 2024-01-31 -> 2024-02-01
        {1735686000, 2460677},  // 2024-12-31 -> 2025-01-01
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc);
        EXPECT_EQ(DxfCreationDate(c.utc), static_cast<double>(c.day) + 0.000000005);
    }
}

TEST(DxfWriter, HeaderFollowsOutputTypeUnitAndScale) {
    TempDir dir;
    CVecList list;
    for (int type = 0; type <= 4; ++type) {
        WriteSetup s;
        s.params = Params(type);
        EXPECT_EQ(HeaderValue(Unix(WriteDxf(dir, &list, s)), "$ACADVER"),
                  type < 2 ? "AC1014" : "AC1009")
            << type;
    }
    WriteSetup s;
    s.applyScale = TRUE;
    s.scaleDen = 100;
    const std::string scaled = Unix(WriteDxf(dir, &list, s));
    EXPECT_EQ(HeaderValue(scaled, "$LIMMAX"), "21000.0000000000");
    EXPECT_EQ(HeaderValue(scaled, "$LTSCALE"), "0.0100000000");
    EXPECT_EQ(HeaderValue(scaled, "$TEXTSIZE"), "5.000000");  // not scaled
    s.params.unit = 7;                                        // any unit other than 0 is inches
    const std::string inch = Unix(WriteDxf(dir, &list, s));
    EXPECT_EQ(HeaderValue(inch, "$TEXTSIZE"), "0.196850");
    EXPECT_EQ(HeaderValue(inch, "$DIMSCALE"), "0.0100000000");
    // A scale that is not positive is taken as 1/1 rather than dividing by zero.
    s.params.unit = 0;
    s.scaleNum = 0;
    EXPECT_EQ(HeaderValue(Unix(WriteDxf(dir, &list, s)), "$LTSCALE"), "1.0000000000");
}

TEST(DxfWriter, TextLinesStackFromThePositionUpwards) {
    TempDir dir;
    CVecList list;
    // Three lines with an empty middle one; a trailing CR LF adds no line.
    Put(list, Text("AB\r\n\nCD\r\n", CDPoint(10, 100), 4, 8));
    // The baseline points up the page: rotation 90 degrees, lines stack to the left.
    Put(list, Text("EF\xF0\xC5GH", CDPoint(50, 100), 2, 4, CDPoint(0, -1)));
    // 0x88 0xF0 is one character followed by the katakana 0xC5: no line break here.
    Put(list, Text("\x88\xF0\xC5", CDPoint(80, 100), 3, 3));
    const std::string dxf = Unix(WriteDxf(dir, &list, WriteSetup{}));
    EXPECT_EQ(ValuesOf(dxf, "TEXT", 1),
              (std::vector<std::string>{"AB", "CD", "EF", "GH", "\x88\xF0\xC5"}));
    EXPECT_EQ(ValuesOf(dxf, "TEXT", 10),
              (std::vector<std::string>{"10.000000", "10.000000", "48.000000", "50.000000",
                                        "80.000000"}));
    EXPECT_EQ(ValuesOf(dxf, "TEXT", 20),
              (std::vector<std::string>{"205.000000", "197.000000", "197.000000", "197.000000",
                                        "197.000000"}));
    EXPECT_EQ(
        ValuesOf(dxf, "TEXT", 50),
        (std::vector<std::string>{"0.000000", "0.000000", "90.000000", "90.000000", "0.000000"}));
    // Width factor: block width / longest line in bytes / height.
    EXPECT_EQ(ValuesOf(dxf, "TEXT", 41)[0], "1.000000");
    EXPECT_EQ(ValuesOf(dxf, "TEXT", 41)[4], "0.333333");
}

TEST(DxfWriter, FillPatternsByKind) {
    struct Case {
        int kind;
        const char* name;
        const char* lines;  // value of group 78; SOLID has none
    };
    const Case cases[] = {
        {0, "SOLID", nullptr}, {15, "SOLID", nullptr}, {1, "ANSI31", "1"},   {9, "ANSI31", "1"},
        {10, "ANSI31", "1"},   {11, "ANSI31", "1"},    {2, "ANSI37", "2"},   {3, "ANSI32", "2"},
        {4, "AR-SAND", "4"},   {5, "AR-SAND", "4"},    {6, "AR-CONC", "13"}, {7, "AR-CONC", "13"},
        {8, "EARTH", "6"},     {12, "GRATE", "2"},     {13, "BRICK", "3"},   {14, "ANSI34", "4"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CVecList list;
        Put(list, Fill(c.kind, {{0, 0}, {10, 0}, {10, 10}}));
        const std::string dxf = Unix(WriteDxf(dir, &list, WriteSetup{}));
        EXPECT_EQ(ValuesOf(dxf, "HATCH", 2), std::vector<std::string>{c.name});
        EXPECT_EQ(ValuesOf(dxf, "HATCH", 70), std::vector<std::string>{c.lines ? "0" : "1"});
        EXPECT_EQ(ValuesOf(dxf, "HATCH", 78),
                  c.lines ? std::vector<std::string>{c.lines} : std::vector<std::string>{});
        // Four line edges: the stored loop repeats its first point and is closed again.
        EXPECT_EQ(ValuesOf(dxf, "HATCH", 93), std::vector<std::string>{"4"});
    }
}

TEST(DxfWriter, ElementsWithoutDxfFormAreLeftOutAndEmptyFillsFail) {
    TempDir dir;
    CVecList list;
    auto* guide = new CVecCLine;
    guide->m_ptEnd = CDPoint(10, 10);
    Put(list, guide);
    EXPECT_EQ(Section(Unix(WriteDxf(dir, &list, WriteSetup{})), "ENTITIES"),
              "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n");

    Put(list, new CVecFill);  // no boundary loop
    CDxfWriter w;
    tagCnvParam p = Params();
    w.SetParams(&p);
    ASSERT_TRUE(w.Open(CString(dir.file("fill.dxf"))));
    const std::vector<tagCnvLayerItem> layers = TwoLayers();
    EXPECT_FALSE(w.Write(layers.data(), &list, 210, 297));
    w.Close();
}

// A drawing large enough to be formatted in shares: the file is the one a single thread
// writes, under every layer scheme and with entities longer than usual; a failing
// element ends both files at the same byte.
TEST(DxfWriter, LargeDrawingIsTheSameFileOnAnyThreadCount) {
    TempDir dir;
    CVecList list;
    for (int i = 0; i < 600; ++i) BuildAllElements(&list);
    for (int i = 0; i < list.GetCount(); ++i) list.GetAt(i)->m_nLayer = (i / 7) % 2;
    ASSERT_GT(list.GetCount(), 4 * 1024);
    for (int scheme : {0, 1, 2, 3}) {
        SCOPED_TRACE(scheme);
        WriteSetup one;
        one.params = Params(0, scheme, 1);
        one.threads = 1;
        const std::string single = WriteDxf(dir, &list, one);
        for (int threads : {2, 3, 8}) {
            WriteSetup many = one;
            many.threads = threads;
            EXPECT_TRUE(WriteDxf(dir, &list, many) == single) << threads << " threads";
        }
    }
    // Lines with numbers far wider than a drawing's in the middle of many usual ones:
    // their text outgrows what was set aside for it, and the file is still the same.
    CVecList lines;
    for (int i = 0; i < 3 * 1024; ++i) {
        const double far = i >= 1024 && i < 2048 ? 1e250 : 0.0;
        Put(lines, Line(10 + i % 100 + far, 20, 30, 20 - far, i % 16, 0, i % 5));
    }
    WriteSetup one;
    one.threads = 1;
    const std::string single = WriteDxf(dir, &lines, one);
    ASSERT_NE(single.find("\n9999999999999999"), std::string::npos);
    for (int threads : {2, 8}) {
        WriteSetup many = one;
        many.threads = threads;
        EXPECT_TRUE(WriteDxf(dir, &lines, many) == single) << threads << " threads";
    }
    // An empty fill two thirds down the list fails the write.
    std::ignore = list.Swap(list.GetCount() * 2 / 3, std::make_unique<CVecFill>());
    std::string first;
    for (int threads : {1, 4}) {
        CDxfWriter w;
        tagCnvParam p = Params();
        w.SetParams(&p);
        w.SetThreads(threads);
        const std::string path = dir.file("fail" + std::to_string(threads) + ".dxf");
        ASSERT_TRUE(w.Open(CString(path)));
        const std::vector<tagCnvLayerItem> layers = TwoLayers();
        EXPECT_FALSE(w.Write(layers.data(), &list, 210, 297));
        w.Close();
        if (threads == 1)
            first = ReadFile(path);
        else
            EXPECT_TRUE(ReadFile(path) == first);
    }
}

// Numbers are written digit for digit as the C library prints them, on one thread and in
// shares: exact ties at the first dropped digit go to the even digit, carries run through
// every digit, negative zero keeps its sign and huge values print all their digits.
TEST(DxfWriter, NumbersAreTheCLibrarysDigits) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.5,
                             0.00048828125,   // 2^-11: a tie at the eleventh decimal, kept even
                             0.00146484375,   // 3 * 2^-11: a tie, rounded up to even
                             -0.00048828125,  // the same below zero
                             0.0078125,       // 2^-7: a tie at the seventh decimal
                             0.99999999999,
                             9.99999999995,
                             0.1,
                             1.0 / 3.0,
                             123456.78901234567,
                             -841.0000000000001,
                             1e-11,
                             4.9e-324,
                             1e22,
                             -1.7976931348623157e308};
    TempDir dir;
    CVecList list;
    // Enough copies for several shares.
    for (int copy = 0; copy < 300; ++copy)
        for (const double v : values) Put(list, Circle(CDPoint(v, 297.0), v));
    Put(list, Text("A", CDPoint(0.0078125, 297.0), 0.00146484375, 1.0));
    std::vector<std::string> expected;
    for (int copy = 0; copy < 300; ++copy)
        for (const double v : values) expected.push_back(vq::FormatC("%.10f", v));
    EXPECT_EQ(expected[4], "0.0004882812");
    EXPECT_EQ(expected[5], "0.0014648438");
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        WriteSetup setup;
        setup.threads = threads;
        const std::string dxf = Section(Unix(WriteDxf(dir, &list, setup)), "ENTITIES");
        EXPECT_EQ(ValuesOf(dxf, "CIRCLE", 10), expected);
        EXPECT_EQ(ValuesOf(dxf, "CIRCLE", 40), expected);
        EXPECT_EQ(ValuesOf(dxf, "TEXT", 10), std::vector<std::string>{"0.007812"});
        EXPECT_EQ(ValuesOf(dxf, "TEXT", 40), std::vector<std::string>{"0.001465"});
    }
}

TEST(DxfWriter, OpenAndWriteFailures) {
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scope(&boxes);
    TempDir dir;
    CVecList list;
    Put(list, Line(0, 0, 1, 1));
    const std::vector<tagCnvLayerItem> layers = TwoLayers();

    CDxfWriter closed;
    EXPECT_FALSE(closed.Write(layers.data(), &list, 210, 297));

    CDxfWriter twice;
    ASSERT_TRUE(twice.Open(CString(dir.file("a.dxf"))));
    EXPECT_FALSE(twice.Open(CString(dir.file("b.dxf"))));
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(twice.Close());

    CDxfWriter nowhere;
    EXPECT_FALSE(nowhere.Open(CString(dir.file("no/such/dir/x.dxf"))));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].id, 50016u);

    // A device that takes no data: the failure is reported, not hidden in a buffer.
    CDxfWriter full;
    ASSERT_TRUE(full.Open("/dev/full"));
    const BOOL wrote = full.Write(layers.data(), &list, 210, 297);
    const BOOL closedOk = full.Close();
    EXPECT_FALSE(wrote && closedOk);
}

TEST(DxfWriter, RasterImageIsReferencedBesideTheOutput) {
    TempDir dir;
    CVecList list;
    Put(list, Line(0, 0, 1, 1));
    tagCnvParam p = Params();
    p.outputRasterImage = 1;
    p.layerScheme = 1;
    const std::vector<tagCnvLayerItem> layers = TwoLayers();
    const CDxfRasterInfo raster{200.0, 200.0, 100, 50};

    CDxfWriter w;
    w.SetParams(&p);
    w.SetLayerCount(2);
    ASSERT_TRUE(w.Open(CString(dir.file("img.dxf"))));
    ASSERT_TRUE(w.WriteWithImages(layers.data(), &list, 210, 297, &raster, 1,
                                  CString("/data/out/Plan_a.dxf")));
    ASSERT_TRUE(w.Close());
    const std::string dxf = Unix(ReadFile(dir.file("img.dxf")));
    EXPECT_NE(Section(dxf, "CLASSES")
                  .find("  1\nIMAGEDEF_REACTOR\n  2\nAcDbRasterImageDefReactor\n  3\nISM\n 90\n    "
                        "    1\n"),
              std::string::npos);
    EXPECT_EQ(ValuesOf(dxf, "IMAGE", 8),
              std::vector<std::string>{kShitazu});  // layer item 0 when CNVTYPE != 0
    EXPECT_EQ(ValuesOf(dxf, "IMAGE", 11), std::vector<std::string>{"0.127000"});
    EXPECT_EQ(ValuesOf(dxf, "IMAGE", 13), std::vector<std::string>{"787.401606"});
    const std::string objects = Section(dxf, "OBJECTS");
    EXPECT_NE(objects.find("  3\nPLAN_A\n350\n200\n"), std::string::npos);
    EXPECT_NE(objects.find("  1\n.\\Plan_a.tif\n"), std::string::npos);
    // The entity and object sections come in order and the file ends with EOF.
    EXPECT_LT(dxf.find("ENTITIES"), dxf.find("OBJECTS"));
    EXPECT_EQ(dxf.substr(dxf.size() - 8), "  0\nEOF\n");

    // Without a raster to reference, no image parts are written at all.
    const std::string plain = Unix(WriteDxf(dir, &list, WriteSetup{p, layers}));
    EXPECT_EQ(CountOf(plain, "ENTITIES"), 1u);
    EXPECT_EQ(plain.substr(plain.size() - 8), "  0\nEOF\n");
    EXPECT_EQ(CountOf(plain, "CLASSES"), 0u);
    EXPECT_EQ(CountOf(plain, "IMAGE"), 0u);
    EXPECT_EQ(CountOf(plain, "OBJECTS"), 0u);
}

TEST(DxfExport, RoutesImagesAndLayerItems) {
    struct Route {
        const char* path;
        BOOL dxf;
    };
    for (const Route& r : {Route{"/a/drawing.Dwg", TRUE}, Route{"/a/drawing.dxf", TRUE},
                           Route{"/a/drawing.piw", FALSE}, Route{"/a/drawing.txt", FALSE},
                           Route{"/a.d/drawing", FALSE}, Route{"/a/drawing.", FALSE}})
        EXPECT_EQ(IsDxfRoute(r.path), r.dxf) << r.path;

    struct Images {
        int raster, vectorOnly, mode, native;
        BOOL want;
    };
    const Images images[] = {
        {0, 0, 1, 0, FALSE}, {1, 0, 1, 0, TRUE}, {1, 1, 1, 0, FALSE}, {1, 1, 2, 1, TRUE},
        {1, 0, 2, 0, FALSE}, {1, 0, 2, 1, TRUE}, {1, 1, 0, 0, TRUE},
    };
    for (const Images& c : images) {
        SCOPED_TRACE(testing::Message() << "raster " << c.raster << " "
                                        << "vectorOnly " << c.vectorOnly << " "
                                        << "mode " << c.mode);
        tagCnvParam p{};
        p.outputRasterImage = c.raster;
        p.vectorOnly = static_cast<std::uint8_t>(c.vectorOnly);
        EXPECT_EQ(DxfImagesWanted(p, c.mode, c.native), c.want)
            << c.raster << c.vectorOnly << " mode " << c.mode << " native " << c.native;
    }

    const tagCnvLayerItem item =
        MakeCnvLayerItem(TRUE, 13, (std::string(39, 'A') + kZumen).c_str());
    EXPECT_EQ(item.visible, 1);
    EXPECT_EQ(item.color, 6);
    EXPECT_EQ(std::string(item.name), std::string(39, 'A'));  // no half character
}

class DxfExportFiles : public ::testing::Test {
protected:
    void SetUp() override { Put(list, Line(10, 20, 30, 20)); }
    CDxfExportDoc Doc() const {
        CDxfExportDoc d;
        d.layers = layers.data();
        d.layerCount = static_cast<int>(layers.size());
        d.paperWidth = 210;
        d.paperHeight = 297;
        d.clock = &FixedNow;
        return d;
    }
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scope{&boxes};
    TempDir dir;
    CVecList list;
    std::vector<tagCnvLayerItem> layers = TwoLayers();
    tagCnvParam params = Params();
};

TEST_F(DxfExportFiles, WritesTheTargetAndLeavesNoTemporaryFile) {
    const std::string target = dir.file("plan.dxf");
    WriteFile(target, "old");
    ASSERT_TRUE(ExportDxfFile(target.c_str(), &list, Doc(), params));
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"plan.dxf"});
    const std::string dxf = Unix(ReadFile(target));
    EXPECT_EQ(dxf.substr(dxf.size() - 8), "  0\nEOF\n");
    EXPECT_EQ(ValuesOf(dxf, "LINE", 20), std::vector<std::string>{"277.0000000000"});
    // The usual permissions of a new file, not the private ones of a temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(target).permissions()), 0666u & ~mask);
}

TEST_F(DxfExportFiles, RefusesWhatItCannotWrite) {
    struct Case {
        std::string target;
        bool emptyList;
        UINT message;  // 0: a literal text
    };
    const Case cases[] = {
        {dir.file("plan.dwg"), false, 0},
        {dir.file("plan.DWG"), false, 0},
        {dir.file("plan.dxf"), true, kMsgCannotSave},
        {dir.file("missing/plan.dxf"), false, kMsgCannotSave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        boxes.calls.clear();
        CVecList empty;
        EXPECT_FALSE(ExportDxfFile(c.target.c_str(), c.emptyList ? &empty : &list, Doc(), params));
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].id, c.message);
        EXPECT_EQ(boxes.calls[0].flags & MB_ICONMASK, MB_ICONERROR);
        EXPECT_TRUE(FilesIn(dir.path()).empty());
    }
}

TEST_F(DxfExportFiles, AFailedWriteIsReportedAndKeepsTheOldTarget) {
    // Many elements, and a file-size limit far below what they need: the writes fail
    // part way through.
    for (int i = 0; i < 200; ++i) Put(list, Line(i, 0, i, 100));
    const std::string target = dir.file("plan.dxf");
    WriteFile(target, "old contents");

    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const BOOL ok = ExportDxfFile(target.c_str(), &list, Doc(), params);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &before, nullptr);

    EXPECT_FALSE(ok);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].id, 50016u);
    EXPECT_EQ(ReadFile(target), "old contents");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"plan.dxf"});
}
