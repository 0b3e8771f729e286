#pragma once
// Reference-pattern segmentation: a component holding several touching characters is cut
// where its column profile, matched against a sequence of reference patterns by dynamic
// programming, passes from one reference to the next.
#include <string>
#include <vector>

#include "recognition/icr/icr.h"

inline constexpr int kTouchMaxRefs = 50;
inline constexpr int kTouchColumns = 200;
inline constexpr int kTouchRows = 70;

// REDIT_TEXT_TOUCH_INIT: 0 splitting enabled; 1 the reference file cannot be read or
// breaks the limits (no reference, more than 50, an orientation other than 0), which
// leaves the loaded references as they were; 2 no memory. An empty reference path
// releases the references, disables splitting and reports 1.
int icrTouchInit(const char* parameterPath, const char* referencePath);
bool icrTouchEnabled();
// Splits the touching characters of the list in place. 1, or 0 for lack of memory.
int icrSplitTouching(std::vector<IcrCharacter>& characters, int maxSize, int minSize);
// The reference ids in file order (tests).
std::vector<std::string> icrTouchReferenceIds();
