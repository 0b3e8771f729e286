#include "vectorize/frontend/vrthin.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrerrrtn.h"

namespace {

// 8-connectivity number of the neighbourhood n(0..7) = E, NE, N, NW, W, SW, S, SE: the
// number of 4-neighbours that are absent while one of the two that follow is present.
int Connectivity(const bool p[8]) {
    int c = 0;
    for (int k = 0; k < 8; k += 2)
        if (!p[k] && (p[k + 1] || p[(k + 2) & 7])) ++c;
    return c;
}

// Turns the pending deletions of a row into deletions; runs left without pixels lose
// their values.
bool FinishRow(VrWorkRecord* record, const std::vector<VrRowListEntry>& list) {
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

// The lists a pass keeps of the rows it reads: the row above (with the pass's pending
// deletions), its own and the one below.
struct RowLists {
    std::vector<VrRowListEntry> above, current, below;
};

// Lets a pass go on through the rows only as far as the pass before it has finished them.
// The plain gate is for a pass that has none running beside it.
struct NoGate {
    // Returns false when the pass must stop (its work is known to change nothing).
    bool Wait(int) { return true; }
    void Finished(int) {}
    void Deleted() {}
};

// One pass of deletions in row order. The pass reads three rows at a time and writes the
// row it is on; a row is final (its deletions made) once the pass has moved two rows
// past it. Before it reads a row, it waits at the gate for `finished` rows of the pass
// before it; it reports how many of its own are final, and its first deletion.
template <class Gate>
bool Pass(VrWorkRecord* record, RowLists& lists, Gate& gate, bool* stopped) {
    auto& [above, current, below] = lists;
    bool deleted = false;
    *stopped = false;
    int row = 0;
    if (!gate.Wait(1)) {
        *stopped = true;
        return false;
    }
    vrBuildRowList(nullptr, above, true);
    vrBuildRowList(record->firstRow, current, true);
    for (VrRowFrame* f = record->firstRow; f; f = f->next, ++row) {
        // The row below is read, and this row written, only once the pass before has no
        // more to do on either.
        if (!gate.Wait(row + 2)) {
            *stopped = true;
            return false;
        }
        vrBuildRowList(f->next, below, true);
        VrRowCursor up(above.data()), down(below.data());
        for (std::size_t k = 0; k + 1 < current.size(); ++k) {
            std::int16_t* v = current[k].values;
            const int s = current[k].first, n = current[k].last - s + 1;
            for (int i = 0; i < n; ++i) {
                if (v[i] == 0) continue;
                const int x = s + i;
                const int nb[8] = {
                    i + 1 < n ? v[i + 1] : 0, up.Value(x + 1),   up.Value(x),   up.Value(x - 1),
                    i > 0 ? v[i - 1] : 0,     down.Value(x - 1), down.Value(x), down.Value(x + 1),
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
        if (FinishRow(record, above) && !deleted) {
            deleted = true;
            gate.Deleted();
        }
        gate.Finished(row);
        std::swap(above, current);
        std::swap(current, below);
    }
    if (FinishRow(record, above)) deleted = true;
    gate.Finished(row);
    return deleted;
}

// Passes side by side: pass k + 1 follows pass k down the rows a few rows behind it, each
// on a thread of its own, so that each reads exactly the rows one pass after another
// would. The passes are taken in order, each once the pass before has deleted something
// (one that deletes nothing leaves the next nothing to do). So the record is the one the
// passes one after another leave.
class Pipeline {
public:
    Pipeline(VrWorkRecord* record, int lanes) : record_(record), lanes_(lanes) {}

    void Run() {
        vrRunBands(lanes_, [this](int) { Lane(); });
    }

private:
    static constexpr int kEnded = INT_MAX;
    // Rows between reports of a pass's progress, and the lead a pass that caught up with
    // the one before waits for: the passes run at much the same speed, and a wait for
    // every row or two would spend more on waking than on the rows.
    static constexpr int kReportEvery = 16;
    static constexpr int kLead = 96;

    class Gate {
    public:
        Gate(Pipeline& p, int pass) : p_(p), pass_(pass) {}
        bool Wait(int finished) {
            if (pass_ == 0 || seen_ >= finished) return true;
            std::unique_lock lock(p_.mutex_);
            if (p_.progress_[std::size_t(pass_ - 1)] < finished) {
                const int lead = finished + kLead;
                p_.changed_.wait(lock, [&] {
                    return p_.progress_[std::size_t(pass_ - 1)] >= lead || p_.Stops(pass_);
                });
            }
            seen_ = p_.progress_[std::size_t(pass_ - 1)];
            return !p_.Stops(pass_);
        }
        void Finished(int rows) {
            if (rows % kReportEvery == 0) p_.Report(pass_, rows);
        }
        void Deleted() {
            {
                std::lock_guard lock(p_.mutex_);
                p_.deleted_[std::size_t(pass_)] = 1;
            }
            p_.changed_.notify_all();
        }

    private:
        Pipeline& p_;
        int pass_;
        int seen_ = 0;  // rows of the pass before known to be final
    };

    // Under the lock: pass `pass` has nothing to do.
    bool Stops(int pass) const { return failed_ || lastPass_ < pass; }

    void Report(int pass, int rows) {
        {
            std::lock_guard lock(mutex_);
            progress_[std::size_t(pass)] = rows;
        }
        changed_.notify_all();
    }

    void Lane() {
        RowLists lists;
        for (;;) {
            int pass = 0;
            {
                std::unique_lock lock(mutex_);
                pass = int(progress_.size());
                if (Stops(pass)) return;
                progress_.push_back(0);
                deleted_.push_back(0);
                // The pass is needed once the one before has deleted something.
                if (pass > 0)
                    changed_.wait(lock, [&] {
                        const std::size_t before = std::size_t(pass - 1);
                        return deleted_[before] || progress_[before] == kEnded || Stops(pass);
                    });
                if (Stops(pass)) {
                    progress_[std::size_t(pass)] = kEnded;
                    lock.unlock();
                    changed_.notify_all();
                    return;
                }
            }
            Gate gate(*this, pass);
            bool stopped = false, deleted = false;
            try {
                deleted = Pass(record_, lists, gate, &stopped);
            } catch (...) {
                {
                    std::lock_guard lock(mutex_);
                    failed_ = true;
                }
                changed_.notify_all();
                throw;
            }
            {
                std::lock_guard lock(mutex_);
                if (!stopped && !deleted) lastPass_ = std::min(lastPass_, pass);
                progress_[std::size_t(pass)] = kEnded;
            }
            changed_.notify_all();
        }
    }

    VrWorkRecord* record_;
    int lanes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> progress_;  // per pass taken: its rows that are final
    std::vector<char> deleted_;  // per pass taken: whether it has deleted anything yet
    int lastPass_ = INT_MAX;     // the first pass found to delete nothing
    bool failed_ = false;
};

}  // namespace

VrWorkRecord* VrThinning(VrWorkRecord* record) {
    if (!record) return nullptr;
    try {
        int rows = 0;
        for (VrRowFrame* f = record->firstRow; f; f = f->next) ++rows;
        // A thinning takes a few passes: lanes beyond them would only wait.
        const int lanes = std::min(vrBandCount(record->pixelCount, rows), 4);
        if (lanes > 1) {
            Pipeline(record, lanes).Run();
        } else {
            RowLists lists;
            NoGate gate;
            bool stopped = false;
            while (Pass(record, lists, gate, &stopped)) {}
        }
    } catch (const std::bad_alloc&) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "VrThinning - Insufficient memory", nullptr,
                     0);
        return nullptr;
    }
    return record;
}
