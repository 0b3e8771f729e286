/*
 * Logs drawing calls in place of pixels. Attribute, clip and saved-state calls add an entry and
 * then go on to CDC, which keeps the real drawing state; the Do primitives only log. Both share
 * that state, so most primitive entries can carry the raster operation in force at that moment.
 * Entries pile up in call order, and the query methods read them without changing them.
 */
#include "platform/dc_record.h"

#include <cstdlib>
#include <sstream>

// Printers and plotters count as printing, other technologies do not; resolution and depth keep
// the Device defaults until changed through device().
CRecordDC::CRecordDC(int width, int height, int technology) {
    m_dev.width = width;
    m_dev.height = height;
    m_dev.technology = technology;
    m_dev.printing = technology == DT_RASPRINTER || technology == DT_PLOTTER;
}

void CRecordDC::Log(std::string op, std::vector<long long> args, CString text) {
    m_calls.push_back(CDcCall{std::move(op), std::move(args), std::move(text)});
}

int CRecordDC::Count(const std::string& op) const {
    int n = 0;
    for (const auto& c : m_calls) n += c.op == op;
    return n;
}

std::vector<CDcCall> CRecordDC::Of(const std::string& op) const {
    std::vector<CDcCall> out;
    for (const auto& c : m_calls)
        if (c.op == op) out.push_back(c);
    return out;
}

std::string CRecordDC::Dump() const {
    std::ostringstream os;
    for (const auto& c : m_calls) {
        os << c.op;
        for (long long a : c.args) os << ' ' << a;
        if (!c.text.IsEmpty()) os << " \"" << c.text.str() << '"';
        os << '\n';
    }
    return os.str();
}

CPen CRecordDC::SelectPen(const CPen& pen) {
    Log("SelectPen", {pen.style, pen.width, pen.color});
    return CDC::SelectPen(pen);
}

CBrush CRecordDC::SelectBrush(const CBrush& brush) {
    Log("SelectBrush", {brush.style, brush.color});
    return CDC::SelectBrush(brush);
}

// Only four numbers and the face reach the log, so fonts that differ just in italic or character
// set leave equal entries.
LOGFONT CRecordDC::SelectFont(const LOGFONT& font) {
    Log("SelectFont", {font.lfHeight, font.lfWidth, font.lfEscapement, font.lfWeight},
        CString(font.lfFaceName));
    return CDC::SelectFont(font);
}

int CRecordDC::SetROP2(int rop) {
    Log("SetROP2", {rop});
    return CDC::SetROP2(rop);
}

int CRecordDC::SetBkMode(int mode) {
    Log("SetBkMode", {mode});
    return CDC::SetBkMode(mode);
}

COLORREF CRecordDC::SetBkColor(COLORREF c) {
    Log("SetBkColor", {c});
    return CDC::SetBkColor(c);
}

COLORREF CRecordDC::SetTextColor(COLORREF c) {
    Log("SetTextColor", {c});
    return CDC::SetTextColor(c);
}

UINT CRecordDC::SetTextAlign(UINT align) {
    Log("SetTextAlign", {align});
    return CDC::SetTextAlign(align);
}

POINT CRecordDC::MoveTo(LONG x, LONG y) {
    Log("MoveTo", {x, y});
    return CDC::MoveTo(x, y);
}

int CRecordDC::SelectClipRgn(const CRgn* rgn, int mode) {
    // With no region the box stays all zeros, and the leading 0 tells this from an empty region.
    // Different shapes with equal bounding boxes log alike.
    RECT box{};
    if (rgn) rgn->GetRgnBox(&box);
    Log("SelectClipRgn", {rgn ? 1 : 0, mode, box.left, box.top, box.right, box.bottom});
    return CDC::SelectClipRgn(rgn, mode);
}

int CRecordDC::IntersectClipRect(LONG l, LONG t, LONG r, LONG b) {
    Log("IntersectClipRect", {l, t, r, b});
    return CDC::IntersectClipRect(l, t, r, b);
}

int CRecordDC::SaveDC() {
    Log("SaveDC", {});
    return CDC::SaveDC();
}

BOOL CRecordDC::RestoreDC(int level) {
    Log("RestoreDC", {level});
    return CDC::RestoreDC(level);
}

SIZE CRecordDC::GetTextExtent(const CString& text) {
    // Halving rounds down: an lfHeight of -15 gives a height of 15 and 7 per byte, so four bytes
    // measure 28 by 15.
    LONG h = m_st.font.lfHeight == 0 ? 16 : std::labs(m_st.font.lfHeight);
    return SIZE{static_cast<LONG>(text.GetLength()) * (h / 2), h};
}

void CRecordDC::DoLine(POINT a, POINT b) {
    Log("LineTo", {b.x, b.y, m_st.rop2});
    (void)a;
}

// Raster operation and count come before the x, y pairs: three points give 2 + 6 = 8 numbers.
void CRecordDC::DoPolyline(const POINT* pts, int count) {
    std::vector<long long> args{m_st.rop2, count};
    for (int i = 0; i < count; ++i) {
        args.push_back(pts[i].x);
        args.push_back(pts[i].y);
    }
    Log("Polyline", std::move(args));
}

void CRecordDC::DoPolygon(const POINT* pts, int count) {
    std::vector<long long> args{m_st.rop2, count};
    for (int i = 0; i < count; ++i) {
        args.push_back(pts[i].x);
        args.push_back(pts[i].y);
    }
    Log("Polygon", std::move(args));
}

void CRecordDC::DoRectangle(const RECT& rc) {
    Log("Rectangle", {rc.left, rc.top, rc.right, rc.bottom, m_st.rop2});
}

void CRecordDC::DoArc(const RECT& box, POINT start, POINT end) {
    Log("Arc",
        {box.left, box.top, box.right, box.bottom, start.x, start.y, end.x, end.y, m_st.rop2});
}

// Fills ignore the raster operation, so none is logged. The brush style is left out too:
// CBrush::Null() logs colour 0, like black.
void CRecordDC::DoFillRect(const RECT& rc, const CBrush& brush) {
    Log("FillRect", {rc.left, rc.top, rc.right, rc.bottom, brush.color});
}

void CRecordDC::DoTextOut(LONG x, LONG y, const CString& text) { Log("TextOut", {x, y}, text); }
