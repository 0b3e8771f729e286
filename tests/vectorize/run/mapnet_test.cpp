// Generated road networks through the map conversion stages: crossings, T junctions,
// forks, gaps and shallow crossings whose middle merges into one thick stretch. Every
// road must come back as one point list within a pixel of its centre line, and the
// database must stay consistent after every stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/drawgen.h"
#include "vectorize/cleanup/vrholes.h"
#include "vectorize/core/vrcheck.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrmap4way.h"
#include "vectorize/deseg/vrmapds.h"
#include "vectorize/deseg/vrmappoly.h"
#include "vectorize/deseg/vrwidth.h"
#include "vectorize/junction/vrjunct.h"
#include "vectorize/run/vrmapr2v.h"
#include "vectorize/vrmapresults.h"
#include "vectorize/vrpicture.h"

namespace {

using vrtest::Blank;
using vrtest::Picture;
using vrtest::PicturePtr;

constexpr double kDpi = 400, kMm = kDpi / 25.4;

using vrtest::Collect;
using vrtest::Pt;
using vrtest::SegDist;
using Road = std::vector<Pt>;  // centre line, in millimetres

Pt Px(Pt mm) { return {mm.x * kMm, mm.y * kMm}; }
// Distance in pixels from p (pixels) to a road (millimetres) drawn `width` pixels wide:
// its ends reach half a width further, where the stroke's cap ends.
double RoadDist(Pt p, const Road& road, double width) {
    double best = 1e18;
    const std::size_t n = road.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        Pt a = Px(road[i]), b = Px(road[i + 1]);
        const double len = std::hypot(b.x - a.x, b.y - a.y), ux = (b.x - a.x) / len,
                     uy = (b.y - a.y) / len, cap = width / 2;
        if (i == 0) a = {a.x - ux * cap, a.y - uy * cap};
        if (i + 2 == n) b = {b.x + ux * cap, b.y + uy * cap};
        best = std::min(best, SegDist(p, a, b));
    }
    return best;
}
double Dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A road sampled from a function of t in [0, 1].
template <class F>
Road Sampled(F f, int n = 120) {
    Road r;
    for (int i = 0; i <= n; ++i) r.push_back(f(i / double(n)));
    return r;
}

struct Sheet {
    const char* name;
    double w, h;   // millimetres
    double width;  // road width, millimetres
    std::vector<Road> roads;
    // Gaps cut across the drawn roads: centre and road direction, 0.4 mm long.
    std::vector<std::pair<Pt, Pt>> gaps;
};

std::vector<Sheet> Sheets() {
    std::vector<Sheet> s;
    s.push_back({"cross", 80, 80, 0.6, {{{5, 40}, {75, 40}}, {{40, 5}, {40, 75}}}, {}});
    s.push_back({"slanted cross", 80, 80, 0.5, {{{5, 10}, {75, 70}}, {{8, 72}, {72, 6}}}, {}});
    // Two roads meeting at about 24 degrees: their middle merges into one thick stretch
    // between two forks.
    s.push_back({"shallow cross", 120, 60, 0.5, {{{5, 20}, {115, 44}}, {{5, 44}, {115, 20}}}, {}});
    s.push_back({"tee", 80, 60, 0.6, {{{5, 30}, {75, 30}}}, {}});
    s.back().roads.push_back({{40, 30}, {40, 55}});
    // A fork: the through road goes straight on, the branch leaves at 45 degrees.
    s.push_back({"fork", 100, 70, 0.5, {{{5, 35}, {95, 35}}, {{50, 35}, {80, 65}}}, {}});
    // A winding road broken by a short gap comes back as one list across the gap.
    s.push_back({"gap",
                 120,
                 60,
                 0.8,
                 {Sampled([](double t) {
                     return Pt{8 + 104 * t, 30 + 14 * std::sin(t * 2 * M_PI)};
                 })},
                 {{{60, 30}, {1, -0.846}}}});
    // A crossing of two winding roads and a straight one through both.
    s.push_back({"network",
                 120,
                 100,
                 0.5,
                 {Sampled([](double t) {
                      return Pt{8 + 104 * t, 50 + 25 * std::sin(t * M_PI)};
                  }),
                  {{60, 5}, {60, 95}}},
                 {}});
    return s;
}

