#pragma once
// CDibSectionDC: a memory device context on a one-bit DIB (header, two palette entries,
// bottom-up rows padded to 4 bytes), as the document renders itself for the file writers
// and the raster exports. Every colour drawn becomes the nearer of the two palette
// entries, and the raster operations work on the resulting bit, so a figure drawn twice
// in R2_XORPEN or R2_NOTXORPEN leaves the bits as they were.
//
// Lines, polylines, polygons, rectangles, arcs and filled rectangles are drawn; dashed
// pens draw solid. Text is measured and drawn through the installed text engine; without
// one it is measured with fixed metrics and not drawn.
#include "platform/dc.h"
#include "platform/dib.h"

class CDibSectionDC : public CDC {
public:
    // bits: biSizeImage bytes for the header's size, kept alive by the caller.
    CDibSectionDC(const BITMAPINFO1& info, BYTE* bits);

    // The palette index of a pixel (top-down y); 0 outside the bitmap.
    int GetPixelIndex(int x, int y) const;

    // The text engine's metrics; without one fixed metrics: cells |lfHeight| high (16
    // for 0), each byte half as wide.
    SIZE GetTextExtent(const CString& text) override;
    BOOL ReadPixels(const RECT& rc, std::vector<COLORREF>& out) const override;

protected:
    void DoLine(POINT a, POINT b) override;
    void DoPolyline(const POINT* pts, int count) override;
    void DoPolygon(const POINT* pts, int count) override;
    void DoRectangle(const RECT& rc) override;
    void DoArc(const RECT& box, POINT start, POINT end) override;
    void DoFillRect(const RECT& rc, const CBrush& brush) override;
    void DoTextOut(LONG x, LONG y, const CString& text) override;

private:
    int Nearest(COLORREF c) const;
    bool Clipped(int x, int y) const;
    // One device pixel through the raster operation (or plainly, for fills).
    void Plot(int x, int y, int index, bool rop);
    // Device pixels [x1, x2) of row y.
    void Span(int y, int x1, int x2, int index, bool rop);
    // The pixels a pen stroke covers, each once, in device coordinates.
    void Stroke(const POINT* dev, int count, bool closed);
    void FillPolygonDevice(const POINT* dev, int count, int index);

    BITMAPINFO1 m_info;
    BYTE* m_bits;
    int m_width;
    int m_height;
    DWORD m_stride;
};

// Runs `measure` on a one-pixel context, which measures texts as a screen context does;
// for sizing texts where no screen is at hand.
template <class Measure>
auto MeasureOnScreenDC(Measure&& measure) {
    BITMAPINFO1 info{};
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biBitCount = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biSizeImage = 4;
    BYTE bits[4] = {};
    CDibSectionDC dc(info, bits);
    return measure(dc);
}
