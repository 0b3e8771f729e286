// Marking the raster objects a conversion's records lie on (see convkeep.h).
#include "raster/convkeep.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/largepages.h"
#include "platform/parallel.h"
#include "raster/convcover.h"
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
// Records per share of the sampling, rows per band of the object search at the least.
constexpr std::size_t kRecordsPerShare = 64;
constexpr std::size_t kSharesPerThread = 8;
// Records handed at once to the sampling beside the records' coming.
constexpr std::size_t kRecordsPerBatch = 256;
constexpr int kRowsPerBand = 256;

// Page angle of a point about a centre (y grows downwards, angles counter-clockwise).
double PageAngle(double cx, double cy, double x, double y) { return std::atan2(cy - y, x - cx); }

// The threads the run was given (one per core unless set).
int Threads() { return vq::ThreadsOrCores(r2vGetThreadCount()); }

// Samples the strokes of records on the image; reads the image only, so that several
// samplers may share it.
class Sampler {
public:
    Sampler(const TPicture* image, std::vector<IntPoint>& seeds)
        : image_(image),
          seeds_(seeds),
          columns_(TPictureColumns(image)),
          rows_(TPictureRows(image)) {}

    void Begin() { onBlack_ = false; }

    // Depends on the pixel the point lies in alone. `kInside`: the point lies a pixel
    // inside the image, so that neither it nor its neighbours need the bounds checked.
    template <bool kInside = false>
    bool BlackNear(double x, double y, IntPoint* hit) {
        // Off the image by more than a pixel, or not a number.
        if (!kInside && !(x >= -1.0 && x < columns_ + 1.0 && y >= -1.0 && y < rows_ + 1.0))
            return false;
        const int px = kInside ? static_cast<int>(x) : Floor(x);
        const int py = kInside ? static_cast<int>(y) : Floor(y);
        // The record runs on the stroke's centre line; a pixel next to the sample stands
        // in where rounding put the sample just off a thin stroke.
        if ((kInside || (px >= 0 && py >= 0 && px < columns_ && py < rows_)) && Black(px, py)) {
            *hit = IntPoint{px, py};
            return true;
        }
        static const int order[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                        {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const auto& d : order) {
            const int qx = px + d[0], qy = py + d[1];
            if (!kInside && (qx < 0 || qy < 0 || qx >= columns_ || qy >= rows_)) continue;
            if (Black(qx, qy)) {
                *hit = IntPoint{qx, qy};
                return true;
            }
        }
        return false;
    }

    template <bool kInside = false>
    void At(double x, double y) {
        // A sample in the pixel of the one before it finds what that one found, and most
        // samples do: telling them apart first cost more, in mispredicted branches, than
        // looking the pixel up again.
        IntPoint hit{};
        const bool black = BlackNear<kInside>(x, y, &hit);
        if (black && !onBlack_) seeds_.push_back(hit);
        onBlack_ = black;
    }

    void Segment(double x1, double y1, double x2, double y2) {
        const double length = std::hypot(x2 - x1, y2 - y1);
        if (!std::isfinite(length)) return;
        const double n = std::ceil(std::fmin(length / kStep, kMaxSamples));
        const int count = static_cast<int>(n);
        const double dx = x2 - x1, dy = y2 - y1;
        // The samples of a segment run monotonically from its first to its last (rounding
        // keeps the order): when those two lie a pixel inside the image, all of them do.
        if (Inside(x1, y1) && Inside(x1 + dx, y1 + dy))
            Along<true>(x1, y1, dx, dy, count);
        else
            Along<false>(x1, y1, dx, dy, count);
    }

    void Arc(double cx, double cy, double r, double from, double sweep) {
        const double length = std::fabs(sweep) * r;
        if (!std::isfinite(length)) return;
        const int count = static_cast<int>(std::ceil(std::fmin(length / kStep, kMaxSamples)));
        for (int i = 0; i <= count; ++i) {
            const double a = from + sweep * (count ? static_cast<double>(i) / count : 0.0);
            At(cx + std::cos(a) * r, cy - std::sin(a) * r);
        }
    }

private:
    bool Inside(double x, double y) const {
        return x >= 1.0 && x < columns_ - 1.0 && y >= 1.0 && y < rows_ - 1.0;
    }

    template <bool kInside>
    void Along(double x1, double y1, double dx, double dy, int count) {
        for (int i = 0; i <= count; ++i) {
            const double t = count ? static_cast<double>(i) / count : 0.0;
            At<kInside>(x1 + dx * t, y1 + dy * t);
        }
    }

    // floor(v) for v in [-1, 2^31 - 1).
    static int Floor(double v) {
        const int i = static_cast<int>(v);
        return v < i ? i - 1 : i;
    }

    // A pixel of the image; consecutive samples mostly lie in one tile, whose kind and
    // bits are kept.
    bool Black(int x, int y) {
        const int tr = y >> 5, tc = x >> 5;
        if (tr != tileRow_ || tc != tileColumn_) {
            tileRow_ = tr;
            tileColumn_ = tc;
            tileKind_ = GetTileKindTPicture(image_, tr, tc);
            tileBits_ = tileKind_ == TILE_BITMAP ? GetTileBitsTPicture(image_, tr, tc) : nullptr;
        }
        if (tileKind_ != TILE_BITMAP) return tileKind_ == TILE_BLACK;
        return (TileRowBits(tileBits_, y & 31) >> (31 - (x & 31))) & 1;
    }

    const TPicture* image_;
    std::vector<IntPoint>& seeds_;
    const int columns_, rows_;
    // Whether the last sample of the record lay on black: one seed per black stretch.
    bool onBlack_ = false;
    int tileRow_ = -1, tileColumn_ = -1;
    int tileKind_ = TILE_WHITE;
    const std::uint8_t* tileBits_ = nullptr;
};

// An arc record's start angle (`from`) and its sweep. Which way the arc runs is read off
// the raster: the side whose middle lies on the stroke. Sampling the other side would
// erase whatever lies there.
double ArcSweep(Sampler& s, const std::int32_t* v, double* from = nullptr) {
    const double cx = v[0] / kUnit, cy = v[1] / kUnit, rad = v[2] / kUnit;
    const double a1 = PageAngle(cx, cy, v[3] / kUnit, v[4] / kUnit);
    const double a2 = PageAngle(cx, cy, v[5] / kUnit, v[6] / kUnit);
    double ccw = std::fmod(a2 - a1, kTwoPi);
    if (ccw <= 0) ccw += kTwoPi;
    const double cw = ccw - kTwoPi;
    IntPoint hit{};
    const double mc = a1 + ccw / 2, mw = a1 + cw / 2;
    const bool onCcw = s.BlackNear(cx + std::cos(mc) * rad, cy - std::sin(mc) * rad, &hit);
    const bool onCw = s.BlackNear(cx + std::cos(mw) * rad, cy - std::sin(mw) * rad, &hit);
    if (from) *from = a1;
    return onCcw || !onCw ? ccw : cw;
}

// Whether a block of `bytes` is taken whole from the system: a fresh block of the heap
// faults once per small page as it is first written (or read), and on this work a fault
// costs more than zeroing a large page. Small blocks stay on the heap, where a small
// selection's conversion needs no large page per block.
bool TakeWhole(std::size_t bytes) {
    constexpr std::size_t kWholeFrom = std::size_t(64) << 10;
    return bytes >= kWholeFrom && vq::WorthLargeAlloc(std::max(bytes, kWholeFrom << 4));
}

// One value per run of the page, left unset: the bands write every value. A page has
// millions of runs, and filling their values on one thread before the bands write them
// cost as much as the bands' work. A page's worth is taken whole from the system: from
// the heap, the bands' first touch of it faulted once per small page.
template <class T>
class RunValues {
public:
    RunValues() = default;
    RunValues(const RunValues&) = delete;
    RunValues& operator=(const RunValues&) = delete;
    ~RunValues() { Release(); }

