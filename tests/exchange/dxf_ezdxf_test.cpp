// The written files read back by an independent DXF reader (ezdxf, run with Debian's
// /usr/bin/python3 through data/ezdxf_dump.py), checking what a user of the file sees:
// entity types and counts, layers, colours, coordinates, texts and curve directions.
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "dxf_fixture.h"
#include "geometry/geometry.h"
#include "support/putelement.h"
#include "support/sourcepaths.h"

using namespace dxftest;

namespace {

struct Record {
    std::string type;
    int depth = 0;  // 1 for entities listed under their INSERT
    std::map<std::string, std::string> values;
    std::string operator[](const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

struct Dump {
    std::string version;
    std::vector<std::string> layers;  // "name color"
    std::vector<Record> entities;     // model space, block contents after their INSERT

    std::vector<const Record*> OfType(const std::string& type, int depth = 0) const {
        std::vector<const Record*> out;
        for (const Record& r : entities)
            if (r.type == type && r.depth == depth) out.push_back(&r);
        return out;
    }
};

// Runs the reader on files; FAILs (and returns no dumps) when it cannot read them.
std::vector<Dump> ReadWithEzdxf(const TempDir& dir, const std::vector<std::string>& paths) {
    std::vector<Dump> dumps;
    const std::string out = dir.file("dump.txt");
    std::string cmd =
        "PYTHONIOENCODING=utf-8 /usr/bin/python3 '" + std::string(vqtest::TestDataDir()) + "/ezdxf_dump.py'";
    for (const std::string& p : paths) cmd += " '" + p + "'";
    cmd += " > '" + out + "' 2> '" + dir.file("dump.err") + "'";
    const int rc = std::system(cmd.c_str());
    if (rc != 0) {
        ADD_FAILURE() << "ezdxf could not read the files: " << ReadFile(dir.file("dump.err"));
        return dumps;
    }
    std::istringstream in(ReadFile(out));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("FILE ", 0) == 0) {
            dumps.emplace_back();
        } else if (dumps.empty()) {
            continue;
        } else if (line.rfind("VERSION ", 0) == 0) {
            dumps.back().version = line.substr(8);
        } else if (line.rfind("LAYER ", 0) == 0) {
            dumps.back().layers.push_back(line.substr(6));
        } else {
            Record r;
            if (line.rfind("  ", 0) == 0) {
                r.depth = 1;
                line = line.substr(2);
            }
            std::istringstream words(line);
            words >> r.type;
            std::string w;
            while (words >> w) {
                const size_t eq = w.find('=');
                if (eq != std::string::npos) r.values[w.substr(0, eq)] = w.substr(eq + 1);
            }
            dumps.back().entities.push_back(r);
        }
    }
    EXPECT_EQ(dumps.size(), paths.size());
    return dumps;
}

Dump WriteAndRead(const TempDir& dir, CVecList* list, const WriteSetup& setup) {
    WriteDxf(dir, list, setup);
    std::vector<Dump> d = ReadWithEzdxf(dir, {dir.file("out.dxf")});
    return d.empty() ? Dump() : d[0];
}

CDPoint Pt(const std::string& s) {
    CDPoint p;
    std::sscanf(s.c_str(), "%lf,%lf", &p.x, &p.y);
    return p;
}

::testing::AssertionResult Near(const CDPoint& got, const CDPoint& want, double eps = 1e-5) {
    if (std::fabs(got.x - want.x) <= eps && std::fabs(got.y - want.y) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.x << ", " << got.y << "), want (" << want.x << ", " << want.y << ")";
}

// Output (y up, sheet height H) back to document millimetres.
std::string SchemeFileName(int scheme, int named) {
    return "scheme" + std::to_string(scheme) + "_" + std::to_string(named) + ".dxf";
}

CDPoint ToDoc(const CDPoint& out, double H = 297.0) { return CDPoint(out.x, H - out.y); }

int Count(const Dump& d, const std::string& type) {
    return static_cast<int>(d.OfType(type).size());
}

}  // namespace

TEST(DxfEzdxf, EveryElementTypeReadsBackInR14) {
    TempDir dir;
    CVecList list;
    BuildAllElements(&list);
    const Dump d = WriteAndRead(dir, &list, WriteSetup{});
    EXPECT_NE(d.version, "AC1009");
    EXPECT_EQ(Count(d, "LINE"), 3);  // the line and the two strokes of the arrow
    EXPECT_EQ(Count(d, "ARC"), 2);
    EXPECT_EQ(Count(d, "CIRCLE"), 1);
    EXPECT_EQ(Count(d, "TEXT"), 2);
    EXPECT_EQ(Count(d, "POLYLINE"), 2);
    EXPECT_EQ(Count(d, "ELLIPSE"), 3);
    EXPECT_EQ(Count(d, "HATCH"), 2);

    const auto lines = d.OfType("LINE");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ((*lines[0])["color"], "3");  // colour index 4 -> number 2 -> DXF 3
    EXPECT_TRUE(Near(Pt((*lines[0])["start"]), CDPoint(10, 277)));
    EXPECT_TRUE(Near(Pt((*lines[0])["end"]), CDPoint(30, 277)));
    EXPECT_TRUE(Near(Pt((*lines[2])["end"]), CDPoint(10, 192)));

    EXPECT_EQ((*d.OfType("ARC")[0])["color"], "1");
    EXPECT_EQ((*d.OfType("CIRCLE")[0])["color"], "7");  // colour number 10 is not mapped
    EXPECT_EQ((*d.OfType("ELLIPSE")[0])["color"], "8");

    // Two lines of text: the first one line height above the second; Japanese kept.
    const auto texts = d.OfType("TEXT");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ((*texts[0])["text"], "図面");
    EXPECT_EQ((*texts[1])["text"], "AB");
    EXPECT_TRUE(Near(Pt((*texts[0])["insert"]), CDPoint(20, 152)));
    EXPECT_TRUE(Near(Pt((*texts[1])["insert"]), CDPoint(20, 147)));
    EXPECT_EQ((*texts[0])["height"], "5.000000");

    const auto polys = d.OfType("POLYLINE");
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ((*polys[0])["closed"], "0");
    EXPECT_EQ((*polys[1])["closed"], "1");
    EXPECT_EQ((*polys[1])["elevation"], "1500.000000");
    EXPECT_EQ((*polys[1])["vertices"],
              "50.000000,97.000000;60.000000,97.000000;60.000000,87.000000;50.000000,87.000000");

    // The ellipse with b > a comes out with its major axis vertical, of length 10.
    const Record& oval = *d.OfType("ELLIPSE")[0];
    EXPECT_TRUE(Near(Pt(oval["axis"]), CDPoint(0, -10)));
    EXPECT_EQ(oval["ratio"], "0.500000");

    const auto hatches = d.OfType("HATCH");
    ASSERT_EQ(hatches.size(), 2u);
    EXPECT_EQ((*hatches[0])["pattern"], "SOLID");
    EXPECT_EQ((*hatches[0])["solid"], "1");
    EXPECT_EQ((*hatches[1])["pattern"], "BRICK");
    EXPECT_EQ((*hatches[1])["solid"], "0");
}

TEST(DxfEzdxf, R12LeavesOutEllipsesAndFills) {
    TempDir dir;
    CVecList list;
    BuildAllElements(&list);
    WriteSetup setup;
    setup.params = Params(2);
    const Dump d = WriteAndRead(dir, &list, setup);
    EXPECT_EQ(d.version, "AC1009");
    EXPECT_EQ(Count(d, "LINE"), 3);
    EXPECT_EQ(Count(d, "ARC"), 2);
    EXPECT_EQ(Count(d, "TEXT"), 2);
    EXPECT_EQ(Count(d, "POLYLINE"), 2);
    EXPECT_EQ(Count(d, "ELLIPSE"), 0);
    EXPECT_EQ(Count(d, "HATCH"), 0);
    ASSERT_EQ(Count(d, "TEXT"), 2);
    EXPECT_EQ((*d.OfType("TEXT")[0])["text"], "図面");
}

TEST(DxfEzdxf, LayerSchemesNameLayersAndColours) {
    // Line (layer 1, width class 4, colour 2), text (layer 0), ellipse (width class 2),
    // fill (layer 1); the document layers are "下図" and one without a name.
    struct Case {
        int scheme;
        int named;
        std::vector<std::string> tableHas;
        std::vector<std::string> layers;  // line, text, ellipse, fill
        std::vector<std::string> colors;
    };
    const Case cases[] = {
        {0, 1, {"下図 7"}, {"下図", "下図", "下図", "下図"}, {"3", "7", "7", "7"}},
        {0, 0, {"2 7"}, {"2", "2", "2", "2"}, {"3", "7", "7", "7"}},
        {1, 1, {"下図 7", "3 7"}, {"3", "下図", "下図", "3"}, {"3", "7", "7", "7"}},
        {1, 0, {"0 7", "1 7"}, {"1", "0", "0", "1"}, {"3", "7", "7", "7"}},
        {2,
         1,
         {"LINE 7", "TEXT 7", "POLYLINE 7"},
         {"LINE", "TEXT", "ELLIPSE", "HATCH"},
         {"7", "7", "7", "8"}},
        {2, 0, {"2 7", "5 7"}, {"0", "3", "6", "7"}, {"7", "7", "7", "8"}},
        {3, 1, {"下図 7"}, {"4", "2", "2", "0"}, {"5", "7", "1", "7"}},
        {3, 0, {"2 7"}, {"4", "2", "2", "0"}, {"5", "7", "1", "7"}},
    };
    TempDir dir;
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " "
                                        << "named " << c.named);
        CVecList list;
        Put(list, Line(10, 20, 30, 20, 4, 1, 0, 4));
        Put(list, Text(kZumen, CDPoint(20, 150), 5, 10));
        Put(list, Oval(CDPoint(100, 100), 10, 5, 0.0, 0, 2));
        Put(list, Fill(9, {{30, 250}, {40, 250}, {35, 260}}, 1));
        WriteSetup setup;
        setup.params = Params(0, c.scheme, c.named);
        setup.params.layerColor[4] = 3;
        setup.params.layerColor[2] = 1;
        const std::string bytes = WriteDxf(dir, &list, setup);
        paths.push_back(dir.file(SchemeFileName(c.scheme, c.named)));
        WriteFile(paths.back(), bytes);
    }
    const std::vector<Dump> dumps = ReadWithEzdxf(dir, paths);
    ASSERT_EQ(dumps.size(), std::size(cases));
    for (size_t k = 0; k < dumps.size(); ++k) {
        const Case& c = cases[k];
        const Dump& d = dumps[k];
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " named " << c.named);
        for (const std::string& want : c.tableHas)
            EXPECT_NE(std::find(d.layers.begin(), d.layers.end(), want), d.layers.end()) << want;
        ASSERT_EQ(d.entities.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(d.entities[i]["layer"], c.layers[i]) << d.entities[i].type;
            EXPECT_EQ(d.entities[i]["color"], c.colors[i]) << d.entities[i].type;
        }
    }
}

