/*
 * Converts lengths between units: each UnitTo function scales its input in a switch on the source
 * unit and ends in Round6, and a source unit it does not know is taken as already being in the
 * target unit. dpi is read just for pixels, so a caller converting from or to another unit may
 * pass any value. The millimetre functions further down choose among these by a unit argument or
 * by the display unit in the settings, and LengthValueRange runs its limits through the same
 * conversions.
 */
#include "settings/units.h"

#include "platform/numfmt.h"

namespace {

constexpr double kInch = 25.399999;
// kInchCm and kInchM are kInch divided by 10 and by 1000. Change the three together, or a length
// converted to inches and back would drift.
constexpr double kInchCm = 2.5399999;
constexpr double kInchM = 0.025399999;

// Goes through decimal text, so 1 mm in inches becomes 0.03937. If the text cannot be read back, v
// is returned unrounded.
double Round6(double v) {
    auto parsed = vq::ParseDouble(vq::FormatC("%.6f", v));
    return parsed ? *parsed : v;
}

}  // namespace

double UnitToMm(int unit, double v, double dpi) {
    switch (unit) {
        case UNIT_MM:
            break;
        case UNIT_CM:
            v = v * 10;
            break;
        case UNIT_M:
            v = v * 1000;
            break;
        case UNIT_INCH:
            v = v * kInch;
            break;
        case UNIT_PIXEL:
            // dpi / kInch is dots per millimetre, so dpi must not be zero here. At 200 dpi, 200
            // pixels give 25.399999 mm.
            v = v / (dpi / kInch);
            break;
        default:
            break;
    }
    return Round6(v);
}

double UnitToCm(int unit, double v, double dpi) {
    switch (unit) {
        case UNIT_MM:
            v = v / 10;
            break;
        case UNIT_CM:
            break;
        case UNIT_M:
            v = v * 100;
            break;
        case UNIT_INCH:
            v = v * kInchCm;
            break;
        case UNIT_PIXEL:
            v = v / (dpi * 10 / kInch);
            break;
        default:
            break;
    }
    return Round6(v);
}

double UnitToMeter(int unit, double v, double dpi) {
    switch (unit) {
        case UNIT_MM:
            v = v / 1000;
            break;
        case UNIT_CM:
            v = v / 100;
            break;
        case UNIT_M:
            break;
        case UNIT_INCH:
            v = v * kInchM;
            break;
        case UNIT_PIXEL:
            v = v / (dpi * 1000 / kInch);
            break;
        default:
            break;
    }
    return Round6(v);
}

double UnitToInch(int unit, double v, double dpi) {
    switch (unit) {
        case UNIT_MM:
            v = v / kInch;
            break;
        case UNIT_CM:
            v = v * 10 / kInch;
            break;
        case UNIT_M:
            v = v * 1000 / kInch;
            break;
        case UNIT_INCH:
            break;
        case UNIT_PIXEL:
            v = v / dpi;
            break;
        default:
            break;
    }
    return Round6(v);
}

double UnitToPixel(int unit, double v, double dpi) {
    switch (unit) {
        case UNIT_MM:
            v = v * (dpi / kInch);
            break;
        case UNIT_CM:
            v = dpi * v * 10 / kInch;
            break;
        case UNIT_M:
            v = dpi * v * 1000 / kInch;
            break;
        case UNIT_INCH:
            v = v * dpi;
            break;
        case UNIT_PIXEL:
            break;
        default:
            break;
    }
    return Round6(v);
}

double MmToLengthUnit(int unit, double mm, double dotsPerMm) {
    switch (unit) {
        case UNIT_CM:
            // The 1.0 is a filler: dpi is not read when the source unit is millimetres.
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

double MmToDisplayUnit(double mm) {
    const CAppSettings& s = AppSettings();
    // Display pixels are rounded like every other display value.
    if (s.m_nDisplayUnit == UNIT_PIXEL) return UnitToPixel(UNIT_MM, mm, s.m_dDefaultResolution);
    // Pixels have been dealt with above, so the 0.0 dots per millimetre is never used.
    return MmToLengthUnit(s.m_nDisplayUnit, mm, 0.0);
}

double DisplayUnitToMm(double value) {
    const CAppSettings& s = AppSettings();
    switch (s.m_nDisplayUnit) {
        case UNIT_CM:
        case UNIT_M:
        case UNIT_INCH:
            return UnitToMm(s.m_nDisplayUnit, value, 1.0);
        case UNIT_PIXEL:
            return UnitToMm(UNIT_PIXEL, value, s.m_dDefaultResolution);
        default:
            return value;
    }
}

void LengthValueRange(int unit, double dpi, double scale, double* min, double* max) {
    // Written as a negated test so that a NaN resolution also falls back to 200.
    if (!(dpi > 0)) dpi = 200.0;
    double lo = 1.0, hi = 1000000.0;
    double (*convert)(int, double, double) = nullptr;
    switch (unit) {
        case UNIT_MM:
            convert = UnitToMm;
            break;
        case UNIT_CM:
            convert = UnitToCm;
            break;
        case UNIT_M:
            convert = UnitToMeter;
            break;
        case UNIT_INCH:
            convert = UnitToInch;
            break;
        default:
            break;  // pixels, and any unit not known, stay in pixels
    }
    if (convert) {
        // At 200 dpi in millimetres the limits become 0.127 and 126999.995; a scale of 2 then
        // halves the upper one to 63499.9975. The lower one is not scaled.
        lo = convert(UNIT_PIXEL, lo, dpi);
        hi = convert(UNIT_PIXEL, hi, dpi);
        // The largest value is a length on the drawing, so it shrinks with the scale.
        if (scale > 0) hi /= scale;
    }
    if (min) *min = lo;
    if (max) *max = hi;
}

const char* LengthUnitName(int unit) {
    // The order must follow the UNIT_ codes, which index this table.
    static const char* const kNames[] = {"mm", "cm", "m", "inch", "pixel"};
    return unit >= 0 && unit <= 4 ? kNames[unit] : "mm";
}

const char* GetDisplayUnitName() { return LengthUnitName(AppSettings().m_nDisplayUnit); }
