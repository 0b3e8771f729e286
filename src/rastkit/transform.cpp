// Transforms: window copies, quarter turns, mirrors, transposes, scaling and general
// affine maps. New images are built tile by tile; destination tiles whose source area
// is all white are never visited pixel by pixel.
#include <cmath>

#include "rastkit/kit_internal.h"

namespace rastkit {

namespace {

// Row r of a tile as 32 pixels with column 0 in the top bit. A null tile stands for white and a
// marker for black; neither has rows to load, so both are answered before LoadRow.
inline std::uint32_t Word(Tile t, int r) {
    if (!t) return 0;
    if (IsBlack(t)) return 0xFFFFFFFFu;
    return LoadRow(t, r);
}

// Positions outside the tile table give null, the same value as a white tile, so callers can ask
// for blocks that overhang the picture without clipping them first.
inline Tile TileAtOrWhite(const TPicture* p, std::int64_t tr, std::int64_t tc) {
    if (tr < 0 || tc < 0 || tr >= p->tileRows || tc >= p->tileCols) return nullptr;
    return p->tiles[tr * p->tileCols + tc];
}

// Division would round towards zero: -5 / 32 is 0 and would name tile 0 for a pixel left of the
// image, while -5 >> 5 is -1, which TileAtOrWhite answers with white.
inline std::int64_t FloorDiv32(std::int64_t v) { return v >> 5; }  // arithmetic shift floors

// Swaps neighbouring bits, then pairs, then nibbles, and lets the byte swap finish the reversal.
// As the top bit is the leftmost pixel, this mirrors 32 pixels: 0x80000000 becomes 0x00000001.
std::uint32_t BitReverse(std::uint32_t v) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    return __builtin_bswap32(v);
}

// Transposes in place by halving: first the upper right and lower left 16 x 16 quarters trade
// places, then the same happens inside each quarter with 8, 4, 2 and 1. Pixel (r, c) ends at (c,
// r). The mask follows j, from 0x0000FFFF to 0x00FF00FF and so on down to 0x55555555.
void Transpose32(std::uint32_t a[32]) {
    std::uint32_t m = 0x0000FFFFu;
    for (int j = 16; j != 0; j >>= 1, m ^= (m << j)) {
        // Visits just the rows whose bit j is clear, the upper row of each pair. With j = 8, k
        // runs 0 to 7, then (7 + 8 + 1) & ~8 jumps to 16.
        for (int k = 0; k < 32; k = (k + j + 1) & ~j) {
            std::uint32_t t = (a[k] ^ (a[k + j] >> j)) & m;
            a[k] ^= t;
            a[k + j] ^= (t << j);
        }
    }
}

// 32 rows of 32 pixels from (x0, y0) of the source; pixels outside it are white.
// Returns false when every source tile under the block is white.
bool GatherBlock(const TPicture* s, std::int64_t x0, std::int64_t y0, std::uint32_t b[32]) {
    // A 32 x 32 block touches at most two tiles each way. When x0 or y0 is a multiple of 32, both
    // indices are equal and the same tile is simply looked up twice.
    std::int64_t tx0 = FloorDiv32(x0), tx1 = FloorDiv32(x0 + 31);
    std::int64_t ty0 = FloorDiv32(y0), ty1 = FloorDiv32(y0 + 31);
    Tile t00 = TileAtOrWhite(s, ty0, tx0), t01 = TileAtOrWhite(s, ty0, tx1);
    Tile t10 = TileAtOrWhite(s, ty1, tx0), t11 = TileAtOrWhite(s, ty1, tx1);
    // Here b is left unwritten, so a caller must not use it after a false return.
    if (!t00 && !t01 && !t10 && !t11) return false;
    int bx = int(x0 & 31), by = int(y0 & 31);
    for (int r = 0; r < 32; ++r) {
        int yy = by + r;
        Tile L = yy < 32 ? t00 : t10;
        Tile R = yy < 32 ? t01 : t11;
        int rr = yy & 31;
        std::uint32_t v = Word(L, rr);
        // The test on bx is needed because shifting a 32-bit word by 32 is undefined. For x0 = -5,
        // bx is 27 and the left tile is white, so the word is the right tile's row shifted right
        // by 5: five white pixels, then source columns 0 to 26.
        if (bx) v = (v << bx) | (Word(R, rr) >> (32 - bx));
        b[r] = v;
    }
    return true;
}

// Stores 32 row values into tile (tr, tc) of a fresh picture (all white before),
// masked to the image; uniform results become markers. False when memory runs out.
bool StoreBlock(TPicture* d, int tr, int tc, const std::uint32_t b[32]) {
    std::uint32_t mask = ColumnMask(d, tc);
    int h = TileHeight(d, tr);
    std::uint32_t any = 0, all = 0xFFFFFFFFu;
    std::uint32_t v[32];
    for (int r = 0; r < 32; ++r) {
        // Pixels beyond the picture's last row or column are cleared here, so blocks may carry
        // anything there.
        v[r] = r < h ? (b[r] & mask) : 0u;
        any |= v[r];
        all &= v[r];
    }
    // The tile is already null, meaning white, so there is nothing to store. This relies on a
    // fresh picture: on a used one, the old pixels would stay.
    if (!any) return true;
    std::int64_t i = std::int64_t(tr) * d->tileCols + tc;
    if (all == 0xFFFFFFFFu && IsFullTile(d, tr, tc)) {
        SetTileRef(d, i, BlackTile());
        return true;
    }
    Tile t = AllocTile();
    if (!t) return false;
    // All 32 rows are written, so it does not matter what the new tile held before.
    for (int r = 0; r < 32; ++r) StoreRow(t, r, v[r]);
    SetTileRef(d, i, t);
    return true;
}

// Reports its own errors under the caller's name: a side below 1 as a range error, a failed
// allocation as lack of memory. Callers just pass the null on.
TPicture* NewLike(std::int32_t rows, std::int32_t cols, double rowDpi, double colDpi,
                  const char* name) {
    if (rows < 1 || cols < 1) {
        TraceError(RAST_ERR_RANGE, name);
        return nullptr;
    }
    TPicture* p = NewPicture(rows, cols);
    if (!p) {
        NoMemory(name);
        return nullptr;
    }
    p->rowDpi = rowDpi;
    p->colDpi = colDpi;
    return p;
}

// Common exit when memory runs out halfway: drops the unfinished picture, reports, and returns
// null so that callers can return the call itself.
TPicture* Fail(TPicture* p, const char* name) {
    DeletePicture(p);
    NoMemory(name);
    return nullptr;
}

// Builds a new picture whose tile (tr, tc) is made from the source block at origin(tr,
// tc) by post(block) (which rearranges the 32 words in place).
template <class Origin, class Post>
TPicture* BuildFromBlocks(const TPicture* s, std::int32_t rows, std::int32_t cols, double rowDpi,
                          double colDpi, Origin origin, Post post, const char* name) {
    TPicture* d = NewLike(rows, cols, rowDpi, colDpi, name);
    if (!d) return nullptr;
    std::uint32_t b[32];
    for (int tr = 0; tr < d->tileRows; ++tr) {
        for (int tc = 0; tc < d->tileCols; ++tc) {
            std::int64_t x0, y0;
            origin(tr, tc, &x0, &y0);
            // A white block is skipped before post runs. That is right as long as post merely
            // rearranges pixels; one that could turn white into black would lose its output here.
            if (!GatherBlock(s, x0, y0, b)) continue;
            post(b);
            if (!StoreBlock(d, tr, tc, b)) return Fail(d, name);
        }
    }
    return d;
}

// Moves the tiles of `fresh` into `image` (same tile count), emptying image's undo log,
// and frees `fresh`'s shell.
void AdoptTiles(TPicture* image, TPicture* fresh) {
    // The sizes of image change further down, so the count passed here is still taken from its old
    // geometry.
    ResetLogForGeometry(image, nullptr, TileCount(image));
    std::int64_t n = TileCount(image);
    // The old tiles are released while image still owns the table. After the swap, fresh holds
    // that table with stale references, and the memset below clears them so that DeletePicture
    // does not release them a second time.
    for (std::int64_t i = 0; i < n; ++i) FreeTileRef(image->tiles[i]);
    DropRowList(image);
    std::swap(image->tiles, fresh->tiles);
    image->rows = fresh->rows;
    image->cols = fresh->cols;
    image->tileRows = fresh->tileRows;
    image->tileCols = fresh->tileCols;
    std::memset(fresh->tiles, 0, std::size_t(TileCount(fresh)) * sizeof(Tile));
    DeletePicture(fresh);
}

// Turns the source white tile by tile but leaves the picture and its size in place; the caller
// still owns it.
void GiveUp(TPicture* s, int giveUp) {
    if (!giveUp) return;
    std::int64_t n = TileCount(s);
    for (std::int64_t i = 0; i < n; ++i)
        if (s->tiles[i]) ReplaceTile(s, i, nullptr);
}

// source x = a X + b Y + c, source y = d X + e Y + f for a destination point (X, Y).
struct Affine {
    double a, b, c, d, e, f;
};

// Works backwards from the destination, so each output pixel is sampled once and no holes appear
// when enlarging. Before sampling a tile, its area is mapped into the source, and the tile is
// skipped if that area misses the source or touches white tiles alone.
TPicture* AffineInto(const TPicture* s, std::int32_t rows, std::int32_t cols, double rowDpi,
                     double colDpi, const Affine& m, const char* name) {
    TPicture* d = NewLike(rows, cols, rowDpi, colDpi, name);
    if (!d) return nullptr;
    const double eps = 1e-9;
    std::uint32_t b[32];
    for (int tr = 0; tr < d->tileRows; ++tr) {
        for (int tc = 0; tc < d->tileCols; ++tc) {
            // An affine map takes the tile's square to a parallelogram, whose extremes lie at its
            // corners, so four mapped corners are enough for the bounding box.
            double X0 = 32.0 * tc, Y0 = 32.0 * tr;
            double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
            for (int k = 0; k < 4; ++k) {
                double X = X0 + ((k & 1) ? 32 : 0), Y = Y0 + ((k & 2) ? 32 : 0);
                double sx = m.a * X + m.b * Y + m.c, sy = m.d * X + m.e * Y + m.f;
                minx = std::min(minx, sx);
                maxx = std::max(maxx, sx);
                miny = std::min(miny, sy);
                maxy = std::max(maxy, sy);
            }
            if (maxx < 0 || maxy < 0 || minx >= s->cols || miny >= s->rows) continue;
            // The box may overhang the source, so its tile range is clamped to the table. For minx
            // = -3.2 the floor is -4 and the shift gives -1, which becomes 0; for maxx = 70.5 the
            // tile is 2.
            std::int64_t stx0 = std::max<std::int64_t>(0, std::int64_t(std::floor(minx)) >> 5);
            std::int64_t stx1 =
                std::min<std::int64_t>(s->tileCols - 1, std::int64_t(std::floor(maxx)) >> 5);
            std::int64_t sty0 = std::max<std::int64_t>(0, std::int64_t(std::floor(miny)) >> 5);
            std::int64_t sty1 =
                std::min<std::int64_t>(s->tileRows - 1, std::int64_t(std::floor(maxy)) >> 5);
            bool anyTile = false;
            for (std::int64_t ty = sty0; ty <= sty1 && !anyTile; ++ty)
                for (std::int64_t tx = stx0; tx <= stx1; ++tx)
                    if (s->tiles[ty * s->tileCols + tx]) {
                        anyTile = true;
                        break;
                    }
            if (!anyTile) continue;
            int h = TileHeight(d, tr);
            for (int r = 0; r < 32; ++r) {
                b[r] = 0;
                // Rows below the picture stay white; StoreBlock would clear them anyway, so
                // sampling them would be wasted work.
                if (r >= h) continue;
                // Samples are taken at pixel centres, hence the halves. The position is computed
                // afresh for each row, so the rounding errors of the repeated additions below
                // cannot build up beyond 32 columns.
                double Y = Y0 + r + 0.5, X = X0 + 0.5;
                double sx = m.a * X + m.b * Y + m.c, sy = m.d * X + m.e * Y + m.f;
                std::uint32_t v = 0;
                for (int c = 0; c < 32; ++c, sx += m.a, sy += m.d) {
                    // The small eps catches centres that should land on a whole coordinate but
                    // fall just short through rounding: 6.9999999999 counts as column 7, not 6.
                    double fx = std::floor(sx + eps), fy = std::floor(sy + eps);
                    // The range is tested on the doubles, before the conversion to int, since
                    // converting a value that int cannot hold is undefined.
                    if (fx >= 0 && fy >= 0 && fx < s->cols && fy < s->rows &&
                        PixelAt(s, int(fx), int(fy)))
                        v |= 0x80000000u >> c;
                }
                b[r] = v;
            }
            if (!StoreBlock(d, tr, tc, b)) return Fail(d, name);
        }
    }
    return d;
}

// Infinity equals its own floor, so it has to be excluded separately. The bound is wider than the
// range of int: a caller must check further before converting to int.
bool IsInteger(double v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 4e9; }

// Quarter turns counter-clockwise (1, 2, 3) of a whole image into a new one.
TPicture* QuarterTurn(const TPicture* s, int k, const char* name) {
    // Destination tiles start at its top left, so the source is read back from its far edges. With
    // w = 40 and k = 1, tile row 0 reads columns 8 to 39 and tile row 1 reads -24 to 7; the 24
    // white columns outside end up below the picture's last row.
    const std::int64_t w = s->cols, h = s->rows;
    if (k == 1) {
        // Output row Y is source column w - 1 - Y, read from top to bottom: the transpose turns
        // columns into rows and the swap reverses their order. Sides and resolutions change
        // places.
        return BuildFromBlocks(
            s, s->cols, s->rows, s->colDpi, s->rowDpi,
            [&](int tr, int tc, std::int64_t* x0, std::int64_t* y0) {
                *x0 = w - 32 - 32 * std::int64_t(tr);
                *y0 = 32 * std::int64_t(tc);
            },
            [](std::uint32_t* b) {
                Transpose32(b);
                for (int r = 0; r < 16; ++r) std::swap(b[r], b[31 - r]);
            },
            name);
    }
    if (k == 3) {
        // Output column X is source row h - 1 - X, so after the transpose each row is reversed
        // instead of the row order.
        return BuildFromBlocks(
            s, s->cols, s->rows, s->colDpi, s->rowDpi,
            [&](int tr, int tc, std::int64_t* x0, std::int64_t* y0) {
                *x0 = 32 * std::int64_t(tr);
                *y0 = h - 32 - 32 * std::int64_t(tc);
            },
            [](std::uint32_t* b) {
                Transpose32(b);
                for (int r = 0; r < 32; ++r) b[r] = BitReverse(b[r]);
            },
            name);
    }
    // Reached for k = 2 and keeps the sides: reversing the order of the rows and the pixels within
    // each row is a half turn.
    return BuildFromBlocks(
        s, s->rows, s->cols, s->rowDpi, s->colDpi,
        [&](int tr, int tc, std::int64_t* x0, std::int64_t* y0) {
            *x0 = w - 32 - 32 * std::int64_t(tc);
            *y0 = h - 32 - 32 * std::int64_t(tr);
        },
        [](std::uint32_t* b) {
            for (int r = 0; r < 16; ++r) std::swap(b[r], b[31 - r]);
            for (int r = 0; r < 32; ++r) b[r] = BitReverse(b[r]);
        },
        name);
}

// Scaling of a window by sampling each output pixel's centre; whole runs of a source
// row are mapped to output runs at once. colMap/rowMap: 1:1 when the output side equals
// the window side or the window side plus one.
TPicture* ScaleWindow(const TPicture* s, std::int64_t x0, std::int64_t y0, std::int64_t winW,
                      std::int64_t winH, std::int32_t outW, std::int32_t outH, const char* name) {
    bool colsOne = outW == winW || outW == winW + 1;
    bool rowsOne = outH == winH || outH == winH + 1;
    double fx = colsOne ? 1.0 : double(outW) / double(winW);
    double fy = rowsOne ? 1.0 : double(outH) / double(winH);
    // Neither direction needs resampling, so the window is copied as it stands, and the resolution
    // stays that of the source even when the output is one pixel larger.
    if (colsOne && rowsOne) {
        TPicture* d = NewLike(outH, outW, s->rowDpi, s->colDpi, name);
        if (!d) return nullptr;
        if (!CopyWindowInto(s, int(x0), int(y0), d)) return Fail(d, name);
        return d;
    }
    TPicture* d = NewLike(outH, outW, s->rowDpi * fy, s->colDpi * fx, name);
    if (!d) return nullptr;
    // Columns read: the window's, plus the far edge column when read one to one.
    std::int64_t readW = colsOne ? outW : winW;
    // first[k]: the first output column whose sample lies at or right of x0 + k.
    auto* first =
        static_cast<std::int32_t*>(RawAlloc(std::size_t(readW + 1) * sizeof(std::int32_t)));
    // GetRunsTPicture needs x1 - x0 + 4 entries, at most readW + 3 here. Mapping never adds runs,
    // so the same size also suffices for out with its terminator.
    auto* runs =
        static_cast<std::int32_t*>(RawAlloc(std::size_t(readW + 8) * sizeof(std::int32_t)));
    auto* out = static_cast<std::int32_t*>(RawAlloc(std::size_t(readW + 8) * sizeof(std::int32_t)));
    auto cleanup = [&]() {
        // The sizes must repeat those given to RawAlloc. The null tests let this also serve the
        // case where just some of the three allocations succeeded.
        if (first) RawFree(first, std::size_t(readW + 1) * sizeof(std::int32_t));
        if (runs) RawFree(runs, std::size_t(readW + 8) * sizeof(std::int32_t));
        if (out) RawFree(out, std::size_t(readW + 8) * sizeof(std::int32_t));
    };
    if (!first || !runs || !out) {
        cleanup();
        return Fail(d, name);
    }
    if (colsOne) {
        for (std::int64_t k = 0; k <= readW; ++k) first[k] = std::int32_t(k);
    } else {
        std::int64_t i = 0;
        // Samples do not decrease with i, so i moves forward only and the table takes one pass.
        // With winW = 4 and outW = 2 the samples are columns 1 and 3, giving first = 0, 0, 1, 1,
        // 2. The entry at readW is needed because run ends are exclusive.
        for (std::int64_t k = 0; k <= readW; ++k) {
            // sample of output column i: floor((2i + 1) winW / (2 outW))
            while (i < outW && ((2 * i + 1) * winW) / (2 * std::int64_t(outW)) < k) ++i;
            first[k] = std::int32_t(i);
        }
    }
    // When rows are enlarged, successive output rows often read the same source row; out then
    // still holds the mapped runs and is painted again. The start value of -1 matches no row, as
    // negative rows are skipped before the comparison.
    std::int64_t lastRow = -1;
    int lastCount = 0;
    for (std::int32_t j = 0; j < outH; ++j) {
        std::int64_t sr =
            rowsOne ? y0 + j : y0 + ((2 * std::int64_t(j) + 1) * winH) / (2 * std::int64_t(outH));
        // Output rows that fall outside the source stay white.
        if (sr < 0 || sr >= s->rows) continue;
        if (sr != lastRow) {
            lastRow = sr;
            lastCount = 0;
            std::int64_t a = std::max<std::int64_t>(x0, 0),
                         b = std::min<std::int64_t>(x0 + readW - 1, s->cols - 1);
            // Both 0 (no black) and -1 (an error) leave the row white. The runs come back in
            // picture columns, not relative to the window, so x0 is subtracted when they are
            // looked up in first.
            if (a <= b && GetRunsTPicture(s, int(sr), int(a), int(b), runs) > 0) {
                for (const std::int32_t* q = runs; q[0] >= 0; q += 2) {
                    std::int32_t c0 = first[q[0] - x0], c1 = first[q[1] - x0];
                    // A run that no output column samples maps to an empty one and is dropped.
                    // With first = 0, 0, 1, 1, 2, run 2..3 gives 1..1 and vanishes, while run 1..2
                    // gives 0..1.
                    if (c1 > c0) {
                        out[lastCount++] = c0;
                        out[lastCount++] = c1;
                    }
                }
            }
            // Written for an empty row too, so out is a valid list whenever it is reused.
            out[lastCount] = -1;
        }
        if (lastCount && !PutRunsTPicture(d, j, out, 1)) {
            cleanup();
            return Fail(d, name);
        }
    }
    cleanup();
    return d;
}

// Rounds halves up and compares as double before converting, so that huge values cannot overflow:
// 0.5 gives 1, 0.4 gives 0 and is refused. On failure *out keeps its old value.
bool RoundSide(double v, std::int32_t* out) {
    if (!std::isfinite(v)) return false;
    double r = std::floor(v + 0.5);
    if (r < 1 || r > double(kRastMaxSide)) return false;
    *out = std::int32_t(r);
    return true;
}

}  // namespace

