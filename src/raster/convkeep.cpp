// Marking the raster objects a conversion's records lie on (see convkeep.h).
#include "raster/convkeep.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "vectorize/run/vrcadr2v.h"

namespace reditimpl {

namespace {

constexpr double kUnit = 1024.0;  // record coordinates are in 1/1024 pixel
constexpr double kTwoPi = 6.283185307179586;
// Samples at most this far apart (pixels), so that a one-pixel gap between two dashes
// is seen and each dash gets its seed.
constexpr double kStep = 0.5;
// At most this many samples along one record: a malformed record is sampled more coarsely
// rather than for ever.
constexpr double kMaxSamples = 1 << 20;

// Page angle of a point about a centre (y grows downwards, angles counter-clockwise).
double PageAngle(double cx, double cy, double x, double y) { return std::atan2(cy - y, x - cx); }

}  // namespace

bool ConvertedObjects::BlackNear(double x, double y, IntPoint* hit) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const int columns = TPictureColumns(image_), rows = TPictureRows(image_);
    const double fx = std::floor(x), fy = std::floor(y);
    if (fx < -1 || fy < -1 || fx > columns || fy > rows) return false;
    const int px = static_cast<int>(fx), py = static_cast<int>(fy);
    // The record runs on the stroke's centre line; a pixel next to the sample stands in
    // where rounding put the sample just off a thin stroke.
    static const int order[9][2] = {{0, 0},   {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                    {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& d : order) {
        const int qx = px + d[0], qy = py + d[1];
        if (qx < 0 || qy < 0 || qx >= columns || qy >= rows) continue;
        if (PixelIsBlackTPicture(image_, qx, qy)) {
            *hit = IntPoint{qx, qy};
            return true;
        }
    }
    return false;
}

void ConvertedObjects::At(double x, double y) {
    IntPoint hit{};
    const bool black = BlackNear(x, y, &hit);
    if (black && !onBlack_) seeds_.push_back(hit);
    onBlack_ = black;
}

void ConvertedObjects::Segment(double x1, double y1, double x2, double y2) {
    const double length = std::hypot(x2 - x1, y2 - y1);
    if (!std::isfinite(length)) return;
    const double n = std::ceil(std::fmin(length / kStep, kMaxSamples));
    const int count = static_cast<int>(n);
    for (int i = 0; i <= count; ++i) {
        const double t = count ? static_cast<double>(i) / count : 0.0;
        At(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
    }
}

void ConvertedObjects::Arc(double cx, double cy, double r, double from, double sweep) {
    const double length = std::fabs(sweep) * r;
    if (!std::isfinite(length)) return;
    const int count = static_cast<int>(std::ceil(std::fmin(length / kStep, kMaxSamples)));
    for (int i = 0; i <= count; ++i) {
        const double a = from + sweep * (count ? static_cast<double>(i) / count : 0.0);
        At(cx + std::cos(a) * r, cy - std::sin(a) * r);
    }
}

void ConvertedObjects::Mark(int kind, const void* record) {
    if (!record || !image_) return;
    Begin();
    if (kind == R2V_POINT_LIST) {
        const auto* bytes = static_cast<const unsigned char*>(record);
        double head[2];
        std::memcpy(head, bytes, sizeof head);
        if (!(head[1] >= 1)) return;
        const int n =
            head[1] > kMaxSamples ? static_cast<int>(kMaxSamples) : static_cast<int>(head[1]);
        double prev[2] = {0, 0};
        for (int i = 0; i < n; ++i) {
            double xy[2];
            std::memcpy(xy, bytes + sizeof head + sizeof xy * static_cast<std::size_t>(i),
                        sizeof xy);
            if (i == 0)
                At(xy[0], xy[1]);
            else
                Segment(prev[0], prev[1], xy[0], xy[1]);
            prev[0] = xy[0];
            prev[1] = xy[1];
        }
        return;
    }
    std::int32_t v[8];
    std::memcpy(v, record, sizeof v);
    switch (kind & 15) {
        case R2V_LINE:
            Segment(v[0] / kUnit, v[1] / kUnit, v[2] / kUnit, v[3] / kUnit);
            break;
        case R2V_CIRCLE:
            Arc(v[0] / kUnit, v[1] / kUnit, v[2] / kUnit, 0.0, kTwoPi);
            break;
        case R2V_ARC: {
            const double cx = v[0] / kUnit, cy = v[1] / kUnit, r = v[2] / kUnit;
            const double a1 = PageAngle(cx, cy, v[3] / kUnit, v[4] / kUnit);
            const double a2 = PageAngle(cx, cy, v[5] / kUnit, v[6] / kUnit);
            double ccw = std::fmod(a2 - a1, kTwoPi);
            if (ccw <= 0) ccw += kTwoPi;
            // Which way the arc runs is read off the raster: the side whose middle lies on
            // the stroke. Sampling the other side would erase whatever lies there.
            const double cw = ccw - kTwoPi;
            IntPoint hit{};
            const double mc = a1 + ccw / 2, mw = a1 + cw / 2;
            const bool onCcw = BlackNear(cx + std::cos(mc) * r, cy - std::sin(mc) * r, &hit);
            const bool onCw = BlackNear(cx + std::cos(mw) * r, cy - std::sin(mw) * r, &hit);
            Arc(cx, cy, r, a1, onCcw || !onCw ? ccw : cw);
            break;
        }
        default:
            break;
    }
}

int ConvertedObjects::Split(rastImage erased) {
    if (seeds_.empty()) return 1;
    const IntWindow all{0, 0, TPictureColumns(image_) - 1, TPictureRows(image_) - 1};
    return SelectObjectTPicture(image_, erased, all, 1, seeds_.data(),
                                static_cast<int>(seeds_.size()));
}

}  // namespace reditimpl
