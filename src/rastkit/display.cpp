// Display of a window of an image on the caller's canvas through callbacks. Each canvas
// pixel covers a block of image pixels and is black when any of them is, so that thin
// strokes survive a reduced view; the rows are read as runs, which skips white tiles.
#include <cmath>

#include "rastkit/kit_internal.h"

using namespace rastkit;

namespace {

// Owns one raw block and gives it back on every return path. Alloc overwrites p_ without releasing
// an earlier block, so call it once per buffer. The elements are not initialised.
template <class T>
class Buffer {
public:
    ~Buffer() {
        if (p_) RawFree(p_, n_ * sizeof(T));
    }
    bool Alloc(std::size_t n) {
        // An empty request still gets one element, so a null result can only mean that memory ran
        // out. The stored count is also what the destructor passes to RawFree as the size.
        n_ = n ? n : 1;
        p_ = static_cast<T*>(RawAlloc(n_ * sizeof(T)));
        return p_ != nullptr;
    }
    T* get() { return p_; }
    T& operator[](std::size_t i) { return p_[i]; }

private:
    T* p_ = nullptr;
    std::size_t n_ = 0;
};

// For canvas cell i along one axis: the image pixels from floor(a + i s) to
// max(that, ceil(a + (i + 1) s) - 1), where s = window length / cells.
struct Axis {
    std::int64_t first(int i) const { return std::int64_t(std::floor(origin + i * step)); }
    std::int64_t last(int i) const {
        std::int64_t f = first(i);
        std::int64_t l = std::int64_t(std::ceil(origin + (i + 1) * step)) - 1;
        // With exact arithmetic l is never below f. The guard covers a step so small that rounding
        // makes both ends of the cell equal, and the cell then still covers one pixel.
        return l < f ? f : l;
    }
    double origin;
    double step;
};

// Cell 0 is the highest bit, so ma clears the cells before a and mb clears those after b. For a =
// 2 and b = 4 in one word their intersection leaves cells 2, 3 and 4. Requires a <= b.
inline void SetBits(std::uint64_t* bits, int a, int b) {  // cells a..b inclusive
    int wa = a >> 6, wb = b >> 6;
    std::uint64_t ma = ~std::uint64_t(0) >> (a & 63);
    std::uint64_t mb = ~std::uint64_t(0) << (63 - (b & 63));
    if (wa == wb) {
        bits[wa] |= ma & mb;
        return;
    }
    bits[wa] |= ma;
    for (int w = wa + 1; w < wb; ++w) bits[w] = ~std::uint64_t(0);
    bits[wb] |= mb;
}

// Renders the canvas row by row; emit(j, bits) receives each canvas row as 64-bit
// words (cell 0 in the most significant bit) and returns false to stop.
template <class Emit>
int Render(rastImage image, int columns, int rows, const G_EXTENTS* window, const char* name,
           Emit emit) {
    if (NoImage(name, image)) return 0;
    if (!window) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return 0;
    }
    // An empty canvas or window counts as success, and emit is not called at all.
    if (columns <= 0 || rows <= 0) return 1;
    double wx0 = std::min(window->xmin, window->xmax), wx1 = std::max(window->xmin, window->xmax);
    double wy0 = std::min(window->ymin, window->ymax), wy1 = std::max(window->ymin, window->ymax);
    // One test on the sum is enough, since an infinity or NaN in any of the four values makes the
    // sum non-finite.
    if (!std::isfinite(wx0 + wx1 + wy0 + wy1) || wx1 <= wx0 || wy1 <= wy0) return 1;
    Axis ax{wx0, (wx1 - wx0) / columns}, ay{wy0, (wy1 - wy0) / rows};
    // Image columns the window touches, and for each the range of cells covering it.
    std::int64_t cx0 = std::max<std::int64_t>(0, ax.first(0));
    std::int64_t cx1 = std::min<std::int64_t>(image->cols - 1, ax.last(columns - 1));
    std::size_t words = std::size_t(columns + 63) / 64;
    Buffer<std::uint64_t> bits;
    if (!bits.Alloc(words)) {
        NoMemory(name);
        return 0;
    }
    // A window lying entirely beside the image is not an error: the rows are still emitted, all
    // white.
    bool anyColumns = cx0 <= cx1;
    // lo and hi hold the first and last canvas cell that covers each image column, and runs
    // receives the black runs of one image row. All allocation happens before the first emit.
    Buffer<std::int32_t> lo, hi, runs;
    if (anyColumns) {
        std::size_t n = std::size_t(cx1 - cx0 + 1);
        if (!lo.Alloc(n) || !hi.Alloc(n) || !runs.Alloc(n + 4)) {
            NoMemory(name);
            return 0;
        }
        // Start with an empty range, lo above hi, so that the first cell to touch a column sets
        // both ends.
        for (std::size_t k = 0; k < n; ++k) {
            lo[k] = columns;
            hi[k] = -1;
        }
        for (int i = 0; i < columns; ++i) {
            std::int64_t f = std::max(ax.first(i), cx0), l = std::min(ax.last(i), cx1);
            // When the view is enlarged, several cells cover the same column. With 4 cells over 2
            // image columns the step is 0.5, and column 0 gets lo = 0 and hi = 1.
            for (std::int64_t c = f; c <= l; ++c) {
                std::size_t k = std::size_t(c - cx0);
                if (i < lo[k]) lo[k] = i;
                if (i > hi[k]) hi[k] = i;
            }
        }
    }
    // No real row range can equal this pair, because r0 is at least 0, so the first canvas row is
    // always computed.
    std::int64_t prevFirst = -1, prevLast = -2;
    for (int j = 0; j < rows; ++j) {
        std::int64_t r0 = std::max<std::int64_t>(0, ay.first(j));
        std::int64_t r1 = std::min<std::int64_t>(image->rows - 1, ay.last(j));
        // In an enlarged view neighbouring canvas rows often cover the same image rows. The bits
        // are then emitted again without reading the image.
        if (r0 != prevFirst || r1 != prevLast) {
            std::memset(bits.get(), 0, words * sizeof(std::uint64_t));
            if (anyColumns) {
                for (std::int64_t r = r0; r <= r1; ++r) {
                    if (GetRunsTPicture(image, int(r), int(cx0), int(cx1), runs.get()) <= 0)
                        continue;
                    for (const std::int32_t* q = runs.get(); q[0] >= 0; q += 2) {
                        // A run is a half-open pair, hence q[1] - 1 for its last column. Both lo
                        // and hi grow with the column, so the ends of the run alone give the whole
                        // range of cells.
                        int a = lo[std::size_t(q[0] - cx0)], b = hi[std::size_t(q[1] - 1 - cx0)];
                        if (a <= b) SetBits(bits.get(), a, b);
                    }
                }
            }
            prevFirst = r0;
            prevLast = r1;
        }
        if (!emit(j, bits.get())) {
            TraceError(RAST_ERR_STOPPED, name);
            return 0;
        }
    }
    return 1;
}

}  // namespace

