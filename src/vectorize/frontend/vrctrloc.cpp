#include "vectorize/frontend/vrctrloc.h"

#include <algorithm>
#include <new>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrerrrtn.h"

const std::uint16_t kVrCentreTable[VR_CENTRE_TABLE_WORDS] = {
    0xff, 0xff, 0xff, 0xdf, 0xff, 0x27, 0xb3, 0xff, 0xef, 0xf4, 0x7f, 0xff, 0xff, 0xff, 0xff, 0x03,
    0x91, 0xff, 0xe7, 0xf2, 0x3f, 0xff, 0xff, 0xff, 0xff, 0x9f, 0xfe, 0xff, 0xf3, 0x98, 0x1f, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x6d, 0xb6, 0xbf,
    0xed, 0xf6, 0xc7, 0xff, 0xff, 0xff, 0xff, 0xb7, 0xff, 0xdf, 0xf6, 0xf3, 0x03, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xed, 0xff, 0xf7, 0xff, 0xfd,
    0xf0, 0xff, 0xff, 0xff, 0xff, 0xf6, 0xf7, 0xc1, 0xfe, 0xc0, 0x60, 0x7f, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xbf, 0xdf, 0xcf, 0xf7, 0xfb, 0xe3, 0xff, 0xff,
    0xff, 0xbf, 0xdf, 0xff, 0xe7, 0xfb, 0xf9, 0x81, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0xf7, 0xff, 0xfb, 0xff, 0xfe, 0xf8, 0x7f, 0xff, 0xff, 0xf7,
    0xfb, 0xfb, 0xe0, 0xff, 0x60, 0x30, 0x3f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xbf, 0xdf, 0xff, 0xef, 0xff, 0xfb, 0xe1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0x87,
    0xff, 0xe0, 0xc0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xf7, 0xfb, 0xfb, 0xe1, 0xff, 0xf8, 0x30, 0x1f, 0xff, 0xff, 0xfb, 0xfd, 0x80, 0xc0, 0x7f, 0xb0,
    0x18, 0x1f, 0xff, 0x27, 0xb3, 0xff, 0xe4, 0xf6, 0x7f, 0xfd, 0xfe, 0xcf, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xbf, 0xff, 0xff, 0xe7, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xdf, 0xff, 0xf7, 0x93,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xf7, 0xff, 0xff, 0xfc, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfb, 0xff, 0xfe, 0xf2, 0x7f, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 0xff,
    0xff, 0xbe, 0x9f, 0xff, 0xff, 0xff, 0xff, 0xfe, 0xfa, 0x7f, 0xfc, 0x9e, 0x4f, 0x27, 0xdb, 0xfd,
    0xff, 0xff, 0xff, 0xbf, 0xff, 0xff, 0xe7, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xdf, 0xff, 0xff,
    0xf3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0xff, 0xfb, 0xc9, 0x24, 0xff, 0xff, 0xbf, 0xff,
    0xff, 0xf7, 0xff, 0xff, 0xfc, 0x7f, 0xff, 0xff, 0xcf, 0xff, 0xff, 0xf9, 0xff, 0xff, 0xfc, 0x3f,
    0xff, 0xff, 0xe7, 0xff, 0xff, 0xfc, 0xfe, 0xff, 0x00, 0x2d, 0xff, 0xff, 0xf7, 0xff, 0xff, 0xfe,
    0xff, 0xff, 0xbe, 0x8f, 0xff, 0xff, 0xf9, 0xff, 0xff, 0xff, 0x7f, 0xbf, 0xdb, 0x07, 0xf7, 0xfb,
    0xe8, 0xfe, 0xff, 0x6c, 0x04, 0x80, 0x00, 0x07, 0xbf, 0xff, 0xfe, 0xff, 0xff, 0xff, 0xdf, 0xff,
    0xf7, 0xd3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0xff, 0xfb, 0xe9, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xef, 0xa7, 0xff, 0xe9, 0xe4, 0xb7, 0xff, 0xff, 0xdf, 0xff, 0xff, 0xfb, 0xff, 0xfe, 0xfa,
    0x1f, 0xff, 0xff, 0xe7, 0xff, 0xff, 0xfd, 0xfe, 0xff, 0x6c, 0x3f, 0xdf, 0xef, 0xa7, 0xfb, 0xfd,
    0xb0, 0xda, 0x6c, 0x00, 0x16, 0xef, 0xf7, 0xd3, 0xff, 0xfe, 0xfa, 0x7f, 0xfe, 0x9e, 0x43, 0xf7,
    0xfb, 0xe8, 0xfe, 0xff, 0x6c, 0x36, 0x9b, 0x00, 0x00, 0x93, 0xc9, 0xe4, 0x12, 0x00, 0x00, 0x02,
    0x40, 0x00, 0x03, 0xfd, 0xe6, 0xff, 0x7f, 0xfc, 0xdf, 0xef, 0xff, 0xfb, 0xe9, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xef, 0xf7, 0xff, 0xfd, 0xf4, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf7, 0xd3, 0xff, 0xf4,
    0xf2, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xfd, 0xfe, 0xff, 0xff, 0xbe, 0x9f, 0xff, 0xff, 0xff, 0xff, 0xfe, 0xfa, 0x7f, 0xfe, 0x9e, 0x4f,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xbe,
    0x9f, 0xff, 0xa7, 0x93, 0xff, 0xff, 0xff, 0xff, 0xfe, 0x9e, 0x4f, 0xff, 0x93, 0xc9, 0xe6, 0xfb,
    0x7f, 0xbf, 0xff, 0xef, 0xf7, 0xff, 0xfd, 0xf4, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf7, 0xfb, 0xff,
    0xfe, 0xfa, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xfb, 0xe9, 0xff, 0xfa, 0x79, 0x24, 0xdf, 0xef, 0xf7,
    0xff, 0xfd, 0xfe, 0xff, 0xff, 0xbe, 0x8f, 0xef, 0xf7, 0xf9, 0xfd, 0xfe, 0xff, 0x7f, 0xbf, 0xdb,
    0x0f, 0xf7, 0xfb, 0xe9, 0xfe, 0xff, 0x6c, 0x36, 0x9b, 0x00, 0x07, 0xfb, 0xfd, 0xf4, 0xff, 0xff,
    0xbe, 0x9f, 0xff, 0xa7, 0x93, 0xfd, 0xfe, 0xfa, 0x7f, 0xbf, 0xdb, 0x0d, 0xa6, 0xc0, 0x01, 0xf4,
    0xfa, 0x79, 0x36, 0x9b, 0x00, 0x00, 0x90, 0x00, 0x00, 0xd3, 0x7d, 0xbe, 0xdf, 0xff, 0xb7, 0xd3,
    0xff, 0xf4, 0xf2, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xdb, 0xe9, 0xff, 0xfa, 0x79, 0x3f, 0xff, 0xff,
    0xff, 0xff, 0xe9, 0xe4, 0xff, 0xf9, 0x3c, 0x92, 0x6f, 0xb7, 0xd3, 0xff, 0xf6, 0xfa, 0x7f, 0xfe,
    0x9e, 0x41, 0xb7, 0xdb, 0xe8, 0xb6, 0xdb, 0x6c, 0x36, 0x9b, 0x00, 0x06, 0xd3, 0xe9, 0xe4, 0xda,
    0x6c, 0x00, 0x02, 0x40, 0x00, 0x00, 0x49, 0xe4, 0xf2, 0x7f, 0xfc, 0x9e, 0x4f, 0xff, 0x93, 0xc8,
    0x24, 0xf2, 0x79, 0x04, 0x80, 0x00, 0x00, 0x90, 0x00, 0x00, 0x12, 0x79, 0x3c, 0x82, 0x40, 0x00,
    0x00, 0x48, 0x00, 0x00, 0x00,
};

