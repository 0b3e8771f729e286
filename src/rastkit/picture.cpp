// The tiled picture store: allocation, tiles, queries, packing, undo log.
#include <bit>
#include <cmath>
#include <cstring>

#include "rastkit/kit_internal.h"

namespace rastkit {

// ---------------------------------------------------------------------------------
// Tile helpers

void FillTileFromMarker(const TPicture* p, std::int64_t index, Tile dst, Tile marker) {
    // An edge tile reaches past the picture, so a black marker is unfolded through the mask here:
    // only the pixels inside come out set. The white case needs no mask.
    if (IsBlack(marker))
        FillBlackMasked(p, index, dst);
    else
        std::memset(dst, 0, kTileBytes);
}

// Sets just the pixels that lie inside the picture and writes zero to the rest of the tile. In a
// picture 40 rows high, tile row 1 covers rows 32 to 63, so its first 8 rows get the column mask
// and the other 24 get 0. All 32 rows are stored, so `dst` may hold anything beforehand.
void FillBlackMasked(const TPicture* p, std::int64_t index, Tile dst) {
    int tr = int(index / p->tileCols), tc = int(index % p->tileCols);
    std::uint32_t mask = ColumnMask(p, tc);
    int h = TileHeight(p, tr);
    for (int r = 0; r < 32; ++r) StoreRow(dst, r, r < h ? mask : 0u);
}

// Folds the 128 bytes into one word, eight at a time. The memcpy keeps the read valid whatever the
// alignment of `bits`. A tile must be a bitmap to come here, as the markers have no bytes to read.
bool TileAllZero(const std::uint8_t* bits) {
    std::uint64_t acc = 0;
    for (int i = 0; i < 16; ++i) {
        std::uint64_t w;
        std::memcpy(&w, bits + 8 * i, 8);
        acc |= w;
    }
    return acc == 0;
}

bool TileAllOnes(const std::uint8_t* bits) {
    std::uint64_t acc = ~std::uint64_t(0);
    for (int i = 0; i < 16; ++i) {
        std::uint64_t w;
        std::memcpy(&w, bits + 8 * i, 8);
        acc &= w;
    }
    return acc == ~std::uint64_t(0);
}

// Tells which reference should stand for the bitmap's content, but frees nothing: when the result
// differs from `bitmap`, the caller still owns the bitmap and has to free it, as rastResizeImage
// does. Black is offered for full tiles only, because a black marker counts as a whole tile of
// pixels (see CountBlackTPicture).
Tile Canonical(const TPicture* p, std::int64_t index, Tile bitmap) {
    if (TileAllZero(bitmap)) return nullptr;
    if (IsFullTileIndex(p, index) && TileAllOnes(bitmap)) return BlackTile();
    return bitmap;
}

// Takes over `t` and settles the old reference: it goes to the undo log if the log wants it,
// otherwise it is freed. Callers must not use the old bitmap afterwards, so anything needed from
// it is copied first, as Writable does. Putting back the same reference changes nothing, not even
// the stamp.
void ReplaceTile(TPicture* p, std::int64_t i, Tile t) {
    Tile old = p->tiles[i];
    if (old == t) return;
    if (LogWants(p, i)) {
        // The old tile now belongs to the log, which frees it in DropSaved or swaps it back in
        // rastUndoToggleImage. Without `any` set, both of those would pass over the entry.
        p->log->saved[i] = old;
        p->log->any = true;
    } else {
        FreeTileRef(old);
    }
    p->tiles[i] = t;
    ++p->stamp;
}

// The block is given back by its capacity, not its count, since that is the size it was taken with
// and the memory counters subtract what they are told. Row -1 marks that no row is held.
void DropRowList(TPicture* p) {
    if (p->rowView) RawFree(p->rowView, std::size_t(p->rowViewCapacity) * sizeof(RowViewEntry));
    p->rowView = nullptr;
    p->rowViewCapacity = 0;
    p->rowViewCount = 0;
    p->rowViewRow = -1;
    ++p->stamp;
}

// Gives back only what Take has not handed out; the tiles taken belong to whoever took them. A
// reserve holds its tiles either one by one in `items_` or as runs, and both forms are released
// here.
TileReserve::~TileReserve() {
    // Untaken tiles go back last first, so that the slab gets its chunks back in order.
    for (std::int64_t k = count_; k-- > taken_;) FreeTile(items_[k]);
    if (items_) RawFree(items_, std::size_t(capacity_) * sizeof(Tile));
    // Runs before `run_` are used up, `run_` itself may be partly taken, and later ones are whole.
    // With 1100 tiles in runs of 255, 255, 255, 255 and 80, after 300 takes `run_` is 1 and
    // `runTaken_` is 45: runs 4, 3 and 2 go back entirely, then tiles 254 down to 45 of run 1.
    for (std::int64_t r = runCount_; r-- > run_;) {
        const std::int64_t from = r == run_ ? runTaken_ : 0;
        for (std::int64_t k = runs_[r].count; k-- > from;)
            FreeTile(runs_[r].first + std::size_t(k) * kTileBytes);
    }
    if (runs_) RawFree(runs_, std::size_t(runCount_) * sizeof(TileRun));
}

// Gets all `n` tiles or none, so that a routine can reserve before it changes the picture and
// leave it untouched on failure. It reports no error itself; the caller does. Call it once per
// reserve, as a second call would overwrite the tables the destructor frees.
bool TileReserve::Reserve(std::int64_t n) {
    if (n <= 0) return true;
    PrepareTiles(n);
    // From this many the tiles fill chunks of their own. Where they cannot be had so, they
    // are taken one by one (a hook sees every tile; out of memory that fails too).
    constexpr std::int64_t kRunsFrom = 1024;
    if (n >= kRunsFrom && (runs_ = AllocTileRuns(n, &runCount_))) return true;
    items_ = static_cast<Tile*>(RawAlloc(std::size_t(n) * sizeof(Tile)));
    if (!items_) return false;
    capacity_ = n;
    for (count_ = 0; count_ < n; ++count_) {
        Tile t = AllocTile();
        if (!t) {
            // Everything is undone and the fields are cleared, so that the destructor, which still
            // runs after a failed Reserve, does not free the same tiles again.
            for (std::int64_t k = 0; k < count_; ++k) FreeTile(items_[k]);
            count_ = 0;
            RawFree(items_, std::size_t(n) * sizeof(Tile));
            items_ = nullptr;
            capacity_ = 0;
            return false;
        }
        items_[count_] = t;
    }
    return true;
}

Tile TileReserve::Take() {
    // In the order they were made: a run of new tiles then lies in memory in the order
    // the routine fills the tile table.
    if (taken_ < count_) return items_[taken_++];
    // Moves on to the next run once the current one is used up. `runTaken_` restarts at 0 with
    // each run, which the destructor relies on to find the first tile not taken.
    while (run_ < runCount_) {
        if (runTaken_ < runs_[run_].count)
            return runs_[run_].first + std::size_t(runTaken_++) * kTileBytes;
        ++run_;
        runTaken_ = 0;
    }
    // A miscount would be a kit fault; fall back to a fresh tile rather than crash.
    return AllocTile();
}

// Returns a bitmap of tile `i` that may be written to. A bitmap the log does not want is used in
// place and costs no tile. Otherwise a reserved tile gets the present content, bits or unfolded
// marker, and replaces the old one. The copy has to come before ReplaceTile, which may free `cur`.
// On null the picture is as it was.
Tile TileReserve::Writable(TPicture* p, std::int64_t i) {
    Tile cur = p->tiles[i];
    if (IsBitmap(cur) && !LogWants(p, i)) return cur;
    Tile t = Take();
    if (!t) return nullptr;
    if (IsBitmap(cur))
        std::memcpy(t, cur, kTileBytes);
    else
        FillTileFromMarker(p, i, t, cur);
    ReplaceTile(p, i, t);
    return t;
}

SpanList::~SpanList() {
    if (items_) RawFree(items_, std::size_t(capacity_) * sizeof(Span));
}

// A failed allocation is remembered in `ok_` and later calls fail at once, so a caller may add
// many spans and leave the check to PaintSpans, which looks at ok() before it paints. Spans are
// stored as given; clipping and swapping reversed ends come later.
bool SpanList::Add(int y, int x0, int x1) {
    if (!ok_) return false;
    if (count_ == capacity_) {
        std::int64_t cap = capacity_ ? capacity_ * 2 : 256;
        auto* fresh = static_cast<Span*>(RawAlloc(std::size_t(cap) * sizeof(Span)));
        // On failure the old array stays in place with its capacity, so the destructor can still
        // free it.
        if (!fresh) {
            ok_ = false;
            return false;
        }
        if (items_) {
            std::memcpy(fresh, items_, std::size_t(count_) * sizeof(Span));
            RawFree(items_, std::size_t(capacity_) * sizeof(Span));
        }
        items_ = fresh;
        capacity_ = cap;
    }
    items_[count_++] = Span{y, x0, x1};
    return true;
}

namespace {

// Column 0 is the highest bit. For a = 4 and b = 7, hi is 0x0FFFFFFF, lo is 0xFF000000, and the
// result is 0x0F000000. Column 31 is a case of its own because shifting a 32-bit value by 32 is
// undefined.
inline std::uint32_t SpanMask(int a, int b) {  // bits a..b of a tile row, 0 <= a <= b <= 31
    std::uint32_t hi = 0xFFFFFFFFu >> a;
    std::uint32_t lo = b == 31 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (b + 1));
    return hi & lo;
}

// Calls f(tileIndex, rowInTile, mask) for the tiles a clipped span touches.
template <class F>
void ForSpanTiles(const TPicture* p, const Span& s, F f) {
    // The span must have been through ClipSpan, as the tile index is not checked here. A span from
    // x0 = 30 to x1 = 70 touches three tiles: columns 30 to 31 of tile 0, all 32 of tile 1, and 0
    // to 6 of tile 2.
    std::int64_t base = std::int64_t(s.y >> 5) * p->tileCols;
    int r = s.y & 31;
    for (int tc = s.x0 >> 5; tc <= (s.x1 >> 5); ++tc) {
        int a = tc == (s.x0 >> 5) ? (s.x0 & 31) : 0;
        int b = tc == (s.x1 >> 5) ? (s.x1 & 31) : 31;
        f(base + tc, r, SpanMask(a, b));
    }
}

// Changes the span in place, so PaintSpans hands it a copy. The ends are put in order before they
// are cut: in a picture of 100 columns, 120 to 90 becomes 90 to 99. A span wholly to one side ends
// up reversed, such as 120 to 99 or 0 to -1, and the last test turns it away.
bool ClipSpan(const TPicture* p, Span& s) {
    if (s.y < 0 || s.y >= p->rows) return false;
    if (s.x0 > s.x1) std::swap(s.x0, s.x1);
    if (s.x0 < 0) s.x0 = 0;
    if (s.x1 >= p->cols) s.x1 = p->cols - 1;
    return s.x0 <= s.x1;
}

// True if painting mask `m` on row `r` would alter a pixel. The marker tests come first because
// only a bitmap has rows to load.
bool SpanChangesTile(Tile t, int r, std::uint32_t m, int colour) {
    if (colour) return !IsBlack(t) && (IsWhite(t) || (LoadRow(t, r) & m) != m);
    return !IsWhite(t) && (IsBlack(t) || (LoadRow(t, r) & m) != 0);
}

}  // namespace

