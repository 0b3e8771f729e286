#include "vectorize/deseg/vrwidth.h"

#include <algorithm>

#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrrunstate.h"

namespace {

VrSnapTable& T() { return vrRunState().snap; }

int Pixels(const VrRecord* r) { return std::max(1, r->link.width / 5); }

}  // namespace

void Set_snap_values(const std::uint8_t* values) {
    VrSnapTable& t = T();
    t.count = 0;
    for (int i = 0; i < 8 && values[i] != 255; ++i) t.values[t.count++] = values[i];
}

std::uint8_t snap_val(std::uint16_t w) {
    const VrSnapTable& t = T();
    if (t.count == 0) return static_cast<std::uint8_t>(std::min<int>(w, 254));
    if (w <= t.values[0]) return t.values[0];
    if (w >= t.values[t.count - 1]) return t.values[t.count - 1];
    for (int i = 1; i < t.count; ++i)
        if (w < t.values[i])
            return w - t.values[i - 1] < t.values[i] - w ? t.values[i - 1] : t.values[i];
    Err_Rtn("snap_val()", 57);
    return 0;
}

int Adjacent_snap_values(std::uint16_t a, std::uint16_t b) {
    const VrSnapTable& t = T();
    for (int i = 0; i + 1 < t.count; ++i)
        if (t.values[i] == a) return t.values[i + 1] == b ? 1 : 0;
    Err_Rtn("Adjacent_snap_values()", 57);
    return 0;
}

int Width_classes_differ(const VrRecord* a, const VrRecord* b, int /*flag*/) {
    const int wa = Pixels(a), wb = Pixels(b);
    const int ca = snap_val(static_cast<std::uint16_t>(wa));
    const int cb = snap_val(static_cast<std::uint16_t>(wb));
    if (ca == cb) return 0;
    const bool aWider = wa >= wb;
    const VrRecord* P = aWider ? a : b;
    const int wp = aWider ? wa : wb, wq = aWider ? wb : wa;
    const int sp = aWider ? ca : cb, sq = aWider ? cb : ca;
    // Too short to judge.
    if (P->link.pntlength / wp < 10) return 0;
    if (wp >= sp || wq <= sq) return 1;
    if (!Adjacent_snap_values(static_cast<std::uint16_t>(sq), static_cast<std::uint16_t>(sp)))
        return 1;
    return (sp - sq) / 2.0 < wp - wq ? 1 : 0;
}
