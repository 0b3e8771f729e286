/*
 * Turns a measured distance or angle into the six-decimal text, and for a distance also the unit
 * caption, that the result forms show.
 */
#include "dialogs/measuredlg.h"

#include <cstdio>

#include "geometry/solvercurve.h"
#include "settings/units.h"

std::string Fixed6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

void CDlgDistanceResult::OnInitDialog(int unit, int scaleNum, int scaleDen, double dotsPerMmX) {
    if (unit < 0 || unit > 4) unit = UNIT_MM;
    m_strUnit = LengthUnitName(unit);
    // On a 1/500 drawing 20 mm on paper becomes 20 / (1/500) = 10000 mm.
    double v = m_dDistance;
    // Pixels are the paper's; the other units are lengths in the field.
    if (unit != UNIT_PIXEL && scaleNum != 0 && scaleDen != 0) v /= double(scaleNum) / scaleDen;
    m_strValue = Fixed6(MmToLengthUnit(unit, v, dotsPerMmX));
}

void CDlgAngleResult::OnInitDialog() { m_strValue = Fixed6(RadToDegRound6(m_dAngle)); }
