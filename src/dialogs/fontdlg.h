#pragma once
// The font dialog of the text and dimension dialogs, without its window: which lists it
// offers and what it does to the record it returns. Texts may take one fixed height
// instead of the font's: while that switch is on the dialog offers no size at all.
#include "platform/dc.h"
#include "platform/types.h"
#include "settings/appsettings.h"

// The fixed-text-size switch and height (mm) the text dialogs share are the settings'
// m_bFixedTextSize and m_dFixedTextHeight.

class CDlgFont {
public:
    // Bits of the disable mask.
    static constexpr UINT kNoFace = 1, kNoStyle = 2, kNoSize = 4;

    explicit CDlgFont(const LOGFONT& font) : m_font(font) {}
    // The size label and list show only while texts take the font's own height: the
    // application's switch, which the font form reads when it opens.
    static bool SizeShown() { return AppSettings().m_bFixedTextSize == 0; }
    bool FaceEnabled() const { return (m_nDisable & kNoFace) == 0; }
    bool StyleEnabled() const { return (m_nDisable & kNoStyle) == 0; }
    bool SizeEnabled() const { return (m_nDisable & kNoSize) == 0; }
    // A chosen font as the drawing keeps it: default output and clip precision, draft
    // quality, fixed pitch-and-family 1.
    static void Normalize(LOGFONT* font);

    UINT m_nDisable = 0;
    LOGFONT m_font;
};
