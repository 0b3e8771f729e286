#pragma once
// CQtDC: the device context on a QPainter, drawing into a QImage (screen buffers, band
// and export bitmaps, with read-back for captures) or into any paint device a caller
// already paints on (a widget in its paint event, a printer).
//
// Raster operations map to QPainter's raster-op composition modes, which the raster
// engine (QImage, and widgets through their backing store) carries out bit for bit, so a
// figure drawn twice in R2_XORPEN or R2_NOTXORPEN leaves nothing behind. Lines and
// polylines of one-pixel pens leave out their last pixel, as GDI does.
#include <memory>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "platform/dc.h"

// The text engine of the memory bitmaps below the user interface, on Qt's fonts: a text
// is drawn by a CQtDC into a small image and its dark pixels become the spans.
class CQtTextEngine : public CTextEngine {
public:
    SIZE Extent(const LOGFONT& font, const CString& text) override;
    void Render(const LOGFONT& font, UINT align, LONG x, LONG y, const CString& text,
                std::vector<RECT>* spans) override;
};
// Installs one process-wide CQtTextEngine (needs a QGuiApplication). The first CQtDC
// made installs it when no engine is installed.
void InstallQtTextEngine();

class CQtDC : public CDC {
public:
    // Paints into the image (kept alive by the caller); its depth is the device depth.
    explicit CQtDC(QImage* image, int technology = DT_RASDISPLAY);
    // Paints through a painter that is already active on its device.
    CQtDC(QPainter* painter, int width, int height, int technology = DT_RASDISPLAY,
          bool printing = false);
    ~CQtDC() override;

    QPainter* painter() { return m_painter; }
    // Ends painting on an owned painter (the image can then be read); later calls draw nothing.
    void End();

    SIZE GetTextExtent(const CString& text) override;
    BOOL ReadPixels(const RECT& rc, std::vector<COLORREF>& out) const override;

    // The QFont a LOGFONT stands for (face converted from CP932; a face that is not
    // installed falls back to a Japanese gothic face).
    static QFont FontFromLogFont(const LOGFONT& lf);

protected:
    void DoLine(POINT a, POINT b) override;
    void DoPolyline(const POINT* pts, int count) override;
    void DoPolygon(const POINT* pts, int count) override;
    void DoRectangle(const RECT& rc) override;
    void DoArc(const RECT& box, POINT start, POINT end) override;
    void DoFillRect(const RECT& rc, const CBrush& brush) override;
    void DoTextOut(LONG x, LONG y, const CString& text) override;
    void OnClipChanged() override;
    void OnMappingChanged() override;

private:
    void Init();
    bool Active() const { return m_painter && m_painter->isActive(); }
    void ApplyPen();
    void ApplyRop();
    QPen MakePen() const;

    std::unique_ptr<QPainter> m_owned;
    QPainter* m_painter = nullptr;
    QImage* m_image = nullptr;
};
