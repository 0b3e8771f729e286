// Reference-pattern segmentation of touching characters.
#include "recognition/icr/icrtouch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <new>

#include "recognition/icr/icrstate.h"

namespace icrimpl {

using Step = std::array<double, 6>;  // top, bottom, density, three shape marks
using Model = std::vector<Step>;

// Splits touching characters by comparing them with reference rasters. References and characters
// are both reduced by columnModel to a row of steps, six numbers per sampled column, so that
// rasters of different sizes can be compared. icrTouchInit loads the references into the engine
// state and turns splitting on; icrSplitTouching then has bestCuts find the cheapest sequence of
// references that covers a character, and cuts the character where they end. The references serve
// only to place the cuts: which one matched is not passed on. Without loaded references the
// characters stay as they are.
struct Reference {
    std::string id;
    Model model;
};

struct IcrTouchState {
    std::vector<Reference> refs;
    bool enabled = false;
    // Added each time the match goes from one reference to the next, so a higher value favours
    // fewer cuts.
    double changeCost = 0.4;
    // Weighs the moves that advance within a reference; a further query step on the same reference
    // step is not weighted.
    double stretchWeight = 1.4;
};

IcrTouchState* newTouchState() { return new IcrTouchState; }
void IcrTouchDeleter::operator()(IcrTouchState* touch) const { delete touch; }

}  // namespace icrimpl

namespace {

using icrimpl::Model;
using icrimpl::Reference;
using icrimpl::Step;
using TouchState = icrimpl::IcrTouchState;

TouchState& touch() { return *icrimpl::state().touch; }

// A work raster, one byte per pixel.
struct Work {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    bool black(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)] != 0; }
};

double slopeMark(const std::vector<double>& p, std::size_t j) {
    double m = 0.5;
    for (std::size_t side : {j - 1, j + 1}) {
        if (side >= p.size()) continue;  // also catches j - 1 below 0
        const double d = p[j] - p[side];
        if (std::fabs(d) > 0.25) return d > 0 ? 1.0 : 0.0;
        if (d > 0) m += 0.25;
        if (d < 0) m -= 0.25;
    }
    return m;
}

Model columnModel(const Work& r) {
    if (r.w < 1 || r.h < 1) return {};
    // The number of steps follows the shape and not the size: 30 by 20 and 60 by 40 both give 16 *
    // 1.5 + 2 = 26.
    const long computed = std::lround(16.0 * r.w / r.h + 2.0);
    const int n = static_cast<int>(std::clamp(computed, 1L, 100L));
    std::vector<double> top(static_cast<std::size_t>(n)), bottom(top.size()), density(top.size()),
        spread(top.size());
    for (int j = 0; j < n; ++j) {
        // The cap matters for narrow rasters: 2 by 20 gives 4 steps, and the last would sample 3 *
        // 2 / 4 = 1.5, rounded to 2, one past the edge.
        const int col = std::min(r.w - 1, static_cast<int>(std::lround(double(j) * r.w / n)));
        int first = -1, last = -1, count = 0;
        for (int y = 0; y < r.h; ++y)
            if (r.black(col, y)) {
                if (first < 0) first = y;
                last = y;
                ++count;
            }
        const std::size_t k = static_cast<std::size_t>(j);
        if (first < 0) continue;
        top[k] = double(first) / r.h;
        bottom[k] = double(last) / r.h;
        density[k] = double(count) / (last - first + 1);
        const double mid = (first + last) / 2.0, half = (last - first) / 2.0 + 1.0;
        double sum = 0;
        for (int y = first; y <= last; ++y)
            if (r.black(col, y)) sum += std::fabs(y - mid) / half;
        spread[k] = sum / count;
    }
    Model m(top.size());
    for (std::size_t k = 0; k < m.size(); ++k)
        m[k] = {top[k], bottom[k], density[k], slopeMark(top, k), slopeMark(bottom, k), spread[k]};
    return m;
}

