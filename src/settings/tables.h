#pragma once
// The drawing tables the settings hold: element colours, the sixteen line-width classes,
// the dash values of the five line types and the map from line type to pen style. Plain
// values, so the settings can hold and copy them below the element library.
#include "platform/dc.h"
#include "platform/types.h"

// ---- colours ---------------------------------------------------------------------------

class CColorTable {
public:
    static constexpr int kCount = 26;

    COLORREF m_Colors[kCount] = {};
    COLORREF m_DottedColor = RGB(255, 0, 0);
    COLORREF m_Background = RGB(255, 255, 255);
    int m_nEraseColor = 14;
    int m_nLayerColor = 0;  // first layer's colour; selection colour of raster-mode prints
    int m_nSelectColor = 4;
    int m_nDefaultColor = 10;
    CPen m_Pens[kCount];
    CPen m_DottedPen{PS_DOT, 0, RGB(255, 0, 0)};
    CBrush m_BackgroundBrush{RGB(255, 255, 255)};
    int m_nGuideColor = 12;
    int m_nScheme = 0;  // 0 white background, 1 black background

    CColorTable() { Build(0); }

    // Fills colours, pens and brush for a scheme (0, or anything else for the dark one)
    // and puts every index back to its start value.
    void Build(int scheme) {
        static constexpr COLORREF kLight[kCount] = {
            RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 0, 0),     RGB(255, 0, 0),
            RGB(0, 255, 0),     RGB(0, 255, 0),     RGB(0, 0, 255),     RGB(0, 0, 255),
            RGB(255, 255, 0),   RGB(255, 255, 0),   RGB(255, 0, 255),   RGB(255, 0, 255),
            RGB(0, 255, 255),   RGB(0, 255, 255),   RGB(255, 255, 255), RGB(255, 255, 255),
            RGB(128, 128, 128), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 204, 204),
            RGB(204, 255, 204), RGB(204, 236, 255), RGB(255, 255, 204), RGB(255, 204, 255),
            RGB(204, 255, 255), RGB(192, 192, 192)};
        static constexpr COLORREF kDark[kCount] = {
            RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 0, 0),     RGB(255, 0, 0),
            RGB(0, 255, 0),     RGB(0, 255, 0),     RGB(0, 0, 255),     RGB(0, 0, 255),
            RGB(255, 255, 0),   RGB(255, 255, 0),   RGB(255, 0, 255),   RGB(255, 0, 255),
            RGB(0, 255, 255),   RGB(0, 255, 255),   RGB(0, 0, 0),       RGB(0, 0, 0),
            RGB(128, 128, 128), RGB(128, 128, 128), RGB(128, 128, 128), RGB(168, 0, 33),
            RGB(0, 128, 0),     RGB(0, 51, 102),    RGB(191, 191, 0),   RGB(102, 0, 102),
            RGB(0, 153, 153),   RGB(80, 80, 80)};
        m_nScheme = scheme == 0 ? 0 : 1;
        const COLORREF* src = m_nScheme == 0 ? kLight : kDark;
        for (int i = 0; i < kCount; ++i) {
            m_Colors[i] = src[i];
            m_Pens[i] = CPen(PS_SOLID, 1, src[i]);
        }
        m_DottedColor = RGB(255, 0, 0);
        m_Background = m_nScheme == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0);
        m_nEraseColor = 14;
        m_nLayerColor = 0;
        m_nSelectColor = 4;
        m_nDefaultColor = 10;
        m_nGuideColor = 12;
        m_DottedPen = CPen(PS_DOT, 0, m_DottedColor);
        m_BackgroundBrush = CBrush(m_Background);
    }

    // Colour of an index. Indexes come from files, so one outside the table gives the
    // colour of index 0 rather than reading past it.
    COLORREF GetColor(int index) const {
        return IsValidIndex(index) ? m_Colors[index] : m_Colors[0];
    }
    const CPen& GetPen(int index) const { return IsValidIndex(index) ? m_Pens[index] : m_Pens[0]; }
    static bool IsValidIndex(int index) { return index >= 0 && index < kCount; }
};

// ---- line widths -----------------------------------------------------------------------

struct CLineWidthTable {
    static constexpr int kClasses = 16;

    int m_nCount = kClasses;
    double m_Widths[kClasses] = {0.15, 0.3, 0.5, 0.75, 1.0, 1.5, 2.0, 2.5,
                                 3.0,  3.5, 4.0, 4.5,  5.0, 6.0, 7.0, 8.0};
    double m_Limits[kClasses - 1] = {0.225, 0.4,  0.625, 0.875, 1.25, 1.75, 2.25, 2.75,
                                     3.25,  3.75, 4.25,  4.75,  5.5,  6.5,  7.5};
    double m_dMax = 20.0;

    // The first class whose limit lies above the width; 15 past the last limit.
    int Classify(double width) const {
        for (int i = 0; i < kClasses - 1; ++i)
            if (width < m_Limits[i]) return i;
        return kClasses - 1;
    }
    // Width of a class in millimetres. Classes come from files; one outside 0..15 is
    // taken as the nearest end class instead of reading past the table.
    double GetWidth(int cls) const {
        return m_Widths[cls < 0 ? 0 : cls >= kClasses ? kClasses - 1 : cls];
    }

    bool operator==(const CLineWidthTable& o) const {
        if (m_nCount != o.m_nCount || m_dMax != o.m_dMax) return false;
        for (int i = 0; i < kClasses; ++i)
            if (m_Widths[i] != o.m_Widths[i]) return false;
        for (int i = 0; i < kClasses - 1; ++i)
            if (m_Limits[i] != o.m_Limits[i]) return false;
        return true;
    }
    bool operator!=(const CLineWidthTable& o) const { return !(*this == o); }
};

// ---- line types ------------------------------------------------------------------------

struct CLineTypeTable {
    static constexpr int kTypes = 5;
    static constexpr int kValues = 6;

    double m_Pitch[kTypes][kValues] = {
        {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, {5.0, 2.0, 1.0, 1.0, 1.0, 1.0},
        {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, {4.0, 1.0, 1.0, 1.0, 1.0, 1.0},
        {4.0, 1.0, 1.0, 1.0, 1.0, 1.0},
    };

    bool operator==(const CLineTypeTable& o) const {
        for (int t = 0; t < kTypes; ++t)
            for (int v = 0; v < kValues; ++v)
                if (m_Pitch[t][v] != o.m_Pitch[t][v]) return false;
        return true;
    }
    bool operator!=(const CLineTypeTable& o) const { return !(*this == o); }
};

// ---- line type to pen style --------------------------------------------------------------

struct CLineStyleMap {
    int m_nCount = 5;
    int m_TypeToIndex[5] = {0, 1, 2, 3, 4};
    int m_IndexToPenStyle[5] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};

    // Pen style of a line type; a type outside 0..4 (from a damaged file) is solid.
    int PenStyle(int lineType) const {
        if (lineType < 0 || lineType >= 5) return PS_SOLID;
        int idx = m_TypeToIndex[lineType];
        if (idx < 0 || idx >= 5) return PS_SOLID;
        return m_IndexToPenStyle[idx];
    }
};

// ---- colour settings ----------------------------------------------------------------------
// The five running values of the colour settings (settings key Colors): colour mode of
// figures 1 and 2 (1 system colour, 0 layer colour), selection colour index, guideline
// colour index and the work-window background scheme (1 black background).

inline constexpr int kColorSettingsCount = 5;
inline constexpr int kColorSettingsDefaults[kColorSettingsCount] = {0, 0, 4, 12, 0};
