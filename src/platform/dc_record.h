#pragma once
// CRecordDC: a device context that draws nothing and logs every call, for tests of
// drawing code. Each entry is the call's name with its integer arguments (colours as
// COLORREF values, pens as style, width, colour) and, for text, its bytes.
#include <string>
#include <vector>

#include "platform/dc.h"

struct CDcCall {
    std::string op;
    std::vector<long long> args;
    CString text;
};

class CRecordDC : public CDC {
public:
    // A display of the given size unless told otherwise.
    explicit CRecordDC(int width = 1000, int height = 1000, int technology = DT_RASDISPLAY);

    Device& device() { return m_dev; }
    const std::vector<CDcCall>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }
    int Count(const std::string& op) const;
    // The entries of one kind, in order.
    std::vector<CDcCall> Of(const std::string& op) const;
    // One line per call ("LineTo 3 4"), for messages of failing tests.
    std::string Dump() const;

    CPen SelectPen(const CPen& pen) override;
    CBrush SelectBrush(const CBrush& brush) override;
    LOGFONT SelectFont(const LOGFONT& font) override;
    int SetROP2(int rop) override;
    int SetBkMode(int mode) override;
    COLORREF SetBkColor(COLORREF c) override;
    COLORREF SetTextColor(COLORREF c) override;
    UINT SetTextAlign(UINT align) override;
    POINT MoveTo(LONG x, LONG y) override;
    using CDC::MoveTo;
    int SelectClipRgn(const CRgn* rgn, int mode = RGN_COPY) override;
    int IntersectClipRect(LONG l, LONG t, LONG r, LONG b) override;
    int SaveDC() override;
    BOOL RestoreDC(int level) override;

    // Fixed metrics: cells |lfHeight| high (16 for 0), each byte half as wide.
    SIZE GetTextExtent(const CString& text) override;

protected:
    void DoLine(POINT a, POINT b) override;
    void DoPolyline(const POINT* pts, int count) override;
    void DoPolygon(const POINT* pts, int count) override;
    void DoRectangle(const RECT& rc) override;
    void DoArc(const RECT& box, POINT start, POINT end) override;
    void DoFillRect(const RECT& rc, const CBrush& brush) override;
    void DoTextOut(LONG x, LONG y, const CString& text) override;

private:
    void Log(std::string op, std::vector<long long> args, CString text = CString());
    std::vector<CDcCall> m_calls;
};
