#include "vectorize/frontend/vrobjgb.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/largepages.h"
#include "rastkit/rastkit.h"
#include "vectorize/core/vrerrrtn.h"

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
};

// Ends a row's entries, right of any run.
constexpr Entry kEndMark{INT32_MAX, INT32_MAX, nullptr, nullptr, nullptr, 0};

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
            cur_[n++] = Entry{start, end - 1, nullptr, nullptr, nullptr, 0};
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
            } else if (q.slice->lastRow < row_) {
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

    bool ContinueSlice(Entry& r, const Entry& q, VrRasterObject* o) {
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

VrObjectList* VrObjectGrabberImage(TPicture* image) {
    double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    if (!image || !rastGetImageBounds(image, &bx0, &by0, &bx1, &by1)) return nullptr;
    const int height = TPictureRows(image);
    const int width = TPictureColumns(image);
    // Rows are read over the full width, so the buffer must hold a full row's runs even
    // where the black content ends further left.
    std::int32_t* runs = alloc_sline(std::max(width, int(bx1) + 1));
    if (!runs) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrObjectGrabber - Insufficient memory",
                     nullptr, 0);
        return nullptr;
    }
    int row = 0;
    VrRowSource source = [&]() -> const std::int32_t* {
        if (row >= height) return nullptr;
        if (GetRunsTPicture(image, row++, 0, width - 1, runs) < 0) return nullptr;
        return runs;
    };
    VrObjectList* list = nullptr;
    try {
        list = VrObjectGrabber(source, std::int32_t(bx0), std::int32_t(by0), std::int32_t(bx1),
                               std::int32_t(by1), rastGetImageColumnDPI(image));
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
