#pragma once
// The drawing tables (held by the application's settings: the colour, line-width and
// line-type tables and the line-style map), the pen cache that keeps pen creation to real
// changes, and the rubber-band drawing routines.
#include <cmath>

#include "platform/dc.h"
#include "platform/types.h"
#include "settings/appsettings.h"

// The scheme in the fifth field of a "Colors" value ("%d,%d,%d,%d,%d"); 0 unless all
// five fields parse.
int ParseColorScheme(const char* colorsValue);
// Start-up: builds the colour table given for the scheme that the key Colors of section
// [VarnelquistSettings] of the settings file names (read straight from the file, at
// most 50 characters). A missing file or key gives the white-background scheme.
void InitColorTable(CColorTable& table, const char* settingsIniPath);

// ---- pen cache -------------------------------------------------------------------------
// The style, width and colour of the pen last made for a paint, so that elements make a
// new pen only on a real change. Each paint (the document's, a preview, an export
// rendering) starts one of its own with a CDrawPenScope; two paints on two threads never
// share one.

struct CDrawPenCache {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

// Starts a paint's pen cache at the given pen and binds it to the calling thread while
// the scope lives; the cache bound before comes back at its end. Scopes nest.
class CDrawPenScope {
public:
    CDrawPenScope(int style, int width, COLORREF color);
    ~CDrawPenScope();
    CDrawPenScope(const CDrawPenScope&) = delete;
    CDrawPenScope& operator=(const CDrawPenScope&) = delete;

private:
    CDrawPenCache m_cache;
    CDrawPenCache* m_previous;
};

// The cache of the paint running on the calling thread; outside any paint, one of the
// thread's own.
CDrawPenCache& DrawPen();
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
