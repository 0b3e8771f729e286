#pragma once
// Record operations on the topology of the vector database that build on the junction
// references and owner slots of vrstruct: shared junctions, members of polylines and
// linestyles, curve points, orientation, and the structural edits of the desegmentation
// and junction passes (merging blobs, collapsing a link into its junctions).
#include <cstdint>

#include "vectorize/core/vrstruct.h"

int V_Records_share_junction(const VrRecord* a, const VrRecord* b);
int V_Owner_twice_at_junction(const VrRecord* line, VrRecord* junction);

// Members of a polyline or linestyle, counted from the first list link or from the last.
VrRecord* V_Nth_member(const VrRecord* owner, int n);
VrRecord* V_Nth_member_back(const VrRecord* owner, int n);
VrRecord* V_Nth_element(const VrRecord* owner, int n);
VrRecord* V_Nth_element_back(const VrRecord* owner, int n);
int V_Member_flag(const VrRecord* owner, int n);
int V_Member_flag_back(const VrRecord* owner, int n);

// Points of a plain curve (x low 16 bits, y high 16 bits), counted from the start or,
// with fromStart 0, from the end.
std::uint32_t V_Get_lnpoints_pnt(const VrRecord* curve, std::int16_t index, int fromStart);
void V_Set_lnpoints_pnt(VrRecord* curve, std::int16_t index, int fromStart, std::uint32_t point);

void V_Orient_record(VrRecord* record, std::int32_t px, std::int32_t py, std::int32_t x1,
                     std::int32_t y1, std::int32_t x2, std::int32_t y2);

void V_Merge_blobs(VrRecord* blob, VrRecord* other);
void V_Join_link_ends(VrRecord* link);
void V_Collapse_link(VrRecord* link);
