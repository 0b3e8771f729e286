#pragma once
// Helpers of the front-end tests: grab objects from a small grid, and read a work record
// back as a grid of values.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/drawgen.h"
#include "vectorize/frontend/vrctrloc.h"
#include "vectorize/frontend/vrdstran.h"
#include "vectorize/frontend/vrframcr.h"
#include "vectorize/frontend/vrobjgb.h"
#include "vectorize/frontend/vrthin.h"

namespace vrtest {

struct ListDeleter {
    void operator()(VrObjectList* l) const { vrFreeObjectList(l); }
};
using ListPtr = std::unique_ptr<VrObjectList, ListDeleter>;

struct RecordDeleter {
    void operator()(VrWorkRecord* r) const { vrFreeFrameRecord(r); }
};
using RecordPtr = std::unique_ptr<VrWorkRecord, RecordDeleter>;

inline ListPtr Grab(const drawgen::Grid& g) {
    std::vector<std::vector<std::int32_t>> rows;
    for (int y = 0; y < g.height; ++y) rows.push_back(g.Runs(y));
    std::size_t next = 0;
    VrRowSource src = [&]() -> const std::int32_t* {
        return next < rows.size() ? rows[next++].data() : nullptr;
    };
    return ListPtr(VrObjectGrabber(src, 0, 0, g.width - 1, g.height - 1, 400.0));
}

inline std::vector<VrRasterObject*> Objects(const VrObjectList* l) {
    std::vector<VrRasterObject*> out;
    for (VrRasterObject* o = l ? l->first : nullptr; o; o = o->next) out.push_back(o);
    return out;
}

// Every pixel of an object's slices, as a grid the size of `like`.
inline drawgen::Grid ObjectPixels(const VrRasterObject* o, int width, int height) {
    drawgen::Grid g(width, height);
    for (const VrSlice* s = o->firstSlice; s; s = s->next) {
        int row = s->firstRow;
        for (const VrRunBlock18* b = s->firstBlock; b; b = b->next)
            for (const VrRun& r : b->runs)
                if (r.length) g.Span(row++, r.start, r.start + r.length - 1);
    }
    return g;
}

enum class Stage { Frame, Distance, Locate, Connect, Thin };

// The first object of the grid taken through the front end up to `last`.
inline RecordPtr Front(const drawgen::Grid& g, Stage last) {
    auto list = Grab(g);
    if (!list) return nullptr;
    VrWorkRecord* rec = VrFrameCreator(list->first);
    if (!rec || last == Stage::Frame) return RecordPtr(rec);
    rec = VrDistTransform(rec);
    if (rec && last > Stage::Distance) rec = VrCenterLocate(rec);
    if (rec && last > Stage::Locate) rec = vrConnect(rec);
    if (rec && last > Stage::Connect) rec = VrThinning(rec);
    return RecordPtr(rec);
}

// The values of a work record by pixel (x, y); pixels of runs without values are absent.
using Values = std::map<std::pair<int, int>, int>;

inline Values ReadValues(const VrWorkRecord* rec) {
    Values out;
    int y = rec->ymin;
    for (VrRowFrame* f = rec->firstRow; f; f = f->next, ++y)
        vrForEachRun(f, [&](VrRunEntry& run) {
            if (!run.values) return;
            for (int i = 0; i < run.length; ++i) out[{run.start + i, y}] = run.values[i];
        });
    return out;
}

// The pixels whose value is not 0 (the centre line after connection and thinning).
inline drawgen::Grid NonZero(const VrWorkRecord* rec, int width, int height) {
    drawgen::Grid g(width, height);
    for (const auto& [p, v] : ReadValues(rec))
        if (v != 0) g.Set(p.first, p.second, true);
    return g;
}

// Number of connected components of the black (connectivity 8) or white (4) pixels; the
// white count includes the outside through a one-pixel margin.
inline int Components(const drawgen::Grid& g, bool black) {
    const int W = g.width + 2, H = g.height + 2;
    std::vector<int> seen(std::size_t(W) * std::size_t(H), 0);
    auto is = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= W || y >= H) return false;
        return g.At(x - 1, y - 1) == black;
    };
    int count = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!is(x, y) || seen[std::size_t(y) * W + x]) continue;
            ++count;
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[std::size_t(y) * W + x] = 1;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!dx && !dy) continue;
                        if (!black && dx && dy) continue;
                        const int nx = cx + dx, ny = cy + dy;
                        if (!is(nx, ny) || seen[std::size_t(ny) * W + nx]) continue;
                        seen[std::size_t(ny) * W + nx] = 1;
                        stack.push_back({nx, ny});
                    }
            }
        }
    return count;
}

// True when no 2 x 2 block is all black.
inline bool OnePixelWide(const drawgen::Grid& g) {
    for (int y = 0; y + 1 < g.height; ++y)
        for (int x = 0; x + 1 < g.width; ++x)
            if (g.At(x, y) && g.At(x + 1, y) && g.At(x, y + 1) && g.At(x + 1, y + 1)) return false;
    return true;
}

}  // namespace vrtest
