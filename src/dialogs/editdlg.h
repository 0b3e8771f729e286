#pragma once
// The dialogs the document's editing commands ask for, as models: the line type of the
// selection, the size of the whole drawing, a radius with its centre, and an array copy.
// Lengths come in millimetres and are shown in the display unit; the openers below put
// them into the document's hooks.
#include <functional>
#include <string>

#include "dialogs/dlgmodel.h"
#include "dialogs/settingsdlg.h"

class CQvelDoc;
struct CResizeAllValues;

// A length between millimetres and the display unit: cm, m and inch by their factors and
// then divided by the drawing scale num/den, pixels at the resolution and unscaled.
double DocToDisplay(int unit, double mm, double dpi, double scale);
double DisplayToDoc(int unit, double value, double dpi, double scale);
// Rounded to three decimals, as the fields show it.
double Round3(double v);

// 線種変更 (command 33742): a line type and width class for the selected elements.
class CDlgChangeLineType : public CDialogModel {
public:
    CDlgChangeLineType(int lineType, int widthClass);
    std::string Title() const override { return "線種変更"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    void Finish(int /*code*/) override {}
    int m_nWidthClass = 0, m_nLineType = 0, m_nLineTypeNo = 1;
    double m_dWidth = 0, m_dMax = 0, m_dMin = 0;

private:
    void ShowClass(bool opening);
};

// サイズ変更 (command 33740): paper and resolution of every layer.
class CDlgResizeAll : public CDialogModel {
public:
    // The active layer's size (mm) and resolution, the document's paper and orientation.
    explicit CDlgResizeAll(const CResizeAllValues& preset);
    std::string Title() const override { return "サイズ変更"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    bool OnTextEdited(int field, const std::string& text) override;
    void Finish(int /*code*/) override {}
    void Store(CResizeAllValues* out) const;
    double m_dAspect = 1.0;
    int m_bKeepAspect = 1;
    double m_dWidthPx = 0, m_dHeightPx = 0;
    double m_dWidthMm = 297.0, m_dHeightMm = 210.0;
    int m_nOrientation = -1, m_nPaper = -1;
    double m_dDpiX = 0, m_dDpiY = 0;

private:
    void CustomSetup();
    void Recount();
};

// 半径と中心: a radius (or other length) and a centre in the display unit.
class CDlgRadiusCenter : public CDialogModel {
public:
    // Document values in mm (y upward from the sheet's bottom), the sheet's range, and the
    // drawing scale num/den.
    CDlgRadiusCenter(int unit, double radius, double x, double y, double dpiX, double dpiY,
                     double maxX, double maxY, double scale);
    std::string Title() const override { return "半径と中心"; }
    bool HasSave() const override { return false; }
    void Finish(int code) override;
    double m_dRadius = 0, m_dX = 0, m_dY = 0;           // shown
    double m_dDocRadius = 0, m_dDocX = 0, m_dDocY = 0;  // mm
    int m_nUnit = 0;

private:
    double m_dDpiX, m_dDpiY, m_dScale;
};

// 配列コピー (command 33357): counts and pitches of copies of the selection.
class CDlgArrayCopy : public CDialogModel {
public:
    CDlgArrayCopy(int unit, double dpiX, double dpiY, double scale);
    std::string Title() const override { return "配列コピー"; }
    bool HasSave() const override { return false; }
    void Finish(int code) override;
    double m_dPitchX = 1.0, m_dPitchY = 1.0;  // shown
    int m_nCountX = 1, m_nCountY = 1;
    double m_dDocPitchX = 1.0, m_dDocPitchY = 1.0;  // mm
    int m_nUnit = 0;

private:
    double m_dDpiX, m_dDpiY, m_dScale;
};

// Puts the dialogs behind the document's hooks (line type, resize all, radius and
// centre, array copy), shown through run.
void InstallDocumentDialogs(const DialogRunner& run);
