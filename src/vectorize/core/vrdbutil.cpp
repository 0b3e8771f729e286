#include "vectorize/core/vrdbutil.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/largepages.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrrunstate.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VR_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define VR_POISON(p, n) ((void)(p), (void)(n))
#define VR_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// ===================================================================================
// Memory: size classes of 16 bytes up to 512, carved from 64 KiB slabs cut from the
// system's large blocks; larger blocks straight from the heap. Every block starts with a
// 16-byte header naming its class, so one free function takes them all.
// ===================================================================================
namespace {

constexpr std::size_t kHeader = 16;
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 32;  // payloads of 16 .. 512 bytes
constexpr std::size_t kSlabBytes = 64 * 1024;
static_assert(vq::kLargeBlockBytes % kSlabBytes == 0);
constexpr std::uint32_t kLive = 0x4c495645u;
constexpr std::uint32_t kFree = 0x46524545u;
constexpr std::uint32_t kBigClass = 0xffffffffu;

struct BlockHeader {
    std::uint32_t cls;
    std::uint32_t state;
    BlockHeader* nextFree;
};
static_assert(sizeof(BlockHeader) <= kHeader);

// Heap blocks keep a chain of their own in front of the header, so that an aborted
// run can drop them all.
struct BigLink {
    BigLink* prev;
    BigLink* next;
};
constexpr std::size_t kBigLink = 16;
static_assert(sizeof(BigLink) <= kBigLink);

}  // namespace

struct VrMemoryPools {
    BlockHeader* freeList[kClasses + 1] = {};
    char* bump[kClasses + 1] = {};
    char* bumpEnd[kClasses + 1] = {};
    // The large blocks slabs are cut from, and the rest of the newest one.
    std::vector<void*> blocks;
    char* cut = nullptr;
    char* cutEnd = nullptr;
    // What the engines whose memory this one adopted had not carved yet: whole slabs, and
    // per class the rest of the slab it was carving. Their blocks' pages are already in
    // memory, where a fresh block costs page faults on the thread that touches it first.
    std::vector<char*> spareSlabs;
    std::vector<std::pair<char*, char*>> spareTails[kClasses + 1];
    BigLink* bigs = nullptr;
    std::size_t live = 0;
};

