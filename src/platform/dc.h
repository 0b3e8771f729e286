#pragma once
// CDC: the device context every drawer paints through, with the GDI calls the drawing
// code uses (pens, brushes, fonts, raster operations, lines, polygons, arcs, text,
// clipping, saved states and the device kind). The class keeps the whole drawing state
// itself; a backend (the QPainter one in platform/qt, the recorder in dc_record.h)
// only turns primitives into pixels or log entries.
//
// Pens, brushes and fonts are plain values: selecting one copies it into the context
// and hands back the one it replaces, so there are no handles to leak or delete.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// ---- colours -------------------------------------------------------------------------
using COLORREF = DWORD;  // 0x00bbggrr
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// ---- integer geometry ------------------------------------------------------------------
struct POINT {
    LONG x = 0;
    LONG y = 0;
    bool operator==(const POINT&) const = default;
};
struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
    bool operator==(const SIZE&) const = default;
};
// Right and bottom are exclusive, as in GDI.
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    bool operator==(const RECT&) const = default;
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};
// Intersection; an empty result is (0, 0, 0, 0).
RECT IntersectRects(const RECT& a, const RECT& b);

// ---- GDI constants -----------------------------------------------------------------------
enum : int {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6
};
enum : int {
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16
};
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : UINT {
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
    TA_HMASK = 6,
    TA_VMASK = 24
};
enum : int { ALTERNATE = 1, WINDING = 2 };
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
enum : int { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
// GetDeviceCaps indexes and the TECHNOLOGY values.
enum : int {
    TECHNOLOGY = 2,
    HORZSIZE = 4,  // millimetres
    VERTSIZE = 6,  // millimetres
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    PHYSICALOFFSETX = 112,
    PHYSICALOFFSETY = 113
};
enum : int { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2, DT_METAFILE = 5 };
enum : int { BS_SOLID = 0, BS_NULL = 1 };
enum : int {
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    SYSTEM_FIXED_FONT = 16
};
enum : int { FW_NORMAL = 400, FW_BOLD = 700 };
enum : BYTE { SHIFTJIS_CHARSET = 128, ANSI_CHARSET = 0 };

// ---- drawing objects -----------------------------------------------------------------------
struct CPen {
    int style = PS_SOLID;
    int width = 0;  // device pixels; 0 and 1 are both one pixel wide
    COLORREF color = 0;
    CPen() = default;
    CPen(int s, int w, COLORREF c) : style(s), width(w), color(c) {}
    bool operator==(const CPen&) const = default;
};

struct CBrush {
    int style = BS_SOLID;
    COLORREF color = 0;
    CBrush() = default;
    explicit CBrush(COLORREF c) : style(BS_SOLID), color(c) {}
    static CBrush Null() {
        CBrush b;
        b.style = BS_NULL;
        return b;
    }
    bool operator==(const CBrush&) const = default;
};

// The 60-byte font record of the stored files: height (negative: character height,
// positive: cell height), average width (0: natural), escapement and orientation in
// tenths of a degree counter-clockwise, weight, and a face in CP932 bytes.
struct LOGFONT {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
    bool operator==(const LOGFONT&) const = default;
};
static_assert(sizeof(LOGFONT) == 60, "LOGFONT is stored as 60 bytes");

// The face of SYSTEM_FIXED_FONT.
LOGFONT SystemFixedFont();

// A clip region in device pixels: polygons combined by exclusive-or (their edges under
// the alternate rule), optionally cut down to a rectangle. This is the subset of region
// arithmetic the drawing needs: polygon regions, their XOR, and the AND with a box.
class CRgn {
public:
    BOOL CreatePolygonRgn(const POINT* pts, int count, int fillMode);
    BOOL CreateRectRgn(LONG l, LONG t, LONG r, LONG b);
    // RGN_XOR of two polygon regions, RGN_AND with a rectangle region, RGN_COPY.
    // Returns the region kind, or RGN_ERROR for a combination this class cannot make.
    int CombineRgn(const CRgn& a, const CRgn& b, int mode);
    BOOL IsValid() const { return m_valid; }
    void DeleteObject() { *this = CRgn(); }
    // Bounding box of what the region covers; the region kind is returned.
    int GetRgnBox(RECT* out) const;
    BOOL PtInRegion(LONG x, LONG y) const;

