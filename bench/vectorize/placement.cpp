// Whether a figure's conversion depends on anything but the figure: every small figure of
// the generated A0 sheet that stands clear of the rest is converted alone, at its place
// on a white sheet of the same size and moved into a picture of its own, and compared
// with what the whole sheet's run gave inside its box. The whole sheet is also converted
// twice in one process. All counts are ideally 0; moved figures may differ in the last
// bit of a value (1/1024 pixel), which is not counted.
//
// Usage: bench_placement [dpi ...]   (default: 300)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/benchutil.h"
#include "vectorize/run/vrcadr2v.h"

namespace {

using namespace bench;

// One result record in a form that can be sorted and compared. Coordinates are in 1/1024 pixel.
// The order is by kind, then by the values from first to last, and equality needs all eight values
// to match.
struct Rec {
    int kind;
    std::int32_t v[8];
    bool operator<(const Rec& o) const {
        if (kind != o.kind) return kind < o.kind;
        return std::lexicographical_compare(v, v + 8, o.v, o.v + 8);
    }
    bool operator==(const Rec& o) const { return kind == o.kind && std::equal(v, v + 8, o.v); }
};

// Where Collect appends; it owns nothing. Convert points it at the caller's vector before each
// run.
std::vector<Rec>* g_out;
int Collect(int kind, const void* record) {
    Rec r{};
    r.kind = kind;
    // The values are copied out, so the stored record doesn't depend on how long the converter
    // keeps its own.
    std::memcpy(r.v, static_cast<const r2vResultRecord*>(record)->v, sizeof r.v);
    g_out->push_back(r);
    return 0;
}

// Replaces the contents of `out` with the records of one run. Sorting removes the order of
// delivery, so two runs compare equal when they gave the same records in any order.
void Convert(TPicture* pic, std::vector<Rec>& out) {
    G_POINT vertices[5] = {};
    G_PGON frames{};
    frames.vertcnt = 5;
    frames.vertlst = vertices;
    out.clear();
    g_out = &out;
    r2vConvertCad(pic, 5.0, 1, 5.0, 1, 1, 0, Collect, &frames, 0, 0, 0, 0);
    std::sort(out.begin(), out.end());
}

// A stretch of black pixels in one row. `comp` starts as the run's own index and is only an entry
// point into `parent`; Find gives the figure it belongs to.
struct Run {
    int y, x0, x1;  // x1 one past
    int comp;
};

// Follows the links to the root, an entry that is its own parent, and shortens the path on the
// way. With 7 -> 5 -> 2, Find(7) links 7 straight to 2 and returns 2.
int Find(std::vector<int>& parent, int a) {
    while (parent[std::size_t(a)] != a)
        a = parent[std::size_t(a)] = parent[std::size_t(parent[std::size_t(a)])];
    return a;
}

// Bounds in whole pixels, both ends included. The starting values are inverted, so the first Add
// sets all four sides.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    void Add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    bool Inside(std::int32_t x, std::int32_t y, int m) const {
        const double px = x / 1024.0, py = y / 1024.0;
        return px >= x0 - m && px <= x1 + m && py >= y0 - m && py <= y1 + m;
    }
};

// Tests the points that bound a record. For an arc these are its two ends, as the centre may lie
// far outside the figure. For a circle they are the corners of its square: centre 10240 and radius
// 2048 test 8 and 12 pixels on that axis.
bool RecordInside(const Rec& r, const Box& b, int m) {
    const std::int32_t* v = r.v;
    switch (r.kind & 15) {
        case R2V_LINE:
            return b.Inside(v[0], v[1], m) && b.Inside(v[2], v[3], m);
        case R2V_ARC:
            return b.Inside(v[3], v[4], m) && b.Inside(v[5], v[6], m);
        case R2V_CIRCLE:
            return b.Inside(v[0] - v[2], v[1] - v[2], m) && b.Inside(v[0] + v[2], v[1] + v[2], m);
        default:  // triangles: whole pixels shifted by 10
            return b.Inside(v[0], v[1], m) && b.Inside(v[2], v[3], m) && b.Inside(v[4], v[5], m);
    }
}

