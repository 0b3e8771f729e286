#include "vectorize/trace/vrtracer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "platform/largepages.h"
#include "platform/parallel.h"
#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"

// The nodes, links and chain blocks a split object's bands make, which become the result's
// own: a band thread has no engine to take them from, and a copy into the engine's
// would cost the calling thread what the bands saved. Blocks of it are taken whole,
// never given back one by one, and freed with the result. The bands share one block,
// a slab at a time, so that the large pages they touch are few: a block of each
// band's own would leave most of a large page unused in every band.
class VrTraceMemory {
public:
    VrTraceMemory() = default;
    ~VrTraceMemory() {
        for (const Chunk& c : chunks_) {
            if (c.large)
                vq::LargeFree(c.base, c.bytes);
            else
                std::free(c.base);
        }
    }
    VrTraceMemory(const VrTraceMemory&) = delete;
    VrTraceMemory& operator=(const VrTraceMemory&) = delete;

    // Slabs handed out in turn from one block of a memory's own, to the bands at once.
    class Slabs {
    public:
        // Room for `bytes` of slabs, from `memory`; throws std::bad_alloc.
        Slabs(VrTraceMemory& memory, std::size_t bytes)
            : base_(memory.Grow(bytes)), bytes_(bytes) {}
        // A zero-filled slab of `bytes`, or null when the block has no more room.
        char* Take(std::size_t bytes) {
            const std::size_t at = used_.fetch_add(bytes, std::memory_order_relaxed);
            return at + bytes <= bytes_ ? base_ + at : nullptr;
        }

    private:
        char* base_;
        std::size_t bytes_;
        std::atomic<std::size_t> used_{0};
    };

    // Takes slabs from `slabs` before blocks of its own.
    void Share(Slabs* slabs) { slabs_ = slabs; }
    // Zero-filled room; throws std::bad_alloc.
    void* Allocate(std::size_t bytes, std::size_t align) {
        char* at = Aligned(cur_, align);
        if (!cur_ || at > end_ || bytes > std::size_t(end_ - at)) {
            Refill(bytes + align);
            at = Aligned(cur_, align);
        }
        cur_ = at + bytes;
        return at;
    }
    template <class T>
    T* New() {
        return static_cast<T*>(Allocate(sizeof(T), alignof(T)));
    }
    bool Owns(const void* p) const {
        const auto* c = static_cast<const char*>(p);
        for (const Chunk& k : chunks_)
            if (c >= k.base && c < k.base + k.bytes) return true;
        return false;
    }
    // Takes over the blocks of `other`, which takes nothing more; the room left where
    // it took its last is taken next.
    void Adopt(VrTraceMemory& other) {
        chunks_.reserve(chunks_.size() + other.chunks_.size());
        chunks_.insert(chunks_.end(), other.chunks_.begin(), other.chunks_.end());
        other.chunks_.clear();
        if (other.cur_) {
            cur_ = other.cur_;
            end_ = other.end_;
        }
        other.cur_ = other.end_ = nullptr;
    }

private:
    static constexpr std::size_t kSlab = std::size_t(1) << 16;
    struct Chunk {
        char* base;
        std::size_t bytes;
        bool large;
    };
    static char* Aligned(char* p, std::size_t align) {
        return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + align - 1) / align *
                                       align);
    }
    void Refill(std::size_t bytes) {
        // Whole slabs, so that each begins aligned as its block does.
        const std::size_t want = (std::max(bytes, kSlab) + kSlab - 1) / kSlab * kSlab;
        char* slab = slabs_ ? slabs_->Take(want) : nullptr;
        if (!slab) slab = Grow(want);
        cur_ = slab;
        end_ = slab + want;
    }
    char* Grow(std::size_t bytes) {
        chunks_.reserve(chunks_.size() + 1);
        const bool large = vrWorthLargeScratch(bytes);
        void* base = large ? vq::LargeAlloc(bytes) : std::calloc(bytes, 1);
        if (!base) throw std::bad_alloc();
        chunks_.push_back(Chunk{static_cast<char*>(base), bytes, large});
        return static_cast<char*>(base);
    }
    std::vector<Chunk> chunks_;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    Slabs* slabs_ = nullptr;
};

