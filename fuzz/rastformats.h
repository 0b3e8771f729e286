#pragma once
// The raster formats fuzz_rastimport reads, numbered by its selector byte (the seeds use the
// same numbers): detection first, then every format the kit reads.
#include "rastkit/rastfile.h"

namespace fuzz {

inline constexpr int kRasterFormats[] = {
    RAST_FMT_DETECT,
    RAST_FMT_GTX_RNL,
    RAST_FMT_GTX_G3,
    RAST_FMT_GTX_G4,
    RAST_FMT_CALS,
    RAST_FMT_RLC,
    RAST_FMT_TIFF,
    RAST_FMT_DSI,
    RAST_FMT_TIFF_G4_STRIPS,
    RAST_FMT_TIFF_G4_STRIPS_B,
    RAST_FMT_RLC_B,
    RAST_FMT_PCX,
    RAST_FMT_TIFF_RAW_STRIPS,
    RAST_FMT_TIFF_G3_STRIPS,
    RAST_FMT_RLC_GRAPHTEC,
    RAST_FMT_FILEET,
    RAST_FMT_FILEET_TILED,
    RAST_FMT_TIFF_G4_TILES,
    RAST_FMT_FIXED_PAGE,
    RAST_FMT_INTERGRAPH,
    RAST_FMT_C4,
    RAST_FMT_B4,
    RAST_FMT_MMR,
};
inline constexpr int kRasterFormatCount = sizeof kRasterFormats / sizeof kRasterFormats[0];

}  // namespace fuzz
