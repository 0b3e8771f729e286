// The kit's allocator, errors, item pools and run buffers.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/largepages.h"
#include "platform/parallel.h"
#include "rastkit/kit_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace rastkit {

namespace {

// Conversions on several threads allocate at once: the counts are atomic. The hooks are
// set by tests before any work starts and only read afterwards. The last error is each
// thread's own (LastError), so that one thread's failure never shows in another's.
struct KitState {
    rastTraceHookFunc traceHook = nullptr;
    rastAllocHookFunc allocHook = nullptr;
    void* allocContext = nullptr;
    std::atomic<std::uint64_t> allocations{0};
    std::atomic<std::size_t> inUse{0};
    std::atomic<std::size_t> peak{0};
};

KitState& State() {
    static KitState state;
    return state;
}

int& LastError() {
    thread_local int lastError = 0;
    return lastError;
}

// Blocks handed out by AllocMemory carry their size in front, so that FreeMemory and
// ReallocMemory can keep the counts right.
constexpr std::size_t kHeader = 16;

void Taken(KitState& s, std::size_t bytes) {
    const std::size_t now = s.inUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t peak = s.peak.load(std::memory_order_relaxed);
    while (now > peak && !s.peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Given(KitState& s, std::size_t bytes) { s.inUse.fetch_sub(bytes, std::memory_order_relaxed); }

// A page's tile table and its undo log are about two megabytes each at A0 and 400 dpi,
// and every image of a conversion (the raster, the selection, the work images, the
// erased objects) has fresh ones. On small pages each of their pages cost a fault when
// first read and another when first written, more than the work done on them; from this
// size they are asked of the system whole, on large pages (vq::WorthLargeAlloc).

// The blocks taken whole, with their sizes. A free finds its way back by the block, not by
// the size its caller names: sizes given to RawFree were only ever counted, and a wrong one
// must not send a mapped block to free() or a malloc'd one to munmap(). Made once and never
// destroyed, as tile tables may still be freed while the program's statics go.
struct WholeBlocks {
    std::mutex lock;
    std::unordered_map<const void*, std::size_t> sizes;
};
WholeBlocks& Wholes() {
    static WholeBlocks* const blocks = new WholeBlocks;
    return *blocks;
}

void* TakeWhole(std::size_t bytes) {
    void* p = vq::LargeAlloc(bytes);
    if (!p) return nullptr;
    WholeBlocks& w = Wholes();
    std::lock_guard<std::mutex> hold(w.lock);
    w.sizes.emplace(p, bytes);
    return p;
}

// Gives `block` back if it was taken whole. Those lie on a large page's boundary, which a
// malloc'd block seldom does, so the others skip the table.
bool GiveWhole(void* block) {
    if (reinterpret_cast<std::uintptr_t>(block) % vq::kLargeBlockBytes != 0) return false;
    WholeBlocks& w = Wholes();
    std::size_t bytes = 0;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        const auto it = w.sizes.find(block);
        if (it == w.sizes.end()) return false;
        bytes = it->second;
        w.sizes.erase(it);
    }
    vq::LargeFree(block, bytes);
    return true;
}

}  // namespace

void* RawAlloc(std::size_t bytes) {
    KitState& s = State();
    s.allocations.fetch_add(1, std::memory_order_relaxed);
    if (s.allocHook && s.allocHook(bytes, s.allocContext)) return nullptr;
    void* p = vq::WorthLargeAlloc(bytes) ? TakeWhole(bytes) : std::malloc(bytes ? bytes : 1);
    if (!p) return nullptr;
    Taken(s, bytes);
    return p;
}

void* RawZeroAlloc(std::size_t bytes) {
    KitState& s = State();
    s.allocations.fetch_add(1, std::memory_order_relaxed);
    if (s.allocHook && s.allocHook(bytes, s.allocContext)) return nullptr;
    // A large block comes zeroed from the system: its pages are only touched when used.
    void* p = vq::WorthLargeAlloc(bytes) ? TakeWhole(bytes) : std::calloc(bytes ? bytes : 1, 1);
    if (!p) return nullptr;
    Taken(s, bytes);
    return p;
}

void RawFree(void* block, std::size_t bytes) {
    if (!block) return;
    Given(State(), bytes);
    if (!GiveWhole(block)) std::free(block);
}

// ---------------------------------------------------------------------------------
// Tile slabs. Bitmaps are carved out of chunks aligned to their size, so that a tile
// finds its chunk by masking its address. A fresh chunk hands out its slots in address
// order: the tiles a routine makes one after the other lie side by side, and a tile
// costs a few instructions instead of a trip through malloc. Each tile still passes the
// allocation hook and the counters as a 128-byte allocation of its own, so the figures
// and the failure tests see every tile as before; chunks are the slab's own business.
namespace {

constexpr std::size_t kChunkBytes = 32 * 1024;
constexpr int kSlots = int(kChunkBytes / kTileBytes) - 1;  // slot 0 holds the header
constexpr std::int64_t kBlockChunks = std::int64_t(vq::kLargeBlockBytes / kChunkBytes);

struct Chunk {
    Chunk* prev;
    Chunk* next;          // chunks with a free slot
    std::uint8_t* free;   // freed slots, chained through their first bytes
    std::int32_t used;    // slots handed out
    std::int32_t carved;  // slots 1 .. carved have been handed out at least once
};
static_assert(sizeof(Chunk) <= kTileBytes);
static_assert(vq::kLargeBlockBytes % kChunkBytes == 0);

// Empty chunks are kept for reuse up to a bound: touching fresh pages again costs more
// than the tiles' own work (an image's worth of new tiles would page-fault a few thousand
// times). Beyond the bound their pages go back to the system. Chunks are cut from large
// blocks, so that even fresh tiles fault once per large page.
constexpr int kKeptChunks = 2048;  // 64 MB

// One slab for every thread, behind a lock: a tile made on one thread is often freed on
// another (a worker's results join the run's database).
struct Slab {
    std::mutex lock;
    Chunk* open = nullptr;   // chunks with room, the one to use first at the head
    Chunk* empty = nullptr;  // kept empty chunks, chained through next
    int emptyCount = 0;
    Chunk* released = nullptr;  // empty chunks whose slots went back to the system
    std::uint8_t* cut = nullptr;  // the rest of the block chunks are cut from
    std::uint8_t* cutEnd = nullptr;
    std::vector<std::uint8_t*> ready;  // blocks taken ahead by PrepareTiles, pages touched
};

Slab& TheSlab() {
    static Slab slab;
    return slab;
}

inline void Poison(const void* p, std::size_t n) {
#if defined(__SANITIZE_ADDRESS__)
    __asan_poison_memory_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}
inline void Unpoison(const void* p, std::size_t n) {
#if defined(__SANITIZE_ADDRESS__)
    __asan_unpoison_memory_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}

inline Chunk* ChunkOf(const std::uint8_t* t) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(t) &
                                    ~std::uintptr_t(kChunkBytes - 1));
}
inline std::uint8_t* Slot(Chunk* c, int k) {
    return reinterpret_cast<std::uint8_t*>(c) + std::size_t(k) * kTileBytes;
}