namespace {

inline int Masked(int raw) { return raw & 0x7FFF; }
inline bool Marked(const std::int16_t* p) { return p && (std::uint16_t(*p) & VR_CENTRE_MARK); }
inline void Mark(std::int16_t* p) { *p = std::int16_t(std::uint16_t(*p) | VR_CENTRE_MARK); }
inline void Unmark(std::int16_t* p) { *p = std::int16_t(std::uint16_t(*p) & 0x7FFF); }

// A stroke two pixels wide pinched between wider stretches: both pixels of the pinch lie
// below their neighbours along the stroke and level with each other across it, so the
// table takes each for the flank of the other and the centre line would break at the
// pinch, leaving the wider stretches as separate ridges. Of such a pair the west pixel (of
// a row pair) or the north one (of a column pair) is a centre: its far neighbour is lower,
// its level neighbour and the pixels on both sides of that one along the stroke higher,
// and the pixel two steps east (south) lower too. Tested only where the table says no,
// straight on the neighbour values: it is rare, and most pixels fail its first comparison.
enum { kE, kNE, kN, kNW, kW, kSW, kS, kSE };
inline bool RowPinch(int own, const int* nb) {
    return nb[kE] == own && nb[kW] < own && nb[kN] > own && nb[kS] > own && nb[kNE] > own &&
           nb[kSE] > own;
}
inline bool ColumnPinch(int own, const int* nb) {
    return nb[kS] == own && nb[kN] < own && nb[kW] > own && nb[kE] > own && nb[kSW] > own &&
           nb[kSE] > own;
}

const std::vector<VrRowListEntry>& EmptyList() {
    static const std::vector<VrRowListEntry> empty{VrRowListEntry{-1, -1, nullptr, nullptr}};
    return empty;
}

}  // namespace

