// Corrections are compared character by character: a double-byte character is one code,
// renamed as a whole, never as two half characters.
#include "recognition/ocrcorrect.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "raster/redit.h"
#include "recognition/icr/icr.h"

namespace {

struct CorrectionState {
    std::string corrected;  // the code the pending character becomes
    bool pending = false;
};
// The correction the training call in progress on this thread hands to its callback.
thread_local CorrectionState t_correction;

std::vector<std::string> characters(const CString& s) {
    std::vector<std::string> out;
    const char* p = s.c_str();
    const std::size_t n = std::strlen(p);
    for (std::size_t i = 0; i < n;) {
        const std::size_t len =
            IsCp932LeadByte(static_cast<unsigned char>(p[i])) && i + 1 < n ? 2 : 1;
        out.emplace_back(p + i, len);
        i += len;
    }
    return out;
}

int TrainCharCallback(int /*mode*/, char* code, int length, double* /*height*/, double* /*angle*/,
                      int /*confidence*/, IcrDrawFunc /*context*/, IcrDrawFunc /*glyph*/,
                      int* changed) {
    if (t_correction.pending) {
        std::memset(code, 0, static_cast<std::size_t>(length));
        std::memcpy(code, t_correction.corrected.data(),
                    std::min<std::size_t>(t_correction.corrected.size(), std::size_t(length)));
        *changed = 1;
        t_correction.pending = false;
    }
    return 1;
}

}  // namespace

int OcrRegisterCorrections(const CString& recognised, const CString& corrected, double angle) {
    if (recognised.GetLength() != corrected.GetLength()) return 0;
    const std::vector<std::string> was = characters(recognised), now = characters(corrected);
    if (was.size() != now.size()) return 0;
    std::int16_t angles[1] = {static_cast<std::int16_t>(static_cast<int>(angle + 0.5))};
    char name[8] = {};
    char* names[1] = {name};
    reditIcrCorrect h{1, angles, 1, names, reinterpret_cast<void*>(&TrainCharCallback)};
    for (std::size_t i = 0; i < was.size(); ++i) {
        if (was[i] == now[i]) continue;
        std::memset(name, 0, sizeof name);
        std::memcpy(name, was[i].data(), was[i].size());
        t_correction.corrected = now[i];
        t_correction.pending = true;
        const int st = RasterEdit(REDIT_TEXT_ICR_CORRECT, &h);
        t_correction.pending = false;
        if (st != 0) return 0;
    }
    return 1;
}
