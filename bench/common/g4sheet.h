#pragma once
// A generated drawing sheet written as a Group 4 TIFF, for the benchmarks that start
// from a file. Header-only; the includer links libtiff.
#include <cstdint>
#include <string>

#include "support/drawgen.h"
#include "support/g4tiff.h"

namespace bench {

using g4tiff::PackedCanvas;
using g4tiff::WriteG4;

// A generated sheet of wMm x hMm at a resolution (with `plan`, the building plan whose
// frame, walls, rules and dimension lines are one object), written to path.
inline bool WriteSheet(const std::string& path, double wMm, double hMm, double dpi,
                       std::uint64_t seed, bool plan = false) {
    const int width = int(wMm / 25.4 * dpi), height = int(hMm / 25.4 * dpi);
    PackedCanvas canvas(width, height);
    drawgen::Drawing<PackedCanvas> drawing(canvas, width, height);
    if (plan)
        drawgen::DrawPlanSheet(drawing, dpi, seed);
    else
        drawgen::DrawSheet(drawing, dpi, seed);
    return WriteG4(path, canvas, dpi);
}

// The A0 sheet at a resolution, written to path.
inline bool WriteA0Sheet(const std::string& path, double dpi, std::uint64_t seed) {
    return WriteSheet(path, 841.0, 1189.0, dpi, seed);
}

}  // namespace bench
