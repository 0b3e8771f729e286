#pragma once
// Length units and their conversions. Unit codes: 0 mm, 1 cm, 2 m, 3 inch, 4 pixel.
// Every result is rounded to six decimals (printed with "%.6f" and read back), and the
// inch factor is 25.399999, not 25.4, as the stored settings were made with it.
#include "settings/appsettings.h"

enum : int { UNIT_MM = 0, UNIT_CM = 1, UNIT_M = 2, UNIT_INCH = 3, UNIT_PIXEL = 4 };

double UnitToMm(int unit, double value, double dpi);
double UnitToCm(int unit, double value, double dpi);
double UnitToMeter(int unit, double value, double dpi);
double UnitToInch(int unit, double value, double dpi);
double UnitToPixel(int unit, double value, double dpi);

// The display unit and the default resolution (dots per inch) are the application's
// settings' m_nDisplayUnit and m_dDefaultResolution.

// Between millimetres and the display unit (resolution 1 for cm, m and inch, the default
// resolution for pixels; millimetres pass unchanged).
double MmToDisplayUnit(double mm);
double DisplayUnitToMm(double value);
// The lengths a drawing takes, in a unit: from one pixel to a million pixels at dpi (200
// when not positive), the largest divided by the drawing scale (num/den; none when not
// positive). Pixels, and any unit not known, stay in pixels, unscaled.
void LengthValueRange(int unit, double dpi, double scale, double* min, double* max);
// "mm", "cm", "m", "inch" or "pixel" of a unit code; "mm" for a unit outside 0..4.
const char* LengthUnitName(int unit);
const char* GetDisplayUnitName();
// Millimetres in a unit (resolution 1 for cm, m and inch, unrounded pixels at the given dots
// per millimetre; millimetres and unknown units pass unchanged).
double MmToLengthUnit(int unit, double mm, double dotsPerMm);
