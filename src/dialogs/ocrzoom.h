#pragma once
// The part of a review picture that shows one recognised string: its box with room
// round it, in the proportions of the frame it is stretched into, so that the string a
// user picks in the list shows large enough to be told from its neighbours.
#include "platform/dc.h"

// The least widths (digits of the dialog's font) of the recognition dialogs' fields that
// hold a whole recognised line, and of their pictures of the area.
inline constexpr int kOcrLineChars = 36;
inline constexpr int kOcrPictureChars = 48;

struct COcrZoom {
    // The part of the picture shown (picture pixels); it may reach past the picture's
    // edges where the picture is smaller than the part, which then shows white.
    double x = 0, y = 0, w = 0, h = 0;
    // Picture pixels to frame pixels and back.
    double ToFrameX(const RECT& rc, double px) const { return rc.left + (px - x) * (rc.right - rc.left) / w; }
    double ToFrameY(const RECT& rc, double py) const { return rc.top + (py - y) * (rc.bottom - rc.top) / h; }
    double Scale(const RECT& rc) const { return (rc.right - rc.left) / w; }
};

// The whole picture (pictureW x pictureH) in a frame of frameW x frameH, in its own
// proportions and centred.
COcrZoom OcrWholePicture(int pictureW, int pictureH, int frameW, int frameH);
// The box (left, top, right, bottom, picture pixels) with `margin` times the box's height
// round it, centred, in the frame's proportions, moved inside the picture where the picture
// is large enough, and never larger than the whole picture needs.
COcrZoom OcrZoomOnBox(const double box[4], double margin, int pictureW, int pictureH, int frameW,
                      int frameH);
// What a review picture shows for the chosen string's box: the whole picture while the
// string shows there at least kOcrLegiblePx high, else the string with room for its
// neighbours round it; enlarged: the string itself, as large as the frame takes it.
inline constexpr double kOcrLegiblePx = 24.0;
COcrZoom OcrReviewZoom(const double box[4], bool enlarged, int pictureW, int pictureH, int frameW,
                       int frameH);

class CDC;
// The chosen string's box framed in the selection colour, a little outside its ink.
void OcrFrameBox(CDC* dc, const RECT& rc, const COcrZoom& zoom, const double box[4]);
