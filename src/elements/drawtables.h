#pragma once
// The global drawing tables: element colours, the sixteen line-width classes, the dash
// values of the five line types and the map from line type to pen style; the pen cache
// that keeps pen creation to real changes; and the rubber-band drawing routines.
//
// The tables are plain data defined in this header (inline globals), so that the
// settings store can fill them without linking the element library.
#include <cmath>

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

inline CColorTable g_ColorTable;

// The scheme in the fifth field of a "Colors" value ("%d,%d,%d,%d,%d"); 0 unless all
// five fields parse.
int ParseColorScheme(const char* colorsValue);
// Start-up: builds the colour table for the scheme that the key Colors of section
// [VarnelquistSettings] of the settings file names (read straight from the file, at
// most 50 characters). A missing file or key gives the white-background scheme.
void InitColorTable(const char* settingsIniPath);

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

inline CLineWidthTable g_LineWidthTable;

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

inline CLineTypeTable g_LineTypeTable;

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

inline CLineStyleMap g_LineStyleMap;

// Puts every drawing table back to its start value (tests, and a fresh start).
inline void ResetDrawTables() {
    g_ColorTable = CColorTable();
    g_LineWidthTable = CLineWidthTable();
    g_LineTypeTable = CLineTypeTable();
    g_LineStyleMap = CLineStyleMap();
}

// ---- pen cache -------------------------------------------------------------------------

struct CDrawPenCache {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

inline CDrawPenCache g_DrawPen;

// Sets the cache (the paint's start, the export rendering) without touching a device.
void ResetDrawPen(int style, int width, COLORREF color);
// The pen the cache describes.
CPen DrawPenFromCache();
// New text colour and pen only when the colour differs from the cached one.
void DrawSetColor(CDC* dc, COLORREF color);
// Pen of a line type and device width; a new pen only when style or width changed.
void DrawSetPenStyle(CDC* dc, int lineType, int width);

// ---- rubber-band drawing ------------------------------------------------------------------
// Each selects the pen, sets the raster operation, draws in device pixels and puts the
// previous pen and raster operation back.

void XorLine(CDC* dc, int x1, int y1, int x2, int y2, int rop2, const CPen& pen);
void XorArc(CDC* dc, const RECT& box, int xs, int ys, int xe, int ye, int rop2, const CPen& pen);
void XorRect(CDC* dc, int x1, int y1, int x2, int y2, int rop2, const CPen& pen);
void XorPolyline(CDC* dc, int count, const POINT* pts, int rop2, const CPen& pen);
void XorEllipticArc(CDC* dc, int cx, int cy, int xs, int ys, int xe, int ye, double a, double b,
                    double rotation, int rop2, const CPen& pen);
void XorRubberLines(CDC* dc, int kind, int n, const POINT* pts, int rop2, const CPen& pen);
void XorCorner(CDC* dc, int mode, const POINT pts[4], int rop2, const CPen& pen);
void DrawAxisMarker(CDC* dc, const POINT pts[21], int rop2, const CPen& pen);
void DrawFilledPolygon(CDC* dc, int count, const POINT* pts, const CPen& pen, const CBrush& brush);
// Selects the font; the replaced one is simply dropped.
void SelectNewFont(CDC* dc, const LOGFONT& font);
