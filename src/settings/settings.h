#pragma once
// The settings store: where the settings files are, the two primitives that read and
// write one key of the settings INI, one loader and one saver per group of keys, and
// the one settings value they fill.
//
// Stored forms: every real number is written as trunc(value * 1000) and read back
// divided by 1000; lists are comma-separated without blanks. A missing, empty or
// malformed key gives the defaults, silently.
#include <string>
#include <utility>
#include <vector>

#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/dc.h"
#include "platform/types.h"
#include "settings/appsettings.h"
#include "settings/units.h"

// ---- folders and files -------------------------------------------------------------------

// The install's data folder, which stands in for the program folder: it provides the
// "default.cnv", the initial "ZOZOVEZI.INI" and "vdxffnt.ini". Taken, in this order,
// from SetProgramFolder, the environment variable VARNELQUIST_DATA_DIR, or the folder
// of the executable. Always ends with '/'.
void SetProgramFolder(const char* folder);
const std::string& GetProgramFolder();

// Forms the paths (settings folder $XDG_CONFIG_HOME/varnelquist/, else
// ~/.config/varnelquist/, created when missing), puts the initial files in place, then
// loads the paper settings, the font face file and the point mode into the settings given.
void InitSettingsPaths(CAppSettings& cfg);
// The per-user settings folder with a trailing '/'.
const std::string& GetSettingsFolder();
// settings folder + "ZOZOVEZI.INI".
const std::string& GetSettingsIniPath();
// The conversion-parameter file is m_strParamFileName of the settings (settings folder +
// "default.cnv" unless ParamFileName names another).

// Value of a key of the settings INI, at most 254 bytes; empty when missing.
CString SettingsRead(const char* section, const char* key);
// Writes a key; key NULL deletes the section, value NULL deletes the key.
BOOL SettingsWrite(const char* section, const char* key, const char* value);

// Replaces a whole section with the keys given, in order, in one replacement of the file.
BOOL SettingsReplaceSection(const char* section,
                            const std::vector<std::pair<std::string, std::string>>& keys);

// The writes of one saver: while it is open, a failed SettingsWrite is remembered, and
// Done tells the user once (message kMsgCannotSave) and gives FALSE. The settings file stays as it
// was before the failed write.
class CSettingsSaver {
public:
    CSettingsSaver();
    ~CSettingsSaver();
    CSettingsSaver(const CSettingsSaver&) = delete;
    CSettingsSaver& operator=(const CSettingsSaver&) = delete;
    BOOL Done();

private:
    friend BOOL SettingsWrite(const char*, const char*, const char*);
    friend BOOL SettingsReplaceSection(const char*,
                                       const std::vector<std::pair<std::string, std::string>>&);
    static CSettingsSaver* s_open;
    CSettingsSaver* m_outer;
    bool m_ok = true;
};

// ---- the settings --------------------------------------------------------------------------
// Each loader fills its group of the settings value it is handed, and each saver stores
// that group of the value it is handed: the application hands its own record, a test a
// value of its own. LoadColors also puts the selection and guideline indexes into the
// value's colour table.

// An angle increment of the point mode is usable when 0 < degrees <= 360.
inline bool IsValidAngleIncrement(double deg) { return deg > 0.0 && deg <= 360.0; }

// ---- loaders and savers -----------------------------------------------------------------

BOOL LoadWindowPos(CWindowPlacement* out);
BOOL SaveWindowPos(const CWindowPlacement& wp);
void LoadFontSetting(const CAppSettings& cfg, char* buf, int size);
BOOL SaveFontSetting(const char* face);
void LoadLineWidthSettings(CAppSettings& cfg);
BOOL SaveLineWidthSettings(const CAppSettings& cfg);
// Row n of the line-type table when its key is missing or malformed, in thousandths.
void DefaultLinePitch(int row, int out[6]);
void LoadDimensionStyle(CAppSettings& cfg);
BOOL SaveDimensionStyle(const CAppSettings& cfg);
void LoadHatchStyle(CAppSettings& cfg);
BOOL SaveHatchStyle(const CAppSettings& cfg);
void LoadTextConvertSettings(CAppSettings& cfg);
BOOL SaveTextConvertSettings(const CAppSettings& cfg);
void LoadColors(CAppSettings& cfg);
BOOL SaveColors(const CAppSettings& cfg);
BOOL SaveBackgroundColor(const CAppSettings& cfg);
void LoadDefaultSettings(CAppSettings& cfg);
BOOL SaveDefaultSettings(const CAppSettings& cfg);
void LoadConvertSettings(CAppSettings& cfg);
BOOL SaveConvertSettings(const CAppSettings& cfg);
void LoadParamFileName(CAppSettings& cfg);
void LoadWorkDirectory(CAppSettings& cfg, CString* out);
BOOL SaveWorkDirectory(CAppSettings& cfg, const char* path);
void LoadPointMode(CAppSettings& cfg);
BOOL SavePointMode(const CAppSettings& cfg);
void LoadTextStack(CStringArray& items);
BOOL SaveTextStack(const CStringArray& items);
BOOL LoadDialogPos(POINT* out);
BOOL SaveDialogPos(int x, int y);
void LoadPaperSettings(CAppSettings& cfg);
BOOL SavePaperSettings(const CAppSettings& cfg);
void LoadFontFaceFile(CAppSettings& cfg);
