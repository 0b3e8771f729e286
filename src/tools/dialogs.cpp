/*
 * Prepares the text that the distance and angle result dialogs show. The distance is taken in
 * millimetres, divided by the drawing scale where that applies, converted to the chosen unit and
 * printed by Fixed6; the angle is turned into degrees first and printed the same way.
 */
#include <cstdio>

#include "geometry/solvercurve.h"
#include "settings/units.h"
#include "tools/services.h"

std::string Fixed6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

const char* LengthUnitName(int unit) {
    static const char* const kUnits[5] = {"mm", "cm", "m", "inch", "pixel"};
    return kUnits[unit < 0 || unit > 4 ? UNIT_MM : unit];
}

double MmToLengthUnit(int unit, double mm, double dotsPerMm) {
    switch (unit) {
        case UNIT_CM:
            return UnitToCm(UNIT_MM, mm, 1.0);
        case UNIT_M:
            return UnitToMeter(UNIT_MM, mm, 1.0);
        case UNIT_INCH:
            return UnitToInch(UNIT_MM, mm, 1.0);
        case UNIT_PIXEL:
            return mm * dotsPerMm;
        default:
            return mm;
    }
}

void CDlgDistanceResult::OnInitDialog(int unit, int scaleNum, int scaleDen, double dotsPerMmX) {
    if (unit < 0 || unit > 4) unit = UNIT_MM;
    m_strUnit = LengthUnitName(unit);
    // At a scale of 1/500, 100 mm becomes 50000 mm and is shown in metres as 50.000000.
    double v = m_dDistance;
    // Pixels are the paper's; the other units are lengths in the field.
    if (unit != UNIT_PIXEL && scaleNum != 0 && scaleDen != 0) v /= double(scaleNum) / scaleDen;
    m_strValue = Fixed6(MmToLengthUnit(unit, v, dotsPerMmX));
}

void CDlgAngleResult::OnInitDialog() { m_strValue = Fixed6(RadToDegRound6(m_dAngle)); }
