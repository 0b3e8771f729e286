// Text line assembly: characters placed once, then for each text angle ordered into
// lines, top to bottom and left to right, and joined into strings with their spaces.
#include <algorithm>
#include <cmath>
#include <new>

#include "recognition/icr/icr.h"

namespace {

// Measures recognised characters and joins them into text strings, one text angle at a time.
// icrMeasureCharacters sets centres and origins, and icrAssembleStrings copies those origins into
// its strings, so measuring has to come first. Assembly turns the points into the frame of the
// angle, sorts the characters there by line and then by column, and decides from the gap and the
// vertical overlap whether a character continues the string, adds spaces or starts a new one.
// Boxes are turned back into image pixels on output.
float angleRadians(int degrees) { return static_cast<float>(degrees / 360.0 * 6.283185307); }

double boxWidth(const IcrCharResult& r) { return r.box[1] - r.box[0]; }
double boxHeight(const IcrCharResult& r) { return r.box[3] - r.box[2]; }
// Strict comparisons: boxes that merely touch, such as y 10..20 and 20..30, do not overlap.
bool overlapsVertically(const IcrCharResult& a, const IcrCharResult& b) {
    return a.box[2] < b.box[3] && a.box[3] > b.box[2];
}
// A box 20 high and 5 wide is narrow (6 > 5), one 7 wide is not.
bool narrow(const IcrCharResult& r) { return 0.3 * boxHeight(r) > boxWidth(r); }
bool takesPart(const IcrCharResult& r, int angle) { return r.angle == angle && r.code[0] != 0; }

struct WorkString {
    std::vector<char> bytes;
    std::vector<std::array<double, 4>> boxes;  // frame boxes, one per byte
    double origin[2] = {};
    long heightSum = 0;
    double height = 0.0;
    void close() {
        // Integer division drops the fraction: heights 20 and 21 sum to 41 and give 20.
        height = bytes.empty() ? 0.0 : double(heightSum / static_cast<long>(bytes.size()));
    }
};

}  // namespace

// Undoes the forward turn used for the boxes, which maps (dx, dy) to (dx*c - dy*s, dx*s + dy*c).
// With c = 0 and s = 1 about (0, 0), the point (3, 5) comes back as (5, -3).
void icrRotatePoint(double c, double s, double cx, double cy, double x, double y, double* xo,
                    double* yo) {
    const double dx = x - cx, dy = y - cy;
    *xo = cx + dx * c + dy * s;
    *yo = cy + dy * c - dx * s;
}

void icrMeasureCharacters(std::vector<IcrCharacter>& characters,
                          std::vector<IcrCharResult>& results) {
    for (std::size_t k = 0; k < characters.size() && k < results.size(); ++k) {
        IcrCharacter& ch = characters[k];
        IcrCharResult& r = results[k];
        if (ch.count() == 0) continue;
        double minX = ch.points[0], maxX = minX, minY = ch.points[1], maxY = minY;
        for (int p = 1; p < ch.count(); ++p) {
            minX = std::min(minX, ch.points[2 * p]);
            maxX = std::max(maxX, ch.points[2 * p]);
            minY = std::min(minY, ch.points[2 * p + 1]);
            maxY = std::max(maxY, ch.points[2 * p + 1]);
        }
        // The sum is cut to a whole number before halving: edges 10 and 15 give 12.
        ch.cx = static_cast<unsigned>(static_cast<long>(minX + maxX) / 2);
        ch.cy = static_cast<unsigned>(static_cast<long>(minY + maxY) / 2);
        if (r.angle == 0) {
            r.origin[0] = minX;
            r.origin[1] = maxY;
            continue;
        }
        const float theta = angleRadians(r.angle);
        const double c = std::cos(theta), s = std::sin(theta);
        const double cx = ch.cx, cy = ch.cy;
        double fx = 1e300, fy = -1e300;
        for (int p = 0; p < ch.count(); ++p) {
            const double dx = ch.points[2 * p] - cx, dy = ch.points[2 * p + 1] - cy;
            fx = std::min(fx, cx + dx * c - dy * s);
            fy = std::max(fy, cy + dx * s + dy * c);
        }
        // The leftmost x and lowest edge, which may stem from two different points, form a corner
        // in the turned frame; turning it back gives an origin in image pixels.
        icrRotatePoint(c, s, cx, cy, fx, fy, &r.origin[0], &r.origin[1]);
    }
}

