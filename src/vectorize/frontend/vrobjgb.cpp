#include "vectorize/frontend/vrobjgb.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/largepages.h"
#include "platform/parallel.h"
#include "rastkit/rastkit.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrrunstate.h"

// The objects, slices and run blocks of one grab, carved from blocks asked of the system
// whole, on large pages. A page's grab fills thousands of small pages with them, on the
// thread every later stage waits for, and each of those pages cost a fault. The pieces
// are never freed one by one: the blocks go back when the last object of the grab is
// freed. Under the address sanitizer each piece is a heap block of its own, so that it
// still checks overruns, and a grab that is never freed shows as a leak.
struct VrGrabArena {
    // The grab's objects still alive, and the grabber while it grabs.
    std::atomic<std::int64_t> users{1};
    std::vector<void*> blocks;
    std::uint8_t* cut = nullptr;
    std::uint8_t* end = nullptr;

    VrGrabArena() = default;
    VrGrabArena(const VrGrabArena&) = delete;
    VrGrabArena& operator=(const VrGrabArena&) = delete;
    ~VrGrabArena() {
        for (void* b : blocks) Free(b);
    }

    // Zeroed memory for one T; null when memory runs out.
    template <class T>
    T* New() {
        constexpr std::size_t bytes = (sizeof(T) + 15) & ~std::size_t(15);
        static_assert(bytes <= vq::kLargeBlockBytes && alignof(T) <= 16);
        if (kPiecewise || std::size_t(end - cut) < bytes) {
            void* b = kPiecewise ? ::operator new(bytes, std::nothrow) : vq::LargeBlockAlloc();
            if (!b) return nullptr;
            try {
                blocks.push_back(b);
            } catch (const std::bad_alloc&) {
                Free(b);
                return nullptr;
            }
            cut = static_cast<std::uint8_t*>(b);
            end = cut + (kPiecewise ? bytes : vq::kLargeBlockBytes);
        }
        T* t = new (cut) T{};
        cut += bytes;
        return t;
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kPiecewise = true;
#else
    static constexpr bool kPiecewise = false;
#endif
    static void Free(void* b) {
        if (kPiecewise)
            ::operator delete(b);
        else
            vq::LargeBlockFree(b);
    }
};

namespace {

// One run of the previous or the current row while connecting.
struct Entry {
    std::int32_t start;
    std::int32_t end;  // inclusive
    VrRasterObject* object;
    VrSlice* slice;
    VrRunBlock18* block;
    int index;
    bool continued;  // a run of the next row has continued the slice
};

// Ends a row's entries, right of any run.
constexpr Entry kEndMark{INT32_MAX, INT32_MAX, nullptr, nullptr, nullptr, 0, false};

// Drops one user of an arena; the last frees it.
void Release(VrGrabArena* arena) {
    if (arena && arena->users.fetch_sub(1, std::memory_order_acq_rel) == 1) delete arena;
}

VrGrabArena* NewArena() { return new (std::nothrow) VrGrabArena; }

VrRasterObject* Live(VrRasterObject* o) {
    while (o && o->mergedInto) o = o->mergedInto;
    return o;
}

void FreeSlices(VrSlice* s) {
    while (s) {
        VrRunBlock18* b = s->firstBlock;
        while (b) {
            VrRunBlock18* nb = b->next;
            delete b;
            b = nb;
        }
        VrSlice* ns = s->next;
        delete s;
        s = ns;
    }
}

class Grabber {
public:
    Grabber(std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax,
            double resolution)
        : arena_(NewArena()) {
        list_.xmin = xmin;
        list_.xmax = xmax;
        list_.ymin = ymin;
        list_.ymax = ymax;
        list_.resolution = resolution;
    }
    ~Grabber() {
        // Whatever was not handed out is released here.
        FreeDead();
        vrFreeRasterObjectList(list_.first);
        Release(arena_);
    }
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    enum class Status { Ok, NoMemory, Illegal };