namespace {

using Pools = VrMemoryPools;

Pools& PoolsOf(VrRunState& state) {
    if (!state.memory) state.memory.reset(new Pools);
    return *state.memory;
}
Pools& P() { return PoolsOf(vrRunState()); }

void ReleasePools(Pools& p) {
    for (void* block : p.blocks) {
        VR_UNPOISON(block, vq::kLargeBlockBytes);
        vq::LargeBlockFree(block);
    }
    for (BigLink* b = p.bigs; b;) {
        BigLink* next = b->next;
        std::free(b);
        b = next;
    }
    p.blocks.clear();
    p.blocks.shrink_to_fit();
    p.cut = p.cutEnd = nullptr;
    p.spareSlabs.clear();
    p.spareSlabs.shrink_to_fit();
    for (std::size_t c = 0; c <= kClasses; ++c) {
        p.freeList[c] = nullptr;
        p.bump[c] = p.bumpEnd[c] = nullptr;
        p.spareTails[c].clear();
        p.spareTails[c].shrink_to_fit();
    }
    p.bigs = nullptr;
    p.live = 0;
}

void* PoolAlloc(std::size_t bytes) {
    Pools& p = P();
    if (bytes == 0) bytes = 1;
    if (bytes > kClasses * kGrain) {
        if (bytes > SIZE_MAX - kHeader - kBigLink) return nullptr;
        char* raw = static_cast<char*>(std::calloc(1, kBigLink + kHeader + bytes));
        if (!raw) return nullptr;
        auto* link = reinterpret_cast<BigLink*>(raw);
        link->next = p.bigs;
        if (p.bigs) p.bigs->prev = link;
        p.bigs = link;
        auto* h = reinterpret_cast<BlockHeader*>(raw + kBigLink);
        h->cls = kBigClass;
        h->state = kLive;
        ++p.live;
        return raw + kBigLink + kHeader;
    }
    const std::size_t cls = (bytes + kGrain - 1) / kGrain;
    const std::size_t blockBytes = kHeader + cls * kGrain;
    BlockHeader* h = p.freeList[cls];
    // A block carved from a slab has never been used: the large blocks come zeroed.
    const bool reused = h != nullptr;
    if (h) {
        VR_UNPOISON(h, blockBytes);
        p.freeList[cls] = h->nextFree;
    } else {
        if (p.bump[cls] == nullptr ||
            static_cast<std::size_t>(p.bumpEnd[cls] - p.bump[cls]) < blockBytes) {
            if (!p.spareTails[cls].empty()) {
                p.bump[cls] = p.spareTails[cls].back().first;
                p.bumpEnd[cls] = p.spareTails[cls].back().second;
                p.spareTails[cls].pop_back();
            } else if (!p.spareSlabs.empty()) {
                p.bump[cls] = p.spareSlabs.back();
                p.bumpEnd[cls] = p.bump[cls] + kSlabBytes;
                p.spareSlabs.pop_back();
                VR_POISON(p.bump[cls], kSlabBytes);
            } else {
                if (p.cut == p.cutEnd) {
                    void* block = vq::LargeBlockAlloc();
                    if (!block) return nullptr;
                    try {
                        p.blocks.push_back(block);
                    } catch (...) {
                        vq::LargeBlockFree(block);
                        return nullptr;
                    }
                    p.cut = static_cast<char*>(block);
                    p.cutEnd = p.cut + vq::kLargeBlockBytes;
                }
                char* slab = p.cut;
                p.cut += kSlabBytes;
                VR_POISON(slab, kSlabBytes);
                p.bump[cls] = slab;
                p.bumpEnd[cls] = slab + kSlabBytes;
            }
        }
        h = reinterpret_cast<BlockHeader*>(p.bump[cls]);
        p.bump[cls] += blockBytes;
        VR_UNPOISON(h, blockBytes);
    }
    h->cls = static_cast<std::uint32_t>(cls);
    h->state = kLive;
    h->nextFree = nullptr;
    char* payload = reinterpret_cast<char*>(h) + kHeader;
    if (reused) std::memset(payload, 0, cls * kGrain);
    ++p.live;
    return payload;
}

void PoolFree(void* block) {
    if (!block) return;
    Pools& p = P();
    auto* h = reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kHeader);
    if (h->state != kLive) Err_Rtn("vrDbFree(): block not in use", VR_IERR_DATABASE);
    --p.live;
    if (h->cls == kBigClass) {
        auto* link = reinterpret_cast<BigLink*>(reinterpret_cast<char*>(h) - kBigLink);
        if (link->prev)
            link->prev->next = link->next;
        else
            p.bigs = link->next;
        if (link->next) link->next->prev = link->prev;
        std::free(link);
        return;
    }
    h->state = kFree;
    h->nextFree = p.freeList[h->cls];
    p.freeList[h->cls] = h;
    VR_POISON(block, h->cls * kGrain);
}

}  // namespace

void VrMemoryPoolsDeleter::operator()(VrMemoryPools* pools) const {
    if (!pools) return;
    ReleasePools(*pools);
    delete pools;
}

void vrAdoptMemory(VrRunState& into, VrRunState& from) {
    if (!from.memory || &into == &from) return;
    Pools& to = PoolsOf(into);
    Pools& p = *from.memory;
    to.blocks.reserve(to.blocks.size() + p.blocks.size());
    to.blocks.insert(to.blocks.end(), p.blocks.begin(), p.blocks.end());
    p.blocks.clear();
    // What `from` had not carved is carved by `into` before it cuts fresh blocks (never
    // handed out, it is still zero); without the memory to list it, it stays unused
    // until the release.
    try {
        for (; p.cut != p.cutEnd; p.cut += kSlabBytes) to.spareSlabs.push_back(p.cut);
        to.spareSlabs.insert(to.spareSlabs.end(), p.spareSlabs.begin(), p.spareSlabs.end());
    } catch (const std::bad_alloc&) {}
    p.cut = p.cutEnd = nullptr;
    p.spareSlabs.clear();
    for (std::size_t c = 0; c <= kClasses; ++c) {
        if (BlockHeader* h = p.freeList[c]) {
            while (h->nextFree) h = h->nextFree;
            h->nextFree = to.freeList[c];
            to.freeList[c] = p.freeList[c];
        }
        const std::size_t blockBytes = kHeader + c * kGrain;
        try {
            if (p.bump[c] && std::size_t(p.bumpEnd[c] - p.bump[c]) >= blockBytes)
                to.spareTails[c].emplace_back(p.bump[c], p.bumpEnd[c]);
            to.spareTails[c].insert(to.spareTails[c].end(), p.spareTails[c].begin(),
                                    p.spareTails[c].end());
        } catch (const std::bad_alloc&) {}
        p.spareTails[c].clear();
        p.freeList[c] = nullptr;
        p.bump[c] = p.bumpEnd[c] = nullptr;
    }
    if (BigLink* b = p.bigs) {
        while (b->next) b = b->next;
        b->next = to.bigs;
        if (to.bigs) to.bigs->prev = b;
        to.bigs = p.bigs;
        p.bigs = nullptr;
    }
    to.live += p.live;
    p.live = 0;
}