    // Throws std::bad_alloc when memory runs out. With `zeroed`, every value reads 0
    // (as a block taken whole does in any case).
    void Allocate(std::size_t n, bool zeroed = false) {
        Release();
        const std::size_t bytes = (n ? n : 1) * sizeof(T);
        const bool large = TakeWhole(bytes);
        T* p = static_cast<T*>(large    ? vq::LargeAlloc(bytes)
                               : zeroed ? std::calloc(1, bytes)
                                        : std::malloc(bytes));
        if (!p) throw std::bad_alloc();
        values_ = p;
        bytes_ = bytes;
        large_ = large;
        size_ = n;
    }
    // Gives the pages after the first n values back: a large page the last value lies in
    // was taken whole, a few megabytes over a page's bands.
    void Trim(std::size_t n) {
        if (!large_ || n >= size_) return;
        const std::size_t whole = (bytes_ + vq::kLargeBlockBytes - 1) & ~(vq::kLargeBlockBytes - 1);
        vq::ReleasePages(values_ + n, whole - n * sizeof(T));
    }
    T& operator[](std::size_t i) { return values_[i]; }
    const T& operator[](std::size_t i) const { return values_[i]; }
    std::size_t size() const { return size_; }

private:
    void Release() {
        if (large_)
            vq::LargeFree(values_, bytes_);
        else
            std::free(values_);
        values_ = nullptr;
        size_ = bytes_ = 0;
        large_ = false;
    }

