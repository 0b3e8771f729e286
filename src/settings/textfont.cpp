/*
 * Builds the start value of the shared text font and sets it again on reset; the face name is
 * copied as CP932 bytes with its terminating zero.
 */
#include "settings/textfont.h"

#include <cstring>

LOGFONT DefaultTextLogFont() {
    LOGFONT lf;
    lf.lfEscapement = 450;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;       // DEFAULT_CHARSET
    lf.lfOutPrecision = 7;  // OUT_TT_ONLY_PRECIS
    // "ＭＳ ゴシック" in CP932
    static const char kFace[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
    std::memcpy(lf.lfFaceName, kFace, sizeof kFace);
    return lf;
}

LOGFONT g_TextLogFont = DefaultTextLogFont();

void ResetTextLogFont() { g_TextLogFont = DefaultTextLogFont(); }