// Shifts positions by whole pixels, so dx = 100 adds 102400. The third value of an arc or circle
// is not a position and stays as it is.
void Move(std::vector<Rec>& rs, int dx, int dy) {
    const std::int32_t ex = dx * 1024, ey = dy * 1024;
    for (Rec& r : rs) {
        std::int32_t* v = r.v;
        switch (r.kind & 15) {
            case R2V_LINE:
                v[0] += ex, v[1] += ey, v[2] += ex, v[3] += ey;
                break;
            case R2V_ARC:
                v[0] += ex, v[1] += ey, v[3] += ex, v[4] += ey, v[5] += ex, v[6] += ey;
                break;
            case R2V_CIRCLE:
                v[0] += ex, v[1] += ey;
                break;
            default:
                for (int i = 0; i < 6; i += 2) v[i] += ex, v[i + 1] += ey;
                break;
        }
    }
    std::sort(rs.begin(), rs.end());
}

// Every record of `a` has a partner in `b` of its kind within one unit in every value.
bool AlmostSame(const std::vector<Rec>& a, const std::vector<Rec>& b) {
    if (a.size() != b.size()) return false;
    // Each record of `b` can be used once, so duplicates in `a` need as many partners. With equal
    // sizes, a full match leaves nothing over on either side.
    std::vector<bool> taken(b.size());
    for (const Rec& r : a) {
        bool found = false;
        for (std::size_t i = 0; i < b.size() && !found; ++i) {
            if (taken[i] || b[i].kind != r.kind) continue;
            bool near = true;
            for (int j = 0; j < 8 && near; ++j) near = std::abs(b[i].v[j] - r.v[j]) <= 1;
            if (near) taken[i] = found = true;
        }
        if (!found) return false;
    }
    return true;
}