// Works in three steps: find the tiles that need a new bitmap, reserve them all, then paint.
// Running out of memory shows up before the first pixel changes, so a return of 0 leaves the
// picture as it was.
int PaintSpans(TPicture* p, const SpanList& spans, int colour, const char* name) {
    if (!spans.ok()) {
        NoMemory(name);
        return 0;
    }
    if (spans.size() == 0) return 1;
    // The tiles that will need a new bitmap, each counted once.
    KitArray<std::int64_t> wanted;
    // This pass only reads. All spans share one colour, so painting moves bits one way only: a
    // span that changes nothing now will change nothing in the second pass either, and the tiles
    // counted here are enough for it. Comparing with the last entry keeps neighbouring spans from
    // piling up repeats; the sort and unique below remove the rest.
    for (std::int64_t k = 0; k < spans.size(); ++k) {
        Span s = spans.data()[k];
        if (!ClipSpan(p, s)) continue;
        ForSpanTiles(p, s, [&](std::int64_t i, int r, std::uint32_t m) {
            if (SpanChangesTile(p->tiles[i], r, m, colour) && WriteNeedsTile(p, i) &&
                (wanted.empty() || wanted.back() != i))
                wanted.push_back(i);
        });
    }
    if (!wanted.ok()) {
        NoMemory(name);
        return 0;
    }
    std::sort(wanted.begin(), wanted.end());
    std::int64_t need = std::unique(wanted.begin(), wanted.end()) - wanted.begin();
    TileReserve reserve;
    if (!reserve.Reserve(need)) {
        NoMemory(name);
        return 0;
    }
    for (std::int64_t k = 0; k < spans.size(); ++k) {
        Span s = spans.data()[k];
        if (!ClipSpan(p, s)) continue;
        ForSpanTiles(p, s, [&](std::int64_t i, int r, std::uint32_t m) {
            // Asked again because an earlier span may already have set these pixels. It also keeps
            // a tile that would not change from being copied or logged.
            if (!SpanChangesTile(p->tiles[i], r, m, colour)) return;
            Tile t = reserve.Writable(p, i);
            if (!t) return;
            std::uint32_t v = LoadRow(t, r);
            StoreRow(t, r, colour ? (v | m) : (v & ~m));
        });
    }
    return 1;
}