    Status Row(const std::int32_t* pairs) {
        if (pairs[0] == -1) {
            ++row_;
            return Status::Ok;
        }
        // Gap joining: one white pixel between two runs is closed; a joined run is not
        // compared again, so of three runs with single gaps the third stays apart. Each
        // run is checked before it is joined or kept.
        std::size_t n = 0;
        std::int32_t lastEnd = 0;
        for (const std::int32_t* p = pairs; p[0] != -1;) {
            if (Illegal(p, lastEnd)) return Status::Illegal;
            const std::int32_t start = p[0];
            std::int32_t end = p[1];
            p += 2;
            if (p[0] != -1) {
                if (Illegal(p, end)) return Status::Illegal;
                if (p[0] <= end + 1) {
                    end = p[1];
                    p += 2;
                }
            }
            lastEnd = end;
            // One more for the row's end mark.
            if (n + 2 > cur_.size()) cur_.resize(2 * n + 16);
            cur_[n++] = Entry{start, end - 1, nullptr, nullptr, nullptr, 0, false};
        }
        cur_[n] = kEndMark;
        if (lastRow_ != row_ - 1) prev_.assign(1, kEndMark);

        // Both rows end with a mark that lies right of every run, so the cursors need no
        // bounds of their own. Until the row's first merge every entry names its live
        // object.
        Entry* const cur = cur_.data();
        Entry* const prev = prev_.data();
        merged_ = false;
        std::size_t qi = 0, ri = 0;
        while (ri < n) {
            Entry& r = cur[ri];
            Entry& q = prev[qi];
            if (std::int64_t(r.end) + 1 < q.start) {
                if (!r.object && !StartObject(r)) return Status::NoMemory;
                ++ri;
                continue;
            }
            if (q.end < r.start - 1) {
                ++qi;
                continue;
            }
            VrRasterObject* qo = merged_ ? Live(q.object) : q.object;
            if (r.object) {
                VrRasterObject* ro = merged_ ? Live(r.object) : r.object;
                if (ro != qo) Merge(qo, ro);
            } else if (!q.continued) {
                if (!ContinueSlice(r, q, qo)) return Status::NoMemory;
            } else {
                if (!Branch(r, qo)) return Status::NoMemory;
            }
            if (q.end < r.end)
                ++qi;
            else
                ++ri;
        }
        if (merged_) {
            for (std::size_t k = 0; k < n; ++k) cur[k].object = Live(cur[k].object);
            FreeDead();
        }
        lastRow_ = row_;
        ++row_;
        std::swap(prev_, cur_);
        return Status::Ok;
    }

    // An empty chain gives null.
    Status Finish(VrObjectList** out) {
        *out = nullptr;
        if (!list_.first) return Status::Ok;
        *out = new (std::nothrow) VrObjectList(list_);
        if (!*out) return Status::NoMemory;
        list_.first = nullptr;
        last_ = nullptr;
        list_.count = 0;
        return Status::Ok;
    }

    // Releases every object built so far (before an error entry is written).
    void Discard() {
        FreeDead();
        vrFreeRasterObjectList(list_.first);
        list_.first = nullptr;
        last_ = nullptr;
        list_.count = 0;
        prev_.clear();
        cur_.clear();
    }

private:
    // Runs must ascend without overlapping: anything else would let the cursors miss
    // neighbours.
    static bool Illegal(const std::int32_t* p, std::int32_t lastEnd) {
        return p[0] < 0 || p[1] < 1 || p[1] <= p[0] || p[0] < lastEnd;
    }

    // A zeroed T from the arena, else from the heap; null when memory runs out.
    template <class T>
    T* New() {
        return arena_ ? arena_->New<T>() : new (std::nothrow) T{};
    }
    // Gives back a piece not yet linked anywhere (arena pieces stay with the arena).
    template <class T>
    void Drop(T* t) {
        if (!arena_) delete t;
    }

    VrRunBlock18* NewBlock() { return New<VrRunBlock18>(); }