class MapNet : public VrMapResultsTest {
protected:
    // The stages of the map run one by one, checking the database after each.
    void Convert(TPicture* pic) {
        vrRecogParam* param = vrCreateVrRecogParam(2);
        param->resolution = static_cast<std::int16_t>(kDpi);
        param->speckMin = 0;
        param->speckMax = 4;
        param->smallMax = 0;
        param->maxLineWidth = static_cast<std::int16_t>(5 * kMm);
        vrSetLineWidths(param, 2, 3, 5, 8, 13, 16, 24, 32, -1);
        V_Set_intersect_tolerance(1);
        VrDatabasePair* pair = vrMapR2v(pic, param, nullptr);
        ASSERT_NE(pair, nullptr);
        VrDatabaseHandle* db = pair->first;
        ASSERT_TRUE(db && db->objects);
        auto check = [&](const char* stage) {
            SCOPED_TRACE(stage);
            EXPECT_EQ(DBG_vr_data_consistent(__FILE__, __LINE__, db), 1);
        };
        check("vectorized");
        vrDbFillHoles(db);
        check("holes");
        VrMapTopoDeseg(db, param);
        check("straight runs");
        VrMapSpatialDeseg(db, param);
        check("straight runs across objects");
        VrProcessJunctions(db);
        check("junctions");
        vrMapPolylineDeseg(db, param);
        check("polylines");
        rastMapHandBack(db, Collect);
        vrFreeVrDatabasePair(pair);
        vrFreeVrRecogParam(param);
    }
};

TEST_F(MapNet, EveryRoadComesBackWholeAlongItsCentreLine) {
    for (const Sheet& sheet : Sheets()) {
        SCOPED_TRACE(sheet.name);
        shapes_.clear();
        const int w = int(sheet.w * kMm), h = int(sheet.h * kMm);
        PicturePtr pic = Blank(w, h, kDpi);
        {
            drawgen::Grid grid(w, h);
            drawgen::Drawing<drawgen::Grid> d(grid, w, h);
            for (const Road& r : sheet.roads)
                for (std::size_t i = 0; i + 1 < r.size(); ++i)
                    d.Line(r[i].x * kMm, r[i].y * kMm, r[i + 1].x * kMm, r[i + 1].y * kMm,
                           sheet.width * kMm);
            for (const auto& [c, dir] : sheet.gaps) {
                const double len = std::hypot(dir.x, dir.y), ux = dir.x / len, uy = dir.y / len;
                const Pt cp = Px(c);
                const int r = int(2 * sheet.width * kMm);
                for (int y = int(cp.y) - r; y <= int(cp.y) + r; ++y)
                    for (int x = int(cp.x) - r; x <= int(cp.x) + r; ++x) {
                        const double along = (x - cp.x) * ux + (y - cp.y) * uy;
                        const double across = -(x - cp.x) * uy + (y - cp.y) * ux;
                        if (std::fabs(along) <= 0.2 * kMm && std::fabs(across) <= sheet.width * kMm)
                            grid.Set(x, y, false);
                    }
            }
            Picture canvas{pic.get()};
            for (int y = 0; y < h; ++y) {
                const std::vector<std::int32_t> runs = grid.Runs(y);
                for (std::size_t i = 0; runs[i] >= 0; i += 2)
                    canvas.Span(y, runs[i], runs[i + 1] - 1);
            }
        }
        Convert(pic.get());
        if (HasFatalFailure()) return;

        const double lw = sheet.width * kMm;
        // A point list starts at its first point truncated to whole pixels; and the
        // ends of the cut at a gap are no road to follow.
        auto limit = [&](const std::vector<Pt>& pts, std::size_t i) {
            for (const auto& [c, dir] : sheet.gaps)
                if (Dist(pts[i], Px(c)) <= lw + 0.2 * kMm) return 1e9;
            return i == 0 && pts.size() > 2 ? 2.0 : 1.0;
        };
        // Every point handed back lies on some road.
        for (const auto& shape : shapes_)
            for (std::size_t i = 0, n = shape.points.size(); i < n; ++i) {
                const std::vector<Pt>& pts = shape.points;
                double best = 1e18;
                for (const Road& r : sheet.roads) best = std::min(best, RoadDist(pts[i], r, lw));
                EXPECT_LE(best, limit(pts, i)) << pts[i].x << "," << pts[i].y;
            }
        // Each road is one list from end to end.
        const double reach = sheet.width * kMm + 2;
        for (std::size_t k = 0; k < sheet.roads.size(); ++k) {
            SCOPED_TRACE("road " + std::to_string(k));
            const Road& road = sheet.roads[k];
            const Pt a = Px(road.front()), b = Px(road.back());
            int whole = 0;
            for (const auto& shape : shapes_) {
                const std::vector<Pt>& pts = shape.points;
                bool on = true;
                for (std::size_t i = 0; i < pts.size(); ++i)
                    on = on && RoadDist(pts[i], road, lw) <= limit(pts, i);
                if (!on || pts.size() < 2) continue;
                const Pt s = pts.front(), e = pts.back();
                if ((Dist(s, a) <= reach && Dist(e, b) <= reach) ||
                    (Dist(s, b) <= reach && Dist(e, a) <= reach))
                    ++whole;
            }
            EXPECT_EQ(whole, 1);
        }
    }
}

}  // namespace