bool SameSize(const TPicture* a, const TPicture* b) {
    return a->rows == b->rows && a->cols == b->cols;
}

// Returns null without tracing an error, which MakePicture does under the name of the public
// function. The side is widened to 64 bits before 31 is added, so a side near the 32-bit limit
// cannot overflow; 33 rows give 2 tile rows.
TPicture* NewPicture(std::int32_t rows, std::int32_t cols) {
    auto* p = static_cast<TPicture*>(RawAlloc(sizeof(TPicture)));
    if (!p) return nullptr;
    // RawAlloc gives bare memory, so the object is constructed in place; DeletePicture matches
    // this with an explicit destructor call and RawFree.
    new (p) TPicture();
    p->rows = rows;
    p->cols = cols;
    p->tileRows = int((std::int64_t(rows) + 31) / 32);
    p->tileCols = int((std::int64_t(cols) + 31) / 32);
    std::size_t n = std::size_t(TileCount(p));
    // All white: null tiles.
    p->tiles = static_cast<Tile*>(RawZeroAlloc(n * sizeof(Tile)));
    if (!p->tiles) {
        RawFree(p, sizeof(TPicture));
        return nullptr;
    }
    return p;
}

namespace {

// Frees the tiles the log holds and marks their entries empty. The empty mark is NotLogged() and
// not null, since null is a valid saved tile: a white one. The loop runs over the picture's
// current tile count, so the geometry must still be the one the log was made for.
void DropSaved(TPicture* p) {
    UndoLog* log = p->log;
    if (!log || !log->any) return;
    std::int64_t n = TileCount(p);
    for (std::int64_t i = 0; i < n; ++i) {
        if (log->saved[i] != NotLogged()) {
            FreeTileRef(log->saved[i]);
            log->saved[i] = NotLogged();
        }
    }
    log->any = false;
}

// The saved tiles go first, while the table that lists them still exists. The picture's own tiles
// are not touched, so its present content stays.
void FreeLog(TPicture* p) {
    if (!p->log) return;
    DropSaved(p);
    RawFree(p->log->saved, std::size_t(TileCount(p)) * sizeof(Tile));
    p->log->~UndoLog();
    RawFree(p->log, sizeof(UndoLog));
    p->log = nullptr;
}

// Goes through ReplaceTile so that a logging picture can get its old tiles back by undo. White
// needs no bitmap, so clearing takes no tiles.
void ClearTiles(TPicture* p) {
    std::int64_t n = TileCount(p);
    for (std::int64_t i = 0; i < n; ++i)
        if (p->tiles[i]) ReplaceTile(p, i, nullptr);
}

}  // namespace

void DeletePicture(TPicture* p) {
    if (!p) return;
    // The log has to go before the geometry and the object do, because FreeLog sizes its table by
    // the tile count. A tile is owned either by the log or by the picture's table, so the loop
    // below does not meet the log's tiles again.
    FreeLog(p);
    std::int64_t n = TileCount(p);
    for (std::int64_t i = 0; i < n; ++i) FreeTileRef(p->tiles[i]);
    RawFree(p->tiles, std::size_t(n) * sizeof(Tile));
    DropRowList(p);
    p->~TPicture();
    RawFree(p, sizeof(TPicture));
}

// Resets the log for a picture whose tile table is about to take `newCount` entries;
// `table` is a preallocated table of that size or null to keep the old one.
void ResetLogForGeometry(TPicture* p, Tile* table, std::int64_t newCount) {
    if (!p->log) return;
    // Must run while the picture still has its old tile rows and columns: both the scan in
    // DropSaved and the size given to RawFree come from them. rastResizeImage therefore sets the
    // new geometry only at its end.
    DropSaved(p);
    if (table) {
        RawFree(p->log->saved, std::size_t(TileCount(p)) * sizeof(Tile));
        p->log->saved = table;
    }
    for (std::int64_t i = 0; i < newCount; ++i) p->log->saved[i] = NotLogged();
}

}  // namespace rastkit

using namespace rastkit;

// ---------------------------------------------------------------------------------
// Allocation