// Fills dst with the part of src that starts at (x0, y0), which may lie outside src; what is
// outside becomes white. dst must be fresh, because white tiles are skipped rather than written.
// On 0, memory ran out and dst is partly filled, so the caller has to discard it.
int CopyWindowInto(const TPicture* src, int x0, int y0, TPicture* dst) {
    std::uint32_t b[32];
    for (int tr = 0; tr < dst->tileRows; ++tr) {
        for (int tc = 0; tc < dst->tileCols; ++tc) {
            std::int64_t sx = std::int64_t(x0) + 32 * std::int64_t(tc),
                         sy = std::int64_t(y0) + 32 * std::int64_t(tr);
            // Source and destination tiles coincide, so whole tiles can be taken over without
            // shifting. Negative multiples of 32 qualify too and simply find white.
            if ((sx & 31) == 0 && (sy & 31) == 0) {
                Tile t = TileAtOrWhite(src, sy >> 5, sx >> 5);
                if (!t) continue;
                std::int64_t i = std::int64_t(tr) * dst->tileCols + tc;
                // A tile cut by the edge of dst goes on to StoreBlock below, because the source
                // tile may hold black pixels beyond that edge which have to be masked off.
                if (IsFullTile(dst, tr, tc)) {
                    if (IsBlack(t)) {
                        SetTileRef(dst, i, BlackTile());
                        continue;
                    }
                    // A bitmap is duplicated so that the two pictures do not write to the same
                    // tile; the black marker has no pixels of its own and needs no copy.
                    Tile c = AllocTile();
                    if (!c) return 0;
                    std::memcpy(c, t, kTileBytes);
                    SetTileRef(dst, i, c);
                    continue;
                }
            }
            if (!GatherBlock(src, sx, sy, b)) continue;
            if (!StoreBlock(dst, tr, tc, b)) return 0;
        }
    }
    return 1;
}

