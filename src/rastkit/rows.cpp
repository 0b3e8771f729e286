// Row access: run lists, spans and row words.
#include <bit>
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

#include "rastkit/kit_internal.h"

using namespace rastkit;

namespace {

inline std::uint32_t RowWord(Tile t, int r) {
    if (!t) return 0;
    if (IsBlack(t)) return 0xFFFFFFFFu;
    return LoadRow(t, r);
}

inline std::uint32_t MaskFrom(int a) { return 0xFFFFFFFFu >> a; }  // bits a..31
inline std::uint32_t MaskTo(int b) {
    return b >= 31 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (b + 1));
}  // bits 0..b

// Writes ascending inclusive spans of one row in one colour; all or nothing.
template <class Spans>
int PaintRow(TPicture* p, int row, const Spans& spans, int colour, const char* name) {
    std::int64_t base = std::int64_t(row >> 5) * p->tileCols;
    int r = row & 31;
    auto forTiles = [&](auto f) {
        spans([&](int x0, int x1) {
            if (x0 < 0) x0 = 0;
            if (x1 >= p->cols) x1 = p->cols - 1;
            if (x0 > x1) return;
            int tc0 = x0 >> 5, tc1 = x1 >> 5;
            for (int tc = tc0; tc <= tc1; ++tc) {
                std::uint32_t m = 0xFFFFFFFFu;
                if (tc == tc0) m &= MaskFrom(x0 & 31);
                if (tc == tc1) m &= MaskTo(x1 & 31);
                f(base + tc, m);
            }
        });
    };
    auto changes = [&](Tile t, std::uint32_t m) {
        std::uint32_t v = RowWord(t, r);
        return colour ? (v & m) != m : (v & m) != 0;
    };
    std::int64_t need = 0, last = -1;
    forTiles([&](std::int64_t i, std::uint32_t m) {
        if (i != last && changes(p->tiles[i], m) && WriteNeedsTile(p, i)) {
            ++need;
            last = i;
        }
    });
    TileReserve reserve;
    if (!reserve.Reserve(need)) {
        NoMemory(name);
        return 0;
    }
    forTiles([&](std::int64_t i, std::uint32_t m) {
        if (!changes(p->tiles[i], m)) return;
        Tile t = reserve.Writable(p, i);
        if (!t) return;
        std::uint32_t v = LoadRow(t, r);
        StoreRow(t, r, colour ? (v | m) : (v & ~m));
    });
    return 1;
}

bool RowArgs(const TPicture* p, int row, const char* name) {
    if (NoImage(name, p)) return false;
    if (row < 0 || row >= p->rows) {
        TraceError(RAST_ERR_RANGE, name);
        return false;
    }
    return true;
}

}  // namespace

