// Patterns, the text-angle list, the matcher, the pattern sets and the pattern file.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>

#include "platform/bound.h"
#include "platform/filereplace.h"
#include "recognition/icr/icr.h"
#include "recognition/icr/icrstate.h"

namespace icrimpl {

namespace {

// One binding per thread: an engine bound on one thread leaves the others unbound, and the set and
// matcher functions below reach their data through this pointer by way of state().
constinit thread_local IcrState* t_bound = nullptr;

}  // namespace

IcrState& state() { return BoundOrStop(t_bound, "trainable recogniser"); }

}  // namespace icrimpl

IcrEngine::IcrEngine() : state_(std::make_unique<icrimpl::IcrState>()) {}
// Deleting through the unique_ptr needs IcrState as a complete type, and icrstate.h is included
// above this point.
IcrEngine::~IcrEngine() = default;

// Scopes nest: the earlier binding is kept in previous_ and put back by the destructor. They must
// therefore end in reverse order on the thread that opened them, and the engine must outlive its
// scope.
IcrEngineScope::IcrEngineScope(IcrEngine& engine) : previous_(icrimpl::t_bound) {
    icrimpl::t_bound = &engine.state();
}
IcrEngineScope::~IcrEngineScope() { icrimpl::t_bound = previous_; }

using icrimpl::state;

namespace {

// The literals 9.5, 10, 19 and 400 below and the two 20s of the file header presume a grid of 20
// by 20, so this cannot change alone.
constexpr int N = kIcrCells;

using AngleEntry = icrimpl::IcrAngleEntry;

// The weights of the spread, the same for every engine.
struct SpreadTable {
    // Weight by row and column distance to an inked cell: 255 at distance 0, 208 one cell away,
    // and 0 at (5,5), where the fraction is cut off.
    int spread[6][6] = {};
    SpreadTable() {
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                spread[i][j] = static_cast<int>(255.0 / std::exp((i * i + j * j) / 5.0));
    }
};

const SpreadTable& spreadTable() {
    static const SpreadTable table;
    return table;
}

inline int product(int a, int b) { return a * b; }  // the product table P[a][b]

// For each template cell (i, j) the map gives the cell to read in the unknown pattern, or -1, -1
// when that lies outside the grid. The matcher thus turns a template by lookup alone.
void makeRotationMap(AngleEntry& e) {
    const float theta = static_cast<float>(e.angle / 180.0 * 3.141592654);
    const float c = std::cos(theta), s = std::sin(theta);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            // The turn is about 9.5, the middle of cells 0 to 19; adding 10 instead of 9.5 makes
            // the cast round to the nearest cell. At angle 0 cell 3 gives 3.5 and so 3; at 90
            // degrees cell (0, 0) maps to (0, 19).
            const int io = static_cast<int>((i - 9.5) * c + (j - 9.5) * s + 10);
            const int jo = static_cast<int>((j - 9.5) * c - (i - 9.5) * s + 10);
            const bool out = io < 0 || io > 19 || jo < 0 || jo > 19;
            e.map[i][j][0] = static_cast<std::int16_t>(out ? -1 : io);
            e.map[i][j][1] = static_cast<std::int16_t>(out ? -1 : jo);
        }
}

// Mean square of the cells, at most 65025 when all are 255. It is the self-product that
// icrMatchPattern divides by, so it must be computed again whenever the cells change.
int energy(const IcrPattern& p) {
    long sum = 0;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) sum += product(p.cells[i][j], p.cells[i][j]);
    return static_cast<int>(sum / 400);
}

// Gives the lowest free id, so a closed set's id is used again: with 1 and 3 open and the counter
// at 3 the result is 2. The caller must put the set in the list before asking for another id.
int newSetId() {
    icrimpl::IcrState& t = state();
    if (t.sets.empty()) {
        t.idCounter = 1;
        return 1;
    }
    for (int id = 1; id <= t.idCounter; ++id)
        if (!icrFindSet(id)) return id;
    return ++t.idCounter;
}

