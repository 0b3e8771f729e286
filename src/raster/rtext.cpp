// Text extraction of REDIT_TEXTWINDOW and REDIT_TEXTLINE.
#include "raster/rtext.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "raster/redit.h"
#include "raster/rselect.h"
#include "vectorize/run/vrcadr2v.h"

namespace {

constexpr int kDone = 0;
constexpr int kFail = 7;
constexpr int kNoMem = 27;

int failureStatus() { return rastErrorIs(RAST_ERR_NO_MEMORY) ? kNoMem : kFail; }

// A record of the CAD run, in whole pixels.
struct VectorNode {
    int kind;
    int v[8];
};
// The list of the extraction in progress on this thread: the result callback has no
// room for it, so the extraction binds it for the length of its run.
constinit thread_local std::vector<VectorNode>* t_vectors = nullptr;

int CollectVectorRecord(int kind, const void* record) {
    if (!t_vectors || !record) return 0;
    const auto* r = static_cast<const r2vResultRecord*>(record);
    VectorNode n{kind, {}};
    if (kind != R2V_POINT_LIST)
        for (int k = 0; k < 8; ++k) n.v[k] = r->v[k] / 1024;
    try {
        t_vectors->push_back(n);
    } catch (const std::bad_alloc&) {
        return kNoMem;  // that record only is dropped
    }
    return 0;
}

// The graphics context is the engine's: the extraction draws with it and gives it back
// as it found it, so later raster drawing keeps its colour and width.
struct GcKeeper {
    rastGC gc;
    rastGCRec saved;
    explicit GcKeeper(rastGC g) : gc(g), saved(g ? *g : rastGCRec{1, 1}) {}
    ~GcKeeper() {
        if (gc) *gc = saved;
    }
};

struct TempImage {
    rastImage image = nullptr;
    ~TempImage() {
        if (image) rastFreeImage(image);
    }
};

G_PGON makeOutline(G_POINT* v) {
    G_PGON p{};
    p.vertcnt = 5;
    p.flag1 = 1;
    p.flag2 = 0;
    p.vertlst = v;
    p.extents = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (int k = 1; k < 5; ++k) {
        p.extents.xmin = std::min(p.extents.xmin, v[k].x);
        p.extents.ymin = std::min(p.extents.ymin, v[k].y);
        p.extents.xmax = std::max(p.extents.xmax, v[k].x);
        p.extents.ymax = std::max(p.extents.ymax, v[k].y);
    }
    return p;
}

// Takes the region (black in W1) out of R: W1 := W1 and R, R := R and not W1.
int takeRegion(rastImage R, rastImage W1) {
    if (!rastAndImage(W1, R, 0)) {
        const int st = failureStatus();
        rastClearImage(W1);
        return st;
    }
    if (!rastAndNotImage(R, W1, 0)) {
        const int st = failureStatus();
        rastOrImage(R, W1, 1);
        rastClearImage(W1);
        return st;
    }
    return kDone;
}

// Gives everything back after a failure: R gets W1, W2 and A; S loses them.
int giveBack(int status, rastImage R, rastImage W1, rastImage W2, rastImage A, rastImage S,
             bool fromSelection) {
    for (rastImage img : {W1, W2, A}) {
        if (!img) continue;
        if (fromSelection && S) rastAndNotImage(S, img, 0);
        if (!rastOrImage(R, img, 0)) rastOrImage(R, img, 1);
    }
    rastClearImage(W1);
    rastClearImage(W2);
    return status;
}

}  // namespace