double localCost(const Step& a, const Step& b) {
    double g = 0;
    for (int k = 0; k < 6; ++k) g += (a[k] - b[k]) * (a[k] - b[k]);
    return g;
}

// Moves the raster's first black column and row to 0 and cuts it to the work size.
Work normalise(const std::vector<std::string>& rows) {
    int minX = kTouchColumns, minY = kTouchRows;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        for (int x = 0;
             x < static_cast<int>(rows[static_cast<std::size_t>(y)].size()) && x < kTouchColumns;
             ++x)
            if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '*') {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
            }
    Work r;
    int maxX = -1, maxY = -1;
    std::vector<std::pair<int, int>> pts;
    for (int y = minY; y < static_cast<int>(rows.size()) && y - minY < kTouchRows; ++y)
        for (int x = minX; x < static_cast<int>(rows[static_cast<std::size_t>(y)].size()) &&
                           x < kTouchColumns && x - minX < kTouchColumns;
             ++x)
            if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '*') {
                // Subtracting minX also removes the leading bar that readReferences leaves on each
                // row.
                pts.push_back({x - minX, y - minY});
                maxX = std::max(maxX, x - minX);
                maxY = std::max(maxY, y - minY);
            }
    r.w = maxX + 1;
    r.h = maxY + 1;
    r.px.assign(static_cast<std::size_t>(std::max(0, r.w * r.h)), 0);
    for (auto [x, y] : pts) r.px[static_cast<std::size_t>(y * r.w + x)] = 1;
    return r;
}

// Reads blocks made of a line starting with -, a line with the id in single quotes, a line with :
// and the number 0, and a raster of lines starting with |. Returns 0 when all blocks are read and
// 1 at the first that does not fit; refs may then already hold earlier ones.
int readReferences(const char* path, std::vector<Reference>* refs) {
    std::ifstream f(path);
    if (!f) return 1;
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    const auto count = std::count_if(
        lines.begin(), lines.end(), [](const std::string& l) { return !l.empty() && l[0] == '-'; });
    if (count < 1 || count > kTouchMaxRefs) return 1;
    std::size_t i = 0;
    while (i < lines.size()) {
        if (lines[i].empty() || lines[i][0] != '-') {
            ++i;
            continue;
        }
        ++i;
        Reference ref;
        if (i >= lines.size()) return 1;
        const std::size_t q1 = lines[i].find('\''), q2 = lines[i].rfind('\'');
        if (q1 == std::string::npos || q2 <= q1) return 1;
        ref.id = lines[i].substr(q1 + 1, q2 - q1 - 1);
        ++i;
        if (i >= lines.size() || lines[i].empty() || lines[i][0] != ':') return 1;
        if (std::atoi(lines[i].c_str() + 1) != 0) return 1;
        ++i;
        while (i < lines.size() && (lines[i].empty() || lines[i][0] != '|')) ++i;
        ++i;  // the first "|" line opens the raster
        std::vector<std::string> rows;
        while (i < lines.size() && !lines[i].empty() && lines[i][0] == '|')
            rows.push_back(lines[i++]);
        ref.model = columnModel(normalise(rows));
        if (ref.model.empty()) return 1;
        refs->push_back(std::move(ref));
    }
    return refs->empty() ? 1 : 0;
}