namespace {

// Rounds to the nearest whole side, halves upwards: 99.5 gives 100, 0.5 gives 1, and 0.4 gives 0
// and is refused. The first test catches NaN, the only value unequal to itself. Both limits are
// checked before the conversion, so infinities and huge values never reach the cast to 32 bits.
bool SideFromDouble(double v, std::int32_t* out, const char* name) {
    if (!(v == v)) {
        TraceError(RAST_ERR_RANGE, name);
        return false;
    }
    double r = std::floor(v + 0.5);
    if (r > double(kRastMaxSide)) {
        TraceError(RAST_ERR_TOO_LARGE, name);
        return false;
    }
    if (r < 1) {
        TraceError(RAST_ERR_RANGE, name);
        return false;
    }
    *out = std::int32_t(r);
    return true;
}

TPicture* MakePicture(std::int32_t rows, std::int32_t cols, const char* name) {
    // Sides that came through SideFromDouble are at least 1 already; the test is for
    // AllocTPicture, which passes its integers straight on.
    if (rows < 1 || cols < 1) {
        TraceError(RAST_ERR_RANGE, name);
        return nullptr;
    }
    TPicture* p = NewPicture(rows, cols);
    if (!p) NoMemory(name);
    return p;
}

}  // namespace

rastImage rastAllocImage(double rows, double columns) {
    std::int32_t r, c;
    if (!SideFromDouble(rows, &r, "rastAllocImage") ||
        !SideFromDouble(columns, &c, "rastAllocImage"))
        return nullptr;
    return MakePicture(r, c, "rastAllocImage");
}

// Takes over size and resolution only; the new picture is all white and has no undo log.
rastImage rastAllocRegisterImage(rastImage like) {
    if (NoImage("rastAllocRegisterImage", like)) return nullptr;
    TPicture* p = MakePicture(like->rows, like->cols, "rastAllocRegisterImage");
    if (p) {
        p->rowDpi = like->rowDpi;
        p->colDpi = like->colDpi;
    }
    return p;
}

int rastFreeImage(rastImage image) {
    if (!image) return 0;
    DeletePicture(image);
    return 1;
}

int rastClearImage(rastImage image) {
    if (NoImage("rastClearImage", image)) return 0;
    ClearTiles(image);
    return 1;
}

// A deep copy: every bitmap is duplicated, so the two pictures can be changed and freed
// independently. The undo log is not carried over.
rastImage rastCopyImage(rastImage image) {
    if (NoImage("rastCopyImage", image)) return nullptr;
    TPicture* p = MakePicture(image->rows, image->cols, "rastCopyImage");
    if (!p) return nullptr;
    p->rowDpi = image->rowDpi;
    p->colDpi = image->colDpi;
    std::int64_t n = TileCount(image);
    for (std::int64_t i = 0; i < n; ++i) {
        Tile t = image->tiles[i];
        if (IsBitmap(t)) {
            Tile c = AllocTile();
            if (!c) {
                // The entries not yet reached are still null from the zeroed table, so a
                // half-filled copy can be deleted like any other picture.
                DeletePicture(p);
                NoMemory("rastCopyImage");
                return nullptr;
            }
            std::memcpy(c, t, kTileBytes);
            SetTileRef(p, i, c);
        } else {
            SetTileRef(p, i, t);
        }
    }
    return p;
}

// Keeps the top left corner: cut tiles are freed, new ones are white. Everything that can fail is
// done before the picture is touched, so a return of 0 leaves it unchanged. A real change of size
// throws away the saved undo tiles, as they belong to the old geometry; the same size returns
// early and keeps them.
int rastResizeImage(rastImage image, double rows, double columns) {
    if (NoImage("rastResizeImage", image)) return 0;
    std::int32_t nr, nc;
    if (!SideFromDouble(rows, &nr, "rastResizeImage") ||
        !SideFromDouble(columns, &nc, "rastResizeImage"))
        return 0;
    if (nr == image->rows && nc == image->cols) return 1;
    // Carries only the new geometry, so that the mask and height helpers can be asked about the
    // new size while `image` still has the old one.
    TPicture shape;
    shape.rows = nr;
    shape.cols = nc;
    shape.tileRows = int((std::int64_t(nr) + 31) / 32);
    shape.tileCols = int((std::int64_t(nc) + 31) / 32);
    std::int64_t n = TileCount(&shape);
    int keepRows = std::min(shape.tileRows, image->tileRows);
    int keepCols = std::min(shape.tileCols, image->tileCols);
    // Tiles that end up on a cut edge keep only the pixels inside; a black marker there
    // becomes a bitmap.
    std::int64_t need = 0;
    // Only black markers need a new tile, as bitmaps are trimmed in place. Going from 64 by 64 to
    // 40 rows by 64 columns leaves tile row 1 with 8 rows, so two black markers there need two
    // bitmaps.
    for (int tr = 0; tr < keepRows; ++tr)
        for (int tc = 0; tc < keepCols; ++tc)
            if (IsBlack(image->tiles[std::int64_t(tr) * image->tileCols + tc]) &&
                !IsFullTile(&shape, tr, tc))
                ++need;
    Tile* table = static_cast<Tile*>(RawAlloc(std::size_t(n) * sizeof(Tile)));
    Tile* logTable = nullptr;
    if (table && image->log) logTable = static_cast<Tile*>(RawAlloc(std::size_t(n) * sizeof(Tile)));
    TileReserve reserve;
    if (!table || (image->log && !logTable) || !reserve.Reserve(need)) {
        if (table) RawFree(table, std::size_t(n) * sizeof(Tile));
        if (logTable) RawFree(logTable, std::size_t(n) * sizeof(Tile));
        NoMemory("rastResizeImage");
        return 0;
    }
    ResetLogForGeometry(image, logTable, n);
    std::memset(table, 0, std::size_t(n) * sizeof(Tile));
    for (int tr = 0; tr < image->tileRows; ++tr) {
        for (int tc = 0; tc < image->tileCols; ++tc) {
            Tile t = image->tiles[std::int64_t(tr) * image->tileCols + tc];
            // The tiles inside both sizes move to the new table with their ownership; those
            // outside are freed here. That is why the old table can later be released without
            // looking at its entries.
            if (tr >= keepRows || tc >= keepCols) {
                FreeTileRef(t);
                continue;
            }
            std::int64_t j = std::int64_t(tr) * shape.tileCols + tc;
            if (t && !IsFullTile(&shape, tr, tc)) {
                if (IsBlack(t)) {
                    Tile b = reserve.Take();
                    FillBlackMasked(&shape, j, b);
                    t = b;
                } else {
                    // The bits beyond the new edge are cleared, not just ignored: whole-tile tests
                    // and counts read every bit, and a later enlargement would bring them back as
                    // black pixels.
                    std::uint32_t mask = ColumnMask(&shape, tc);
                    int h = TileHeight(&shape, tr);
                    for (int r = 0; r < 32; ++r)
                        StoreRow(t, r, r < h ? (LoadRow(t, r) & mask) : 0u);
                    // Trimming may have removed the last black pixel; the tile then becomes white
                    // and its bitmap is freed. It cannot turn black here, as the tile is not full.
                    Tile c = Canonical(&shape, j, t);
                    if (c != t) {
                        FreeTile(t);
                        t = c;
                    }
                }
            }
            table[j] = t;
        }
    }
    RawFree(image->tiles, std::size_t(TileCount(image)) * sizeof(Tile));
    DropRowList(image);
    image->tiles = table;
    image->rows = nr;
    image->cols = nc;
    image->tileRows = shape.tileRows;
    image->tileCols = shape.tileCols;
    return 1;
}