TEST(DxfEzdxf, ArcsKeepTheirCurveWhateverTheirDirectionFlag) {
    // Each arc is checked through the reader: its end points are the element's, and the
    // middle of the arc the reader draws lies on the element's own sweep.
    struct ArcCase {
        CDPoint c;
        double r;
        CDPoint s, e;
    };
    const ArcCase arcs[] = {
        {{50, 50}, 10, {60, 50}, {50, 40}},  // quarter from east to the top of the page
        {{50, 50}, 10, {50, 60}, {60, 50}},  // from the bottom to east
        {{80, 80}, 5, {75, 80}, {85, 80}},   // half circles
    };
    struct EArcCase {
        CDPoint c;
        double a, b, angle;
        double ts, te;  // parameters of the end points in the element's frame
    };
    const EArcCase earcs[] = {
        {{150, 100}, 10, 5, 0.0, 0.0, -kPi / 2},
        {{150, 100}, 4, 9, 0.5, 0.3, 2.0},  // b > a and a rotation: the axes are exchanged
        {{150, 100}, 12, 3, 2.0, 4.0, 1.0},
    };
    TempDir dir;
    CVecList list;
    for (int reversed = 0; reversed <= 1; ++reversed) {
        for (const ArcCase& a : arcs) Put(list, Arc(a.c, a.r, a.s, a.e, reversed));
        for (const EArcCase& c : earcs) {
            SCOPED_TRACE(testing::Message() << "a " << c.a << " "
                                            << "b " << c.b << " "
                                            << "angle " << c.angle);
            CVecEArc* e = EArc(c.c, c.a, c.b, c.angle, CDPoint(), CDPoint(), reversed);
            e->m_ptStart = e->PointAt(c.ts);
            e->m_ptEnd = e->PointAt(c.te);
            Put(list, e);
        }
    }
    const Dump d = WriteAndRead(dir, &list, WriteSetup{});
    ASSERT_EQ(static_cast<int>(d.entities.size()), list.GetCount());
    for (int i = 0; i < list.GetCount(); ++i) {
        const Record& r = d.entities[i];
        SCOPED_TRACE(testing::Message() << "element " << i << " " << r.type);
        const CVecElement* el = list.GetAt(i);
        const BOOL isArc = el->GetType() == kVecArc;
        ASSERT_EQ(r.type, isArc ? "ARC" : "ELLIPSE");
        const auto* arc = isArc ? static_cast<const CVecArc*>(el) : nullptr;
        const auto* earc = isArc ? nullptr : static_cast<const CVecEArc*>(el);
        const int reversed = isArc ? arc->m_bReversed : earc->m_bReversed;
        const CDPoint s = isArc ? arc->m_ptStart : earc->m_ptStart;
        const CDPoint e = isArc ? arc->m_ptEnd : earc->m_ptEnd;
        // DXF runs counter-clockwise from start to end: the element's start first,
        // unless the element runs the other way.
        EXPECT_TRUE(Near(ToDoc(Pt(r["startpoint"])), reversed ? e : s));
        EXPECT_TRUE(Near(ToDoc(Pt(r["endpoint"])), reversed ? s : e));
        const CDPoint mid = ToDoc(Pt(r["mid"]));
        EXPECT_TRUE(el->ContainsPoint(mid, 1e-6))
            << "middle (" << mid.x << ", " << mid.y << ") off the arc";
        if (!isArc) {
            const double dx = mid.x - earc->m_ptCenter.x, dy = mid.y - earc->m_ptCenter.y;
            const double c = std::cos(earc->m_dAngle), sn = std::sin(earc->m_dAngle);
            const double u = c * dx + sn * dy, v = -sn * dx + c * dy;
            const double q = (u / earc->m_dRadiusX) * (u / earc->m_dRadiusX) +
                             (v / earc->m_dRadiusY) * (v / earc->m_dRadiusY);
            EXPECT_NEAR(q, 1.0, 1e-5) << "middle off the ellipse";
        }
    }
}

