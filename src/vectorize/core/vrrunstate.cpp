#include "vectorize/core/vrrunstate.h"

#include <cstring>

constinit thread_local VrRunState* t_vrBoundRunState = nullptr;

VrDatabaseContext::VrDatabaseContext() {
    std::memset(static_cast<void*>(&root), 0, sizeof root);
    root.type = static_cast<std::uint16_t>(VR_OBJECT << VR_TYPE_SHIFT);
}

std::unique_ptr<VrRunState> vrWorkerEngine(const VrRunState& owner) {
    auto engine = std::make_unique<VrRunState>();
    engine->log = owner.log;
    engine->stages = owner.stages;
    engine->spacing = owner.spacing;
    engine->check = owner.check;
    engine->mapParams = owner.mapParams;
    engine->snap = owner.snap;
    // A large object splits its per-pixel stages over as many threads as the run has.
    engine->conversion.threads = owner.conversion.threads;
    return engine;
}