namespace {

// Constant rows the view points marker tiles at.
struct ConstRows {
    alignas(64) std::uint8_t white[kTileBytes];
    alignas(64) std::uint8_t black[kTileBytes];
};
constexpr ConstRows MakeConstRows() {
    ConstRows c{};
    for (int i = 0; i < kTileBytes; ++i) {
        c.white[i] = 0;
        c.black[i] = 0xFF;
    }
    return c;
}
constexpr ConstRows kConstRows = MakeConstRows();

inline const std::uint8_t* RowsOf(Tile t) {
    if (!t) return kConstRows.white;
    if (IsBlack(t)) return kConstRows.black;
    return t;
}

inline RowViewEntry PairAt(const TPicture* p, const Tile* trow, std::int64_t pair) {
    const std::int64_t tc = 2 * pair;
    Tile right = tc + 1 < p->tileCols ? trow[tc + 1] : nullptr;
    return RowViewEntry{RowsOf(trow[tc]), RowsOf(right), pair};
}

inline bool PairIsWhite(const TPicture* p, const Tile* trow, std::int64_t pair) {
    const std::int64_t tc = 2 * pair;
    return !trow[tc] && (tc + 1 >= p->tileCols || !trow[tc + 1]);
}

// The pairs of tile row tr that hold a non-white tile, kept until a tile reference of the
// picture changes; null when no memory is left for it (the caller then walks the row).
const RowViewEntry* RowView(const TPicture* p, int tr, int* count) {
    if (p->rowViewRow == tr && p->rowViewStamp == p->stamp) {
        *count = p->rowViewCount;
        return p->rowView;
    }
    const std::int32_t pairs = std::int32_t((std::int64_t(p->tileCols) + 1) / 2);
    if (p->rowViewCapacity < pairs) {
        auto* view =
            static_cast<RowViewEntry*>(RawAlloc(std::size_t(pairs) * sizeof(RowViewEntry)));
        if (!view) return nullptr;
        if (p->rowView) RawFree(p->rowView, std::size_t(p->rowViewCapacity) * sizeof(RowViewEntry));
        p->rowView = view;
        p->rowViewCapacity = pairs;
    }
    const Tile* trow = p->tiles + std::int64_t(tr) * p->tileCols;
    int n = 0;
    for (std::int64_t pair = 0; pair < pairs; ++pair)
        if (!PairIsWhite(p, trow, pair)) p->rowView[n++] = PairAt(p, trow, pair);
    p->rowViewCount = n;
    p->rowViewRow = tr;
    p->rowViewStamp = p->stamp;
    *count = n;
    return p->rowView;
}

constexpr std::uint64_t kTop = std::uint64_t(1) << 63;

// Turns the 64-pixel words of one row into runs. Runs are found as the edges of the row:
// bit i of v ^ (v >> 1 | previous bit) is set where column i differs from the column
// before it, so starts and ends alternate. Words not visited are white: a gap between
// visited words ends an open run.
//
// The edges of a row are distinct columns of x0 .. x1 + 1, so at any moment the list
// holds at most x1 - x0 + 1 entries, and before a word that ends left of x1 at least 66
// entries of the caller's x1 - x0 + 4 are free. Such words store their first four edges
// without asking whether they exist and advance by the number that do; what was stored
// beyond the count is overwritten later or by the terminator. That keeps the common
// words (up to four edges) free of hard-to-predict branches. The word holding x1 (and
// the one holding x0, which carries a mask) go through the exact path.
struct EdgeWriter {
    std::int32_t* out;
    std::uint64_t prev = 0;  // the last column seen is black
    std::int64_t next = -1;  // the pair after the last one seen

    static inline __attribute__((always_inline)) std::uint64_t Load(const RowViewEntry& q,
                                                                    int offset) {
        std::uint32_t a, b;
        std::memcpy(&a, q.left + offset, 4);
        std::memcpy(&b, q.right + offset, 4);
        if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
            return __builtin_bswap64(std::uint64_t(a) | (std::uint64_t(b) << 32));
        else
            return (std::uint64_t(a) << 32) | b;
    }

    inline __attribute__((always_inline)) std::uint64_t Edges(std::int64_t pair, std::uint64_t v) {
        // A run still open at a gap ends where the gap begins.
        const std::uint64_t gap = std::uint64_t(pair != next);
        *out = std::int32_t(next * 64);
        out += prev & gap;
        prev &= gap ^ 1u;
        const std::uint64_t e = v ^ ((v >> 1) | (prev << 63));
        prev = v & 1u;
        next = pair + 1;
        return e;
    }

    inline __attribute__((always_inline)) void Exact(const RowViewEntry& q, int offset,
                                                     std::uint64_t mask) {
        std::uint64_t e = Edges(q.pair, Load(q, offset) & mask);
        const std::int32_t base = std::int32_t(q.pair * 64);
        while (e) {
            const int k = __builtin_clzll(e);
            *out++ = base + k;
            e &= ~(kTop >> k);
        }
    }

    // Leading zeros of e, 64 for none; the mask makes the clearing shift well defined and
    // costs nothing where the shift instruction masks its count anyway.
    static inline __attribute__((always_inline)) int Lead(std::uint64_t e) {
        return std::countl_zero(e);
    }
    static inline __attribute__((always_inline)) std::uint64_t Clear(std::uint64_t e, int k) {
        e &= ~(kTop >> (k & 63));
        // Hides what is known about e from the optimiser, which would otherwise test for
        // the words that run out of edges and so bring back the branches this avoids.
        asm("" : "+r"(e));
        return e;
    }