// The rows are all loaded before the first is stored, so the tile can be transposed in its own
// memory.
void TransposeTile(std::uint8_t* bits) {
    std::uint32_t a[32];
    for (int r = 0; r < 32; ++r) a[r] = LoadRow(bits, r);
    Transpose32(a);
    for (int r = 0; r < 32; ++r) StoreRow(bits, r, a[r]);
}

}  // namespace rastkit

using namespace rastkit;

// ---------------------------------------------------------------------------------

namespace {

bool CheckSource(rastImage source, const char* name) {
    if (NoImage(name, source)) return false;
    return true;
}

// The source is whitened only once a result exists, so a failed call leaves its pixels as they
// were. The result has been built by the time this runs, so nothing is read from the source
// afterwards.
rastImage Finish(rastImage source, rastImage result, int giveUp) {
    if (result) GiveUp(source, giveUp);
    return result;
}

}  // namespace

rastImage rastTranslateImageData(rastImage source, double dx, double dy, int giveUp) {
    const char* name = "rastTranslateImageData";
    if (!CheckSource(source, name)) return nullptr;
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        TraceError(RAST_ERR_RANGE, name);
        return nullptr;
    }
    if (IsInteger(dx) && IsInteger(dy)) {
        // A whole-pixel shift is an exact copy of a window that starts at (-dx, -dy): with dx = 3,
        // output column 3 shows source column 0.
        TPicture* d = NewLike(source->rows, source->cols, source->rowDpi, source->colDpi, name);
        if (!d) return nullptr;
        // A shift by a full side or more leaves the new picture white. Testing this first also
        // keeps the conversions to int within range.
        if (std::fabs(dx) < source->cols && std::fabs(dy) < source->rows &&
            !CopyWindowInto(source, int(-dx), int(-dy), d))
            return Fail(d, name);
        return Finish(source, d, giveUp);
    }
    // Fractional shifts are sampled at pixel centres: with dx = 2.5, output column 2 has its
    // centre at 2.5, maps to 0.0 and reads source column 0.
    Affine m{1, 0, -dx, 0, 1, -dy};
    return Finish(
        source,
        AffineInto(source, source->rows, source->cols, source->rowDpi, source->colDpi, m, name),
        giveUp);
}

