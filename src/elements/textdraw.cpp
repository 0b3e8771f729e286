// Text display: the stored line breaks, the runs of the markup codes, the drawing and
// the measuring of a text block through the device context's fonts and metrics.
#include <cmath>

#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/elementdraw.h"
#include "elements/fonttable.h"
#include "elements/text.h"

namespace {

constexpr unsigned char kCodeLead = 0xF0;

// Other F0 pairs are not markup and stay in the text as ordinary two-byte characters.
bool IsCode(unsigned char second) {
    switch (second) {
        case 0xC3:
        case 0xC4:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC8:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCC:
        case 0xCD:
            return true;
        default:
            return false;
    }
}

// Raised and lowered exclude each other, as do overline and underline, so setting one clears its
// partner. After F0 C3 and then F0 C4 only the lowered flag remains.
int ApplyCode(int flags, unsigned char code) {
    switch (code) {
        case 0xC5:
            return flags | kRunNewLine;
        case 0xC3:
            return (flags & ~kRunLowered) | kRunRaised;
        case 0xC4:
            return (flags & ~kRunRaised) | kRunLowered;
        case 0xC6:
            return flags | kRunStack;
        case 0xC7:
            return flags & ~(kRunRaised | kRunLowered | kRunStack);
        case 0xCA:
            return (flags & ~kRunUnderline) | kRunOverline;
        case 0xCB:
            return (flags & ~kRunOverline) | kRunUnderline;
        case 0xCD:
            return flags & ~(kRunOverline | kRunUnderline);
        case 0xC8:
            return flags | kRunQuarterRaised;
        case 0xC9:
            return flags & ~kRunQuarterRaised;
        case 0xCC:
            return flags | kRunMarker;
        default:
            return flags;
    }
}

// Both pairs are two bytes long, so the text is rewritten in place and its length does not change.
CString ReplacePairs(const CString& text, char a1, char a2, char b1, char b2) {
    std::string s = text.str();
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == a1 && s[i + 1] == a2) {
            s[i] = b1;
            s[i + 1] = b2;
            // Steps over the second byte of the pair just written, so that it cannot be taken as
            // the start of another match.
            ++i;
        }
    }
    return CString(std::move(s));
}

// The run's characters without the header.
CString RunText(const CString& run) { return run.GetLength() > 2 ? run.Mid(2) : CString(); }

// Selects a font for the life of the object.
class FontScope {
public:
    // Selecting returns the previous font, which the destructor puts back. This also covers the
    // switches between full and small font made inside the scope; the device context must outlive
    // the object.
    FontScope(CDC* dc, const LOGFONT& lf) : m_dc(dc), m_old(dc->SelectFont(lf)) {}
    ~FontScope() { m_dc->SelectFont(m_old); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    CDC* m_dc;
    LOGFONT m_old;
};

LOGFONT SmallFont(LOGFONT lf) {
    lf.lfHeight /= 2;
    return lf;
}

}  // namespace

CString TextToInternal(const CString& text) {
    return ReplacePairs(text, '\r', '\n', static_cast<char>(0xF0), static_cast<char>(0xC5));
}

CString TextFromInternal(const CString& text) {
    return ReplacePairs(text, static_cast<char>(0xF0), static_cast<char>(0xC5), '\r', '\n');
}

int RunFlags(const CString& run) {
    if (run.GetLength() < 2) return 0;
    return static_cast<unsigned char>(run[0]) | (static_cast<unsigned char>(run[1]) << 8);
}

// Markup codes change a running set of flags, and text collects until a code or newline byte ends
// the run. "ab" F0 C3 "2" F0 C7 "c" yields three runs: plain "ab", raised "2" and plain "c".
int SplitTextSegments(const CString& text, CStringArray* runs) {
    if (!runs) return 0;
    runs->RemoveAll();
    const std::string& s = text.str();
    // The two bits set here belong to no run flag and are not cleared below, so neither header
    // byte is ever zero.
    int flags = 0x0101, lines = 0;
    std::string run;
    bool newline = false;
    auto endRun = [&]() {
        if (!run.empty()) {
            std::string withHeader;
            withHeader += static_cast<char>(flags & 0xFF);
            withHeader += static_cast<char>((flags >> 8) & 0xFF);
            withHeader += run;
            runs->Add(CString(std::move(withHeader)));
            // New line and marker apply to one run only. When no characters were collected this is
            // skipped, so the flags wait for the next run that has some.
            flags &= ~(kRunNewLine | kRunMarker);
        }
        // A newline byte also ends stacking, raising, lowering and lining, while the quarter raise
        // carries on into the next line.
        if (newline) {
            flags &= ~(kRunStack | kRunRaised | kRunLowered | kRunOverline | kRunUnderline);
            flags |= kRunNewLine;
        }
        newline = false;
        run.clear();
    };
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // This test must come before the lead byte test, because F0 is itself a CP932 lead byte
        // and the codes would otherwise be collected as text.
        if (c == kCodeLead && i + 1 < s.size() && IsCode(static_cast<unsigned char>(s[i + 1]))) {
            // The pending run is closed before the code is applied, so that its header carries the
            // flags in force when its characters were read.
            if (!run.empty()) endRun();
            const unsigned char code = static_cast<unsigned char>(s[i + 1]);
            flags = ApplyCode(flags, code);
            if (code == 0xC5) ++lines;
            ++i;
        } else if (IsCp932LeadByte(c) && i + 1 < s.size()) {
            run += s[i];
            run += s[i + 1];
            ++i;
        } else if (c == '\n') {
            ++lines;
            newline = true;
            endRun();
        } else if (c != '\r') {
            run += s[i];
        }
    }
    endRun();
    return runs->GetSize() > 0 ? lines + 1 : 0;
}