// Big-endian 16-bit words.
bool readWord(std::FILE* f, int* v) {
    // The value is signed, which negative angles need: bytes FF FB read as -5. On a short read *v
    // is left unset.
    unsigned char b[2];
    if (std::fread(b, 1, 2, f) != 2) return false;
    *v = static_cast<std::int16_t>((b[0] << 8) | b[1]);
    return true;
}
// Only the low 16 bits are kept, so values outside the 16-bit range do not survive a save and
// load.
bool writeWord(std::FILE* f, int v) {
    const unsigned char b[2] = {static_cast<unsigned char>((v >> 8) & 0xff),
                                static_cast<unsigned char>(v & 0xff)};
    return std::fwrite(b, 1, 2, f) == 2;
}

// Closes the file on every path.
struct FileCloser {
    std::FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

}  // namespace

std::list<IcrPatternSet>& icrOpenSets() { return state().sets; }

// The pointer leads into the engine's own list and dies with the set in icrClose. Null means that
// no open set has this id.
IcrPatternSet* icrFindSet(int id) {
    for (IcrPatternSet& s : state().sets)
        if (s.id == id) return &s;
    return nullptr;
}

IcrPatternSet* icrTrainingSet() {
    for (IcrPatternSet& s : state().sets)
        if (s.training) return &s;
    return nullptr;
}

const std::vector<std::int16_t>& icrAngles() { return state().angleValues; }

// Builds the whole map for a single cell, so it works for angles missing from the icrInit list but
// is costly in a loop. i and j must lie in 0 to 19; false means the cell turns out of the grid.
bool icrRotateCell(int angleDegrees, int i, int j, int* io, int* jo) {
    AngleEntry e;
    e.angle = static_cast<std::int16_t>(angleDegrees);
    makeRotationMap(e);
    *io = e.map[i][j][0];
    *jo = e.map[i][j][1];
    return *io >= 0;
}