    T* values_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0;
    bool large_ = false;
};

// A black run of a row: columns s .. e - 1.
struct Run {
    std::int32_t s, e;
};

// A tile of a tile row that holds ink: its column and, for a bitmap, its bits (null for
// an all-black tile).
struct InkTile {
    int column;
    const std::uint8_t* bits;
    std::uint32_t mask;  // the columns of the tile inside the image
};

// The tiles of tile row tr that hold ink, in column order.
void InkTilesOf(const TPicture* image, int tr, std::vector<InkTile>& out) {
    out.clear();
    const int columns = TileColumnsTPicture(image);
    for (int tc = 0; tc < columns; ++tc) {
        const int kind = GetTileKindTPicture(image, tr, tc);
        if (kind == TILE_WHITE) continue;
        out.push_back(InkTile{tc,
                              kind == TILE_BITMAP ? GetTileBitsTPicture(image, tr, tc) : nullptr,
                              TileColumnMaskTPicture(image, tc)});
    }
}

// Whether a bitmap among the tiles of tile row tr is all white, or all black inside the
// image: a tile a move between images would turn into a marker.
bool AnyUniform(const TPicture* image, int tr, const std::vector<InkTile>& tiles) {
    const bool fullHeight = TileHeightTPicture(image, tr) == kTileSide;
    for (const InkTile& t : tiles) {
        if (!t.bits) continue;
        std::uint32_t any = 0, all = 0xFFFFFFFFu;
        for (int r = 0; r < kTileSide; ++r) {
            const std::uint32_t v = TileRowBits(t.bits, r);
            any |= v;
            all &= v;
        }
        if (any == 0 || (fullHeight && t.mask == 0xFFFFFFFFu && all == 0xFFFFFFFFu)) return true;
    }
    return false;
}

// Writes the black runs of row r (0 .. 31) of a tile row, given by its tiles with ink,
// from out[n] on (white tiles between them end a run); returns the runs written so far.
std::size_t RunsOfRow(const std::vector<InkTile>& tiles, int r, Run* out, std::size_t n) {
    bool open = false;
    std::int32_t start = 0;
    int next = -1;  // the column after the last tile seen
    for (const InkTile& t : tiles) {
        if (open && t.column != next) {
            out[n++] = Run{start, 32 * next};
            open = false;
        }
        next = t.column + 1;
        const std::uint32_t v = (t.bits ? TileRowBits(t.bits, r) : 0xFFFFFFFFu) & t.mask;
        if (v == (open ? 0xFFFFFFFFu : 0u)) continue;
        const std::int32_t base = 32 * t.column;
        int pos = 0;
        while (pos < 32) {
            const std::uint32_t rest = v << pos;
            if (!open) {
                if (rest == 0) break;
                pos += __builtin_clz(rest);
                start = base + pos;
                open = true;
            } else {
                // The bits shifted in at the bottom are not white pixels.
                const std::uint32_t white = ~rest & (0xFFFFFFFFu << pos);
                if (white == 0) break;
                pos += __builtin_clz(white);
                out[n++] = Run{start, base + pos};
                open = false;
            }
        }
    }
    if (open) out[n++] = Run{start, 32 * next};
    return n;
}

// The most runs rows first .. last - 1 can hold, told from their tiles' kinds alone: a
// row of a bitmap tile starts at most every other pixel, a black tile's at its first.
std::size_t MostRuns(const TPicture* image, int first, int last) {
    std::size_t most = 0;
    const int columns = TileColumnsTPicture(image);
    for (int tr = first >> 5; first < last && tr <= (last - 1) >> 5; ++tr) {
        std::size_t perRow = 0;
        for (int tc = 0; tc < columns; ++tc) {
            const int kind = GetTileKindTPicture(image, tr, tc);
            perRow += kind == TILE_BITMAP ? 16 : kind == TILE_WHITE ? 0 : 1;
        }
        const int rows = std::min(last, 32 * tr + 32) - std::max(first, 32 * tr);
        most += perRow * std::size_t(rows);
    }
    return most;
}

// The 8-connected objects of an image, as a forest over its black runs. The runs are read
// and joined in bands of rows, each band on a thread of its own, and the bands are then
// joined along their edges; which object a run belongs to does not depend on the bands.
class RunObjects {
public:
    // Throws std::bad_alloc when memory runs out.
    void Build(const TPicture* image, int threads) {
        rows_ = TPictureRows(image);
        const int bands = std::max(1, std::min(threads, rows_ / kRowsPerBand));
        bands_ = std::vector<Band>(std::size_t(bands));
        for (int b = 0; b < bands; ++b) {
            bands_[std::size_t(b)].first = int(vq::ShareStart(b, bands, std::size_t(rows_)));
            bands_[std::size_t(b)].last = int(vq::ShareStart(b + 1, bands, std::size_t(rows_)));
        }
        // Mostly built beside the conversion, which needs the band threads more.
        vq::RunBandsBeside(bands, [&](int b) {
            Band& band = bands_[std::size_t(b)];
            // The runs go straight into a block that holds the most the band's tiles can
            // have, only the part written ever being touched: grown as a vector, they
            // were copied at every step into fresh memory, whose faults compete with the
            // run's own.
            band.runs.Allocate(MostRuns(image, band.first, band.last));
            std::vector<InkTile> tiles;
            band.rowStart.reserve(std::size_t(band.last - band.first) + 1);
            std::size_t n = 0;
            for (int y = band.first; y < band.last; ++y) {
                band.rowStart.push_back(std::int32_t(n));
                if (y == band.first || (y & 31) == 0) {
                    InkTilesOf(image, y >> 5, tiles);
                    band.uniform = band.uniform || AnyUniform(image, y >> 5, tiles);
                }
                n = RunsOfRow(tiles, y & 31, &band.runs[0], n);
            }
            band.rowStart.push_back(std::int32_t(n));
            band.count = n;
            band.runs.Trim(n);
        });
        std::size_t total = 0;
        uniform_ = false;
        for (Band& band : bands_) {
            band.base = std::int32_t(total);
            total += band.count;
            uniform_ = uniform_ || band.uniform;
        }
        if (total > std::size_t(INT32_MAX)) throw std::bad_alloc();
        parent_.Allocate(total);
        vq::RunBandsBeside(bands, [&](int b) {
            Band& band = bands_[std::size_t(b)];
            for (std::size_t i = 0; i < band.count; ++i)
                parent_[std::size_t(band.base) + i] = band.base + std::int32_t(i);
            std::size_t joined = 0;
            for (int y = band.first + 1; y < band.last; ++y) joined += JoinRows(y);
            band.joined = joined;
        });
        // Every join of two objects leaves one object fewer.
        objects_ = total;
        for (int b = 0; b < bands; ++b) {
            if (b > 0) objects_ -= JoinRows(bands_[std::size_t(b)].first);
            objects_ -= bands_[std::size_t(b)].joined;
        }
    }

