#include "vectorize/deseg/vrmapds.h"

#include <cstdint>

#include "vectorize/cleanup/vrclean.h"
#include "vectorize/cleanup/vrholes.h"
#include "vectorize/cleanup/vrpairs.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/deseg/vrdesegv.h"
#include "vectorize/deseg/vrmap4way.h"
#include "vectorize/deseg/vrmappoly.h"
#include "vectorize/deseg/vrtree.h"
#include "vectorize/deseg/vrwidth.h"

namespace {

constexpr std::int32_t kDeg30 = 178956970;
constexpr std::int32_t kDeg20 = 119304647;
constexpr std::int32_t kDeg100 = 596523235;
constexpr std::uint16_t kMask18 = vrTypeMask(VR_LINK) | vrTypeMask(VR_CURVE);
constexpr std::uint16_t kMask562 = kMask18 | vrTypeMask(VR_LINE) | vrTypeMask(VR_POLYLINE);
constexpr std::uint16_t kMask50 = kMask18 | vrTypeMask(VR_LINE);
constexpr std::uint16_t kMask530 = kMask18 | vrTypeMask(VR_POLYLINE);

// The topology clean-up resets the type words to type and marks; over a database that
// is already extended every record keeps its coordinate form.
void Cleanup(VrDatabaseHandle* database) {
    vrDbCleanupObjects(database);
    if (!database->extendedInteger) return;
    for (VrObject* o = database->objects; o; o = o->next)
        for (int t = 0; t < VR_LIST_COUNT; ++t)
            for (VrRecord* r = o->obj.heads[t]; r; r = r->next) r->type |= VR_EXTENDED;
}

void Log3(const char* message) {
    VR_ERROR_LOG(VR_LEVEL_WARNING, VR_ERR_INTERNAL, message, nullptr, 0);
}
void RequireMap(const vrRecogParam* param, const char* message) {
    if (param->kind != 2) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_INTERNAL, message, nullptr, 0);
        throw VrAbort(VR_LEVEL_FATAL, VR_ERR_INTERNAL, message);
    }
}

// Runs a pass over all objects with a new, first and current object that receives
// what joins across objects, under a map tree over the database's box; the object is
// removed again when it stays empty. The caller's chain and current object come back.
template <class Tree, class F>
void RunJoined(VrDatabaseHandle* database, Tree&& buildTree, F&& pass) {
    Cleanup(database);
    struct Restore {
        VrObject* scan = V_Get_root_object()->next;
        VrObject* current = V_Get_current_object();
        VrTree* tree = nullptr;
        ~Restore() {
            if (tree) Tree_destroy(tree);
            V_Set_object_chain(scan);
            V_Set_current_object(current);
        }
    } restore;
    V_Set_object_chain(database->objects);
    VrObject* joined = V_Create_object();
    V_Set_current_object(joined);
    database->objects = joined;
    restore.tree = buildTree(database->minx, database->miny, database->maxx, database->maxy);
    Set_spatial_tree(restore.tree);
    pass();
    Tree_destroy(restore.tree);
    restore.tree = nullptr;
    if (vrVrObjectEmpty(database->objects)) {
        V_Set_object_chain(database->objects->next);
        vrDbRemoveFirstObject(database);
    }
}

// Clears the work bits of the records of `mask` in the current chain, keeping their
// coordinate form: the polyline passes run over extended records.
void ClearWorkBits(std::uint16_t mask) {
    V_Begin_scan(mask, 0);
    while (VrRecord* r = V_Next_record())
        r->type = static_cast<std::uint16_t>(r->type & (VR_TYPE_BITS | VR_MARK_BITS | VR_EXTENDED));
    V_End_scan();
}

}  // namespace

void vrMapSetWidthTable(const vrRecogParam* param) {
    std::uint8_t table[9];
    int n = 0;
    for (; n < 8 && param->lineWidths[n] != -1; ++n)
        table[n] = static_cast<std::uint8_t>(param->lineWidths[n] & 0xFF);
    table[n] = 255;
    Set_snap_values(table);
}

