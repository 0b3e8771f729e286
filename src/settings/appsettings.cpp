#include "settings/appsettings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "settings/settings.h"

namespace {

// The application's record: one per process, as the settings files it is read from and
// stored to are one per user.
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