int rastSetImageDPI(rastImage image, double rowDpi, double columnDpi) {
    if (!image) return 0;
    image->rowDpi = rowDpi;
    image->colDpi = columnDpi;
    return 1;
}

double rastGetImageRowDPI(rastImage image) { return image ? image->rowDpi : 0.0; }
double rastGetImageColumnDPI(rastImage image) { return image ? image->colDpi : 0.0; }
double rastGetImageWidth(rastImage image) { return image ? double(image->cols) : 0.0; }
double rastGetImageHeight(rastImage image) { return image ? double(image->rows) : 0.0; }

// Bitmaps with no pixel set count as white too, so the answer does not depend on the picture
// having been packed. A null picture gives 0.
int TPictureIsWhite(const TPicture* picture) {
    if (!picture) return 0;
    std::int64_t n = TileCount(picture);
    for (std::int64_t i = 0; i < n; ++i) {
        Tile t = picture->tiles[i];
        if (IsBlack(t) || (IsBitmap(t) && !TileAllZero(t))) return 0;
    }
    return 1;
}

int rastImageIsAllWhite(rastImage image) { return TPictureIsWhite(image); }

// The box is made of whole tiles, not of single pixels: one black pixel at (40, 5) gives x 32 to
// 63 and y 0 to 31, even where the picture ends before 63. An all-white picture gives four zeros
// and still returns 1. Any of the output pointers may be null.
int rastGetImageBounds(rastImage image, double* xmin, double* ymin, double* xmax, double* ymax) {
    if (!image) return 0;
    int tx0 = image->tileCols, ty0 = image->tileRows, tx1 = -1, ty1 = -1;
    for (int tr = 0; tr < image->tileRows; ++tr) {
        const Tile* row = image->tiles + std::int64_t(tr) * image->tileCols;
        for (int tc = 0; tc < image->tileCols; ++tc) {
            Tile t = row[tc];
            if (!t || (IsBitmap(t) && TileAllZero(t))) continue;
            if (tc < tx0) tx0 = tc;
            if (tc > tx1) tx1 = tc;
            if (tr < ty0) ty0 = tr;
            ty1 = tr;
        }
    }
    double v[4] = {0, 0, 0, 0};
    if (tx1 >= 0) {
        v[0] = 32.0 * tx0;
        v[1] = 32.0 * ty0;
        v[2] = 32.0 * tx1 + 31;
        v[3] = 32.0 * ty1 + 31;
    }
    if (xmin) *xmin = v[0];
    if (ymin) *ymin = v[1];
    if (xmax) *xmax = v[2];
    if (ymax) *ymax = v[3];
    return 1;
}

int PixelIsBlackTPicture(const TPicture* picture, int x, int y) {
    if (!picture || x < 0 || y < 0 || x >= picture->cols || y >= picture->rows) return 0;
    return PixelAt(picture, x, y);
}

int SetPixelTPicture(TPicture* picture, int x, int y, int colour) {
    if (NoImage("SetPixelTPicture", picture)) return 0;
    return PutSpanTPicture(picture, y, x, x, colour);
}

int TPictureRows(const TPicture* picture) { return picture ? picture->rows : 0; }
int TPictureColumns(const TPicture* picture) { return picture ? picture->cols : 0; }

int rastPixelIsBlack(rastImage image, double x, double y) {
    // Written as !(x >= 0) so that NaN fails as well. What passes is in range, and truncation
    // gives the pixel that holds the point: 7.9 is column 7.
    if (!image || !(x >= 0) || !(y >= 0) || x >= image->cols || y >= image->rows) return 0;
    return PixelAt(image, int(x), int(y));
}

// With an image given, a point outside it counts as white. With a null image a pixel is neither
// white nor black.
int rastPixelIsWhite(rastImage image, double x, double y) {
    if (!image) return 0;
    return rastPixelIsBlack(image, x, y) ? 0 : 1;
}