void Link(Slab& s, Chunk* c) {
    c->prev = nullptr;
    c->next = s.open;
    if (s.open) s.open->prev = c;
    s.open = c;
}

void Unlink(Slab& s, Chunk* c) {
    if (c->prev)
        c->prev->next = c->next;
    else
        s.open = c->next;
    if (c->next) c->next->prev = c->prev;
    c->prev = c->next = nullptr;
}

Chunk* NewChunk(Slab& s) {
    Chunk* c = s.empty;
    if (c) {
        s.empty = c->next;
        --s.emptyCount;
    } else if ((c = s.released)) {
        s.released = c->next;
    } else {
        if (s.cut == s.cutEnd && !s.ready.empty()) {
            s.cut = s.ready.back();
            s.ready.pop_back();
            s.cutEnd = s.cut + vq::kLargeBlockBytes;
        } else if (s.cut == s.cutEnd) {
            // Blocks are never handed back: their chunks are, page by page.
            s.cut = static_cast<std::uint8_t*>(vq::LargeBlockAlloc());
            if (!s.cut) {
                s.cutEnd = nullptr;
                return nullptr;
            }
            s.cutEnd = s.cut + vq::kLargeBlockBytes;
        }
        c = reinterpret_cast<Chunk*>(s.cut);
        s.cut += kChunkBytes;
        Poison(Slot(c, 1), kChunkBytes - kTileBytes);
    }
    c->prev = c->next = nullptr;
    c->free = nullptr;
    c->used = 0;
    c->carved = 0;
    return c;
}

