#pragma once
// The result dialogs of the measuring tools as dialog models: the tool fills the measured
// value, the form shows the texts OnInitDialog makes of it.
#include <string>

// "%.6f", as the dialogs show lengths and angles.
std::string Fixed6(double v);

// "2点間距離計測結果" (307): a distance in millimetres, shown in the display unit.
struct CDlgDistanceResult {
    double m_dDistance = 0;  // mm, set before the dialog opens
    // Filled by OnInitDialog: the value ("%.6f") and the unit caption.
    std::string m_strValue;
    std::string m_strUnit;
    // The display unit 0 mm .. 4 pixel, the drawing scale and the document's dots per
    // millimetre in x.
    void OnInitDialog(int unit, int scaleNum, int scaleDen, double dotsPerMmX);
};

// "3点角度計測結果" (306): an angle in radians, shown in degrees.
struct CDlgAngleResult {
    double m_dAngle = 0;     // radians, set before the dialog opens
    std::string m_strValue;  // filled by OnInitDialog, "%.6f" degrees
    void OnInitDialog();
};
