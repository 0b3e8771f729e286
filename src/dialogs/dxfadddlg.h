#pragma once
// The two dialogs of adding a DXF drawing: the file chooser with its placement values
// (the rotation, the scale and the text-width switch), and "DXF/DWG追加パラメータ再設定",
// which changes the rotation and scale of the drawing being placed or goes back to
// choosing another file.
#include <string>

#include "dialogs/dlgmodel.h"
#include "exchange/dxfimport.h"

inline constexpr int kFieldDxfRotation = 3231;
inline constexpr int kFieldDxfScale = 3249;
inline constexpr int kFieldDxfTextWidth = 3250;
inline constexpr int kFieldDxfOpenFile = 57601;
// "ファイルを開く" ends the parameter dialog with this result, without taking the fields. A
// result of its own: no standard result, control or command has this value.
inline constexpr int kDxfAddOpenFile = 1000;

// The ranges both dialogs accept.
inline constexpr double kDxfRotationMin = -360.0;
inline constexpr double kDxfRotationMax = 360.0;
inline constexpr double kDxfScaleMin = 0.000001;
inline constexpr double kDxfScaleMax = 10000.0;

class CDlgDxfAddParam : public CDialogModel {
public:
    CDlgDxfAddParam();
    CDlgDxfAddParam(const CDlgDxfAddParam&) = delete;
    CDlgDxfAddParam& operator=(const CDlgDxfAddParam&) = delete;
    std::string Title() const override { return "DXF/DWG追加パラメータ再設定"; }
    bool HasSave() const override { return false; }
    void Finish(int /*code*/) override {}
    void SetValues(double rotation, double scale) {
        m_dRotation = rotation;
        m_dScale = scale;
    }

    double m_dRotation = 0.0;  // degrees
    double m_dScale = 1.0;
    CString m_strFile;  // no field shows it
};

// The values below the file chooser's own controls; the chooser takes them when the
// user confirms a file, and refuses the file while they are out of range.
class CDlgSelectDxf : public CDialogModel {
public:
    CDlgSelectDxf();
    CDlgSelectDxf(const CDlgSelectDxf&) = delete;
    CDlgSelectDxf& operator=(const CDlgSelectDxf&) = delete;
    std::string Title() const override { return "DXF/DWGファイル追加"; }
    bool HasSave() const override { return false; }
    void Finish(int /*code*/) override {}
    void SetValues(double rotation, double scale, int adjustTextWidth) {
        m_dRotation = rotation;
        m_dScale = scale;
        m_bAdjustTextWidth = adjustTextWidth;
    }
    // What the add tool receives for the file chosen.
    tagVqDxf Record(const CString& path) const;

    double m_dRotation = 0.0;
    double m_dScale = 1.0;
    int m_bAdjustTextWidth = 0;
};
