/*
 * Stores a black and white image as a linked list of runs per row and paints every shape by
 * cutting it into horizontal spans for SetRun or ClearRun. The internal painters report an Op; a
 * span that is refused is left out while the rest of the shape goes on, and only a lack of memory
 * stops the work. The outer functions pass that Op through Public, which destroys the raster when
 * memory has run out, so the raster pointer is dead after such a failure. Reading goes through a
 * cursor kept in the raster, which Unlink moves on when its run disappears.
 */
#include "vectorize/core/vrraster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "vectorize/core/vrerrrtn.h"

// Run nodes come from blocks owned by the raster, so that an object with millions of
// runs does not cost one heap allocation per run.
struct VrRasterPool {
    static constexpr int kBlock = 256;
    struct Block {
        Block* next;
        VrRasterRun nodes[kBlock];
    };
    Block* blocks = nullptr;
    // Starts at kBlock, as if a block were full, so that the first Take allocates one without a
    // special case.
    int used = kBlock;
    VrRasterRun* freeList = nullptr;

    VrRasterRun* Take() {
        if (freeList) {
            VrRasterRun* n = freeList;
            freeList = n->next;
            return n;
        }
        if (used == kBlock) {
            auto* b = new (std::nothrow) Block;
            if (!b) return nullptr;
            b->next = blocks;
            blocks = b;
            used = 0;
        }
        return &blocks->nodes[used++];
    }
    // The node stays in its block and is only chained through next for reuse, so its old next is
    // lost here; callers read it beforehand.
    void Give(VrRasterRun* n) {
        n->next = freeList;
        freeList = n;
    }
    // Frees every node at once, whether in a row or on the free list, so the rows need not be
    // walked.
    ~VrRasterPool() {
        while (blocks) {
            Block* n = blocks->next;
            delete blocks;
            blocks = n;
        }
    }
};

