#pragma once
// The program's settings as one value. The application holds one CAppSettings, read and
// written through AppSettings(); the loaders and savers of settings.h fill the value they
// are handed from the settings files and store it back. Engines take what they need from
// a value they are handed rather than from the one instance; a test hands code its own
// value, and where the code still reads the one instance, binds one with a
// CAppSettingsScope.
#include <utility>

#include "platform/cstring.h"
#include "platform/dc.h"
#include "platform/types.h"
#include "settings/cnvparamrecord.h"
#include "settings/ocrparams.h"
#include "settings/tables.h"

struct CWindowPlacement {
    UINT flags = 0;
    UINT showCmd = 0;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
    bool operator==(const CWindowPlacement&) const = default;
};

struct CDimensionStyle {
    int m_nEndMark = 0;
    double m_dEndMarkLength = 5.0;
    double m_dDistance = 2.0;
    double m_dOvershoot = 2.0;
    double m_dMarkerSize = 10.0;
    double m_dArrowAngle = 20.0;
    double m_dSlashAngle = 60.0;
};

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

// The fixed character size of recognised strings, switched and set in "認識文字列": while
// on, every text element the string-by-string recognition makes gets this character
// height. It holds for the program's run and is never stored.
struct COcrFixedCharSize {
    int on = 0;
    double mm = 3.0;
};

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

// The memory an open may plan for the raster images of a document's layers (tile
// tables of every layer's images and undo log), in MB; a file that declares more is
// refused before anything is allocated. The default opens an A0 drawing at 400 dpi with
// 64 layers. Read from "OpenMemoryMB" of the settings section (64 to 1048576).
inline constexpr long long kDefaultOpenMemoryMb = 1024;

inline constexpr int kHatchParamCount = 28;
// The hatch parameters when none are saved, in file order.
inline constexpr double kHatchDefaults[kHatchParamCount] = {45, 10, 45,  135, 10, 10, 45, 3, 10, 0,
                                                            16, 0,  1.6, 1.6, 0,  18, 28, 2, 2,  0,
                                                            18, 28, 2,   2,   45, 3,  10, 50};

// Height 10, weight 400, Shift-JIS, draft quality, fixed pitch and the face
// "ＭＳ ゴシック"; everything else 0.
LOGFONT DefaultDimensionFont();
// Height 0, escapement 450, weight 400, character set 1, output precision 7 and the face
// "ＭＳ ゴシック"; everything else 0.
LOGFONT DefaultTextLogFont();

struct CAppSettings {
    CAppSettings();

    // The conversion-parameter file (settings folder + "default.cnv" unless ParamFileName
    // names another, or the conversion commands point it elsewhere).
    CString m_strParamFileName;
    // The program font face read from "vdxffnt.ini" (32 bytes, zero-terminated here).
    char m_szFontFaceFile[33] = {};

    // Display unit (0 mm, 1 cm, 2 m, 3 inch, 4 pixel) and default resolution (dpi).
    int m_nDisplayUnit = 0;
    double m_dDefaultResolution = 200.0;

    CColorTable m_ColorTable;
    CLineWidthTable m_LineWidthTable;
    CLineTypeTable m_LineTypeTable;
    CLineStyleMap m_LineStyleMap;
    // The Colors key; LoadColors also puts the selection and guideline indexes into the
    // colour table.
    int m_nColorSettings[kColorSettingsCount] = {0, 0, 4, 12, 0};

    // Current line type (0..4) and line-width class (0..15) of the drawing tools.
    int m_nCurLineType = 0;
    int m_nCurLineWidth = 0;

    CDimensionStyle m_DimensionStyle;
    LOGFONT m_DimensionFont = DefaultDimensionFont();
    // The current text font: the face, weight and style new texts take.
    LOGFONT m_TextLogFont = DefaultTextLogFont();
    // The fixed-text-size switch and height (mm) the text dialogs share.
    int m_bFixedTextSize = 0;
    double m_dFixedTextHeight = 3.0;

    double m_HatchParams[kHatchParamCount];
    CTextConvertSettings m_TextConvert;
    COcrFixedCharSize m_OcrFixedCharSize;

    long long m_nOpenMemoryMb = kDefaultOpenMemoryMb;
    int m_nSurveyMode = 1;
    double m_dSpeckleWidth = 5.0;
    double m_dSpeckleHeight = 5.0;
    double m_dLineDeg = 45.0;
    double m_dSelTextMin = 8.0;
    double m_dSelTextMax = 80.0;
    int m_bEdgeVectorize = 0;
    int m_nPlot = 1;
    CString m_strWorkDirectory;
    CConvertSettings m_ConvertSettings;

    // Point mode: on/off, search-area choice, point-kind bits (bit 0 free point, 1 end
    // point, 2 intersection, 3 vertex, 4 point on an element).
    int m_nPointMode = 0;
    int m_nPointSearchArea = 1;
    UINT m_nPointKinds = 15;

    CPaperSettings m_PaperSettings;
    BOOL m_bSettingsLoaded = FALSE;

    // The conversion parameters the output dialogs edit and the writers read.
    tagCnvParam m_CnvParam{};

    // The recognition engine's parameter block and fixed character size, which every
    // recognition engine of the program is handed.
    COcrEngineSettings m_OcrEngine;
};

// The application's settings.
CAppSettings& AppSettings();

// The start values: the defaults above, with the conversion-parameter file in the
// settings folder once InitSettingsPaths has formed it.
CAppSettings DefaultAppSettings();

// Makes the settings given (fresh start values unless given some) the application's for
// its lifetime and puts the previous ones back after: for code that still reads the
// application's record deep down rather than settings it is handed.
class CAppSettingsScope {
public:
    CAppSettingsScope() : CAppSettingsScope(DefaultAppSettings()) {}
    explicit CAppSettingsScope(CAppSettings start) : m_saved(AppSettings()) {
        AppSettings() = std::move(start);
    }
    ~CAppSettingsScope() { AppSettings() = m_saved; }
    CAppSettingsScope(const CAppSettingsScope&) = delete;
    CAppSettingsScope& operator=(const CAppSettingsScope&) = delete;

private:
    CAppSettings m_saved;
};