void DropChunk(Slab& s, Chunk* c) {
    if (s.emptyCount < kKeptChunks) {
        c->next = s.empty;
        s.empty = c;
        ++s.emptyCount;
        return;
    }
    // The header stays, to chain the chunk; the slots' pages go.
    vq::ReleasePages(Slot(c, 1), kChunkBytes - kTileBytes);
    c->next = s.released;
    s.released = c;
}

}  // namespace

void PrepareTiles(std::int64_t n) {
    Slab& s = TheSlab();
    std::int64_t blocks = 0;
    {
        std::lock_guard guard(s.lock);
        const std::int64_t chunks = (s.cutEnd - s.cut) / std::int64_t(kChunkBytes) + s.emptyCount +
                                    std::int64_t(s.ready.size()) * kBlockChunks;
        const std::int64_t more = (n + kSlots - 1) / kSlots - chunks;
        blocks = (more + kBlockChunks - 1) / kBlockChunks;
    }
    // A single block is taken as it is needed: nothing to share out.
    if (blocks < 2) return;
    try {
        std::vector<std::uint8_t*> fresh(static_cast<std::size_t>(blocks), nullptr);
        const int shares = std::min(vq::ThreadsOrCores(0), int(blocks));
        vq::RunBands(shares, [&](int b) {
            static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
            for (std::size_t i = vq::ShareStart(b, shares, fresh.size());
                 i < vq::ShareStart(b + 1, shares, fresh.size()); ++i) {
                auto* block = static_cast<std::uint8_t*>(vq::LargeBlockAlloc());
                if (!block) return;
                // A zero written is what the page holds already; the write maps it.
                for (std::size_t at = 0; at < vq::kLargeBlockBytes; at += page)
                    static_cast<volatile std::uint8_t*>(block)[at] = 0;
                fresh[i] = block;
            }
        });
        std::lock_guard guard(s.lock);
        for (std::uint8_t* block : fresh)
            if (block) s.ready.push_back(block);
    } catch (const std::bad_alloc&) {
        // Only a head start: the tiles are cut as they are needed.
    }
}

Tile AllocTile() {
    KitState& st = State();
    st.allocations.fetch_add(1, std::memory_order_relaxed);
    if (st.allocHook && st.allocHook(kTileBytes, st.allocContext)) return nullptr;
    Slab& s = TheSlab();
    std::lock_guard guard(s.lock);
    Chunk* c = s.open;
    if (!c) {
        c = NewChunk(s);
        if (!c) return nullptr;
        Link(s, c);
    }
    Tile t;
    if (c->free) {
        t = c->free;
        Unpoison(t, kTileBytes);
        std::memcpy(&c->free, t, sizeof(c->free));
    } else {
        t = Slot(c, ++c->carved);
        Unpoison(t, kTileBytes);
    }
    if (++c->used == kSlots) Unlink(s, c);
    Taken(st, kTileBytes);
    return t;
}