namespace {

// Refused leaves the raster usable and NoMemory does not, so the painters must keep the two apart.
enum class Op { Done, Refused, NoMemory };

// The raster goes first because the fatal entry may end in an abort callback that does not return.
void NoMemory(VrRaster* raster) {
    VrRasterDestroy(raster);
    VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrRaster - Insufficient memory", nullptr, 0);
}

// A run is taken whole or not at all: in a raster 10 wide, x = 8 with n = 3 would end at column 10
// and is refused, while n = 2 passes.
bool Refused(const VrRaster* r, int x, int row, int n) {
    return !r || row < 0 || row >= r->rows || n <= 0 || x < 0 || x >= r->width ||
           x + n - 1 >= r->width;
}

VrRasterRun* NewRun(VrRaster* r, int start, int end) {
    VrRasterRun* n = r->pool->Take();
    if (!n) return nullptr;
    n->prev = n->next = nullptr;
    n->start = std::uint16_t(start);
    n->end = std::uint16_t(end);
    return n;
}

// A null `after` puts the run at the head of the row. The tail must be kept up to date here and in
// Unlink, since SetRun trusts it to append without a search.
void LinkAfter(VrRaster* r, int row, VrRasterRun* after, VrRasterRun* n) {
    n->prev = after;
    n->next = after ? after->next : r->rowTable[row];
    if (n->next)
        n->next->prev = n;
    else
        r->rowTail[row] = n;
    if (after)
        after->next = n;
    else
        r->rowTable[row] = n;
}

void Unlink(VrRaster* r, int row, VrRasterRun* n) {
    if (n->prev)
        n->prev->next = n->next;
    else
        r->rowTable[row] = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        r->rowTail[row] = n->prev;
    // The cursor points to the run that the walk returns next; without this step it would be left
    // on a node already given back to the pool.
    if (r->cursorRun == n) r->cursorRun = n->next;
    r->pool->Give(n);
}

// Joins the span with every run it overlaps or touches, so that runs stay sorted with at least one
// white pixel between them. With runs 2-4 and 8-9, setting 5-7 first stretches 2-4 to 2-7, then
// absorbs 8-9 because 8 <= 7 + 1, leaving the single run 2-9.
Op SetRun(VrRaster* r, int x, int row, int n) {
    if (Refused(r, x, row, n)) return Op::Refused;
    const int e = x + n - 1;
    VrRasterRun* tail = r->rowTail[row];
    VrRasterRun* found = nullptr;
    if (tail && tail->end + 1 < x) {
        found = nullptr;  // lies after every run of the row
    } else {
        found = r->rowTable[row];
        while (found && found->end + 1 < x) found = found->next;
    }
    // `found` is the first run that ends no earlier than just before x. If it starts beyond e + 1
    // there is a gap on both sides and a new run goes in front of it; with no such run the new one
    // follows the tail.
    if (!found || found->start - 1 > e) {
        VrRasterRun* node = NewRun(r, x, e);
        if (!node) return Op::NoMemory;
        LinkAfter(r, row, found ? found->prev : tail, node);
    } else {
        found->start = std::uint16_t(std::min<int>(found->start, x));
        found->end = std::uint16_t(std::max<int>(found->end, e));
        while (found->next && found->next->start <= found->end + 1) {
            found->end = std::max(found->end, found->next->end);
            Unlink(r, row, found->next);
        }
    }
    r->empty = 0;
    return Op::Done;
}

Op ClearRun(VrRaster* r, int x, int row, int n) {
    if (Refused(r, x, row, n)) return Op::Refused;
    const int d = x + n - 1;
    VrRasterRun* run = r->rowTable[row];
    while (run && run->start <= d) {
        // Read now, because Unlink hands the node to the pool, which overwrites its next.
        VrRasterRun* next = run->next;
        if (run->end < x) {
            // passed
        } else if (run->start < x && run->end > d) {
            // The span lies strictly inside the run, which is split: clearing 4-6 in 2-9 leaves
            // 2-3 and 7-9. The right part is made first because it needs the old end. No later run
            // can reach the span, so the loop ends.
            VrRasterRun* right = NewRun(r, d + 1, run->end);
            if (!right) return Op::NoMemory;
            run->end = std::uint16_t(x - 1);
            LinkAfter(r, row, run, right);
            break;
        } else if (run->start < x) {
            run->end = std::uint16_t(x - 1);
        } else if (run->end > d) {
            run->start = std::uint16_t(d + 1);
        } else {
            Unlink(r, row, run);
        }
        run = next;
    }
    return Op::Done;
}

Op Paint(int set, VrRaster* r, int x, int row, int n) {
    return set ? SetRun(r, x, row, n) : ClearRun(r, x, row, n);
}

int Public(VrRaster* r, Op op) {
    if (op == Op::NoMemory) {
        NoMemory(r);
        return 0;
    }
    return op == Op::Done ? 1 : 0;
}

// Only missing memory stops the loop; rows that Paint refuses are skipped and the result is still
// Done.
Op FillRect(int set, VrRaster* r, int x1, int y1, int x2, int y2) {
    if (!r || y1 >= r->rows || y2 < y1 || x2 < x1) return Op::Refused;
    for (int y = y1; y <= y2; ++y)
        if (Paint(set, r, x1, y, x2 - x1 + 1) == Op::NoMemory) return Op::NoMemory;
    return Op::Done;
}

// Fills each row from its leftmost to its rightmost edge crossing, so a notch in a concave outline
// is filled too. The last point is joined to the first.
Op FillPolygon(int set, VrRaster* r, const std::int16_t* pts, int n) {
    if (!r) return Op::Refused;
    if (!pts || n < 1) return Op::Done;
    struct Edge {
        int x1, y1, x2, y2;
    };
    std::vector<Edge> edges;
    edges.reserve(std::size_t(n));
    int ylo = 0, yhi = -1;
    for (int k = 0; k < n; ++k) {
        const int j = (k + 1) % n;
        Edge e{pts[2 * k], pts[2 * k + 1], pts[2 * j], pts[2 * j + 1]};
        if (e.y1 > e.y2) e = Edge{e.x2, e.y2, e.x1, e.y1};
        if (k == 0 || e.y1 < ylo) ylo = e.y1;
        if (k == 0 || e.y2 > yhi) yhi = e.y2;
        edges.push_back(e);
    }
    for (int y = ylo; y <= yhi; ++y) {
        int count = 0, lo = 0, hi = 0;
        for (const Edge& e : edges) {
            // Level edges are skipped, which also avoids a division by zero; their ends are
            // supplied by the neighbouring edges, as both end rows of an edge count. An outline
            // lying in a single row therefore paints nothing.
            if (e.y1 > y || y > e.y2 || e.y1 == e.y2) continue;
            const int x = (y - e.y1) * (e.x2 - e.x1) / (e.y2 - e.y1) + e.x1;
            if (count == 0 || x < lo) lo = x;
            if (count == 0 || x > hi) hi = x;
            ++count;
        }
        if (count >= 2 && Paint(set, r, lo, y, hi - lo + 1) == Op::NoMemory) return Op::NoMemory;
    }
    return Op::Done;
}

// Steps k rows away from the centre while the half width c shrinks as the error term turns
// positive; spans cover x - c to x + c - 1. Diameter 4 at (10, 10) paints columns 8-11 in rows
// 9-11 and columns 9-10 in rows 8 and 12.
Op DrawDisc(int set, VrRaster* r, int x, int y, int diameter) {
    if (!r) return Op::Refused;
    if (diameter < 2) return Paint(set, r, x, y, 1) == Op::NoMemory ? Op::NoMemory : Op::Done;
    const int rad = diameter / 2;
    int c = rad, e = -rad;
    // The cap rows y +- c take only the last span offered while c had that value.
    int pendingK = 0, pendingC = c;
    auto flush = [&]() -> bool {
        if (pendingK == 0) return true;
        const int w = 2 * pendingK;
        if (Paint(set, r, x - pendingK, y + pendingC, w) == Op::NoMemory) return false;
        return Paint(set, r, x - pendingK, y - pendingC, w) != Op::NoMemory;
    };
    for (int k = 0; k < c; ++k) {
        const int f = e + 2 * k - 1;
        if (f > 0) {
            // Has to run before c changes: k only grows, so the pending span is the widest for the
            // old cap rows.
            if (!flush()) return Op::NoMemory;
            pendingK = 0;
            c = c - 1;
            e = f - 2 * c;
        } else {
            e = f;
        }
        if (c > 0) {
            if (Paint(set, r, x - c, y + k, 2 * c) == Op::NoMemory) return Op::NoMemory;
            if (Paint(set, r, x - c, y - k, 2 * c) == Op::NoMemory) return Op::NoMemory;
        }
        pendingK = k;
        pendingC = c;
    }
    return flush() ? Op::Done : Op::NoMemory;
}

Op DrawLine(int set, VrRaster* r, int x1, int y1, int x2, int y2, int width) {
    if (!r) return Op::Refused;
    if (width <= 1) {
        const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        if (steps == 0) return Paint(set, r, x1, y1, 1) == Op::NoMemory ? Op::NoMemory : Op::Done;
        const double ix = double(x2 - x1) / steps, iy = double(y2 - y1) / steps;
        // Truncation after adding 0.499 rounds to the nearest pixel, with exact halves going down.
        // From (0, 0) to (4, 2) the rows are 0, 0, 1, 1, 2.
        double px = x1 + 0.499, py = y1 + 0.499;
        for (int k = 0; k <= steps; ++k) {
            if (Paint(set, r, int(px), int(py), 1) == Op::NoMemory) return Op::NoMemory;
            px += ix;
            py += iy;
        }
        return Op::Done;
    }
    if (DrawDisc(set, r, x1, y1, width) == Op::NoMemory) return Op::NoMemory;
    if (DrawDisc(set, r, x2, y2, width) == Op::NoMemory) return Op::NoMemory;
    const int h = std::max(1, width / 2);
    if (y1 == y2)
        return FillRect(set, r, std::min(x1, x2), y1 - h, std::max(x1, x2), y2 + h) == Op::NoMemory
                   ? Op::NoMemory
                   : Op::Done;
    if (x1 == x2)
        return FillRect(set, r, x1 - h, std::min(y1, y2), x2 + h, std::max(y1, y2)) == Op::NoMemory
                   ? Op::NoMemory
                   : Op::Done;
    const int dx = x2 - x1, dy = y2 - y1;
    const int len = std::max(1, int(std::sqrt(double(dx) * dx + double(dy) * dy)));
    // v holds twice the wanted offset times len; an odd quotient is moved away from zero before
    // halving. For h = 2, dx = 3, dy = 4, len is 5 and -16 / 5 = -3 becomes -4, so ox = -2; 12 / 5
    // = 2 gives oy = 1.
    auto offset = [len](int v) {
        int o = v / len;
        if (o % 2 != 0) o += o > 0 ? 1 : -1;
        return o >> 1;
    };
    const int ox = offset(-2 * h * dy), oy = offset(2 * h * dx);
    // The corners go round the outline; exchanging the last two would make the sides cross.
    const std::int16_t quad[8] = {
        std::int16_t(x1 + ox), std::int16_t(y1 + oy), std::int16_t(x2 + ox), std::int16_t(y2 + oy),
        std::int16_t(x2 - ox), std::int16_t(y2 - oy), std::int16_t(x1 - ox), std::int16_t(y1 - oy)};
    return FillPolygon(set, r, quad, 4);
}

// The angle from the direction of (x2, y2) to that of (x1, y1) about the centre, in
// (0, 2 pi]; 0 when either point is the centre.
double SweepAngle(double cx, double cy, double x1, double y1, double x2, double y2) {
    if ((x1 == cx && y1 == cy) || (x2 == cx && y2 == cy)) return 0.0;
    const double a1 = std::atan2(y1 - cy, x1 - cx), a2 = std::atan2(y2 - cy, x2 - cx);
    const double twoPi = 2.0 * 3.14159265358979323846;
    // Equal directions fall into the second case and give 2 pi, so an arc whose ends coincide is
    // drawn as a full circle.
    return a1 > a2 ? a1 - a2 : twoPi - (a2 - a1);
}

// Turns (X, Y) about the centre by 1 / (3.2 u) radians a step, in integers: 16 / 51.2 equals 1 /
// 3.2, so v serves as the divisor for both axes. With u = 10, v is 512 and a quarter turn takes 50
// steps. If the start is the centre, the sweep is 0 and one disc is painted.
Op DrawArc(int set, VrRaster* r, int cx, int cy, int x1, int y1, int x2, int y2, int width) {
    if (!r) return Op::Refused;
    const double sweep = SweepAngle(cx, cy, x1, y1, x2, y2);
    const int u = std::abs(x2 - cx) + std::abs(y2 - cy);
    const int v = int(std::floor(u * 51.2 + 0.5));
    const float stepAngle = 1.0f / (3.2f * float(u));
    const int steps = int(std::floor(float(sweep) / stepAngle + 0.5f));
    int ax = v / 2, ay = v / 2;
    int X = x2, Y = y2, px = -10, py = -10;
    for (int i = 0; i <= steps; ++i) {
        const int a = (cy - Y) * 16;
        ax += std::abs(a);
        if (ax > v) {
            X += a > 0 ? 1 : -1;
            ax -= v;
        }
        // Uses the X just moved; taking the old one would let the path spiral outwards.
        const int b = (X - cx) * 16;
        ay += std::abs(b);
        if (ay > v) {
            Y += b > 0 ? 1 : -1;
            ay -= v;
        }
        if (X != px || Y != py) {
            if (DrawDisc(set, r, X, Y, width) == Op::NoMemory) return Op::NoMemory;
            px = X;
            py = Y;
        }
    }
    return Op::Done;
}

}  // namespace