    VrSlice* NewSlice(const Entry& r) {
        VrRunBlock18* b = NewBlock();
        if (!b) return nullptr;
        auto* s = New<VrSlice>();
        if (!s) {
            Drop(b);
            return nullptr;
        }
        b->runs[0] = VrRun{r.start, r.end - r.start + 1};
        s->firstRow = s->lastRow = row_;
        s->firstBlock = s->lastBlock = b;
        return s;
    }

    bool StartObject(Entry& r) {
        VrSlice* s = NewSlice(r);
        if (!s) return false;
        auto* o = New<VrRasterObject>();
        if (!o) {
            if (!arena_) FreeSlices(s);
            return false;
        }
        if (arena_) {
            o->arena = arena_;
            arena_->users.fetch_add(1, std::memory_order_relaxed);
        }
        o->firstSlice = o->lastSlice = s;
        o->pixelCount = r.end - r.start + 1;
        o->xmin = r.start;
        o->xmax = r.end;
        o->ymin = o->ymax = row_;
        o->prev = last_;
        if (last_)
            last_->next = o;
        else
            list_.first = o;
        last_ = o;
        ++list_.count;
        r.object = o;
        r.slice = s;
        r.block = s->firstBlock;
        r.index = 0;
        return true;
    }

    bool ContinueSlice(Entry& r, Entry& q, VrRasterObject* o) {
        VrRunBlock18* b = q.block;
        int index = q.index + 1;
        if (index == VR_RUNS_PER_BLOCK) {
            VrRunBlock18* nb = NewBlock();
            if (!nb) return false;
            nb->prev = b;
            b->next = nb;
            q.slice->lastBlock = nb;
            b = nb;
            index = 0;
        }
        const std::int32_t n = r.end - r.start + 1;
        b->runs[index] = VrRun{r.start, n};
        q.slice->lastRow = row_;
        q.continued = true;
        o->pixelCount += n;
        o->xmin = std::min(o->xmin, r.start);
        o->xmax = std::max(o->xmax, r.end);
        o->ymax = row_;
        r.object = o;
        r.slice = q.slice;
        r.block = b;
        r.index = index;
        return true;
    }

    bool Branch(Entry& r, VrRasterObject* o) {
        VrSlice* s = NewSlice(r);
        if (!s) return false;
        s->prev = o->lastSlice;
        o->lastSlice->next = s;
        o->lastSlice = s;
        o->pixelCount += r.end - r.start + 1;
        o->xmin = std::min(o->xmin, r.start);
        o->xmax = std::max(o->xmax, r.end);
        o->ymax = row_;
        r.object = o;
        r.slice = s;
        r.block = s->firstBlock;
        r.index = 0;
        return true;
    }

    // q's object joins r's: its slices go on r's chain and it leaves the object chain.
    // Entries that still name it are redirected through mergedInto; it is freed once the
    // row is done.
    void Merge(VrRasterObject* from, VrRasterObject* into) {
        into->lastSlice->next = from->firstSlice;
        from->firstSlice->prev = into->lastSlice;
        into->lastSlice = from->lastSlice;
        from->firstSlice = from->lastSlice = nullptr;
        into->pixelCount += from->pixelCount;
        into->xmin = std::min(into->xmin, from->xmin);
        into->xmax = std::max(into->xmax, from->xmax);
        into->ymin = std::min(into->ymin, from->ymin);
        into->ymax = std::max(into->ymax, from->ymax);
        if (from->prev)
            from->prev->next = from->next;
        else
            list_.first = from->next;
        if (from->next)
            from->next->prev = from->prev;
        else
            last_ = from->prev;
        --list_.count;
        from->mergedInto = into;
        merged_ = true;
        from->prev = nullptr;
        from->next = dead_;
        dead_ = from;
    }

    void FreeDead() {
        while (dead_) {
            VrRasterObject* n = dead_->next;
            // A merged object has handed its slices on; only itself goes.
            if (dead_->arena)
                Release(dead_->arena);
            else
                delete dead_;
            dead_ = n;
        }
    }

