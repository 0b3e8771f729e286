/*
 * Decides which stretches of each traced link are line and which are fill. The link type tells
 * what the first stretch is, and each split mark, the top bit of an entry's code, switches between
 * the two. Link marks the stretches that keep to the dominant width, JunctionZones then turns the
 * surroundings of junctions into fill, and Transitions finally marks the values of the taper
 * beside each split. This order matters because widths are read from unmarked values. Small
 * objects get a type only, without marks.
 */
#include "vectorize/trace/vranalyz.h"

#include <algorithm>
#include <vector>

#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"

namespace {

constexpr std::uint16_t kMark = 0x8000;

struct Bin {
    std::int16_t width;
    std::int32_t count;
};

// Values are in tenths and round half up: 34 gives 3 and 35 gives 4.
int WidthOf(std::int16_t value) { return (value + 5) / 10; }
// Even codes count 10 and odd ones 14, about ten times the side and the diagonal of a pixel. The
// split bit is masked out, so lengths come out the same before and after splitting.
int StepLength(std::int16_t code) { return (code & 0x7FFF) % 2 == 0 ? 10 : 14; }

bool Split(const VrChainEntry* e) { return (static_cast<std::uint16_t>(e->code) & kMark) != 0; }
void SetSplit(VrChainEntry* e) {
    e->code = static_cast<std::int16_t>(static_cast<std::uint16_t>(e->code) | kMark);
}
void ClearSplit(VrChainEntry* e) {
    e->code = static_cast<std::int16_t>(static_cast<std::uint16_t>(e->code) & ~kMark);
}
void SetValueMark(VrChainEntry* e) {
    e->value = static_cast<std::int16_t>(static_cast<std::uint16_t>(e->value) | kMark);
}
void ClearValueMark(VrChainEntry* e) {
    e->value = static_cast<std::int16_t>(static_cast<std::uint16_t>(e->value) & ~kMark);
}

// The used entries of a link's chain in order, the first included.
void Entries(VrTraceLink* l, std::vector<VrChainEntry*>& out) {
    out.clear();
    for (VrChainBlock* b = l->chain; b; b = b->next)
        for (VrChainEntry& e : b->entries) {
            // A zero value ends the chain. The collected pointers lead into the chain itself, so
            // marks set through them reach the link.
            if (e.value == 0) return;
            out.push_back(&e);
        }
}

struct Analysis {
    Bin* histogram;  // VR_WIDTH_HISTOGRAM + 1 bins
    int maxLineWidth;
    std::vector<VrChainEntry*> e;

