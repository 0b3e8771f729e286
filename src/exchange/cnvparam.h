#pragma once
// The conversion parameters of every vector output (layer scheme, units, width classes,
// polyline splitting, raster and block output, batch vectorization) and their .cnv
// files: INI text in CP932 with the sections CNVPARAM, CNVSINGLE and CNVMULTI.
#include <cstdint>
#include <functional>

#include "platform/cstring.h"
#include "platform/types.h"
#include "settings/appsettings.h"

// The settings' m_CnvParam (settings/appsettings.h) is the record the output dialogs edit and
// the writers read; all zero at start.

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

// Loads and saves conversion parameters; the current parameter file is m_strParamFileName
// of the settings.
class CCnvParamFile {
public:
    // Load of the settings' current parameter file into their parameters.
    static void LoadDefault(CAppSettings& settings);
    // Keys that are missing (or a missing file) leave some fields unchanged and reset
    // the others to their defaults; nothing is reported.
    static void Load(const char* path, tagCnvParam& params);
    // FALSE when the file could not be written (the callers of the dialogs ignore it).
    static BOOL Save(const char* path, const tagCnvParam& params);
    // Asks for a file; Cancel gives FALSE, an unreadable file message kMsgCannotRead and FALSE;
    // otherwise loads it and makes it the current parameter file.
    static BOOL OpenAndLoad();
    // Asks for a file name and saves there; only a file that was written becomes the
    // current parameter file (a failure is told, message kMsgCannotSave).
    static BOOL SaveAs();
    // The dialogs' extension rule: a file name without an extension gets ".cnv".
    static CString WithCnvExtension(const CString& path);
};