VrDatabaseHandle* VrMapTopoDeseg(VrDatabaseHandle* database, vrRecogParam* param) {
    RequireMap(param, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type");
    if (database->mapTopoDone) Log3("VR - VrMapTopoDeseg: DesegVec set when DesegVec already done");
    database->mapTopoDone = 1;
    for (VrObject* o = database->objects; o; o = o->next) VrMapTopoDesegObject(o, param);
    return database;
}

void VrMapTopoDesegObject(VrObject* object, vrRecogParam* param) {
    RequireMap(param, "VR - VrMapTopoDesegObject: Recognition parameter structure not of MAP type");
    vrDbRunOnObject(object, [] {
        Set_deseg_spread_limit(256);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_LINKS, 0, 10, 3, 1);
        Set_deseg_spread_limit(256);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_LINKS, 0, 2, 1, 1);
        V_Clear_record_marks(VR_MASK_STRAIGHT_LINKS);
        Merge_adjacent_blobs();
        Merge_link_pairs();
        // Bridges between forks are collapsed before the junction processing, which
        // would otherwise spread the two forks apart; the pairing of the four-way
        // junctions this makes waits for the polyline pass.
        Collapse_fork_bridges();
    });
}

VrDatabaseHandle* vrMapPolylineDeseg(VrDatabaseHandle* database, vrRecogParam* param) {
    RequireMap(param, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type");
    database->mapPolylineDone = 1;
    VrMapTopoDesegPolyline(database, param);
    Cleanup(database);
    vrMapSpatialDesegPolyline(database, param);
    return database;
}

void vrMapSpatialDesegPolyline(VrDatabaseHandle* database, vrRecogParam* param) {
    RequireMap(param, "VR - vrMapSpatialDesegPolyline: vrRecogParam structure not of MAP type");
    database->mapSpatialPolylineDone = 1;
    vrMapSetWidthTable(param);
    // The records are extended here; the tree files them under their pixel cells.
    auto tree = [](int x1, int y1, int x2, int y2) {
        return vrMapBuildPolylineTree(x1, y1, x2, y2, kMask530);
    };
    RunJoined(database, tree, [] {
        for (std::uint16_t t : {VR_POLYLINE, VR_CURVE, VR_LINK})
            Build_map_polylines(10, 50, kDeg100, kDeg20, t, kMask530);
        ClearWorkBits(kMask530);
    });
}

void VrMapTopoDesegPolyline(VrDatabaseHandle* database, vrRecogParam* param) {
    RequireMap(param, "VR - VrMapBasic: vrRecogParam structure not of MAP type");
    if (database->mapTopoPolylineDone)
        Log3("VR - VrMapTopoDesegPolyline: Attempting to deseg polylines when already done");
    database->mapTopoPolylineDone = 1;
    for (VrObject* o = database->objects; o; o = o->next) VrMapPolylineDesegObject(o, param);
}

void VrMapPolylineDesegObject(VrObject* object, vrRecogParam* param) {
    RequireMap(param, "VR - VrMapTopoDesegObject: Recognition parameter structure not of MAP type");
    vrMapSetWidthTable(param);
    vrDbRunOnObject(object, [] {
        Map_four_way_junctions(kMask18, kDeg30, kDeg20);
        Build_map_polylines(0, 3, kDeg30, kDeg20, VR_CURVE, kMask18);
        Build_map_polylines(0, 3, kDeg30, kDeg20, VR_LINK, kMask18);
        for (std::uint16_t t : {VR_POLYLINE, VR_CURVE, VR_LINE, VR_LINK})
            Build_map_polylines(0, 3, kDeg30, kDeg20, t, kMask562);
        ClearWorkBits(kMask50);
    });
}

VrDatabaseHandle* VrMapSpatialDeseg(VrDatabaseHandle* database, vrRecogParam* param) {
    RequireMap(param, "VR - VrMapSpatialDeseg: Recognition parameter structure not of MAP type");
    database->mapSpatialDone = 1;
    RunJoined(database, Build_map_grid, [] {
        Set_deseg_spread_limit(256);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 100, 100, 10, 0);
        V_Clear_record_marks(VR_MASK_STRAIGHT_LINKS);
    });
    return database;
}