namespace {

// Finds the centre pixels of rows [y0, y1) and hands each to mark(y, cell). Only the
// distance bits of a value are read, so marks made meanwhile change nothing.
template <class Mark>
void LocateRows(std::span<VrRowFrame* const> frames, int y0, int y1, Mark&& mark) {
    static constexpr int kWeight[8] = {1, 3, 9, 27, 81, 243, 729, 2187};
    const int rows = int(frames.size());
    auto list = [&](int y, std::vector<VrRowListEntry>& out) {
        vrBuildRowList(y >= 0 && y < rows ? frames[std::size_t(y)] : nullptr, out, true);
    };
    std::vector<VrRowListEntry> above, current, below, belowBelow;
    list(y0 - 1, above);
    list(y0, current);
    list(y0 + 1, below);
    // A run's rows next to it are gathered a piece at a time: a sheet's rule can be a
    // run the sheet wide, and scratch sized for it would be fresh memory on every thread.
    constexpr int kPiece = 512;
    int up[kPiece + 2], down[kPiece + 2], down2[kPiece + 2];
    for (int y = y0; y < y1; ++y) {
        list(y + 2, belowBelow);
        const VrRowListEntry *pu = above.data(), *pd = below.data(), *pd2 = belowBelow.data();
        for (std::size_t k = 0; k + 1 < current.size(); ++k) {
            std::int16_t* v = current[k].values;
            const int s = current[k].first, n = current[k].last - s + 1;
            for (int c0 = 0; c0 < n; c0 += kPiece) {
                const int m = std::min(kPiece, n - c0);
                // [j + 1] is column s + c0 + j.
                vrGatherRowValues(pu, s + c0 - 1, m + 2, up);
                vrGatherRowValues(pd, s + c0 - 1, m + 2, down);
                vrGatherRowValues(pd2, s + c0 - 1, m + 2, down2);
                for (int j = 0; j < m; ++j) {
                    const int i = c0 + j;
                    const int own = Masked(v[i]);
                    const int nb[8] = {
                        i + 1 < n ? Masked(v[i + 1]) : 0,  // E
                        Masked(up[j + 2]),                 // NE
                        Masked(up[j + 1]),                 // N
                        Masked(up[j]),                     // NW
                        i > 0 ? Masked(v[i - 1]) : 0,      // W
                        Masked(down[j]),                   // SW
                        Masked(down[j + 1]),               // S
                        Masked(down[j + 2]),               // SE
                    };
                    int pattern = 0;
                    for (int d = 0; d < 8; ++d)
                        pattern += (own > nb[d] ? 0 : own == nb[d] ? 1 : 2) * kWeight[d];
                    if (vrCentreTableBit(pattern) ||
                        (RowPinch(own, nb) && (i + 2 < n ? Masked(v[i + 2]) : 0) < own) ||
                        (ColumnPinch(own, nb) && Masked(down2[j + 1]) < own))
                        mark(y, &v[i]);
                }
            }
        }
        std::swap(above, current);
        std::swap(current, below);
        std::swap(below, belowBelow);
    }
}

}  // namespace

