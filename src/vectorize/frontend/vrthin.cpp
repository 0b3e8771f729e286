#include "vectorize/frontend/vrthin.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrerrrtn.h"

namespace {

using RowList = std::vector<VrRowListEntry>;

// 8-connectivity number of the neighbourhood n(0..7) = E, NE, N, NW, W, SW, S, SE: the
// number of 4-neighbours that are absent while one of the two that follow is present.
int Connectivity(const bool p[8]) {
    int c = 0;
    for (int k = 0; k < 8; k += 2)
        if (!p[k] && (p[k + 1] || p[(k + 2) & 7])) ++c;
    return c;
}

// Marks the pixels of one row that can go by negating their values. `above` holds the
// row before with the pass's own marks in it. The row below is read as the pass found it
// (a pass only ever negates values): in one pass down the rows none of its pixels has
// been examined yet.
void ExamineRow(RowList& current, const VrRowListEntry* above, const VrRowListEntry* below) {
    VrRowCursor up(above), down(below);
    for (std::size_t k = 0; k + 1 < current.size(); ++k) {
        std::int16_t* v = current[k].values;
        const int s = current[k].first, n = current[k].last - s + 1;
        for (int i = 0; i < n; ++i) {
            if (v[i] == 0) continue;
            const int x = s + i;
            const int nb[8] = {
                i + 1 < n ? v[i + 1] : 0,
                up.Value(x + 1),
                up.Value(x),
                up.Value(x - 1),
                i > 0 ? v[i - 1] : 0,
                std::abs(down.Value(x - 1)),
                std::abs(down.Value(x)),
                std::abs(down.Value(x + 1)),
            };
            bool present[8];
            int count = 0;
            bool anyPositive = false;
            for (int d = 0; d < 8; ++d) {
                present[d] = nb[d] != 0;
                count += present[d];
                anyPositive = anyPositive || nb[d] > 0;
            }
            if (present[0] && present[2] && present[4] && present[6]) continue;  // interior
            if (count < 2) continue;                                             // end point
            if (!anyPositive) continue;
            if (Connectivity(present) != 1) continue;
            // N and W were examined before this pixel: when they are about to go too,
            // check that the line survives without them.
            if (nb[2] <= 0) {
                bool without[8];
                std::copy(present, present + 8, without);
                without[2] = false;
                if (Connectivity(without) != 1) continue;
            }
            if (nb[4] <= 0) {
                bool without[8];
                std::copy(present, present + 8, without);
                without[4] = false;
                if (Connectivity(without) != 1) continue;
            }
            v[i] = std::int16_t(-v[i]);
        }
    }
}

// Turns the pending deletions of a row into deletions; runs left without pixels lose
// their values.
bool FinishRow(VrWorkRecord* record, const RowList& list) {
    bool deleted = false;
    for (const VrRowListEntry& e : list) {
        if (e.first == -1) break;
        if (!e.run->values) continue;
        bool any = false;
        const int n = e.last - e.first + 1;
        for (int i = 0; i < n; ++i) {
            if (e.values[i] < 0) {
                e.values[i] = 0;
                deleted = true;
            } else if (e.values[i] > 0) {
                any = true;
            }
        }
        if (!any) vrReleaseRunValues(record, e.run);
    }
    return deleted;
}

// The rows of a record and, per row, whether the last pass deleted any of its pixels.
// A row's examination reads only the row, the rows next to it and the pending deletions
// of the row above: a row that none of those changed in since it was last examined
// deletes nothing again, and a pass goes by it. On a sheet most rows are thin after the
// first pass, and the passes after it only ever change the few rows round thick strokes.
struct Rows {
    std::span<VrRowFrame* const> frames;
    std::vector<char> changed;  // all at first: the first pass examines every row

