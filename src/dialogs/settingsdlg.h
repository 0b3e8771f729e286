#pragma once
// The settings dialogs of the 設定 menu and the drawing dialogs that fix paper, resolution
// and layers, as models: each copies the values of the settings it is handed when made,
// checks what the user typed, and on OK or Save writes the values back into that record
// (Save also writes the settings file).
#include <functional>
#include <string>

#include "dialogs/dlgmodel.h"
#include "elements/drawtables.h"
#include "platform/dc.h"

struct CAppSettings;
class CColorTable;
class CQvelDoc;

// Runs a model's form: IDOK, kDlgSave or IDCANCEL.
using DialogRunner = std::function<int(CDialogModel&)>;

// What the settings openers ask of the program around them.
struct CSettingsHooks {
    std::function<void()> redrawAll;          // every child window repaints
    std::function<void()> reapplyFilter;      // the active document's filter selection
    std::function<void()> redrawActiveViews;  // the active document's views
    std::function<void()> refreshFrame;       // status panes and combo boxes
};
CSettingsHooks& SettingsHooks();

// The lengths a value field accepts, in millimetres: one pixel to a million pixels at the
// resolution (the active document's, else the default).
void AcceptedLengthRange(double dpi, double* mn, double* mx);
// The active document's resolution, the settings' default one without a document.
double ActiveResolution(const CQvelDoc* doc, const CAppSettings& settings);

// The seven layer and figure colours: colour-table entries 0, 2, ..., 12.
std::vector<std::string> ColorItemNames();
std::vector<COLORREF> ColorItemSwatches(const CColorTable& colors);

// 色の設定 (command 33806).
class CDlgColorSettings : public CDialogModel {
public:
    explicit CDlgColorSettings(CAppSettings& settings);
    std::string Title() const override { return "色の設定"; }
    void Finish(int code) override;
    // Radios: index 0 system colour (mode 1), 1 layer colour (mode 0).
    int m_nRaster = 1, m_nVector = 1;
    int m_nSelect = 0, m_nGuide = 0, m_nBackground = 0;

private:
    CAppSettings& m_settings;
};

// 変換設定 (command 33810).
class CDlgConvertSettings : public CDialogModel {
public:
    CDlgConvertSettings(CAppSettings& settings, double dpi);
    std::string Title() const override { return "変換設定"; }
    bool OnChanged(int field) override;
    void Finish(int code) override;
    int m_nMode = 0;
    int m_nPrecision = 5;
    double m_dMaxWidth = 0;
    int m_bDelete = 0, m_bHVCorrect = 0, m_bGap = 0;
    double m_dTilt = 0, m_dLength = 0;

private:
    void EnableByMode();
    CAppSettings& m_settings;
};

// 文字変換設定 (command 33811).
class CDlgTextConvertSettings : public CDialogModel {
public:
    CDlgTextConvertSettings(CAppSettings& settings, double dpi);
    std::string Title() const override { return "文字変換設定"; }
    bool OnChanged(int field) override;
    void Finish(int code) override;
    int m_bDelete = 0, m_bLearn = 0;
    double m_dAlign = 0, m_dMax = 0, m_dMin = 0, m_dSpace = 0;
    int m_nConfidence = 0, m_bConfidenceCheck = 0;

protected:
    CDlgFailure Check(int code) override;

private:
    CAppSettings& m_settings;
};

// デフォルト値の設定 (command 33807).
class CDlgDefaultSettings : public CDialogModel {
public:
    CDlgDefaultSettings(CAppSettings& settings, double docDpi);
    std::string Title() const override { return "デフォルト値の設定"; }
    bool OnChanged(int field) override;
    void Finish(int code) override;
    double m_dDpi = 0, m_dFilterW = 0, m_dFilterH = 0, m_dSelMax = 0, m_dSelMin = 0;
    int m_nUnit = 0, m_bEdge = 0, m_bStandard = 0, m_bSurvey = 0;
    CString m_strWorkDir;

protected:
    CDlgFailure Check(int code) override;

private:
    double m_dDocDpi;
    CAppSettings& m_settings;
};

// フィルタサイズの設定 (command 33492).
class CDlgFilterSize : public CDialogModel {
public:
    CDlgFilterSize(CAppSettings& settings, double dpi);
    std::string Title() const override { return "フィルタサイズの設定"; }
    void Finish(int code) override;
    double m_dWidth = 0, m_dHeight = 0;

private:
    CAppSettings& m_settings;
};

// ポイントモードの設定 (command 33805): applied and written on every OK.
class CDlgPointMode : public CDialogModel {
public:
    explicit CDlgPointMode(CAppSettings& settings);
    std::string Title() const override { return "ポイントモードの設定"; }
    bool HasSave() const override { return false; }
    void Finish(int code) override;
    int m_bEnd = 0, m_bCross = 0, m_bVertex = 0, m_bOnElement = 0, m_bFree = 0;
    int m_nArea = 1;
    double m_dAngle = 45.0;

protected:
    CDlgFailure Check(int code) override;

private:
    CAppSettings& m_settings;
};

// 形状線設定 (command 33809).
class CDlgShapeLineSettings : public CDialogModel {
public:
    CDlgShapeLineSettings(CAppSettings& settings, double dpi);
    std::string Title() const override { return "形状線設定"; }
    void Finish(int code) override;
    bool OnChanged(int field) override;
    LOGFONT m_Font;
    int m_nEndMark = 0;
    double m_dLength = 0, m_dDistance = 0, m_dOvershoot = 0, m_dMarker = 0;
    double m_dSlash = 0, m_dArrow = 0;

private:
    CAppSettings& m_settings;
};