// The query steps at which the references of the cheapest sequence end.
std::vector<int> bestCuts(const Model& q) {
    // Dynamic programming over query step i, reference r and its step k: D[i][r][k] is the least
    // cost of matching query steps 0 to i with the last one on step k of r. The query needs at
    // least one step and no reference may be empty, as q[0] and back() are read unchecked.
    const TouchState& t = touch();
    const double W = t.stretchWeight, change = t.changeCost;
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::size_t R = t.refs.size(), N = q.size();
    // cost[i][r][k], and where each cell came from: 0 repeat, 1 advance both,
    // 2 reference alone, 3 entered from the end of reference `from`.
    struct Cell {
        double cost = inf;
        int how = -1;
        int from = -1;
    };
    std::vector<std::vector<std::vector<Cell>>> D(N, std::vector<std::vector<Cell>>(R));
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t i = 0; i < N; ++i) D[i][r].resize(t.refs[r].model.size());
    // Every reference may open the sequence, at its step 0. Its later steps can share query step 0
    // too, at the cost of the running sum.
    for (std::size_t r = 0; r < R; ++r) {
        double sum = 0;
        for (std::size_t k = 0; k < t.refs[r].model.size(); ++k) {
            sum += localCost(q[0], t.refs[r].model[k]);
            D[0][r][k] = {sum, k == 0 ? 3 : 2, -1};
        }
    }
    for (std::size_t i = 1; i < N; ++i) {
        double bestEnd = inf;
        int bestRef = -1;
        for (std::size_t r = 0; r < R; ++r) {
            const double c = D[i - 1][r].back().cost;
            if (c < bestEnd) {
                bestEnd = c;
                bestRef = static_cast<int>(r);
            }
        }
        for (std::size_t r = 0; r < R; ++r) {
            const Model& m = t.refs[r].model;
            // k must rise, since the move along the reference alone reads the cell just filled at
            // k - 1.
            for (std::size_t k = 0; k < m.size(); ++k) {
                const double g = localCost(q[i], m[k]);
                Cell best{D[i - 1][r][k].cost + g, 0, -1};
                if (k == 0) {
                    // With bestEnd 1.2, change 0.4 and g 0.1, entering costs 1.7; if staying costs
                    // 1.5 + 0.1 = 1.6 it is cheaper and no cut is made here. A tie stays too.
                    if (bestEnd + change + g < best.cost) best = {bestEnd + change + g, 3, bestRef};
                } else {
                    if (D[i - 1][r][k - 1].cost + W * g < best.cost)
                        best = {D[i - 1][r][k - 1].cost + W * g, 1, -1};
                    if (D[i][r][k - 1].cost + W * g < best.cost)
                        best = {D[i][r][k - 1].cost + W * g, 2, -1};
                }
                D[i][r][k] = best;
            }
        }
    }
    int r = -1;
    double bestEnd = inf;
    for (std::size_t rr = 0; rr < R; ++rr)
        if (D[N - 1][rr].back().cost < bestEnd) {
            bestEnd = D[N - 1][rr].back().cost;
            r = static_cast<int>(rr);
        }
    std::vector<int> ends;
    if (r < 0) return ends;
    long i = static_cast<long>(N) - 1;
    std::size_t k = t.refs[static_cast<std::size_t>(r)].model.size() - 1;
    ends.push_back(static_cast<int>(i));
    // Walks the moves back from the last query step and notes an end for each reference it passes
    // into. Cells at query step 0 are only of kind 2 or 3, so i does not drop below 0, and k is
    // lowered only from above 0.
    while (i >= 0) {
        const Cell& c = D[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)][k];
        if (c.how == 0) {
            --i;
        } else if (c.how == 1) {
            --i;
            --k;
        } else if (c.how == 2) {
            --k;
        } else {  // step 0 of this reference entered from the end of another, or the start
            if (c.from < 0 || i == 0) break;
            --i;
            r = c.from;
            k = t.refs[static_cast<std::size_t>(r)].model.size() - 1;
            ends.push_back(static_cast<int>(i));
            if (ends.size() >= 97) break;
        }
    }
    std::reverse(ends.begin(), ends.end());
    return ends;
}

}  // namespace

