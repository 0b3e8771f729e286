#pragma once
// The conversion parameters of every vector output (layer scheme, units, width classes,
// polyline splitting, raster and block output, batch vectorization), as the .cnv files
// store them. Plain data the settings hold.
#include <cstdint>

struct tagCnvParam {
    double resolution;            // dpi of the pixel-valued fields; never stored
    std::uint8_t unit;            // CNVUNIT: 0 mm, 1 inch
    std::uint8_t separateLayers;  // SEPLAYER: kept and stored only
    double layerWidth[16];        // LAYERWIDTH1..16: width-class limits, pixels
    std::int32_t layerColor[16];  // LAYERCOL1..16: colour number of each width class
    std::uint8_t separateArcs;    // SEPARC: kept and stored only
    std::uint8_t separateArrows;  // SEPARROW: kept and stored only
    std::uint8_t vectorOnly;      // VECTONLY
    std::uint8_t useFilter;       // USEFILLTER
    double filterWidth;           // FILLTERWIDTH, pixels
    double filterHeight;          // FILLTERHEIGHT, pixels
    std::uint8_t convertMode;     // CNVMODE: 0 CAD, 1 MAP
    std::int32_t smoothing;       // CNVSMOOTH
    double maxLineWidth;          // MAXLINEWIDTH, pixels
    std::int32_t
        layerScheme;  // CNVTYPE: 0 single, 1 per document layer, 2 per type, 3 per width class
    std::uint8_t enableLayerNames;  // ENABLELAYER
    std::int32_t
        outputType;  // OUTTYPE: 0 R14 DXF, 1 R14 DWG, 2 R12J DXF, 3 R12J DWG, 4 .piw, 5 text
    std::int32_t polylineCut;        // POLYCUT
    std::int32_t polylineCutCount;   // POLYCUTNUM
    std::int32_t outputRasterImage;  // OUTRASTIMAGE
    std::int32_t outputBlocks;       // OUTBLOCK
};