TEST(DxfEzdxf, InchesAtRealSize) {
    TempDir dir;
    CVecList list;
    Put(list, Line(10, 20, 30, 20));
    Put(list, Text("AB", CDPoint(20, 150), 5, 10));
    WriteSetup setup;
    setup.params.unit = 1;
    setup.applyScale = TRUE;
    setup.scaleNum = 1;
    setup.scaleDen = 100;
    const Dump d = WriteAndRead(dir, &list, setup);
    ASSERT_EQ(Count(d, "LINE"), 1);
    const double k = 100.0 / 25.4;
    EXPECT_TRUE(Near(Pt((*d.OfType("LINE")[0])["start"]), CDPoint(10 * k, 277 * k)));
    EXPECT_TRUE(Near(Pt((*d.OfType("LINE")[0])["end"]), CDPoint(30 * k, 277 * k)));
    ASSERT_EQ(Count(d, "TEXT"), 1);
    EXPECT_NEAR(std::atof((*d.OfType("TEXT")[0])["height"].c_str()), 5 * k, 1e-5);
}

TEST(DxfEzdxf, GroupsBecomeBlocksInsertedInPlace) {
    TempDir dir;
    CVecList list;
    Put(list, Line(0, 10, 5, 10));
    CVecElement* e = Line(10, 10, 20, 10);
    e->SetGroupHead();
    Put(list, e);
    e = Arc(CDPoint(20, 20), 10, CDPoint(30, 20), CDPoint(20, 10), 0);
    e->SetGroupMember();
    Put(list, e);
    e = Circle(CDPoint(50, 50), 5);
    e->SetGroupHead();
    Put(list, e);
    e = Line(45, 60, 55, 60);
    e->SetGroupMember();
    Put(list, e);
    WriteSetup setup;
    setup.params.outputBlocks = 1;
    const Dump d = WriteAndRead(dir, &list, setup);
    const auto inserts = d.OfType("INSERT");
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ((*inserts[0])["name"], "Group0");
    EXPECT_EQ((*inserts[1])["name"], "Group1");
    EXPECT_EQ((*inserts[0])["layer"], "下図");
    EXPECT_EQ(Count(d, "LINE"), 1);  // only the ungrouped line stays in model space
    // Block base and insertion point coincide, so the members keep their places.
    std::vector<std::string> inside;
    for (const Record& r : d.entities)
        if (r.depth == 1) inside.push_back(r.type);
    EXPECT_EQ(inside, (std::vector<std::string>{"LINE", "ARC", "CIRCLE", "LINE"}));
    const auto blockLines = d.OfType("LINE", 1);
    ASSERT_EQ(blockLines.size(), 2u);
    EXPECT_TRUE(Near(Pt((*blockLines[0])["start"]), CDPoint(10, 287)));
    EXPECT_TRUE(Near(Pt((*blockLines[1])["end"]), CDPoint(55, 237)));
}