    VrGrabArena* arena_;
    VrObjectList list_{};
    VrRasterObject* last_ = nullptr;
    VrRasterObject* dead_ = nullptr;
    // The runs of the previous and the current row, each ended by kEndMark.
    std::vector<Entry> prev_, cur_;
    bool merged_ = false;  // an object of the current row's runs has merged
    std::int32_t row_ = 0;
    std::int32_t lastRow_ = -2;
};

}  // namespace

VrObjectList* VrObjectGrabber(const VrRowSource& source, std::int32_t xmin, std::int32_t ymin,
                              std::int32_t xmax, std::int32_t ymax, double resolution) {
    Grabber::Status status = Grabber::Status::Ok;
    VrObjectList* result = nullptr;
    {
        Grabber g(xmin, ymin, xmax, ymax, resolution);
        try {
            while (const std::int32_t* pairs = source ? source() : nullptr) {
                status = g.Row(pairs);
                if (status != Grabber::Status::Ok) break;
            }
            if (status == Grabber::Status::Ok) status = g.Finish(&result);
        } catch (const std::bad_alloc&) {
            status = Grabber::Status::NoMemory;
        }
        if (status != Grabber::Status::Ok) g.Discard();
    }
    if (status == Grabber::Status::NoMemory) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrObjectGrabber - Insufficient memory",
                     nullptr, 0);
        return nullptr;
    }
    if (status == Grabber::Status::Illegal) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_RASTER_FILE,
                     "VrObjectGrabber - Indecipherable or illegal raster file", nullptr, 0);
        return nullptr;
    }
    return result;
}