rastImage rastRotateImageData(rastImage source, double angle, const G_POINT* centre, int giveUp) {
    const char* name = "rastRotateImageData";
    if (!CheckSource(source, name)) return nullptr;
    if (!centre) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return nullptr;
    }
    if (!std::isfinite(angle)) {
        TraceError(RAST_ERR_RANGE, name);
        return nullptr;
    }
    // Positive angles turn counter-clockwise on screen, where y points down: at a quarter turn, a
    // point one pixel right of the centre moves to one pixel above it. The picture keeps its size,
    // so what turns past its edges is lost.
    double c = std::cos(angle), s = std::sin(angle);
    double px = centre->x, py = centre->y;
    // Inverse of x' = px + dx c + dy s, y' = py - dx s + dy c.
    Affine m{c, -s, px - c * px + s * py, s, c, py - s * px - c * py};
    return Finish(
        source,
        AffineInto(source, source->rows, source->cols, source->rowDpi, source->colDpi, m, name),
        giveUp);
}

rastImage rastScaleImageData(rastImage source, double rowFactor, double columnFactor,
                             const G_POINT* about, int giveUp) {
    const char* name = "rastScaleImageData";
    if (!CheckSource(source, name)) return nullptr;
    if (!about) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return nullptr;
    }
    // Zero is refused because the inverse map divides by the factors. Negative factors pass and
    // mirror the image about the point as well.
    if (!std::isfinite(rowFactor) || !std::isfinite(columnFactor) || rowFactor == 0 ||
        columnFactor == 0) {
        TraceError(RAST_ERR_RANGE, name);
        return nullptr;
    }
    double px = about->x, py = about->y;
    // The constants keep the given point in place. With columnFactor = 2 and px = 10, x = 14 reads
    // 14 / 2 + 5 = 12: a distance of 4 from the point in the output is 2 in the source.
    Affine m{1 / columnFactor, 0, px - px / columnFactor, 0, 1 / rowFactor, py - py / rowFactor};
    return Finish(
        source,
        AffineInto(source, source->rows, source->cols, source->rowDpi, source->colDpi, m, name),
        giveUp);
}

