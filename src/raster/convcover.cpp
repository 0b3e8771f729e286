// Which pixels a conversion's elements cover (see convcover.h).
#include "raster/convcover.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>

#include "platform/parallel.h"

namespace reditimpl {

namespace {

// Tile rows per band: each band's coverage is drawn into rows of its own, a few hundred
// kilobytes on the widest sheet, whatever the sheet's height.
constexpr int kBandTileRows = 8;
constexpr int kBandRows = kBandTileRows * kTileSide;
// At most this many chords on one arc: a malformed radius is followed more coarsely.
constexpr double kMostChords = 1 << 16;

// A tile of `erased` with pixels no piece covers.
struct LeftTile {
    int row, column;
    std::uint32_t bits[kTileSide];
};

// A piece made ready for its rows: its end discs and the corners of its band.
struct Reach {
    double x1, y1, x2, y2, r, r2;
    bool band;  // whether the piece has a length (else its discs are all)
    double cx[4], cy[4];

    explicit Reach(const CoverPiece& p)
        : x1(p.x1), y1(p.y1), x2(p.x2), y2(p.y2), r(p.radius), r2(double(p.radius) * p.radius) {
        const double dx = x2 - x1, dy = y2 - y1;
        const double length = std::sqrt(dx * dx + dy * dy);
        band = length > 0;
        if (!band) return;
        const double nx = -dy / length * r, ny = dx / length * r;
        cx[0] = x1 + nx, cx[1] = x2 + nx, cx[2] = x2 - nx, cx[3] = x1 - nx;
        cy[0] = y1 + ny, cy[1] = y2 + ny, cy[2] = y2 - ny, cy[3] = y1 - ny;
    }

    // The columns of row y (pixel centre at y) within the piece's reach, as [lo, hi];
    // false when the row misses it. The reach is convex (a segment thickened by a disc),
    // so the union of what its end discs and its band give on the row is one interval.
    bool Row(double y, double* lo, double* hi) const {
        double a = INFINITY, b = -INFINITY;
        const auto disc = [&](double x, double dy) {
            const double q = r2 - dy * dy;
            if (q < 0) return;
            const double h = std::sqrt(q);
            a = std::min(a, x - h);
            b = std::max(b, x + h);
        };
        disc(x1, y - y1);
        disc(x2, y - y2);
        if (band)
            for (int i = 0; i < 4; ++i) {
                const int j = (i + 1) & 3;
                const double ya = cy[i], yb = cy[j];
                if ((ya - y) * (yb - y) > 0) continue;
                if (ya == yb) {
                    a = std::min({a, cx[i], cx[j]});
                    b = std::max({b, cx[i], cx[j]});
                    continue;
                }
                const double x = cx[i] + (y - ya) * (cx[j] - cx[i]) / (yb - ya);
                a = std::min(a, x);
                b = std::max(b, x);
            }
        if (!(a <= b)) return false;
        *lo = a;
        *hi = b;
        return true;
    }
};

// Sets columns x0 .. x1 (inclusive, clipped to the row) in a row of words.
void SetColumns(std::uint32_t* row, int words, int x0, int x1) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, 32 * words - 1);
    if (x0 > x1) return;
    const int w0 = x0 >> 5, w1 = x1 >> 5;
    const std::uint32_t head = 0xFFFFFFFFu >> (x0 & 31);
    const std::uint32_t tail = 0xFFFFFFFFu << (31 - (x1 & 31));
    if (w0 == w1) {
        row[w0] |= head & tail;
        return;
    }
    row[w0] |= head;
    for (int w = w0 + 1; w < w1; ++w) row[w] = 0xFFFFFFFFu;
    row[w1] |= tail;
}

// Rows a piece reaches, clipped to [0, rows).
void RowsOf(const CoverPiece& p, int rows, int* first, int* last) {
    const double top = std::min(p.y1, p.y2) - double(p.radius);
    const double bottom = std::max(p.y1, p.y2) + double(p.radius);
    *first = top < 0 ? 0 : top >= rows ? rows : int(std::ceil(top));
    *last = bottom < 0 ? -1 : bottom >= rows ? rows - 1 : int(std::floor(bottom));
}

bool Usable(const CoverPiece& p) {
    return std::isfinite(p.x1) && std::isfinite(p.y1) && std::isfinite(p.x2) &&
           std::isfinite(p.y2) && std::isfinite(p.radius) && p.radius >= 0;
}

}  // namespace

double CoverRadius(double width) {
    const double w = std::isfinite(width) && width > 0 ? width : 0.0;
    return w / 2 + std::max(1.5, w / 4);
}

void ArcPieces(double cx, double cy, double r, double from, double sweep, float radius,
               std::vector<CoverPiece>& out) {
    r = std::fabs(r);
    if (!std::isfinite(r) || !std::isfinite(from) || !std::isfinite(sweep)) return;
    // A chord of angle t lies r (1 - cos(t / 2)) inside the arc at its middle.
    constexpr double kSagitta = 0.125;
    const double step = r > kSagitta ? 2 * std::acos(1 - kSagitta / r) : 4.0;
    const int n = int(std::ceil(std::min(std::fabs(sweep) / step, kMostChords)));
    double px = cx + std::cos(from) * r, py = cy - std::sin(from) * r;
    if (n == 0) {
        out.push_back(CoverPiece{float(px), float(py), float(px), float(py), radius});
        return;
    }
    for (int i = 1; i <= n; ++i) {
        const double a = from + sweep * i / n;
        const double x = cx + std::cos(a) * r, y = cy - std::sin(a) * r;
        out.push_back(CoverPiece{float(px), float(py), float(x), float(y), radius});
        px = x;
        py = y;
    }
}

