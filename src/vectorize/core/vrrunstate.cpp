#include "vectorize/core/vrrunstate.h"

#include <cstring>

VrRunState g_vrRunState;

VrDatabaseContext::VrDatabaseContext() {
    std::memset(static_cast<void*>(&root), 0, sizeof root);
    root.type = static_cast<std::uint16_t>(VR_OBJECT << VR_TYPE_SHIFT);
}