// Reports each horizontal black run of the canvas as one call to line with both end cells
// included. Runs are joined across the 64-bit words, and white rows cause no calls.
int rastDisplayImageAsLineDraw(rastImage image, rastLineFunc line, int xOffset, int yOffset,
                               int columns, int rows, const G_EXTENTS* window) {
    const char* name = "rastDisplayImageAsLineDraw";
    if (!line) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return 0;
    }
    std::size_t words = std::size_t(columns > 0 ? columns + 63 : 0) / 64;
    return Render(image, columns, rows, window, name, [&](int j, const std::uint64_t* bits) {
        // First cell of a run that reached the end of the previous word and is still open, or -1
        // when there is none.
        int start = -1;
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t v = bits[w];
            int base = int(w * 64);
            if (start >= 0) {
                if (v == ~std::uint64_t(0)) continue;
                // v is not all ones here, so ~v is nonzero as __builtin_clzll requires. With ones
                // == 0 the run ended exactly at the word boundary, at cell base - 1.
                int ones = __builtin_clzll(~v);
                line(xOffset + start, xOffset + base + ones - 1, yOffset + j);
                start = -1;
                v = ones ? (v & (~std::uint64_t(0) >> ones)) : v;
            }
            while (v) {
                int s = __builtin_clzll(v);
                // The white cells after s. If there are none, the run reaches the end of the word
                // and is left open for the next one.
                std::uint64_t after = ~v & (~std::uint64_t(0) >> s);
                if (!after) {
                    start = base + s;
                    break;
                }
                int e = __builtin_clzll(after);
                line(xOffset + base + s, xOffset + base + e - 1, yOffset + j);
                v &= ~std::uint64_t(0) >> e;
            }
        }
        // Cells past the last column are never set, so a run can only be open here when columns is
        // a multiple of 64 and its last cell is black.
        if (start >= 0) line(xOffset + start, xOffset + columns - 1, yOffset + j);
        return true;
    });
}

int rastDisplayImage(rastImage image, void* context, rastDispInitFunc init, rastDispTermFunc term,
                     rastSlineFunc sline, unsigned char* slineBuffer, rastBitmapFunc bitmap,
                     unsigned char* bitmapBuffer, int rows, int columns, int xOffset, int yOffset,
                     const G_EXTENTS* window) {
    const char* name = "rastDisplayImage";
    (void)xOffset;
    // With sline set, its one-row buffer is reused for every row and bitmap is ignored. Otherwise
    // bitmapBuffer must hold rows times rowBytes bytes, and bitmap gets it once at the end.
    if ((sline && !slineBuffer) || (!sline && (!bitmap || !bitmapBuffer))) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return 0;
    }
    if (columns <= 0 || rows <= 0) return 1;
    // If init refuses, term is not called. Once init has succeeded, term runs on every path, also
    // after a failed or stopped rendering.
    if (init && !init(context, columns, rows)) {
        TraceError(RAST_ERR_STOPPED, name);
        return 0;
    }
    std::size_t rowBytes = std::size_t(columns + 7) / 8;
    int ok = Render(image, columns, rows, window, name, [&](int j, const std::uint64_t* bits) {
        unsigned char* out = sline ? slineBuffer : bitmapBuffer + rowBytes * std::size_t(j);
        // Takes the bytes from the high end of each word, so the leftmost cell is the top bit of
        // byte 0 on any byte order. Byte 9 comes from word 1 with a shift of 48. Unused bits of
        // the last byte are 0.
        for (std::size_t k = 0; k < rowBytes; ++k)
            out[k] = static_cast<unsigned char>(bits[k / 8] >> (56 - 8 * (k % 8)));
        if (sline) return sline(context, yOffset + j, slineBuffer) != 0;
        return true;
    });
    if (ok && !sline && !bitmap(context, rows, bitmapBuffer)) {
        TraceError(RAST_ERR_STOPPED, name);
        ok = 0;
    }
    if (term) term(context);
    return ok;
}
