#include "vectorize/core/vrdebug.h"

namespace {
VrRecord* g_errorJunction = nullptr;
}  // namespace

void DBG_Set_error_junction(VrRecord* junction) { g_errorJunction = junction; }
VrRecord* DBG_Get_error_junction() { return g_errorJunction; }