void RunAt(double dpi) {
    TPicture* pic = MakeA0Sheet(dpi);
    if (!pic) return;
    const int W = TPictureColumns(pic), H = TPictureRows(pic);
    char tag[32];
    std::snprintf(tag, sizeof tag, "dpi%d", int(dpi));

    std::vector<Rec> full, again;
    Convert(pic, full);
    Convert(pic, again);
    // Any difference prints the length of the longer list, so a nonzero figure says that the runs
    // differ, not how many records do.
    std::printf("%s_second_run_differing: %d records (ideal 0)\n", tag,
                full == again ? 0 : int(std::max(full.size(), again.size())));

    // The sheet's runs and their 8-connected figures.
    std::vector<Run> runs;
    std::vector<std::int32_t> buf(std::size_t(W) + 8);
    std::vector<int> parent;
    // The range of the previous row's runs within `runs`; only those can touch the current row.
    std::size_t prevBegin = 0, prevEnd = 0;
    for (int y = 0; y < H; ++y) {
        const int n = GetRunsTPicture(pic, y, 0, W - 1, buf.data());
        const std::size_t begin = runs.size();
        std::size_t j = prevBegin;
        for (int i = 0; i < n; ++i) {
            Run r{y, buf[std::size_t(2 * i)], buf[std::size_t(2 * i + 1)], int(parent.size())};
            parent.push_back(r.comp);
            while (j < prevEnd && runs[j].x1 < r.x0) ++j;
            // Since x1 is one past the end, equality means touching at a corner: a run over
            // columns 5 to 7 has x1 = 8 and joins one starting at 8 in the next row. The scan
            // leaves `j` in place, because a long run above may touch the next run too.
            for (std::size_t k = j; k < prevEnd && runs[k].x0 <= r.x1; ++k) {
                const int a = Find(parent, r.comp), b = Find(parent, runs[k].comp);
                if (a != b) parent[std::size_t(std::max(a, b))] = std::min(a, b);
            }
            runs.push_back(r);
        }
        prevBegin = begin;
        prevEnd = runs.size();
    }
    // Indexed by root. Entries of runs merged into another figure keep no members and are skipped
    // below.
    std::vector<Box> boxes(parent.size());
    std::vector<std::vector<std::size_t>> members(parent.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto c = std::size_t(Find(parent, runs[i].comp));
        boxes[c].Add(runs[i].x0, runs[i].y);
        boxes[c].Add(runs[i].x1 - 1, runs[i].y);
        members[c].push_back(i);
    }

    // Figures up to 400 pixels with nothing else within 3 pixels of their box.
    constexpr int kMargin = 3, kMaxSize = 400, kCropMargin = 7;
    TPicture* alone = AllocTPicture(H, W);
    rastSetImageDPI(alone, dpi, dpi);
    int tried = 0, differAlone = 0, differMoved = 0, shown = 0;
    std::vector<Rec> mine;
    for (std::size_t c = 0; c < parent.size(); ++c) {
        if (members[c].empty()) continue;
        const Box& b = boxes[c];
        if (b.x1 - b.x0 > kMaxSize || b.y1 - b.y0 > kMaxSize) continue;
        // The figure lies wholly within its box, so the two counts agree only if no other black
        // pixel is in the widened box. With 120 own pixels and 4 of a neighbour's in the margin,
        // 124 is found and the figure is passed over.
        long own = 0, there = 0;
        for (std::size_t i : members[c]) own += runs[i].x1 - runs[i].x0;
        for (int y = std::max(0, b.y0 - kMargin); y <= std::min(H - 1, b.y1 + kMargin); ++y) {
            const int n = GetRunsTPicture(pic, y, b.x0 - kMargin, b.x1 + kMargin, buf.data());
            for (int i = 0; i < n; ++i)
                there += buf[std::size_t(2 * i + 1)] - buf[std::size_t(2 * i)];
        }
        if (own != there) continue;
        ++tried;
        std::vector<Rec> inFull;
        for (const Rec& r : full)
            if (RecordInside(r, b, kMargin)) inFull.push_back(r);

        // Draws the figure at its own place, converts, then erases the same spans. The sheet must
        // be blank again for the next figure, and reusing it avoids a full-size allocation each
        // time.
        for (std::size_t i : members[c])
            PutSpanTPicture(alone, runs[i].y, runs[i].x0, runs[i].x1 - 1, 1);
        Convert(alone, mine);
        for (std::size_t i : members[c])
            PutSpanTPicture(alone, runs[i].y, runs[i].x0, runs[i].x1 - 1, 0);
        // Exact comparison works because `inFull` was picked in order from the sorted `full` and
        // is therefore sorted as well.
        const bool sameAlone = mine == inFull;
        if (!sameAlone) ++differAlone;

        // Sheet position of the crop's corner. With b.x0 = 100, ox is 93 and the figure starts at
        // column 7 of the crop; Move adds the 93 back before comparing.
        const int ox = b.x0 - kCropMargin, oy = b.y0 - kCropMargin;
        TPicture* crop =
            AllocTPicture(b.y1 - b.y0 + 1 + 2 * kCropMargin, b.x1 - b.x0 + 1 + 2 * kCropMargin);
        rastSetImageDPI(crop, dpi, dpi);
        for (std::size_t i : members[c])
            PutSpanTPicture(crop, runs[i].y - oy, runs[i].x0 - ox, runs[i].x1 - 1 - ox, 1);
        Convert(crop, mine);
        FreeTPicture(crop);
        Move(mine, ox, oy);
        const bool sameMoved = AlmostSame(inFull, mine);
        if (!sameMoved) ++differMoved;
        // The count goes up only for differing figures, so the first five are printed. A figure
        // that differs both ways is labelled "alone".
        if ((!sameAlone || !sameMoved) && shown++ < 5)
            std::printf("%s_differing_figure: box %d %d %d %d (%s)\n", tag, b.x0, b.y0, b.x1, b.y1,
                        sameAlone ? "moved" : "alone");
    }
    FreeTPicture(alone);
    FreeTPicture(pic);
    // Both counts below are out of this number, and one figure can be in both.
    std::printf("%s_figures_standing_clear: %d figures\n", tag, tried);
    std::printf("%s_alone_differing: %d figures (ideal 0)\n", tag, differAlone);
    std::printf("%s_moved_differing: %d figures (ideal 0)\n", tag, differMoved);
}

}  // namespace

int main(int argc, char** argv) {
    // The runs share one vectorizer engine, bound for the program's length.
    VrEngine engine;
    const VrEngineScope bound(engine);
    std::vector<double> dpis;
    for (int i = 1; i < argc; ++i) dpis.push_back(std::atof(argv[i]));
    if (dpis.empty()) dpis = {300};
    for (double dpi : dpis) RunAt(dpi);
    return 0;
}
