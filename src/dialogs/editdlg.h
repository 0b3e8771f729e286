#pragma once
// The dialogs the document's editing commands ask for, as models: the line type of the
// selection, the size of the whole drawing, a radius with its centre, and an array copy.
// Lengths come in millimetres and are shown in the display unit; the openers below put
// the model service below answers the
// document's and the tools' value dialogs with them.
#include <functional>
#include <string>

#include "dialogs/dlgmodel.h"
#include "dialogs/settingsdlg.h"
#include "document/dlgservice.h"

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

// "固定回転" (333): the fixed rotation angle in degrees.
class CDlgFixedRotation : public CDialogModel {
public:
    explicit CDlgFixedRotation(double degrees);
    CDlgFixedRotation(const CDlgFixedRotation&) = delete;
    CDlgFixedRotation& operator=(const CDlgFixedRotation&) = delete;
    std::string Title() const override { return m_strTitle; }
    bool HasSave() const override { return false; }
    void Finish(int /*code*/) override {}
    void SetTitle(std::string title) { m_strTitle = std::move(title); }

    double m_dAngle;

private:
    std::string m_strTitle = "固定回転";
};

// "倍率入力" (337): a scale in percent in x and y; without separate y (the elements scale
// uniformly) the one value holds for both.
class CDlgMagnification : public CDialogModel {
public:
    explicit CDlgMagnification(int separateY);
    CDlgMagnification(const CDlgMagnification&) = delete;
    CDlgMagnification& operator=(const CDlgMagnification&) = delete;
    std::string Title() const override { return "倍率入力"; }
    bool HasSave() const override { return false; }
    void Finish(int code) override;

    double m_dX = 100;
    double m_dY = 100;
    int m_bSeparateY = 1;
};

inline constexpr int kFieldFixedAngle = 3118;
inline constexpr int kFieldMagnifyX = 3119;
inline constexpr int kFieldMagnifyY = 3120;

// The dialog service over dialog models: every value dialog is its model shown by Run,
// which a user interface (or a test) implements.
class CModelDialogService : public CDialogService {
public:
    std::optional<CLineTypeChoice> LineType(CLineTypeChoice now) override;
    std::optional<CResizeAllValues> ResizeAll(const CResizeAllValues& v) override;
    std::optional<CArrayCopyValues> ArrayCopy(const CArrayCopyValues& v) override;
    std::optional<CQvelDoc::CCenterValue> CenterValue(const CQvelDoc::CCenterValue& v) override;
    std::optional<double> FixedRotation(double degrees) override;
    std::optional<CMagnification> Magnification(bool separateY) override;
    std::optional<CNewDocumentValues> NewDocument(const CNewDocumentValues& v) override;

protected:
    int RunForm(CDialogModel& model) override = 0;
};