TEST(DxfEzdxf, EveryFillPatternAndTheRasterReferenceReadBack) {
    TempDir dir;
    CVecList list;
    const char* const names[16] = {"SOLID",   "ANSI31",  "ANSI37", "ANSI32", "AR-SAND", "AR-SAND",
                                   "AR-CONC", "AR-CONC", "EARTH",  "ANSI31", "ANSI31",  "ANSI31",
                                   "GRATE",   "BRICK",   "ANSI34", "SOLID"};
    for (int kind = 0; kind < 16; ++kind) Put(list, Fill(kind, {{0, 0}, {10, 0}, {10, 10}}));
    tagCnvParam p = Params();
    p.outputRasterImage = 1;
    const std::vector<tagCnvLayerItem> layers = TwoLayers();
    const CDxfRasterInfo raster{200.0, 200.0, 100, 50};
    CDxfWriter w;
    w.SetParams(&p);
    w.SetLayerCount(2);
    ASSERT_TRUE(w.Open(CString(dir.file("fills.dxf"))));
    ASSERT_TRUE(w.WriteWithImages(layers.data(), &list, 210, 297, &raster, 1,
                                  CString(dir.file("fills.dxf"))));
    ASSERT_TRUE(w.Close());
    const std::vector<Dump> dumps = ReadWithEzdxf(dir, {dir.file("fills.dxf")});
    ASSERT_EQ(dumps.size(), 1u);
    const auto hatches = dumps[0].OfType("HATCH");
    ASSERT_EQ(hatches.size(), 16u);
    for (int kind = 0; kind < 16; ++kind)
        EXPECT_EQ((*hatches[kind])["pattern"], names[kind]) << kind;
    EXPECT_EQ(dumps[0].OfType("IMAGE").size(), 1u);
}

