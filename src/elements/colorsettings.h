#pragma once
// The five running values of the colour settings (settings key Colors): colour mode of
// figures 1 and 2 (1 system colour, 0 layer colour), selection colour index, guideline
// colour index and the work-window background scheme (1 black background). Plain data
// so the settings store can fill it without linking the element library.

inline constexpr int kColorSettingsCount = 5;
inline constexpr int kColorSettingsDefaults[kColorSettingsCount] = {0, 0, 4, 12, 0};
inline int g_nColorSettings[kColorSettingsCount] = {0, 0, 4, 12, 0};

inline void ResetColorSettings() {
    for (int i = 0; i < kColorSettingsCount; ++i) g_nColorSettings[i] = kColorSettingsDefaults[i];
}