VrRaster* VrRasterCreate(std::uint16_t rows, std::uint16_t width) {
    auto* r = new (std::nothrow) VrRaster{};
    // One zeroed array serves both tables, heads first and tails behind them, so rowTail is never
    // freed on its own.
    VrRasterRun** table = new (std::nothrow) VrRasterRun*[std::size_t(rows) * 2 + 1]();
    auto* pool = new (std::nothrow) VrRasterPool;
    if (!r || !table || !pool) {
        delete r;
        delete[] table;
        delete pool;
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrRaster - Insufficient memory", nullptr,
                     0);
        return nullptr;
    }
    r->rows = rows;
    r->width = width;
    // Never a real row number, since 65535 rows end at index 65534.
    r->cursorRow = 0xFFFF;
    r->empty = 1;
    r->cursorRun = nullptr;
    r->rowTable = table;
    r->rowTail = table + rows;
    r->pool = pool;
    return r;
}

int VrRasterDestroy(VrRaster* raster) {
    if (!raster) return 0;
    delete raster->pool;
    delete[] raster->rowTable;
    delete raster;
    return 1;
}

void VrRasterRewind(VrRaster* raster) {
    if (!raster) return;
    raster->cursorRow = 0xFFFF;
    raster->cursorRun = nullptr;
}

