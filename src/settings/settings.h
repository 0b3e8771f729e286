#pragma once
// The settings store: where the settings files are, the two primitives that read and
// write one key of the settings INI, one loader and one saver per group of keys, and
// the process-wide settings they fill.
//
// Stored forms: every real number is written as trunc(value * 1000) and read back
// divided by 1000; lists are comma-separated without blanks. A missing, empty or
// malformed key gives the defaults, silently.
#include <string>

#include "elements/colorsettings.h"
#include "elements/drawtables.h"
#include "platform/arrays.h"
#include "platform/cstring.h"
#include "platform/dc.h"
#include "platform/types.h"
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
// loads the paper settings, the font face file and the point mode.
void InitSettingsPaths();
// The per-user settings folder with a trailing '/'.
const std::string& GetSettingsFolder();
// settings folder + "ZOZOVEZI.INI".
const std::string& GetSettingsIniPath();
// The conversion-parameter file (settings folder + "default.cnv" unless ParamFileName
// names another, or the conversion Parts point it elsewhere).
extern CString g_strParamFileName;

// Value of a key of the settings INI, at most 254 bytes; empty when missing.
CString SettingsRead(const char* section, const char* key);
// Writes a key; key NULL deletes the section, value NULL deletes the key.
BOOL SettingsWrite(const char* section, const char* key, const char* value);

// The writes of one saver: while it is open, a failed SettingsWrite is remembered, and
// Done tells the user once (message 50016) and gives FALSE. The settings file stays as it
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
    static CSettingsSaver* s_open;
    CSettingsSaver* m_outer;
    bool m_ok = true;
};

// ---- process-wide settings --------------------------------------------------------------

struct CWindowPlacement {
    UINT flags = 0;
    UINT showCmd = 0;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
    bool operator==(const CWindowPlacement&) const = default;
};

// The program font face read from "vdxffnt.ini" (32 bytes, zero-terminated here).
extern char g_szFontFaceFile[33];

// Current line type (0..4) and line-width class (0..15) of the drawing tools.
extern int g_nCurLineType;
extern int g_nCurLineWidth;

struct CDimensionStyle {
    int m_nEndMark = 0;
    double m_dEndMarkLength = 5.0;
    double m_dDistance = 2.0;
    double m_dOvershoot = 2.0;
    double m_dMarkerSize = 10.0;
    double m_dArrowAngle = 20.0;
    double m_dSlashAngle = 60.0;
};
extern CDimensionStyle g_DimensionStyle;
extern LOGFONT g_DimensionFont;
LOGFONT DefaultDimensionFont();

// The 28 hatch parameters, in file order.
extern double g_HatchParams[28];

struct CTextConvertSettings {
    int m_bLearn = 1;
    int m_bDelete = 1;
    double m_dAlign = 0.0;
    double m_dSpace = 1.0;
    double m_dMinSize = 0.0;  // millimetres; 8 pixels at the default resolution on load
    double m_dMaxSize = 0.0;  // millimetres; 80 pixels at the default resolution on load
    int m_bConfidenceCheck = 0;
    int m_nConfidence = 90;
};
extern CTextConvertSettings g_TextConvert;

// The colour settings are g_nColorSettings (elements/colorsettings.h); LoadColors also
// puts the selection and guideline indexes into g_ColorTable.

// The memory an open may plan for the raster images of a document's layers (tile
// tables of every layer's images and undo log), in MB; a file that declares more is
// refused before anything is allocated. The default opens an A0 drawing at 400 dpi with
// 64 layers. Read from "OpenMemoryMB" of the settings section (64 to 1048576).
inline constexpr long long kDefaultOpenMemoryMb = 1024;
extern long long g_nOpenMemoryMb;

extern int g_nSurveyMode;
extern double g_dSpeckleWidth;
extern double g_dSpeckleHeight;
extern double g_dLineDeg;
// An angle increment of the point mode is usable when 0 < degrees <= 360.
inline bool IsValidAngleIncrement(double deg) { return deg > 0.0 && deg <= 360.0; }
extern double g_dSelTextMin;
extern double g_dSelTextMax;
extern int g_bEdgeVectorize;
extern int g_nPlot;
extern CString g_strWorkDirectory;

struct CConvertSettings {
    int m_nMode = 0;  // 0 CAD, 1 MAP
    int m_nPrecision = 5;
    double m_dMaxWidth = 5.0;
    int m_bDelete = 1;
    double m_dTilt = 5.0;
    double m_dLength = 10.0;
    int m_bHVCorrect = 0;
    int m_bGap = 1;
};
extern CConvertSettings g_ConvertSettings;

// Point mode: on/off, search-area choice, point-kind bits (bit 0 free point, 1 end
// point, 2 intersection, 3 vertex, 4 point on an element).
extern int g_nPointMode;
extern int g_nPointSearchArea;
extern UINT g_nPointKinds;

struct CPaperSettings {
    int m_nPaper = 4;  // 0..11 a standard size, 12 custom
    int m_nWidth = 297;
    int m_nHeight = 210;
    int m_nOrientation = 1;  // 0 portrait, 1 landscape
    int m_nPrintOffset = 1;
    double m_dMarginLeft = 0.0;
    double m_dMarginTop = 0.0;
    double m_dMarginRight = 0.0;
    double m_dMarginBottom = 0.0;
    bool operator==(const CPaperSettings&) const = default;
};
extern CPaperSettings g_PaperSettings;

extern BOOL g_bSettingsLoaded;

// Puts every setting above, and the drawing tables, back to the start values.
void ResetSettings();

// ---- loaders and savers -----------------------------------------------------------------

BOOL LoadWindowPos(CWindowPlacement* out);
BOOL SaveWindowPos(const CWindowPlacement& wp);
void LoadFontSetting(char* buf, int size);
BOOL SaveFontSetting(const char* face);
void LoadLineWidthSettings();
BOOL SaveLineWidthSettings();
// Row n of the line-type table when its key is missing or malformed, in thousandths.
void DefaultLinePitch(int row, int out[6]);
void LoadDimensionStyle();
BOOL SaveDimensionStyle();
void LoadHatchStyle();
BOOL SaveHatchStyle();
void LoadTextConvertSettings();
BOOL SaveTextConvertSettings();
void LoadColors();
BOOL SaveColors();
BOOL SaveBackgroundColor();
void LoadDefaultSettings();
BOOL SaveDefaultSettings();
void LoadConvertSettings();
BOOL SaveConvertSettings();
void LoadParamFileName();
void LoadWorkDirectory(CString* out);
BOOL SaveWorkDirectory(const char* path);
void LoadPointMode();
BOOL SavePointMode();
void LoadTextStack(CStringArray& items);
BOOL SaveTextStack(const CStringArray& items);
BOOL LoadDialogPos(POINT* out);
BOOL SaveDialogPos(int x, int y);
void LoadPaperSettings();
BOOL SavePaperSettings();
void LoadFontFaceFile();