    void Link(VrTraceLink* l);
    void JunctionZones(VrTraceLink* l, int& marks);
    void Transitions(VrTraceLink* l);
    void BackwardWalk(std::size_t m);
    void ForwardWalk(std::size_t m);
};

void Analysis::Link(VrTraceLink* l) {
    const int startValue = l->start ? l->start->value : 0;
    const int endValue = l->end ? l->end->value : 0;
    // A link no longer than its two junction values together is rejected at once; a missing
    // junction counts as 0.
    if (vrTraceLength(l) <= startValue + endValue) {
        vrSetTraceType(l, VR_TRACE_NO_LINE);
        return;
    }
    Entries(l, e);
    const std::size_t n = e.size();

    int bins = 0;
    for (const VrChainEntry* x : e) {
        const int w = WidthOf(x->value);
        // Finds the width's bin or opens one with a count of 1, so leftovers from the previous
        // link do no harm. Once the table is full new widths are dropped, which keeps the extra
        // bin free for the closing -1.
        int k = 0;
        while (k < bins && histogram[k].width != w) ++k;
        if (k < bins)
            ++histogram[k].count;
        else if (bins < VR_WIDTH_HISTOGRAM)
            histogram[bins++] = Bin{static_cast<std::int16_t>(w), 1};
    }
    histogram[bins].width = -1;
    vrSetTraceType(l, VR_TRACE_FILL_FIRST);
    int marks = 0;

    int D = 0, C = 0;
    for (int k = 0; k < bins; ++k)
        if (histogram[k].count > C) D = histogram[k].width, C = histogram[k].count;
    if (C < 4 || D > maxLineWidth / 2) {
        vrSetTraceType(l, VR_TRACE_NO_LINE);
        return;
    }
    // The band reaches two below and one above the dominant width, so 6 accepts 4 to 7. It must
    // hold at least twice D entries: with 11 entries, 11 / 2 is 5, below 6, and the link is
    // rejected.
    const int lo = std::max(D - 2, 0), hi = D + 1;
    int B = 0;
    for (int k = 0; k < bins; ++k)
        if (histogram[k].width >= lo && histogram[k].width <= hi) B += histogram[k].count;
    if (B / 2 < D) {
        vrSetTraceType(l, VR_TRACE_NO_LINE);
        return;
    }

    // Uniform pieces.
    auto inBand = [&](std::size_t i) {
        const int w = WidthOf(e[i]->value);
        return w >= lo && w <= hi;
    };
    for (std::size_t i = 0; i < n;) {
        if (!inBand(i)) {
            ++i;
            continue;
        }
        const std::size_t a = i;
        int L = 0;
        while (i + 1 < n && inBand(i + 1)) {
            ++i;
            L += StepLength(e[i]->code);
        }
        const std::size_t b = i;
        ++i;
        // A piece whose value drifts too fast is not uniform. Values 40 and 46 over steps of 10
        // and 14 give 60 / 24 = 2 and pass; over two steps of 10 they give 3 and fail. A single
        // entry has length 0 and must be skipped before the division.
        if (L == 0 || std::abs(e[a]->value - e[b]->value) * 10 / L >= 3) continue;
        if (a == 0) {
            vrSetTraceType(l, VR_TRACE_LINE_FIRST);
        } else {
            SetSplit(e[a]);
            ++marks;
        }
        if (b + 1 < n) {
            SetSplit((e[b + 1]->code & 0x7FFF) == 0 ? e[b] : e[b + 1]);
            ++marks;
        }
    }

    JunctionZones(l, marks);

    if (vrTraceType(l) == VR_TRACE_FILL_FIRST &&
        std::none_of(e.begin(), e.end(), [](const VrChainEntry* x) { return Split(x); })) {
        vrSetTraceType(l, VR_TRACE_NO_LINE);
        return;
    }
    Transitions(l);
}

void Analysis::JunctionZones(VrTraceLink* l, int& marks) {
    if (!l->start || l->start->linkCount == 2) return;
    const std::size_t n = e.size();
    // A zone reaches 72 percent of the junction value, so 50 gives 36. Thanks to the floor of 14 a
    // single step cannot pass the limit, and the start mark falls no earlier than e[1], where
    // Transitions begins to look.
    auto zone = [](int v) { return std::max(14, v * 72 / 100); };
    if (l->start->linkCount >= 3) {
        const int limit = zone(l->start->value);
        int sum = 0, cleared = 0;
        std::size_t i = 1;
        for (; i < n; ++i) {
            if (Split(e[i])) {
                ClearSplit(e[i]);
                ++cleared;
                --marks;
            }
            sum += StepLength(e[i]->code);
            if (sum > limit) break;
        }
        // The zone is now fill, so P needs a mark just when a line goes on beyond it: fill first
        // with an odd number of cleared marks, or line first with an even number.
        if (i < n) {
            VrChainEntry* P = e[i - 1];
            const unsigned type = vrTraceType(l);
            if (type == VR_TRACE_FILL_FIRST && cleared % 2 == 1) {
                SetSplit(P);
                ++marks;
            } else if (type == VR_TRACE_LINE_FIRST) {
                vrSetTraceType(l, VR_TRACE_FILL_FIRST);
                if (cleared % 2 == 0) {
                    SetSplit(P);
                    ++marks;
                }
            }
        }
    }
    if (l->end && l->end->linkCount != 1) {
        const unsigned type = vrTraceType(l);
        // True when the chain ends in a line. It rests on the parity of marks, so the count must
        // follow each split set or cleared, and it must be taken before the loop below clears any.
        const bool inside = (type == VR_TRACE_FILL_FIRST && marks % 2 == 1) ||
                            (type == VR_TRACE_LINE_FIRST && marks % 2 == 0);
        const int limit = zone(l->end->value);
        int sum = 0, cleared = 0;
        for (std::size_t i = n; i-- > 1;) {
            if (Split(e[i])) {
                ClearSplit(e[i]);
                ++cleared;
                --marks;
            }
            sum += StepLength(e[i]->code);
            if (sum > limit) {
                // A line that reaches the edge of the zone is closed here. With fill first and
                // splits at 5 and 20, clearing only the one at 20 leaves the line open, so the
                // edge entry takes a new mark.
                if ((inside && cleared % 2 == 0) || (!inside && cleared % 2 == 1)) {
                    SetSplit(e[i]);
                    ++marks;
                }
                break;
            }
        }
    }
}

// Marks the taper before a line that starts at m. It goes back until it meets the widest value of
// the preceding stretch, a split or the first entry, or has gone further than the value at m. With
// values 70, 80, 60, 45 and 40 at m, and steps of 10, it marks 45 and 60 and stops at 80.
void Analysis::BackwardWalk(std::size_t m) {
    const int a = e[m]->value;
    int c = -32768;
    for (std::size_t i = m; i-- > 0;) {
        c = std::max<int>(c, e[i]->value);
        if (i == 0 || Split(e[i])) break;
    }
    int sum = 0;
    for (std::size_t cur = m; cur > 0; --cur) {
        sum += StepLength(e[cur]->code);
        VrChainEntry* prev = e[cur - 1];
        if (Split(prev) || cur - 1 == 0 || prev->value == c) return;
        if (sum > a) return;
        SetValueMark(prev);
    }
}

// The counterpart for the fill after a line: m is the first entry past the line, and the reach is
// the value of the entry before it. Nothing is marked when m already holds the widest value up to
// the next split.
void Analysis::ForwardWalk(std::size_t m) {
    const std::size_t n = e.size();
    const int a = e[m - 1]->value;
    int M = e[m]->value;
    for (std::size_t i = m + 1; i < n; ++i) {
        M = std::max<int>(M, e[i]->value);
        if (Split(e[i])) break;
    }
    if (e[m]->value == M) return;
    SetValueMark(e[m]);
    int sum = 0;
    std::size_t i = m + 1;
    bool clearLast = false;
    for (;; ++i) {
        if (i >= n) {
            clearLast = true;
            break;
        }
        if (Split(e[i])) {
            clearLast = e[i]->value != M;
            break;
        }
        sum += StepLength(e[i]->code);
        if (e[i]->value == M || sum > a) break;
        SetValueMark(e[i]);
    }
    if (clearLast) ClearValueMark(e[i - 1]);
}

void Analysis::Transitions(VrTraceLink* l) {
    // Type 1: the first mark starts a uniform piece; type 2: the first mark ends one.
    bool starts = vrTraceType(l) == VR_TRACE_FILL_FIRST;
    for (std::size_t m = 1; m < e.size(); ++m) {
        if (!Split(e[m])) continue;
        if (starts)
            BackwardWalk(m);
        else
            ForwardWalk(m);
        starts = !starts;
    }
}

}  // namespace

