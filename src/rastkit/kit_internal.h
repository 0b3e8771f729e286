#pragma once
// Inside of the raster kit: the picture record, tile references and the helpers every
// operation shares. Not for use outside src/rastkit.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "rastkit/rastkit.h"

namespace rastkit {

// A tile reference: null is the all-white marker, kBlack the all-black marker, anything
// else a 128-byte bitmap owned by the picture (or by its undo log).
using Tile = std::uint8_t*;
// Only the markers' addresses mean anything; their bytes are never written, and a stray write
// through one faults on the read-only page instead of passing unnoticed.
inline const std::uint8_t kBlackMarker = 1;
inline const std::uint8_t kNotLoggedMarker = 2;
inline Tile BlackTile() { return const_cast<Tile>(&kBlackMarker); }
inline Tile NotLogged() { return const_cast<Tile>(&kNotLoggedMarker); }
inline bool IsWhite(Tile t) { return t == nullptr; }
inline bool IsBlack(Tile t) { return t == &kBlackMarker; }
inline bool IsBitmap(Tile t) { return t != nullptr && t != &kBlackMarker; }

// One 64-pixel stretch (a pair of tile columns) of a tile row as the run reader sees it:
// where the rows of its two tiles are read from (markers stand for constant rows).
struct RowViewEntry {
    const std::uint8_t* left;
    const std::uint8_t* right;
    std::int64_t pair;  // tile columns 2 pair and 2 pair + 1
};

struct UndoLog {
    Tile* saved = nullptr;  // per tile: NotLogged() or the tile as it was
    bool enabled = false;
    bool any = false;  // some tile is saved
};

}  // namespace rastkit

struct TPicture {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::int32_t tileRows = 0;
    std::int32_t tileCols = 0;
    double rowDpi = 0;
    double colDpi = 0;
    rastkit::Tile* tiles = nullptr;  // tileRows * tileCols, row-major
    rastkit::UndoLog* log = nullptr;
    // Bumped whenever a tile reference or the tile table changes; guards the run reader's
    // view of one tile row, which holds tile addresses.
    std::uint64_t stamp = 1;
    mutable std::uint64_t rowViewStamp = 0;
    mutable std::int32_t rowViewRow = -1;
    mutable std::int32_t rowViewCount = 0;
    mutable std::int32_t rowViewCapacity = 0;
    mutable rastkit::RowViewEntry* rowView = nullptr;
};

namespace rastkit {

// ---- allocator (memory.cpp) ----
void* RawAlloc(std::size_t bytes);  // through the hook and the counters; no error recorded
void* RawZeroAlloc(std::size_t bytes);  // the same, zero-filled
void RawFree(void* block, std::size_t bytes);
// Takes ahead the memory of `n` more tiles where the slab lacks it by several large
// blocks, their pages touched on the band threads: a change of a whole page's tiles would
// otherwise fault them in one by one on its own thread.
void PrepareTiles(std::int64_t n);
Tile AllocTile();       // uninitialised bitmap, or null
void FreeTile(Tile t);  // bitmaps only; markers ignored
inline void FreeTileRef(Tile t) {
    if (IsBitmap(t)) FreeTile(t);
}
// Consecutive uninitialised bitmaps.
struct TileRun {
    Tile first;
    std::int64_t count;
};
// `n` bitmaps taken under one lock, in runs of consecutive slots of chunks of their own
// (a chunk holds a few hundred): the runs, `*runCount` of them, in a block to give back
// with RawFree. Null, with nothing taken, when memory runs out or when an allocation hook
// must see every bitmap as an allocation of its own.
TileRun* AllocTileRuns(std::int64_t n, std::int64_t* runCount);
void NoMemory(const char* name);  // TraceError(1, name)

// The guard at the top of the kit's operations: TRUE, with the no-image error recorded under
// the operation's name, when any of the images is missing.
template <typename... Images>
bool NoImage(const char* name, const Images*... images) {
    if ((... && images)) return false;
    TraceError(RAST_ERR_NO_IMAGE, name);
    return true;
}

// ---- tile helpers ----
inline std::int64_t TileCount(const TPicture* p) { return std::int64_t(p->tileRows) * p->tileCols; }
inline std::uint32_t ColumnMask(const TPicture* p, int tc) {
    int w = p->cols - tc * 32;
    return w >= 32 ? 0xFFFFFFFFu : (0xFFFFFFFFu << (32 - w));
}
inline int TileHeight(const TPicture* p, int tr) {
    int h = p->rows - tr * 32;
    return h >= 32 ? 32 : h;
}
inline bool IsFullTile(const TPicture* p, int tr, int tc) {
    return (tr + 1) * 32 <= p->rows && (tc + 1) * 32 <= p->cols;
}
inline bool IsFullTileIndex(const TPicture* p, std::int64_t i) {
    return IsFullTile(p, int(i / p->tileCols), int(i % p->tileCols));
}
// Fills a bitmap with the pixels of a marker (white, or black inside the image).
void FillTileFromMarker(const TPicture* p, std::int64_t index, Tile dst, Tile marker);
// Bits of a tile as it would be black everywhere inside the image.
void FillBlackMasked(const TPicture* p, std::int64_t index, Tile dst);
bool TileAllZero(const std::uint8_t* bits);
bool TileAllOnes(const std::uint8_t* bits);
// Returns the marker a bitmap can be replaced by (null, black) or the bitmap itself.
Tile Canonical(const TPicture* p, std::int64_t index, Tile bitmap);

inline std::uint32_t ByteSwap(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::uint32_t LoadRow(const std::uint8_t* bits, int r) {
    std::uint32_t v;
    std::memcpy(&v, bits + 4 * r, 4);
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) v = ByteSwap(v);
    return v;
}
inline void StoreRow(std::uint8_t* bits, int r, std::uint32_t v) {
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) v = ByteSwap(v);
    std::memcpy(bits + 4 * r, &v, 4);
}

