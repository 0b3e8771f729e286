#pragma once
// Run helpers shared by the selection engines.
#include <cstdint>
#include <vector>

#include "rastkit/rastkit.h"

namespace rselimpl {

// A run of one row, columns s .. e - 1.
struct Run {
    int s;
    int e;
};

struct RunBuffer {
    std::vector<std::int32_t> buf;
};

// The runs of `colour` in row y within columns x0 .. x1 (for colour 0 the gaps between the
// black runs, the range's ends included). False when the row cannot be read.
bool readColourRuns(const TPicture* p, int y, int x0, int x1, int colour, RunBuffer& rb,
                    std::vector<Run>& out);
// Writes the runs into row y in `colour`.
bool putRuns(TPicture* p, int y, const std::vector<Run>& runs, int colour);

}  // namespace rselimpl
