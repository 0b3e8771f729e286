#include "settings/appsettings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "settings/settings.h"

namespace {

// The one instance. A namespace-scope object so that the references below are bound
// before any code runs.
CAppSettings s_settings;

// "ＭＳ ゴシック" in CP932, the face of both default fonts.
constexpr char kGothic[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

}  // namespace

CAppSettings::CAppSettings() {
    std::copy(std::begin(kHatchDefaults), std::end(kHatchDefaults), m_HatchParams);
}

CAppSettings& AppSettings() { return s_settings; }

CAppSettings DefaultAppSettings() {
    CAppSettings s;
    const std::string& folder = GetSettingsFolder();
    if (!folder.empty()) s.m_strParamFileName = CString(folder + "default.cnv");
    return s;
}

LOGFONT DefaultDimensionFont() {
    LOGFONT lf;
    lf.lfHeight = 10;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 1;
    std::memcpy(lf.lfFaceName, kGothic, sizeof kGothic);
    return lf;
}

LOGFONT DefaultTextLogFont() {
    LOGFONT lf;
    lf.lfEscapement = 450;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;       // DEFAULT_CHARSET
    lf.lfOutPrecision = 7;  // OUT_TT_ONLY_PRECIS
    std::memcpy(lf.lfFaceName, kGothic, sizeof kGothic);
    return lf;
}

// ---- the long-standing names ------------------------------------------------------------

CColorTable& g_ColorTable = s_settings.m_ColorTable;
CLineWidthTable& g_LineWidthTable = s_settings.m_LineWidthTable;
CLineTypeTable& g_LineTypeTable = s_settings.m_LineTypeTable;
CLineStyleMap& g_LineStyleMap = s_settings.m_LineStyleMap;
int (&g_nColorSettings)[kColorSettingsCount] = s_settings.m_nColorSettings;

int& g_nDisplayUnit = s_settings.m_nDisplayUnit;
double& g_dDefaultResolution = s_settings.m_dDefaultResolution;
LOGFONT& g_TextLogFont = s_settings.m_TextLogFont;
int& g_bFixedTextSize = s_settings.m_bFixedTextSize;
double& g_dFixedTextHeight = s_settings.m_dFixedTextHeight;
tagCnvParam& g_CnvParam = s_settings.m_CnvParam;

CString& g_strParamFileName = s_settings.m_strParamFileName;
char (&g_szFontFaceFile)[33] = s_settings.m_szFontFaceFile;
int& g_nCurLineType = s_settings.m_nCurLineType;
int& g_nCurLineWidth = s_settings.m_nCurLineWidth;
CDimensionStyle& g_DimensionStyle = s_settings.m_DimensionStyle;
LOGFONT& g_DimensionFont = s_settings.m_DimensionFont;
double (&g_HatchParams)[kHatchParamCount] = s_settings.m_HatchParams;
double (&g_HatchStyle)[kHatchParamCount] = s_settings.m_HatchParams;
CTextConvertSettings& g_TextConvert = s_settings.m_TextConvert;
long long& g_nOpenMemoryMb = s_settings.m_nOpenMemoryMb;
int& g_nSurveyMode = s_settings.m_nSurveyMode;
double& g_dSpeckleWidth = s_settings.m_dSpeckleWidth;
double& g_dSpeckleHeight = s_settings.m_dSpeckleHeight;
double& g_dLineDeg = s_settings.m_dLineDeg;
double& g_dSelTextMin = s_settings.m_dSelTextMin;
double& g_dSelTextMax = s_settings.m_dSelTextMax;
int& g_bEdgeVectorize = s_settings.m_bEdgeVectorize;
int& g_nPlot = s_settings.m_nPlot;
CString& g_strWorkDirectory = s_settings.m_strWorkDirectory;
CConvertSettings& g_ConvertSettings = s_settings.m_ConvertSettings;
int& g_nPointMode = s_settings.m_nPointMode;
int& g_nPointSearchArea = s_settings.m_nPointSearchArea;
UINT& g_nPointKinds = s_settings.m_nPointKinds;
CPaperSettings& g_PaperSettings = s_settings.m_PaperSettings;
BOOL& g_bSettingsLoaded = s_settings.m_bSettingsLoaded;
