#pragma once
// Characters drawn with the IPA Gothic font into kit images, for the recogniser's tests.
#include <string>
#include <vector>

#include "page_render.h"
#include "rastkit/rastkit.h"

namespace icrtest {

// Ink box of a QImage: left, top, right, bottom (inclusive); all -1 when blank.
struct Box {
    int l = -1, t = -1, r = -1, b = -1;
    int width() const { return r - l + 1; }
    int height() const { return b - t + 1; }
};

inline Box InkOf(const QImage& img) {
    const std::vector<int> v = page::InkBox(img);
    if (v[0] < 0) return {};
    return {v[0], v[1], v[2] - 1, v[3] - 1};
}

// One glyph drawn with its pen at (x, baseline) on a blank w x h page.
inline QImage Glyph(int w, int h, const QString& text, int x, int baseline, int px = 40,
                    double degrees = 0.0) {
    return page::Render(w, h, {{text, double(x), double(baseline)}}, px, degrees);
}

// Black pixels of the page (dark pixels of several pages) into a new kit image.
inline rastImage ToImage(const std::vector<QImage>& pages) {
    const int w = pages.front().width(), h = pages.front().height();
    rastImage image = rastAllocImage(h, w);
    for (const QImage& img : pages)
        for (int y = 0; y < h; ++y) {
            const uchar* row = img.constScanLine(y);
            for (int x = 0; x < w; ++x)
                if (row[x] < 128) SetPixelTPicture(image, x, y, 1);
        }
    return image;
}

}  // namespace icrtest
