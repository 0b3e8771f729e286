// Boolean operations tile by tile: markers decide most tiles without touching bits;
// bitmap pairs are combined a 64-bit word at a time.
#include <atomic>
#include <memory>
#include <vector>

#include "platform/parallel.h"
#include "rastkit/kit_internal.h"
#include "rastkit/kitthreads.h"

using namespace rastkit;

namespace {

enum class Op { kOr, kAnd, kAndNot, kXor };

enum class Act {
    kNone,        // destination unchanged
    kWhite,       // destination becomes the white marker
    kBlack,       // destination becomes the black marker
    kFromSrc,     // destination becomes a copy of the source tile
    kFromSrcInv,  // destination becomes the inverted source tile
    kCombine,     // both bitmaps: destination op= source
    kInvertDest,  // destination bitmap inverted
};

[[gnu::always_inline]] inline Act Plan(Op op, Tile d, Tile s) {
    const bool sW = IsWhite(s), sB = IsBlack(s), dW = IsWhite(d), dB = IsBlack(d);
    switch (op) {
        case Op::kOr:
            if (sW || dB) return Act::kNone;
            if (sB) return Act::kBlack;
            return dW ? Act::kFromSrc : Act::kCombine;
        case Op::kAnd:
            if (sB || dW) return Act::kNone;
            if (sW) return Act::kWhite;
            return dB ? Act::kFromSrc : Act::kCombine;
        case Op::kAndNot:
            if (sW || dW) return Act::kNone;
            if (sB) return Act::kWhite;
            return dB ? Act::kFromSrcInv : Act::kCombine;
        case Op::kXor:
            if (sW) return Act::kNone;
            if (sB) return dW ? Act::kBlack : (dB ? Act::kWhite : Act::kInvertDest);
            if (dW) return Act::kFromSrc;
            return dB ? Act::kFromSrcInv : Act::kCombine;
    }
    return Act::kNone;
}

inline void Load16(const std::uint8_t* b, std::uint64_t* w) { std::memcpy(w, b, kTileBytes); }
inline void Store16(std::uint8_t* b, const std::uint64_t* w) { std::memcpy(b, w, kTileBytes); }

// out = a op b, word by word (byte order does not matter for these).
void Combine(Op op, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out) {
    std::uint64_t x[16], y[16];
    Load16(a, x);
    Load16(b, y);
    switch (op) {
        case Op::kOr:
            for (int i = 0; i < 16; ++i) x[i] |= y[i];
            break;
        case Op::kAnd:
            for (int i = 0; i < 16; ++i) x[i] &= y[i];
            break;
        case Op::kAndNot:
            for (int i = 0; i < 16; ++i) x[i] &= ~y[i];
            break;
        case Op::kXor:
            for (int i = 0; i < 16; ++i) x[i] ^= y[i];
            break;
    }
    Store16(out, x);
}

// Inverts a bitmap in place, keeping the pixels beyond the image white.
void InvertMasked(const TPicture* p, std::int64_t i, std::uint8_t* bits) {
    int tr = int(i / p->tileCols), tc = int(i % p->tileCols);
    std::uint32_t mask = ColumnMask(p, tc);
    int h = TileHeight(p, tr);
    for (int r = 0; r < 32; ++r) StoreRow(bits, r, r < h ? (~LoadRow(bits, r) & mask) : 0u);
}

// Replaces tile i's bitmap by a marker when it became uniform.
void Settle(TPicture* p, std::int64_t i) {
    Tile t = p->tiles[i];
    if (!IsBitmap(t)) return;
    Tile c = Canonical(p, i, t);
    if (c != t) ReplaceTile(p, i, c);
}

// ---- the copying forms ----------------------------------------------------------
// Tiles are combined 16 bytes at a time in registers; whether the result is all white
// or all black falls out of the same pass, so a uniform result never needs a bitmap and
// a new bitmap is written once. The source's bitmaps lie wherever they were made, so
// they are fetched some tiles ahead of use: reading them is what the routine waits on.
using Vec = std::uint64_t __attribute__((vector_size(16)));
constexpr int kVecs = kTileBytes / 16;
constexpr std::int64_t kAhead = 48;  // tiles between a fetch and its use

enum class Shade { kMixed, kZero, kOnes };

struct TileRegs {
    Vec v[kVecs];
};

inline Vec LoadVec(const std::uint8_t* b, int k) {
    Vec v;
    std::memcpy(&v, b + 16 * k, 16);
    return v;
}

template <Op op>
inline Vec Apply(Vec a, Vec b) {
    if constexpr (op == Op::kOr) return a | b;
    if constexpr (op == Op::kAnd) return a & b;
    if constexpr (op == Op::kAndNot) return a & ~b;
    return a ^ b;
}

inline Shade ShadeOf(const TileRegs& r) {
    Vec any = r.v[0], all = r.v[0];
    for (int k = 1; k < kVecs; ++k) {
        any |= r.v[k];
        all &= r.v[k];
    }
    if ((any[0] | any[1]) == 0) return Shade::kZero;
    if ((all[0] & all[1]) == ~std::uint64_t(0)) return Shade::kOnes;
    return Shade::kMixed;
}

inline Shade LoadTile(const std::uint8_t* a, TileRegs& r) {
    for (int k = 0; k < kVecs; ++k) r.v[k] = LoadVec(a, k);
    return ShadeOf(r);
}

template <Op op>
inline Shade CombineTile(const std::uint8_t* a, const std::uint8_t* b, TileRegs& r) {
    for (int k = 0; k < kVecs; ++k) r.v[k] = Apply<op>(LoadVec(a, k), LoadVec(b, k));
    return ShadeOf(r);
}

inline void StoreTile(std::uint8_t* dst, const TileRegs& r) { std::memcpy(dst, r.v, kTileBytes); }

// Inlined by force: as a call of its own, the compiler finds it has no effect and drops it.
[[gnu::always_inline]] inline void Prefetch(Tile t) {
    if (!IsBitmap(t)) return;
    __builtin_prefetch(t);
    __builtin_prefetch(t + 64);
}

// Writes tile references of one picture with the undo log checked once per routine.
// The stamp moves once at the end by the number of references changed: nothing reads
// the picture between the stores. Writers of disjoint ranges of an unlogged picture may
// work side by side; the caller then moves the stamp by their changes.
template <bool kLogged>
class TileWriter {
public:
    explicit TileWriter(TPicture* p, bool stamps = true)
        : p_(p), tiles_(p->tiles), saved_(kLogged ? p->log->saved : nullptr), stamps_(stamps) {}
    ~TileWriter() {
        if (kLogged && logged_) p_->log->any = true;
        if (stamps_) p_->stamp += changes_;
    }
    std::uint64_t Changes() const { return changes_; }
    bool Wants(std::int64_t i) const { return kLogged && saved_[i] == NotLogged(); }
    void Put(std::int64_t i, Tile t) {
        Tile old = tiles_[i];
        if (old == t) return;
        if (Wants(i)) {
            saved_[i] = old;
            logged_ = true;
        } else {
            FreeTileRef(old);
        }
        tiles_[i] = t;
        ++changes_;
    }

private:
    TPicture* p_;
    Tile* tiles_;
    Tile* saved_;
    std::uint64_t changes_ = 0;
    bool logged_ = false;
    bool stamps_;
};

// Bitmaps tiles [from, to) of the copying form need.
template <Op op, bool kLogged>
std::int64_t CopyNeed(const TPicture* d, const TPicture* s, std::int64_t from, std::int64_t to) {
    const Tile* const dtiles = d->tiles;
    const Tile* const stiles = s->tiles;
    const Tile* saved = kLogged ? d->log->saved : nullptr;
    std::int64_t need = 0;
    for (std::int64_t i = from; i < to; ++i) {
        Tile dt = dtiles[i], st = stiles[i];
        if (!dt && !st) continue;
        Act a = Plan(op, dt, st);
        if (a == Act::kFromSrc || a == Act::kFromSrcInv ||
            (kLogged && (a == Act::kCombine || a == Act::kInvertDest) && saved[i] == NotLogged()))
            ++need;
    }
    return need;
}

// Tiles [from, to) of d op= s, with the bitmaps counted by CopyNeed in `reserve`.
template <Op op, bool kLogged>
void CopyTiles(TPicture* d, const TPicture* s, std::int64_t from, std::int64_t to,
               TileReserve& reserve, TileWriter<kLogged>& w) {
    Tile* const dtiles = d->tiles;
    const Tile* const stiles = s->tiles;
    for (std::int64_t i = from; i < to; ++i) {
        if (i + kAhead < to) {
            Prefetch(stiles[i + kAhead]);
            Prefetch(dtiles[i + kAhead]);
        }
        Tile dt = dtiles[i], st = stiles[i];
        if (!dt && !st) continue;
        TileRegs r;
        Shade shade;
        const Act a = Plan(op, dt, st);
        switch (a) {
            case Act::kNone:
                continue;
            case Act::kWhite:
                w.Put(i, nullptr);
                continue;
            case Act::kBlack:
                w.Put(i, BlackTile());
                continue;
            case Act::kFromSrc:
                shade = LoadTile(st, r);
                break;
            case Act::kCombine:
                shade = CombineTile<op>(dt, st, r);
                if (shade == Shade::kMixed && !w.Wants(i)) {
                    StoreTile(dt, r);
                    continue;
                }
                break;
            case Act::kFromSrcInv:
            case Act::kInvertDest: {
                // Rare (a black marker meets a bitmap): made the plain way.
                Tile t = reserve.Writable(d, i);
                if (a == Act::kFromSrcInv) std::memcpy(t, st, kTileBytes);
                InvertMasked(d, i, t);
                Settle(d, i);
                continue;
            }
        }
        Tile t;
        if (shade == Shade::kZero) {
            t = nullptr;
        } else if (shade == Shade::kOnes && IsFullTileIndex(d, i)) {
            t = BlackTile();
        } else {
            t = reserve.Take();
            StoreTile(t, r);
        }
        w.Put(i, t);
    }
}

inline bool Logging(const TPicture* d) { return d->log && d->log->enabled; }

// Bitmaps the copying form into d needs, on the calling thread.
template <Op op>
std::int64_t CopyNeedAll(const TPicture* d, const TPicture* s) {
    const std::int64_t n = TileCount(d);
    return Logging(d) ? CopyNeed<op, true>(d, s, 0, n) : CopyNeed<op, false>(d, s, 0, n);
}

// d op= s on the calling thread, with the bitmaps counted by CopyNeedAll in `reserve`.
template <Op op>
void CopyAll(TPicture* d, const TPicture* s, TileReserve& reserve) {
    const std::int64_t n = TileCount(d);
    if (Logging(d)) {
        TileWriter<true> w(d);
        CopyTiles<op, true>(d, s, 0, n, reserve, w);
    } else {
        TileWriter<false> w(d);
        CopyTiles<op, false>(d, s, 0, n, reserve, w);
    }
}

// Every destination op= s on the calling thread; every bitmap is reserved before any
// tile changes, so that a lack of memory leaves all of them as they were.
template <Op op>
int CopyBoolean(TPicture* const* ds, int count, const TPicture* s, const char* name) {
    std::unique_ptr<TileReserve[]> reserves(new (std::nothrow) TileReserve[std::size_t(count)]);
    if (!reserves) {
        NoMemory(name);
        return 0;
    }
    for (int j = 0; j < count; ++j) {
        if (!reserves[std::size_t(j)].Reserve(CopyNeedAll<op>(ds[j], s))) {
            NoMemory(name);
            return 0;
        }
    }
    for (int j = 0; j < count; ++j) CopyAll<op>(ds[j], s, reserves[std::size_t(j)]);
    return 1;
}

// Tile rows a band of a copy takes at least: below that, waking a thread costs more
// than the band's work.
constexpr std::int32_t kBandTileRows = 32;
// A band's work is cut into this many shares that the threads take in turn, so that a
// thread that starts late (the processors are shared) leaves its shares to the others.
constexpr int kSharesPerBand = 4;

// The threads the kit's whole-image operations on this thread may take (RastKitThreads).
int& KitThreads() {
    thread_local int threads = 1;
    return threads;
}

// The bands a copy into d splits into (1: no split). Only the unlogged forms that never
// remake a destination bitmap through the picture's own helpers (or, and) split: those
// move the picture's stamp tile by tile.
int CopyBands(const TPicture* d) {
    if (d->log && d->log->enabled) return 1;
    const int threads = vq::ThreadsOrCores(KitThreads());
    if (threads <= 1) return 1;
    return std::max(1, std::min(threads, d->tileRows / kBandTileRows));
}

// The copy into every destination (unlogged, of one size) in shares of tile rows, on
// `bands` threads side by side; a share does its rows of every destination, so that the
// source's tiles are read from the cache for all but the first. Every share's bitmaps
// are reserved before any tile changes, so that a lack of memory leaves the destinations
// as they were.
template <Op op>
int CopyBooleanInBands(TPicture* const* ds, int dests, const TPicture* s, const char* name,
                       int bands) {
    try {
        const int shares = bands * kSharesPerBand;
        const auto count = static_cast<std::size_t>(shares);
        const auto width = static_cast<std::size_t>(dests);
        std::vector<std::int64_t> start(count + 1);
        std::vector<std::int64_t> need(count * width);
        for (std::size_t k = 0; k <= count; ++k)
            start[k] = std::int64_t(vq::ShareStart(int(k), shares, std::size_t(s->tileRows))) *
                       s->tileCols;
        for (std::size_t k = 0; k < count; ++k)
            for (std::size_t j = 0; j < width; ++j)
                need[k * width + j] = CopyNeed<op, false>(ds[j], s, start[k], start[k + 1]);
        std::unique_ptr<TileReserve[]> reserves(new TileReserve[count * width]);
        for (std::size_t j = 0; j < width; ++j) {
            // A destination's bitmaps, touched ahead on the band threads, one destination at
            // a time: both at once would take twice the blocks in one go, on as many band
            // threads, and a thread started for them brings fresh memory of its own.
            std::int64_t total = 0;
            for (std::size_t k = 0; k < count; ++k) total += need[k * width + j];
            PrepareTiles(total);
            for (std::size_t k = 0; k < count; ++k) {
                if (!reserves[k * width + j].Reserve(need[k * width + j])) {
                    NoMemory(name);
                    return 0;
                }
            }
        }
        std::vector<std::uint64_t> changes(count * width, 0);
        std::atomic<int> next{0};
        vq::RunBands(bands, [&](int) {
            for (int k = next++; k < shares; k = next++) {
                const auto at = static_cast<std::size_t>(k);
                for (std::size_t j = 0; j < width; ++j) {
                    TileWriter<false> w(ds[j], false);
                    CopyTiles<op, false>(ds[j], s, start[at], start[at + 1],
                                         reserves[at * width + j], w);
                    changes[at * width + j] = w.Changes();
                }
            }
        });
        for (std::size_t k = 0; k < count * width; ++k) ds[k % width]->stamp += changes[k];
    } catch (const std::bad_alloc&) {
        NoMemory(name);
        return 0;
    }
    return 1;
}

// Every destination (distinct, none of them the source, all of the source's size) op= s.
template <Op op>
int CopyBooleanFor(TPicture* const* ds, int dests, const TPicture* s, const char* name) {
    if constexpr (op == Op::kOr || op == Op::kAnd) {
        int bands = CopyBands(ds[0]);
        for (int j = 1; j < dests; ++j) bands = std::min(bands, CopyBands(ds[j]));
        if (bands > 1) return CopyBooleanInBands<op>(ds, dests, s, name, bands);
    }
    return CopyBoolean<op>(ds, dests, s, name);
}

int Boolean(Op op, TPicture* d, TPicture* s, int move, const char* name) {
    if (NoImage(name, d, s)) return 0;
    if (!SameSize(d, s)) {
        TraceError(RAST_ERR_RANGE, name);
        return 0;
    }
    if (d == s) {
        if (op == Op::kAndNot || op == Op::kXor) {
            std::int64_t n = TileCount(d);
            for (std::int64_t i = 0; i < n; ++i)
                if (d->tiles[i]) ReplaceTile(d, i, nullptr);
        }
        return 1;
    }
    if (move && s->log && s->log->enabled) {
        TraceError(RAST_ERR_LOGGING, name);
        return 0;
    }
    if (!move) {
        TPicture* const ds[] = {d};
        switch (op) {
            case Op::kOr:
                return CopyBooleanFor<Op::kOr>(ds, 1, s, name);
            case Op::kAnd:
                return CopyBooleanFor<Op::kAnd>(ds, 1, s, name);
            case Op::kAndNot:
                return CopyBooleanFor<Op::kAndNot>(ds, 1, s, name);
            case Op::kXor:
                return CopyBooleanFor<Op::kXor>(ds, 1, s, name);
        }
    }
    const std::int64_t n = TileCount(d);
    std::int64_t need = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        Act a = Plan(op, d->tiles[i], s->tiles[i]);
        if (move) {
            if (a == Act::kInvertDest && LogWants(d, i)) ++need;
        } else if (a == Act::kFromSrc || a == Act::kFromSrcInv ||
                   ((a == Act::kCombine || a == Act::kInvertDest) && LogWants(d, i))) {
            ++need;
        }
    }
    TileReserve reserve;
    if (!reserve.Reserve(need)) {
        NoMemory(name);
        return 0;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        Tile dt = d->tiles[i], st = s->tiles[i];
        if (!dt && !st) continue;
        Act a = Plan(op, dt, st);
        switch (a) {
            case Act::kNone:
                break;
            case Act::kWhite:
                ReplaceTile(d, i, nullptr);
                break;
            case Act::kBlack:
                ReplaceTile(d, i, BlackTile());
                break;
            case Act::kFromSrc:
            case Act::kFromSrcInv: {
                Tile t;
                if (move) {
                    t = st;
                    SetTileRef(s, i, nullptr);
                } else {
                    t = reserve.Take();
                    std::memcpy(t, st, kTileBytes);
                }
                if (a == Act::kFromSrcInv) InvertMasked(d, i, t);
                ReplaceTile(d, i, t);
                Settle(d, i);
                break;
            }
            case Act::kCombine:
                if (move && LogWants(d, i)) {
                    // The destination's tile goes to its log untouched; the result is built in
                    // the source's tile, which changes hands.
                    Combine(op, dt, st, st);
                    SetTileRef(s, i, nullptr);
                    ReplaceTile(d, i, st);
                } else {
                    Tile t = reserve.Writable(d, i);
                    Combine(op, t, st, t);
                }
                Settle(d, i);
                break;
            case Act::kInvertDest: {
                Tile t = reserve.Writable(d, i);
                InvertMasked(d, i, t);
                Settle(d, i);
                break;
            }
        }
        if (move && s->tiles[i]) {
            FreeTileRef(s->tiles[i]);
            SetTileRef(s, i, nullptr);
        }
    }
    return 1;
}

}  // namespace