rastImage rastMirrorImageData(rastImage source, double angle, const G_POINT* point, int giveUp) {
    const char* name = "rastMirrorImageData";
    if (!CheckSource(source, name)) return nullptr;
    if (!point) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return nullptr;
    }
    if (!std::isfinite(angle)) {
        TraceError(RAST_ERR_RANGE, name);
        return nullptr;
    }
    // The line's direction in pixel coordinates (y down) is (cos a, -sin a); a reflection
    // is its own inverse.
    double c2 = std::cos(2 * angle), s2 = std::sin(2 * angle);
    double px = point->x, py = point->y;
    // The constants keep the point on the line fixed. For angle 0 this reduces to x = X and y = 2
    // py - Y, a flip about the horizontal line through the point.
    Affine m{c2, -s2, px - c2 * px + s2 * py, -s2, -c2, py + s2 * px + c2 * py};
    return Finish(
        source,
        AffineInto(source, source->rows, source->cols, source->rowDpi, source->colDpi, m, name),
        giveUp);
}

rastImage rastRotateImage(rastImage source, double angle, int giveUp) {
    const char* name = "rastRotateImage";
    if (!CheckSource(source, name)) return nullptr;
    if (!std::isfinite(angle)) {
        TraceError(RAST_ERR_RANGE, name);
        return nullptr;
    }
    // The angle in quarter turns. Values within 1e-12 of a whole number take the exact tile path,
    // which moves pixels without sampling, so no rounding can shift them.
    double q = angle / (M_PI / 2);
    double k = std::nearbyint(q);
    if (std::fabs(q - k) < 1e-12) {
        // The inner fmod keeps the sign of k, so 4 is added and the remainder taken again: k = -1
        // gives 3. The reduction is done in double, so a large k is not converted to int before it
        // is below 4.
        int turns = int(std::fmod(std::fmod(k, 4.0) + 4.0, 4.0));
        TPicture* d;
        if (turns == 0) {
            d = NewLike(source->rows, source->cols, source->rowDpi, source->colDpi, name);
            // No turn still yields a separate picture, so the result can be owned, and the source
            // given up, as in the other cases.
            if (d && !CopyWindowInto(source, 0, 0, d)) d = Fail(d, name);
        } else {
            d = QuarterTurn(source, turns, name);
        }
        return Finish(source, d, giveUp);
    }
    double c = std::cos(angle), s = std::sin(angle);
    double w = source->cols, h = source->rows;
    // Sides of the box around the turned rectangle. Taking off 1e-9 stops rounding noise from
    // adding an empty line: 100.0000000001 gives 100, not 101.
    double nw = std::ceil(std::fabs(w * c) + std::fabs(h * s) - 1e-9);
    double nh = std::ceil(std::fabs(w * s) + std::fabs(h * c) - 1e-9);
    std::int32_t W, H;
    if (!RoundSide(nw, &W) || !RoundSide(nh, &H)) {
        TraceError(RAST_ERR_TOO_LARGE, name);
        return nullptr;
    }
    // The output centre is mapped to the source centre, using the rounded sides W and H so that
    // the image sits centred in the picture really allocated.
    double cx = w / 2, cy = h / 2, ncx = W / 2.0, ncy = H / 2.0;
    Affine m{c, -s, cx - c * ncx + s * ncy, s, c, cy - s * ncx - c * ncy};
    return Finish(source, AffineInto(source, H, W, source->rowDpi, source->colDpi, m, name),
                  giveUp);
}

