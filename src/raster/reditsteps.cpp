// Selection step handlers. Each takes pixels out of the image in the raster image field
// (the source) and adds them to the image in the selection image field (the target); the
// orientation decides whether that selects or deselects. A successful handler leaves the
// pixels it took in work image 1 and the pixels new to the target in work image 2.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "raster/reditctx.h"
#include "raster/rselect.h"
#include "raster/rselect_internal.h"

using namespace redit;

namespace reditimpl {

int commonTailFromAndNot() {
    RasterEditContext& c = reditContext();
    int st = kOk;
    if (!rastAndNotImage(c.work2, c.selection, 0)) st = kNoMemory;
    rastPackWhiteImage(c.work2);
    if (!rastOrImage(c.selection, c.work2, 0)) {
        rastOrImage(c.selection, c.work2, 1);
        st = kNoMemory;
    }
    return st;
}

int commonTail() {
    RasterEditContext& c = reditContext();
    const bool copied = rastOrImage(c.work2, c.work1, 0) != 0;
    const int st = commonTailFromAndNot();
    return copied ? st : kNoMemory;
}

// Whether the clipped window covers the whole of `image`.
bool coversImage(const G_EXTENTS& rect, rastImage image) {
    return rect.xmin == 0 && rect.ymin == 0 && rect.xmax == rastGetImageWidth(image) - 1 &&
           rect.ymax == rastGetImageHeight(image) - 1;
}

int stepWindow(G_EXTENTS* rect) {
    RasterEditContext& c = reditContext();
    rastImage source = c.raster;
    rastImage target = c.selection;
    clipExtentsToImage(rect, source);
    // A window over the whole page (select-all, and every conversion of a whole page)
    // takes all of the source: its tiles are handed to work image 1 as they are, where
    // copying them would fill as many fresh tiles, a page fault each. The step begins
    // with both work images white (selectionStep).
    bool taken = false;
    if (coversImage(*rect, source) && !rastUndoIsLogging(source))
        taken = rastOrImage(c.work1, source, 1) != 0;
    if (!taken) {
        rastSetGCColor(c.gc, 1);
        if (!rastDrawFilledRectangle(c.work2, c.gc, rect) ||
            !rastImageAndImage(c.work2, source, c.work1)) {
            rastClearImage(c.work1);
            rastClearImage(c.work2);
            return kNoMemory;
        }
        // Handing the rectangle's tiles over needs no memory; work image 2 is left white.
        rastAndNotImage(source, c.work2, 1);
    }
    // Into an empty target (always the first step's: selectionStep empties it) the pixels
    // new to it are all those taken: work image 2 and the target get their copies
    // together, the taken tiles read once for both. Without the memory for both nothing
    // has changed, and the copies are made one after the other.
    const bool specks = c.speckleMode && c.speckleKeep == 0;
    const bool emptyTarget = c.stepCount == 0 || rastImageIsAllWhite(target);
    if (!specks && emptyTarget && rastOrImageIntoBoth(c.work2, target, c.work1)) return kOk;
    if (!rastOrImage(c.work2, c.work1, 0)) {
        rastClearImage(c.work2);
        rastOrImage(target, c.work1, 1);
        return kNoMemory;
    }
    // Removing white specks: the pixels have left the source and the target gets none.
    if (c.speckleMode && c.speckleKeep == 0) return kOk;
    return commonTailFromAndNot();
}

}  // namespace reditimpl

// ---------------------------------------------------------------------------------------
// The shape steps that find objects and strokes.

