#pragma once
// Junction processing: the last topological clean-up of an extended-integer database.
// Every link end is set to a junction point computed from the fitted geometry of the
// links meeting there, ends are joined, and the lines and arcs whose ends were moved
// off their geometry are refitted through their new ends.
//
// The working tables describe the junction being handled; they live in the run state
// (processing is not re-entrant).
#include <cstdint>

#include "vectorize/core/vrrunstate.h"
#include "vectorize/core/vrstruct.h"

// Work flags of links (low bits of the type word) during junction processing.
constexpr std::uint16_t VR_START_PLACED = 0x001;
constexpr std::uint16_t VR_END_PLACED = 0x002;
constexpr std::uint16_t VR_START_MOVED = 0x004;
constexpr std::uint16_t VR_END_MOVED = 0x008;
constexpr std::uint16_t VR_PAIRED = 0x010;
constexpr std::uint16_t VR_ATTACHED = 0x020;
constexpr std::uint16_t VR_EXCLUDED = 0x040;
// VR_FITTED (0x080) is declared with the owner adoption in vrextint.h.

// Working state of the junction being handled (VrJunctionState, core/vrrunstate.h).
VrJunctionState& vrJunctionState();

// The database entry: refuses a database already processed or already converted,
// sets both flags, resolves owners, converts to extended integers and processes.
void VrProcessJunctions(VrDatabaseHandle* database);

// The whole processing on the current scan chain, and its halves.
void vrProcessJunctionsBodyImpl();
void Set_link_ends();
void Split_and_merge_lines();

// The junction passes and what they share.
void Junction_pass_owners(VrRecord* junction);
void Junction_pass_plain(VrRecord* junction);
void Junction_pass_extras(VrRecord* junction);
void Junction_pass_final(VrRecord* junction);
int Collect_junction_links(VrRecord* junction);
void Drop_junction_link(VrRecord* record);
int Substitute_link_owners(VrRecord* junction);

// End refitting.
void Refit_moved_ends();
void Refit_junction_links();
void Refit_line_ends(VrRecord* record);
void Refit_arc_ends(VrRecord* record);
void Straighten_record(VrRecord* record);

// Tolerances and end placement.
int Link_length(const VrRecord* record);
double Link_length2(const VrRecord* record);
double Link_tolerance2(const VrRecord* link);
int Point_fits_junction(std::int32_t x, std::int32_t y, VrRecord* junction);
double Extension_allowance2(const VrRecord* link, const VrRecord* target);
void Place_link_end(VrRecord* junction, VrRecord* link, std::int32_t x, std::int32_t y, int moved,
                    VrRecord* attachedTo);
void Release_link_end(VrRecord* junction, VrRecord* link);
void Snap_link_end(VrRecord* junction, VrRecord* link);
// A free end (the junction's only link): snapped, then, for a straight link, carried on
// outward to the projection of the junction's position when that lies on its line.
void Snap_free_end(VrRecord* junction, VrRecord* link);
void Adopt_link_end(VrRecord* junction, VrRecord* link);
void Detach_link_end(VrRecord* junction, VrRecord* link);

// New junctions for the one being handled (flagged so the last pass passes them over),
// and the replacement of the old junction by them.
VrRecord* New_junction(std::int32_t x, std::int32_t y, int n);
VrRecord* New_pair_junction(std::int32_t x, std::int32_t y, VrRecord* a, VrRecord* b);
void Sync_curve_junction(VrRecord* record, VrRecord* junction);
void replace_junction(VrRecord* junction);
void Join_two_links(VrRecord* junction, VrRecord* a, VrRecord* b);

// Joining and centring.
void Join_link_pair(VrRecord* junction, VrRecord* a, VrRecord* b);
int Pair_intersection(VrRecord* junction, VrRecord* a, VrRecord* b, std::int32_t* x,
                      std::int32_t* y);
int Pair_point_by_bisector(VrRecord* junction, VrRecord* a, VrRecord* b, std::int32_t* x,
                           std::int32_t* y);
int Pair_point_near_junction(VrRecord* junction, VrRecord* a, VrRecord* b, std::int32_t* x,
                             std::int32_t* y);
int Pair_point_between_ends(VrRecord* junction, VrRecord* a, VrRecord* b, std::int32_t* x,
                            std::int32_t* y);
int Pair_point_on_line(VrRecord* junction, VrRecord* a, VrRecord* b, std::int32_t px,
                       std::int32_t py, std::int16_t dx, std::int16_t dy, std::int32_t* x,
                       std::int32_t* y);
