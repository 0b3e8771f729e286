#pragma once
// A kit picture as a drawing surface for the drawing generator, owned or blank.
#include <cstdint>
#include <memory>

#include "rastkit/rastkit.h"
#include "support/drawgen.h"

namespace vrtest {

// The generator's canvas over a picture: a span sets pixels black.
struct Picture {
    TPicture* p;
    void Span(int y, int x0, int x1) { PutSpanTPicture(p, y, x0, x1, 1); }
};
struct PictureDeleter {
    void operator()(TPicture* p) const { FreeTPicture(p); }
};
using PicturePtr = std::unique_ptr<TPicture, PictureDeleter>;

// A white picture of w x h pixels at the given resolution.
inline PicturePtr Blank(int w, int h, double dpi) {
    PicturePtr pic(AllocTPicture(h, w));
    rastSetImageDPI(pic.get(), dpi, dpi);
    return pic;
}

// The generated drawing sheet on A3 (420 x 297 mm) at the given resolution.
inline PicturePtr Sheet(double dpi, std::uint64_t seed) {
    const double mm = dpi / 25.4;
    const int w = int(420 * mm), h = int(297 * mm);
    PicturePtr pic = Blank(w, h, dpi);
    Picture canvas{pic.get()};
    drawgen::Drawing<Picture> d(canvas, w, h);
    drawgen::DrawSheet(d, dpi, seed);
    return pic;
}

}  // namespace vrtest