TileRun* AllocTileRuns(std::int64_t n, std::int64_t* runCount) {
    *runCount = 0;
    KitState& st = State();
    // Each tile passes the hook on its own: the failure tests count them one by one.
    if (n <= 0 || st.allocHook) return nullptr;
    const std::int64_t count = (n + kSlots - 1) / kSlots;
    auto* runs = static_cast<TileRun*>(RawAlloc(std::size_t(count) * sizeof(TileRun)));
    if (!runs) return nullptr;
    Slab& s = TheSlab();
    {
        std::lock_guard guard(s.lock);
        std::int64_t left = n;
        for (std::int64_t k = 0; k < count; ++k) {
            Chunk* c = NewChunk(s);
            if (!c) {
                // The chunks taken so far go back whole. Each is full (only the last could
                // have had room), so none is on the open list.
                while (k-- > 0) {
                    Chunk* taken = ChunkOf(runs[k].first);
                    Poison(runs[k].first, std::size_t(runs[k].count) * kTileBytes);
                    taken->used = 0;
                    DropChunk(s, taken);
                }
                RawFree(runs, std::size_t(count) * sizeof(TileRun));
                return nullptr;
            }
            const int slots = int(std::min<std::int64_t>(left, kSlots));
            c->carved = c->used = slots;
            if (slots < kSlots) Link(s, c);
            runs[k] = TileRun{Slot(c, 1), slots};
            Unpoison(Slot(c, 1), std::size_t(slots) * kTileBytes);
            left -= slots;
        }
    }
    st.allocations.fetch_add(std::uint64_t(n), std::memory_order_relaxed);
    Taken(st, std::size_t(n) * kTileBytes);
    *runCount = count;
    return runs;
}

void FreeTile(Tile t) {
    if (!IsBitmap(t)) return;
    Given(State(), kTileBytes);
    Slab& s = TheSlab();
    std::lock_guard guard(s.lock);
    Chunk* c = ChunkOf(t);
    if (c->used == kSlots) Link(s, c);
    if (--c->used == 0) {
        Unlink(s, c);
        DropChunk(s, c);
        return;
    }
    std::memcpy(t, &c->free, sizeof(c->free));
    c->free = t;
    Poison(t, kTileBytes);
}

void NoMemory(const char* name) { TraceError(RAST_ERR_NO_MEMORY, name); }

}  // namespace rastkit

using namespace rastkit;

int rastGetError() { return LastError(); }
int rastErrorIs(int code) { return rastGetError() == code ? 1 : 0; }
void rastClearError() { LastError() = 0; }

void TraceError(int code, const char* name) {
    KitState& s = State();
    if (s.traceHook) s.traceHook(code, name ? name : "");
    LastError() = code;
}

void TraceErrorMessage(int code, const char* message) { TraceError(code, message); }

void rastSetTraceHook(rastTraceHookFunc hook) { State().traceHook = hook; }

void rastSetAllocHook(rastAllocHookFunc hook, void* context) {
    State().allocHook = hook;
    State().allocContext = context;
}

std::uint64_t rastAllocationCount() { return State().allocations.load(std::memory_order_relaxed); }
std::size_t rastMemoryInUse() { return State().inUse.load(std::memory_order_relaxed); }
std::size_t rastMemoryPeak() { return State().peak.load(std::memory_order_relaxed); }

RastKitScope::RastKitScope()
    : m_traceHook(State().traceHook),
      m_allocHook(State().allocHook),
      m_allocContext(State().allocContext),
      m_lastError(LastError()),
      m_allocations(rastAllocationCount()),
      m_peak(rastMemoryPeak()) {
    KitState& s = State();
    s.traceHook = nullptr;
    s.allocHook = nullptr;
    s.allocContext = nullptr;
    LastError() = 0;
    s.peak = s.inUse.load();
}

RastKitScope::~RastKitScope() {
    KitState& s = State();
    s.traceHook = m_traceHook;
    s.allocHook = m_allocHook;
    s.allocContext = m_allocContext;
    LastError() = m_lastError;
    if (s.peak.load() < m_peak) s.peak = m_peak;
}

std::uint64_t RastKitScope::Allocations() const { return rastAllocationCount() - m_allocations; }

void* AllocMemory(std::size_t bytes) {
    if (bytes > SIZE_MAX - kHeader) {
        NoMemory("AllocMemory");
        return nullptr;
    }
    auto* p = static_cast<unsigned char*>(RawAlloc(bytes + kHeader));
    if (!p) {
        NoMemory("AllocMemory");
        return nullptr;
    }
    std::memcpy(p, &bytes, sizeof bytes);
    return p + kHeader;
}