    inline __attribute__((always_inline)) void Fast(const RowViewEntry& q, int offset) {
        std::uint64_t e = Edges(q.pair, Load(q, offset));
        asm("" : "+r"(e));  // as in Clear
        const std::int32_t base = std::int32_t(q.pair * 64);
        const int count = std::popcount(e);
        int k0 = Lead(e);
        e = Clear(e, k0);
        int k1 = Lead(e);
        e = Clear(e, k1);
        int k2 = Lead(e);
        e = Clear(e, k2);
        int k3 = Lead(e);
        e = Clear(e, k3);
        out[0] = base + k0;
        out[1] = base + k1;
        out[2] = base + k2;
        out[3] = base + k3;
        if (count <= 4) {
            out += count;
            return;
        }
        out += 4;
        do {
            const int k = Lead(e);
            *out++ = base + k;
            e = Clear(e, k);
        } while (e);
    }
};

inline __attribute__((always_inline)) std::int32_t* RunsFromView(const RowViewEntry* it,
                                                                 const RowViewEntry* end,
                                                                 int offset, int x0, int x1,
                                                                 std::int32_t* runs) {
    EdgeWriter w{runs};
    const std::uint64_t firstMask = ~std::uint64_t(0) >> (x0 & 63);
    const std::uint64_t lastMask = ~((~std::uint64_t(0) >> (x1 & 63)) >> 1);
    const std::int64_t p0 = x0 >> 6, p1 = x1 >> 6;
    auto maskOf = [&](std::int64_t pair) {
        return (pair == p0 ? firstMask : ~std::uint64_t(0)) &
               (pair == p1 ? lastMask : ~std::uint64_t(0));
    };
    if (it < end) {
        w.Exact(*it, offset, maskOf(it->pair));
        ++it;
    }
    if (it < end) {
        const RowViewEntry* last = end - 1;
        for (; it < last; ++it) w.Fast(*it, offset);
        w.Exact(*last, offset, maskOf(last->pair));
    }
    std::int32_t* out = w.out;
    *out = std::int32_t(w.next * 64);
    out += w.prev;
    *out = -1;
    return out;
}

std::int32_t* RunsFromViewPlain(const RowViewEntry* it, const RowViewEntry* end, int offset, int x0,
                                int x1, std::int32_t* runs) {
    return RunsFromView(it, end, offset, x0, x1, runs);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same, where the processor counts bits and leading zeros in one instruction each.
__attribute__((target("popcnt,lzcnt,bmi,bmi2"))) std::int32_t* RunsFromViewBits(
    const RowViewEntry* it, const RowViewEntry* end, int offset, int x0, int x1,
    std::int32_t* runs) {
    return RunsFromView(it, end, offset, x0, x1, runs);
}
// The instructions RunsFromViewBits is built for, asked of the processor itself: clang and
// g++ accept different sets of names for __builtin_cpu_supports.
bool HasBitInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool popcnt = (c >> 23) & 1u;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool bmi = (b >> 3) & 1u, bmi2 = (b >> 8) & 1u;
    if (!__get_cpuid(0x80000001u, &a, &b, &c, &d)) return false;
    const bool lzcnt = (c >> 5) & 1u;
    return popcnt && bmi && bmi2 && lzcnt;
}
using RunsFn = std::int32_t* (*)(const RowViewEntry*, const RowViewEntry*, int, int, int,
                                 std::int32_t*);
// The processor's dispatch: asked of the processor once, then the same for the rest of
// the run on every thread (a constant, so threads starting at once cannot race on it).
RunsFn ChosenRunsFn() {
    static const RunsFn chosen = HasBitInstructions() ? RunsFromViewBits : RunsFromViewPlain;
    return chosen;
}
#else
constexpr auto ChosenRunsFn() { return RunsFromViewPlain; }
#endif

}  // namespace

