#include <cstdio>

#include "geometry/solvercurve.h"
#include "settings/units.h"
#include "tools/services.h"

namespace {
std::string Fixed6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}
}  // namespace

void CDlgDistanceResult::OnInitDialog(int unit, int scaleNum, int scaleDen, double dotsPerMmX) {
    static const char* const kUnits[5] = {"mm", "cm", "m", "inch", "pixel"};
    if (unit < 0 || unit > 4) unit = UNIT_MM;
    m_strUnit = kUnits[unit];
    double v = m_dDistance;
    if (unit == UNIT_PIXEL) {
        v *= dotsPerMmX;
    } else {
        if (scaleNum != 0 && scaleDen != 0) v /= double(scaleNum) / scaleDen;
        switch (unit) {
            case UNIT_CM:
                v = UnitToCm(UNIT_MM, v, 1.0);
                break;
            case UNIT_M:
                v = UnitToMeter(UNIT_MM, v, 1.0);
                break;
            case UNIT_INCH:
                v = UnitToInch(UNIT_MM, v, 1.0);
                break;
            default:
                break;
        }
    }
    m_strValue = Fixed6(v);
}

void CDlgAngleResult::OnInitDialog() { m_strValue = Fixed6(RadToDegRound6(m_dAngle)); }
