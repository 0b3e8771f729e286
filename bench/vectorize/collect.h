#pragma once
// The elements a CAD run hands back, collected by its result callback into the list that
// `g_out` points at (none while it is null), for the curve benchmarks.
#include <vector>

#include "support/curvegen.h"
#include "vectorize/run/vrcadr2v.h"

namespace bench {

inline std::vector<curvegen::Element>* g_out = nullptr;

inline int Collect(int kind, const void* record) {
    curvegen::Element e;
    if (g_out && curvegen::FromRecord(kind, static_cast<const r2vResultRecord*>(record)->v, &e))
        g_out->push_back(e);
    return 0;
}

// The CAD run over `pic` with the plain settings (with promotion of joined records and
// joining across gaps of `joinDistance` pixels when that is above 0), its elements
// appended to `out`; the run's status.
inline int ConvertInto(TPicture* pic, int joinDistance, std::vector<curvegen::Element>* out) {
    g_out = out;
    G_POINT vertices[5] = {};
    G_PGON frames{};
    frames.vertcnt = 5;
    frames.vertlst = vertices;
    const int status = r2vConvertCad(pic, 5.0, 1, 5.0, 1, 1, joinDistance > 0 ? 1 : 0, Collect,
                                     &frames, 0, 0, 0, joinDistance);
    g_out = nullptr;
    return status;
}

}  // namespace bench