VrWorkRecord* VrCenterLocate(VrWorkRecord* record) {
    if (!record) return nullptr;
    try {
        const std::span<VrRowFrame* const> frames = vrRecordRows(record);
        const int rows = int(frames.size());
        const int bands = vrBandCount(record->pixelCount, rows);
        if (bands <= 1) {
            LocateRows(frames, 0, rows, [](int, std::int16_t* cell) { Mark(cell); });
        } else {
            // The band before reads the first two rows of a band and the band after its
            // last row: the marks of those rows are set when every band has ended.
            std::vector<std::vector<std::int16_t*>> marks(static_cast<std::size_t>(bands));
            const std::vector<int> starts = vrRecordBandStarts(record, bands, rows);
            vq::RunBands(bands, [&](int b) {
                std::vector<std::int16_t*>& out = marks[std::size_t(b)];
                const int y0 = starts[std::size_t(b)], y1 = starts[std::size_t(b) + 1];
                LocateRows(frames, y0, y1, [&](int y, std::int16_t* cell) {
                    if (y < y0 + 2 || y + 1 >= y1)
                        out.push_back(cell);
                    else
                        Mark(cell);
                });
            });
            for (const auto& band : marks)
                for (std::int16_t* cell : band) Mark(cell);
        }
    } catch (const std::bad_alloc&) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "vrCenterLocate - Insufficient memory",
                     nullptr, 0);
        return nullptr;
    }
    return record;
}

namespace {

// One climb of the connection walk from a centre pixel below its best neighbour value:
// the neighbour the walk came from (`back`) is marked first and, when newly marked, the
// walk steps back to it (returns true); otherwise the two neighbours ahead with the best
// value are marked, and only when none of the three had it, the two diagonals ahead.
bool MarkClimb(int best, std::int16_t* back, std::int16_t* ahead1, std::int16_t* ahead2,
               std::int16_t* diag1, std::int16_t* diag2) {
    bool found = false;
    if (back && Masked(*back) == best) {
        found = true;
        if (!Marked(back)) {
            Mark(back);
            return true;
        }
    }
    for (std::int16_t* p : {ahead1, ahead2})
        if (p && Masked(*p) == best) {
            Mark(p);
            found = true;
        }
    if (!found)
        for (std::int16_t* p : {diag1, diag2})
            if (p && *p == best) Mark(p);
    return false;
}

// One row of the forward pass, rows first to last: `above` is final, `current` the row,
// `below` the row after it as centre location left it, apart from the marks this row sets.
void ForwardRow(const VrRowListEntry* above, const VrRowListEntry* current,
                const VrRowListEntry* below) {
    VrRowCursor up(above), down(below);
    for (const VrRowListEntry* run = current; run->first != -1; ++run) {
        std::int16_t* v = run->values;
        const int s = run->first, n = run->last - s + 1;
        for (int i = 0; i < n;) {
            if (!Marked(&v[i])) {
                ++i;
                continue;
            }
            const int x = s + i;
            const int own = Masked(v[i]);
            std::int16_t* nw = up.At(x - 1);
            std::int16_t* north = up.At(x);
            std::int16_t* ne = up.At(x + 1);
            std::int16_t* w = i > 0 ? &v[i - 1] : nullptr;
            std::int16_t* sw = down.At(x - 1);
            std::int16_t* south = down.At(x);
            std::int16_t* se = down.At(x + 1);
            std::int16_t* e = i + 1 < n ? &v[i + 1] : nullptr;
            int marks = 0, best = 0;
            for (std::int16_t* p : {nw, north, ne, w, sw, south, se, e}) {
                if (!p) continue;
                if (Marked(p)) ++marks;
                best = std::max(best, Masked(*p));
            }
            if (marks == 0 && own == 10) {
                // An isolated centre pixel next to the edge.
                Unmark(&v[i]);
                ++i;
                continue;
            }
            if (own < best && MarkClimb(best, w, south, e, sw, se)) {
                --i;
                continue;
            }
            ++i;
        }
    }
}

// One row of the backward pass, rows last to first: `below` is final, `current` the row,
// `above` the row before it as the forward pass left it, apart from the marks this row
// sets. Only the values of `below` are read, never its marks.
void BackwardRow(const VrRowListEntry* below, const VrRowListEntry* current,
                 const VrRowListEntry* above) {
    VrRowCursor up(above), down(below);
    const VrRowListEntry* last = current;
    while (last->first != -1) ++last;
    for (const VrRowListEntry* run = last; run-- != current;) {
        std::int16_t* v = run->values;
        const int s = run->first, n = run->last - s + 1;
        for (int i = n - 1; i >= 0;) {
            if (!Marked(&v[i])) {
                --i;
                continue;
            }
            const int x = s + i;
            const int own = Masked(v[i]);
            std::int16_t* se = down.At(x + 1);
            std::int16_t* south = down.At(x);
            std::int16_t* sw = down.At(x - 1);
            std::int16_t* e = i + 1 < n ? &v[i + 1] : nullptr;
            std::int16_t* ne = up.At(x + 1);
            std::int16_t* north = up.At(x);
            std::int16_t* nw = up.At(x - 1);
            std::int16_t* w = i > 0 ? &v[i - 1] : nullptr;
            int best = 0;
            for (std::int16_t* p : {se, south, sw, e, ne, north, nw, w})
                if (p) best = std::max(best, Masked(*p));
            if (own < best && MarkClimb(best, e, north, w, ne, nw)) {
                ++i;
                continue;
            }
            --i;
        }
    }
}

// A pass of the connection over `rows` in the order it visits them. The row before is
// `prev` to `step` and the row after `next`; a row's step reads the row before as that
// row's own step left it and the row after as the pass found it, plus the marks the step
// itself sets there.
using RowStep = void (*)(const VrRowListEntry* prev, const VrRowListEntry* current,
                         const VrRowListEntry* next);

void PassInOne(std::span<VrRowFrame* const> rows, RowStep step) {
    const int n = int(rows.size());
    std::vector<VrRowListEntry> prev = EmptyList(), current, next;
    if (n > 0) vrBuildRowList(rows[0], current, true);
    for (int y = 0; y < n; ++y) {
        vrBuildRowList(y + 1 < n ? rows[std::size_t(y) + 1] : nullptr, next, true);
        step(prev.data(), current.data(), next.data());
        std::swap(prev, current);
        std::swap(current, next);
    }
}

std::size_t CellCount(const VrRowListEntry* row) {
    std::size_t n = 0;
    for (; row->first != -1; ++row) n += std::size_t(row->last - row->first + 1);
    return n;
}

// The centre marks of the 16 cells from v on, as bits from bit 0.
inline std::uint32_t MarksOf16(const std::int16_t* v) {
#if defined(__SSE2__)
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 8));
    // Packing saturates, so each cell keeps its sign, which is its mark.
    return std::uint32_t(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
#else
    std::uint32_t bits = 0;
    for (int k = 0; k < 16; ++k) bits |= std::uint32_t(std::uint16_t(v[k]) >> 15) << k;
    return bits;
#endif
}

