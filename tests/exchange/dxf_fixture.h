#pragma once
// Scenes and helpers shared by the DXF tests: small element lists built in code, a
// fixed clock, a DXF group-code reader and section cutters.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "exchange/cnvparam.h"
#include "exchange/dxfwriter.h"
#include "support/putelement.h"

namespace dxftest {

// CP932 texts used by the scenes.
inline const char* const kZumen = "\x90\x7D\x96\xCA";    // 図面
inline const char* const kShitazu = "\x89\xBA\x90\x7D";  // 下図

// 2024-03-31 15:30:00 UTC: in UTC+9 it is already 2024-04-01.
inline std::time_t FixedNow() { return 1711899000; }

inline tagCnvParam Params(int outputType = 0, int scheme = 0, int named = 0) {
    tagCnvParam p{};
    p.outputType = outputType;
    p.layerScheme = scheme;
    p.enableLayerNames = static_cast<std::uint8_t>(named);
    p.polylineCutCount = 2;
    return p;
}

// ---- element makers (document millimetres, y down) ----

inline CVecLine* Line(double x1, double y1, double x2, double y2, int color = 0, int layer = 0,
                      int lineType = 0, int widthClass = 0) {
    auto* e = new CVecLine;
    e->m_ptStart = CDPoint(x1, y1);
    e->m_ptEnd = CDPoint(x2, y2);
    e->m_nColor = color;
    e->m_nLayer = layer;
    e->m_nLineType = lineType;
    e->m_nWidthClass = widthClass;
    return e;
}

inline CVecArc* Arc(CDPoint c, double r, CDPoint s, CDPoint e, int reversed, int color = 0) {
    auto* a = new CVecArc;
    a->m_ptCenter = c;
    a->m_dRadius = r;
    a->m_ptStart = s;
    a->m_ptEnd = e;
    a->m_bReversed = reversed;
    a->m_nColor = color;
    return a;
}

inline CVecCircle* Circle(CDPoint c, double r, int color = 0) {
    auto* e = new CVecCircle;
    e->m_ptCenter = c;
    e->m_dRadius = r;
    e->m_nColor = color;
    return e;
}

inline CVecArrow* Arrow(CDPoint p0, CDPoint tip, CDPoint p2) {
    auto* e = new CVecArrow;
    e->m_ptBarb1 = p0;
    e->m_ptTip = tip;
    e->m_ptBarb2 = p2;
    return e;
}

inline CVecText* Text(const std::string& bytes, CDPoint pos, double h, double width,
                      CDPoint dir = CDPoint(1, 0), int layer = 0) {
    auto* e = new CVecText;
    e->m_strText = CString(bytes);
    e->m_ptPos = pos;
    e->m_dHeight = h;
    e->m_dWidth = width;
    e->m_ptDir = dir;
    e->m_nLayer = layer;
    return e;
}

// The height sits in the three int32 after the open flag, as a double.
inline void SetPolylineHeight(CVecPolyline* pl, double mm) {
    std::memcpy(pl->m_nReserved, &mm, sizeof mm);
}

inline CVecPolyline* Polyline(std::vector<CDPoint> pts, int open, double height = 0.0,
                              int lineType = 0) {
    auto* e = new CVecPolyline;
    for (const CDPoint& p : pts) e->AddVertex(p.x, p.y, TRUE);
    e->m_bOpen = open;
    e->m_nLineType = lineType;
    SetPolylineHeight(e, height);
    return e;
}

inline CVecOval* Oval(CDPoint c, double a, double b, double angle, int color = 0,
                      int widthClass = 0) {
    auto* e = new CVecOval;
    e->m_ptCenter = c;
    e->m_dRadiusX = a;
    e->m_dRadiusY = b;
    e->m_dAngle = angle;
    e->m_nColor = color;
    e->m_nWidthClass = widthClass;
    return e;
}

inline CVecEArc* EArc(CDPoint c, double a, double b, double angle, CDPoint s, CDPoint e,
                      int reversed) {
    auto* x = new CVecEArc;
    x->m_ptCenter = c;
    x->m_dRadiusX = a;
    x->m_dRadiusY = b;
    x->m_dAngle = angle;
    x->m_ptStart = s;
    x->m_ptEnd = e;
    x->m_bReversed = reversed;
    return x;
}

// A fill of one closed loop (stored closed: the last point repeats the first).
inline CVecFill* Fill(int kind, std::vector<CDPoint> loop, int layer = 0) {
    auto* f = new CVecFill;
    auto* edge = new CFillEdge;
    edge->SetKind(kind);
    for (const CDPoint& p : loop) edge->AddPoint(p.x, p.y);
    edge->AddPoint(loop.front().x, loop.front().y);
    f->AddEdge(edge);
    f->m_nLayer = layer;
    return f;
}

// ---- scenes ----

// One element of every kind the writer knows, on a 210 x 297 sheet.
inline void BuildAllElements(CVecList* list) {
    Put(*list, Line(10, 20, 30, 20, /*color*/ 4, 0, /*lineType*/ 1));
    Put(*list, Arc(CDPoint(50, 50), 10, CDPoint(60, 50), CDPoint(50, 40), 0, /*color*/ 2));
    Put(*list, Arc(CDPoint(80, 50), 10, CDPoint(90, 50), CDPoint(80, 40), 1));
    Put(*list, Circle(CDPoint(100, 50), 5, /*color*/ 20));
    Put(*list, Arrow(CDPoint(10, 100), CDPoint(20, 100), CDPoint(10, 105)));
    Put(*list, Text(std::string(kZumen) + "\xF0\xC5" + "AB", CDPoint(20, 150), 5, 20));
    Put(*list, Polyline({{10, 200}, {20, 210}, {30, 200}}, 1));
    Put(*list, Polyline({{50, 200}, {60, 200}, {60, 210}, {50, 210}}, 0, 1500.0, /*lineType*/ 3));
    Put(*list, Oval(CDPoint(100, 100), 5, 10, 0.0, /*color*/ 14));
    Put(*list, EArc(CDPoint(150, 100), 10, 5, 0.0, CDPoint(160, 100), CDPoint(150, 95), 0));
    Put(*list, EArc(CDPoint(150, 130), 10, 5, 0.0, CDPoint(160, 130), CDPoint(150, 125), 1));
    Put(*list, Fill(0, {{10, 250}, {20, 250}, {20, 260}, {10, 260}}));
    Put(*list, Fill(13, {{30, 250}, {40, 250}, {35, 260}}));
}

// Two document layers: "下図" and one without a name.
inline std::vector<tagCnvLayerItem> TwoLayers() {
    return {MakeCnvLayerItem(TRUE, 0, kShitazu), MakeCnvLayerItem(TRUE, 2, "")};
}

// ---- running the writer ----

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A fresh private folder, removed with its files at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct WriteSetup {
    tagCnvParam params = Params();
    std::vector<tagCnvLayerItem> layers = TwoLayers();
    int activeLayer = 0;
    BOOL applyScale = FALSE;
    int scaleNum = 1;
    int scaleDen = 1;
    double paperWidth = 210.0;
    double paperHeight = 297.0;
    int threads = 0;             // 0: one per core
    DxfClock clock = &FixedNow;  // the files of the tests are dated alike
};

// Writes the list through CDxfWriter into a file of dir and returns its bytes.
std::string WriteDxf(const TempDir& dir, CVecList* list, const WriteSetup& setup);

// CR LF line ends turned into LF; FAILs the test when a bare LF or CR is found.
std::string Unix(const std::string& crlf);

// The text from "  0\nSECTION\n  2\n<name>\n" to its "  0\nENDSEC\n", both included.
std::string Section(const std::string& dxf, const std::string& name);
// The text from "  0\nTABLE\n  2\n<name>\n" to its "  0\nENDTAB\n", both included.
std::string Table(const std::string& dxf, const std::string& name);

// Group code / value pairs of a DXF text (LF line ends).
std::vector<std::pair<int, std::string>> Pairs(const std::string& dxf);

// The test data folder's file, read as bytes.
std::string Golden(const std::string& name);

}  // namespace dxftest