// The objects written with the raster image name one another by handle, and the entities
// carry none, so a reader numbers them itself: every handle named must be there, each
// object's owner must list it, and the numbers the reader gives must not land on the
// objects'. Enough entities are written for a numbering from 1 to run past every object's
// handle. ezdxf's audit finds nothing, and ezdxf logs no warning, in either dialect, with
// the image or without.
TEST(DxfEzdxf, EveryFileReadsBackThroughTheAuditWithoutAWarning) {
    TempDir dir;
    CVecList list;
    BuildAllElements(&list);
    for (int i = 0; i < 1600; ++i) Put(list, Line(10, 10 + i * 0.1, 30, 10 + i * 0.1));
    const std::vector<tagCnvLayerItem> layers = TwoLayers();
    const CDxfRasterInfo raster{200.0, 200.0, 100, 50};
    std::vector<std::string> paths;
    for (int outputType : {0, 2})
        for (bool image : {false, true}) {
            tagCnvParam p = Params(outputType);
            p.outputRasterImage = image ? 1 : 0;
            const std::string path = dir.file("type" + std::to_string(outputType) +
                                              (image ? "_image" : "") + ".dxf");
            CDxfWriter w;
            w.SetParams(&p);
            w.SetLayerCount(2);
            ASSERT_TRUE(w.Open(CString(path)));
            ASSERT_TRUE(w.WriteWithImages(layers.data(), &list, 210, 297, &raster, 1,
                                          CString(path)));
            ASSERT_TRUE(w.Close());
            paths.push_back(path);
        }
    std::string cmd = "/usr/bin/python3 '" + std::string(vqtest::TestDataDir()) +
                      "/ezdxf_audit.py'";
    for (const std::string& p : paths) cmd += " '" + p + "'";
    const std::string out = dir.file("audit.txt");
    cmd += " > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(out);
    // The table heads of R14 carry no handle, with the image or without, and ezdxf numbers
    // them itself (a fix its audit reports): that is no handle the objects name.
    std::istringstream lines(ReadFile(out));
    std::string found, line;
    while (std::getline(lines, line))
        if (line.rfind("FIX 110 Fixed invalid table head handle", 0) != 0) found += line + "\n";
    std::string expected;
    for (const std::string& p : paths) expected += "FILE " + p + "\n";
    EXPECT_EQ(found, expected);
}