namespace {

using BandMemory = VrTraceMemory;

[[noreturn]] void OutOfMemory() {
    VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrTracer - Insufficient memory", nullptr, 0);
    throw VrAbort(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrTracer - Insufficient memory");
}

// Set while a band scans on this thread.
thread_local BandMemory* t_bandMemory = nullptr;

// A thirteenth link at a node met by a band: the scan runs again in one pass, which
// reports it.
struct TooManyLinks {};

template <class T>
T* Take() {
    if (BandMemory* memory = t_bandMemory) return memory->New<T>();
    void* p = vrWorkCalloc(1, sizeof(T));
    if (!p) OutOfMemory();
    return static_cast<T*>(p);
}

// ---- Lists ---------------------------------------------------------------------------------

struct Graph {
    VrTraceNode* firstNode = nullptr;
    VrTraceNode* lastNode = nullptr;
    VrTraceLink* firstLink = nullptr;
    VrTraceLink* lastLink = nullptr;
    BandMemory* memory = nullptr;  // owned: where the bands' nodes, links and blocks lie
};

// Whether a node, link or chain block lies in the bands' memory. A link there has all its
// chain blocks there too: entries are only added to it while the bands' memory is bound.
bool Owned(const Graph& g, const void* p) { return g.memory && g.memory->Owns(p); }

// Gives back a node, link or chain block of the graph.
void Release(const Graph& g, void* p) {
    if (!Owned(g, p)) vrWorkFree(p);
}

VrTraceNode* NewNode(Graph& g, std::int32_t x, std::int32_t y, std::int16_t value) {
    auto* n = Take<VrTraceNode>();
    n->x = x;
    n->y = y;
    n->value = value;
    n->prev = g.lastNode;
    if (g.lastNode)
        g.lastNode->next = n;
    else
        g.firstNode = n;
    g.lastNode = n;
    return n;
}

void RemoveNode(Graph& g, VrTraceNode* n) {
    if (n->prev)
        n->prev->next = n->next;
    else
        g.firstNode = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        g.lastNode = n->prev;
    Release(g, n);
}

void AppendLink(Graph& g, VrTraceLink* l) {
    l->next = nullptr;
    l->prev = g.lastLink;
    if (g.lastLink)
        g.lastLink->next = l;
    else
        g.firstLink = l;
    g.lastLink = l;
}

void PushLinkFront(Graph& g, VrTraceLink* l) {
    l->prev = nullptr;
    l->next = g.firstLink;
    if (g.firstLink)
        g.firstLink->prev = l;
    else
        g.lastLink = l;
    g.firstLink = l;
}

void FreeChain(const Graph& g, VrChainBlock* b) {
    while (b) {
        VrChainBlock* next = b->next;
        Release(g, b);
        b = next;
    }
}

void RemoveLink(Graph& g, VrTraceLink* l) {
    if (l->prev)
        l->prev->next = l->next;
    else
        g.firstLink = l->next;
    if (l->next)
        l->next->prev = l->prev;
    else
        g.lastLink = l->prev;
    if (!Owned(g, l)) FreeChain(g, l->chain);
    Release(g, l);
}

void Attach(VrTraceNode* n, VrTraceLink* l) {
    if (!t_bandMemory) return vrTraceAttachLink(n, l);
    if (n->linkCount >= VR_TRACE_NODE_LINKS) throw TooManyLinks{};
    n->links[n->linkCount++] = l;
}

// Removes the link's references from the node; frees the node when none is left.
void Detach(Graph& g, VrTraceNode* n, VrTraceLink* l) {
    if (!n) return;
    int w = 0;
    for (int i = 0; i < n->linkCount; ++i)
        if (n->links[i] != l) n->links[w++] = n->links[i];
    const bool had = w != n->linkCount;
    for (int i = w; i < n->linkCount; ++i) n->links[i] = nullptr;
    n->linkCount = static_cast<std::uint16_t>(w);
    if (had && w == 0) RemoveNode(g, n);
}

void ReplaceRef(VrTraceNode* n, VrTraceLink* from, VrTraceLink* to) {
    for (int i = 0; i < n->linkCount; ++i) {
        if (n->links[i] == from) {
            n->links[i] = to;
            return;
        }
    }
}

// Every entry the tracer writes has a value (a centre pixel's is never 0), so the
// entries taken in the last block are a prefix of it, and their count says where the
// next goes.
void AppendEntry(VrTraceLink* l, std::int16_t code, std::int16_t value) {
    VrChainBlock* b = l->lastBlock;
    int i = l->lastUsed;
    if (i == VR_CHAIN_ENTRIES) {
        auto* nb = Take<VrChainBlock>();
        nb->prev = b;
        b->next = nb;
        l->lastBlock = b = nb;
        i = 0;
    }
    b->entries[i] = {code, value};
    l->lastUsed = static_cast<std::uint16_t>(i + 1);
}

// AppendEntry for `count` entries at once.
void AppendEntries(VrTraceLink* l, const VrChainEntry* entries, int count) {
    while (count > 0) {
        if (l->lastUsed == VR_CHAIN_ENTRIES) {
            auto* nb = Take<VrChainBlock>();
            nb->prev = l->lastBlock;
            l->lastBlock->next = nb;
            l->lastBlock = nb;
            l->lastUsed = 0;
        }
        const int n = std::min(count, VR_CHAIN_ENTRIES - int(l->lastUsed));
        std::memcpy(l->lastBlock->entries + l->lastUsed, entries, std::size_t(n) * sizeof *entries);
        l->lastUsed = static_cast<std::uint16_t>(l->lastUsed + n);
        entries += n;
        count -= n;
    }
}

void SetFirstEntry(VrTraceLink* l, std::int16_t value) {
    l->chain->entries[0] = {-1, value};
    l->lastUsed = 1;
}

VrTraceLink* NewLink(Graph& g, VrTraceNode* start, bool append) {
    auto* l = Take<VrTraceLink>();
    l->chain = l->lastBlock = Take<VrChainBlock>();
    if (append)
        AppendLink(g, l);
    else
        PushLinkFront(g, l);
    l->start = start;
    if (start) Attach(start, l);
    if (start) SetFirstEntry(l, start->value);
    return l;
}

// ---- Phase 1: raster scan --------------------------------------------------------------------

enum : std::uint8_t { kNone = 0, kUntraced = 1, kNode = 2, kLinkPixel = 3 };

struct Cell {
    std::uint8_t state;
    std::int16_t value;
    VrTraceNode* node;
    VrTraceLink* link;
};

struct Segment {
    std::int32_t first, last;  // -1, -1 ends a list
};

struct Row {
    const Segment* segs = nullptr;
    Cell* cells = nullptr;  // indexed by column - xmin
    std::int32_t y = 0;
};

struct Scan {
    Graph* g;
    std::int32_t xmin, width;
    Row rows[3];
    Row* above;
    Row* cur;
    Row* below;

    Cell* At(Row* r, std::int32_t x) {
        if (x < xmin || x >= xmin + width) return nullptr;
        Cell* c = &r->cells[x - xmin];
        return c->state == kNone ? nullptr : c;
    }

    void MakeNode(std::int32_t x) {
        Cell* c = &cur->cells[x - xmin];
        if (c->state != kUntraced) return;
        c->node = NewNode(*g, x, cur->y, c->value);
        c->state = kNode;
    }

    // Joins the traced pixel q (at qx, qy) to pixel p of the current row.
    void Join(Cell* q, std::int32_t qx, std::int32_t qy, std::int32_t px, int code) {
        Cell* p = &cur->cells[px - xmin];
        if (q->state == kUntraced) {
            // Only reached by an input the rules do not foresee: start a node there.
            q->node = NewNode(*g, qx, qy, q->value);
            q->state = kNode;
        }
        VrTraceLink* l = q->state == kNode ? NewLink(*g, q->node, true) : q->link;
        ++l->steps;
        if (code % 2 == 0) ++l->evenSteps;
        std::int16_t value;
        if (p->state == kNode) {
            l->end = p->node;
            Attach(p->node, l);
            value = p->node->value;
        } else {
            p->state = kLinkPixel;
            p->link = l;
            value = p->value;
        }
        AppendEntry(l, static_cast<std::int16_t>(code), value);
    }

    void JoinAbove(std::int32_t qx, std::int32_t px, int code) {
        Cell* q = At(above, qx);
        if (q) Join(q, qx, above->y, px, code);
    }
    void JoinSame(std::int32_t qx, std::int32_t px, int code) {
        Join(&cur->cells[qx - xmin], qx, cur->y, px, code);
    }

    bool Above(std::int32_t x) { return At(above, x) != nullptr; }
    bool Below(std::int32_t x) { return At(below, x) != nullptr; }

    void Segment1(std::int32_t s, bool NW, bool N, bool NE, bool SW, bool S, bool SE) {
        if (NW && NE && !N) {
            MakeNode(s);
            JoinAbove(s - 1, s, 1);
            JoinAbove(s + 1, s, 3);
            return;
        }
        if (!NW && !N && !NE) {
            MakeNode(s);
            return;
        }
        if ((!SW && !S && !SE) || (SW && SE && !S)) MakeNode(s);
        if (N)
            JoinAbove(s, s, 2);
        else if (NW)
            JoinAbove(s - 1, s, 1);
        else
            JoinAbove(s + 1, s, 3);
    }

    void Segment2(std::int32_t s, std::int32_t e, bool NW, bool NE, bool SW, bool SE) {
        if (Above(s)) {
            MakeNode(s);
            JoinAbove(s, s, 2);
        } else if (Below(s)) {
            MakeNode(s);
            if (NW) JoinAbove(s - 1, s, 1);
        } else if (NW && SW) {
            MakeNode(s);
            JoinAbove(s - 1, s, 1);
        } else if (NW) {
            JoinAbove(s - 1, s, 1);
        } else {
            MakeNode(s);
        }

        if (Above(e)) {
            MakeNode(e);
        } else if (Below(e)) {
            MakeNode(e);
            if (NE) JoinAbove(e + 1, e, 3);
        } else if (NE) {
            MakeNode(e);
            JoinAbove(e + 1, e, 3);
        } else if (!SE) {
            MakeNode(e);
        }

        for (std::int32_t c = s + 1; c <= e; ++c) {
            if (Above(c)) {
                MakeNode(c);
                JoinAbove(c, c, 2);
            } else if (Below(c)) {
                MakeNode(c);
            }
            JoinSame(c - 1, c, 0);
        }
    }

    void Segment3(std::int32_t s, std::int32_t e, bool NW, bool NE, bool SW, bool SE) {
        if (NW == SW || (NW && NE && !SW && !SE)) MakeNode(s);
        if (NE == SE || (SW && SE && !NW && !NE)) MakeNode(e);
        auto rightToLeft = [&] {
            for (std::int32_t c = e; c > s; --c) JoinSame(c, c - 1, 4);
        };
        auto leftToRight = [&] {
            for (std::int32_t c = s; c < e; ++c) JoinSame(c, c + 1, 0);
        };
        if (NW) {
            JoinAbove(s - 1, s, 1);
            if (NE) JoinAbove(e + 1, e, 3);
            if (NE && !SE)
                rightToLeft();
            else
                leftToRight();
        } else if (NE) {
            JoinAbove(e + 1, e, 3);
            rightToLeft();
        } else if (SW) {
            rightToLeft();
        } else {
            leftToRight();
        }
    }

    void Process() {
        for (const Segment* sg = cur->segs; sg->first != -1; ++sg) {
            const std::int32_t s = sg->first, e = sg->last;
            const bool NW = Above(s - 1), NE = Above(e + 1);
            const bool SW = Below(s - 1), SE = Below(e + 1);
            bool N = false, S = false;
            for (std::int32_t c = s; c <= e && !(N && S); ++c) {
                N = N || Above(c);
                S = S || Below(c);
            }
            if (s == e)
                Segment1(s, NW, N, NE, SW, S, SE);
            else if (N || S)
                Segment2(s, e, NW, NE, SW, SE);
            else
                Segment3(s, e, NW, NE, SW, SE);
        }
    }
};

// The centre pixels of the object's rows, read ahead of the scan into one stream: for each
// row its segments of neighbouring centre pixels, ended by {-1, -1}, then their distance
// values (padded to a whole segment's alignment). Finding them reads every pixel of every
// run, most of the scan's time on a large object, and a row's are its own: a large
// object's rows are read in bands on several threads, each band into its own part of the
// stream, measured by a first pass so that the bands' parts lie end to end. The stream is
// asked of the system whole, since the heap's fresh small pages would each cost a fault.
// Any other object is read a row at a time as the scan comes to it.
class CentreRows {
public:
    CentreRows() = default;
    ~CentreRows() {
        if (large_)
            vq::LargeFree(region_, bytes_);
        else
            ::operator delete(region_, std::nothrow);
    }
    CentreRows(const CentreRows&) = delete;
    CentreRows& operator=(const CentreRows&) = delete;

    // False when memory runs out.
    bool Read(VrWorkRecord* record, std::int32_t xmin, std::int32_t width) {
        try {
            return Prepare(record, xmin, width);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    int rows() const { return rows_; }
    // The first rows of the bands the scan takes, each about as much of its work as the
    // others (none when the rows are read as the scan comes to them).
    const std::vector<int>& scanStarts() const { return scanStarts_; }

    // The bytes rows [r0, r1) take in the stream of rows read in bands.
    std::size_t Bytes(int r0, int r1) const {
        r0 = std::clamp(r0, 0, rows_);
        r1 = std::clamp(r1, r0, rows_);
        if (!region_ || r0 == r1) return 0;
        return (r1 == rows_ ? bytes_ : rowAt_[std::size_t(r1)]) - rowAt_[std::size_t(r0)];
    }

    // Row r's segments (none outside the rows) and its first value, of rows read in bands.
    const Segment* At(int r, const std::int16_t** values) const {
        static const Segment kNone[1] = {{-1, -1}};
        *values = nullptr;
        if (r < 0 || r >= rows_ || !region_) return kNone;
        const auto* row = reinterpret_cast<const Segment*>(static_cast<const char*>(region_) +
                                                           rowAt_[std::size_t(r)]);
        std::size_t segs = 0;
        while (row[segs].first != -1) ++segs;
        *values = reinterpret_cast<const std::int16_t*>(row + segs + 1);
        return row;
    }

    // The next row's segments (none past the last row) and its first value.
    const Segment* Next(const std::int16_t** values) {
        static const Segment kNone[1] = {{-1, -1}};
        if (row_ == rows_) {
            *values = nullptr;
            return kNone;
        }
        if (!frames_.empty()) {
            // The buffer last filled three rows ago, whose cells the scan has cleared.
            char* out = rowBuffers_[std::size_t(row_ % 3)].data();
            ReadRow(frames_[std::size_t(row_)], xmin_, width_, out, values_);
            next_ = out;
        }
        ++row_;
        const auto* row = reinterpret_cast<const Segment*>(next_);
        std::size_t segs = 0, count = 0;
        for (; row[segs].first != -1; ++segs)
            count += std::size_t(row[segs].last - row[segs].first + 1);
        *values = reinterpret_cast<const std::int16_t*>(row + segs + 1);
        next_ += RowBytes(segs, count);
        return row;
    }

private:
    bool Prepare(VrWorkRecord* record, std::int32_t xmin, std::int32_t width) {
        const std::span<VrRowFrame* const> frames = vrRecordRows(record);
        rows_ = static_cast<int>(frames.size());
        const int count = vrBandCount(record->pixelCount, rows_);
        const std::vector<int> starts = vrRecordBandStarts(record, count, rows_);
        if (count == 1) {
            // One band reads each row as the scan comes to it, into the buffer of the
            // scan's row that takes it (three, in turn).
            frames_ = frames;
            xmin_ = xmin;
            width_ = width;
            for (std::vector<char>& buffer : rowBuffers_)
                buffer.resize(RowBytes(std::size_t(width) + 1, std::size_t(width) + 1));
            values_.reserve(std::size_t(width) + 1);
            return true;
        }
        std::vector<std::size_t> at(std::size_t(count) + 1, 0);  // each band's part
        // The scan's work before each row: its centre pixels, and their segments, each of
        // which costs the scan about as much as two pixels.
        VrScratch<std::int64_t> work;
        work.Reset(std::size_t(rows_) + 1, true);
        vq::RunBands(count, [&](int b) {
            std::size_t bytes = 0;
            for (int r = starts[std::size_t(b)]; r < starts[std::size_t(b) + 1]; ++r) {
                std::size_t segs = 0, values = 0;
                ForEachSegment(frames[std::size_t(r)], xmin, width,
                               [&](int first, int last, const std::int16_t*) {
                                   ++segs;
                                   values += std::size_t(last - first + 1);
                               });
                bytes += RowBytes(segs, values);
                work[std::size_t(r) + 1] = std::int64_t(values + 2 * segs);
            }
            at[std::size_t(b) + 1] = bytes;
        });
        for (int b = 0; b < count; ++b) at[std::size_t(b) + 1] += at[std::size_t(b)];
        bytes_ = at[std::size_t(count)];
        if (bytes_ == 0) return true;
        for (int r = 0; r < rows_; ++r) work[std::size_t(r) + 1] += work[std::size_t(r)];
        scanStarts_ =
            vrBandStarts(std::span<const std::int64_t>(work.data(), std::size_t(rows_) + 1), count);
        large_ = vq::WorthLargeAlloc(bytes_);
        region_ = large_ ? vq::LargeAlloc(bytes_) : ::operator new(bytes_, std::nothrow);
        if (!region_) return false;
        next_ = static_cast<const char*>(region_);
        rowAt_.Reset(std::size_t(rows_), true);
        vq::RunBands(count, [&](int b) {
            char* const region = static_cast<char*>(region_);
            char* out = region + at[std::size_t(b)];
            std::vector<std::int16_t> values;
            for (int r = starts[std::size_t(b)]; r < starts[std::size_t(b) + 1]; ++r) {
                rowAt_[std::size_t(r)] = std::size_t(out - region);
                out += ReadRow(frames[std::size_t(r)], xmin, width, out, values);
            }
        });
        return true;
    }

    // Writes the row's segments and values at `out`; returns the bytes written. `values`
    // is scratch.
    static std::size_t ReadRow(VrRowFrame* frame, std::int32_t xmin, std::int32_t width, char* out,
                               std::vector<std::int16_t>& values) {
        values.clear();
        std::size_t segs = 0;
        ForEachSegment(frame, xmin, width, [&](int first, int last, const std::int16_t* v) {
            const Segment sg{first, last};
            std::memcpy(out + segs++ * sizeof(Segment), &sg, sizeof sg);
            values.insert(values.end(), v, v + (last - first + 1));
        });
        const Segment end{-1, -1};
        std::memcpy(out + segs * sizeof(Segment), &end, sizeof end);
        if (!values.empty())
            std::memcpy(out + (segs + 1) * sizeof(Segment), values.data(),
                        values.size() * sizeof(std::int16_t));
        return RowBytes(segs, values.size());
    }

    // A row's part of the stream.
    static std::size_t RowBytes(std::size_t segs, std::size_t values) {
        constexpr std::size_t kAlign = alignof(Segment);
        return (segs + 1) * sizeof(Segment) +
               (values * sizeof(std::int16_t) + kAlign - 1) / kAlign * kAlign;
    }

    // Calls fn(first, last, values) for each segment of the row's centre pixels in the
    // object's columns. Most pixels of a run are off the centre line (value 0): they are
    // passed over four at a time.
    template <class F>
    static void ForEachSegment(VrRowFrame* frame, std::int32_t xmin, std::int32_t width, F&& fn) {
        vrForEachRun(frame, [&](const VrRunEntry& run) {
            const std::int16_t* v = run.values;
            if (!v) return;
            const int n = run.length;
            int i = 0;
            while (i < n) {
                for (std::uint64_t four = 0; i + 4 <= n; i += 4) {
                    std::memcpy(&four, v + i, sizeof four);
                    if (four != 0) break;
                }
                while (i < n && v[i] == 0) ++i;
                if (i == n) break;
                int j = i + 1;
                while (j < n && v[j] != 0) ++j;
                const int first = std::max(i, xmin - run.start);
                const int last = std::min(j, xmin + width - run.start) - 1;
                if (first <= last) fn(run.start + first, run.start + last, v + first);
                i = j;
            }
        });
    }

    int rows_ = 0;
    std::vector<int> scanStarts_;
    VrScratch<std::size_t> rowAt_;  // where each row begins in the stream
    void* region_ = nullptr;
    std::size_t bytes_ = 0;
    bool large_ = false;
    // The reading position of Next.
    int row_ = 0;
    const char* next_ = nullptr;
    // Rows read as the scan comes to them.
    std::span<VrRowFrame* const> frames_;
    std::int32_t xmin_ = 0, width_ = 0;
    std::vector<char> rowBuffers_[3];
    std::vector<std::int16_t> values_;
};

// Clears the cells a row buffer held and fills it with row y's centre pixels, `segs` with
// their values from `v` on.
void BuildRow(Scan& scan, Row* row, const Segment* segs, const std::int16_t* v, std::int32_t y) {
    for (const Segment* sg = row->segs; sg->first != -1; ++sg)
        for (std::int32_t x = sg->first; x <= sg->last; ++x) row->cells[x - scan.xmin] = Cell{};
    row->y = y;
    row->segs = segs;
    for (const Segment* sg = row->segs; sg->first != -1; ++sg)
        for (std::int32_t x = sg->first; x <= sg->last; ++x)
            row->cells[x - scan.xmin] = Cell{kUntraced, *v++, nullptr, nullptr};
}

// The same with the next row of `centres`, which may reuse the buffer the row held: its
// cells are cleared first.
void BuildRow(Scan& scan, Row* row, CentreRows& centres, std::int32_t y) {
    static const Segment kNone[1] = {{-1, -1}};
    BuildRow(scan, row, kNone, nullptr, y);
    const std::int16_t* v = nullptr;
    const Segment* segs = centres.Next(&v);
    BuildRow(scan, row, segs, v, y);
}

// ---- Phase 2: pruning of spurs -------------------------------------------------------------

VrTraceNode* FarNode(const VrTraceLink* l, const VrTraceNode* n) {
    return l->start == n ? l->end : l->start;
}

struct NearPixel {
    std::int32_t x, y, value;
};

// Up to `count` pixels of link l next to its end node `at`, nearest first, `at` excluded.
constexpr int kNear = 4;
constexpr int kFar = 12;
int PixelsNear(const VrTraceLink* l, const VrTraceNode* at, NearPixel* out, int count) {
    int n = 0;
    std::int32_t x = at->x, y = at->y;
    if (l->start == at) {
        for (const VrChainBlock* b = l->chain; b && n < count; b = b->next)
            for (int i = b == l->chain ? 1 : 0; i < VR_CHAIN_ENTRIES && n < count; ++i) {
                const VrChainEntry& en = b->entries[i];
                if (en.value == 0) return n;
                x += kVrChainDx[en.code & 7];
                y += kVrChainDy[en.code & 7];
                out[n++] = {x, y, en.value & 0x7FFF};
            }
        return n;
    }
    // From the end backwards: an entry's code is the step into the pixel it belongs to.
    const VrChainEntry* later = nullptr;
    for (const VrChainBlock* b = l->lastBlock; b && n < count; b = b->prev)
        for (int i = VR_CHAIN_ENTRIES - 1; i >= 0 && n < count; --i) {
            const VrChainEntry& en = b->entries[i];
            if (en.value == 0) continue;
            if (later) {
                x -= kVrChainDx[later->code & 7];
                y -= kVrChainDy[later->code & 7];
                out[n++] = {x, y, en.value & 0x7FFF};
            }
            later = &en;
        }
    return n;
}

// The two ways on from a node, a and b, leave it at least 140 degrees apart
// (cos 140 = -0.766): the stroke runs on almost straight through the node.
bool RunsOnStraight(const std::int64_t a[2], const std::int64_t b[2]) {
    const std::int64_t dot = a[0] * b[0] + a[1] * b[1];
    const std::int64_t n0 = a[0] * a[0] + a[1] * a[1];
    const std::int64_t n1 = b[0] * b[0] + b[1] * b[1];
    return dot < 0 && 100 * dot * dot >= 59 * n0 * n1;
}

// A spur that edge noise leaves on a stroke: its free end lies less than a pixel beyond
// the stroke's half-width from the stroke's centre pixels next to its root (the half-width
// being the greatest distance value there), and the stroke runs on almost straight through
// the root. The plain length rule keeps such spurs on strokes a few pixels wide, and on
// small objects any spur over a pixel long; they came back as little lines beside the
// stroke. A real short stroke reaches further out; the corner of a stroke sends its own
// branch towards the outline's corner, which must stay or the corner is cut off; at the
// square end of a stroke the centre line forks into two short branches, both real.
bool WithinStroke(const VrTraceLink* spur, const VrTraceNode* root, const VrTraceNode* tip) {
    if (root->linkCount < 3 || tip->value > 14) return false;
    std::int32_t half = root->value;
    std::int64_t nearest = std::int64_t(tip->x - root->x) * (tip->x - root->x) +
                           std::int64_t(tip->y - root->y) * (tip->y - root->y);
    NearPixel near[kNear];
    for (int k = 0; k < root->linkCount; ++k) {
        const VrTraceLink* other = root->links[k];
        if (other == spur) continue;
        const int n = PixelsNear(other, root, near, kNear);
        for (int i = 0; i < n; ++i) {
            half = std::max(half, near[i].value);
            const std::int64_t dx = tip->x - near[i].x, dy = tip->y - near[i].y;
            nearest = std::min(nearest, dx * dx + dy * dy);
        }
    }
    const std::int64_t reach = half + 10;  // tenths of a pixel
    if (vrTraceLength(spur) > 2 * reach || 100 * nearest >= reach * reach) return false;
    // The two ways on, other short branches aside.
    int through = 0;
    std::int64_t dir[2][2] = {};
    for (int k = 0; k < root->linkCount; ++k) {
        const VrTraceLink* other = root->links[k];
        if (other == spur) continue;
        const VrTraceNode* far = FarNode(other, root);
        if (far && far != root && far->linkCount == 1 && vrTraceLength(other) <= 2 * reach)
            continue;
        if (through == 2) return false;
        // The ways on are taken past the corner's own bend of the centre line.
        NearPixel way[kFar];
        const int n = PixelsNear(other, root, way, std::clamp(int(reach / 5), kNear, kFar));
        if (n == 0) return false;
        dir[through][0] = way[n - 1].x - root->x;
        dir[through][1] = way[n - 1].y - root->y;
        ++through;
    }
    if (through != 2) return false;
    return RunsOnStraight(dir[0], dir[1]);
}

// How far the branch hanging from `from` along l reaches when it is a small tree that only
// ends in free ends (length in tenths of a pixel); -1 when it leads on into the object.
std::int32_t FreeTreeReach(const VrTraceLink* l, const VrTraceNode* from, std::int32_t budget,
                           int depth) {
    const VrTraceNode* far = FarNode(l, from);
    const std::int32_t len = vrTraceLength(l);
    if (!far || far == from || len > budget) return -1;
    if (far->linkCount == 1) return len;
    if (depth == 0) return -1;
    std::int32_t most = 0;
    for (int k = 0; k < far->linkCount; ++k) {
        if (far->links[k] == l) continue;
        const std::int32_t r = FreeTreeReach(far->links[k], far, budget - len, depth - 1);
        if (r < 0) return -1;
        most = std::max(most, r);
    }
    return len + most;
}

struct WayOn {
    const VrTraceLink* first;
    int count;                // pixels gathered
    bool strokeEnd;           // ran into nothing but free branches
    const VrTraceNode* stop;  // the branch point where the walk stopped, if any
    NearPixel px[kFar];
};

// Follows a way on from `at` along l for up to `count` pixels, on through nodes whose other
// links are only short free branches (noise spurs not yet pruned, or the fork at a stroke's
// end, which ends the way).
void WalkWay(const VrTraceLink* l, const VrTraceNode* at, int count, std::int32_t budget,
             WayOn& way) {
    way = WayOn{l, 0, false, nullptr, {}};
    for (int hop = 0; hop < 8 && way.count < count; ++hop) {
        way.count += PixelsNear(l, at, way.px + way.count, count - way.count);
        const VrTraceNode* far = FarNode(l, at);
        if (way.count >= count || !far || far == at) return;
        const VrTraceLink* next = nullptr;
        int ways = 0;
        for (int k = 0; k < far->linkCount; ++k) {
            const VrTraceLink* o = far->links[k];
            if (o == l || FreeTreeReach(o, far, budget, 3) >= 0) continue;
            next = o;
            ++ways;
        }
        if (ways == 0) {
            way.strokeEnd = true;
            return;
        }
        if (ways > 1) {
            way.stop = far;
            return;
        }
        at = far;
        l = next;
    }
}

// The within-stroke test for spurs that edge noise leaves in clusters: several spurs whose
// roots lie a pixel or two apart, spurs forked off a short stub, a spur beside the fork at a
// stroke's square end. The stroke's direction is read past the neighbouring spurs' roots,
// a stub's spurs are judged from the node the stub leaves, and near a stroke's end a spur
// that does not run beyond the end goes while the fork's own branches stay.
bool WithinStrokeCluster(const VrTraceLink* spur, const VrTraceNode* root, const VrTraceNode* tip,
                         bool remnant, const VrTraceLink** stub) {
    *stub = nullptr;
    if (root->linkCount < 2 || (!remnant && tip->value > 14)) return false;
    // The half-width: the greatest distance value at a node and next to it, the spur aside.
    auto halfWidth = [](const VrTraceNode* at, const VrTraceLink* aside) {
        std::int32_t half = at->value;
        NearPixel near[kNear];
        for (int k = 0; k < at->linkCount; ++k) {
            if (at->links[k] == aside) continue;
            const int n = PixelsNear(at->links[k], at, near, kNear);
            for (int i = 0; i < n; ++i) half = std::max(half, near[i].value);
        }
        return half;
    };
    std::int32_t reach = halfWidth(root, spur) + 10;
    if (vrTraceLength(spur) > 2 * reach) return false;
    const VrTraceNode* hub = root;
    const VrTraceLink* skip = spur;
    WayOn ways[2];
    int through = 0;
    for (int pass = 0; pass < 2; ++pass) {
        through = 0;
        const int count = std::clamp(int(reach / 5), kNear, kFar);
        for (int k = 0; k < hub->linkCount; ++k) {
            const VrTraceLink* other = hub->links[k];
            if (other == skip || other == spur || FreeTreeReach(other, hub, 2 * reach, 3) >= 0)
                continue;
            if (through == 2) return false;
            WalkWay(other, hub, count, 2 * reach, ways[through]);
            if (ways[through].count == 0) return false;
            if (ways[through].strokeEnd && ways[through].count <= 2) continue;
            ++through;
        }
        // A short stub off the stroke: judge the spur from the node the stub leaves.
        if (pass == 0 && through == 1 && ways[0].stop && ways[0].count <= 2 &&
            ways[0].stop->linkCount >= 3 && root->linkCount <= 3) {
            skip = ways[0].first;
            hub = ways[0].stop;
            reach = std::max(reach, halfWidth(hub, skip) + 10);
            *stub = skip;
            continue;
        }
        break;
    }
    if (through == 0) return false;
    // The tip lies within the stroke: near the centre pixels next to the hub.
    std::int64_t nearest = std::int64_t(tip->x - hub->x) * (tip->x - hub->x) +
                           std::int64_t(tip->y - hub->y) * (tip->y - hub->y);
    for (int w = 0; w < through; ++w)
        for (int i = 0; i < std::min(ways[w].count, kNear); ++i) {
            const std::int64_t dx = tip->x - ways[w].px[i].x, dy = tip->y - ways[w].px[i].y;
            nearest = std::min(nearest, dx * dx + dy * dy);
        }
    if (100 * nearest >= std::int64_t(reach) * reach) return false;
    auto dirOf = [&](const WayOn& w, std::int64_t d[2]) {
        d[0] = w.px[w.count - 1].x - hub->x;
        d[1] = w.px[w.count - 1].y - hub->y;
    };
    std::int64_t a[2], b[2];
    dirOf(ways[0], a);
    if (through == 1) {
        // Near a stroke's end: the spur must not run on beyond the end (more than 100
        // degrees from the way into the stroke); the fork's branches do.
        if (*stub || root != hub || remnant) return false;
        b[0] = tip->x - root->x;
        b[1] = tip->y - root->y;
        const std::int64_t dot = a[0] * b[0] + a[1] * b[1];
        const std::int64_t na = a[0] * a[0] + a[1] * a[1], nb = b[0] * b[0] + b[1] * b[1];
        // cos 100 = -0.174
        return dot >= 0 || 1000 * dot * dot <= 30 * na * nb;
    }
    dirOf(ways[1], b);
    return RunsOnStraight(a, b);
}

void Mark(VrTraceNode* n) { n->flags = static_cast<std::uint16_t>((n->flags & 0xFC00) | 1); }

// Removes a spur, and the stub it forked off when it was the stub's last spur.
void RemoveSpur(Graph& g, VrTraceLink* l, VrTraceNode* root, const VrTraceLink* stub,
                VrTraceLink*& next) {
    Mark(l->start);
    Mark(l->end);
    Detach(g, l->start, l);
    Detach(g, l->end, l);
    RemoveLink(g, l);
    if (stub && root->linkCount == 1 && root->links[0] == stub) {
        auto* st = const_cast<VrTraceLink*>(stub);
        if (next == st) next = st->next;
        VrTraceNode* hub = FarNode(st, root);
        Mark(root);
        Mark(hub);
        Detach(g, root, st);
        Detach(g, hub, st);
        RemoveLink(g, st);
    }
}

void Prune(Graph& g, std::int32_t threshold) {
    auto freeEnd = [](const VrTraceNode* n) {
        return n && n->linkCount == 1 && (n->flags & 0x3FF) == 0;
    };
    auto remnant = [](const VrTraceNode* n) {
        return n && n->linkCount == 1 && (n->flags & 0x3FF) != 0;
    };
    for (VrTraceLink* l = g.firstLink; l;) {
        VrTraceLink* next = l->next;
        VrTraceNode* s = l->start;
        VrTraceNode* e = l->end;
        const bool spur = s && e && s != e &&
                          ((freeEnd(s) && e->linkCount != 1) || (freeEnd(e) && s->linkCount != 1));
        if (spur) {
            const std::int32_t diff = std::abs(static_cast<std::int32_t>(s->value) - e->value);
            const bool sFree = freeEnd(s);
            VrTraceNode* root = sFree ? e : s;
            VrTraceNode* tip = sFree ? s : e;
            const VrTraceLink* stub = nullptr;
            if (vrTraceLength(l) - diff <= threshold || WithinStroke(l, root, tip) ||
                WithinStrokeCluster(l, root, tip, false, &stub)) {
                RemoveSpur(g, l, root, stub, next);
            }
        }
        l = next;
    }
    // What a spur's pruned branches leave of it: the stem up to their fork, now ending at a
    // marked node, which the length rule leaves alone. Where the stem lies within the
    // stroke as a noise spur would, it goes too.
    for (VrTraceLink* l = g.firstLink; l;) {
        VrTraceLink* next = l->next;
        VrTraceNode* s = l->start;
        VrTraceNode* e = l->end;
        if (s && e && s != e &&
            ((remnant(s) && e->linkCount > 1) || (remnant(e) && s->linkCount > 1))) {
            VrTraceNode* root = remnant(s) ? e : s;
            VrTraceNode* tip = remnant(s) ? s : e;
            const VrTraceLink* stub = nullptr;
            if (WithinStrokeCluster(l, root, tip, true, &stub)) {
                RemoveSpur(g, l, root, stub, next);
            }
        }
        l = next;
    }
}

// ---- Phase 3: merging at nodes of degree two ------------------------------------------------

// Follows degree-two nodes from n away from `from`; returns true when the walk came back
// to `stop` (a closed chain). `last` receives the node where the walk ended.
bool Collect(VrTraceNode* n, VrTraceLink* from, VrTraceLink* stop, std::vector<VrTraceLink*>& out,
             VrTraceNode** last) {
    VrTraceLink* cur = from;
    while (n && n->linkCount == 2) {
        VrTraceLink* other = n->links[0] != cur ? n->links[0] : n->links[1];
        if (other == stop) {
            *last = n;
            return true;
        }
        out.push_back(other);
        n = FarNode(other, n);
        cur = other;
    }
    *last = n;
    return false;
}

void Merge(Graph& g) {
    std::vector<VrTraceLink*> back, chain;
    for (VrTraceLink* L = g.firstLink; L;) {
        back.clear();
        chain.clear();
        VrTraceNode* first = L->start;
        const bool closed = Collect(L->start, L, L, back, &first);
        chain.assign(back.rbegin(), back.rend());
        chain.push_back(L);
        if (!closed) {
            VrTraceNode* end = nullptr;
            Collect(L->end, L, L, chain, &end);
        }
        if (chain.size() == 1) {
            L = L->next;
            continue;
        }
        VrTraceLink* merged = NewLink(g, nullptr, false);
        merged->start = first;
        ReplaceRef(first, chain.front(), merged);
        SetFirstEntry(merged, first->value);
        VrTraceNode* current = first;
        for (VrTraceLink* l : chain) {
            merged->steps += l->steps;
            merged->evenSteps += l->evenSteps;
            // Straight from the link's blocks, whose entries fill each but the last,
            // whose count says where they end.
            if (l->start == current) {
                for (const VrChainBlock* b = l->chain;; b = b->next) {
                    const int from = b == l->chain ? 1 : 0;
                    const int to = b == l->lastBlock ? l->lastUsed : VR_CHAIN_ENTRIES;
                    AppendEntries(merged, b->entries + from, to - from);
                    if (b == l->lastBlock) break;
                }
                current = l->end;
            } else {
                // Each step reversed, with the value of the pixel it now leads to.
                const VrChainBlock* b = l->lastBlock;
                for (int i = l->lastUsed - 1; b != l->chain || i > 0;) {
                    const VrChainBlock* before = i > 0 ? b : b->prev;
                    const int at = i > 0 ? i - 1 : VR_CHAIN_ENTRIES - 1;
                    AppendEntry(merged, static_cast<std::int16_t>((b->entries[i].code + 4) & 7),
                                before->entries[at].value);
                    b = before;
                    i = at;
                }
                current = l->start;
            }
        }
        merged->end = current;
        ReplaceRef(current, chain.back(), merged);

        // The walk goes on after L with the first link that survives the merge.
        for (VrTraceLink* l : chain) l->flags |= 0x0800;
        VrTraceLink* next = L->next;
        while (next && (next->flags & 0x0800)) next = next->next;
        for (VrTraceLink* l : chain) {
            Detach(g, l->start, l);
            if (l->end != l->start) Detach(g, l->end, l);
            RemoveLink(g, l);
        }
        L = next;
    }
}

void FreeGraph(Graph& g) {
    for (VrTraceLink* l = g.firstLink; l;) {
        VrTraceLink* next = l->next;
        if (!Owned(g, l)) FreeChain(g, l->chain);
        Release(g, l);
        l = next;
    }
    for (VrTraceNode* n = g.firstNode; n;) {
        VrTraceNode* next = n->next;
        Release(g, n);
        n = next;
    }
    delete g.memory;
    g = Graph{};
}

// The scan's three rows of cells. A split object's rows are a sheet wide and together
// near a megabyte, which the scan touches page by page on the object's own thread: they
// come whole from the system, on large pages.
struct ScanBuffers {
    void* blocks[3] = {};
    void* region = nullptr;
    std::size_t regionBytes = 0;
    ~ScanBuffers() {
        for (void* b : blocks)
            if (!region) vrWorkFree(b);
        if (region) vq::LargeFree(region, regionBytes);
    }
    // Zero-filled room for `cells` cells in each row; false when memory runs out.
    bool Make(std::size_t cells, bool split) {
        const std::size_t rowBytes = (cells * sizeof(Cell) + 63) / 64 * 64;
        if (split && vrWorthLargeScratch(3 * rowBytes)) {
            region = vq::LargeAlloc(3 * rowBytes);
            if (region) {
                regionBytes = 3 * rowBytes;
                for (int k = 0; k < 3; ++k) blocks[k] = static_cast<char*>(region) + k * rowBytes;
                return true;
            }
        }
        for (void*& b : blocks)
            if (!(b = vrWorkCalloc(cells, sizeof(Cell)))) return false;
        return true;
    }
};

// The scan of a split object in bands of rows, with the graph of one scan over all rows.
// A pixel's being a node or a link pixel follows from which pixels of its row and the
// rows next to it are centre pixels, never from the scan's order: a band scans the row
// before its first once more, in a graph of its own ("ghosts"), and so starts from the
// cells that row has in one scan, though with nodes and links of its own. Once every
// band has ended, the graphs are joined band after band on the calling thread: a ghost
// stands for the node or link the band before has at the same pixel, which takes the
// ghost's new links and entries after its own. Where the two do not match pixel for
// pixel, the scan runs again in one pass.
class BandedScan {
public:
    BandedScan(CentreRows& centres, std::int32_t xmin, std::int32_t width, std::int32_t ymin)
        : centres_(centres), xmin_(xmin), width_(width), ymin_(ymin) {}

    // Builds the graph in g (empty); false when the bands' graphs do not join, with g
    // left empty.
    bool Run(Graph& g) {
        const std::vector<int>& starts = centres_.scanStarts();
        const int count = int(starts.size()) - 1;
        for (int b = 0; b < count; ++b)
            if (starts[std::size_t(b) + 1] - starts[std::size_t(b)] < 3) return false;
        bands_ = std::vector<Band>(std::size_t(count));
        const std::size_t rowCells = std::size_t(width_) + 1;
        cells_.Reset(std::size_t(count) * 3 * rowCells, true);
        // Room for what the scans make, most of it chain entries: a centre pixel takes at
        // least two bytes of the rows read and some five of a chain. Only what the bands
        // take of it is touched.
        g.memory = new VrTraceMemory;
        VrTraceMemory::Slabs slabs(*g.memory, 3 * centres_.Bytes(0, centres_.rows()) +
                                                  std::size_t(count) * (std::size_t(1) << 18));
        for (Band& band : bands_) band.memory.Share(&slabs);
        vq::RunBands(count, [&](int b) {
            Band& band = bands_[std::size_t(b)];
            band.first = starts[std::size_t(b)];
            band.end = starts[std::size_t(b) + 1];
            try {
                ScanBand(band, cells_.data() + std::size_t(b) * 3 * rowCells, rowCells);
            } catch (const TooManyLinks&) {
                band.failed = true;
            } catch (const std::bad_alloc&) {
                band.failed = true;
            }
        });
        auto fail = [&] {
            FreeGraph(g);
            return false;
        };
        for (const Band& band : bands_)
            if (band.failed) return fail();
        for (std::size_t b = 1; b < bands_.size(); ++b)
            if (!Matches(bands_[b - 1], bands_[b])) return fail();
        // The bands' memory becomes the graph's before any of it joins the graph, which
        // a failure from here on frees.
        for (Band& band : bands_) {
            band.memory.Share(nullptr);
            g.memory->Adopt(band.memory);
        }
        for (Band& band : bands_) Join(g, band);
        return true;
    }

private:
    // Marks a band's ghost nodes and links (bit 10 of their flags, which no node or link
    // of a result has); a ghost's prev names what it stands for, once known.
    static constexpr std::uint16_t kGhost = 0x0400;

    struct GhostLink {
        VrTraceLink* link;
        // Where its entries and steps were after the row before, and its end then.
        VrChainBlock* block;
        std::uint16_t used;
        std::int32_t steps, evenSteps;
        VrTraceNode* end;
        bool Grew() const {
            return link->lastBlock != block || link->lastUsed != used || link->end != end;
        }
    };
    struct Band {
        int first = 0, end = 0;  // rows [first, end)
        VrTraceMemory memory;
        Graph graph, ghosts;
        std::span<Cell> before;  // the row before, as the band's scan of it left it
        std::span<Cell> last;    // the last row, as the band left it
        std::vector<GhostLink> ghostLinks;
        std::vector<std::pair<VrTraceNode*, std::uint16_t>> ghostNodes;  // with their links
        bool failed = false;
    };

    void Build(Scan& scan, Row* row, int r) {
        const std::int16_t* v = nullptr;
        const Segment* segs = centres_.At(r, &v);
        BuildRow(scan, row, segs, v, ymin_ + r);
    }
    // A copy of the row's cells, in the band's memory.
    std::span<Cell> Keep(const Row* row, VrTraceMemory& memory) const {
        std::size_t n = 0;
        for (const Segment* sg = row->segs; sg->first != -1; ++sg) n += sg->last - sg->first + 1;
        auto* out = static_cast<Cell*>(
            memory.Allocate(std::max<std::size_t>(n, 1) * sizeof(Cell), alignof(Cell)));
        std::size_t i = 0;
        for (const Segment* sg = row->segs; sg->first != -1; ++sg)
            for (std::int32_t x = sg->first; x <= sg->last; ++x) out[i++] = row->cells[x - xmin_];
        return {out, n};
    }
    static void Advance(Scan& scan) {
        Row* old = scan.above;
        scan.above = scan.cur;
        scan.cur = scan.below;
        scan.below = old;
    }

    void ScanBand(Band& band, Cell* cells, std::size_t rowCells) {
        struct Bind {
            explicit Bind(VrTraceMemory* m) { t_bandMemory = m; }
            ~Bind() { t_bandMemory = nullptr; }
        } bind(&band.memory);
        static const Segment kNone[1] = {{-1, -1}};
        Scan scan{&band.graph, xmin_, width_, {}, nullptr, nullptr, nullptr};
        for (int k = 0; k < 3; ++k) {
            scan.rows[k].segs = kNone;
            scan.rows[k].cells = cells + std::size_t(k) * rowCells;
        }
        scan.above = &scan.rows[0];
        scan.cur = &scan.rows[1];
        scan.below = &scan.rows[2];
        if (band.first > 0) {
            Build(scan, scan.above, band.first - 2);
            Build(scan, scan.cur, band.first - 1);
            Build(scan, scan.below, band.first);
            scan.g = &band.ghosts;
            scan.Process();
            scan.g = &band.graph;
            band.before = Keep(scan.cur, band.memory);
            for (VrTraceLink* l = band.ghosts.firstLink; l; l = l->next)
                band.ghostLinks.push_back(
                    GhostLink{l, l->lastBlock, l->lastUsed, l->steps, l->evenSteps, l->end});
            for (VrTraceNode* n = band.ghosts.firstNode; n; n = n->next)
                band.ghostNodes.emplace_back(n, n->linkCount);
            for (const GhostLink& gl : band.ghostLinks) {
                gl.link->flags |= kGhost;
                gl.link->prev = nullptr;
            }
            for (const auto& [n, links] : band.ghostNodes) {
                n->flags |= kGhost;
                n->prev = nullptr;
            }
            Advance(scan);
        } else {
            Build(scan, scan.cur, 0);
        }
        for (int r = band.first; r < band.end; ++r) {
            Build(scan, scan.below, r + 1);
            scan.Process();
            Advance(scan);
        }
        band.last = Keep(scan.above, band.memory);
    }

    // Whether `band` scanned the row before it as `prior` did, each of its ghosts that
    // its own rows reach standing for one node or link of `prior` (set as their prev).
    static bool Matches(const Band& prior, const Band& band) {
        if (prior.last.size() != band.before.size()) return false;
        std::vector<VrTraceLink*> claimed;
        for (std::size_t i = 0; i < band.before.size(); ++i) {
            const Cell& was = prior.last[i];
            const Cell& ghost = band.before[i];
            if (was.state != ghost.state) return false;
            if (ghost.state == kNode) {
                if (ghost.node->prev && ghost.node->prev != was.node) return false;
                ghost.node->prev = was.node;
            } else if (ghost.state == kLinkPixel) {
                if (!ghost.link->prev) {
                    ghost.link->prev = was.link;
                    claimed.push_back(was.link);
                } else if (ghost.link->prev != was.link) {
                    return false;
                }
            }
        }
        // One ghost for each link: two would hand on their entries into one chain.
        std::sort(claimed.begin(), claimed.end());
        if (std::adjacent_find(claimed.begin(), claimed.end()) != claimed.end()) return false;
        for (const GhostLink& gl : band.ghostLinks)
            if (gl.Grew() && !gl.link->prev) return false;
        for (const auto& [n, links] : band.ghostNodes)
            if (n->linkCount != links && !n->prev) return false;
        return true;
    }

    // Appends the band's nodes and links to g, after the bands before it, in place of
    // its ghosts the nodes and links they stand for.
    static void Join(Graph& g, Band& band) {
        // A ghost's own may be a ghost of the band before, which stands for one by now.
        for (const auto& [n, links] : band.ghostNodes)
            if (n->prev && (n->prev->flags & kGhost)) n->prev = n->prev->prev;
        for (const GhostLink& gl : band.ghostLinks)
            if (gl.link->prev && (gl.link->prev->flags & kGhost))
                gl.link->prev = gl.link->prev->prev;
        auto node = [](VrTraceNode* n) { return n && (n->flags & kGhost) ? n->prev : n; };
        auto link = [](VrTraceLink* l) { return l->flags & kGhost ? l->prev : l; };
        Graph& own = band.graph;
        // The band's chain goes on after the graph's.
        auto append = [](auto* first, auto* last, auto*& gFirst, auto*& gLast) {
            if (!first) return;
            first->prev = gLast;
            if (gLast)
                gLast->next = first;
            else
                gFirst = first;
            gLast = last;
        };
        append(own.firstNode, own.lastNode, g.firstNode, g.lastNode);
        append(own.firstLink, own.lastLink, g.firstLink, g.lastLink);
        if (band.ghostNodes.empty() && band.ghostLinks.empty()) return;
        for (VrTraceLink* l = own.firstLink; l; l = l->next) {
            l->start = node(l->start);
            l->end = node(l->end);
        }
        for (VrTraceNode* n = own.firstNode; n; n = n->next)
            for (int k = 0; k < n->linkCount; ++k) n->links[k] = link(n->links[k]);
        // What the band's rows added to the nodes and links of the band before.
        for (const auto& [n, links] : band.ghostNodes)
            if (n->prev)
                for (int k = links; k < n->linkCount; ++k) Attach(n->prev, link(n->links[k]));
        for (const GhostLink& gl : band.ghostLinks) {
            VrTraceLink* out = gl.link->prev;
            if (!out || !gl.Grew()) continue;
            out->steps += gl.link->steps - gl.steps;
            out->evenSteps += gl.link->evenSteps - gl.evenSteps;
            // The chain blocks come from the room left in the bands' memory, whose pages
            // are in memory already: a fresh block of the engine's would fault.
            struct Bind {
                explicit Bind(VrTraceMemory* m) { t_bandMemory = m; }
                ~Bind() { t_bandMemory = nullptr; }
            } bind(g.memory);
            int from = gl.used;
            for (const VrChainBlock* b = gl.block; b; b = b->next, from = 0) {
                const int to = b == gl.link->lastBlock ? gl.link->lastUsed : VR_CHAIN_ENTRIES;
                AppendEntries(out, b->entries + from, to - from);
                if (b == gl.link->lastBlock) break;
            }
            if (gl.link->end != gl.end) out->end = node(gl.link->end);
        }
    }

    CentreRows& centres_;
    std::int32_t xmin_, width_, ymin_;
    std::vector<Band> bands_;
    VrScratch<Cell> cells_;
};

}  // namespace

void vrTraceAttachLink(VrTraceNode* node, VrTraceLink* link) {
    // A thinned line never comes near twelve links at a pixel; one more would write past
    // the node's reference slots.
    if (node->linkCount >= VR_TRACE_NODE_LINKS) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_INTERNAL, "VrTracer - too many links at a node",
                     nullptr, 0);
        throw VrAbort(VR_LEVEL_FATAL, VR_ERR_INTERNAL, "VrTracer - too many links at a node");
    }
    node->links[node->linkCount++] = link;
}

VrTraceResult* VrTracer(VrWorkRecord* record) {
    Graph g;
    VrTraceResult* result = nullptr;
    try {
        const std::int32_t xmin = record->xmin;
        const std::int32_t width = record->xmax - record->xmin + 1;
        CentreRows centres;
        if (!centres.Read(record, xmin, width)) {
            vrFreeFrameRecord(record);
            record = nullptr;
            OutOfMemory();
        }
        bool banded = false;
        if (!centres.scanStarts().empty()) {
            try {
                banded = BandedScan(centres, xmin, width, record->ymin).Run(g);
            } catch (const std::bad_alloc&) {
                FreeGraph(g);
            }
        }
        if (!banded) {
            ScanBuffers buffers;
            Scan scan{&g, xmin, width, {}, nullptr, nullptr, nullptr};
            static const Segment kNone[1] = {{-1, -1}};
            if (!buffers.Make(static_cast<std::size_t>(width) + 1,
                              vrBandCount(record->pixelCount, centres.rows()) > 1)) {
                vrFreeFrameRecord(record);
                record = nullptr;
                OutOfMemory();
            }
            for (int k = 0; k < 3; ++k) {
                scan.rows[k].segs = kNone;
                scan.rows[k].cells = static_cast<Cell*>(buffers.blocks[k]);
            }
            scan.above = &scan.rows[0];
            scan.cur = &scan.rows[1];
            scan.below = &scan.rows[2];
            std::int32_t y = record->ymin;
            BuildRow(scan, scan.cur, centres, y);
            for (int r = 0; r < centres.rows(); ++r, ++y) {
                BuildRow(scan, scan.below, centres, y + 1);
                scan.Process();
                Row* old = scan.above;
                scan.above = scan.cur;
                scan.cur = scan.below;
                scan.below = old;
            }
        }

        const bool small = record->xmax - record->xmin <= 49 && record->ymax - record->ymin <= 49;
        Prune(g, small ? 10 : 20);
        Merge(g);

        result = Take<VrTraceResult>();
        result->links = g.firstLink;
        result->nodes = g.firstNode;
        result->memory = g.memory;
        g.memory = nullptr;
        result->pixelCount = record->pixelCount;
        result->xmin = record->xmin;
        result->xmax = record->xmax;
        result->ymin = record->ymin;
        result->ymax = record->ymax;
    } catch (...) {
        FreeGraph(g);
        vrFreeFrameRecord(record);
        throw;
    }
    vrFreeFrameRecord(record);
    return result;
}

void vrFreeTraceResult(VrTraceResult* result) {
    if (!result) return;
    Graph g;
    g.firstLink = result->links;
    g.firstNode = result->nodes;
    g.memory = result->memory;
    FreeGraph(g);
    vrWorkFree(result);
}
