/*
 * Builds two small value dialogs: the constructors bind members to numbered fields, so the numbers
 * entered end up in those members.
 */
#include "tools/tooldlgs.h"

#include "platform/msgbox.h"

CDlgFixedRotation::CDlgFixedRotation(double degrees) : m_dAngle(degrees) {
    // Any angle is taken; the turn repeats past a full circle.
    AddReal(kFieldFixedAngle, "回転角度", &m_dAngle, 1, 0).unit = "度";
}

CDlgMagnification::CDlgMagnification(int separateY) : m_bSeparateY(separateY) {
    AddReal(kFieldMagnifyX, separateY ? "X方向" : "XY方向", &m_dX, 0.0001, 1000000).unit = "%";
    CDlgField& y = AddReal(kFieldMagnifyY, "Y方向", &m_dY, 0.0001, 1000000);
    y.unit = "%";
    y.enabled = separateY != 0;
}

// On OK without separate y, an x of 50 becomes y too.
void CDlgMagnification::Finish(int code) {
    if (code == IDOK && !m_bSeparateY) m_dY = m_dX;
}