// ---- writing under the undo log ----
inline bool LogWants(const TPicture* p, std::int64_t i) {
    return p->log && p->log->enabled && p->log->saved[i] == NotLogged();
}
// Whether making tile i writable needs a new bitmap.
inline bool WriteNeedsTile(const TPicture* p, std::int64_t i) {
    return !IsBitmap(p->tiles[i]) || LogWants(p, i);
}
// Assigns a tile reference directly (no log); for pictures under construction.
inline void SetTileRef(TPicture* p, std::int64_t i, Tile t) {
    p->tiles[i] = t;
    ++p->stamp;
}
// Forgets the run reader's row view (after the tile table changed shape).
void DropRowList(TPicture* p);
// Marks the tile table changed after a reference was stored directly.
inline void TouchTiles(TPicture* p) { ++p->stamp; }
// Puts a new reference into tile i; the old one goes to the undo log when the log wants
// it, else it is released.
void ReplaceTile(TPicture* p, std::int64_t i, Tile t);

// Tiles allocated ahead of a change so that the change itself cannot fail.
class TileReserve {
public:
    TileReserve() = default;
    ~TileReserve();
    TileReserve(const TileReserve&) = delete;
    TileReserve& operator=(const TileReserve&) = delete;
    bool Reserve(std::int64_t n);  // false (nothing kept) when memory runs out
    Tile Take();                   // never null after a successful Reserve of enough tiles
    // Tile i made writable, taking a new bitmap from the reserve when needed.
    Tile Writable(TPicture* p, std::int64_t i);

private:
    // Few tiles are taken one by one, from the slab's chunks with room; many are taken in
    // runs of whole chunks, which spares a lock per tile and a table a pointer per tile
    // (fresh pages, a fault each, for a page's worth).
    Tile* items_ = nullptr;
    std::int64_t count_ = 0;
    std::int64_t taken_ = 0;
    std::int64_t capacity_ = 0;
    TileRun* runs_ = nullptr;
    std::int64_t runCount_ = 0;
    std::int64_t run_ = 0;       // the run tiles are taken from
    std::int64_t runTaken_ = 0;  // tiles taken of it
};

// A new picture with the tile table and no tiles (all white); null when memory runs out
// (no error recorded).
TPicture* NewPicture(std::int32_t rows, std::int32_t cols);
void DeletePicture(TPicture* p);
// Empties the undo log of a picture whose geometry changes in place; `table` is a new
// saved-tile table for `newCount` tiles, or null to reuse the old one (same count).
void ResetLogForGeometry(TPicture* p, Tile* table, std::int64_t newCount);

// Pixel access without checks.
inline int PixelAt(const TPicture* p, int x, int y) {
    Tile t = p->tiles[std::int64_t(y >> 5) * p->tileCols + (x >> 5)];
    if (!t) return 0;
    if (IsBlack(t)) return 1;
    return (LoadRow(t, y & 31) >> (31 - (x & 31))) & 1;
}

// A growable array of trivially copyable items whose memory comes from the kit's
// allocator; a failed growth is remembered (ok() false) instead of thrown.
template <class T>
class KitArray {
public:
    KitArray() = default;
    KitArray(const KitArray&) = delete;
    KitArray& operator=(const KitArray&) = delete;
    ~KitArray() {
        if (items_) RawFree(items_, capacity_ * sizeof(T));
    }
    bool push_back(const T& v) {
        if (!ok_) return false;
        if (size_ == capacity_) {
            std::size_t cap = capacity_ ? capacity_ * 2 : 64;
            T* fresh = static_cast<T*>(RawAlloc(cap * sizeof(T)));
            if (!fresh) {
                ok_ = false;
                return false;
            }
            if (items_) {
                std::memcpy(static_cast<void*>(fresh), items_, size_ * sizeof(T));
                RawFree(items_, capacity_ * sizeof(T));
            }
            items_ = fresh;
            capacity_ = cap;
        }
        items_[size_++] = v;
        return true;
    }
    bool ok() const { return ok_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    T* data() { return items_; }
    T& operator[](std::size_t i) { return items_[i]; }
    T& back() { return items_[size_ - 1]; }
    T* begin() { return items_; }
    T* end() { return items_ + size_; }

private:
    T* items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool ok_ = true;
};

// Span painting with all-or-nothing semantics: spans (row, x0, x1 inclusive) are
// clipped, the tiles they need are reserved, then they are painted.
struct Span {
    std::int32_t y, x0, x1;
};
class SpanList {
public:
    ~SpanList();
    bool Add(int y, int x0, int x1);
    bool ok() const { return ok_; }
    const Span* data() const { return items_; }
    std::int64_t size() const { return count_; }
    void Clear() { count_ = 0; }

private:
    Span* items_ = nullptr;
    std::int64_t count_ = 0;
    std::int64_t capacity_ = 0;
    bool ok_ = true;
};
// 1 painted, 0 out of memory (the picture unchanged; error recorded under `name`).
int PaintSpans(TPicture* p, const SpanList& spans, int colour, const char* name);

bool SameSize(const TPicture* a, const TPicture* b);
// Copies pixels of a window (x0, y0, width w, height h; may reach outside) of src into
// dst at (0, 0) one to one. dst must be white and at least w x h. 1 or 0 (no memory;
// dst's tiles made so far are left, the caller frees dst).
int CopyWindowInto(const TPicture* src, int x0, int y0, TPicture* dst);

// Bit-matrix transpose of one 32 x 32 tile, in place.
void TransposeTile(std::uint8_t* bits);

}  // namespace rastkit