rastImage rastScaleImage(rastImage source, double rowFactor, double columnFactor, int giveUp) {
    const char* name = "rastScaleImage";
    if (!CheckSource(source, name)) return nullptr;
    std::int32_t H, W;
    // Written as !(x > 0) so that NaN is refused together with zero and negative factors; infinite
    // products are refused by RoundSide.
    if (!(rowFactor > 0) || !(columnFactor > 0) || !RoundSide(source->rows * rowFactor, &H) ||
        !RoundSide(source->cols * columnFactor, &W)) {
        TraceError(RAST_ERR_RANGE, name);
        return nullptr;
    }
    // A side that grows by exactly one pixel is not stretched: 100 columns at 1.01 give 101, which
    // ScaleWindow copies one to one with a white column at the right.
    return Finish(source, ScaleWindow(source, 0, 0, source->cols, source->rows, W, H, name),
                  giveUp);
}

rastImage rastScaleImageWindow(rastImage source, const G_EXTENTS* window, double columns,
                               double rows) {
    const char* name = "rastScaleImageWindow";
    if (!CheckSource(source, name)) return nullptr;
    if (!window) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return nullptr;
    }
    double vx0 = std::floor(window->xmin + 0.5), vy0 = std::floor(window->ymin + 0.5);
    double vx1 = std::floor(window->xmax + 0.5), vy1 = std::floor(window->ymax + 0.5);
    std::int32_t W, H;
    // One test on the sum covers all four corners, since an infinity or NaN in any of them makes
    // the sum non-finite. The 4e9 limit keeps the later conversions to 64-bit integers in range.
    if (!std::isfinite(vx0 + vy0 + vx1 + vy1) || std::fabs(vx0) > 4e9 || std::fabs(vy0) > 4e9 ||
        std::fabs(vx1) > 4e9 || std::fabs(vy1) > 4e9 || !RoundSide(columns, &W) ||
        !RoundSide(rows, &H)) {
        TraceError(RAST_ERR_RANGE, name);
        return nullptr;
    }
    // The corners may be given in either order.
    if (vx1 < vx0) std::swap(vx0, vx1);
    if (vy1 < vy0) std::swap(vy0, vy1);
    std::int64_t winW = std::int64_t(vx1 - vx0), winH = std::int64_t(vy1 - vy0);
    // A window of no width can still be read one to one (an output one pixel wide).
    if ((winW == 0 && W != 1) || (winH == 0 && H != 1)) {
        TraceError(RAST_ERR_RANGE, name);
        return nullptr;
    }
    // A zero side gets here only with an output side of 1, which ScaleWindow treats as the window
    // side plus one; its division by the window side is therefore not reached.
    return ScaleWindow(source, std::int64_t(vx0), std::int64_t(vy0), winW, winH, W, H, name);
}

