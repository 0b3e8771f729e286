/*
 * Sets four LOGFONT fields in place; face, height and style stay.
 */
#include "dialogs/fontdlg.h"

void CDlgFont::Normalize(LOGFONT* font) {
    font->lfOutPrecision = 0;
    font->lfClipPrecision = 0;
    font->lfQuality = 1;  // draft
    font->lfPitchAndFamily = 1;
}
