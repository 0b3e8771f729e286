/*
 * Holds one junction pointer for its setter and getter; a check call clears the checked flag and
 * answers 1.
 */
#include "vectorize/vrdebug.h"

namespace {
VrRecord* g_errorJunction = nullptr;
bool g_checked = false;
}  // namespace

void DBG_Set_error_junction(VrRecord* junction) { g_errorJunction = junction; }
VrRecord* DBG_Get_error_junction() { return g_errorJunction; }

int DBG_Check_database(int) {
    g_checked = false;
    return 1;
}

bool DBG_Checked() { return g_checked; }