void vrDbFailAllocation(long n) { vrRunState().failAllocationCountdown = n > 0 ? n : 0; }

void* vrDbCalloc(std::size_t n, std::size_t size) {
    long& countdown = vrRunState().failAllocationCountdown;
    if (countdown > 0 && --countdown == 0) return nullptr;
    if (size != 0 && n > SIZE_MAX / size) return nullptr;
    return PoolAlloc(n * size);
}
void vrDbFree(void* block) { PoolFree(block); }
void* vrWorkCalloc(std::size_t n, std::size_t size) { return vrDbCalloc(n, size); }
void vrWorkFree(void* block) { PoolFree(block); }

std::size_t vrDbLiveBlocks() { return P().live; }

void vrDbReleaseAll() { ReleasePools(P()); }

void vrDbReleaseFreeMemory() {
    if (P().live == 0) vrDbReleaseAll();
}

// ===================================================================================
// Current database
// ===================================================================================
namespace {

using Context = VrDatabaseContext;

Context& Ctx() { return vrRunState().database; }

// A saved scan object may be the root itself (a scan that had not yet moved); as a
// chain head that would make the root its own successor, so it stands for no chain.
VrObject* AsChainHead(VrObject* saved) { return saved == &Ctx().root ? nullptr : saved; }

}  // namespace

// The chain's objects in order; bit t of an object's `lists` is set whenever its list of
// type t may hold records (set when a record joins it, cleared only where the list is
// emptied). Scans and walks read only the objects whose bit for the type is set.
struct VrChainSlots {
    std::uint64_t id = 0;
    std::vector<VrObject*> objects;
    std::vector<std::uint16_t> lists;
    // The object last looked up and its slot (none: not in the chain).
    const VrObject* lastObject = nullptr;
    std::size_t lastSlot = 0;
    // Slot + 1 of the objects by a hash of their address (0: free), made when first
    // looked up: passes link records into the objects of the chain in any order.
    std::vector<std::uint32_t> table;
};

