#pragma once
// The tools' default element snapper: the element list's own snapping, kept apart from
// the tool headers whose snap-result names differ in kind from the list's.
#include "geometry/point.h"
#include "platform/types.h"

class CQvelDoc;
class CVecElement;

int SnapToElementList(CQvelDoc* doc, int mode, const CDPoint& p, CDPoint* out,
                      const BYTE* layerVisible, int showGuides, CVecElement* extra,
                      int searchArea);
