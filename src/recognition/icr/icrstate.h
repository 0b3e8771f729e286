#pragma once
// The recogniser's process-wide state, shared by its source files.
#include <list>
#include <vector>

#include "recognition/icr/icr.h"

namespace icrimpl {

struct IcrState {
    std::list<IcrPatternSet> sets;  // newest first
    // The glyph published for the drawers while a per-character callback runs.
    bool glyphPublished = false;
    int glyphCx = 0;
    int glyphCy = 0;
    int glyphSize = 0;
    std::vector<double> glyphPoints;
    rastImage displayLayer = nullptr;
    rastImage displaySelection = nullptr;
    // The pattern published for icrPatternDraw during a review.
    const IcrPattern* reviewPattern = nullptr;

    void resetRun() {
        glyphPublished = false;
        glyphPoints.clear();
        displayLayer = displaySelection = nullptr;
        reviewPattern = nullptr;
    }
};

IcrState& state();

}  // namespace icrimpl