namespace {

// The font a text is drawn and measured in. A text whose font index has no record in the
// table (a file that carried no font part) is drawn in the default face, but at its own
// height and along its own direction, as the writer stores such a text: the table's fixed
// default alone would turn it to 45 degrees at the device's default size.
LOGFONT TextLogFont(int font, int height, const CDPoint& dir) {
    LOGFONT lf;
    if (font >= 0 && font < g_FontTable.GetCount()) {
        g_FontTable.MakeLogFont(font, height, dir.x, dir.y, &lf);
        return lf;
    }
    // Built on first use and then kept for the rest of the program, so later texts without a font
    // record share one table.
    static const CFontTable* const fallback = [] {
        auto* t = new CFontTable;
        t->AddFont(CFontTable::DefaultLogFont());
        return t;
    }();
    fallback->MakeLogFont(0, height, dir.x, dir.y, &lf);
    return lf;
}

}  // namespace

POINT OffsetAlong(int x, int y, const CDPoint& v, double k) {
    return POINT{static_cast<LONG>(x + v.x * k + 0.5), static_cast<LONG>(y + v.y * k + 0.5)};
}

void DrawTextBlock(CDC* dc, const CString& text, int x, int y, const CDPoint& dir, int font,
                   int height) {
    if (!dc) return;
    CStringArray runs;
    const int lines = SplitTextSegments(text, &runs);
    if (lines == 0) return;
    const LOGFONT lf = TextLogFont(font, height, dir);
    FontScope scope(dc, lf);
    const double len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    // A direction without length falls back to +x. The normal n points toward the following lines:
    // for u = (1, 0) it is (0, 1), which is downward where device y grows downward.
    const CDPoint u = len > 0.0 ? CDPoint(dir.x / len, dir.y / len) : CDPoint(1.0, 0.0);
    const CDPoint n(-u.y, u.x);
    const UINT oldAlign = dc->SetTextAlign(TA_BOTTOM);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const LOGFONT small = SmallFont(lf);

    // The caller gives the base point of the last line, so the first lies lines - 1 heights back.
    // Three lines of height 20 at (100, 200) along +x start at y = 160, 180 and 200.
    const POINT s = OffsetAlong(x, y, n, -static_cast<double>(height) * (lines - 1));
    int line = 0;
    POINT c = s, v = s;
    for (int r = 0; r < runs.GetSize(); ++r) {
        const CString& run = runs.GetAt(r);
        const int flags = RunFlags(run);
        const CString chars = RunText(run);
        if (flags & kRunNewLine) {
            ++line;
            // Each line is placed from the first line's base point and not from the previous line,
            // so rounding does not build up. Resetting v as well keeps a stacked run from reaching
            // back to the line above.
            c = v = OffsetAlong(s.x, s.y, n, static_cast<double>(height) * line);
        }
        // A stacked run starts where the previous run started, which puts a lowered run directly
        // beneath a raised one.
        if (flags & kRunStack) c = v;
        SIZE ext{};
        if (flags & (kRunQuarterRaised | kRunRaised | kRunLowered)) {
            dc->SelectFont(small);
            ext = dc->GetTextExtent(chars);
            POINT at = c;
            // A raised run moves up by half the height and a quarter-raised one by a quarter; at
            // height 20 that is 10 and 5. Raised takes precedence, and a lowered run stays on the
            // base line even when the quarter flag is set.
            if (flags & kRunRaised)
                at = OffsetAlong(c.x, c.y, n, -static_cast<double>(height / 2));
            else if (!(flags & kRunLowered))
                at = OffsetAlong(c.x, c.y, n, -static_cast<double>(height / 4));
            dc->TextOut(at.x, at.y, chars);
            dc->SelectFont(lf);
        } else {
            ext = dc->GetTextExtent(chars);
            dc->TextOut(c.x, c.y, chars);
        }
        // The lines follow the unshifted base point c, so the underline of a raised run still lies
        // on the base line. They are drawn with MoveTo and LineTo along u and so follow the
        // direction of slanted text.
        if (flags & (kRunOverline | kRunUnderline)) {
            const CPen old = dc->SelectPen(CPen(PS_SOLID, 1, dc->GetTextColor()));
            const POINT e = OffsetAlong(c.x, c.y, u, ext.cx);
            if (flags & kRunOverline) {
                dc->MoveTo(OffsetAlong(c.x, c.y, n, -ext.cy));
                dc->LineTo(OffsetAlong(e.x, e.y, n, -ext.cy));
            } else {
                dc->MoveTo(c);
                dc->LineTo(e);
            }
            dc->SelectPen(old);
        }
        // v must take the old c before c advances, since it marks the start of this run for a
        // stacked one after it.
        v = c;
        c = OffsetAlong(c.x, c.y, u, ext.cx);
    }
    // Background mode and alignment are put back by hand, so a return added between setting them
    // and this point would have to restore them too; the font is restored by the scope.
    dc->SetBkMode(oldMode);
    dc->SetTextAlign(oldAlign);
}