namespace {

// A wait for another thread's next step, which is short while both have a core: a few
// spins, then the core is given to whoever else wants it.
void Pause(int spins) {
    if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

// A row's black runs read straight from the picture's tiles, by several threads at once:
// GetRunsTPicture keeps the tile row it last read in the picture itself, so only one
// thread may use it at a time. The runs are the same, each row's maximal runs inside
// the image.
class TileRowRuns {
public:
    explicit TileRowRuns(const TPicture* image)
        : image_(image), columns_(TileColumnsTPicture(image)) {}

    bool Reserve() {
        ink_.reset(new (std::nothrow) Ink[std::size_t(std::max(columns_, 1))]);
        return ink_ != nullptr;
    }

    // Writes row y's runs as GetRunsTPicture does, (start, end) pairs ended by -1, into
    // `out`, which holds the image's width + 4 entries; returns the entries written.
    std::size_t Read(int y, std::int32_t* out) {
        if (y >> 5 != tileRow_) Load(y >> 5);
        const int r = y & 31;
        std::int32_t* o = out;
        std::int32_t next = -1;  // the column after the last tile seen
        std::uint32_t open = 0;  // the last column seen is black
        for (const Ink *t = ink_.get(), *end = t + count_; t < end; ++t) {
            // A run still open at a white tile ends where the white begins.
            if (open && t->column != next) {
                *o++ = 32 * next;
                open = 0;
            }
            const std::uint32_t v = (t->bits ? TileRowBits(t->bits, r) : ~0u) & t->mask;
            // Bit 31 - k is set where column k differs from the one before it: runs'
            // starts and ends in turn.
            std::uint32_t edges = v ^ ((v >> 1) | (open << 31));
            const std::int32_t base = 32 * t->column;
            while (edges) {
                const int k = __builtin_clz(edges);
                *o++ = base + k;
                edges &= ~(0x80000000u >> k);
            }
            open = v & 1u;
            next = t->column + 1;
        }
        if (open) *o++ = 32 * next;
        *o++ = -1;
        return std::size_t(o - out);
    }

private:
    struct Ink {
        std::int32_t column;
        std::uint32_t mask;        // the tile's columns inside the image
        const std::uint8_t* bits;  // null for an all-black tile
    };

    void Load(int tr) {
        count_ = 0;
        for (int tc = 0; tc < columns_; ++tc) {
            const int kind = GetTileKindTPicture(image_, tr, tc);
            if (kind == TILE_WHITE) continue;
            ink_[std::size_t(count_++)] =
                Ink{tc, tc == columns_ - 1 ? TileColumnMaskTPicture(image_, tc) : ~0u,
                    kind == TILE_BITMAP ? GetTileBitsTPicture(image_, tr, tc) : nullptr};
        }
        tileRow_ = tr;
    }

    const TPicture* const image_;
    const int columns_;
    std::unique_ptr<Ink[]> ink_;  // the tiles of tileRow_ that are not white
    int count_ = 0;
    int tileRow_ = -1;
};

// The rows' runs read ahead of the labelling by band threads, in batches of rows passed
// through a ring of slots: reading a row's runs costs about as much as connecting them,
// and the labelling must stay one pass in row order. The labelling never waits long for
// a helper, which may be late to start or lose its core on a busy host: a batch no one
// has claimed yet, one a helper is slow to deliver and the rows a slot had no room for,
// it reads itself.
class ReadAhead {
public:
    static constexpr int kHelpers = 2;
    static constexpr int kSlots = 16;
    static constexpr int kRowsPerBatch = 32;
    // The labelling's row and the slots share one large page: a drawing's batch fits a
    // slot with room to spare, while a row that could hold a run on every other pixel
    // still fits on its own.
    static constexpr std::size_t kRingInts = vq::kLargeBlockBytes / sizeof(std::int32_t);

    ReadAhead(const TPicture* image, int width, int height)
        : height_(height),
          batches_((std::int64_t(height) + kRowsPerBatch - 1) / kRowsPerBatch),
          rowInts_(std::size_t(width) + 4),
          slotInts_(std::max(rowInts_, (kRingInts - std::min(kRingInts, rowInts_)) / kSlots)),
          bytes_((rowInts_ + kSlots * slotInts_) * sizeof(std::int32_t)),
          large_(vq::WorthLargeAlloc(bytes_)),
          readers_{TileRowRuns(image), TileRowRuns(image), TileRowRuns(image)} {
        // On large pages the ring costs one fault where the heap's fresh pages cost one
        // per slot and more on the thread that waits for them.
        void* p = large_ ? vq::LargeAlloc(bytes_) : ::operator new(bytes_, std::nothrow);
        row_ = static_cast<std::int32_t*>(p);
        ring_ = row_ ? row_ + rowInts_ : nullptr;
    }
    ~ReadAhead() {
        if (large_)
            vq::LargeFree(row_, bytes_);
        else
            ::operator delete(row_, std::nothrow);
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    bool Ready() {
        if (!ring_) return false;
        for (TileRowRuns& r : readers_)
            if (!r.Reserve()) return false;
        return true;
    }

    // The labelling's source: the next row's runs, null after the last row.
    const std::int32_t* Next() {
        if (at_ == batchEnd_) {
            if (at_ >= height_) return nullptr;
            NextBatch();
        }
        const int k = at_++ - batchStart_;
        if (slot_ && k < slot_->rows) return slot_->runs + slot_->offsets[k];
        readers_[0].Read(at_ - 1, row_);
        return row_;
    }

    // Helper h's share (1 .. kHelpers): batches read ahead while their slots are free,
    // until the rows end or the labelling stops.
    void Produce(int h) {
        TileRowRuns& reader = readers_[h];
        for (int spins = 0;;) {
            if (stop_.load(std::memory_order_acquire)) return;
            std::int64_t b = claimed_.load(std::memory_order_acquire);
            if (b >= batches_) return;
            // The slot is free once the labelling is done with the batch kSlots before.
            // A helper far ahead sleeps rather than keep a core from the run's other
            // threads.
            if (b - consumed_.load(std::memory_order_acquire) >= kSlots) {
                if (spins < kSpinsBeforeSleep)
                    Pause(spins++);
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                continue;
            }
            spins = 0;
            if (!claimed_.compare_exchange_strong(b, b + 1, std::memory_order_acq_rel)) continue;
            // Once the labelling has read a batch itself, giving up on its helper, the
            // slot may pass to a later batch: the helpers take turns at it, and one that
            // comes to it after a later batch's helper leaves its batch unwritten.
            Slot& s = slots_[b % kSlots];
            while (s.busy.exchange(true, std::memory_order_acquire)) Pause(spins++);
            spins = 0;
            if (s.ready.load(std::memory_order_relaxed) < b) {
                Fill(b, s, reader);
                s.ready.store(b, std::memory_order_release);
            }
            s.busy.store(false, std::memory_order_release);
        }
    }

    // Ends the helpers' shares: the labelling takes no more rows.
    void Stop() { stop_.store(true, std::memory_order_release); }

private:
    struct Slot {
        std::atomic<std::int64_t> ready{-1};  // the batch whose rows the slot holds
        std::atomic<bool> busy{false};        // a helper is writing it
        int rows = 0;  // the batch's first rows, as many as there was room for
        std::int32_t* runs = nullptr;
        std::int32_t offsets[kRowsPerBatch];
    };

    void Fill(std::int64_t b, Slot& s, TileRowRuns& reader) {
        s.runs = ring_ + std::size_t(b % kSlots) * slotInts_;
        s.rows = 0;
        const int first = int(b * kRowsPerBatch);
        const int last = std::min(height_, first + kRowsPerBatch);
        std::size_t used = 0;
        for (int y = first; y < last && slotInts_ - used >= rowInts_; ++y) {
            s.offsets[s.rows++] = std::int32_t(used);
            used += reader.Read(y, s.runs + used);
        }
    }

    // Moves the labelling on to its next batch: a helper's slot when it is there or
    // comes soon; else the labelling reads the rows itself, taking the batch from the
    // helpers when none has claimed it yet.
    void NextBatch() {
        if (batchEnd_ > 0) consumed_.store(batch_ + 1, std::memory_order_release);
        batch_ = at_ / kRowsPerBatch;
        batchStart_ = at_;
        batchEnd_ = std::min(height_, at_ + kRowsPerBatch);
        slot_ = nullptr;
        const Slot& s = slots_[batch_ % kSlots];
        for (int spins = 0; spins < kPatience; ++spins) {
            if (s.ready.load(std::memory_order_acquire) == batch_) {
                slot_ = &s;
                return;
            }
            std::int64_t b = batch_;
            if (claimed_.load(std::memory_order_acquire) == b &&
                claimed_.compare_exchange_strong(b, b + 1, std::memory_order_acq_rel))
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }

    // Spins the labelling waits for a claimed batch before it reads the rows itself:
    // about as long as a helper takes for a batch.
    static constexpr int kPatience = 256;
    // Spins and yields a helper waits for a free slot before it sleeps.
    static constexpr int kSpinsBeforeSleep = 256;

    const int height_;
    const std::int64_t batches_;
    const std::size_t rowInts_;   // one row's runs at the most, with the reader's margin
    const std::size_t slotInts_;  // room of one slot
    const std::size_t bytes_;
    const bool large_;
    std::int32_t* row_ = nullptr;  // the labelling's own row, then the slots
    std::int32_t* ring_ = nullptr;
    Slot slots_[kSlots];

    std::atomic<std::int64_t> claimed_{0};   // batches claimed for reading
    std::atomic<std::int64_t> consumed_{0};  // batches the labelling is done with
    std::atomic<bool> stop_{false};

    // The labelling's reader and the helpers'.
    TileRowRuns readers_[1 + kHelpers];

    // The labelling's own: its batch and the next row there.
    std::int64_t batch_ = 0;
    int batchStart_ = 0, batchEnd_ = 0;
    int at_ = 0;
    const Slot* slot_ = nullptr;
};

// Rows below this are read by the labelling alone: a helper would cost more to start
// than it takes off.
constexpr int kReadAheadMinRows = 4 * ReadAhead::kRowsPerBatch;

// The threads a grab may read ahead with, from the engine bound to the calling thread;
// 1 while the allocation-failure hook counts allocations in call order.
int GrabThreads() {
    const VrRunState& state = vrRunState();
    if (state.failAllocationCountdown > 0) return 1;
    return vq::ThreadsOrCores(state.conversion.threads);
}

// The image's bounds, as the list gives them.
struct ImageBounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void Find(TPicture* image) { rastGetImageBounds(image, &x0, &y0, &x1, &y1); }
    void Set(VrObjectList* list) const {
        list->xmin = std::int32_t(x0);
        list->ymin = std::int32_t(y0);
        list->xmax = std::int32_t(x1);
        list->ymax = std::int32_t(y1);
    }
};

// The bounds, found beside the labelling by whichever share comes to them first: a walk
// over every tile that would otherwise hold up the list.
class BoundsBeside {
public:
    explicit BoundsBeside(TPicture* image) : image_(image) {}
    // Finds the bounds unless another share has begun to.
    void Take() {
        int idle = 0;
        if (!state_.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return;
        bounds_.Find(image_);
        state_.store(2, std::memory_order_release);
    }
    const ImageBounds& Get() {
        Take();
        for (int spins = 0; state_.load(std::memory_order_acquire) != 2; ++spins) Pause(spins);
        return bounds_;
    }

private:
    TPicture* const image_;
    std::atomic<int> state_{0};  // 0: not begun, 1: being found, 2: found
    ImageBounds bounds_;
};

}  // namespace

VrObjectList* VrObjectGrabberImage(TPicture* image) {
    if (!image) return nullptr;
    const int height = TPictureRows(image);
    const int width = TPictureColumns(image);
    const double resolution = rastGetImageColumnDPI(image);
    if (const int threads = GrabThreads(); threads > 1 && height >= kReadAheadMinRows) {
        // Without the memory to read ahead, the rows are read one by one below.
        ReadAhead ahead(image, width, height);
        if (ahead.Ready()) {
            BoundsBeside bounds(image);
            const VrRowSource source = [&] { return ahead.Next(); };
            VrObjectList* list = nullptr;
            // The other bands read ahead, and the first one done with that finds the
            // bounds. No band of its own for them: the grab ends only once every band
            // taken has ended, and on a busy host a band thread can be long in coming.
            const int helpers = std::min(threads - 1, ReadAhead::kHelpers);
            vq::RunBands(1 + helpers, [&](int band) {
                if (band == 0) {
                    struct Stopper {
                        ReadAhead& a;
                        ~Stopper() { a.Stop(); }
                    } stopper{ahead};
                    list = VrObjectGrabber(source, 0, 0, 0, 0, resolution);
                    if (list) bounds.Get().Set(list);
                    return;
                }
                ahead.Produce(band);
                bounds.Take();
            });
            return list;
        }
    }
    ImageBounds bounds;
    bounds.Find(image);
    // Rows are read over the full width, so the buffer must hold a full row's runs even
    // where the black content ends further left.
    std::int32_t* runs = alloc_sline(std::max(width, int(bounds.x1) + 1));
    if (!runs) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrObjectGrabber - Insufficient memory",
                     nullptr, 0);
        return nullptr;
    }
    int row = 0;
    const VrRowSource source = [&]() -> const std::int32_t* {
        if (row >= height) return nullptr;
        if (GetRunsTPicture(image, row++, 0, width - 1, runs) < 0) return nullptr;
        return runs;
    };
    VrObjectList* list = nullptr;
    try {
        list = VrObjectGrabber(source, std::int32_t(bounds.x0), std::int32_t(bounds.y0),
                               std::int32_t(bounds.x1), std::int32_t(bounds.y1), resolution);
    } catch (...) {
        free_sline(runs);
        throw;
    }
    free_sline(runs);
    return list;
}

void vrFreeRasterObject(VrRasterObject* object) {
    if (!object) return;
    if (object->arena) {
        Release(object->arena);
        return;
    }
    FreeSlices(object->firstSlice);
    delete object;
}

void vrFreeRasterObjectList(VrRasterObject* first) {
    while (first) {
        VrRasterObject* next = first->next;
        vrFreeRasterObject(first);
        first = next;
    }
}

void vrFreeObjectList(VrObjectList* list) {
    if (!list) return;
    vrFreeRasterObjectList(list->first);
    vrFreeRasterObjectList(list->second);
    delete list;
}