    explicit Rows(VrWorkRecord* record) : frames(vrRecordRows(record)) {
        changed.assign(frames.size(), 1);
    }
    int size() const { return int(frames.size()); }
    VrRowFrame* Row(int y) const { return y >= 0 && y < size() ? frames[std::size_t(y)] : nullptr; }
    bool Changed(int y) const { return y >= 0 && y < size() && changed[std::size_t(y)]; }
    // Whether row y is to be examined when the row above has pending deletions or not.
    bool Due(int y, bool aboveMarked) const {
        return aboveMarked || Changed(y - 1) || Changed(y) || Changed(y + 1);
    }
};

bool AnyMarked(const RowList& list) {
    for (const VrRowListEntry& e : list) {
        if (e.first == -1) break;
        for (int i = 0; i <= e.last - e.first; ++i)
            if (e.values[i] < 0) return true;
    }
    return false;
}

// The row lists of a pass's three rows at hand, each made once: row y's in slot y mod 3.
class RowWindow {
public:
    explicit RowWindow(const Rows& rows) : rows_(rows) {}
    RowList& At(int y) {
        Slot& slot = slots_[std::size_t((y % 3 + 3) % 3)];
        if (slot.row != y) {
            vrBuildRowList(rows_.Row(y), slot.list, true);
            slot.row = y;
        }
        return slot.list;
    }

private:
    struct Slot {
        RowList list;
        int row = -2;
    };
    const Rows& rows_;
    Slot slots_[3];
};

// One pass of deletions in row order. Each row is finished only once the row below has
// been examined, so that every decision of the pass is taken on the skeleton as the pass
// found it, pending deletions counting as present.
bool Pass(VrWorkRecord* record, Rows& rows) {
    const int n = rows.size();
    std::vector<char> deleted(std::size_t(n), 0);
    RowWindow window(rows);
    bool aboveMarked = false, aboveExamined = false;
    for (int y = 0; y < n; ++y) {
        const bool examine = rows.Due(y, aboveMarked);
        if (examine) {
            RowList& current = window.At(y);
            ExamineRow(current, window.At(y - 1).data(), window.At(y + 1).data());
            aboveMarked = AnyMarked(current);
        } else {
            aboveMarked = false;
        }
        if (aboveExamined) deleted[std::size_t(y) - 1] = FinishRow(record, window.At(y - 1));
        aboveExamined = examine;
    }
    if (aboveExamined) deleted[std::size_t(n) - 1] = FinishRow(record, window.At(n - 1));
    rows.changed = std::move(deleted);
    return std::find(rows.changed.begin(), rows.changed.end(), 1) != rows.changed.end();
}

// A row's list over a copy of its values, which the band that owns the row may change
// meanwhile.
struct RowCopy {
    RowList list;

    // The row's list, and the values its copy takes.
    std::size_t Of(VrRowFrame* frame) {
        vrBuildRowList(frame, list, true);
        std::size_t n = 0;
        for (const VrRowListEntry& e : list)
            if (e.first != -1) n += std::size_t(e.last - e.first + 1);
        return n;
    }
    // Copies the row's values to `values`, which has room for them; returns how many.
    std::size_t CopyTo(std::int16_t* values) {
        std::size_t at = 0;
        for (VrRowListEntry& e : list) {
            if (e.first == -1) break;
            const std::size_t len = std::size_t(e.last - e.first + 1);
            std::copy(e.values, e.values + len, values + at);
            e.values = values + at;
            at += len;
        }
        return at;
    }
};

// The passes of a large object in bands of rows. A band examines its rows as if the row
// above it had no pending deletion, reading the rows next to it from copies taken when
// the pass began; then, band after band in order, the rows whose row above did have
// pending deletions are examined again until a row ends with the marks it had (the rows
// below it were then examined on the marks one pass down all rows gives). Finally every
// band makes its rows' deletions. So each pass deletes exactly what one pass over all
// rows deletes.
class BandedPasses {
public:
    BandedPasses(VrWorkRecord* record, int bands) : record_(record), rows_(record), bands_(bands) {
        start_ = vrRecordBandStarts(record, bands, rows_.size());
        above_.resize(std::size_t(bands));
        below_.resize(std::size_t(bands));
    }