namespace {

// Tells the scans that began by an index apart from those of an index made since.
std::atomic<std::uint64_t> g_chainIndexIds{0};

// The index the scan walks by, while it stands.
VrChainSlots* IndexOf(const VrScanState& scan, const VrObject* root) {
    const Context& c = Ctx();
    VrChainSlots* x = c.index;
    return x && scan.index == x->id && root == &c.root ? x : nullptr;
}

// The chain changes: scans go on by the chain itself.
void DropIndex() { Ctx().index = nullptr; }

std::size_t HashSlot(const VrObject* object, std::size_t tableSize) {
    const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
    return std::size_t(((a >> 4) * 0x9E3779B97F4A7C15ull) >> 32) & (tableSize - 1);
}

// The object's slot in the index (none: not in the chain).
constexpr std::size_t kNoSlot = ~std::size_t(0);
std::size_t SlotOf(VrChainSlots& x, const VrObject* object) {
    const std::size_t n = x.objects.size();
    if (x.table.empty()) {
        std::size_t size = 16;
        while (size < 2 * n) size *= 2;
        x.table.assign(size, 0);
        for (std::size_t s = 0; s < n; ++s) {
            std::size_t h = HashSlot(x.objects[s], size);
            while (x.table[h]) h = (h + 1) & (size - 1);
            x.table[h] = static_cast<std::uint32_t>(s + 1);
        }
    }
    const std::size_t mask = x.table.size() - 1;
    for (std::size_t h = HashSlot(object, x.table.size());; h = (h + 1) & mask) {
        const std::uint32_t s = x.table[h];
        if (!s) return kNoSlot;
        if (x.objects[s - 1] == object) return s - 1;
    }
}

// Notes that the object's list of type t may hold records.
void NoteList(const VrObject* object, unsigned t) {
    Context& c = Ctx();
    VrChainSlots* x = c.index;
    if (!x) return;
    if (object != x->lastObject) {
        // Records mostly join the list of the object being scanned.
        const std::size_t at = std::size_t(c.scan.slot);
        x->lastSlot = c.scan.active && IndexOf(c.scan, &c.root) && at < x->objects.size() &&
                              x->objects[at] == object
                          ? at
                          : SlotOf(*x, object);
        x->lastObject = object;
    }
    // An object out of the chain is reached by no scan.
    if (x->lastSlot != kNoSlot)
        x->lists[x->lastSlot] = static_cast<std::uint16_t>(x->lists[x->lastSlot] | (1u << t));
}

// Calls f(object, lists) for every object of the chain whose list of type t may hold
// records, in chain order; `lists` is the object's bits in the index (null without one).
template <class F>
void ForEachObjectListing(unsigned t, F&& f) {
    Context& c = Ctx();
    if (VrChainSlots* x = c.index) {
        for (std::size_t s = 0; s < x->objects.size(); ++s)
            if (x->lists[s] & (1u << t)) f(x->objects[s], &x->lists[s]);
        return;
    }
    for (VrObject* o = c.root.next; o; o = o->next) f(o, static_cast<std::uint16_t*>(nullptr));
}

}  // namespace

VrChainIndex::VrChainIndex() : slots_(nullptr) {
    Context& c = Ctx();
    if (c.index) return;  // the index of an enclosing stretch serves
    auto x = std::make_unique<VrChainSlots>();
    x->id = ++g_chainIndexIds;
    for (VrObject* o = c.root.next; o; o = o->next) {
        std::uint16_t lists = 0;
        for (unsigned t = 0; t < VR_LIST_COUNT; ++t)
            if (o->obj.heads[t]) lists = static_cast<std::uint16_t>(lists | (1u << t));
        x->objects.push_back(o);
        x->lists.push_back(lists);
    }
    slots_ = x.release();
    c.index = slots_;
}

VrChainIndex::~VrChainIndex() {
    if (!slots_) return;
    Context& c = Ctx();
    if (c.index == slots_) c.index = nullptr;
    delete slots_;
}

bool vrIndexedObjects(std::uint16_t mask, std::vector<VrObject*>* objects) {
    const VrChainSlots* x = Ctx().index;
    if (!x) return false;
    objects->clear();
    for (std::size_t s = 0; s < x->objects.size(); ++s)
        if (x->lists[s] & mask) objects->push_back(x->objects[s]);
    return true;
}

VrObject* V_Set_object_chain(VrObject* object) {
    DropIndex();
    Ctx().root.next = object;
    return object;
}
VrObject* V_Set_current_object(VrObject* object) {
    Ctx().current = object;
    return object;
}
VrObject* V_Get_current_object() { return Ctx().current; }
VrObject* V_Get_scan_object() { return Ctx().scan.object; }
VrObject* V_Get_root_object() { return &Ctx().root; }

// Called by V_Free_record for objects, so the context never names freed memory.
void vrForgetObject(VrObject* object) {
    Context& c = Ctx();
    c.index = nullptr;
    if (c.current == object) c.current = nullptr;
    if (c.root.next == object) c.root.next = nullptr;
    if (c.scan.object == object) c.scan = VrScanState{};
}

// ===================================================================================
// Lists
// ===================================================================================

void V_Link_record(VrRecord* record) {
    Context& c = Ctx();
    const unsigned t = vrType(record);
    if (t == VR_OBJECT) {
        DropIndex();
        record->next = c.root.next;
        record->prev = nullptr;
        if (c.root.next) c.root.next->prev = record;
        c.root.next = record;
        return;
    }
    VrObject* o = c.current;
    if (!o) Err_Rtn("Error: V_Link_record(): no current object", VR_IERR_DATABASE);
    record->next = o->obj.heads[t];
    record->prev = nullptr;
    if (record->next) record->next->prev = record;
    o->obj.heads[t] = record;
    record->holder = o;
    NoteList(o, t);
}

