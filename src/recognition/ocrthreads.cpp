#include "recognition/ocrthreads.h"

#include <dlfcn.h>

namespace {

// Looked up in the library the engine itself loaded, whichever OpenMP runtime that is;
// nothing is linked for it.
template <typename Fn>
Fn OpenMpEntry(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

bool OcrKeepEngineOnThisThread() {
    // No nested level may be active: a parallel region, whatever thread count it asks
    // for, becomes inactive and runs on the thread that meets it.
    const auto setLevels = OpenMpEntry<void (*)(int)>("omp_set_max_active_levels");
    if (!setLevels) return false;
    setLevels(0);
    return true;
}
