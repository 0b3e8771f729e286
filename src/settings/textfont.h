#pragma once
// The program's current text font: the face, weight and style new texts take. The text
// dialogs' font button changes it, the text tool writes its height and escapement while it
// previews, and recognised texts start from a copy of it.
#include "platform/dc.h"

extern LOGFONT g_TextLogFont;
// Height 0, escapement 450, weight 400, character set 1, output precision 7 and the face
// "ＭＳ ゴシック"; everything else 0.
LOGFONT DefaultTextLogFont();
// Back to the default (start-up, tests).
void ResetTextLogFont();