    // The number of objects.
    std::size_t Objects() const { return objects_; }
    // Whether moving the image's tiles to another image would pack some of them.
    bool Uniform() const { return uniform_; }

    // The run of row y that holds column x; -1 when the pixel is white.
    std::int32_t RunAt(int x, int y) const {
        if (y < 0 || y >= rows_) return -1;
        const Band& band = BandOf(y);
        const Run* runs = &band.runs[0];
        const Run* first = runs + band.rowStart[std::size_t(y - band.first)];
        const Run* last = runs + band.rowStart[std::size_t(y - band.first) + 1];
        const Run* it =
            std::upper_bound(first, last, x, [](int v, const Run& r) { return v < r.s; });
        if (it == first || (it - 1)->e <= x) return -1;
        return band.base + std::int32_t(it - 1 - runs);
    }

    // The object of a run; compresses the path (one thread only).
    std::int32_t Find(std::int32_t i) {
        while (parent_[std::size_t(i)] != i) {
            parent_[std::size_t(i)] = parent_[std::size_t(parent_[std::size_t(i)])];
            i = parent_[std::size_t(i)];
        }
        return i;
    }

    std::size_t size() const { return parent_.size(); }

    // Which runs belong to an object `marked` holds (1) and which not (0), worked out in
    // the bands; returns the number of runs taken.
    std::size_t Taken(const RunValues<std::uint8_t>& marked, RunValues<std::uint8_t>& take) const {
        take.Allocate(parent_.size());
        std::vector<std::size_t> counts(bands_.size(), 0);
        vq::RunBands(int(bands_.size()), [&](int b) {
            const Band& band = bands_[std::size_t(b)];
            std::size_t n = 0;
            for (std::size_t k = 0; k < band.count; ++k) {
                const std::size_t i = std::size_t(band.base) + k;
                take[i] = marked[std::size_t(Root(std::int32_t(i)))];
                n += take[i];
            }
            counts[std::size_t(b)] = n;
        });
        std::size_t n = 0;
        for (const std::size_t c : counts) n += c;
        return n;
    }

    // Calls f(y, runs) for every row with the runs whose `take` is `want`, as a run list
    // (pairs ended by -1), in row order; stops at the first false.
    template <class F>
    bool ForRows(const RunValues<std::uint8_t>& take, std::uint8_t want, F&& f) const {
        std::vector<std::int32_t> list;
        for (const Band& band : bands_) {
            for (int y = band.first; y < band.last; ++y) {
                list.clear();
                const std::int32_t from = band.rowStart[std::size_t(y - band.first)];
                const std::int32_t to = band.rowStart[std::size_t(y - band.first) + 1];
                for (std::int32_t k = from; k < to; ++k) {
                    if (take[std::size_t(band.base + k)] != want) continue;
                    list.push_back(band.runs[std::size_t(k)].s);
                    list.push_back(band.runs[std::size_t(k)].e);
                }
                if (list.empty()) continue;
                list.push_back(-1);
                if (!f(y, list.data())) return false;
            }
        }
        return true;
    }

private:
    struct Band {
        int first = 0, last = 0;  // rows first .. last - 1
        std::int32_t base = 0;    // index of the band's first run among all runs
        RunValues<Run> runs;      // `count` of them written
        std::size_t count = 0;
        std::vector<std::int32_t> rowStart;  // per row of the band, and one past the last
        std::size_t joined = 0;              // joins of two objects inside the band
        bool uniform = false;                // some tile AnyUniform
    };

    const Band& BandOf(int y) const {
        const auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                                         [](int v, const Band& b) { return v < b.first; });
        return *(it - 1);
    }

    // The object of a run without changing the forest (any thread).
    std::int32_t Root(std::int32_t i) const {
        while (parent_[std::size_t(i)] != i) i = parent_[std::size_t(i)];
        return i;
    }

    // Whether a and b were two objects.
    bool Union(std::int32_t a, std::int32_t b) {
        a = Find(a);
        b = Find(b);
        if (a == b) return false;
        // The smaller index is the root: a band's runs then only ever point into the band
        // or an earlier one.
        if (a < b)
            parent_[std::size_t(b)] = a;
        else
            parent_[std::size_t(a)] = b;
        return true;
    }

    // Joins the runs of row y with the runs of row y - 1 they touch, corners included;
    // returns the joins of two objects.
    std::size_t JoinRows(int y) {
        const Band& above = BandOf(y - 1);
        const Band& here = BandOf(y);
        const std::int32_t a0 = above.rowStart[std::size_t(y - 1 - above.first)];
        const std::int32_t a1 = above.rowStart[std::size_t(y - above.first)];
        const std::int32_t h0 = here.rowStart[std::size_t(y - here.first)];
        const std::int32_t h1 = here.rowStart[std::size_t(y + 1 - here.first)];
        std::int32_t i = a0, j = h0;
        std::size_t joined = 0;
        while (i < a1 && j < h1) {
            const Run& p = above.runs[std::size_t(i)];
            const Run& q = here.runs[std::size_t(j)];
            if (p.s <= q.e && q.s <= p.e) joined += Union(above.base + i, here.base + j);
            if (p.e < q.e)
                ++i;
            else
                ++j;
        }
        return joined;
    }

