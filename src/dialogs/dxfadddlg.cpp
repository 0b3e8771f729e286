/*
 * The two DXF parameter dialogs, which share the limits for rotation and scale. One can also end
 * through its file button with a code of its own; the other packs its values and a file name into
 * a record.
 */
#include "dialogs/dxfadddlg.h"

CDlgDxfAddParam::CDlgDxfAddParam() {
    AddReal(kFieldDxfRotation, "回転角", &m_dRotation, kDxfRotationMin, kDxfRotationMax).unit = "°";
    AddReal(kFieldDxfScale, "倍率", &m_dScale, kDxfScaleMin, kDxfScaleMax);
    CDlgField& open = AddButton(kFieldDxfOpenFile, "ファイルを開く");
    open.closeCode = kDxfAddOpenFile;
    // Another file brings its own values: what was typed here is not taken.
    open.closeReads = false;
}

CDlgSelectDxf::CDlgSelectDxf() {
    AddReal(kFieldDxfRotation, "回転角", &m_dRotation, kDxfRotationMin, kDxfRotationMax).unit = "°";
    AddReal(kFieldDxfScale, "倍率", &m_dScale, kDxfScaleMin, kDxfScaleMax);
    AddCheck(kFieldDxfTextWidth, "文字幅調整", &m_bAdjustTextWidth);
}

// Can be called repeatedly, since it only copies the current values.
tagVqDxf CDlgSelectDxf::Record(const CString& path) const {
    tagVqDxf r;
    r.fileName = path;
    r.rotation = m_dRotation;
    r.scale = m_dScale;
    r.adjustTextWidth = m_bAdjustTextWidth ? TRUE : FALSE;
    return r;
}