// The marks of a row's cells as bits, the cells counted run by run from the left.
class MarkBits {
public:
    // Room of its own for `cells` cells, all unmarked.
    void Resize(std::size_t cells) {
        own_.assign((cells + 63) / 64, 0);
        words_ = own_.data();
        size_ = own_.size();
    }
    // The zero-filled words [words, words + count) of a caller that outlives the bits,
    // sized for every row to be saved; only beyond them does it take room of its own.
    void Use(std::uint64_t* words, std::size_t count) {
        own_.clear();
        words_ = words;
        size_ = count;
    }
    // Grows to hold the row. A banded pass saves every cell twice beside its own step, so
    // the bits are gathered many at a time rather than set one by one.
    void Save(const VrRowListEntry* row, std::size_t at) {
        const std::size_t end = at + CellCount(row);
        if (size_ * 64 < end) Grow((end + 63) / 64);
        ForWords(row, at, [&](std::size_t w, std::uint64_t bits, std::uint64_t own) {
            words_[w] = (words_[w] & ~own) | bits;
            return true;
        });
    }
    void Load(const VrRowListEntry* row, std::size_t at) const {
        ForCells(row, at, [&](std::int16_t* p, std::size_t i) {
            if (Has(i))
                Mark(p);
            else
                Unmark(p);
        });
    }
    bool Same(const VrRowListEntry* row, std::size_t at) const {
        return ForWords(row, at, [&](std::size_t w, std::uint64_t bits, std::uint64_t own) {
            return ((bits ^ words_[w]) & own) == 0;
        });
    }

private:
    void Grow(std::size_t words) {
        std::vector<std::uint64_t> more(std::max(words, 2 * size_), 0);
        std::copy(words_, words_ + size_, more.begin());
        own_ = std::move(more);
        words_ = own_.data();
        size_ = own_.size();
    }
    static std::uint64_t LowBits(std::size_t n) { return (std::uint64_t(1) << n) - 1; }
    // Calls fn(w, bits, own) for each word w the row's cells from cell `at` on reach: `bits`
    // their marks, `own` the bits of the word that are the row's. Stops at the first word
    // fn answers false for, and then answers false.
    template <class F>
    static bool ForWords(const VrRowListEntry* row, std::size_t at, F&& fn) {
        std::size_t i = at;
        std::uint64_t word = 0, own = ~LowBits(i & 63);
        // Adds `count` (at most 16) cells' marks `bits` at cell i.
        auto put = [&](std::uint64_t bits, unsigned count) {
            const unsigned shift = unsigned(i & 63);
            word |= bits << shift;
            i += count;
            if (shift + count < 64) return true;
            if (!fn((i >> 6) - 1, word, own)) return false;
            // The cells that spill over begin the next word.
            word = shift + count > 64 ? bits >> (64 - shift) : 0;
            own = ~std::uint64_t(0);
            return true;
        };
        for (; row->first != -1; ++row) {
            const std::int16_t* v = row->values;
            const int n = row->last - row->first + 1;
            int k = 0;
            for (; k + 16 <= n; k += 16)
                if (!put(MarksOf16(v + k), 16)) return false;
            if (k < n) {
                std::uint64_t bits = 0;
                for (int j = k; j < n; ++j)
                    bits |= std::uint64_t(std::uint16_t(v[j]) >> 15) << (j - k);
                if (!put(bits, unsigned(n - k))) return false;
            }
        }
        if (i != at && (i & 63)) return fn(i >> 6, word, own & LowBits(i & 63));
        return true;
    }
    bool Has(std::size_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }
    template <class F>
    static void ForCells(const VrRowListEntry* row, std::size_t at, F&& fn) {
        for (; row->first != -1; ++row)
            for (int k = 0; k <= row->last - row->first; ++k) fn(&row->values[k], at++);
    }
    std::vector<std::uint64_t> own_;
    std::uint64_t* words_ = nullptr;
    std::size_t size_ = 0;
};