// ハッチング間隔 (command 34011): nine patterns sharing 28 values.
class CDlgHatchInterval : public CDialogModel {
public:
    explicit CDlgHatchInterval(CAppSettings& settings);
    std::string Title() const override { return "ハッチング間隔"; }
    bool OnChanged(int field) override;
    void Finish(int code) override;
    void ShowPattern(int pattern);
    int m_nPattern = 0;  // the combo
    int m_nShown = 0;    // the pattern whose values the fields hold
    double m_dValue[5] = {};
    double m_dWork[28] = {};

protected:
    CDlgFailure Check(int code) override;

private:
    void StoreShown();
    CAppSettings& m_settings;
};

// ピッチの設定: the six dash values of one line type (1 to 4), with the values it opened with.
class CDlgPitch : public CDialogModel {
public:
    explicit CDlgPitch(double dpi);
    std::string Title() const override { return "ピッチの設定"; }
    bool HasSave() const override { return false; }
    void Finish(int /*code*/) override {}
    // Values below 0 or above the largest accepted length become 1.0.
    void SetValues(int type, const double values[6]);
    void GetValues(double out[6]) const;
    // A dash typed: "-" is left alone, a value outside 0 .. the largest length refused.
    bool OnTextEdited(int field, const std::string& text) override;
    // The before (3061, opening values) and after (3068) previews.
    void PaintField(int field, CDC* dc, const RECT& rc, double pixelsPerMm) override;
    int m_nType = 1;
    double m_dValue[6] = {1, 1, 1, 1, 1, 1};
    double m_dOpening[6] = {1, 1, 1, 1, 1, 1};

private:
    double m_dMaxLen;
};
// The dashes of a pitch preview: [start, end) pixel runs along a line of `length` pixels;
// empty when a value is negative or none that the type uses reaches half a pixel.
std::vector<std::pair<int, int>> PitchPreviewDashes(int type, const double values[6], int length,
                                                    double pixelsPerMm);

// 線種の設定 (command 33808): the width classes and the default line type and width.
class CDlgLineTypeSettings : public CDialogModel {
public:
    CDlgLineTypeSettings(CAppSettings& settings, double dpi, DialogRunner runPitch);
    std::string Title() const override { return "線種の設定"; }
    bool OnChanged(int field) override;
    void Finish(int code) override;
    int m_nClass = 0, m_nShownClass = 0;
    int m_nType = 0, m_nWidthClass = 0;
    double m_dWidth = 0, m_dMax = 0, m_dMin = 0, m_dDefaultWidth = 0;
    CLineWidthTable m_Widths;
    CLineTypeTable m_Types;

protected:
    CDlgFailure Check(int code) override;

private:
    void Commit();
    void ShowClass(int d);
    DialogRunner m_runPitch;
    double m_dpi;
    CAppSettings& m_settings;
};

// 新規作成: paper, orientation and resolution of a new drawing (sizes in mm).
class CDlgNewDocument : public CDialogModel {
public:
    CDlgNewDocument();
    std::string Title() const override { return "新規作成"; }
    bool HasSave() const override { return false; }
    bool OnChanged(int field) override;
    void Finish(int /*code*/) override {}
    double m_dDpi = 0;
    double m_dMargin[4] = {};  // left, top, right, bottom
    int m_nPaper = -1, m_nOrientation = -1;
    double m_dCustomW = 210.0, m_dCustomH = 297.0;
    // The paper's width and height by orientation.
    void PaperSize(double* w, double* h) const;

protected:
    CDlgFailure Check(int code) override;
};
struct CNewDocumentValues;
// Between the document's new-drawing values and the dialog (custom sizes as whole mm).
void LoadNewDocument(const CNewDocumentValues& v, CDlgNewDocument* m);
void StoreNewDocument(const CDlgNewDocument& m, CNewDocumentValues* v);
// Long and short side of a paper of the table (0 A5 .. 11 B0), in mm.
void PaperSides(int paper, double* longSide, double* shortSide);

// 新規ｽｷｬﾝ: the resolution of a scanned page.
class CDlgNewScan : public CDialogModel {
public:
    CDlgNewScan();
    std::string Title() const override { return "新規ｽｷｬﾝ"; }
    bool HasSave() const override { return false; }
    void Finish(int /*code*/) override {}
    double m_dDpi = 0;
};

// ﾚｲﾔ追加: name and colour of a new layer.
class CDlgLayerAdd : public CDialogModel {
public:
    explicit CDlgLayerAdd(const CColorTable& colors);
    std::string Title() const override { return "ﾚｲﾔ追加"; }
    bool HasSave() const override { return false; }
    void Finish(int /*code*/) override {}
    CString m_strName;
    int m_nColor = 0;  // colour index / 2

protected:
    CDlgFailure Check(int code) override;
};
// The name proposed for a new layer of a document with `count` layers.
CString ProposedLayerName(int count);
// Layer names: 0 when usable, else the message (kMsgLayerNameEmpty, kMsgLayerNameTooLong).
UINT CheckLayerName(const CString& name);

// The openers of the settings commands: each makes its model, runs it through `run`
// (the form; returns IDOK, kDlgSave or IDCANCEL) and applies the result.
void RunSettingsDialog(UINT command, CAppSettings& settings, const CQvelDoc* activeDoc,
                       const DialogRunner& run);
// The commands RunSettingsDialog knows.
bool IsSettingsDialogCommand(UINT command);