int ExtractTextObjects(const G_EXTENTS* window, double minSize, double maxSize,
                       const G_PGON* outline, rastGC gc, rastImage R, rastImage W1, rastImage W2,
                       rastImage S) {
    rastSetGCColor(gc, 1);
    rastPackWhiteImage(W1);
    TempImage A, B;
    A.image = rastAllocRegisterImage(W1);
    B.image = A.image ? rastAllocRegisterImage(W1) : nullptr;
    if (!B.image) return giveBack(failureStatus(), R, W1, W2, nullptr, S, false);

    // Candidates: the objects between the sizes.
    rastClearError();
    if (!rastSelectWindowObjects(W1, A.image, window, 1, minSize, maxSize, 0) &&
        rastGetError() != 0)
        return giveBack(failureStatus(), R, W1, W2, A.image, S, false);
    if (!rastAndNotImage(W1, A.image, 0))
        return giveBack(failureStatus(), R, W1, W2, A.image, S, false);

    // The line work of what is left.
    std::vector<VectorNode> vectors;
    {
        std::vector<VectorNode>* const outer = std::exchange(t_vectors, &vectors);
        // A vectorizer of the extraction's own: a conversion the caller's engine has in
        // hand keeps its progress, and the extraction reports none.
        const std::unique_ptr<VrEngine> lines = r2vSideEngine();
        {
            VrEngineScope bound(*lines);
            G_PGON noFrame{};
            r2vConvertCad(W1, 0.0, 1, 0.0, 1, 1, 0, CollectVectorRecord, &noFrame, 0, 0, 0, 0);
        }
        t_vectors = outer;
    }
    constexpr double kPi = 3.141592654;
    for (auto it = vectors.rbegin(); it != vectors.rend(); ++it) {
        const VectorNode& n = *it;
        double width = 0.0;
        int found = 0;
        rastClearError();
        if (n.kind == R2V_LINE) {
            const double len = std::hypot(double(n.v[2] - n.v[0]), double(n.v[3] - n.v[1]));
            if (!(len > maxSize && len >= 5)) continue;
            rastClearImage(B.image);
            const G_LINE line{double(n.v[0]), double(n.v[1]), double(n.v[2]), double(n.v[3])};
            G_LINE fitted{};
            found = rastSelectLine(W1, B.image, &line, 0, 0, 0, &fitted, &width);
            if (found) rastSetGCLineWidth(gc, static_cast<int>(1.2 * width));
        } else if (n.kind == R2V_ARC) {
            const double cx = n.v[0], cy = n.v[1], r = n.v[2];
            const double a1 = std::atan2(cy - n.v[4], n.v[3] - cx);
            const double a2 = std::atan2(cy - n.v[6], n.v[5] - cx);
            double sweep = a2 - a1;
            if (sweep < 0) sweep += 6.283185307;
            const double len = r * sweep;
            if (!(len >= maxSize * kPi && len >= 5)) continue;
            rastClearImage(B.image);
            const G_ARC arc{cx, cy, r, a1, a2};
            G_ARC fitted{};
            found = rastSelectArc(W1, B.image, &arc, 0, 0, 0, &fitted, &width);
            if (found) rastSetGCLineWidth(gc, static_cast<int>(width));
        } else if (n.kind == R2V_CIRCLE) {
            const double len = n.v[2] * 6.28318530718;
            if (!(len >= maxSize * kPi && len >= 5)) continue;
            rastClearImage(B.image);
            const G_CIRC circ{double(n.v[0]), double(n.v[1]), double(n.v[2])};
            G_CIRC fitted{};
            found = rastSelectCircle(W1, B.image, &circ, 1, 1, &fitted, &width);
            if (found) rastSetGCLineWidth(gc, static_cast<int>(width));
        } else {
            continue;
        }
        if (!found) {
            if (rastGetError() == 0) continue;  // nothing of the shape there
            return giveBack(failureStatus(), R, W1, W2, A.image, S, false);
        }
        // With gaps closed the shape's selection holds pixels the drawing never had: only
        // the drawing's own pixels go back, or the raster would gain ink.
        if (!rastAndImage(B.image, W1, 0) || !rastOrImage(R, B.image, 0) ||
            !rastOrImage(W2, B.image, 0))
            return giveBack(failureStatus(), R, W1, W2, A.image, S, false);
    }
    // W2 holds the line work, which is also back in R.
    bool ok = rastAndNotImage(W1, W2, 0) != 0;
    // Medium objects: what the line work touched, once it is gone.
    if (ok) {
        rastClearImage(B.image);
        rastClearError();
        ok = rastSelectWindowObjects(W1, B.image, window, 1, minSize, 5 * maxSize, 0) ||
             rastGetError() == 0;
        ok = ok && rastOrImage(A.image, B.image, 0);
    }
    // Candidates cut by the region's outline are not text.
    if (ok) {
        rastClearImage(B.image);
        rastClearError();
        ok =
            rastSelectObjectPolyLines(A.image, B.image, outline, window, gc) || rastGetError() == 0;
        ok = ok && rastOrImage(W2, B.image, 0) && rastAndNotImage(A.image, W2, 0);
    }
    // What is not text goes back.
    if (ok) {
        ok = rastOrImage(R, W2, 0) && rastAndNotImage(W1, A.image, 0);
        if (ok) {
            rastOrImage(R, W1, 1);
            rastClearImage(W1);
            rastClearImage(W2);
        }
    }
    // The text.
    ok = ok && rastOrImage(W1, A.image, 0) && rastOrImage(W2, A.image, 0) &&
         rastOrImage(S, A.image, 0) && rastAndNotImage(W1, R, 0);
    if (!ok) return giveBack(failureStatus(), R, W1, W2, A.image, S, true);
    return kDone;
}