// Follows the pen rules of DrawTextBlock in one dimension: x is the pen, saved the start of the
// previous run, and width the furthest pen position over all lines.
int CVecText::MeasureText(CDC* dc, int height, int size[2]) const {
    if (size) size[0] = size[1] = 0;
    if (!dc) return 0;
    CStringArray runs;
    if (SplitTextSegments(m_strText, &runs) == 0) return 0;
    const LOGFONT lf = TextLogFont(m_nFont, height, m_ptDir);
    FontScope scope(dc, lf);
    const LOGFONT small = SmallFont(lf);
    const int pitch = dc->GetTextExtent(CString("WW")).cy;
    int x = 0, saved = 0, width = 0, newLines = 0;
    for (int r = 0; r < runs.GetSize(); ++r) {
        const CString& run = runs.GetAt(r);
        const int flags = RunFlags(run);
        if (flags & kRunNewLine) {
            ++newLines;
            x = saved = 0;
        }
        // Going back to saved makes stacked runs share their space. After 30 units of text, a
        // raised run of 12 and a stacked one of 8 end at 42 and 38, so the width is 42.
        if (flags & kRunStack) x = saved;
        SIZE ext{};
        if (flags & (kRunRaised | kRunLowered)) {
            dc->SelectFont(small);
            ext = dc->GetTextExtent(RunText(run));
            dc->SelectFont(lf);
        } else {
            ext = dc->GetTextExtent(RunText(run));
        }
        saved = x;
        x += ext.cx;
        if (x > width) width = x;
    }
    if (size) {
        size[0] = width;
        size[1] = pitch * (newLines + 1);
    }
    return newLines + 1;
}

// Without a device the size is still set to zero, so the caller can read it whatever the result.
int CVecText::GetTextExtent(CDrawCtx* ctx, int size[2]) const {
    if (!ctx || !ctx->m_pDC) {
        if (size) size[0] = size[1] = 0;
        return 0;
    }
    return MeasureText(ctx->m_pDC, ctx->DocToDeviceLength(m_dHeight), size);
}

int CVecText::Draw(CDrawCtx* ctx) {
    if (!ctx || !ctx->m_pDC) return 1;
    if (SkipInRasterBand(ctx)) return 1;
    CDC* dc = ctx->m_pDC;
    BeginElementColor(ctx, *this);
    // While a drag is active only the upright bounding box is outlined. Its corners are mapped one
    // at a time through the preview, and the fifth point repeats the first to close the outline.
    if (DragPreview().m_bActive) {
        CDRect box;
        GetBounds(&box);
        const CDPoint corners[4] = {CDPoint(box.x1, box.y1), CDPoint(box.x2, box.y1),
                                    CDPoint(box.x2, box.y2), CDPoint(box.x1, box.y2)};
        POINT pts[5];
        for (int i = 0; i < 4; ++i) pts[i] = PreviewDevicePoint(ctx, corners[i]);
        pts[4] = pts[0];
        XorPolyline(dc, 5, pts, DragPreview().m_nRop2, dc->GetCurrentPen());
        return 1;
    }
    const POINT p = ctx->DocToDevicePoint(m_ptPos);
    int h = ctx->DocToDeviceLength(m_dHeight);
    // Raised and lowered runs use half the height, and GDI reads a font height of 0 as its default
    // size; a minimum of 2 leaves at least 1 after halving.
    if (h < 2) h = 2;
    DrawTextBlock(dc, m_strText, p.x, p.y, m_ptDir, m_nFont, h);
    EndElementColor(ctx, *this);
    return 1;
}

// The cross products tell on which side of each edge p lies, and equal signs mean inside for
// either winding. For (0, 0), (4, 0), (0, 4) and p = (1, 1) they are 4, 8 and 4.
BOOL PointInTriangle(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& p) {
    auto cross = [](double vx, double vy, double wx, double wy) { return vx * wy - vy * wx; };
    const double g = cross(b.x - a.x, b.y - a.y, p.x - b.x, p.y - b.y);
    const double m = cross(c.x - b.x, c.y - b.y, p.x - c.x, p.y - c.y);
    const double o = cross(a.x - c.x, a.y - c.y, p.x - a.x, p.y - a.y);
    if (g > 0) return m >= 0 && o >= 0;
    if (g < 0) return m <= 0 && o <= 0;
    // Here p is on the line through a and b, and opposite signs put it outside the edge: in the
    // same triangle p = (6, 0) gives -8 and 24 and is rejected.
    return !((m > 0 && o < 0) || (m < 0 && o > 0));
}
