/*
 * Computes which rectangle of a picture is stretched into a frame, and outlines a box on top of
 * it. OcrReviewZoom chooses between the whole picture and a close-up, and the close-up falls back
 * to the whole picture when it would show no less. Except for an empty picture or frame, the
 * result has the frame's proportions, so one scale serves both axes.
 */
#include "dialogs/ocrzoom.h"

#include <algorithm>
#include <cmath>

#include "elements/drawtables.h"
#include "platform/dc.h"

namespace {

// Widens (w, h) to the frame's proportions about its centre.
void FitProportions(double* w, double* h, int frameW, int frameH) {
    // Only one side grows, so nothing asked for is cut off: 200 x 100 in a square frame becomes
    // 200 x 200. Callers must rule out a zero frameH or *h first.
    const double aspect = static_cast<double>(frameW) / frameH;
    if (*w / *h < aspect)
        *w = *h * aspect;
    else
        *h = *w / aspect;
}

// Keeps [start, start + size) inside [0, extent) when it fits there, else centres it.
double Inside(double start, double size, double extent) {
    // A negative start leaves equal blank strips: size 300 over extent 200 gives -50. Returning
    // here also keeps the upper bound of clamp from falling below 0.
    if (size >= extent) return (extent - size) / 2;
    return std::clamp(start, 0.0, extent - size);
}

}  // namespace

COcrZoom OcrWholePicture(int pictureW, int pictureH, int frameW, int frameH) {
    COcrZoom z;
    if (pictureW <= 0 || pictureH <= 0 || frameW <= 0 || frameH <= 0) {
        // At least 1, because ToFrameX, ToFrameY and Scale divide by these sides.
        z.w = std::max(1, pictureW);
        z.h = std::max(1, pictureH);
        return z;
    }
    const double cx = pictureW / 2.0, cy = pictureH / 2.0;
    double w = pictureW, h = pictureH;
    FitProportions(&w, &h, frameW, frameH);
    z.w = w;
    z.h = h;
    z.x = cx - w / 2;
    z.y = cy - h / 2;
    return z;
}

COcrZoom OcrZoomOnBox(const double box[4], double margin, int pictureW, int pictureH, int frameW,
                      int frameH) {
    const COcrZoom whole = OcrWholePicture(pictureW, pictureH, frameW, frameH);
    const double bw = box[2] - box[0], bh = box[3] - box[1];
    if (bw <= 0 || bh <= 0 || frameW <= 0 || frameH <= 0) return whole;
    // The box's height sets the room on all four sides, so a long line gets no wider side margins
    // than a short one.
    const double room = margin * bh;
    const double cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    double w = bw + 2 * room, h = bh + 2 * room;
    FitProportions(&w, &h, frameW, frameH);
    // Zooming out past the whole picture shows nothing more of it.
    if (w >= whole.w || h >= whole.h) return whole;
    COcrZoom z;
    z.w = w;
    z.h = h;
    z.x = Inside(cx - w / 2, w, pictureW);
    z.y = Inside(cy - h / 2, h, pictureH);
    return z;
}

COcrZoom OcrReviewZoom(const double box[4], bool enlarged, int pictureW, int pictureH, int frameW,
                       int frameH) {
    const COcrZoom whole = OcrWholePicture(pictureW, pictureH, frameW, frameH);
    const double bh = box[3] - box[1];
    // The left side is the box's height in frame pixels: with 2000 picture pixels across a 500
    // pixel frame, a box 96 high shows at 24 and keeps the whole picture, one 80 high shows at 20
    // and is zoomed.
    if (!enlarged && frameW > 0 && bh * frameW / whole.w >= kOcrLegiblePx) return whole;
    return OcrZoomOnBox(box, enlarged ? 0.5 : 1.5, pictureW, pictureH, frameW, frameH);
}

void OcrFrameBox(CDC* dc, const RECT& rc, const COcrZoom& zoom, const double box[4]) {
    const CAppSettings& settings = AppSettings();
    if (!dc || zoom.w <= 0 || zoom.h <= 0) return;
    const LONG l = std::lround(zoom.ToFrameX(rc, box[0])) - 3;
    const LONG t = std::lround(zoom.ToFrameY(rc, box[1])) - 3;
    const LONG r = std::lround(zoom.ToFrameX(rc, box[2])) + 3;
    const LONG b = std::lround(zoom.ToFrameY(rc, box[3])) + 3;
    const CBrush pen(settings.m_ColorTable.m_Colors[settings.m_ColorTable.m_nSelectColor]);
    const int saved = dc->SaveDC();
    // The box can reach past the part shown, so its outline is clipped to the frame until
    // RestoreDC.
    dc->IntersectClipRect(rc.left, rc.top, rc.right, rc.bottom);
    // The second pass lies one pixel further out, making the line two pixels thick without
    // covering more of the string.
    for (int k = 0; k < 2; ++k) {
        dc->FillRect(RECT{l - k, t - k, r + k + 1, t - k + 1}, pen);
        dc->FillRect(RECT{l - k, b + k, r + k + 1, b + k + 1}, pen);
        dc->FillRect(RECT{l - k, t - k, l - k + 1, b + k + 1}, pen);
        dc->FillRect(RECT{r + k, t - k, r + k + 1, b + k + 1}, pen);
    }
    dc->RestoreDC(saved);
}