int rastHorizontalMirrorImage(rastImage image) {
    const char* name = "rastHorizontalMirrorImage";
    if (!CheckSource(image, name)) return 0;
    const std::int64_t w = image->cols;
    // The mirrored picture is complete before image is touched, so a failure leaves image
    // unchanged. With w = 40, tile 0 reads columns 8 to 39 and tile 1 reads -24 to 7; reversing
    // the bits puts the white padding past the right edge.
    TPicture* d = BuildFromBlocks(
        image, image->rows, image->cols, image->rowDpi, image->colDpi,
        [&](int tr, int tc, std::int64_t* x0, std::int64_t* y0) {
            *x0 = w - 32 - 32 * std::int64_t(tc);
            *y0 = 32 * std::int64_t(tr);
        },
        [](std::uint32_t* b) {
            for (int r = 0; r < 32; ++r) b[r] = BitReverse(b[r]);
        },
        name);
    if (!d) return 0;
    AdoptTiles(image, d);
    return 1;
}

int rastVerticalMirrorImage(rastImage image) {
    const char* name = "rastVerticalMirrorImage";
    if (!CheckSource(image, name)) return 0;
    const std::int64_t h = image->rows;
    // Same scheme with rows: for h = 40, tile row 0 reads source rows 8 to 39 and the swap puts
    // row 39 on top.
    TPicture* d = BuildFromBlocks(
        image, image->rows, image->cols, image->rowDpi, image->colDpi,
        [&](int tr, int tc, std::int64_t* x0, std::int64_t* y0) {
            *x0 = 32 * std::int64_t(tc);
            *y0 = h - 32 - 32 * std::int64_t(tr);
        },
        [](std::uint32_t* b) {
            for (int r = 0; r < 16; ++r) std::swap(b[r], b[31 - r]);
        },
        name);
    if (!d) return 0;
    AdoptTiles(image, d);
    return 1;
}

