#pragma once
// Characters drawn with the IPA Gothic font into kit images, for the recogniser's tests.
#include <cstring>
#include <string>
#include <vector>

#include "page_render.h"
#include "rastkit/rastkit.h"
#include "recognition/icr/icr.h"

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

// Training of the set marked for training: each character drawn alone at 40 px and
// confirmed with its own code.
inline std::string& TrainLabel() {
    static std::string label;
    return label;
}
inline int TrainConfirm(int /*mode*/, char* code, int length, double* /*height*/, double* /*angle*/,
                        int /*confidence*/, IcrDrawFunc /*context*/, IcrDrawFunc /*glyph*/,
                        int* changed) {
    std::memset(code, 0, static_cast<std::size_t>(length));
    std::memcpy(code, TrainLabel().data(), TrainLabel().size());
    *changed = 1;
    return 1;
}
inline void IgnoreStrings(int, char**, double*, double (*)[2], int, int) {}
// The number of characters the recogniser accepted.
inline int TrainCharacters(const QString& characters) {
    IcrConvertParams p;
    p.callback = IgnoreStrings;
    p.icrflag = 1;
    p.minCharSize = 8;
    p.maxCharSize = 80;
    p.verify = TrainConfirm;
    int accepted = 0;
    for (QChar c : characters) {
        rastImage image = ToImage({Glyph(100, 100, QString(c), 20, 60)});
        TrainLabel() = std::string(1, c.toLatin1());
        accepted += icrConvertText(image, p);
        rastFreeImage(image);
    }
    TrainLabel().clear();
    return accepted;
}

}  // namespace icrtest
