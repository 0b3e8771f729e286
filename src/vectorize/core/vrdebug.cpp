/*
 * The junction kept here lives in the run state's check part.
 */
#include "vectorize/core/vrdebug.h"

#include "vectorize/core/vrrunstate.h"

void DBG_Set_error_junction(VrRecord* junction) { vrRunState().check.errorJunction = junction; }
VrRecord* DBG_Get_error_junction() { return vrRunState().check.errorJunction; }
