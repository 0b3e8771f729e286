#pragma once
// The CAD mode's desegmentation drivers and the crossing-link test. The stage entries
// the run calls (VrCadTopoDeseg, vrCadFindCrossovers, vrCadRefineEnds,
// VrCadSpatialDeseg) are declared with the other stages in vrcadstages.h.
#include <cstdint>

#include "vectorize/core/vrstruct.h"
#include "vectorize/run/vrparam.h"

// The topological passes on one object, as if it were the only object of the database.
void VrCadTopoDesegObject(VrObject* object, vrRecogParam* param);
// Arcs-only clean-up of the current object: links forget their line owners, the lines go.
void Drop_line_owners();

// Links (type 2) lying between two right-angled crossings become link arcs (type 3).
void Retype_crossing_links();
int Is_crossing_link(VrRecord* link);
// The link lines of the junction nearest to the link counter-clockwise and clockwise,
// with their directions from the junction (31-bit angle codes). 0 when the junction has
// no link line.
int Neighbour_link_angles(VrRecord* link, VrRecord* junction, VrRecord** ccwLink, VrRecord** cwLink,
                          std::int32_t* ccwAngle, std::int32_t* cwAngle);
