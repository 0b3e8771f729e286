#pragma once
// Consistency checks of the vector record database, a debugging aid. They run only
// once junction processing has recorded a failing junction.
#include "vectorize/core/vrcheck.h"
#include "vectorize/core/vrstruct.h"

// The failing junction that enables the checks (null: checks disabled).
void DBG_Set_error_junction(VrRecord* junction);
VrRecord* DBG_Get_error_junction();