    bool Pass() {
        // The copies share one block, kept from pass to pass while it holds them: from
        // the heap, each band's would be fresh small pages on the object's thread.
        std::size_t values = 0;
        for (int b = 0; b < bands_; ++b) {
            values += above_[std::size_t(b)].Of(b > 0 ? Row(start_[b] - 1) : nullptr);
            values += below_[std::size_t(b)].Of(Row(start_[b + 1]));
        }
        if (values > copiesRoom_) {
            copies_.Reset(values, true);
            copiesRoom_ = values;
        }
        std::int16_t* at = copies_.data();
        for (int b = 0; b < bands_; ++b) {
            at += above_[std::size_t(b)].CopyTo(at);
            at += below_[std::size_t(b)].CopyTo(at);
        }
        examined_.assign(rows_.frames.size(), 0);
        vq::RunBands(bands_, [this](int b) { Mark(b); });
        for (int b = 1; b < bands_; ++b) Mend(b);
        std::vector<char> deleted(std::size_t(bands_), 0);
        vq::RunBands(bands_, [&](int b) { deleted[std::size_t(b)] = Finish(b); });
        return std::find(deleted.begin(), deleted.end(), 1) != deleted.end();
    }

private:
    VrRowFrame* Row(int y) const { return rows_.Row(y); }

    void Mark(int b) {
        const int y0 = start_[b], y1 = start_[b + 1];
        RowWindow window(rows_);
        bool aboveMarked = false;
        for (int y = y0; y < y1; ++y) {
            if (!rows_.Due(y, aboveMarked)) {
                aboveMarked = false;
                continue;
            }
            examined_[std::size_t(y)] = 1;
            RowList& current = window.At(y);
            const RowList& above = y > y0 ? window.At(y - 1) : above_[std::size_t(b)].list;
            const RowList& below = y + 1 < y1 ? window.At(y + 1) : below_[std::size_t(b)].list;
            ExamineRow(current, above.data(), below.data());
            aboveMarked = AnyMarked(current);
        }
    }

    void Mend(int b) {
        const int y0 = start_[b], y1 = start_[b + 1];
        RowList above, current, below;
        vrBuildRowList(Row(y0 - 1), above, true);
        if (!AnyMarked(above)) return;
        std::vector<std::int16_t> before;
        for (int y = y0; y < y1; ++y) {
            examined_[std::size_t(y)] = 1;
            vrBuildRowList(Row(y), current, true);
            vrBuildRowList(Row(y + 1), below, true);
            before.clear();
            for (const VrRowListEntry& e : current) {
                if (e.first == -1) break;
                for (int i = 0; i <= e.last - e.first; ++i) {
                    before.push_back(e.values[i]);
                    e.values[i] = std::int16_t(std::abs(e.values[i]));
                }
            }
            ExamineRow(current, above.data(), below.data());
            std::size_t k = 0;
            bool same = true;
            for (const VrRowListEntry& e : current) {
                if (e.first == -1) break;
                for (int i = 0; i <= e.last - e.first; ++i, ++k)
                    if (e.values[i] != before[k]) same = false;
            }
            if (same) return;
            std::swap(above, current);
        }
    }

    // Makes the deletions of the band's rows; only examined rows have any.
    bool Finish(int b) {
        bool deleted = false;
        RowList list;
        for (int y = start_[b]; y < start_[b + 1]; ++y) {
            char& changed = rows_.changed[std::size_t(y)];
            changed = 0;
            if (!examined_[std::size_t(y)]) continue;
            vrBuildRowList(Row(y), list, true);
            changed = FinishRow(record_, list) ? 1 : 0;
            if (changed) deleted = true;
        }
        return deleted;
    }

    VrWorkRecord* record_;
    Rows rows_;
    int bands_;
    std::vector<int> start_;
    std::vector<RowCopy> above_, below_;  // per band: the rows next to it as the pass began
    VrScratch<std::int16_t> copies_;      // their values
    std::size_t copiesRoom_ = 0;
    std::vector<char> examined_;  // per row: examined in this pass
};

}  // namespace

VrWorkRecord* VrThinning(VrWorkRecord* record) {
    if (!record) return nullptr;
    try {
        const int rows = int(vrRecordRows(record).size());
        if (const int bands = vrBandCount(record->pixelCount, rows); bands > 1) {
            BandedPasses passes(record, bands);
            while (passes.Pass()) {}
        } else {
            Rows all(record);
            while (Pass(record, all)) {}
        }
    } catch (const std::bad_alloc&) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrThinning - Insufficient memory", nullptr,
                     0);
        return nullptr;
    }
    return record;
}