int icrInit(const std::int16_t* angles, int n) {
    icrimpl::IcrState& t = state();
    try {
        // Both vectors are allocated before the old lists are cleared, so running out of memory
        // returns 0 with the former angles intact. With n of 0 or less the lists end up empty, and
        // icrMatchPattern then finds nothing.
        std::vector<AngleEntry> entries(static_cast<std::size_t>(n > 0 ? n : 0));
        std::vector<std::int16_t> values(entries.size());
        t.angles.clear();
        t.angleValues.clear();
        for (std::size_t k = 0; k < entries.size(); ++k) {
            entries[k].angle = angles[k];
            values[k] = angles[k];
            makeRotationMap(entries[k]);
        }
        t.angles = std::move(entries);
        t.angleValues = std::move(values);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Surrounds the ink with a grey halo so that strokes slightly out of place still score in the
// matcher. Only cells of exactly 255 count as ink, and they stay 255.
void icrSpreadPattern(IcrPattern* p) {
    const SpreadTable& t = spreadTable();
    std::uint8_t out[N][N];
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            if (p->cells[i][j] == 255) {
                out[i][j] = 255;
                continue;
            }
            int sum = 0, count = 0;
            for (int a = -5; a <= 5; ++a)
                for (int b = -5; b <= 5; ++b) {
                    const int x = i + a, y = j + b;
                    if (x < 0 || x >= N || y < 0 || y >= N || p->cells[x][y] != 255) continue;
                    sum += t.spread[std::abs(a)][std::abs(b)];
                    ++count;
                }
            // The weights are averaged, not added, which keeps the result within a byte. With ink
            // one cell away (208) and two cells away (114) the cell becomes 161; with no ink in
            // the 11 by 11 window it becomes 0.
            out[i][j] = static_cast<std::uint8_t>(count ? sum / count : 0);
        }
    std::memcpy(p->cells, out, sizeof out);
    p->sumsqrs = energy(*p);
}

// Scales the points by the longer side of their box, centres them on the grid, inks them and
// spreads the ink. The box and centre are filled in even when the size is refused, but *out is
// then untouched.
IcrMakeResult icrMakePattern(const IcrCharacter& ch, int minSize, int maxSize, IcrPattern* out,
                             int box[4], int centre[2]) {
    int minX = 1000000, minY = 1000000, maxX = 0, maxY = 0;
    for (int k = 0; k < ch.count(); ++k) {
        const int x = static_cast<int>(ch.points[2 * k]),
                  y = static_cast<int>(ch.points[2 * k + 1]);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const int cx = minX + (maxX - minX) / 2, cy = minY + (maxY - minY) / 2;
    if (box) {
        box[0] = minX;
        box[1] = maxX;
        box[2] = minY;
        box[3] = maxY;
    }
    if (centre) {
        centre[0] = cx;
        centre[1] = cy;
    }
    int d = std::max(maxX - minX, maxY - minY);
    // Without points the start values remain and d is -1000000, which any ordinary minSize
    // refuses.
    if (d < minSize || d > maxSize) return kIcrOutOfRange;
    // A single point, or several on one spot, has no extent; 1 avoids the division by zero and
    // gives the widest pen.
    if (d == 0) d = 1;
    *out = IcrPattern{};
    // Small characters have few points for the grid, so each is drawn as a square of pen + 1 cells
    // to close the gaps: d of 5 gives 4 by 4, and d above 15 gives one cell.
    const int pen = 15 / d, half = pen / 2;
    for (int k = 0; k < ch.count(); ++k) {
        const int xi = static_cast<int>((ch.points[2 * k] - cx) * 15.0 / d) + 10;
        const int yi = static_cast<int>((ch.points[2 * k + 1] - cy) * 15.0 / d) + 10;
        for (int a = 0; a <= pen; ++a)
            for (int b = 0; b <= pen; ++b) {
                const int i = xi + a - half, j = yi + b - half;
                // The bounds test is needed for tiny characters: with d of 1 and the centre at the
                // lower point, the upper one lands at 25 and its square covers 18 to 33.
                if (i >= 0 && i < N && j >= 0 && j < N) out->cells[i][j] = 255;
            }
    }
    out->id[0] = '?';
    out->gsize = static_cast<std::int16_t>(d);
    icrSpreadPattern(out);
    return kIcrMade;
}

// Tries each pattern of the open sets at each listed angle and keeps the highest normalised
// correlation, from 0 to 255. On a tie the first found stays. The result's best points into a set,
// so it is valid only while that set is open.
IcrMatch icrMatchPattern(const IcrPattern& U) {
    const icrimpl::IcrState& t = state();
    IcrMatch m;
    int best = -32000;
    for (IcrPatternSet& set : state().sets)
        for (IcrPattern& T : set.patterns)
            for (const AngleEntry& A : t.angles) {
                // A pattern with a fixed orientation is compared unturned, and only on the list
                // entry equal to its orientation. If that angle is not listed, the pattern is
                // never tried.
                const bool fixed = T.orient != 0;
                if (fixed && A.angle != T.orient) continue;
                auto mapped = [&](int i, int j, int* io, int* jo) {
                    if (fixed) {
                        *io = i;
                        *jo = j;
                        return true;
                    }
                    *io = A.map[i][j][0];
                    *jo = A.map[i][j][1];
                    return *io >= 0;
                };
                long X = 0, UU = 0, TT = 0;
                // A cheap first score from 25 cells, at rows and columns 0, 4, 8, 12 and 16. Cells
                // turned out of the grid are left out of all three sums.
                for (int i = 0; i <= 16; i += 4)
                    for (int j = 0; j <= 16; j += 4) {
                        int io, jo;
                        if (!mapped(i, j, &io, &jo)) continue;
                        const int u = U.cells[io][jo], v = T.cells[i][j];
                        X += product(u, v);
                        UU += product(u, u);
                        TT += product(v, v);
                    }
                X /= 25;
                UU /= 25;
                TT /= 25;
                int coarse = 0;
                // Without energy on either side the score stays 0, which also avoids dividing by
                // zero. Means of 20000, 25000 and 16000 give 20000 * 255 / 20000 = 255; the cap is
                // there because the truncated means can push the quotient higher.
                if (UU >= 1 && TT >= 1)
                    coarse = std::min(
                        255, static_cast<int>(X * 255 / std::sqrt(double(UU) * double(TT))));
                // Only candidates whose coarse score beats the best full score get the 400-cell
                // comparison. This is a shortcut: a pattern with a poor coarse score is dropped
                // even if its full score would have been higher.
                if (coarse <= best) continue;
                long F = 0;
                for (int i = 0; i < N; ++i)
                    for (int j = 0; j < N; ++j) {
                        int io, jo;
                        if (mapped(i, j, &io, &jo)) F += product(U.cells[io][jo], T.cells[i][j]);
                    }
                F /= 400;
                int full = 0;
                // The stored energies cover the whole grids, while F lacks the cells turned out of
                // the grid, so ink lost at the corners lowers the score. Both sumsqrs must match
                // their cells.
                if (U.sumsqrs >= 1 && T.sumsqrs >= 1)
                    full = std::min(
                        255, static_cast<int>(F * 255 /
                                              std::sqrt(double(U.sumsqrs) * double(T.sumsqrs))));
                if (full <= best) continue;
                int angle = A.angle;
                // Negative list angles are reported as positive ones: -30 becomes 330.
                if (angle < 0) angle += 360;
                if (angle > 360) angle -= 360;
                // One known size stands in for the other, and it is written back into the stored
                // pattern, so matching can alter an open set and a later save. With neither size
                // the pattern cannot win, and the division below never meets a zero.
                if (T.gsize < 1 && T.size < 1) continue;
                if (T.gsize < 1) T.gsize = T.size;
                if (T.size < 1) T.size = T.gsize;
                best = full;
                std::memcpy(m.code, T.id, 8);
                m.angle = angle;
                // Scales the template's size by the ratio of the measured sizes: a character
                // measuring 30 against a template with gsize 24 and size 12 gives 15.
                m.size = std::max(1, U.gsize * T.size / T.gsize);
                m.best = &T;
            }
    if (!m.best) {
        m.size = U.gsize;
        return m;
    }
    // Brings the score to a percentage, rounded down: 204 gives 80.
    m.confidence = best < 0 ? 0 : best * 100 / 255;
    return m;
}

// Adds the file's patterns to *set. After a short record those already read remain in the set, so
// the caller must discard it, as icrOpen does with its local one.
int icrLoadPatternFile(const char* path, int loadAnyFile, IcrPatternSet* set) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return kIcrLoadCannotOpen;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return kIcrLoadCannotOpen;
    FileCloser closer{f};
    int c = std::fgetc(f);
    // An empty file is valid and yields a set without patterns, ready to be trained.
    if (c == EOF) return 0;
    std::ungetc(c, f);
    static const int expected[6] = {16384, 2, 0, -1, 20, 20};
    for (int k = 0; k < 6; ++k) {
        int v;
        if (!readWord(f, &v)) return kIcrLoadBadHeader;
        // The fourth word is judged apart: 2 is accepted, anything else only with loadAnyFile.
        // icrSavePatternFile writes 1 here, so its files need that flag.
        if (k == 3) {
            if (v != 2 && !loadAnyFile) return kIcrLoadCannotOpen;
            continue;
        }
        if (v != expected[k]) return kIcrLoadBadHeader;
    }
    // These four words may hold anything; they are read only to reach the first record, 20 bytes
    // into the file.
    for (int k = 0; k < 4; ++k) {
        int v;
        if (!readWord(f, &v)) return kIcrLoadBadHeader;
    }
    // Looking one byte ahead tells a clean end between records from a record cut short. A record
    // takes 416 bytes: 8 of id, four words and 400 cells.
    while ((c = std::fgetc(f)) != EOF) {
        std::ungetc(c, f);
        IcrPattern p;
        int orient, size, gorient, gsize;
        if (std::fread(p.id, 1, 8, f) != 8 || !readWord(f, &orient) || !readWord(f, &size) ||
            !readWord(f, &gorient) || !readWord(f, &gsize))
            return kIcrLoadShortRecord;
        for (int i = 0; i < N; ++i)
            if (std::fread(p.cells[i], 1, N, f) != static_cast<std::size_t>(N))
                return kIcrLoadShortRecord;
        p.orient = static_cast<std::int16_t>(orient);
        p.size = static_cast<std::int16_t>(size);
        p.gorient = static_cast<std::int16_t>(gorient);
        p.gsize = static_cast<std::int16_t>(gsize);
        p.sumsqrs = energy(p);
        // Adding at the front reverses the file order, and a save writes list order, so each load
        // and save turns the order round. It decides which of two equally good patterns wins.
        set->patterns.push_front(p);
    }
    return 0;
}

int icrSavePatternFile(const char* path, const IcrPatternSet& set, int* count) {
    // The target must already exist and be readable and writable; a new file is not created here.
    if (!path || access(path, R_OK | W_OK) != 0) return 19;
    const std::string target(path);
    // The temporary file goes into the target's own folder, "data/" for "data/a.pat" and "./" for
    // a bare name.
    std::string folder = "./";
    std::size_t cut = target.rfind('\\');
    if (cut == std::string::npos) cut = target.rfind('/');
    if (cut != std::string::npos) folder = target.substr(0, cut + 1);
    const CString temp = MakeFolderTempFile(folder.c_str(), "icr");
    if (temp.IsEmpty()) return 19;
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        std::remove(temp.c_str());
        return 19;
    }
    std::minstd_rand& filler = state().filler;
    bool ok = true;
    const int header[6] = {16384, 2, 0, 1, 20, 20};
    for (int v : header) ok = ok && writeWord(f, v);
    // Drawing these words advances the engine's generator, so two saves of the same set can differ
    // in these bytes.
    for (int k = 0; k < 4; ++k) ok = ok && writeWord(f, static_cast<int>(filler() % 40));
    int written = 0;
    for (const IcrPattern& p : set.patterns) {
        ok = ok && std::fwrite(p.id, 1, 8, f) == 8 && writeWord(f, p.orient) &&
             writeWord(f, p.size) && writeWord(f, p.gorient) && writeWord(f, p.gsize);
        for (int i = 0; i < N && ok; ++i)
            ok = std::fwrite(p.cells[i], 1, N, f) == static_cast<std::size_t>(N);
        if (ok) ++written;
    }
    // Data still buffered may fail to reach the disk only here, so both results count. The calls
    // stand left of && so that the file is closed even after an earlier error.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    *count = written;
    // A failed write leaves the target untouched and no temporary file behind.
    if (!ok || !ReplaceFileWith(temp.c_str(), path)) {
        std::remove(temp.c_str());
        return 6;
    }
    return 0;
}