RastKitThreads::RastKitThreads(int threads) : m_previous(KitThreads()) { KitThreads() = threads; }
RastKitThreads::~RastKitThreads() { KitThreads() = m_previous; }

int TPictureOrTPicture(TPicture* destination, TPicture* source, int move) {
    return Boolean(Op::kOr, destination, source, move, "TPictureOrTPicture");
}
int TPictureAndTPicture(TPicture* destination, TPicture* source, int move) {
    return Boolean(Op::kAnd, destination, source, move, "TPictureAndTPicture");
}
int TPictureAndNotTPicture(TPicture* destination, TPicture* source, int move) {
    return Boolean(Op::kAndNot, destination, source, move, "TPictureAndNotTPicture");
}
int TPictureXorTPicture(TPicture* destination, TPicture* source, int move) {
    return Boolean(Op::kXor, destination, source, move, "TPictureXorTPicture");
}

int rastOrImage(rastImage destination, rastImage source, int move) {
    return Boolean(Op::kOr, destination, source, move, "rastOrImage");
}
int rastOrImageIntoBoth(rastImage first, rastImage second, rastImage source) {
    const char* const name = "rastOrImageIntoBoth";
    if (NoImage(name, first, second, source)) return 0;
    if (!SameSize(first, source) || !SameSize(second, source)) {
        TraceError(RAST_ERR_RANGE, name);
        return 0;
    }
    // An image or'ed with itself stays as it is, and one destination named twice takes
    // the source once.
    if (first == source || first == second) return Boolean(Op::kOr, second, source, 0, name);
    if (second == source) return Boolean(Op::kOr, first, source, 0, name);
    TPicture* const ds[] = {first, second};
    return CopyBooleanFor<Op::kOr>(ds, 2, source, name);
}
int rastAndImage(rastImage destination, rastImage source, int move) {
    return Boolean(Op::kAnd, destination, source, move, "rastAndImage");
}
int rastAndNotImage(rastImage destination, rastImage source, int move) {
    return Boolean(Op::kAndNot, destination, source, move, "rastAndNotImage");
}
int rastXorImage(rastImage destination, rastImage source, int move) {
    return Boolean(Op::kXor, destination, source, move, "rastXorImage");
}

