#pragma once
// The conversion parameters of every vector output (layer scheme, units, width classes,
// polyline splitting, raster and block output, batch vectorization) and their .cnv
// files: INI text in CP932 with the sections CNVPARAM, CNVSINGLE and CNVMULTI.
#include <cstdint>
#include <functional>

#include "platform/cstring.h"
#include "platform/types.h"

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

// The one record the output dialogs edit and the writers read; all zero at start.
extern tagCnvParam g_CnvParam;
// Puts g_CnvParam back to all zero (start-up state; used by tests).
void ResetCnvParam();

// Section names of the .cnv file.
inline constexpr const char* kCnvSectionParam = "CNVPARAM";
inline constexpr const char* kCnvSectionSingle = "CNVSINGLE";
inline constexpr const char* kCnvSectionMulti = "CNVMULTI";

// What the open and save dialogs of the parameter files are asked.
struct CCnvFileDialogRequest {
    BOOL save = FALSE;      // TRUE: a save dialog (ask before overwriting)
    CString initialPath;    // the current parameter file
    CString initialFolder;  // the settings folder
    const char* filter = "CNV ﾌｧｲﾙ(*.cnv)|*.cnv||";
};
// Shows the dialog; TRUE with the chosen path on OK, FALSE on Cancel. The GUI installs
// the real dialog, tests a scripted one; without one every dialog is cancelled.
using CnvFileChooser = std::function<BOOL(const CCnvFileDialogRequest&, CString* chosen)>;
CnvFileChooser SetCnvFileChooser(CnvFileChooser chooser);

// Loads and saves g_CnvParam; the current parameter file is g_strParamFileName of the
// settings store.
class CCnvParamFile {
public:
    // Load of the current parameter file.
    static void LoadDefault();
    // Keys that are missing (or a missing file) leave some fields unchanged and reset
    // the others to their defaults; nothing is reported.
    static void Load(const char* path);
    // FALSE when the file could not be written (the callers of the dialogs ignore it).
    static BOOL Save(const char* path);
    // Asks for a file; Cancel gives FALSE, an unreadable file message 50015 and FALSE;
    // otherwise loads it and makes it the current parameter file.
    static BOOL OpenAndLoad();
    // Asks for a file name and saves there; only a file that was written becomes the
    // current parameter file (a failure is told, message 50016).
    static BOOL SaveAs();
    // The dialogs' extension rule: a file name without an extension gets ".cnv".
    static CString WithCnvExtension(const CString& path);
};