void* AllocZeroMemory(std::size_t bytes) {
    void* p = AllocMemory(bytes);
    if (p) std::memset(p, 0, bytes);
    return p;
}

void* ReallocMemory(void* block, std::size_t bytes) {
    if (!block) return AllocMemory(bytes);
    auto* base = static_cast<unsigned char*>(block) - kHeader;
    std::size_t old;
    std::memcpy(&old, base, sizeof old);
    void* fresh = AllocMemory(bytes);
    if (!fresh) return nullptr;  // the old block stays valid
    std::memcpy(fresh, block, old < bytes ? old : bytes);
    FreeMemory(block);
    return fresh;
}

void FreeMemory(void* block) {
    if (!block) return;
    auto* base = static_cast<unsigned char*>(block) - kHeader;
    std::size_t bytes;
    std::memcpy(&bytes, base, sizeof bytes);
    RawFree(base, bytes + kHeader);
}

// ---------------------------------------------------------------------------------
// Item pools: blocks of items chained together; free items form a list through their
// first word.
struct ItemPool {
    std::size_t itemSize;
    int perBlock;
    void* blocks;    // chain through the block's first word
    void* freeList;  // chain through the item's first word
};

ItemPool* InitItemPool(std::size_t itemSize, int itemsPerBlock) {
    if (itemSize == 0 || itemsPerBlock <= 0) {
        TraceError(RAST_ERR_RANGE, "InitItemPool");
        return nullptr;
    }
    auto* pool = static_cast<ItemPool*>(AllocMemory(sizeof(ItemPool)));
    if (!pool) return nullptr;
    std::size_t align = alignof(std::max_align_t);
    std::size_t size = itemSize < sizeof(void*) ? sizeof(void*) : itemSize;
    pool->itemSize = (size + align - 1) / align * align;
    pool->perBlock = itemsPerBlock;
    pool->blocks = nullptr;
    pool->freeList = nullptr;
    return pool;
}

void* AllocPoolItem(ItemPool* pool) {
    if (!pool) {
        TraceError(RAST_ERR_NO_ARGUMENT, "AllocPoolItem");
        return nullptr;
    }
    if (!pool->freeList) {
        std::size_t head = alignof(std::max_align_t);
        auto* block =
            static_cast<unsigned char*>(AllocMemory(head + pool->itemSize * pool->perBlock));
        if (!block) {
            NoMemory("AllocPoolItem");
            return nullptr;
        }
        std::memcpy(block, &pool->blocks, sizeof(void*));
        pool->blocks = block;
        for (int i = pool->perBlock - 1; i >= 0; --i) {
            unsigned char* item = block + head + pool->itemSize * std::size_t(i);
            std::memcpy(item, &pool->freeList, sizeof(void*));
            pool->freeList = item;
        }
    }
    void* item = pool->freeList;
    std::memcpy(&pool->freeList, item, sizeof(void*));
    std::memset(item, 0, pool->itemSize);
    return item;
}

void FreePoolItem(ItemPool* pool, void* item) {
    if (!pool || !item) return;
    std::memcpy(item, &pool->freeList, sizeof(void*));
    pool->freeList = item;
}

void FreeItemPool(ItemPool* pool) {
    if (!pool) return;
    void* block = pool->blocks;
    while (block) {
        void* next;
        std::memcpy(&next, block, sizeof(void*));
        FreeMemory(block);
        block = next;
    }
    FreeMemory(pool);
}

std::int32_t* alloc_sline(int length) {
    if (length < 0) length = 0;
    auto* runs =
        static_cast<std::int32_t*>(AllocMemory((std::size_t(length) + 4) * sizeof(std::int32_t)));
    if (!runs) {
        NoMemory("alloc_sline");
        return nullptr;
    }
    runs[0] = -1;
    return runs;
}

void free_sline(std::int32_t* runs) { FreeMemory(runs); }
