#pragma once
// The consistency checker of the vector record database and its hexadecimal dump.
// Every finding prints one "DBG: ..." line on the standard output.
#include <cstdint>

#include "vectorize/core/vrstruct.h"

// 1 when consistent or when no failing junction has been recorded (the checks are then
// skipped), 0 when a check group reported. Levels up to 214 also report junctions that
// reference a link too many times.
int DBG_Check_database(int level);
// Checks a whole database; on a finding, logs a warning with the caller's position.
int DBG_vr_data_consistent(const char* file, int line, VrDatabaseHandle* handle);
VrRecord* DBG_Get_topo_ref(VrRecord* junction, std::int16_t position);

// The converted area's maximum x and y that head the dump files.
void DBG_Set_dump_area(std::uint16_t maxx, std::uint16_t maxy);
// Writes "dump.va" and "dump2.va" in the current directory; 0 when either fails to open.
int DBG_Dump_records();
