#pragma once
// The current database (object chain, current object, one record scan), the record
// lists and the database-level entry points; and the allocator the database takes its
// records and blocks from.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vectorize/core/vrstruct.h"

// ---- Memory -----------------------------------------------------------------------
// Zeroed blocks of n x size bytes; null when memory is exhausted. Small blocks come
// from size-class pools so that hundreds of thousands of records cost little to make
// and free; vrDbFree takes any block of either function.
void* vrDbCalloc(std::size_t n, std::size_t size);
void vrDbFree(void* block);
void* vrWorkCalloc(std::size_t n, std::size_t size);
void vrWorkFree(void* block);

// Blocks handed out and not yet freed.
std::size_t vrDbLiveBlocks();
// Gives the pools' memory back to the system when no block is in use.
void vrDbReleaseFreeMemory();
// Drops every block at once, in use or not (the end of an aborted run).
void vrDbReleaseAll();
// Test hook: the n-th request from now (1 = the next) fails as if memory ran out; 0
// switches failures off.
void vrDbFailAllocation(long n);

// ---- Current database --------------------------------------------------------------
VrObject* V_Set_object_chain(VrObject* object);
VrObject* V_Set_current_object(VrObject* object);
VrObject* V_Get_current_object();
VrObject* V_Get_scan_object();
VrObject* V_Get_root_object();

// ---- Lists ---------------------------------------------------------------------------
void V_Link_record(VrRecord* record);
void V_Unlink_record(VrRecord* record);
VrRecord* V_Splice_records(VrRecord* first, VrRecord* last);
void V_Change_record_type(VrRecord* record, std::uint16_t type);
void V_Delete_record(VrRecord* record);
void V_Retype_records(std::uint16_t fromType, std::uint16_t toType);
void V_Free_records_of_type(std::uint16_t type);
void V_Clear_record_marks(std::uint16_t mask);
VrObject* V_Create_object();

// ---- Scans ---------------------------------------------------------------------------
// A scan visits types in ascending order, within a type the objects in chain order,
// within an object its list from the head. Deleting or retyping the record it stands at
// keeps it valid.
struct VrScanState {
    VrObject* object = nullptr;
    VrRecord* record = nullptr;
    std::uint16_t type = 0;
    std::uint16_t mask = 0;
    bool skipMarked = false;
    bool active = false;
    // The chain index the scan walks by (0: the chain itself) and the object's place in
    // it (-1: the root).
    std::uint64_t index = 0;
    std::ptrdiff_t slot = -1;
};
// The same walk over a scan state of the caller's own (the engine's scan is not
// touched); `root` is the pseudo-object whose next is the chain head.
void vrScanBegin(VrScanState& scan, VrObject* root, std::uint16_t mask, bool skipMarked);
VrRecord* vrScanNext(VrScanState& scan, VrObject* root);

// Scans of the current chain, and the list operations that walk every object of it, by
// an index of the chain's objects while a VrChainIndex lives: it holds the objects in
// chain order and, for each, the types of the lists it may hold, so that an object with
// no list of the types asked is passed over unread. After a run on several threads the
// objects lie scattered over the threads' memory, and thousands of them read one after
// another for every type of every scan cost more than the records visited. The results
// are those of walking the chain. Only for passes that change lists through the
// functions above: an object linked, unlinked or freed, or a chain set, drops the index
// and scans go on by the chain.
struct VrChainSlots;
class VrChainIndex {
public:
    VrChainIndex();
    ~VrChainIndex();
    VrChainIndex(const VrChainIndex&) = delete;
    VrChainIndex& operator=(const VrChainIndex&) = delete;

private:
    VrChainSlots* slots_;
};

// The objects of the current chain whose lists of a type in `mask` may hold records, in
// chain order, while an index stands (false without one, and nothing given).
bool vrIndexedObjects(std::uint16_t mask, std::vector<VrObject*>* objects);

void V_Begin_scan(std::uint16_t mask, int skipMarked);
VrRecord* V_Next_record();
void V_End_scan();
// Leaves the engine's scan as one that ran to its end and was ended (no scan object), for
// walks that read the lists another way in its stead.
void vrScanAsEnded();

void vrDbBeginScan(VrDatabaseHandle* handle, std::uint16_t mask);
VrRecord* vrDbNextRecord();
void vrDbEndScan();

// ---- Database entry points -----------------------------------------------------------
void vrDbAddObject(VrObject* object, VrDatabaseHandle* handle);
void vrDbRemoveFirstObject(VrDatabaseHandle* handle);
int vrVrObjectEmpty(const VrObject* object);

// The context handling of the database-level passes, for the passes that run over a
// whole database (hole filling), object by object (topology clean-up) or after the
// junction checks (junction processing).
using VrPass = void (*)();
// Chain and current object from the handle, run the pass, then the saved scan object
// becomes the chain head again and the current object is restored.
void vrDbRunOnDatabase(VrDatabaseHandle* handle, VrPass pass);
// Runs the pass with the object cut out of its chain as the scan chain and current
// object, so that every scan sees it alone; chain, current object and the object's place
// in its chain come back afterwards, also when the pass aborts.
void vrDbRunOnObject(VrObject* object, const std::function<void()>& pass);
// When the database holds lines (mask 1312): runs the pass on each object as if it
// were the only object of the database; records relinked by the pass stay in it.
void vrDbRunOnEachObject(VrDatabaseHandle* handle, VrPass pass);
// The checks and settings before junction processing: a second run or a database
// already converted is a fatal error; sets both flags, the chain and the current object.
void vrDbBeginJunctionProcessing(VrDatabaseHandle* handle);

// Owners that free what they hold when a run ends, normally or by an abort.
struct VrDatabaseDeleter {
    void operator()(VrDatabaseHandle* h) const { vrFreeVrDatabase(h); }
};
struct VrDatabasePairDeleter {
    void operator()(VrDatabasePair* p) const { vrFreeVrDatabasePair(p); }
};
using VrDatabasePtr = std::unique_ptr<VrDatabaseHandle, VrDatabaseDeleter>;
using VrDatabasePairPtr = std::unique_ptr<VrDatabasePair, VrDatabasePairDeleter>;
