#pragma once
// Consistency checks of the vector record database, a debugging aid. They run only
// once junction processing has recorded a failing junction.
#include "vectorize/vrstruct.h"

// The failing junction that enables the checks (null: checks disabled).
void DBG_Set_error_junction(VrRecord* junction);
VrRecord* DBG_Get_error_junction();

// 1 consistent or not checked, 0 inconsistent. The checks themselves are not built
// yet: with the checks enabled it answers 1 and DBG_Checked() tells that nothing was
// looked at.
int DBG_Check_database(int level);
bool DBG_Checked();