int Pair_point_on_circle(VrRecord* junction, VrRecord* a, VrRecord* b, std::int32_t cx,
                         std::int32_t cy, std::int32_t r, std::int32_t* x, std::int32_t* y);
int Pair_point_from(VrRecord* a, VrRecord* b, std::int32_t sx, std::int32_t sy, std::int32_t* x,
                    std::int32_t* y);
void Centre_fitted_links(VrRecord* junction);
void Centre_junction(VrRecord* junction, VrRecord* reference);
void Link_centre_contribution(VrRecord* junction, VrRecord* link, VrRecord* reference, double* sx,
                              double* sy, double* weight);
void Join_loose_links(VrRecord* junction);

// Junctions holding extras: crossings of extras, loops, attachments of ends to the
// bodies of other records, pairing of what is left.
void Resolve_extras(VrRecord* junction);
void Attach_single_link(VrRecord* junction);
void Handle_one_extra(VrRecord* junction);
void Handle_extras(VrRecord* junction);
void Attach_to_single_new_junction(VrRecord* junction);
void Attach_fitted_to_extras(VrRecord* junction);
void Attach_to_recorded_points(VrRecord* junction);
void Attach_loose_to_extras(VrRecord* junction);
void Centre_attached_groups(VrRecord* junction);
void Pair_remaining_links(VrRecord* junction);
void Make_attachment_junctions(VrRecord* junction);
void End_weight(VrRecord* junction, VrRecord* link, double* wx, double* wy, double* weight);
VrRecord* Find_attachment(VrRecord* link, VrRecord* record);

// Split points on records crossed by new junctions, and their turning into pieces.
void Add_split_point(VrRecord* record, VrRecord* junction);
void Split_at_new_junction(VrRecord* record);
void Merge_junctions(VrRecord* a, VrRecord* b);
void re_order_split_line(VrRecord* record);
void Install_split_pieces(VrRecord* record);
void Splice_pieces_into_polyline(VrRecord* record);
void Restore_curve_end(VrRecord* curve, VrRecord* subLine);
void Update_polyline_ends(VrRecord* polyline);
// Keys of split points are measured from a reference value that re_order_split_line
// sets for the record being ordered.
using VrSplitKey = std::int64_t (*)(const VrRecord* record);
struct VrKeyedRecord {
    VrRecord* record;
    std::int64_t key;
};
VrRecord* Sort_chain_by_key(VrRecord* first, VrSplitKey key,
                            int (*compare)(const VrKeyedRecord*, const VrKeyedRecord*));
int Compare_keys_ascending(const VrKeyedRecord* a, const VrKeyedRecord* b);
void vrSetSplitKeyReference(std::int64_t reference);
std::int64_t Split_key_x(const VrRecord* splitPoint);
std::int64_t Split_key_y(const VrRecord* splitPoint);
std::int64_t Split_key_angle(const VrRecord* splitPoint);
std::int64_t Start_angle_key(const VrRecord* record);

// Small helpers the junction sources share.
namespace vrjunct {
inline bool Has(const VrRecord* r, std::uint16_t flag) { return (r->type & flag) != 0; }
inline void Set(VrRecord* r, std::uint16_t flag) { r->type |= flag; }
inline void Clear(VrRecord* r, std::uint16_t flag) { r->type &= static_cast<std::uint16_t>(~flag); }
inline bool InRange(std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x <= 67107840 && y <= 67107840;
}
inline bool StartsAt(const VrRecord* link, const VrRecord* junction) {
    return link->link.start == junction;
}
inline bool EndsAt(const VrRecord* link, const VrRecord* junction) {
    return link->link.start == junction || link->link.end == junction;
}
inline void EndAt(const VrRecord* link, const VrRecord* junction, std::int32_t* x,
                  std::int32_t* y) {
    const bool s = StartsAt(link, junction);
    *x = s ? link->link.x1 : link->link.x2;
    *y = s ? link->link.y1 : link->link.y2;
}
// The placed flag of the link's end at the junction.
inline std::uint16_t PlacedFlag(const VrRecord* link, const VrRecord* junction) {
    return StartsAt(link, junction) ? 0x001 : 0x002;
}
inline bool IsPlaced(const VrRecord* link, const VrRecord* junction) {
    return Has(link, PlacedFlag(link, junction));
}
// The record's scan object (the engine's) made current for the duration of a list edit.
class ScanObjectCurrent {
public:
    ScanObjectCurrent();
    ~ScanObjectCurrent();
    ScanObjectCurrent(const ScanObjectCurrent&) = delete;
    ScanObjectCurrent& operator=(const ScanObjectCurrent&) = delete;

private:
    VrObject* m_was;
};
}  // namespace vrjunct