// A row's cells copied apart, with a row list that points at the copy.
struct RowCopy {
    std::vector<VrRowListEntry> list = EmptyList();

    // The row's list, and the cells its copy takes.
    std::size_t Of(VrRowFrame* frame) {
        vrBuildRowList(frame, list, true);
        return CellCount(list.data());
    }
    // Copies the row's cells to `cells`, which has room for them.
    void CopyTo(std::int16_t* cells) {
        std::size_t at = 0;
        for (std::size_t k = 0; k + 1 < list.size(); ++k) {
            VrRowListEntry& e = list[k];
            const std::size_t n = std::size_t(e.last - e.first + 1);
            std::copy(e.values, e.values + n, cells + at);
            e.values = cells + at;
            e.run = nullptr;
            at += n;
        }
    }
};

// The pass in bands of rows on several threads, with the result of one pass over all rows.
// Each band first runs as though the rows before it were untouched by the pass: it reads
// its row before from a copy taken ahead of the pass and sets the marks of its last row
// into a copy of the next band's first row. Then, band after band, where the row before
// or the marks set into the first row differ from what the band assumed, its rows run
// again from the first until a row ends as it did in the band's own run and hands on the
// same marks; from there on the band's rows are already right.
class BandedPass {
public:
    // `cellsBefore[y]`: the cells of the rows before row y in the record's order, at the
    // least; `reversed`: the pass takes the rows in the other order.
    BandedPass(std::span<VrRowFrame* const> rows, RowStep step, bool readsPrevMarks,
               const std::vector<int>& starts, std::span<const std::int64_t> cellsBefore,
               bool reversed)
        : rows_(rows), step_(step), readsPrevMarks_(readsPrevMarks), bands_(starts.size() - 1) {
        const int n = int(rows_.size());
        // The words for the cells of rows [a, b) in pass order.
        auto words = [&](int a, int b) {
            const std::int64_t cells =
                reversed ? cellsBefore[std::size_t(n - a)] - cellsBefore[std::size_t(n - b)]
                         : cellsBefore[std::size_t(b)] - cellsBefore[std::size_t(a)];
            return std::size_t(cells + 63) / 64;
        };
        // The bands' bits share one block, so that they fault in few large pages instead
        // of many small ones of each band's own.
        std::size_t total = 0;
        for (std::size_t b = 0; b < bands_.size(); ++b) {
            Band& band = bands_[b];
            band.first = starts[b];
            band.end = starts[b + 1];
            total += words(band.first, std::min(band.end + 1, n)) + words(band.first, band.end);
        }
        bits_.Reset(total, true);
        std::uint64_t* at = bits_.data();
        for (Band& band : bands_) {
            const std::size_t before = words(band.first, std::min(band.end + 1, n));
            const std::size_t reached = words(band.first, band.end);
            band.before.Use(at, before);
            band.reached.Use(at + before, reached);
            at += before + reached;
        }
    }