    int rows_ = 0;
    std::vector<Band> bands_;
    RunValues<std::int32_t> parent_;
    std::size_t objects_ = 0;
    bool uniform_ = false;
};

}  // namespace

// A run hands back a drawing's records one by one on the thread that waits for it: kept
// in a vector, each growth copied them all into fresh memory, a fault per small page on
// that thread. Blocks taken whole from the system and never moved fault once per large
// page.
class ConvertedObjects::Records {
public:
    Records() = default;
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    ~Records() {
        for (const Block& b : blocks_) {
            if (b.whole)
                vq::LargeFree(b.start, b.bytes);
            else
                std::free(b.start);
        }
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Reads only what Add wrote before record k, so that a thread handed records up to
    // k can read them while more come.
    const Record& operator[](std::size_t k) const {
        const int c = Chunk(k);
        return chunks_[c][k - First(c)];
    }

    // A new record, blank; throws std::bad_alloc when memory runs out.
    Record& Add() {
        const int c = Chunk(size_);
        if (size_ == First(c)) {
            if (c >= kChunks) throw std::bad_alloc();
            chunks_[c] = Take<Record>(First(c + 1) - First(c));
        }
        Record* r = new (&chunks_[c][size_ - First(c)]) Record();
        ++size_;
        return *r;
    }

    // Room for n values, which stay until the records go.
    template <class T>
    T* Take(std::size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        const std::size_t bytes = (n ? n : 1) * sizeof(T);
        const std::size_t align = alignof(std::max_align_t);
        const std::size_t rounded = (bytes + align - 1) & ~(align - 1);
        if (rounded > left_) {
            const std::size_t size = std::max(rounded, vq::kLargeBlockBytes);
            const bool whole = TakeWhole(size);
            void* p = whole ? vq::LargeAlloc(size) : std::malloc(size);
            if (!p) throw std::bad_alloc();
            try {
                blocks_.push_back(Block{p, size, whole});
            } catch (...) {
                whole ? vq::LargeFree(p, size) : std::free(p);
                throw;
            }
            next_ = static_cast<char*>(p);
            left_ = size;
        }
        T* out = reinterpret_cast<T*>(next_);
        next_ += rounded;
        left_ -= rounded;
        return out;
    }

private:
    // Chunk c holds kFirstChunk << c records, so that a few chunks hold any run's.
    static constexpr std::size_t kFirstChunk = 4096;
    static constexpr int kChunks = 40;
    static std::size_t First(int c) { return kFirstChunk * ((std::size_t(1) << c) - 1); }
    static int Chunk(std::size_t k) { return std::bit_width(k / kFirstChunk + 1) - 1; }
    struct Block {
        void* start;
        std::size_t bytes;
        bool whole;
    };
    std::vector<Block> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    Record* chunks_[kChunks] = {};
    std::size_t size_ = 0;
};

struct ConvertedObjects::Objects {
    RunObjects forest;
    // Per run: 1 for the root of an object a seed lies on. Sized, and its pages touched,
    // once the forest is built, on the thread that built it.
    RunValues<std::uint8_t> marked;
    std::size_t markedObjects = 0;
    // The forest and `marked` are ready: the sampler beside may mark from now on.
    std::atomic<bool> ready{false};

    // Throws std::bad_alloc when memory runs out.
    void Prepare() {
        marked.Allocate(forest.size(), true);
        if (forest.size()) std::memset(&marked[0], 0, forest.size());
    }
    // Marks the objects under seeds; on one thread at a time (finding compresses paths).
    void MarkSeeds(const IntPoint* seeds, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::int32_t run = forest.RunAt(seeds[k].x, seeds[k].y);
            if (run < 0) continue;
            std::uint8_t& m = marked[std::size_t(forest.Find(run))];
            markedObjects += m == 0;
            m = 1;
        }
    }
};

// The records handed over beside Mark are sampled in the order they came, each batch as
// soon as it is handed over, and the objects under their seeds marked once the forest is
// ready; only the sampler's thread touches its seeds and the marks until it ends.
struct ConvertedObjects::Beside {
    std::mutex lock;
    std::condition_variable handedOver;
    std::size_t handed = 0;  // records handed over so far
    bool last = false;       // no more come: the sampler ends once it has sampled them
    bool abandon = false;    // the sampler ends at once
    // The sampler's own, read once it has ended.
    std::vector<IntPoint> seeds;
    std::size_t reached = 0;  // the records `seeds` covers
    std::size_t marked = 0;   // the seeds whose objects are marked
    bool failed = false;
    std::thread thread;
};

ConvertedObjects::ConvertedObjects(rastImage image) : image_(image) {}

ConvertedObjects::~ConvertedObjects() {
    EndSamplingBeside(false);
    if (finder_.joinable()) finder_.join();
}