bool MoveUncovered(const std::vector<CoverPiece>& pieces, TPicture* erased, TPicture* left,
                   int threads) {
    const int rows = TPictureRows(erased);
    const int words = TileColumnsTPicture(erased);
    const int tileRows = TileRowsTPicture(erased);
    const int bands = (tileRows + kBandTileRows - 1) / kBandTileRows;
    if (bands == 0) return true;
    std::vector<std::vector<LeftTile>> found;
    // The pieces of each band, in the pieces' order.
    std::vector<std::uint32_t> start, items;
    try {
        found.resize(std::size_t(bands));
        start.assign(std::size_t(bands) + 1, 0);
        for (const CoverPiece& p : pieces) {
            if (!Usable(p)) continue;
            int first = 0, last = 0;
            RowsOf(p, rows, &first, &last);
            for (int b = first / kBandRows; first <= last && b <= last / kBandRows; ++b)
                ++start[std::size_t(b) + 1];
        }
        for (int b = 0; b < bands; ++b) start[std::size_t(b) + 1] += start[std::size_t(b)];
        items.resize(start[std::size_t(bands)]);
        std::vector<std::uint32_t> at(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const CoverPiece& p = pieces[k];
            if (!Usable(p)) continue;
            int first = 0, last = 0;
            RowsOf(p, rows, &first, &last);
            for (int b = first / kBandRows; first <= last && b <= last / kBandRows; ++b)
                items[at[std::size_t(b)]++] = std::uint32_t(k);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }

    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    vq::RunBands(std::max(1, std::min(threads, bands)), [&](int) {
        std::vector<std::uint32_t> cover;
        try {
            cover.resize(std::size_t(words) * kBandRows);
        } catch (const std::bad_alloc&) {
            failed = true;
            return;
        }
        for (int b = next++; b < bands && !failed; b = next++) {
            const int tr0 = b * kBandTileRows;
            const int tr1 = std::min(tileRows, tr0 + kBandTileRows);
            bool ink = false;
            for (int tr = tr0; tr < tr1 && !ink; ++tr)
                for (int tc = 0; tc < words && !ink; ++tc)
                    ink = GetTileKindTPicture(erased, tr, tc) != TILE_WHITE;
            if (!ink) continue;
            const int y0 = tr0 * kTileSide;
            const int y1 = std::min(rows, tr1 * kTileSide);
            std::fill(cover.begin(), cover.end(), 0u);
            for (std::uint32_t i = start[std::size_t(b)]; i < start[std::size_t(b) + 1]; ++i) {
                const CoverPiece& p = pieces[items[i]];
                int first = 0, last = 0;
                RowsOf(p, rows, &first, &last);
                const Reach reach(p);
                for (int y = std::max(first, y0); y <= std::min(last, y1 - 1); ++y) {
                    double lo = 0, hi = 0;
                    if (!reach.Row(y, &lo, &hi)) continue;
                    if (hi < 0 || lo >= 32.0 * words) continue;
                    SetColumns(&cover[std::size_t(y - y0) * std::size_t(words)], words,
                               int(std::ceil(lo)), int(std::floor(hi)));
                }
            }
            for (int tr = tr0; tr < tr1; ++tr) {
                const int height = TileHeightTPicture(erased, tr);
                for (int tc = 0; tc < words; ++tc) {
                    const int kind = GetTileKindTPicture(erased, tr, tc);
                    if (kind == TILE_WHITE) continue;
                    const std::uint8_t* bits =
                        kind == TILE_BITMAP ? GetTileBitsTPicture(erased, tr, tc) : nullptr;
                    const std::uint32_t mask = TileColumnMaskTPicture(erased, tc);
                    LeftTile t{tr, tc, {}};
                    std::uint32_t any = 0;
                    for (int r = 0; r < height; ++r) {
                        const std::uint32_t v = (bits ? TileRowBits(bits, r) : mask) & mask;
                        const std::size_t y = std::size_t(tr * kTileSide + r - y0);
                        t.bits[r] = v & ~cover[y * std::size_t(words) + std::size_t(tc)];
                        any |= t.bits[r];
                    }
                    if (!any) continue;
                    try {
                        found[std::size_t(b)].push_back(t);
                    } catch (const std::bad_alloc&) {
                        failed = true;
                        break;
                    }
                }
            }
        }
    });
    if (failed) return false;
    // Both images are written here, on one thread: tiles are taken from their stores.
    for (const auto& band : found)
        for (const LeftTile& t : band) {
            std::uint8_t* to = MakeTileBitmapTPicture(left, t.row, t.column);
            std::uint8_t* from = MakeTileBitmapTPicture(erased, t.row, t.column);
            if (!to || !from) return false;
            for (int r = 0; r < kTileSide; ++r) {
                SetTileRowBits(to, r, TileRowBits(to, r) | t.bits[r]);
                SetTileRowBits(from, r, TileRowBits(from, r) & ~t.bits[r]);
            }
        }
    return true;
}

}  // namespace reditimpl
