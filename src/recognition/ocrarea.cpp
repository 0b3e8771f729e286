/*
 * Turns the bounds of a selection into the pixel window to recognise, and exports that window of
 * the selection image as a TIFF file.
 */
#include "recognition/ocrarea.h"

#include <cstdio>

#include "rastkit/rastfile.h"

RECT OcrSelectionArea(const double bounds[4], double width, double height, bool square) {
    double left = bounds[0], top = bounds[1], right = bounds[2], bottom = bounds[3];
    const double w = right - left, h = bottom - top;
    double dx = w / 10.0, dy = h / 10.0;
    // (1.1 x side - other) / 2, in a form that keeps whole numbers whole.
    if (square) {
        // Bounds 100 wide and 40 high give dx 10 and dy (1100 - 400) / 20 = 35, so the window is
        // 120 x 110 before clipping.
        if (w > h)
            dy = (11.0 * w - 10.0 * h) / 20.0;
        else
            dx = (11.0 * h - 10.0 * w) / 20.0;
    }
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right >= width) right = width - 1;
    if (bottom >= height) bottom = height - 1;
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                static_cast<LONG>(bottom)};
}

int OcrWriteWorkImage(rastImage selection, const RECT& area, const char* path) {
    if (!selection || !path) return 0;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    const G_EXTENTS window{static_cast<double>(area.left), static_cast<double>(area.top),
                           static_cast<double>(area.right), static_cast<double>(area.bottom)};
    int ok = rastExportImageWindow(selection, &window, f, RAST_FMT_TIFF, nullptr);
    // Buffered data may reach the disk only at the close, so a failed close counts as a failed
    // export.
    if (std::fclose(f) != 0) ok = 0;
    return ok ? 1 : 0;
}