    const std::vector<std::vector<POINT>>& Polygons() const { return m_polys; }
    const std::optional<RECT>& Box() const { return m_box; }

private:
    bool m_valid = false;
    std::vector<std::vector<POINT>> m_polys;  // empty with a box: the box alone
    std::optional<RECT> m_box;
};

// ---- text for devices without a font engine ---------------------------------------------
// The memory bitmaps below the user interface measure and draw text through this engine
// when one is installed (the Qt layer installs its own); without one they measure with
// fixed metrics and draw no glyphs.
class CTextEngine {
public:
    virtual ~CTextEngine() = default;
    // Advance and cell height of the text in the font.
    virtual SIZE Extent(const LOGFONT& font, const CString& text) = 0;
    // The device pixels a text covers, drawn at device (x, y) with the font, its
    // escapement and the alignment, as spans of rows: left, top = row, right exclusive,
    // bottom = row + 1.
    virtual void Render(const LOGFONT& font, UINT align, LONG x, LONG y, const CString& text,
                        std::vector<RECT>* spans) = 0;
};
// The engine is the caller's; nullptr removes it. Returns the one it replaces.
CTextEngine* SetTextEngine(CTextEngine* engine);
CTextEngine* GetTextEngine();

// ---- the device context ------------------------------------------------------------------
class CDC {
public:
    // Everything SaveDC keeps.
    struct State {
        CPen pen;
        CBrush brush;
        LOGFONT font;
        int rop2 = R2_COPYPEN;
        int bkMode = OPAQUE;
        COLORREF bkColor = RGB(255, 255, 255);
        COLORREF textColor = RGB(0, 0, 0);
        UINT textAlign = TA_LEFT | TA_TOP;
        int polyFillMode = ALTERNATE;
        POINT cur;
        bool hasClip = false;
        CRgn clip;  // valid only with hasClip
    };

    // Device description: size in pixels, kind, depth, resolution, printing, and the
    // mapping of logical to device pixels: device = logical * viewportExt / windowExt +
    // viewportOrg. A scrolled view sets the viewport origin to minus its scroll position.
    struct Device {
        int width = 0;
        int height = 0;
        int technology = DT_RASDISPLAY;
        int bitsPerPixel = 32;
        int dpiX = 96;
        int dpiY = 96;
        bool printing = false;
        // Print preview: the output goes to the screen while the attributes are those of the
        // printer; points then scale by viewport over window extent plus the viewport origin.
        bool preview = false;
        // A printer's printable area in whole millimetres (0: from size and resolution)
        // and its offset from the paper's corner in device pixels.
        int sizeMmX = 0;
        int sizeMmY = 0;
        POINT physicalOffset;
        POINT viewportOrg;
        SIZE viewportExt{1, 1};
        SIZE windowExt{1, 1};
    };

    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    const Device& GetDevice() const { return m_dev; }
    // Describes a printer's page: printable size in mm and offset from the paper corner.
    void SetPrintableArea(int sizeMmX, int sizeMmY, POINT physicalOffset) {
        m_dev.sizeMmX = sizeMmX;
        m_dev.sizeMmY = sizeMmY;
        m_dev.physicalOffset = physicalOffset;
    }
    int GetDeviceCaps(int index) const;
    BOOL IsPrinting() const { return m_dev.printing; }
    BOOL IsPreview() const { return m_dev.preview; }
    POINT GetViewportOrg() const { return m_dev.viewportOrg; }
    SIZE GetViewportExt() const { return m_dev.viewportExt; }
    SIZE GetWindowExt() const { return m_dev.windowExt; }
    virtual POINT SetViewportOrg(LONG x, LONG y);
    // Extents of zero are refused.
    virtual BOOL SetExtents(SIZE windowExt, SIZE viewportExt);
    POINT LPtoDP(POINT p) const;
    POINT DPtoLP(POINT p) const;