void V_Unlink_record(VrRecord* record) {
    Context& c = Ctx();
    const unsigned t = vrType(record);
    if (record->next) record->next->prev = record->prev;
    if (record->prev) {
        record->prev->next = record->next;
        record->holder = nullptr;
        return;
    }
    if (t == VR_OBJECT) {
        DropIndex();
        if (c.root.next == record) c.root.next = record->next;
        return;
    }
    VrObject* o = record->holder;
    if (o && o->obj.heads[t] == record) {
        o->obj.heads[t] = record->next;
    } else if (c.scan.object && c.scan.object->obj.heads[t] == record) {
        c.scan.object->obj.heads[t] = record->next;
    } else if (c.current && c.current->obj.heads[t] == record) {
        c.current->obj.heads[t] = record->next;
    } else {
        for (VrObject* obj = c.root.next; obj; obj = obj->next) {
            if (obj->obj.heads[t] == record) {
                obj->obj.heads[t] = record->next;
                break;
            }
        }
    }
    record->holder = nullptr;
}

VrRecord* V_Splice_records(VrRecord* first, VrRecord* last) {
    VrObject* o = Ctx().current;
    if (!o) Err_Rtn("Error: V_Splice_records(): no current object", VR_IERR_DATABASE);
    const unsigned t = vrType(first);
    VrRecord* head = o->obj.heads[t];
    last->next = head;
    if (head) head->prev = last;
    first->prev = nullptr;
    o->obj.heads[t] = first;
    for (VrRecord* r = first;; r = r->next) {
        r->holder = o;
        if (r == last) break;
    }
    NoteList(o, t);
    return first;
}

namespace {

// Unlinks a record and keeps the scan standing just before it.
void UnlinkKeepingScan(VrRecord* record) {
    Context& c = Ctx();
    V_Unlink_record(record);
    if (c.scan.record == record) {
        c.scan.record = record->prev;
        if (!record->prev && c.scan.object) {
            VrObject* prev = c.scan.object->prev;
            if (VrChainSlots* x = IndexOf(c.scan, &c.root)) {
                const std::ptrdiff_t s = c.scan.slot - 1;
                if (c.scan.slot >= 0 && s < std::ptrdiff_t(x->objects.size()) &&
                    prev == (s >= 0 ? x->objects[std::size_t(s)] : nullptr))
                    c.scan.slot = s;
                else
                    DropIndex();
            }
            c.scan.object = prev ? prev : &c.root;
        }
    }
}

}  // namespace

void V_Change_record_type(VrRecord* record, std::uint16_t type) {
    UnlinkKeepingScan(record);
    vrSetType(record, type);
    V_Link_record(record);
}

void V_Delete_record(VrRecord* record) {
    UnlinkKeepingScan(record);
    V_Free_record(record);
}

void V_Retype_records(std::uint16_t fromType, std::uint16_t toType) {
    const unsigned from = fromType & 15u;
    const unsigned to = toType & 15u;
    if (from == VR_OBJECT || to == VR_OBJECT) return;
    ForEachObjectListing(from, [&](VrObject* o, std::uint16_t* lists) {
        VrRecord* head = o->obj.heads[from];
        if (!head) return;
        VrRecord* tail = head;
        for (VrRecord* r = head; r; r = r->next) {
            vrSetType(r, to);
            tail = r;
        }
        if (from == to) return;  // retyped in place; joining a list to itself would loop
        tail->next = o->obj.heads[to];
        if (tail->next) tail->next->prev = tail;
        o->obj.heads[to] = head;
        o->obj.heads[from] = nullptr;
        if (lists) *lists = static_cast<std::uint16_t>((*lists | (1u << to)) & ~(1u << from));
    });
}

void V_Free_records_of_type(std::uint16_t type) {
    const unsigned t = type & 15u;
    if (t == VR_OBJECT) return;
    ForEachObjectListing(t, [&](VrObject* o, std::uint16_t* lists) {
        VrRecord* r = o->obj.heads[t];
        o->obj.heads[t] = nullptr;
        if (lists) *lists = static_cast<std::uint16_t>(*lists & ~(1u << t));
        while (r) {
            VrRecord* next = r->next;
            r->holder = nullptr;
            V_Free_record(r);
            r = next;
        }
    });
}

