#pragma once
// The fit state of one line, circle or arc selection: the moment sums, the last line and
// circle fits, and the band the acceptance tests and position functions read. A
// selection's stages hand it on from one stage to the next, and nothing reads it once the
// selection has returned, so each selection makes its own and binds it to the calling
// thread for its length; no selection sees what another left.
#include <cstdint>

#include "raster/moments.h"

// What the acceptance tests and position functions read; set before each stage.
struct FitBand {
    std::int64_t curve;  // line: c of x dy - y dx = c; circle: squared radius
    int tolerance;
    int side;  // circle: -1 the half before the centre column, +1 after it
    std::int64_t inner, outer;
    int cx, cy;  // circle centre in the picture the stages work on
};

struct SelectionFit {
    MomentSums sums{};
    LineFit line{};
    CircleFit circle{};
    FitBand band{};
};

// Binds a fit to the calling thread while the scope lives; the one bound before comes
// back at its end. Without a fit of the caller's, the scope binds a fresh one of its own.
class SelectionFitScope {
public:
    SelectionFitScope() : SelectionFitScope(own_) {}
    explicit SelectionFitScope(SelectionFit& fit);
    ~SelectionFitScope();
    SelectionFitScope(const SelectionFitScope&) = delete;
    SelectionFitScope& operator=(const SelectionFitScope&) = delete;

private:
    SelectionFit own_{};
    SelectionFit* previous_;
};

// The fit bound to the calling thread; with none bound the program stops.
SelectionFit& BoundSelectionFit();