void ConvertedObjects::FindObjectsBeside(int threads, std::function<void()> meanwhile) {
    if (!image_ || finder_.joinable()) return;
    // The engine that knows the run's threads is bound to this thread, not the finder.
    if (threads <= 0) threads = Threads();
    // A run held to one thread gets no second one beside it, nor the forest's memory on
    // top of its own.
    if (threads <= 1) return;
    try {
        objects_ = std::make_unique<Objects>();
    } catch (...) {
        return;
    }
    seedsMarked_ = 0;
    Objects* found = objects_.get();
    // The records come on the caller's thread while the run hands them back, and the
    // run's threads are then idle: what is sampled and marked meanwhile is not after it.
    // Its thread starts first: starting a thread waits for the page faults in progress,
    // and the finder takes fresh memory at once.
    try {
        sampler_ = std::make_unique<Beside>();
        Beside* b = sampler_.get();
        b->thread = std::thread([this, b, found, threads, meanwhile = std::move(meanwhile)] {
            // The records come only once the run has ended.
            if (meanwhile) meanwhile();
            std::size_t at = 0;
            for (;;) {
                std::size_t upto = 0;
                {
                    std::unique_lock<std::mutex> hold(b->lock);
                    b->handedOver.wait(hold,
                                       [&] { return b->handed > at || b->last || b->abandon; });
                    if (b->abandon || b->handed == at) break;
                    upto = b->handed;
                }
                try {
                    SampleRange(at, upto, threads, true, b->seeds);
                } catch (...) {
                    b->failed = true;
                    break;
                }
                at = upto;
                b->reached = at;
                if (found->ready.load(std::memory_order_acquire)) {
                    found->MarkSeeds(b->seeds.data() + b->marked, b->seeds.size() - b->marked);
                    b->marked = b->seeds.size();
                }
            }
        });
    } catch (...) {
        sampler_.reset();
    }
    const TPicture* image = image_;
    try {
        finder_ = std::thread([found, image, threads] {
            try {
                found->forest.Build(image, threads);
                found->Prepare();
                found->ready.store(true, std::memory_order_release);
            } catch (...) {
                // Never ready: the objects are found again after the run, which reports
                // what stops it.
            }
        });
    } catch (...) {
        // The same.
    }
}

void ConvertedObjects::Settle() {
    EndSamplingBeside(false);
    if (finder_.joinable()) finder_.join();
    objects_.reset();
    seedsMarked_ = 0;
}

void ConvertedObjects::Mark(int kind, const void* record) {
    if (!record || !image_) return;
    if (kind != R2V_POINT_LIST && (kind & 15) != R2V_LINE && (kind & 15) != R2V_CIRCLE &&
        (kind & 15) != R2V_ARC)
        return;
    if (!records_) records_ = std::make_unique<Records>();
    if (kind == R2V_POINT_LIST) {
        const auto* bytes = static_cast<const unsigned char*>(record);
        double head[2];
        std::memcpy(head, bytes, sizeof head);
        if (!(head[1] >= 1)) return;
        const int n =
            head[1] > kMaxSamples ? static_cast<int>(kMaxSamples) : static_cast<int>(head[1]);
        double* points = records_->Take<double>(2 * std::size_t(n));
        std::memcpy(points, bytes + sizeof head, sizeof(double) * 2 * std::size_t(n));
        Record& r = records_->Add();
        r.kind = kind;
        r.count = std::uint32_t(n);
        r.points = points;
        r.v[0] = head[0] >= 0 && head[0] < INT32_MAX ? std::int32_t(head[0]) : 0;
    } else {
        Record& r = records_->Add();
        r.kind = kind;
        std::memcpy(r.v, record, sizeof r.v);
    }
    sampled_ = false;
    if (sampler_ && records_->size() - handed_ >= kRecordsPerBatch) {
        handed_ = records_->size();
        {
            const std::lock_guard<std::mutex> hold(sampler_->lock);
            sampler_->handed = handed_;
        }
        sampler_->handedOver.notify_one();
    }
}

void ConvertedObjects::SeedsOf(std::size_t first, std::size_t last,
                               std::vector<IntPoint>& seeds) const {
    Sampler s(image_, seeds);
    for (std::size_t k = first; k < last; ++k) {
        const Record& r = (*records_)[k];
        s.Begin();
        if (r.kind == R2V_POINT_LIST) {
            const std::size_t n = r.count;
            for (std::size_t i = 0; i < n; ++i) {
                if (i == 0)
                    s.At(r.points[0], r.points[1]);
                else
                    s.Segment(r.points[2 * i - 2], r.points[2 * i - 1], r.points[2 * i],
                              r.points[2 * i + 1]);
            }
            continue;
        }
        const std::int32_t* v = r.v;
        switch (r.kind & 15) {
            case R2V_LINE:
                s.Segment(v[0] / kUnit, v[1] / kUnit, v[2] / kUnit, v[3] / kUnit);
                break;
            case R2V_CIRCLE:
                s.Arc(v[0] / kUnit, v[1] / kUnit, v[2] / kUnit, 0.0, kTwoPi);
                break;
            case R2V_ARC: {
                double from = 0;
                const double sweep = ArcSweep(s, v, &from);
                s.Arc(v[0] / kUnit, v[1] / kUnit, v[2] / kUnit, from, sweep);
                break;
            }
            default:
                break;
        }
    }
}