    void Run() {
        // The rows next to a band's own are copied before any band changes them.
        // Their copies share one block, as the bits do.
        std::size_t cells = 0;
        for (Band& band : bands_) {
            if ((band.hasPrev = band.first > 0)) cells += band.prev.Of(Row(band.first - 1));
            if ((band.hasSeam = band.end < int(rows_.size()))) cells += band.seam.Of(Row(band.end));
        }
        copies_.Reset(cells, true);
        std::int16_t* at = copies_.data();
        for (Band& band : bands_) {
            if (band.hasPrev) {
                band.prev.CopyTo(at);
                at += CellCount(band.prev.list.data());
            }
            if (band.hasSeam) {
                band.seam.CopyTo(at);
                at += CellCount(band.seam.list.data());
            }
        }
        vq::RunBands(int(bands_.size()), [&](int b) { Speculate(bands_[std::size_t(b)]); });
        for (std::size_t b = 1; b < bands_.size(); ++b) Settle(bands_[b - 1], bands_[b]);
    }

private:
    struct Band {
        int first = 0, end = 0;  // rows [first, end) in pass order
        // Cell offsets of rows first .. end (end: the next band's first row, if any).
        std::vector<std::size_t> at;
        MarkBits before;   // those rows as the pass found them
        MarkBits reached;  // rows first .. end - 1 as the band's own run reached each
        RowCopy prev;      // row first - 1 as the pass found it
        RowCopy seam;      // row end, with the marks the band's last row set
        bool hasPrev = false, hasSeam = false;
    };

    VrRowFrame* Row(int y) const {
        return y >= 0 && y < int(rows_.size()) ? rows_[std::size_t(y)] : nullptr;
    }

    void Speculate(Band& band) {
        std::vector<VrRowListEntry> current, next, previous;
        const std::vector<VrRowListEntry>* prev = band.hasPrev ? &band.prev.list : &EmptyList();
        vrBuildRowList(Row(band.first), current, true);
        band.at.assign(std::size_t(band.end - band.first) + 2, 0);
        band.before.Save(current.data(), 0);
        for (int y = band.first; y < band.end; ++y) {
            const std::size_t k = std::size_t(y - band.first);
            const bool seam = y + 1 == band.end;
            if (!seam) vrBuildRowList(Row(y + 1), next, true);
            const VrRowListEntry* after =
                seam ? (band.hasSeam ? band.seam.list.data() : EmptyList().data()) : next.data();
            band.at[k + 1] = band.at[k] + CellCount(current.data());
            // The row after as the pass finds it, before this row's step marks it.
            band.before.Save(after, band.at[k + 1]);
            band.reached.Save(current.data(), band.at[k]);
            step_(prev->data(), current.data(), after);
            std::swap(previous, current);
            prev = &previous;
            std::swap(current, next);
        }
    }

    // `band` follows `before`, whose rows are right by now.
    void Settle(Band& before, Band& band) {
        std::vector<VrRowListEntry> prev, current, next;
        vrBuildRowList(Row(band.first - 1), prev, true);
        vrBuildRowList(Row(band.first), current, true);
        const bool startsSame = band.reached.Same(before.seam.list.data(), band.at[0]);
        if (startsSame && (!readsPrevMarks_ || SameMarks(prev.data(), band.prev.list.data())))
            return;
        MarkBits ownEnd, nextOwnEnd;
        ownEnd.Resize(CellCount(current.data()));
        ownEnd.Save(current.data(), 0);
        CopyMarks(before.seam.list.data(), current.data());
        for (int y = band.first; y < band.end; ++y) {
            const std::size_t k = std::size_t(y - band.first);
            const bool seam = y + 1 == band.end;
            if (!seam) {
                vrBuildRowList(Row(y + 1), next, true);
                nextOwnEnd.Resize(CellCount(next.data()));
                nextOwnEnd.Save(next.data(), 0);
            }
            const VrRowListEntry* after =
                seam ? (band.hasSeam ? band.seam.list.data() : EmptyList().data()) : next.data();
            band.before.Load(after, band.at[k + 1]);
            step_(prev.data(), current.data(), after);
            if (seam) break;
            if (ownEnd.Same(current.data(), 0) && band.reached.Same(after, band.at[k + 1])) {
                nextOwnEnd.Load(next.data(), 0);
                break;
            }
            std::swap(prev, current);
            std::swap(current, next);
            std::swap(ownEnd, nextOwnEnd);
        }
    }

