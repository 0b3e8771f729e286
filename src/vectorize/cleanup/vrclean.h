#pragma once
// The topology clean-up between desegmentation steps: junctions come to reference the
// lines instead of the links those own, junctions inside a single line go, the owned
// links are deleted and every line becomes a link of its paired type.
#include <cstdint>

#include "vectorize/core/vrstruct.h"

// Cleans up the current database (chain head and current object set by the caller).
void V_Cleanup_topology();
// Clears the work word and pass flags of every record of the type (and the ownership
// mark of those no polyline holds), then moves the list in front of the new type's.
void V_Reset_and_retype(std::uint16_t type, std::uint16_t newType);
// Runs V_Cleanup_topology on each object of the database by itself, when it holds lines.
void vrDbCleanupObjects(VrDatabaseHandle* handle);