int icrAssembleStrings(std::vector<IcrCharacter>& characters, std::vector<IcrCharResult>& results,
                       IcrStrings* out, int alignment, double spacesize, int angle, int maxSpaces,
                       const IcrWordReviewParams* review) {
    const std::size_t n = std::min(characters.size(), results.size());
    const double a = alignment < 0 ? 0.0 : alignment / 100.0;
    const double f = spacesize > 0 ? spacesize : 1.0;
    const double g = maxSpaces;
    const float theta = angleRadians(angle);
    const double c = std::cos(theta), s = std::sin(theta);

    for (std::size_t k = 0; k < n; ++k) {
        const IcrCharacter& ch = characters[k];
        IcrCharResult& r = results[k];
        // Inverted start values let the first point set all four sides. The turn is about (0, 0),
        // not the character's centre, so that the boxes share one frame and can be compared.
        r.box[0] = r.box[2] = 1e300;
        r.box[1] = r.box[3] = -1e300;
        for (int p = 0; p < ch.count(); ++p) {
            const double x = ch.points[2 * p], y = ch.points[2 * p + 1];
            const double xf = x * c - y * s, yf = x * s + y * c;
            r.box[0] = std::min(r.box[0], xf);
            r.box[1] = std::max(r.box[1], xf);
            r.box[2] = std::min(r.box[2], yf);
            r.box[3] = std::max(r.box[3], yf);
        }
    }
    // Both lists move together, because index k must mean the same character in each.
    auto swapAt = [&](std::size_t k) {
        std::swap(results[k], results[k + 1]);
        std::swap(characters[k], characters[k + 1]);
    };
    // Line order: a successor lying wholly above moves up. The pass limits only guard
    // against orders that keep changing; a sound order settles long before.
    const std::size_t passLimit = n * n + 2;
    for (std::size_t pass = 0; pass < passLimit; ++pass) {
        bool changed = false;
        // Boxes whose y ranges overlap keep their order here: y 10..20 moves ahead of 25..40 but
        // not ahead of 18..40.
        for (std::size_t k = 0; k + 1 < n; ++k)
            if (results[k + 1].box[3] < results[k].box[2]) {
                swapAt(k);
                changed = true;
            }
        if (!changed) break;
    }
    // Reading order: a result left of some earlier result on its line moves back.
    for (std::size_t pass = 0; pass < passLimit; ++pass) {
        bool changed = false;
        for (std::size_t gi = 1; gi < n; ++gi) {
            const IcrCharResult& G = results[gi];
            for (std::size_t h = 0; h < gi; ++h) {
                const IcrCharResult& H = results[h];
                // Both edges must lie further left, so an enclosing box stays put: x 5..20 moves
                // ahead of 10..30, x 5..40 does not. The swap changes what G refers to, hence the
                // break.
                if (overlapsVertically(G, H) && G.box[0] < H.box[0] && G.box[1] < H.box[1]) {
                    swapAt(gi - 1);
                    changed = true;
                    break;
                }
            }
        }
        if (!changed) break;
    }

    std::vector<WorkString> strings;
    try {
        const IcrCharResult* E = nullptr;
        double K = -100.0, L = -100.0;
        unsigned long spaces = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const IcrCharResult& I = results[i];
            if (!takesPart(I, angle)) continue;
            bool fresh = E == nullptr;
            double gap = 0.0, unit = f;
            double m = 1.0;
            if (!fresh) {
                // Blends the requested space size with the last letter gap. With f = 1 and K = 0.2
                // the unit is 2.2 / 3 = 0.73, so in tight text a smaller gap already makes a
                // space.
                unit = K > 0 ? (2 * f + K) / 3 : f;
                if (narrow(I) || narrow(*E)) unit *= 1.9;
                gap = I.box[0] - E->box[1];
                m = std::max(1, std::max(I.size, E->size));
                // With size 20, unit 1 and one space allowed, a gap of 45 gives 2 and starts a new
                // string.
                if (std::trunc(std::fabs(gap) / (m * unit)) > g) {
                    fresh = true;
                } else {
                    L = std::fabs(gap) / m;
                    bool met = false, failed = false;
                    const double ih = boxHeight(I);
                    // Compares with the earlier characters of this angle that share its y range,
                    // not just the last one. Heights 20 and 10 with 8 in common give 0.4 and 0.8,
                    // so an alignment of 50 starts a new string; so does finding no such
                    // neighbour.
                    for (std::size_t h = 0; h < i && !failed; ++h) {
                        const IcrCharResult& H = results[h];
                        if (!takesPart(H, angle) || !overlapsVertically(I, H)) continue;
                        const double hh = boxHeight(H);
                        if (!(ih > 0 && hh > 0)) continue;
                        met = true;
                        const double overlap =
                            std::min(I.box[3], H.box[3]) - std::max(I.box[2], H.box[2]);
                        if (overlap / ih < a || overlap / hh < a) failed = true;
                    }
                    fresh = failed || !met;
                }
            }
            if (fresh) {
                if (!strings.empty()) strings.back().close();
                strings.emplace_back();
                strings.back().origin[0] = I.origin[0];
                strings.back().origin[1] = I.origin[1];
            } else {
                // The gap is negative when boxes overlap; a step back of a whole unit or more
                // counts as one space.
                const double q = std::trunc(gap / (m * unit));
                spaces = q < 0 || q > g ? 1 : static_cast<unsigned long>(q);
                for (unsigned long k = 0; k < spaces; ++k) {
                    strings.back().bytes.push_back(' ');
                    strings.back().boxes.push_back({0, 0, 0, 0});
                    strings.back().heightSum += I.height;
                }
            }
            K = spaces != 0 ? -100.0 : L;
            for (int k = 0; k < 8 && I.code[k] != 0; ++k) {
                // A code of several bytes repeats box and height for each, which keeps bytes and
                // boxes parallel.
                strings.back().bytes.push_back(static_cast<char>(I.code[k]));
                double x1, y1, x2, y2;
                icrRotatePoint(c, s, 0, 0, I.box[0], I.box[2], &x1, &y1);
                icrRotatePoint(c, s, 0, 0, I.box[1], I.box[3], &x2, &y2);
                strings.back().boxes.push_back({x1, x2, y1, y2});
                strings.back().heightSum += I.height;
            }
            E = &I;
        }
        if (!strings.empty()) strings.back().close();
        *out = IcrStrings{};
        for (WorkString& w : strings) {
            // Added after close(), so the terminator neither weighs in the height nor has a box.
            w.bytes.push_back('\0');
            out->strings.push_back(std::move(w.bytes));
            out->heights.push_back(w.height);
            out->origins.push_back({w.origin[0], w.origin[1]});
            out->boxes.push_back(std::move(w.boxes));
        }
    } catch (const std::bad_alloc&) {
        *out = IcrStrings{};
        TraceErrorMessage(19, "ERROR: Memory allocation error\n");
        return 0;
    }
    if (review && !icrWordReview(*out, angle, *review)) return 0;
    return 1;
}