    static bool SameMarks(const VrRowListEntry* a, const VrRowListEntry* b) {
        for (; a->first != -1; ++a, ++b)
            for (int k = 0; k <= a->last - a->first; ++k)
                if (Marked(&a->values[k]) != Marked(&b->values[k])) return false;
        return true;
    }
    static void CopyMarks(const VrRowListEntry* from, const VrRowListEntry* to) {
        for (; from->first != -1; ++from, ++to)
            for (int k = 0; k <= from->last - from->first; ++k) {
                if (Marked(&from->values[k]))
                    Mark(&to->values[k]);
                else
                    Unmark(&to->values[k]);
            }
    }

    std::span<VrRowFrame* const> rows_;
    RowStep step_;
    bool readsPrevMarks_;
    std::vector<Band> bands_;
    VrScratch<std::uint64_t> bits_;
    VrScratch<std::int16_t> copies_;
};

// `starts`: the bands' first rows in the pass's order; one band runs the pass in one.
void Pass(std::span<VrRowFrame* const> rows, RowStep step, bool readsPrevMarks,
          const std::vector<int>& starts, std::span<const std::int64_t> cellsBefore,
          bool reversed) {
    if (starts.size() <= 2) {
        PassInOne(rows, step);
        return;
    }
    BandedPass(rows, step, readsPrevMarks, starts, cellsBefore, reversed).Run();
}

void ReduceRows(std::span<VrRowFrame* const> rows, int y0, int y1, VrWorkRecord* record) {
    for (int y = y0; y < y1; ++y)
        vrForEachRun(rows[std::size_t(y)], [&](VrRunEntry& run) {
            if (!run.values) return;
            bool any = false;
            for (int i = 0; i < run.length; ++i) {
                std::int16_t& cell = run.values[i];
                if (std::uint16_t(cell) & VR_CENTRE_MARK) {
                    cell = std::int16_t(Masked(cell));
                    any = true;
                } else {
                    cell = 0;
                }
            }
            if (!any) vrReleaseRunValues(record, &run);
        });
}

// Each row on its own: in bands of rows for a large object.
void Reduce(std::span<VrRowFrame* const> rows, VrWorkRecord* record,
            const std::vector<int>& starts) {
    vq::RunBands(int(starts.size()) - 1, [&](int b) {
        ReduceRows(rows, starts[std::size_t(b)], starts[std::size_t(b) + 1], record);
    });
}

}  // namespace

VrWorkRecord* vrConnect(VrWorkRecord* record) {
    if (!record) return nullptr;
    try {
        const std::span<VrRowFrame*> rows = vrRecordRows(record);
        const int n = int(rows.size());
        const std::vector<int> starts =
            vrRecordBandStarts(record, vrBandCount(record->pixelCount, n), n);
        // The cells before each row: every cell of a run with values is one of the
        // record's pixels, which the frame creator counted for a split record.
        std::vector<std::int64_t> counted;
        if (starts.size() > 2 && record->inkBefore.size() != std::size_t(n) + 1) {
            counted.assign(std::size_t(n) + 1, 0);
            for (int y = 0; y < n; ++y) {
                std::int64_t cells = 0;
                vrForEachRun(rows[std::size_t(y)], [&](VrRunEntry& run) {
                    if (run.values) cells += run.length;
                });
                counted[std::size_t(y) + 1] = counted[std::size_t(y)] + cells;
            }
        }
        const std::span<const std::int64_t> cellsBefore =
            counted.empty() ? std::span<const std::int64_t>(record->inkBefore)
                            : std::span<const std::int64_t>(counted);
        Pass(rows, ForwardRow, true, starts, cellsBefore, false);
        {
            // The backward pass takes the record's rows in the other order, and leaves them
            // in theirs however it ends.
            struct Reversed {
                std::span<VrRowFrame*> rows;
                explicit Reversed(std::span<VrRowFrame*> r) : rows(r) {
                    std::reverse(rows.begin(), rows.end());
                }
                ~Reversed() { std::reverse(rows.begin(), rows.end()); }
            } reversed(rows);
            Pass(rows, BackwardRow, false, vrBandStartsReversed(starts), cellsBefore, true);
        }
        Reduce(rows, record, starts);
    } catch (const std::bad_alloc&) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "vrConnect - Insufficient memory", nullptr,
                     0);
        return nullptr;
    }
    return record;
}
