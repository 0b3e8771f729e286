#pragma once
// Training of the user's corrections: after a recognised string was corrected, every
// corrected character renames the patterns of the training set that carry the character
// as it was recognised, at the text angle (RasterEdit command 89).
#include "platform/cstring.h"

// 0 when the strings differ in length or in their number of characters, or a training
// call failed; 1 otherwise (also when nothing differs).
int OcrRegisterCorrections(const CString& recognised, const CString& corrected, double angle);