VrTraceResult* VrAnalyzer(VrTraceResult* result, const vrRecogParam* param) {
    if (!result || !result->links) return result;
    const int W = result->xmax - result->xmin + 1;
    const int H = result->ymax - result->ymin + 1;
    const int s = param->smallMax;
    if (W <= s && H <= s) {
        for (VrTraceLink* l = result->links; l; l = l->next) vrSetTraceType(l, VR_TRACE_LINE_FIRST);
        return result;
    }
    if (W <= 50 && H <= 50) {
        for (VrTraceLink* l = result->links; l; l = l->next) {
            // Steps are turned into tenths to compare with the junction values: 3 steps reach 30,
            // so values 25 and 29 make a line, while 25 and 30 do not.
            const int reach = 10 * l->steps;
            const bool longer =
                l->start && l->end && l->start->value < reach && l->end->value < reach;
            vrSetTraceType(l, longer ? VR_TRACE_LINE_FIRST : VR_TRACE_NO_LINE);
        }
        return result;
    }
    // Each link's analysis reads and writes only its own chain: a large object's links
    // go in shares, each with a histogram of its own.
    const int shares = vrBandCount(result->pixelCount, H);
    if (shares > 1) {
        std::vector<VrTraceLink*> links;
        for (VrTraceLink* l = result->links; l; l = l->next) links.push_back(l);
        vq::RunBands(shares, [&](int b) {
            std::vector<Bin> own(VR_WIDTH_HISTOGRAM + 1);
            Analysis analysis{own.data(), param->maxLineWidth, {}};
            const std::size_t end = vq::ShareStart(b + 1, shares, links.size());
            for (std::size_t i = vq::ShareStart(b, shares, links.size()); i < end; ++i)
                analysis.Link(links[i]);
        });
        return result;
    }
    auto* histogram = static_cast<Bin*>(vrWorkCalloc(VR_WIDTH_HISTOGRAM + 1, sizeof(Bin)));
    if (!histogram) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrAnalyzer - Insufficient memory", nullptr,
                     0);
        throw VrAbort(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrAnalyzer - Insufficient memory");
    }
    // Frees the histogram even when Link throws, as growing its entry vector can.
    struct Release {
        Bin* h;
        ~Release() { vrWorkFree(h); }
    } release{histogram};
    Analysis analysis{histogram, param->maxLineWidth, {}};
    for (VrTraceLink* l = result->links; l; l = l->next) analysis.Link(l);
    return result;
}
