#pragma once
// Step rows that tools of several families show word for word, written once so that the
// same input is asked for in the same words wherever it comes.
#include "tools/framework/operate.h"

inline constexpr CStepRow kRowFirstPoint{"First", {"１点目を指定", "１点目を指定してください。"}};
inline constexpr CStepRow kRowSecondPoint{"Second", {"２点目を指定", "２点目を指定してください。"}};
inline constexpr CStepRow kRowThirdPoint{"Third", {"３点目を指定", "３点目を指定してください。"}};
inline constexpr CStepRow kRowCentre{"Centre", {"中心点を指定", "中心点を指定してください。"}};
inline constexpr CStepRow kRowStartPoint{"Start", {"始点を指定", "始点を指定してください。"}};
inline constexpr CStepRow kRowEndPoint{"End", {"終点を指定", "終点を指定してください。"}};
inline constexpr CStepRow kRowOpeningPoint{"Start", {"開始点を指定", "開始点を指定してください。"}};
inline constexpr CStepRow kRowMoveTarget{"Target",
                                         {"移動先点を指定", "移動先点を指定してください。"}};