// Ring search over tiles: rings of tiles at growing Chebyshev distance from the point's
// tile; white tiles are skipped, and the search ends once no pixel of the next ring can
// be nearer than the best found.
int rastFindClosestBlackPixel(rastImage image, const G_POINT* point, G_POINT* found) {
    if (NoImage("rastFindClosestBlackPixel", image)) return 0;
    if (!point || !found) {
        TraceError(RAST_ERR_NO_ARGUMENT, "rastFindClosestBlackPixel");
        return 0;
    }
    double fx = std::floor(point->x), fy = std::floor(point->y);
    // Clamp far-away points to just outside the image; distances stay exact enough.
    auto clampd = [](double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); };
    std::int64_t px = std::int64_t(clampd(fx, -1e9, 3e9)), py = std::int64_t(clampd(fy, -1e9, 3e9));
    // For a point outside the image the search starts from the nearest tile of the table, so the
    // rings always begin on a real one.
    std::int64_t ctx =
        std::max<std::int64_t>(0, std::min<std::int64_t>(image->tileCols - 1, px >> 5));
    std::int64_t cty =
        std::max<std::int64_t>(0, std::min<std::int64_t>(image->tileRows - 1, py >> 5));
    bool have = false;
    std::int64_t bestD = 0, bestX = 0, bestY = 0;
    auto consider = [&](std::int64_t x, std::int64_t y) {
        std::int64_t dx = x - px, dy = y - py;
        std::int64_t d = dx * dx + dy * dy;
        // Equal distances go to the smaller y, then the smaller x, so the result does not depend
        // on the order of the visits. For the same reason the cut-offs in `visit` and in the ring
        // loop are strict: a tile that could still tie is looked at.
        if (!have || d < bestD || (d == bestD && (y < bestY || (y == bestY && x < bestX)))) {
            have = true;
            bestD = d;
            bestX = x;
            bestY = y;
        }
    };
    auto rectDist = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        std::int64_t dx = px < x0 ? x0 - px : (px > x1 ? px - x1 : 0);
        std::int64_t dy = py < y0 ? y0 - py : (py > y1 ? py - y1 : 0);
        return dx * dx + dy * dy;
    };
    auto visit = [&](std::int64_t tr, std::int64_t tc) {
        Tile t = image->tiles[tr * image->tileCols + tc];
        if (!t) return;
        std::int64_t x0 = tc * 32, y0 = tr * 32;
        std::int64_t x1 = std::min<std::int64_t>(x0 + 31, image->cols - 1);
        std::int64_t y1 = std::min<std::int64_t>(y0 + 31, image->rows - 1);
        if (have && rectDist(x0, y0, x1, y1) > bestD) return;
        // Every pixel of a black tile is set, so its nearest one is the point itself moved into
        // the tile's rectangle.
        if (IsBlack(t)) {
            consider(std::clamp(px, x0, x1), std::clamp(py, y0, y1));
            return;
        }
        for (int r = 0; r < 32; ++r) {
            std::uint32_t v = LoadRow(t, r);
            if (!v) continue;
            std::int64_t y = y0 + r;
            // In one row the nearest set bits to px are the last at or left of it and the
            // first right of it.
            std::int64_t rel = px - x0;
            // Column 0 is the highest bit, so counting leading zeros finds the leftmost pixel and
            // counting trailing zeros the rightmost. With columns 8 to 11 set, clz is 8 and 31 -
            // ctz is 31 - 20 = 11.
            if (rel < 0) {
                consider(x0 + __builtin_clz(v), y);
            } else if (rel > 31) {
                consider(x0 + 31 - __builtin_ctz(v), y);
            } else {
                // Splits the row at the point's own column. With columns 8 to 11 set and c = 9,
                // `left` keeps 8 and 9 and offers 9, `right` keeps 10 and 11 and offers 10. Column
                // 31 has nothing to its right and is treated apart, because a shift by 32 is
                // undefined.
                int c = int(rel);
                std::uint32_t left =
                    v & ~(c == 31 ? 0u : (0xFFFFFFFFu >> (c + 1)));  // columns <= c
                std::uint32_t right = v & (c == 31 ? 0u : (0xFFFFFFFFu >> (c + 1)));  // columns > c
                if (left) consider(x0 + 31 - __builtin_ctz(left), y);
                if (right) consider(x0 + __builtin_clz(right), y);
            }
        }
    };
    // The distance in tiles to the farthest side, so that the last ring reaches every corner of
    // the table.
    std::int64_t maxRing =
        std::max<std::int64_t>(std::max<std::int64_t>(ctx, image->tileCols - 1 - ctx),
                               std::max<std::int64_t>(cty, image->tileRows - 1 - cty));
    for (std::int64_t k = 0; k <= maxRing; ++k) {
        if (have) {
            // Every pixel of ring k lies at least 32 (k - 1) + 1 columns or rows away from a
            // point inside the centre tile; a point outside the image is handled by rectDist.
            std::int64_t lo = k >= 1 ? 32 * (k - 1) + 1 : 0;
            // For k = 2 the bound is 33: from column 31 of the centre tile to column 64, where
            // that ring starts. The search stops there if the best squared distance is below 1089.
            if (px >= 0 && py >= 0 && px < image->cols && py < image->rows && lo * lo > bestD)
                break;
        }
        std::int64_t r0 = cty - k, r1 = cty + k, c0 = ctx - k, c1 = ctx + k;
        for (std::int64_t tr = std::max<std::int64_t>(r0, 0);
             tr <= std::min<std::int64_t>(r1, image->tileRows - 1); ++tr) {
            // The top and bottom rows of a ring are walked in full and the rows between only at
            // their two ends, so no tile is visited twice.
            bool edgeRow = tr == r0 || tr == r1;
            if (edgeRow) {
                for (std::int64_t tc = std::max<std::int64_t>(c0, 0);
                     tc <= std::min<std::int64_t>(c1, image->tileCols - 1); ++tc)
                    visit(tr, tc);
            } else {
                if (c0 >= 0) visit(tr, c0);
                if (c1 < image->tileCols && c1 != c0) visit(tr, c1);
            }
        }
    }
    // No black pixel at all: `found` is left as the caller had it.
    if (!have) return 0;
    found->x = double(bestX);
    found->y = double(bestY);
    return 1;
}