int SelectTextWindow(G_EXTENTS* window, std::uint32_t* minSize, std::uint32_t* maxSize, rastGC gc,
                     rastImage R, rastImage W1, rastImage W2, rastImage S) {
    if (!R || !W1 || !W2 || !S || !gc) return kFail;
    clipExtentsToImage(window, R);
    const double w = window->xmax - window->xmin, h = window->ymax - window->ymin;
    if (!(w > 0) || !(h > 0)) return kDone;
    std::uint32_t& mn = *minSize;
    std::uint32_t& mx = *maxSize;
    if (mn > mx) std::swap(mn, mx);
    if (mn == mx) mx = mn + 1;
    if (w <= mn) mn = static_cast<std::uint32_t>(w - 1);
    if (h <= mn) mn = static_cast<std::uint32_t>(h - 1);
    if (w <= mx && h <= mx) mx = static_cast<std::uint32_t>(std::max(w, h) - 1);

    GcKeeper keep(gc);
    rastSetGCColor(gc, 1);
    G_POINT v[5] = {{window->xmin, window->ymin},
                    {window->xmin, window->ymax},
                    {window->xmax, window->ymax},
                    {window->xmax, window->ymin},
                    {window->xmin, window->ymin}};
    const G_PGON outline = makeOutline(v);
    if (!rastDrawFilledRectangle(W1, gc, window)) {
        const int st = failureStatus();
        rastClearImage(W1);
        return st;
    }
    const int st = takeRegion(R, W1);
    if (st != kDone) return st;
    return ExtractTextObjects(window, mn, mx, &outline, gc, R, W1, W2, S);
}

int SelectTextLine(const G_LINE* line, std::uint32_t* minSize, std::uint32_t* maxSize, rastGC gc,
                   rastImage R, rastImage W1, rastImage W2, rastImage S) {
    if (!R || !W1 || !W2 || !S || !gc || !line) return kFail;
    const double theta = std::atan2(line->y2 - line->y1, line->x2 - line->x1);
    const double s = std::sin(theta), c = std::cos(theta);
    std::uint32_t& mn = *minSize;
    std::uint32_t& mx = *maxSize;
    if (mn == mx) mx = mn + 1;
    if (mx < mn) std::swap(mn, mx);
    G_EXTENTS window{std::min(line->x1, line->x2) - mx, std::min(line->y1, line->y2) - mx,
                     std::max(line->x1, line->x2) + mx, std::max(line->y1, line->y2) + mx};
    clipExtentsToImage(&window, R);
    if (!(window.xmax - window.xmin > 0) || !(window.ymax - window.ymin > 0)) return kDone;

    GcKeeper keep(gc);
    rastSetGCColor(gc, 1);
    const double hw = mx / 2.0, nx = -s * hw, ny = c * hw;
    G_POINT v[5] = {{line->x1 + nx, line->y1 + ny},
                    {line->x2 + nx, line->y2 + ny},
                    {line->x2 - nx, line->y2 - ny},
                    {line->x1 - nx, line->y1 - ny},
                    {line->x1 + nx, line->y1 + ny}};
    for (G_POINT& p : v) {
        p.x = std::clamp(p.x, window.xmin, window.xmax);
        p.y = std::clamp(p.y, window.ymin, window.ymax);
    }
    const G_PGON outline = makeOutline(v);
    if (!rastDrawFilledPolygonI(W1, gc, &outline)) {
        const int st = failureStatus();
        rastClearImage(W1);
        return st;
    }
    const int st = takeRegion(R, W1);
    if (st != kDone) return st;
    return ExtractTextObjects(&window, mn, mx, &outline, gc, R, W1, W2, S);
}