double ConvertedObjects::Samples(const Record& r) {
    // Only the balance of the shares depends on this, never the seeds (so no hypot, which
    // costs several times the square root).
    const auto Square = [](double v) { return v * v; };
    double length = 0;
    if (r.kind == R2V_POINT_LIST) {
        for (std::size_t i = 2; i + 1 < 2 * std::size_t(r.count); i += 2)
            length += std::sqrt(Square(r.points[i] - r.points[i - 2]) +
                                Square(r.points[i + 1] - r.points[i - 1]));
    } else {
        const std::int32_t* v = r.v;
        switch (r.kind & 15) {
            case R2V_LINE:
                length =
                    std::sqrt(Square(double(v[2]) - v[0]) + Square(double(v[3]) - v[1])) / kUnit;
                break;
            case R2V_CIRCLE:
            case R2V_ARC:
                // An arc is sampled along one of its two sides, chosen on the raster.
                length = kTwoPi * std::fabs(double(v[2])) / kUnit;
                break;
            default:
                break;
        }
    }
    // Every record costs something, however short.
    constexpr double kPerRecord = 8;
    return kPerRecord + (std::isfinite(length) ? std::fmin(length / kStep, kMaxSamples) : 0.0);
}

void ConvertedObjects::SampleRange(std::size_t first, std::size_t last, int threads, bool beside,
                                   std::vector<IntPoint>& seeds) const {
    const std::size_t n = last - first;
    // A long line samples far more than a character's strokes, and the run hands back
    // a drawing's long rules side by side: the records go in many more shares than
    // threads, each of about as many samples, each thread taking the next share left.
    const int shares = int(std::min<std::size_t>(std::size_t(threads) * kSharesPerThread,
                                                 (n + kRecordsPerShare - 1) / kRecordsPerShare));
    if (threads <= 1 || shares <= 1) {
        SeedsOf(first, last, seeds);
        return;
    }
    std::vector<double> before(n + 1, 0.0);
    for (std::size_t k = 0; k < n; ++k) before[k + 1] = before[k] + Samples((*records_)[first + k]);
    std::vector<std::size_t> start(std::size_t(shares) + 1, n);
    start[0] = 0;
    for (int b = 1; b < shares; ++b) {
        const double at = before[n] * b / shares;
        start[std::size_t(b)] = std::max(
            start[std::size_t(b) - 1],
            std::size_t(std::lower_bound(before.begin(), before.end(), at) - before.begin()));
        start[std::size_t(b)] = std::min(start[std::size_t(b)], n);
    }
    // Each share keeps its own seeds; they join in record order.
    std::vector<std::vector<IntPoint>> found(static_cast<std::size_t>(shares));
    std::atomic<int> next{0};
    const auto work = [&](int) {
        for (int b = next++; b < shares; b = next++)
            SeedsOf(first + start[std::size_t(b)], first + start[std::size_t(b) + 1],
                    found[std::size_t(b)]);
    };
    if (beside)
        vq::RunBandsBeside(std::min(threads, shares), work);
    else
        vq::RunBands(std::min(threads, shares), work);
    for (const auto& f : found) seeds.insert(seeds.end(), f.begin(), f.end());
}

std::size_t ConvertedObjects::HandOverLast() {
    if (!sampler_) return 0;
    {
        const std::lock_guard<std::mutex> hold(sampler_->lock);
        sampler_->last = true;
    }
    sampler_->handedOver.notify_one();
    return handed_;
}

std::size_t ConvertedObjects::EndSamplingBeside(bool keep) {
    if (!sampler_) return 0;
    {
        const std::lock_guard<std::mutex> hold(sampler_->lock);
        (keep ? sampler_->last : sampler_->abandon) = true;
    }
    sampler_->handedOver.notify_one();
    if (sampler_->thread.joinable()) sampler_->thread.join();
    const std::unique_ptr<Beside> ended = std::move(sampler_);
    handed_ = 0;
    if (!keep || ended->failed) return 0;
    seeds_ = std::move(ended->seeds);
    seedsMarked_ = ended->marked;
    return ended->reached;
}

bool ConvertedObjects::Sample() {
    if (sampled_) return !sampleFailed_;
    sampled_ = true;
    sampleFailed_ = false;
    seeds_.clear();
    seedsMarked_ = 0;
    try {
        const std::size_t n = records_ ? records_->size() : 0;
        // The sampler beside finishes the records handed to it while the rest are sampled
        // here; the seeds are each record's own, so the sampler's, of the records before
        // the rest, come first as they are.
        const std::size_t handed = HandOverLast();
        std::vector<IntPoint> rest;
        SampleRange(handed, n, Threads(), false, rest);
        const std::size_t reached = EndSamplingBeside(true);
        SampleRange(reached, handed, Threads(), false, seeds_);
        seeds_.insert(seeds_.end(), rest.begin(), rest.end());
    } catch (const std::bad_alloc&) {
        EndSamplingBeside(false);
        seeds_.clear();
        seedsMarked_ = 0;
        sampleFailed_ = true;
    }
    return !sampleFailed_;
}

