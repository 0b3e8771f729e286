#pragma once
// The working state shared by the CAD vectorizer and its fill recognition: the chains
// still to walk (traced chains and the fill chains split off them) and the front end's
// junctions, which reference chains and the links made from them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>
#include <vector>

#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrstruct.h"
#include "vectorize/run/vrparam.h"
#include "vectorize/trace/vrchain.h"
#include "vectorize/trace/vrtracer.h"

struct VtrJunction;
struct VtrFillAhead;

// One step of a chain: bits 0-14 of the code give the direction (0..7; anything else
// makes no step), bit 15 marks a change between line and fill stretch after the step.
// Bits 0-14 of the width give the width in fifths of a pixel, bit 15 is the front end's
// flag; a width word of 0 ends the chain. Element 0 is a header.
struct VtrElement {
    std::uint16_t code;
    std::uint16_t width;
};

constexpr std::uint16_t VTR_BREAK = 0x8000;
constexpr std::uint16_t VTR_WIDTH_FLAG = 0x8000;

// Moves (x, y) by one chain step; a code outside the eight directions leaves it.
inline void VtrStep(std::int32_t& x, std::int32_t& y, std::uint16_t code) {
    static constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    const unsigned c = code & 0x7FFFu;
    if (c < 8) {
        x += kDx[c];
        y += kDy[c];
    }
}

struct VtrChain {
    VtrChain* prev;
    VtrChain* next;
    int type;  // VR_TRACE_LINE_FIRST, VR_TRACE_FILL_FIRST or VR_TRACE_NO_LINE (a fill chain)
    VtrJunction* start;
    VtrJunction* end;
    std::pmr::vector<VtrElement> elements;
    bool marked;
    // Its place in the list when fills were found ahead, and the fill found ahead for
    // the group it comes first in.
    std::size_t order = 0;
    const VtrFillAhead* ahead = nullptr;
};

// A junction reference: a chain, or a record made from one.
struct VtrRef {
    VtrChain* chain;
    VrRecord* record;
};

struct VtrJunction {
    VtrJunction* prev;
    VtrJunction* next;
    std::int32_t x, y;
    std::uint16_t width;
    std::pmr::vector<VtrRef> refs;  // from the work's node store
};

// Until the junctions become blobs, a link's start or end names its front-end junction
// through this tag; it is never dereferenced as a record.
inline VrRecord* VtrTag(VtrJunction* j) { return reinterpret_cast<VrRecord*>(j); }

// The traced chains' elements of one object, in one region sized before they are copied.
// A large object's chains hold megabytes of them: on a fresh thread's heap, each new
// small page of that costs a fault, on the object's critical path.
class VtrElementStore {
public:
    // Prepares room for `count` elements (once, before any is taken); chains given
    // more than that get the rest from the heap.
    void Reserve(std::size_t count);
    std::pmr::memory_resource* resource() { return region_.resource(); }

private:
    VrRegion region_;
};

// The junctions and chains of a large object and the tables that look them up, in one
// region of large pages: the tens of thousands of them, on a fresh thread's heap, fault
// page after page on the object's critical path. A junction or chain freed is kept for
// the next one made; the region is released with the work. Without a region (a smaller
// object) each comes from the heap.
class VtrNodeStore {
public:
    // Prepares a region of `bytes` (once, before any junction or chain is made); beyond
    // it the store takes more from the heap.
    void Reserve(std::size_t bytes);
    std::pmr::memory_resource* resource() { return region_.resource(); }
    // A value-initialised junction or chain; null when memory runs out.
    template <class T, class... Args>
    T* New(Args&&... args) {
        if (!region_.Taken()) return new (std::nothrow) T{std::forward<Args>(args)...};
        void*& free = FreeList<T>();
        void* p = free;
        if (p) {
            free = *static_cast<void**>(p);
        } else {
            try {
                p = region_.resource()->allocate(sizeof(T), alignof(T));
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
        return new (p) T{std::forward<Args>(args)...};
    }
    template <class T>
    void Delete(T* p) {
        if (!p) return;
        if (!region_.Taken()) {
            delete p;
            return;
        }
        p->~T();
        void*& free = FreeList<T>();
        *reinterpret_cast<void**>(p) = free;
        free = p;
    }

private:
    template <class T>
    void*& FreeList();
    VrRegion region_;
    void* freeJunctions_ = nullptr;
    void* freeChains_ = nullptr;
};

template <>
inline void*& VtrNodeStore::FreeList<VtrJunction>() {
    return freeJunctions_;
}
template <>
inline void*& VtrNodeStore::FreeList<VtrChain>() {
    return freeChains_;
}

// A fill shape as data: a disc's centre and radius, or a polygon's points as x, y pairs.
struct VtrFillShape {
    bool disc = false;
    std::vector<std::uint16_t> points;
};

// A fill's pixel count and shapes.
struct VtrFillGeometry {
    std::int64_t area = 0;
    std::vector<VtrFillShape> shapes;
};

// The geometry of a fill group found before the fill recognition reaches it, with the
// group's chains in the order the recognition gathers them.
struct VtrFillAhead {
    std::vector<VtrChain*> chains;
    VtrFillGeometry geometry;
};

struct VtrWork {
    // Declared first, so that it outlives every junction and chain of the work.
    VtrNodeStore nodes;
    VtrChain* chains = nullptr;
    VtrJunction* junctions = nullptr;
    VrObject* object = nullptr;
    VrRecord* tails[VR_LIST_COUNT] = {};
    bool small = false;
    bool map = false;  // the map vectorizer: curves instead of arcs
    int tolerance = 2;
    // Scratch of the partition.
    std::vector<std::int16_t> breaks;
    std::vector<VrSegment> segments;
    std::vector<VrSegment> segments2;
    VtrElementStore elements;
    std::vector<std::unique_ptr<VtrFillAhead>> fillsAhead;
};

[[noreturn]] void VtrOutOfMemory(const char* text);
void VtrAppend(VtrWork& w, VrRecord* record);
void VtrPushJunction(VtrWork& w, VtrJunction* j);
void VtrUnlinkJunction(VtrWork& w, VtrJunction* j);
void VtrUnlinkChain(VtrWork& w, VtrChain* c);
// Drops the chain from the references of its junctions (a junction left without any
// reference is freed) and frees it.
void Remove_fill_chain(VtrWork& w, VtrChain* chain);

// The vectorizer of either mode on one analysed object (freed here).
VrObject* VtrVectorize(VrTraceResult* analysed, const vrRecogParam* param, bool map);

// Traces a fill chain between its two junctions as a line stretch, as the walk of a
// traced chain does, and frees it.
void VtrWalkAsLine(VtrWork& w, VtrChain* chain);

// Recognises the fill group that the first chain of the list starts: every chain of the
// group is removed and one blob is appended to the object.
void VtrFillGroup(VtrWork& w);

// Finds the geometry of the fill groups the list's chains make now, in `shares` shares:
// drawing a fill and cutting it into shapes is most of the fill recognition's time on a
// large object, and depends on nothing but the group. VtrFillGroup takes a group's when
// it finds the same group.
void VtrFindFillsAhead(VtrWork& w, int shares);