int GetRunsTPicture(const TPicture* picture, int row, int x0, int x1, std::int32_t* runs) {
    if (!runs) {
        TraceError(RAST_ERR_NO_ARGUMENT, "GetRunsTPicture");
        return -1;
    }
    runs[0] = -1;
    if (!RowArgs(picture, row, "GetRunsTPicture")) return -1;
    if (x0 < 0) x0 = 0;
    if (x1 >= picture->cols) x1 = picture->cols - 1;
    if (x0 > x1) return 0;
    const int offset = 4 * (row & 31);
    const std::int64_t p0 = x0 >> 6, p1 = x1 >> 6;
    int count = 0;
    const RowViewEntry* view = RowView(picture, row >> 5, &count);
    std::int32_t* out;
    if (view) {
        const RowViewEntry* it = view;
        const RowViewEntry* end = view + count;
        auto before = [](const RowViewEntry& e, std::int64_t pair) { return e.pair < pair; };
        if (p0 > 0) it = std::lower_bound(it, end, p0, before);
        if (count && end[-1].pair > p1) end = std::lower_bound(it, end, p1 + 1, before);
        out = ChosenRunsFn()(it, end, offset, x0, x1, runs);
    } else {
        // No memory for the view: walk the pairs one at a time.
        const Tile* trow = picture->tiles + std::int64_t(row >> 5) * picture->tileCols;
        EdgeWriter w{runs};
        for (std::int64_t pair = p0; pair <= p1; ++pair) {
            if (PairIsWhite(picture, trow, pair)) continue;
            std::uint64_t mask = ~std::uint64_t(0);
            if (pair == p0) mask &= ~std::uint64_t(0) >> (x0 & 63);
            if (pair == p1) mask &= ~((~std::uint64_t(0) >> (x1 & 63)) >> 1);
            w.Exact(PairAt(picture, trow, pair), offset, mask);
        }
        out = w.out;
        *out = std::int32_t(w.next * 64);
        out += w.prev;
        *out = -1;
    }
    return int(out - runs) / 2;
}

int PutRunsTPicture(TPicture* picture, int row, const std::int32_t* runs, int colour) {
    if (!RowArgs(picture, row, "PutRunsTPicture")) return 0;
    if (!runs) {
        TraceError(RAST_ERR_NO_ARGUMENT, "PutRunsTPicture");
        return 0;
    }
    if (colour != 0 && colour != 1) {
        TraceError(RAST_ERR_COLOR, "PutRunsTPicture");
        return 0;
    }
    auto spans = [&](auto f) {
        for (const std::int32_t* q = runs; q[0] >= 0; q += 2)
            if (q[1] > q[0]) f(q[0], q[1] - 1);
    };
    return PaintRow(picture, row, spans, colour, "PutRunsTPicture");
}

int PutSpanTPicture(TPicture* picture, int row, int x0, int x1, int colour) {
    if (!RowArgs(picture, row, "PutSpanTPicture")) return 0;
    if (colour != 0 && colour != 1) {
        TraceError(RAST_ERR_COLOR, "PutSpanTPicture");
        return 0;
    }
    if (x0 > x1) std::swap(x0, x1);
    auto spans = [&](auto f) { f(x0, x1); };
    return PaintRow(picture, row, spans, colour, "PutSpanTPicture");
}

int GetWordsTPicture(const TPicture* picture, int row, std::uint32_t* words) {
    if (!RowArgs(picture, row, "GetWordsTPicture")) return 0;
    if (!words) {
        TraceError(RAST_ERR_NO_ARGUMENT, "GetWordsTPicture");
        return 0;
    }
    const Tile* trow = picture->tiles + std::int64_t(row >> 5) * picture->tileCols;
    int r = row & 31;
    for (int tc = 0; tc < picture->tileCols; ++tc)
        words[tc] = RowWord(trow[tc], r) & ColumnMask(picture, tc);
    return 1;
}

int PutWordsTPicture(TPicture* picture, int row, const std::uint32_t* words) {
    if (!RowArgs(picture, row, "PutWordsTPicture")) return 0;
    if (!words) {
        TraceError(RAST_ERR_NO_ARGUMENT, "PutWordsTPicture");
        return 0;
    }
    std::int64_t base = std::int64_t(row >> 5) * picture->tileCols;
    int r = row & 31;
    std::int64_t need = 0;
    for (int tc = 0; tc < picture->tileCols; ++tc) {
        std::uint32_t want = words[tc] & ColumnMask(picture, tc);
        if (RowWord(picture->tiles[base + tc], r) != want && WriteNeedsTile(picture, base + tc))
            ++need;
    }
    TileReserve reserve;
    if (!reserve.Reserve(need)) {
        NoMemory("PutWordsTPicture");
        return 0;
    }
    for (int tc = 0; tc < picture->tileCols; ++tc) {
        std::uint32_t want = words[tc] & ColumnMask(picture, tc);
        if (RowWord(picture->tiles[base + tc], r) == want) continue;
        Tile t = reserve.Writable(picture, base + tc);
        if (t) StoreRow(t, r, want);
    }
    return 1;
}