bool ConvertedObjects::MarkObjects() {
    // The caller changes the image once the objects are split, or erases it whole.
    if (finder_.joinable()) finder_.join();
    if (!Sample()) return false;
    if (seeds_.empty()) return true;
    try {
        if (!objects_ || !objects_->ready.load(std::memory_order_acquire)) {
            objects_ = std::make_unique<Objects>();
            seedsMarked_ = 0;
            objects_->forest.Build(image_, Threads());
            objects_->Prepare();
            objects_->ready.store(true, std::memory_order_release);
        }
        objects_->MarkSeeds(seeds_.data() + seedsMarked_, seeds_.size() - seedsMarked_);
        seedsMarked_ = seeds_.size();
    } catch (const std::bad_alloc&) {
        objects_.reset();
        seedsMarked_ = 0;
        return false;
    }
    return true;
}

bool ConvertedObjects::Whole() {
    // A logged image is split, its log recording what the split takes out.
    if (!image_ || rastUndoIsLogging(image_)) return false;
    if (!MarkObjects() || seeds_.empty()) return false;
    if (objects_->markedObjects != objects_->forest.Objects()) return false;
    // As a split that moved every tile to the erased image would leave them.
    if (objects_->forest.Uniform()) rastPackImage(image_);
    return true;
}

bool ConvertedObjects::Empty() {
    // Without the memory to sample, every record counts as lying on the raster: the split
    // then fails and the whole selection goes, as it was converted.
    if (!Sample()) return !records_ || records_->empty();
    return seeds_.empty();
}

namespace {

struct PictureFree {
    void operator()(TPicture* p) const { FreeTPicture(p); }
};

// Draws the runs of `objects` whose `take` is `want` into `picture`; false when memory ran
// out.
bool Draw(const RunObjects& objects, const RunValues<std::uint8_t>& take, std::uint8_t want,
          TPicture* picture) {
    return objects.ForRows(take, want, [&](int y, const std::int32_t* runs) {
        return PutRunsTPicture(picture, y, runs, 1) != 0;
    });
}

}  // namespace

int ConvertedObjects::Split(rastImage erased) {
    // The caller changes the image once this returns, whatever it returns.
    if (!MarkObjects()) return 0;
    if (seeds_.empty()) return 1;
    try {
        // The forest goes with this split: the image changes below.
        const std::unique_ptr<Objects> owned = std::move(objects_);
        seedsMarked_ = 0;
        RunObjects& objects = owned->forest;
        const RunValues<std::uint8_t>& marked = owned->marked;
        RunValues<std::uint8_t> take;
        const std::size_t taken = objects.Taken(marked, take);
        // Most of a drawing usually converts: then the few objects left are drawn anew and
        // the image's tiles are handed to `erased` whole. A logged image cannot hand its
        // tiles over.
        if (2 * taken > objects.size() && !rastUndoIsLogging(image_)) {
            std::unique_ptr<TPicture, PictureFree> kept(AllocTPictureLike(image_));
            if (!kept || !Draw(objects, take, 0, kept.get())) return 0;
            // Each step leaves the pixels of the image and `erased` together as they were
            // when it fails; the caller then puts `erased` back.
            if (!TPictureOrTPicture(erased, image_, 1)) return 0;
            if (!TPictureOrTPicture(image_, kept.get(), 1)) return 0;
            return TPictureAndNotTPicture(erased, image_, 0) ? 1 : 0;
        }
        // The marked objects are drawn into `erased` and only then taken out of the image,
        // so that a failure on the way leaves the image whole.
        if (!Draw(objects, take, 1, erased)) return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return TPictureAndNotTPicture(image_, erased, 0) ? 1 : 0;
}

bool ConvertedObjects::KeepUncovered(rastImage erased, rastImage left) {
    std::vector<CoverPiece> pieces;
    try {
        std::vector<IntPoint> unused;
        // The arcs run on the side their strokes lie, which `erased` holds.
        Sampler s(erased, unused);
        const std::size_t n = records_ ? records_->size() : 0;
        for (std::size_t k = 0; k < n; ++k) {
            const Record& r = (*records_)[k];
            const std::int32_t* v = r.v;
            if (r.kind == R2V_POINT_LIST) {
                const float radius = float(CoverRadius(v[0] / kUnit));
                for (std::size_t i = 0; i < r.count; ++i) {
                    const std::size_t j = i ? i - 1 : 0;
                    pieces.push_back(CoverPiece{float(r.points[2 * j]), float(r.points[2 * j + 1]),
                                                float(r.points[2 * i]),
                                                float(r.points[2 * i + 1]), radius});
                }
                continue;
            }
            switch (r.kind & 15) {
                case R2V_LINE:
                    pieces.push_back(CoverPiece{float(v[0] / kUnit), float(v[1] / kUnit),
                                                float(v[2] / kUnit), float(v[3] / kUnit),
                                                float(CoverRadius(v[4] / kUnit))});
                    break;
                case R2V_CIRCLE:
                    ArcPieces(v[0] / kUnit, v[1] / kUnit, v[2] / kUnit, 0.0, kTwoPi,
                              float(CoverRadius(v[3] / kUnit)), pieces);
                    break;
                case R2V_ARC: {
                    double from = 0;
                    const double sweep = ArcSweep(s, v, &from);
                    ArcPieces(v[0] / kUnit, v[1] / kUnit, v[2] / kUnit, from, sweep,
                              float(CoverRadius(v[7] / kUnit)), pieces);
                    break;
                }
                default:
                    break;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return MoveUncovered(pieces, erased, left, Threads());
}

}  // namespace reditimpl
