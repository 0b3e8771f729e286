// The review of stored patterns: every pattern of the training set that passes the angle
// and name filters is shown to the caller, who renames, resizes, re-orients or deletes it.
#include <algorithm>
#include <cstring>

#include "recognition/icr/icr.h"
#include "recognition/icr/icrstate.h"

using icrimpl::state;

void icrNoDraw(int /*w*/, int /*h*/, IcrRunFunc /*run*/) {}

void icrPatternDraw(int w, int h, IcrRunFunc run) {
    const IcrPattern* p = state().reviewPattern;
    if (!p) return;
    const int k = std::min(5, static_cast<int>(std::min(w, h) / 20.5));
    for (int a = 0; a < kIcrCells; ++a)
        for (int b = 0; b < kIcrCells; ++b) {
            if (p->cells[a][b] != 255) continue;
            const int x = w / 2 + k * a - 10 * k, y = h / 2 + k * b - 10 * k;
            for (int r = 0; r < k; ++r) run(x, x + k, y + r);
        }
}

int icrReviewPatterns(IcrPatternSet& set, int n, const std::int16_t* angles, int count,
                      const char* const* names, IcrVerifyFunc callback) {
    if (!callback) return 0;
    const bool nameFilter = count > 0 && names && names[0] && names[0][0];
    for (auto it = set.patterns.begin(); it != set.patterns.end();) {
        IcrPattern& T = *it;
        bool shown = true;
        if (n > 0 && angles) shown = std::find(angles, angles + n, T.orient) != angles + n;
        if (shown && nameFilter) {
            shown = false;
            for (int k = 0; k < count && names[k] && names[k][0]; ++k)
                if (std::strncmp(names[k], T.id, 8) == 0) shown = true;
        }
        if (!shown) {
            ++it;
            continue;
        }
        state().reviewPattern = &T;
        char code[8];
        std::memcpy(code, T.id, 8);
        double size = T.size, orient = T.orient;
        int changed = 0;
        const int answer =
            callback(3, code, 8, &size, &orient, 100, icrNoDraw, icrPatternDraw, &changed);
        state().reviewPattern = nullptr;
        if (answer == 0) return 0;
        if (answer < 0) {
            it = set.patterns.erase(it);
            continue;
        }
        std::memcpy(T.id, code, 8);
        T.size = static_cast<std::int16_t>(size);
        T.orient = static_cast<std::int16_t>(orient);
        ++it;
    }
    return 1;
}

int icrApplyCorrections(int n, const std::int16_t* angles, int count, const char* const* names,
                        IcrVerifyFunc callback) {
    for (IcrPatternSet& set : icrOpenSets())
        if (set.training && !set.patterns.empty())
            icrReviewPatterns(set, n, angles, count, names, callback);
    return 1;
}
