#pragma once
// The raster file layer of the kit: reading and writing bilevel raster files through a
// table of format records addressed by a format number (0 asks for detection).
//
// A transfer keeps its first status and its first warning (rastFileStatus,
// rastFileWarning). Import and export report a failed transfer as a kit error:
// RAST_ERR_NO_MEMORY when memory ran out, RAST_ERR_FILE otherwise.
#include <cstdint>
#include <cstdio>

#include "rastkit/rastkit.h"

// Format numbers of the table.
enum : int {
    RAST_FMT_DETECT = 0,
    RAST_FMT_RUNLIST = 1,
    RAST_FMT_EMPTY = 2,
    RAST_FMT_GTX_RNL = 3,  // run-length body
    RAST_FMT_GTX_G3 = 4,   // Group 3 body
    RAST_FMT_GTX_G4 = 5,   // Group 4 body
    RAST_FMT_CALS = 6,     // CALS raster type 1, Group 4 body
    RAST_FMT_RLC = 7,
    RAST_FMT_TIFF = 10,  // Group 4, one strip
    RAST_FMT_DSI = 13,
    RAST_FMT_TIFF_G4_STRIPS = 15,
    RAST_FMT_TIFF_G4_STRIPS_B = 17,
    RAST_FMT_RLC_B = 18,
    RAST_FMT_PCX = 20,
    RAST_FMT_TIFF_RAW_STRIPS = 22,
    RAST_FMT_TIFF_G3_STRIPS = 23,
    RAST_FMT_RLC_GRAPHTEC = 24,
    RAST_FMT_FILEET = 25,
    RAST_FMT_FILEET_TILED = 26,
    RAST_FMT_TIFF_G4_TILES = 27,
    RAST_FMT_FIXED_PAGE = 30,
    RAST_FMT_INTERGRAPH = 31,
    RAST_FMT_C4 = 32,
    RAST_FMT_B4 = 33,
    RAST_FMT_MMR = 34,
    RAST_FMT_COUNT = 35,
};

// Status and warning codes of the raster file routines.
enum : int {
    RIO_OK = 0,
    RIO_EOP = -1,  // "EOP in input data": the normal end of the rows
    RIO_UNKNOWN_FORMAT = -2,
    RIO_NO_MEMORY = -3,
    RIO_BAD_PARAMETER = -4,
    RIO_WRONG_MODE = -5,
    RIO_STREAM_NOT_OPEN = -7,
    RIO_STREAM_IO = -8,
    RIO_RCB_NOT_OPEN = -9,
    RIO_UNEXPECTED_EOF = -10,
    RIO_BAD_HEADER = -11,
    RIO_BAD_DATA = -12,
    RIO_NOT_SUPPORTED = -13,  // "raster format extension not supported"
    RIO_COLUMNS = -14,
    RIO_ROWS = -15,
    RIO_NOT_IMPLEMENTED = -16,
    RIO_INTERNAL = -18,
};
const char* rioStatusText(int status);

// Kit error recorded when a file transfer fails for another reason than memory.
constexpr int RAST_ERR_FILE = 30;

// Limits on what a file may declare before the reader allocates anything for it: each
// side, and the number of 32 x 32 tiles of the image.
// (A tile costs 8 bytes of table while white; the limits keep a file's claim below 32 MB
// of table and 4 MB per row buffer.)
constexpr std::int32_t kRastFileMaxSide = 1 << 20;
constexpr std::int64_t kRastFileMaxTiles = std::int64_t(1) << 22;

// The file information block of an import: one allocation of the kit's allocator
// (FreeMemory frees it), followed by the extra header data the format kept uninterpreted
// (the GTX header's tail, for one).
struct rastFileInfo {
    std::int32_t format;  // format number the file was read with
    std::int32_t pages;   // pages in the file (TIFF), else 1
    double rowDpi;        // as the file gave them; 0 = not given
    double colDpi;
    std::int32_t attribute;  // GTX attribute value
    std::int32_t extent1;
    std::int32_t extent2;
    std::int32_t extraLength;  // bytes that follow this record
};
inline const std::uint8_t* rastFileInfoExtra(const rastFileInfo* info) {
    return reinterpret_cast<const std::uint8_t*>(info + 1);
}

// Reads a raster file from an open stream (positioned at its start). `format` 0 detects
// the format; `driverArg` is handed to the format record (TIFF: the page index, from 0).
// The detected format and the file information block (caller's, may be null) come back.
// On success the image carries the file's resolutions (0 where the file gave none).
// A failure while reading rows keeps the rows read so far: the image comes back and the
// kit error is set. No image comes back when the file could not be opened as a raster
// or memory ran out. With `threads` above one a large page's rows are written into the
// image on another thread while the next are decoded; the image is the same.
rastImage rastImportImage(std::FILE* file, int format, int driverArg, int* detectedFormat,
                          void** fileInfo, int threads = 1);
// The same with the resolutions given by the caller instead of the file's.
rastImage rastImportImageFile(std::FILE* file, int format, int driverArg, double rowDpi,
                              double colDpi, int* detectedFormat, void** fileInfo, int threads = 1);

// The size (rows, columns) a raster file declares, read from its header alone: nothing of
// the image is allocated. 0 when the file cannot be opened as a raster (rastFileStatus
// tells why). The stream is left anywhere.
int rastReadDeclaredSize(std::FILE* file, int format, int driverArg, std::int32_t* rows,
                         std::int32_t* columns);

// Export callback (may be null; the kit does not call it).
typedef int (*rastExportFunc)(int phase, char** name);

// Writes the image (or its window, inclusive pixel bounds, cut to the image) in the
// given format. `fileInfo` (may be null) lends its extra header data to formats that
// carry such bytes. 1 on success, 0 on failure (kit error set).
int rastExportImage(rastImage image, std::FILE* file, int format, const void* fileInfo,
                    rastExportFunc callback);
int rastExportImageWindow(rastImage image, const G_EXTENTS* window, std::FILE* file, int format,
                          const void* fileInfo);
// The whole image as a Group 4 TIFF in strips of rastG4StripRows rows, the strips coded
// side by side on up to `threads` threads (0 or less: one per core). The file is the
// same on any number of threads. 1 on success, 0 on failure (kit error set).
constexpr std::int32_t rastG4StripRows = 256;
int rastExportImageG4Strips(rastImage image, std::FILE* file, int threads);

// Status and warning of the last import or export on the calling thread.
int rastFileStatus();
int rastFileWarning();

// Format number of the format a file name's extension selects when saving (".cg4" 6,
// ".g4" 5, ".g3" 4, ".b4" 33, ".rnl" 3, ".dsi" 13, ".c4" 32, ".img" 25, ".pcx" 20,
// ".rlc" 7, ".mmr" 34, ".cit" 31, anything else TIFF 10).
int rastFormatForFileName(const char* name);

// Number of pages of a TIFF file (0 when it is not one); the stream is left at its start.
int rastTiffPageCount(std::FILE* file);