// Returns 0, 19 when the file cannot be loaded, with the reason in *loadCode, or 27 without
// memory. The set joins the list only after a complete load, so a failure leaves the open sets as
// they were.
int icrOpen(int loadAnyFile, const char* path, int* id, int* count, int* loadCode) {
    *loadCode = 0;
    if (!path || !*path) {
        *loadCode = kIcrLoadCannotOpen;
        return 19;
    }
    IcrPatternSet set;
    try {
        const int code = icrLoadPatternFile(path, loadAnyFile, &set);
        if (code != 0) {
            *loadCode = code;
            return 19;
        }
        set.id = newSetId();
        *id = set.id;
        *count = static_cast<int>(set.patterns.size());
        state().sets.push_front(std::move(set));
    } catch (const std::bad_alloc&) {
        return 27;
    }
    return 0;
}

// Switching one set on switches the others off, so at most one trains, which icrTrainingSet relies
// on. An unknown id with on of 1 leaves none training, and the result is still 1.
int icrTrain(int id, int on) {
    for (IcrPatternSet& s : state().sets) {
        if (s.id == id)
            s.training = on == 1 ? 1 : 0;
        else if (on == 1)
            s.training = 0;
    }
    return 1;
}

int icrSave(const char* path, int id, int* count) {
    *count = 0;
    const IcrPatternSet* s = icrFindSet(id);
    // An unknown id or an empty set is no error: the file stays untouched and the count of 0 is
    // the only sign.
    if (!s || s->patterns.empty()) return 0;
    return icrSavePatternFile(path, *s, count);
}

int icrClose(int* id) {
    auto& sets = state().sets;
    for (auto it = sets.begin(); it != sets.end(); ++it)
        if (it->id == *id) {
            // Frees the patterns too, so pointers from icrFindSet, icrTrainingSet or an earlier
            // match become invalid. The caller's id turns to -1 because newSetId may hand the old
            // number out again.
            sets.erase(it);
            *id = -1;
            return 1;
        }
    return 0;
}