int rastNotImage(rastImage image) {
    if (NoImage("rastNotImage", image)) return 0;
    const std::int64_t n = TileCount(image);
    std::int64_t need = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        Tile t = image->tiles[i];
        if ((IsWhite(t) && !IsFullTileIndex(image, i)) || (IsBitmap(t) && LogWants(image, i)))
            ++need;
    }
    TileReserve reserve;
    if (!reserve.Reserve(need)) {
        NoMemory("rastNotImage");
        return 0;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        Tile t = image->tiles[i];
        if (IsBlack(t)) {
            ReplaceTile(image, i, nullptr);
        } else if (IsWhite(t) && IsFullTileIndex(image, i)) {
            ReplaceTile(image, i, BlackTile());
        } else {
            Tile w = reserve.Writable(image, i);  // a white edge tile becomes a zero bitmap
            InvertMasked(image, i, w);
            Settle(image, i);
        }
    }
    return 1;
}

int rastImageAndImage(rastImage a, rastImage b, rastImage destination) {
    if (NoImage("rastImageAndImage", a, b, destination)) return 0;
    if (!SameSize(a, b) || !SameSize(a, destination)) {
        TraceError(RAST_ERR_RANGE, "rastImageAndImage");
        return 0;
    }
    if (destination == a) return Boolean(Op::kAnd, a, b, 0, "rastImageAndImage");
    if (destination == b) return Boolean(Op::kAnd, b, a, 0, "rastImageAndImage");
    const std::int64_t n = TileCount(a);
    auto bitmapResult = [&](std::int64_t i) {
        Tile x = a->tiles[i], y = b->tiles[i];
        return !IsWhite(x) && !IsWhite(y) && (IsBitmap(x) || IsBitmap(y));
    };
    std::int64_t need = 0;
    for (std::int64_t i = 0; i < n; ++i)
        if (bitmapResult(i) && WriteNeedsTile(destination, i)) ++need;
    TileReserve reserve;
    if (!reserve.Reserve(need)) {
        NoMemory("rastImageAndImage");
        return 0;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        Tile x = a->tiles[i], y = b->tiles[i];
        if (IsWhite(x) || IsWhite(y)) {
            if (destination->tiles[i]) ReplaceTile(destination, i, nullptr);
        } else if (IsBlack(x) && IsBlack(y)) {
            ReplaceTile(destination, i, BlackTile());
        } else {
            Tile t = reserve.Writable(destination, i);
            if (IsBlack(x))
                std::memcpy(t, y, kTileBytes);
            else if (IsBlack(y))
                std::memcpy(t, x, kTileBytes);
            else
                Combine(Op::kAnd, x, y, t);
            Settle(destination, i);
        }
    }
    return 1;
}
