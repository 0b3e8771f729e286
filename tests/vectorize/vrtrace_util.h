#pragma once
// Helpers of the tracer and analyzer tests: work records drawn as pictures of centre
// pixels, walks along trace links, and a trace graph copied into a record database.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrraster.h"
#include "vectorize/frontend/vrframcr.h"
#include "vectorize/trace/vrtracer.h"

namespace vrtrace {

// A work record from a picture: '.' white, '#' a black pixel off the centre line, a digit
// d a centre pixel of value 10 d, a lower-case letter a centre pixel of value
// 10 (letter - 'a' + 10), an upper-case letter one of value 10 + (letter - 'A').
// Every row must hold a black pixel, as in a connected object.
inline VrWorkRecord* Picture(const std::vector<std::string>& rows) {
    const int height = int(rows.size());
    int width = 0;
    for (const auto& r : rows) width = std::max(width, int(r.size()));
    auto value = [](char c) -> int {
        if (c >= '1' && c <= '9') return 10 * (c - '0');
        if (c >= 'a' && c <= 'z') return 10 * (c - 'a' + 10);
        if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
        return 0;
    };
    VrRaster* raster = VrRasterCreate(std::uint16_t(height), std::uint16_t(width));
    auto* rec = new VrWorkRecord{};
    int xmin = width, xmax = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < int(rows[y].size()); ++x)
            if (rows[y][x] != '.') {
                VrRasterSetRun(raster, x, y, 1);
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
                ++rec->pixelCount;
            }
    rec->xmin = std::int16_t(xmin);
    rec->xmax = std::int16_t(xmax);
    rec->ymin = 0;
    rec->ymax = std::uint16_t(height - 1);
    VrRowFrame* last = nullptr;
    for (int y = 0; y < height; ++y) {
        VrRowFrame* f = CreateFrameRecd(raster, y);
        f->prev = last;
        if (last)
            last->next = f;
        else
            rec->firstRow = f;
        last = f;
        vrForEachRun(f, [&](VrRunEntry& run) {
            bool any = false;
            for (int i = 0; i < run.length; ++i) any = any || value(rows[y][run.start + i]) != 0;
            if (!any) return;
            run.values = vrAllocRunValues(rec, run.length);
            for (int i = 0; i < run.length; ++i)
                run.values[i] = std::int16_t(value(rows[y][run.start + i]));
        });
    }
    rec->lastRow = last;
    VrRasterDestroy(raster);
    return rec;
}

struct ResultDeleter {
    void operator()(VrTraceResult* r) const { vrFreeTraceResult(r); }
};
using ResultPtr = std::unique_ptr<VrTraceResult, ResultDeleter>;

inline std::vector<VrTraceNode*> Nodes(const VrTraceResult* r) {
    std::vector<VrTraceNode*> out;
    for (VrTraceNode* n = r->nodes; n; n = n->next) out.push_back(n);
    return out;
}
inline std::vector<VrTraceLink*> Links(const VrTraceResult* r) {
    std::vector<VrTraceLink*> out;
    for (VrTraceLink* l = r->links; l; l = l->next) out.push_back(l);
    return out;
}

inline std::vector<VrChainEntry> Entries(const VrTraceLink* l) {
    std::vector<VrChainEntry> out;
    for (const VrChainBlock* b = l->chain; b; b = b->next)
        for (const VrChainEntry& e : b->entries) {
            if (e.value == 0) return out;
            out.push_back(e);
        }
    return out;
}

// The chain codes of a link (marks masked off), the first entry left out.
inline std::string Codes(const VrTraceLink* l) {
    std::string s;
    const auto e = Entries(l);
    for (std::size_t i = 1; i < e.size(); ++i) s += char('0' + (e[i].code & 7));
    return s;
}

using Pixel = std::pair<int, int>;

// The pixels a link passes, from its start node; checks that the steps arrive at the end
// node and that the counts agree with the codes.
inline std::vector<Pixel> Path(const VrTraceLink* l) {
    std::vector<Pixel> out;
    int x = l->start->x, y = l->start->y;
    out.push_back({x, y});
    const auto e = Entries(l);
    int even = 0;
    for (std::size_t i = 1; i < e.size(); ++i) {
        const int c = e[i].code & 7;
        x += kVrChainDx[c];
        y += kVrChainDy[c];
        even += c % 2 == 0;
        out.push_back({x, y});
    }
    EXPECT_EQ(int(e.size()) - 1, l->steps);
    EXPECT_EQ(even, l->evenSteps);
    EXPECT_TRUE(l->end && x == l->end->x && y == l->end->y)
        << "link does not arrive at its end node";
    return out;
}

// Every node's references are the links that end there, as many times as they do.
inline void ExpectLinkedBothWays(const VrTraceResult* r) {
    for (VrTraceNode* n : Nodes(r)) {
        int ends = 0;
        for (VrTraceLink* l : Links(r)) ends += (l->start == n) + (l->end == n);
        EXPECT_EQ(ends, n->linkCount) << "node at " << n->x << "," << n->y;
        for (int i = 0; i < n->linkCount; ++i)
            EXPECT_TRUE(n->links[i]->start == n || n->links[i]->end == n);
    }
}

}  // namespace vrtrace