void V_Clear_record_marks(std::uint16_t mask) {
    for (unsigned t = 0; t < VR_LIST_COUNT; ++t) {
        if (!(mask & (1u << t))) continue;
        ForEachObjectListing(t, [&](VrObject* o, std::uint16_t*) {
            for (VrRecord* r = o->obj.heads[t]; r; r = r->next)
                r->type = static_cast<std::uint16_t>(r->type & 0xfc00u);
        });
    }
}

VrObject* V_Create_object() {
    VrObject* o = V_Create_record(VR_OBJECT);
    V_Link_record(o);
    return o;
}

// ===================================================================================
// Scans
// ===================================================================================

void vrScanBegin(VrScanState& scan, VrObject* root, std::uint16_t mask, bool skipMarked) {
    if (scan.active) scan.active = false;
    if (mask == 0) return;
    scan.object = root;
    scan.record = nullptr;
    scan.mask = mask;
    scan.skipMarked = skipMarked;
    const Context& c = Ctx();
    scan.index = c.index && root == &c.root ? c.index->id : 0;
    scan.slot = -1;
    unsigned t = 0;
    while (t < VR_LIST_COUNT && !(mask & (1u << t))) ++t;
    scan.type = static_cast<std::uint16_t>(t);
    scan.active = true;
}

namespace {

// The object after the scan's in the chain: by the index, the next one whose list of
// the scan's type may hold records (the ones between hold none of it).
VrObject* NextObject(VrScanState& scan, const VrChainSlots* x) {
    if (!x) return scan.object->next;
    const std::size_t n = x->objects.size();
    const unsigned bit = 1u << scan.type;
    std::size_t s = std::size_t(scan.slot + 1);
    if (scan.type != VR_OBJECT)
        while (s < n && !(x->lists[s] & bit)) ++s;
    scan.slot = std::ptrdiff_t(s);
    return s < n ? x->objects[s] : nullptr;
}

// The records of a list lie scattered over the memory of the threads that made them, and
// most passes read a junction's records one after another as they go: the scan asks for
// the list's next record, and for a junction's records, before the caller reads them, so
// that their fetches overlap.
void PrefetchAround(const VrRecord* r) {
    if (const VrRecord* n = r->next) __builtin_prefetch(n);
    const unsigned t = vrType(r);
    if (t != VR_BLOB && t != VR_NODE) return;
    const int refs = t == VR_NODE ? 2 : std::min<int>(r->junc.refCount, VR_INLINE_REFS);
    for (int i = 0; i < refs; ++i)
        if (const VrRecord* ref = r->junc.refs[i]) __builtin_prefetch(ref);
}

}  // namespace

VrRecord* vrScanNext(VrScanState& scan, VrObject* root) {
    if (!scan.active || !scan.object) return nullptr;
    const VrChainSlots* x = IndexOf(scan, root);
    if (scan.type == VR_OBJECT) {
        scan.object = NextObject(scan, x);
        return scan.object;
    }
    for (;;) {
        if (!scan.record) {
            for (;;) {
                scan.object = NextObject(scan, x);
                if (!scan.object) {
                    unsigned t = scan.type + 1u;
                    while (t <= VR_OBJECT && !(scan.mask & (1u << t))) ++t;
                    if (t > VR_OBJECT) return nullptr;
                    scan.type = static_cast<std::uint16_t>(t);
                    scan.object = root->next;
                    scan.slot = 0;
                    if (!scan.object) return nullptr;
                    if (t == VR_OBJECT) return scan.object;
                }
                scan.record = scan.object->obj.heads[scan.type];
                if (scan.record) break;
            }
        } else {
            scan.record = scan.record->next;
        }
        if (scan.skipMarked)
            while (scan.record && vrIsMarked(scan.record)) scan.record = scan.record->next;
        if (scan.record) {
            PrefetchAround(scan.record);
            return scan.record;
        }
    }
}