namespace {

// Second half of both diagonal mirrors, to be called once the tile table is already in transposed
// order. White tiles and black markers look the same transposed, so just the bitmaps are worked
// on. The sides are swapped here, last, because reordering the table needs the old ones.
void FinishTranspose(TPicture* p) {
    DropRowList(p);
    std::int64_t n = TileCount(p);
    for (std::int64_t i = 0; i < n; ++i)
        if (IsBitmap(p->tiles[i])) TransposeTile(p->tiles[i]);
    std::swap(p->rows, p->cols);
    std::swap(p->tileRows, p->tileCols);
    std::swap(p->rowDpi, p->colDpi);
}

}  // namespace

int MirrorDiagonalTPicture(TPicture* picture) {
    if (!CheckSource(picture, "MirrorDiagonalTPicture")) return 0;
    std::int64_t n = TileCount(picture);
    // Allocated before anything changes, so a failure returns with the picture and its undo log
    // intact.
    auto* table = static_cast<Tile*>(RawAlloc(std::size_t(n) * sizeof(Tile)));
    if (!table) {
        NoMemory("MirrorDiagonalTPicture");
        return 0;
    }
    ResetLogForGeometry(picture, nullptr, n);
    const int R = picture->tileRows, C = picture->tileCols;
    for (int tr = 0; tr < R; ++tr)
        for (int tc = 0; tc < C; ++tc)
            table[std::int64_t(tc) * R + tr] = picture->tiles[std::int64_t(tr) * C + tc];
    // Frees the old table alone; the tiles themselves now belong to the new one.
    RawFree(picture->tiles, std::size_t(n) * sizeof(Tile));
    picture->tiles = table;
    FinishTranspose(picture);
    return 1;
}

// In-place transposition of the tile table by following the permutation's cycles; a
// cycle is moved from its smallest index only, so no marks are needed.
int MirrorDiagonaTPicturePanic(TPicture* picture) {
    if (!CheckSource(picture, "MirrorDiagonaTPicturePanic")) return 0;
    std::int64_t n = TileCount(picture);
    ResetLogForGeometry(picture, nullptr, n);
    const std::int64_t R = picture->tileRows, C = picture->tileCols;
    // Old index i = r C + c goes to new index c R + r.
    auto next = [&](std::int64_t i) { return (i % C) * R + i / C; };
    Tile* t = picture->tiles;
    // With R = 2 and C = 3 the moves are 1 to 2, 2 to 4, 4 to 3 and 3 to 1, while 0 and 5 stay.
    // From start = 1 the walk returns to 1, so the cycle is moved; from start = 2 it reaches 1 and
    // is skipped.
    for (std::int64_t start = 0; start < n; ++start) {
        std::int64_t j = next(start);
        while (j > start) j = next(j);
        if (j < start) continue;  // this cycle has a smaller member
        // Each swap drops the carried tile at its new index and picks up the one it displaces. The
        // last swap fills t[start], so no tile is lost or doubled; a cycle of length one swaps a
        // tile with itself.
        Tile carry = t[start];
        std::int64_t i = start;
        do {
            std::int64_t k = next(i);
            std::swap(carry, t[k]);
            i = k;
        } while (i != start);
    }
    FinishTranspose(picture);
    return 1;
}
