// Drawing outside a selection: the shape commands draw in black into the draw target (the
// selection image, or the scaled selection while rasterizing, in target coordinates);
// REDIT_BEGIN_RASTERIZE and REDIT_END_RASTERIZE bracket drawing that is then merged into
// or erased from the raster; REDIT_GET_ROW and REDIT_PUT_ROW give row access.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/reditctx.h"

using namespace redit;

namespace reditimpl {

namespace {

// Draws shapes into one target image and gives access to single raster rows. drawShape takes a
// command and its handle, maps the coordinates into the target while rasterizing, sets the pen in
// the shared graphics context and calls the matching drawing routine. cmdBeginRasterize empties
// the selection and makes it the target; cmdEndRasterize then merges the drawn pixels into the
// raster or takes them out, as the colour given at the beginning decides. The row commands work on
// the raster directly and use neither target nor pen.
RasterEditContext& ctx() { return reditContext(); }

// Vertices that follow the tenth ring are not drawn.
constexpr int kMaxRings = 10;

// With origin 100 and scale 0.5, an x of 300 becomes 100. The point is changed in place, so it
// must be mapped only once.
void mapPoint(double* x, double* y) {
    const RasterEditContext& c = ctx();
    *x = (*x - c.rzOriginX) * c.rzScale;
    *y = (*y - c.rzOriginY) * c.rzScale;
}

// Cut to whole pixels: a length of 7 at scale 0.5 gives 3.
double mapLength(double v) { return std::trunc(v * ctx().rzScale); }

int mapWidth(int w) {
    const double v = std::trunc(double(w) * ctx().rzScale);
    // A scaled width beyond the int range is capped, since converting it would be undefined.
    return v > 2147483647.0 ? 2147483647 : static_cast<int>(v);
}

// The vertex count of a polygon or polyline is a 16-bit number.
int vertexCount(const G_PGON& p) { return static_cast<std::uint16_t>(p.vertcnt); }

// Changes the caller's own vertices; a null list is left alone whatever its count says.
void mapVertices(G_PGON* p) {
    const int n = vertexCount(*p);
    if (!p->vertlst) return;
    for (int i = 0; i < n; ++i) mapPoint(&p->vertlst[i].x, &p->vertlst[i].y);
}

// Only a lack of memory counts as a failure; a routine that fails for another reason still gives
// kOk.
int drawStatus(int ok) {
    if (ok) return kOk;
    return kitNoMemory() ? kDrawNoMemory : kOk;
}

// Splits the vertex list into rings: a ring runs until it has left the neighbourhood of
// its start (the box of its first two vertices, or within a pixel of the first vertex),
// come back, and left again.
std::vector<G_PGON> splitRings(G_PGON* p) {
    std::vector<G_PGON> rings;
    const int n = vertexCount(*p);
    G_POINT* v = p->vertlst;
    if (!v) return rings;
    int start = 0;
    while (start < n && static_cast<int>(rings.size()) < kMaxRings) {
        const G_POINT first = v[start];
        int end = n;  // one past the ring's last vertex
        if (start + 1 < n) {
            const G_POINT second = v[start + 1];
            const double x0 = std::min(first.x, second.x), x1 = std::max(first.x, second.x);
            const double y0 = std::min(first.y, second.y), y1 = std::max(first.y, second.y);
            bool left = false, back = false;
            // For (0,0) (10,0) (10,10) (0,10) (0,0) (20,20), the box spans x 0 to 10 at y 0. The
            // third vertex leaves it, the fifth comes back and the sixth leaves again, so end is 5
            // and the next ring starts at (20,20).
            for (int j = start + 2; j < n; ++j) {
                const bool near =
                    (v[j].x >= x0 && v[j].x <= x1 && v[j].y >= y0 && v[j].y <= y1) ||
                    (std::fabs(v[j].x - first.x) < 1.0 && std::fabs(v[j].y - first.y) < 1.0);
                if (!back) {
                    if (!near)
                        left = true;
                    else if (left)
                        back = true;
                } else if (!near) {
                    end = j;
                    break;
                }
            }
        }
        // Makes the ring end exactly on its starting point, also when it came back only to within
        // a pixel. This writes into the caller's list.
        v[end - 1] = first;
        G_PGON ring{};
        ring.vertcnt = end - start;
        // The rings point into p's vertex list and own nothing, so that list must outlive them.
        ring.vertlst = v + start;
        rings.push_back(ring);
        start = end;
    }
    return rings;
}

int drawRings(rastImage target, G_PGON* poly) {
    RasterEditContext& c = ctx();
    std::vector<G_PGON> rings = splitRings(poly);
    // A null list or a count of 0 draws nothing and is no error.
    if (rings.empty()) return kOk;
    if (rings.size() == 1) return drawStatus(rastDrawFilledPolygon(target, c.gc, &rings[0]));
    // Pixels inside an even number of rings stay white.
    rastImage acc = rastAllocRegisterImage(target);
    rastImage one = acc ? rastAllocRegisterImage(target) : nullptr;
    bool ok = acc && one;
    for (G_PGON& ring : rings) {
        if (!ok) break;
        // Each ring is filled alone and then XORed into acc, so a pixel inside an outer ring and a
        // hole is set by the first and cleared by the second.
        rastClearImage(one);
        if (!rastDrawFilledPolygon(one, c.gc, &ring) && kitNoMemory()) ok = false;
        if (ok && !rastXorImage(acc, one, 1)) ok = false;
    }
    // ORed in, so that what the target already held stays.
    if (ok) ok = rastOrImage(target, acc, 1) != 0;
    if (acc) rastFreeImage(acc);
    if (one) rastFreeImage(one);
    return ok ? kOk : kDrawNoMemory;
}

}  // namespace

int drawShape(unsigned command, void* handle) {
    RasterEditContext& c = ctx();
    // Outside rasterizing the target is taken anew for each command, so it follows a selection
    // image that has been replaced; while rasterizing it stays as set.
    if (!c.rasterizing) c.drawTarget = c.selection;
    rastImage target = c.drawTarget;
    if (!target || !c.gc) return kNoSource;
    const bool map = c.rasterizing != 0;
    auto pen = [&](int width) {
        const int w = map ? mapWidth(width) : width;
        // The pen is at least 1 wide, but the unclamped width is returned and stored in the
        // handle: 3 at scale 0.25 gives 0 there and draws with 1.
        rastSetGCLineWidth(c.gc, w < 2 ? 1 : w);
        return w;
    };
    rastSetGCColor(c.gc, 1);
    switch (command) {
        case REDIT_POINT: {
            auto* h = static_cast<reditPoint*>(handle);
            if (map) mapPoint(&h->source.x, &h->source.y);
            h->width = pen(h->width);
            return drawStatus(rastPoint(target, c.gc, &h->source));
        }
        case REDIT_LINE: {
            auto* h = static_cast<reditLine*>(handle);
            if (map) {
                mapPoint(&h->source.x1, &h->source.y1);
                mapPoint(&h->source.x2, &h->source.y2);
            }
            h->width = pen(h->width);
            return drawStatus(rastLine(target, c.gc, &h->source));
        }
        case REDIT_ARC: {
            auto* h = static_cast<reditArc*>(handle);
            if (map) {
                // One scale serves both directions, so the mapped centre and radius still describe
                // a round shape.
                mapPoint(&h->source.xcenter, &h->source.ycenter);
                h->source.radius = mapLength(h->source.radius);
            }
            h->width = pen(h->width);
            return drawStatus(rastDrawArc(target, c.gc, &h->source));
        }
        case REDIT_CIRCLE: {
            auto* h = static_cast<reditCircle*>(handle);
            if (map) {
                mapPoint(&h->source.xcenter, &h->source.ycenter);
                h->source.radius = mapLength(h->source.radius);
            }
            h->width = pen(h->width);
            return drawStatus(rastDrawCircle(target, c.gc, &h->source));
        }
        case REDIT_PLINE: {
            auto* h = static_cast<reditPline*>(handle);
            if (map) mapVertices(&h->source);
            h->width = pen(h->width);
            G_PLINE p = h->source;
            // The drawing routine gets a copy with the 16-bit count, so 65537 becomes 1 while the
            // handle keeps its own number.
            p.vertcnt = vertexCount(h->source);
            return drawStatus(rastDrawPline(target, c.gc, &p));
        }
        case REDIT_POLYGON: {
            auto* h = static_cast<reditPolygon*>(handle);
            if (map) mapVertices(&h->poly);
            G_PGON p = h->poly;
            p.vertcnt = vertexCount(h->poly);
            return drawStatus(rastDrawFilledPolygonI(target, c.gc, &p));
        }
        case REDIT_MULTI_POLYGON: {
            auto* h = static_cast<reditPolygon*>(handle);
            if (map) mapVertices(&h->poly);
            // May also change the handle's vertices, because splitRings closes the rings in place.
            return drawRings(target, &h->poly);
        }
        default:
            return kOk;
    }
}

int cmdBeginRasterize(const reditBeginRasterize* h) {
    RasterEditContext& c = ctx();
    c.selActive = 0;
    c.rzScale = 1.0;
    if (c.raster) rastUndoResetImage(c.raster);
    undoOff(c.selection);
    if (c.selection) rastClearImage(c.selection);
    c.drawTarget = c.selection;
    // Any colour but 0 means merging in cmdEndRasterize; 0 means erasing.
    c.rasterizeColor = h->color != 0 ? 1 : 0;
    return kOk;
}

int cmdEndRasterize() {
    RasterEditContext& c = ctx();
    if (!hasImages()) return kNoSource;
    // Switched on before either branch changes the raster, so that both ways of ending can be
    // undone.
    undoOn(c.raster);
    int st = kOk;
    if (c.rasterizeColor) {
        setColorPair(c.fg, c.fg);
        displayImage(c.selection);
        st = merge();
        // When the merge fails, nothing is armed for clearing and its status goes back to the
        // caller.
        if (st == kOk) {
            rastClearImage(c.work2);
            armForClearing(c.wholeImage ? c.raster : c.selection);
        }
    } else {
        rastAndNotImage(c.raster, c.selection, 0);
        // The erased pixels are painted in the background colour, which updates the display
        // without a full redraw.
        setColorPair(c.bg, c.fg);
        displayImage(c.selection);
    }
    // Back to merging, so an end without a new begin does not erase.
    c.rasterizeColor = 1;
    return st;
}

int cmdGetRow(reditRow* h) {
    RasterEditContext& c = ctx();
    if (!c.raster || !h->buffer) return kNoRaster;
    // Rounds up to whole 32-bit words: a width of 64 needs 2, a width of 65 needs 3. The buffer
    // must have room for that many. The 64-bit sum cannot overflow near the largest int.
    const std::int64_t words = (std::int64_t(rastGetImageWidth(c.raster)) + 31) / 32;
    // Cleared first, so that words the read leaves unwritten come back as 0.
    for (std::int64_t i = 0; i < words; ++i) h->buffer[i] = 0;
    GetWordsTPicture(c.raster, h->row, h->buffer);
    return kOk;
}

int cmdPutRow(const reditRow* h) {
    RasterEditContext& c = ctx();
    if (!c.raster || !h->buffer) return kNoRaster;
    // Any failure to write the row is reported as a lack of memory.
    return PutWordsTPicture(c.raster, h->row, h->buffer) ? kOk : kNoMemory;
}

}  // namespace reditimpl
