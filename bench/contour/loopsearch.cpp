// The enclosing-loop search on a generated drawing of 10,000 elements: 2,000 squares of
// 8 mm (four lines each) in rows with 2 mm gaps, a circle of 2 mm radius in each. Clicks
// at 200 random points inside squares (the square or its circle is the loop) and at 200
// points in the gaps (no loop: every crossing to the right is tried and refused). Each is
// printed against one plain pass over the elements' boxes, the least a search of the
// whole list costs.
//
// Usage: bench_contour
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "common/benchutil.h"
#include "elements/arc.h"
#include "elements/construct/contour.h"
#include "elements/line.h"
#include "elements/picktolerance.h"
#include "elements/veclist.h"

namespace {

constexpr int kColumns = 50;
constexpr int kRows = 40;
constexpr double kPitch = 10.0;
constexpr double kSide = 8.0;
constexpr int kClicks = 200;
constexpr int kReps = 3;

void AddLine(CVecList& list, double x1, double y1, double x2, double y2) {
    auto l = std::make_unique<CVecLine>();
    l->m_ptStart = CDPoint(x1, y1);
    l->m_ptEnd = CDPoint(x2, y2);
    if (!list.Add(std::move(l))) std::abort();
}

}  // namespace

int main() {
    CVecList list;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const double x = c * kPitch, y = r * kPitch;
            AddLine(list, x, y, x + kSide, y);
            AddLine(list, x + kSide, y, x + kSide, y + kSide);
            AddLine(list, x + kSide, y + kSide, x, y + kSide);
            AddLine(list, x, y + kSide, x, y);
            auto circle = std::make_unique<CVecCircle>();
            circle->m_ptCenter = CDPoint(x + kSide / 2, y + kSide / 2);
            circle->m_dRadius = 2.0;
            if (!list.Add(std::move(circle))) std::abort();
        }
    SetPickTolerance(1.0);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> col(0, kColumns - 1), row(0, kRows - 1);
    std::uniform_real_distribution<double> in(0.3, kSide - 0.3), gap(kSide + 0.3, kPitch - 0.3);
    std::vector<CDPoint> inside(kClicks), gaps(kClicks);
    for (CDPoint& p : inside) p = CDPoint(col(rng) * kPitch + in(rng), row(rng) * kPitch + in(rng));
    for (CDPoint& p : gaps) p = CDPoint(col(rng) * kPitch + gap(rng), row(rng) * kPitch + in(rng));

    CPieceContext ctx;
    ctx.m_pList = &list;
    const int n = list.GetCount();
    double sink = 0;
    const double pass = bench::BestMs(kReps, [&] {
        for (int k = 0; k < kClicks; ++k)
            for (int i = 0; i < n; ++i) {
                CDRect box;
                list.GetAt(i)->GetBounds(&box);
                sink += box.x1;
            }
    });
    long found = 0, refused = 0;
    auto search = [&](const std::vector<CDPoint>& clicks, long* count, int want) {
        return bench::BestMs(kReps, [&] {
            *count = 0;
            for (const CDPoint& p : clicks) {
                CContourSet set(&ctx);
                CDRect box;
                *count += FindEnclosingLoop(&ctx, 0, p, &set, &box, 0, 1) == want ? 1 : 0;
            }
        });
    };
    const double inTime = search(inside, &found, 1);
    const double gapTime = search(gaps, &refused, 0);
    std::printf("elements: %d elements\n", n);
    std::printf("loops_found_inside: %ld of %d clicks\n", found, kClicks);
    std::printf("loops_refused_in_gaps: %ld of %d clicks\n", refused, kClicks);
    std::printf("box_pass_time_per_click: %.4f ms\n", pass / kClicks);
    std::printf("loop_search_inside_time_per_click: %.4f ms\n", inTime / kClicks);
    std::printf("loop_search_gap_time_per_click: %.4f ms\n", gapTime / kClicks);
    std::printf("loop_search_inside_to_box_pass_ratio: %.2f x\n", inTime / pass);
    std::printf("loop_search_gap_to_box_pass_ratio: %.2f x\n", gapTime / pass);
    if (sink < -1) std::printf("\n");
    return 0;
}