    // Objects and attributes; each returns what it replaces.
    virtual CPen SelectPen(const CPen& pen);
    virtual CBrush SelectBrush(const CBrush& brush);
    virtual LOGFONT SelectFont(const LOGFONT& font);
    // BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN or SYSTEM_FIXED_FONT.
    virtual void SelectStockObject(int id);
    virtual int SetROP2(int rop);
    virtual int SetBkMode(int mode);
    virtual COLORREF SetBkColor(COLORREF c);
    virtual COLORREF SetTextColor(COLORREF c);
    virtual UINT SetTextAlign(UINT align);
    virtual int SetPolyFillMode(int mode);

    const CPen& GetCurrentPen() const { return m_st.pen; }
    const CBrush& GetCurrentBrush() const { return m_st.brush; }
    const LOGFONT& GetCurrentFont() const { return m_st.font; }
    int GetROP2() const { return m_st.rop2; }
    int GetBkMode() const { return m_st.bkMode; }
    COLORREF GetBkColor() const { return m_st.bkColor; }
    COLORREF GetTextColor() const { return m_st.textColor; }
    UINT GetTextAlign() const { return m_st.textAlign; }
    int GetPolyFillMode() const { return m_st.polyFillMode; }
    POINT GetCurrentPosition() const { return m_st.cur; }

    // Lines: LineTo strokes from the current position and leaves out its last pixel.
    virtual POINT MoveTo(LONG x, LONG y);
    POINT MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    virtual BOOL LineTo(LONG x, LONG y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    virtual BOOL Polyline(const POINT* pts, int count);
    // Outline with the pen, inside with the brush under the fill mode.
    virtual BOOL Polygon(const POINT* pts, int count);
    // Outline and inside of (l, t)-(r, b), right and bottom excluded.
    virtual BOOL Rectangle(LONG l, LONG t, LONG r, LONG b);
    // The arc of the ellipse inscribed in the box, counter-clockwise on the screen from
    // where the ray from the centre through the start point meets it to where the ray
    // through the end point does; equal rays give the whole ellipse.
    virtual BOOL Arc(const RECT& box, POINT start, POINT end);
    // Fills with the brush, whatever the raster operation.
    virtual void FillRect(const RECT& rc, const CBrush& brush);
    void FillSolidRect(const RECT& rc, COLORREF c) { FillRect(rc, CBrush(c)); }

    // Text in CP932 bytes with the selected font, its escapement, the text colour and the
    // alignment; the raster operation does not apply to text.
    virtual BOOL TextOut(LONG x, LONG y, const CString& text);
    // Advance width and cell height of the text in the selected font.
    virtual SIZE GetTextExtent(const CString& text) = 0;

    // Clipping. Regions are in device pixels, a null one removes the clip; the rectangle
    // of IntersectClipRect and the clip box are logical. Results are region kinds.
    virtual int SelectClipRgn(const CRgn* rgn, int mode = RGN_COPY);
    virtual int IntersectClipRect(LONG l, LONG t, LONG r, LONG b);
    int GetClipBox(RECT* out) const;

    // Saved states: SaveDC returns a level (>= 1), RestoreDC(level) or RestoreDC(-1).
    virtual int SaveDC();
    virtual BOOL RestoreDC(int level);

    // Pixels of a rectangle as COLORREF values, rows top-down; FALSE when the device
    // cannot be read back.
    virtual BOOL ReadPixels(const RECT& /*rc*/, std::vector<COLORREF>& /*out*/) const {
        return FALSE;
    }

protected:
    // Backends implement the primitives from the current state.
    virtual void DoLine(POINT a, POINT b) = 0;
    virtual void DoPolyline(const POINT* pts, int count) = 0;
    virtual void DoPolygon(const POINT* pts, int count) = 0;
    virtual void DoRectangle(const RECT& rc) = 0;
    virtual void DoArc(const RECT& box, POINT start, POINT end) = 0;
    virtual void DoFillRect(const RECT& rc, const CBrush& brush) = 0;
    virtual void DoTextOut(LONG x, LONG y, const CString& text) = 0;
    // Called after any change of the clip (selection, intersection, restore).
    virtual void OnClipChanged() {}
    // Called after RestoreDC put back a whole state.
    virtual void OnStateRestored() {}
    // Called after the viewport origin or the extents changed.
    virtual void OnMappingChanged() {}

    State m_st;
    Device m_dev;

private:
    std::vector<State> m_saved;
};
