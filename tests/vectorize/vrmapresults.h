#pragma once
// The map run's results as a test sees them: every line or point list handed back,
// collected as points in pixels by a fixture.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vectorize/run/vrmapr2v.h"
#include "vectorize/vrtest.h"

namespace vrtest {

struct Pt {
    double x, y;
};
// One result as points in pixels: a line's two ends or a point list's points.
struct Shape {
    int kind;
    double width;  // pixels
    std::vector<Pt> points;
};

inline std::vector<Shape>*& CollectedShapes() {
    static std::vector<Shape>* shapes = nullptr;
    return shapes;
}

// The result callback of the map run.
inline int Collect(int kind, const void* record) {
    if (!CollectedShapes()) return 0;
    Shape s{kind, 0, {}};
    if (kind == R2V_POINT_LIST) {
        const auto* d = static_cast<const double*>(record);
        s.width = d[0] / 1024.0;
        const int n = static_cast<int>(d[1]);
        for (int i = 0; i < n; ++i) s.points.push_back({d[2 + 2 * i], d[3 + 2 * i]});
    } else {
        const auto* r = static_cast<const r2vResultRecord*>(record);
        s.width = r->v[4] / 1024.0;
        s.points = {{r->v[0] / 1024.0, r->v[1] / 1024.0}, {r->v[2] / 1024.0, r->v[3] / 1024.0}};
    }
    CollectedShapes()->push_back(s);
    return 0;
}

// Distance from p to the segment a-b.
inline double SegDist(Pt p, Pt a, Pt b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

}  // namespace vrtest

// Collects what the map run hands back into shapes_.
class VrMapResultsTest : public VrTest {
protected:
    void SetUp() override {
        VrTest::SetUp();
        vrtest::CollectedShapes() = &shapes_;
    }
    void TearDown() override {
        vrtest::CollectedShapes() = nullptr;
        VrTest::TearDown();
    }
    std::vector<vrtest::Shape> shapes_;
};