// Returns 0 when references are loaded and 1 otherwise. A null or empty reference path drops the
// references and turns splitting off. The parameter file is optional, and a number it lacks leaves
// the present value.
int icrTouchInit(const char* parameterPath, const char* referencePath) {
    TouchState& t = touch();
    if (!referencePath || !*referencePath) {
        t.refs.clear();
        t.enabled = false;
        return 1;
    }
    try {
        if (std::FILE* f = parameterPath ? std::fopen(parameterPath, "r") : nullptr) {
            double v;
            if (std::fscanf(f, "%lf", &v) == 1) {
                t.changeCost = v;
                if (std::fscanf(f, "%lf", &v) == 1) t.stretchWeight = v;
            }
            std::fclose(f);
        }
        std::vector<Reference> refs;
        const int st = readReferences(referencePath, &refs);
        if (st != 0) return st;
        // Replaced only once the whole file has been read, so a failed load leaves the earlier
        // references in use.
        t.refs = std::move(refs);
        t.enabled = true;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

bool icrTouchEnabled() { return touch().enabled && !touch().refs.empty(); }

std::vector<std::string> icrTouchReferenceIds() {
    std::vector<std::string> ids;
    for (const Reference& r : touch().refs) ids.push_back(r.id);
    return ids;
}

// The size limits come as maximum, then minimum, the reverse of icrMakePattern. After a failure
// the list must be discarded, as some characters may already have been moved out of it;
// icrConvertText then ends the run.
int icrSplitTouching(std::vector<IcrCharacter>& characters, int maxSize, int minSize) {
    if (!icrTouchEnabled()) return 1;
    std::vector<IcrCharacter> out;
    try {
        for (IcrCharacter& ch : characters) {
            int minX = 1000000, minY = 1000000, maxX = 0, maxY = 0;
            for (int p = 0; p < ch.count(); ++p) {
                minX = std::min(minX, static_cast<int>(ch.points[2 * p]));
                maxX = std::max(maxX, static_cast<int>(ch.points[2 * p]));
                minY = std::min(minY, static_cast<int>(ch.points[2 * p + 1]));
                maxY = std::max(maxY, static_cast<int>(ch.points[2 * p + 1]));
            }
            const int w = maxX - minX, h = maxY - minY, big = std::max(w, h);
            // Characters outside the size limits, too large for the work raster, or no more than 5
            // pixels both wide and high go on whole.
            if (ch.count() == 0 || big < minSize || big > maxSize || w >= kTouchColumns ||
                h >= kTouchRows || big <= 4) {
                out.push_back(std::move(ch));
                continue;
            }
            Work r;
            r.w = w + 1;
            r.h = h + 1;
            r.px.assign(static_cast<std::size_t>(r.w * r.h), 0);
            for (int p = 0; p < ch.count(); ++p)
                r.px[static_cast<std::size_t>((static_cast<int>(ch.points[2 * p + 1]) - minY) *
                                                  r.w +
                                              static_cast<int>(ch.points[2 * p]) - minX)] = 1;
            const Model q = columnModel(r);
            const std::vector<int> ends = bestCuts(q);
            if (ends.size() < 2) {
                out.push_back(std::move(ch));
                continue;
            }
            const double n = static_cast<double>(q.size());
            int previous = -1;
            for (std::size_t e = 0; e < ends.size(); ++e) {
                // Turns a step back into a pixel column: 60 by 30 has 34 steps, so an end at step
                // 16 cuts at 16.5 * 60 / 34 = 29.1, column 29. The last cut is the right edge
                // itself, so rounding loses no column.
                const int cut = e + 1 == ends.size()
                                    ? r.w - 1
                                    : static_cast<int>(std::lround((ends[e] + 0.5) * r.w / n));
                IcrCharacter part;
                for (int p = 0; p < ch.count(); ++p) {
                    const int col = static_cast<int>(ch.points[2 * p]) - minX;
                    if (col > previous && col <= cut)
                        part.points.insert(part.points.end(),
                                           {ch.points[2 * p], ch.points[2 * p + 1]});
                }
                previous = cut;
                if (part.count() > 0) out.push_back(std::move(part));
            }
        }
    } catch (const std::bad_alloc&) {
        TraceErrorMessage(19, "ERROR: Can't allocate new character node");
        return 0;
    }
    characters = std::move(out);
    return 1;
}
