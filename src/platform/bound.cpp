/*
 * Prints and flushes the engine's name before abort, which may not flush.
 */
#include "platform/bound.h"

#include <cstdio>
#include <cstdlib>

void EngineNotBound(const char* engine) {
    std::fprintf(stderr, "%s: no engine is bound to this thread\n", engine);
    std::fflush(stderr);
    std::abort();
}