namespace reditimpl {

namespace {

RasterEditContext& ctx() { return reditContext(); }

// A selection routine returned 0: a memory failure, or another one (nothing found, an
// argument refused).
int routineFailed() { return kitNoMemory() ? kNoMemory : kNoSource; }

// The same for a step whose routine may have left part of its work in work image 1.
int stepFailed() {
    const int st = routineFailed();
    if (st == kNoMemory) rastClearImage(ctx().work1);
    return st;
}

G_EXTENTS clippedView() {
    RasterEditContext& c = ctx();
    G_EXTENTS view = c.view;
    clipExtentsToImage(&view, c.raster);
    return view;
}

G_EXTENTS vertexBox(const G_PGON& p, double start) {
    G_EXTENTS e{start, start, 0, 0};
    if (!p.vertlst) return e;
    for (int i = 0; i < p.vertcnt; ++i) {
        e.xmin = std::min(e.xmin, p.vertlst[i].x);
        e.ymin = std::min(e.ymin, p.vertlst[i].y);
        e.xmax = std::max(e.xmax, p.vertlst[i].x);
        e.ymax = std::max(e.ymax, p.vertlst[i].y);
    }
    return e;
}

G_EXTENTS polygonBox(const G_PGON& p) {
    if (p.vertcnt <= 0 || !p.vertlst) return G_EXTENTS{0, 0, 0, 0};
    G_EXTENTS e{p.vertlst[0].x, p.vertlst[0].y, p.vertlst[0].x, p.vertlst[0].y};
    for (int i = 1; i < p.vertcnt; ++i) {
        e.xmin = std::min(e.xmin, p.vertlst[i].x);
        e.ymin = std::min(e.ymin, p.vertlst[i].y);
        e.xmax = std::max(e.xmax, p.vertlst[i].x);
        e.ymax = std::max(e.ymax, p.vertlst[i].y);
    }
    return e;
}

// From "work image 1 = work image 2 AND source" on: the window and polygon steps.
int takeFilledArea() {
    RasterEditContext& c = ctx();
    if (!rastImageAndImage(c.work2, c.raster, c.work1)) {
        rastClearImage(c.work1);
        rastClearImage(c.work2);
        return kNoMemory;
    }
    rastAndNotImage(c.raster, c.work2, 1);
    if (!rastOrImage(c.work2, c.work1, 0)) {
        rastClearImage(c.work2);
        rastOrImage(c.selection, c.work1, 1);
        return kNoMemory;
    }
    if (c.speckleMode && c.speckleKeep == 0) return kOk;
    return commonTailFromAndNot();
}

// Speckle steps from "work image 1 AND NOT target" on.
int speckleTail() {
    RasterEditContext& c = ctx();
    if (!rastAndNotImage(c.work1, c.selection, 0) || !rastOrImage(c.work2, c.work1, 0)) {
        rastClearImage(c.work1);
        rastClearImage(c.work2);
        return kNoMemory;
    }
    if (c.speckleKeep != 0) {
        const bool taken = rastAndNotImage(c.raster, c.work1, 0) != 0;
        if (!taken) rastAndNotImage(c.raster, c.work1, 1);
        rastPackWhiteImage(c.raster);
        if (taken && rastOrImage(c.selection, c.work2, 0)) return kOk;
        if (taken) rastClearImage(c.work1);
        rastOrImage(c.selection, c.work2, 1);
        return kNoMemory;
    }
    if (rastOrImage(c.selection, c.work2, 0)) return kOk;
    rastClearImage(c.work1);
    rastOrImage(c.selection, c.work2, 1);
    return kNoMemory;
}

int speckSize() {
    const RasterEditContext& c = ctx();
    return static_cast<int>(std::max(c.speckleHeight, c.speckleWidth));
}

// The pick tolerance of the line, circle and arc steps: five screen pixels in image
// pixels, at most a quarter of the shape's size.
int pickTolerance(double size) {
    const RasterEditContext& c = ctx();
    if (c.canvasCols <= 0) return 0;
    int t = static_cast<int>((c.view.xmax - c.view.xmin) * 5.0 / c.canvasCols);
    if (t <= 0) t = 1;
    if (t > 20) t = 20;
    if (4 * t > size) t = static_cast<int>(size / 4.0);
    return t;
}

// Boolean operations limited to a box of rows and columns, for images whose pixels outside
// the box do not take part: the work images of one found stroke lie within its search
// region, so the step costs what the stroke's region costs, not what the whole sheet does.
enum class BoxOp { Or, And, AndNot };

struct PixelBox {
    int x0, y0, x1, y1;
};

bool boxBoolean(rastImage destination, rastImage source, const PixelBox& box, BoxOp op) {
    rselimpl::RunBuffer rb;
    std::vector<rselimpl::Run> runs;
    // AND clears the destination where the source is white; OR and AND NOT act where it
    // is black.
    const int colourRead = op == BoxOp::And ? 0 : 1;
    const int colourPut = op == BoxOp::Or ? 1 : 0;
    for (int y = box.y0; y <= box.y1; ++y) {
        if (!rselimpl::readColourRuns(source, y, box.x0, box.x1, colourRead, rb, runs))
            return false;
        if (!runs.empty() && !rselimpl::putRuns(destination, y, runs, colourPut)) return false;
    }
    return true;
}

PixelBox boxAround(double xmin, double ymin, double xmax, double ymax, double margin) {
    const RasterEditContext& c = ctx();
    const int w = static_cast<int>(rastGetImageWidth(c.raster));
    const int h = static_cast<int>(rastGetImageHeight(c.raster));
    return {std::max(0, static_cast<int>(std::floor(xmin - margin))),
            std::max(0, static_cast<int>(std::floor(ymin - margin))),
            std::min(w - 1, static_cast<int>(std::ceil(xmax + margin))),
            std::min(h - 1, static_cast<int>(std::ceil(ymax + margin)))};
}

PixelBox unite(const PixelBox& a, const PixelBox& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The box of a circle's search ring and its stroke.
PixelBox circleBox(double cx, double cy, double r, int width) {
    const double reach = r + 32 + width;
    return boxAround(cx - reach, cy - reach, cx + reach, cy + reach, 2);
}

// After a line, circle or arc routine found its pixels (work image 1): in entity mode
// they leave the raster alone; otherwise the target gets them and the pixels of the found
// shape drawn at the found width that the source holds. Everything happens inside `box`.
int takeFoundStroke(int width, const PixelBox& box, const std::function<int(rastImage)>& draw) {
    RasterEditContext& c = ctx();
    if (c.entityMode) {
        if (!boxBoolean(c.work1, c.raster, box, BoxOp::And) ||
            !boxBoolean(c.raster, c.work1, box, BoxOp::AndNot)) {
            rastClearImage(c.work1);
            return kNoMemory;
        }
        if (c.showEntities) {
            setColorPair(c.hl, c.fg);
            displayImage(c.work1);
        }
        return kOk;
    }
    rastSetGCColor(c.gc, 1);
    rastSetGCLineWidth(c.gc, std::max(1, width));
    const bool ok = boxBoolean(c.work1, c.raster, box, BoxOp::And) && draw(c.work2) &&
                    boxBoolean(c.work2, c.work1, box, BoxOp::Or) &&
                    boxBoolean(c.work2, c.raster, box, BoxOp::And) &&
                    boxBoolean(c.work2, c.selection, box, BoxOp::AndNot);
    rastSetGCLineWidth(c.gc, 1);
    if (!ok) {
        rastClearImage(c.work1);
        rastClearImage(c.work2);
        return kNoMemory;
    }
    const bool added = boxBoolean(c.selection, c.work2, box, BoxOp::Or);
    const bool taken = added && boxBoolean(c.raster, c.work1, box, BoxOp::AndNot);
    // Drawn-stroke pixels beyond the found ones (where strokes cross) stay in the source
    // too, so that taking the stroke away does not cut what crosses it.
    if (added && taken) return kOk;
    if (!added) rastOrImage(c.selection, c.work2, 1);
    rastAndNotImage(c.raster, c.work1, 1);
    return kNoMemory;
}

// A circle or arc found on a ring around the indicated one: the step works inside the
// boxes of both.
int takeFoundRing(double cx, double cy, double r, double fx, double fy, double fr, int width,
                  const std::function<int(rastImage)>& draw) {
    const PixelBox box = unite(circleBox(cx, cy, r, 0), circleBox(fx, fy, fr, width));
    return takeFoundStroke(width, box, draw);
}

}  // namespace

int stepPolygon(const G_PGON* poly) {
    RasterEditContext& c = ctx();
    rastSetGCColor(c.gc, 1);
    if (!rastDrawFilledPolygonI(c.work2, c.gc, poly)) {
        if (!kitNoMemory()) return kOk;  // a polygon the kit cannot fill selects nothing
        rastClearImage(c.work2);
        return kNoMemory;
    }
    rastPackBlackImage(c.work2);
    return takeFilledArea();
}

int stepSpeckleWindow(G_EXTENTS* rect) {
    RasterEditContext& c = ctx();
    clipExtentsToImage(rect, c.raster);
    rastSetGCColor(c.gc, c.speckleKeep != 0 ? 1 : 0);
    // No speck in the window is a step that found nothing (status 7, not counted).
    if (!rastSelectSpeckles(c.raster, c.work1, rect, c.gc, speckSize())) return stepFailed();
    return speckleTail();
}

int stepSpecklePolygon(const G_PGON* poly) {
    RasterEditContext& c = ctx();
    G_EXTENTS box = vertexBox(*poly, 2147483647.0);
    clipExtentsToImage(&box, c.raster);
    rastSetGCColor(c.gc, c.speckleKeep != 0 ? 1 : 0);
    if (!rastSelectSpeckles(c.raster, c.work1, &box, c.gc, speckSize())) return stepFailed();
    rastSetGCColor(c.gc, 1);
    if (!rastDrawFilledPolygonI(c.work2, c.gc, poly)) {
        const int st = kitNoMemory() ? kNoMemory : kNoSource;
        rastClearImage(c.work1);
        rastClearImage(c.work2);
        return st;
    }
    rastPackBlackImage(c.work2);
    rastAndImage(c.work1, c.work2, 1);
    return speckleTail();
}

int stepObject(const G_POINT* point, bool segment) {
    RasterEditContext& c = ctx();
    G_EXTENTS view = clippedView();
    rastSetGCColor(c.gc, 1);
    const int found = segment ? rastSelectSegment(c.raster, c.work1, point, &view)
                              : rastSelectObject(c.raster, c.work1, point, &view, c.gc);
    // A segment pick with no stroke near the point found nothing: status 7.
    if (!found) return stepFailed();
    if (!rastAndNotImage(c.raster, c.work1, 0)) {
        rastOrImage(c.raster, c.work1, 1);
        return kNoMemory;
    }
    rastPackWhiteImage(c.raster);
    return commonTail();
}

int stepPline(const G_PLINE* pline) {
    RasterEditContext& c = ctx();
    G_EXTENTS view = clippedView();
    rastSetGCColor(c.gc, 1);
    if (!rastSelectObjectPolyLines(c.raster, c.work1, pline, &view, c.gc) && kitNoMemory())
        return kNoMemory;
    return commonTail();
}

// Inside (objects wholly in the area) and crossing (the area and every object that
// touches its outline) steps, with a rectangle or a polygon.
int stepArea(G_EXTENTS* rect, const G_PGON* poly, bool inside) {
    RasterEditContext& c = ctx();
    rastSetGCColor(c.gc, 1);
    G_EXTENTS view = clippedView();
    G_EXTENTS box{};
    G_POINT outline[5];
    G_PGON ring{};
    if (rect) {
        clipExtentsToImage(rect, c.raster);
        box = *rect;
        outline[0] = {rect->xmin, rect->ymin};
        outline[1] = {rect->xmin, rect->ymax};
        outline[2] = {rect->xmax, rect->ymax};
        outline[3] = {rect->xmax, rect->ymin};
        outline[4] = {rect->xmin, rect->ymin};
        ring = G_PGON{*rect, 5, 0, 0, outline};
    } else {
        box = polygonBox(*poly);
        clipExtentsToImage(&box, c.raster);
        ring = *poly;
    }
    G_EXTENTS search = inside ? box : view;
    if (!rastSelectObjectPolyLines(c.raster, c.work1, &ring, &search, c.gc) && kitNoMemory())
        return kNoMemory;
    const bool filled = rect ? rastDrawFilledRectangle(c.work2, c.gc, rect) != 0
                             : rastDrawFilledPolygonI(c.work2, c.gc, poly) != 0;
    if (!filled && !rect && !kitNoMemory()) {
        // An outline the kit cannot fill has no inside.
        rastClearImage(c.work2);
    } else if (!filled || !rastAndImage(c.work2, c.raster, 0)) {
        rastOrImage(c.raster, c.work1, 1);
        rastClearImage(c.work2);
        return kNoMemory;
    }
    if (!rastAndNotImage(c.raster, c.work2, 0)) {
        rastOrImage(c.raster, c.work2, 1);
        rastOrImage(c.raster, c.work1, 1);
        return kNoMemory;
    }
    rastPackWhiteImage(c.raster);
    int st = kOk;
    if (inside) {
        rastOrImage(c.raster, c.work1, 1);
        if (!rastOrImage(c.work1, c.work2, 0)) st = kNoMemory;
    } else {
        rastOrImage(c.work1, c.work2, 1);
        if (!rastOrImage(c.work2, c.work1, 0)) st = kNoMemory;
    }
    const int tail = commonTailFromAndNot();
    return tail != kOk ? tail : st;
}

int stepLine(reditLine* h) {
    RasterEditContext& c = ctx();
    const double len = std::hypot(h->source.x2 - h->source.x1, h->source.y2 - h->source.y1);
    double width = 0;
    if (!rastSelectLine(c.raster, c.work1, &h->source, 0, 0, pickTolerance(len), &h->result,
                        &width)) {
        return stepFailed();
    }
    h->width = static_cast<std::int32_t>(width);
    const G_LINE found = h->result;
    const G_LINE& in = h->source;
    // The search region reaches 30 pixels beyond the indicated line, and a little more
    // across it when the line is slanted.
    const PixelBox box =
        unite(boxAround(std::min(in.x1, in.x2), std::min(in.y1, in.y2), std::max(in.x1, in.x2),
                        std::max(in.y1, in.y2), 64),
              boxAround(std::min(found.x1, found.x2), std::min(found.y1, found.y2),
                        std::max(found.x1, found.x2), std::max(found.y1, found.y2), h->width + 64));
    return takeFoundStroke(h->width, box,
                           [&](rastImage img) { return rastLine(img, c.gc, &found); });
}

int stepCircle(reditCircle* h) {
    RasterEditContext& c = ctx();
    double width = 0;
    if (!rastSelectCircle(c.raster, c.work1, &h->source, 0, pickTolerance(h->source.radius),
                          &h->result, &width)) {
        return stepFailed();
    }
    h->width = static_cast<std::int32_t>(width);
    const G_CIRC found = h->result;
    return takeFoundRing(h->source.xcenter, h->source.ycenter, h->source.radius, found.xcenter,
                         found.ycenter, found.radius, h->width,
                         [&](rastImage img) { return rastDrawCircle(img, c.gc, &found); });
}

int stepArc(reditArc* h) {
    RasterEditContext& c = ctx();
    double width = 0;
    if (!rastSelectArc(c.raster, c.work1, &h->source, 0, 0, pickTolerance(h->source.radius),
                       &h->result, &width)) {
        return stepFailed();
    }
    h->width = static_cast<std::int32_t>(width);
    const G_ARC found = h->result;
    return takeFoundRing(h->source.xcenter, h->source.ycenter, h->source.radius, found.xcenter,
                         found.ycenter, found.radius, h->width,
                         [&](rastImage img) { return rastDrawArc(img, c.gc, &found); });
}

namespace {

// The black runs of a row of a picture as (start, end excluded) pairs.
std::vector<std::pair<int, int>> rowRuns(TPicture* p, int row) {
    std::vector<std::pair<int, int>> out;
    const int cols = TPictureColumns(p);
    std::vector<std::int32_t> buf(static_cast<std::size_t>(cols) + 4);
    if (row < 0 || row >= TPictureRows(p) || GetRunsTPicture(p, row, 0, cols - 1, buf.data()) < 0)
        return out;
    for (std::size_t i = 0; buf[2 * i] != -1; ++i) out.emplace_back(buf[2 * i], buf[2 * i + 1]);
    return out;
}

bool runThrough(TPicture* p, int row, int at, std::pair<int, int>* run) {
    for (const auto& r : rowRuns(p, row))
        if (r.first <= at && at < r.second) {
            *run = r;
            return true;
        }
    return false;
}

}  // namespace

int cmdStrokeWidth(reditMeasure* h) {
    RasterEditContext& c = ctx();
    if (!c.raster) return kNoSource;
    G_POINT px{};
    if (!rastFindClosestBlackPixel(c.raster, &h->point, &px)) {
        if (!kitNoMemory()) return kNoRaster;
        rastClearError();
        return kNoMemory;
    }
    const int d = std::max(1, static_cast<int>(rastGetImageRowDPI(c.raster)));
    const int half = d / 2;
    const double x0 = std::round(std::max(px.x - half + 1, c.view.xmin));
    const double y0 = std::round(std::max(px.y - half + 1, c.view.ymin));
    const double x1 = std::round(std::min(c.view.xmax, x0 + d));
    const double y1 = std::round(std::min(c.view.ymax, y0 + d));
    const int cx = static_cast<int>(px.x - x0), cy = static_cast<int>(px.y - y0);
    // A pixel outside the view cannot be measured in it.
    if (x1 <= x0 || y1 <= y0 || cx < 0 || cy < 0 || cx >= x1 - x0 || cy >= y1 - y0)
        return kNoSource;
    const G_EXTENTS box{x0, y0, x1, y1};
    rastImage copy = rastScaleImageWindow(c.raster, &box, x1 - x0, y1 - y0);
    // Without the copy, its run buffer or its transposition there is nothing to measure:
    // the command says so instead of passing with no result.
    if (!copy) return kitNoMemory() ? kNoMemory : kNoSource;
    std::pair<int, int> hr{}, vr{};
    const bool hasRow = runThrough(copy, cy, cx, &hr);
    if (!hasRow || !MirrorDiagonalTPicture(copy)) {
        const int st = !hasRow ? kNoSource : (kitNoMemory() ? kNoMemory : kNoSource);
        rastFreeImage(copy);
        return st;
    }
    if (!runThrough(copy, cx, cy, &vr)) {
        rastFreeImage(copy);
        return kNoSource;
    }
    std::pair<int, int> ref = vr;
    int refRow = cx;
    if (vr.second - vr.first > hr.second - hr.first) {
        if (!MirrorDiagonalTPicture(copy)) {
            const int st = kitNoMemory() ? kNoMemory : kNoSource;
            rastFreeImage(copy);
            return st;
        }
        ref = hr;
        refRow = cy;
    }
    int w = ref.second - ref.first;
    const int lastRow = TPictureRows(copy) - 1;
    int minStart = ref.first, maxStart = ref.first, minRow = refRow, maxRow = refRow;
    for (int dir : {-1, 1}) {
        std::pair<int, int> prev = ref;
        const int stop = dir < 0 ? std::max(0, refRow - 5) : std::min(lastRow, refRow + 5);
        for (int row = refRow + dir; dir < 0 ? row >= stop : row <= stop; row += dir) {
            bool found = false;
            for (const auto& r : rowRuns(copy, row))
                if (r.first <= prev.second && r.second >= std::max(0, prev.first - 1)) {
                    prev = r;
                    found = true;
                    break;
                }
            if (!found || std::abs(prev.second - prev.first - w) > 4) break;
            minStart = std::min(minStart, prev.first);
            maxStart = std::max(maxStart, prev.first);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
        }
    }
    rastFreeImage(copy);
    const int sx = maxStart - minStart;
    if (sx != 0) {
        const int sy = maxRow - minRow;
        const auto q = isqrt_round(std::int64_t(sy) * sy + std::int64_t(sx) * sx);
        if (q > 0) {
            w = static_cast<int>(std::int64_t(w) * 10 * sy / q);
            if (w % 10 > 4) w += 10;
            w /= 10;
        }
    }
    h->result = static_cast<std::uint32_t>(w > 0 ? w : 1);
    return kOk;
}

int cmdSegmentSize(reditMeasure* h) {
    RasterEditContext& c = ctx();
    if (!hasImages()) return kNoSource;
    rastClearImage(c.work1);
    G_EXTENTS view = clippedView();
    if (!rastSelectSegment(c.raster, c.work1, &h->point, &view)) {
        return stepFailed();
    }
    double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    rastGetImageBounds(c.work1, &bx0, &by0, &bx1, &by1);
    int minStart = 1 << 30, maxEnd = -1, firstRow = -1, lastRow = -1;
    const int rows = TPictureRows(c.work1);
    for (int y = static_cast<int>(by0); y <= std::min(rows - 1, static_cast<int>(by1)); ++y) {
        const auto runs = rowRuns(c.work1, y);
        if (runs.empty()) continue;
        if (firstRow < 0) firstRow = y;
        lastRow = y;
        minStart = std::min(minStart, runs.front().first);
        maxEnd = std::max(maxEnd, runs.back().second);
    }
    h->result =
        firstRow < 0
            ? 0u
            : static_cast<std::uint32_t>(std::max(lastRow - firstRow + 1, maxEnd - minStart));
    return kOk;
}

}  // namespace reditimpl