// Each of the three outputs may be null. Runs come row by row from left to right, and the returned
// node belongs to the raster.
VrRasterRun* VrRasterNextRun(VrRaster* raster, std::uint16_t* start, std::int16_t* row,
                             std::int16_t* length) {
    if (!raster || raster->empty) return nullptr;
    VrRasterRun* run = raster->cursorRun;
    if (!run) {
        int y = raster->cursorRow == 0xFFFF ? 0 : raster->cursorRow + 1;
        while (y < raster->rows && !raster->rowTable[y]) ++y;
        if (y >= raster->rows) {
            // Parks the cursor on the last row, so further calls keep returning null until a
            // rewind.
            raster->cursorRow = std::uint16_t(raster->rows == 0 ? 0 : raster->rows - 1);
            return nullptr;
        }
        raster->cursorRow = std::uint16_t(y);
        run = raster->rowTable[y];
    }
    if (start) *start = run->start;
    if (row) *row = std::int16_t(raster->cursorRow);
    if (length) *length = std::int16_t(run->end - run->start + 1);
    // Moves on before the caller sees the run, which may therefore be cleared during the walk.
    raster->cursorRun = run->next;
    return run;
}

int VrRasterSetRun(VrRaster* raster, int x, int row, int n) {
    return Public(raster, SetRun(raster, x, row, n));
}

int VrRasterClearRun(VrRaster* raster, int x, int row, int n) {
    return Public(raster, ClearRun(raster, x, row, n));
}

int VrRasterFillRect(int set, VrRaster* raster, int x1, int y1, int x2, int y2) {
    return Public(raster, FillRect(set, raster, x1, y1, x2, y2));
}

// Null points or n below 1 paint nothing but still give 1 for an existing raster.
int VrRasterFillPolygon(int set, VrRaster* raster, const std::int16_t* points, int n) {
    return Public(raster, FillPolygon(set, raster, points, n));
}

int VrRasterDrawDisc(int set, VrRaster* raster, int x, int y, int diameter) {
    return Public(raster, DrawDisc(set, raster, x, y, diameter));
}

int VrRasterDrawLine(int set, VrRaster* raster, int x1, int y1, int x2, int y2, int width) {
    return Public(raster, DrawLine(set, raster, x1, y1, x2, y2, width));
}

int VrRasterDrawArc(int set, VrRaster* raster, int cx, int cy, int x1, int y1, int x2, int y2,
                    int width) {
    return Public(raster, DrawArc(set, raster, cx, cy, x1, y1, x2, y2, width));
}
