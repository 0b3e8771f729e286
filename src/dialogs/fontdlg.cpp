#include "dialogs/fontdlg.h"

void ResetFixedTextSize() {
    g_bFixedTextSize = 0;
    g_dFixedTextHeight = 3.0;
}

void CDlgFont::Normalize(LOGFONT* font) {
    font->lfOutPrecision = 0;
    font->lfClipPrecision = 0;
    font->lfQuality = 1;  // draft
    font->lfPitchAndFamily = 1;
}