namespace {

// Replaces bitmaps of a single colour by markers and frees them. The table is written directly,
// since ReplaceTile could hand the old bitmap to the log as if the picture had changed. Black
// needs a full tile, as its marker stands for all 1024 pixels.
int Pack(rastImage image, bool white, bool black, const char* name) {
    if (NoImage(name, image)) return 0;
    std::int64_t n = TileCount(image);
    for (std::int64_t i = 0; i < n; ++i) {
        Tile t = image->tiles[i];
        if (!IsBitmap(t)) continue;
        // Packing changes no pixel, so the undo log is not involved.
        if (white && TileAllZero(t)) {
            FreeTile(t);
            image->tiles[i] = nullptr;
            TouchTiles(image);
        } else if (black && IsFullTileIndex(image, i) && TileAllOnes(t)) {
            FreeTile(t);
            image->tiles[i] = BlackTile();
            TouchTiles(image);
        }
    }
    return 1;
}

}  // namespace

int rastPackWhiteImage(rastImage image) { return Pack(image, true, false, "rastPackWhiteImage"); }
int rastPackBlackImage(rastImage image) { return Pack(image, false, true, "rastPackBlackImage"); }
int rastPackImage(rastImage image) { return Pack(image, true, true, "rastPackImage"); }

TPicture* AllocTPicture(int rows, int columns) {
    return MakePicture(rows, columns, "AllocTPicture");
}

TPicture* AllocTPictureLike(const TPicture* like) {
    if (NoImage("AllocTPictureLike", like)) return nullptr;
    TPicture* p = MakePicture(like->rows, like->cols, "AllocTPictureLike");
    if (p) {
        p->rowDpi = like->rowDpi;
        p->colDpi = like->colDpi;
    }
    return p;
}

int ClearTPicture(TPicture* picture) { return rastClearImage(picture); }
void FreeTPicture(TPicture* picture) { DeletePicture(picture); }

// ---------------------------------------------------------------------------------
// Tiles

int TileRowsTPicture(const TPicture* picture) { return picture ? picture->tileRows : 0; }
int TileColumnsTPicture(const TPicture* picture) { return picture ? picture->tileCols : 0; }

namespace {
bool TileInRange(const TPicture* p, int tr, int tc) {
    return p && tr >= 0 && tc >= 0 && tr < p->tileRows && tc < p->tileCols;
}
}  // namespace

// A position outside the picture, or a null picture, reads as white and raises no error.
int GetTileKindTPicture(const TPicture* picture, int tileRow, int tileColumn) {
    if (!TileInRange(picture, tileRow, tileColumn)) return TILE_WHITE;
    Tile t = picture->tiles[std::int64_t(tileRow) * picture->tileCols + tileColumn];
    return IsWhite(t) ? TILE_WHITE : (IsBlack(t) ? TILE_BLACK : TILE_BITMAP);
}

// Null means either a marker or a position out of range; GetTileKindTPicture tells the markers
// apart. The bytes belong to the picture and must not be freed by the caller.
const std::uint8_t* GetTileBitsTPicture(const TPicture* picture, int tileRow, int tileColumn) {
    if (!TileInRange(picture, tileRow, tileColumn)) return nullptr;
    Tile t = picture->tiles[std::int64_t(tileRow) * picture->tileCols + tileColumn];
    return IsBitmap(t) ? t : nullptr;
}

// Unfolds a marker, or sets the old tile aside for the log, and gives the caller bits to write to
// directly. Bits past the picture's edge must stay clear, because CountBlackTPicture counts every
// bit of a bitmap; TileColumnMaskTPicture and TileHeightTPicture give the limits.
std::uint8_t* MakeTileBitmapTPicture(TPicture* picture, int tileRow, int tileColumn) {
    if (!TileInRange(picture, tileRow, tileColumn)) {
        TraceError(picture ? RAST_ERR_RANGE : RAST_ERR_NO_IMAGE, "MakeTileBitmapTPicture");
        return nullptr;
    }
    std::int64_t i = std::int64_t(tileRow) * picture->tileCols + tileColumn;
    if (!WriteNeedsTile(picture, i)) return picture->tiles[i];
    TileReserve reserve;
    if (!reserve.Reserve(1)) {
        NoMemory("MakeTileBitmapTPicture");
        return nullptr;
    }
    return reserve.Writable(picture, i);
}

std::uint32_t TileColumnMaskTPicture(const TPicture* picture, int tileColumn) {
    if (!picture || tileColumn < 0 || tileColumn >= picture->tileCols) return 0;
    return ColumnMask(picture, tileColumn);
}

int TileHeightTPicture(const TPicture* picture, int tileRow) {
    if (!picture || tileRow < 0 || tileRow >= picture->tileRows) return 0;
    return TileHeight(picture, tileRow);
}

// Counts how tiles are stored, not what they show: a bitmap without a black pixel counts as a
// bitmap until it is packed.
TPictureTileCounts CountTilesTPicture(const TPicture* picture) {
    TPictureTileCounts c{0, 0, 0};
    if (!picture) return c;
    std::int64_t n = TileCount(picture);
    for (std::int64_t i = 0; i < n; ++i) {
        Tile t = picture->tiles[i];
        if (IsWhite(t))
            ++c.white;
        else if (IsBlack(t))
            ++c.black;
        else
            ++c.bitmap;
    }
    return c;
}

// Relies on two rules kept elsewhere in this store: black markers stand only on full tiles, and
// edge bitmaps have no bits set outside the picture. That is why no mask is applied.
std::int64_t CountBlackTPicture(const TPicture* picture) {
    if (!picture) return 0;
    std::int64_t black = 0;
    const std::int64_t n = TileCount(picture);
    for (std::int64_t i = 0; i < n; ++i) {
        const Tile t = picture->tiles[i];
        if (IsWhite(t)) continue;
        if (IsBlack(t)) {
            black += kTileSide * kTileSide;
            continue;
        }
        for (int b = 0; b < kTileBytes; ++b) black += std::popcount(unsigned(t[b]));
    }
    return black;
}

// ---------------------------------------------------------------------------------
// Undo log