void V_Begin_scan(std::uint16_t mask, int skipMarked) {
    vrScanBegin(Ctx().scan, &Ctx().root, mask, skipMarked != 0);
}
VrRecord* V_Next_record() { return vrScanNext(Ctx().scan, &Ctx().root); }
void V_End_scan() { Ctx().scan.active = false; }
void vrScanAsEnded() {
    VrScanState& scan = Ctx().scan;
    scan.object = nullptr;
    scan.record = nullptr;
    scan.active = false;
}

void vrDbBeginScan(VrDatabaseHandle* handle, std::uint16_t mask) {
    V_Set_object_chain(handle->objects);
    V_Begin_scan(mask, 1);
}
VrRecord* vrDbNextRecord() { return V_Next_record(); }
void vrDbEndScan() { V_End_scan(); }

// ===================================================================================
// Database entry points
// ===================================================================================

void vrDbAddObject(VrObject* object, VrDatabaseHandle* handle) {
    DropIndex();
    object->prev = nullptr;
    object->next = handle->objects;
    if (handle->objects) handle->objects->prev = object;
    handle->objects = object;
}

void vrDbRemoveFirstObject(VrDatabaseHandle* handle) {
    VrObject* first = handle->objects;
    if (!first) return;
    handle->objects = first->next;
    if (handle->objects) handle->objects->prev = nullptr;
    V_Free_record(first);
}

int vrVrObjectEmpty(const VrObject* object) {
    if (!object) {
        VR_ERROR_LOG(VR_LEVEL_WARNING, VR_ERR_INTERNAL, "vrVrObjectEmpty", nullptr, 0);
        return 0;  // nothing there to remove
    }
    for (VrRecord* head : object->obj.heads)
        if (head) return 0;
    return 1;
}

void vrDbRunOnDatabase(VrDatabaseHandle* handle, VrPass pass) {
    Context& c = Ctx();
    VrObject* savedScan = c.scan.object;
    VrObject* savedCurrent = c.current;
    V_Set_object_chain(handle->objects);
    V_Set_current_object(handle->objects);
    pass();
    V_Set_object_chain(AsChainHead(savedScan));
    V_Set_current_object(savedCurrent);
}

void vrDbRunOnObject(VrObject* object, const std::function<void()>& pass) {
    Context& c = Ctx();
    VrObject* savedChain = c.root.next;
    VrObject* savedCurrent = c.current;
    // The object is cut out of its chain for its pass instead of being copied: its
    // records name it as their holder, and a copy would leave them naming the original.
    struct Rejoin {  // puts the object back in its chain even when the pass aborts
        VrObject* o;
        VrObject* prev;
        VrObject* next;
        VrObject* chain;
        VrObject* current;
        ~Rejoin() {
            o->prev = prev;
            o->next = next;
            V_Set_object_chain(chain);
            V_Set_current_object(current);
        }
    } rejoin{object, object->prev, object->next, savedChain, savedCurrent};
    object->prev = object->next = nullptr;
    V_Set_object_chain(object);
    V_Set_current_object(object);
    pass();
}

void vrDbRunOnEachObject(VrDatabaseHandle* handle, VrPass pass) {
    if (!handle->objects) return;
    {
        VrRecord root{};
        root.next = handle->objects;
        VrScanState probe;
        vrScanBegin(probe, &root, VR_MASK_LINES, false);
        if (!vrScanNext(probe, &root)) return;
    }
    Context& c = Ctx();
    VrObject* savedScan = c.scan.object;
    VrObject* savedCurrent = c.current;
    for (VrObject* o = handle->objects; o;) {
        VrObject* next = o->next;
        vrDbRunOnObject(o, pass);
        o = next;
    }
    V_Set_object_chain(AsChainHead(savedScan));
    V_Set_current_object(savedCurrent);
}

void vrDbBeginJunctionProcessing(VrDatabaseHandle* handle) {
    if (handle->junctionsDone)
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_INTERNAL,
                     "VR - VrProcessJunctions: Junction processing already done", nullptr, 0);
    if (handle->extendedInteger)
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_INTERNAL,
                     "VR - VrProcessJunctions: Database already converted to extended integer",
                     nullptr, 0);
    handle->junctionsDone = 1;
    handle->extendedInteger = 1;
    V_Set_object_chain(handle->objects);
    V_Set_current_object(handle->objects);
}