int rastUndoProtectImage(rastImage image) {
    if (NoImage("rastUndoProtectImage", image)) return 0;
    // Protecting again makes the present content the new starting point: the saved tiles are
    // dropped and the existing table is reused, so this path cannot run out of memory.
    if (image->log) {
        DropSaved(image);
        image->log->enabled = true;
        return 1;
    }
    std::int64_t n = TileCount(image);
    auto* log = static_cast<UndoLog*>(RawAlloc(sizeof(UndoLog)));
    Tile* saved = log ? static_cast<Tile*>(RawAlloc(std::size_t(n) * sizeof(Tile))) : nullptr;
    if (!saved) {
        if (log) RawFree(log, sizeof(UndoLog));
        NoMemory("rastUndoProtectImage");
        return 0;
    }
    new (log) UndoLog();
    // RawAlloc does not clear its memory, and zero would not do anyway: a null entry would mean
    // that a white tile had been saved.
    for (std::int64_t i = 0; i < n; ++i) saved[i] = NotLogged();
    log->saved = saved;
    log->enabled = true;
    image->log = log;
    return 1;
}

// Drops what was saved but keeps the log's memory, so that rastUndoEnableImage can switch it on
// again without allocating. Changes made in between cannot be undone.
int rastUndoDisableImage(rastImage image) {
    if (NoImage("rastUndoDisableImage", image)) return 0;
    if (image->log) {
        DropSaved(image);
        image->log->enabled = false;
    }
    return 1;
}

// Works only on a log made earlier by rastUndoProtectImage; without one it does nothing and still
// returns 1.
int rastUndoEnableImage(rastImage image) {
    if (NoImage("rastUndoEnableImage", image)) return 0;
    if (image->log) image->log->enabled = true;
    return 1;
}

// Accepts the present content: the saved tiles are freed, and logging stays on or off as it was.
int rastUndoResetImage(rastImage image) {
    if (NoImage("rastUndoResetImage", image)) return 0;
    DropSaved(image);
    return 1;
}

int rastUndoAbandonImage(rastImage image) {
    if (NoImage("rastUndoAbandonImage", image)) return 0;
    FreeLog(image);
    return 1;
}

int rastUndoToggleImage(rastImage image) {
    if (NoImage("rastUndoToggleImage", image)) return 0;
    UndoLog* log = image->log;
    if (!log || !log->any) return 1;
    std::int64_t n = TileCount(image);
    for (std::int64_t i = 0; i < n; ++i) {
        if (log->saved[i] == NotLogged()) continue;
        // Swapping makes undo its own reverse. If a white tile was painted, null is saved and the
        // bitmap is in the table; one toggle exchanges them and the next brings the bitmap back.
        // Entries not logged are skipped, or the marker for them would land in the tile table.
        std::swap(log->saved[i], image->tiles[i]);
    }
    ++image->stamp;
    return 1;
}

int rastUndoIsLogging(rastImage image) {
    return image && image->log && image->log->enabled ? 1 : 0;
}

// Writes the difference between the saved and the present state into `destination`: a pixel is
// black there if it differs. Every tile of the destination is set, so its earlier content does not
// matter. The two must be separate pictures, as writing into `image` would alter the tiles being
// compared.
int rastUndoInquireImage(rastImage image, rastImage destination) {
    if (NoImage("rastUndoInquireImage", image, destination)) return 0;
    if (!SameSize(image, destination) || image == destination) {
        TraceError(RAST_ERR_RANGE, "rastUndoInquireImage");
        return 0;
    }
    std::int64_t n = TileCount(image);
    UndoLog* log = image->log;
    auto changed = [&](std::int64_t i, Tile* result) -> int {
        // 0 white, 1 black, 2 bitmap needed
        if (!log || log->saved[i] == NotLogged()) return 0;
        Tile a = log->saved[i], b = image->tiles[i];
        if (a == b) return 0;
        if (!IsBitmap(a) && !IsBitmap(b)) return 1;  // white against black
        (void)result;
        return 2;
    };
    std::int64_t need = 0;
    // Counts at most what is needed: two different bitmaps may turn out to hold the same pixels,
    // and the tile reserved for them then goes back with the reserve. White against black on an
    // edge tile also needs a bitmap, since a black marker may not stand there.
    for (std::int64_t i = 0; i < n; ++i) {
        int k = changed(i, nullptr);
        if (k == 2 || (k == 1 && !IsFullTileIndex(destination, i))) ++need;
    }
    TileReserve reserve;
    if (!reserve.Reserve(need)) {
        NoMemory("rastUndoInquireImage");
        return 0;
    }
    std::uint8_t tmp[kTileBytes];
    for (std::int64_t i = 0; i < n; ++i) {
        int k = changed(i, nullptr);
        if (k == 0) {
            if (destination->tiles[i]) ReplaceTile(destination, i, nullptr);
            continue;
        }
        if (k == 1 && IsFullTileIndex(destination, i)) {
            ReplaceTile(destination, i, BlackTile());
            continue;
        }
        Tile a = log->saved[i], b = image->tiles[i];
        std::uint8_t ab[kTileBytes], bb[kTileBytes];
        const std::uint8_t* pa = a;
        const std::uint8_t* pb = b;
        // Markers are unfolded into local buffers so that the comparison below can work on bytes
        // in all cases. The unfolding is masked at the edges, so no difference shows up outside
        // the picture.
        if (!IsBitmap(a)) {
            FillTileFromMarker(image, i, ab, a);
            pa = ab;
        }
        if (!IsBitmap(b)) {
            FillTileFromMarker(image, i, bb, b);
            pb = bb;
        }
        for (int j = 0; j < kTileBytes; ++j) tmp[j] = pa[j] ^ pb[j];
        // Happens when pixels were changed and then changed back: the tile was logged, but nothing
        // differs.
        if (TileAllZero(tmp)) {
            if (destination->tiles[i]) ReplaceTile(destination, i, nullptr);
            continue;
        }
        Tile t = reserve.Take();
        std::memcpy(t, tmp, kTileBytes);
        ReplaceTile(destination, i, t);
    }
    return 1;
}
