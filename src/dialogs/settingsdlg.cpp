/*
 * Holds the data side of the settings, new-document, scan and layer dialogs: field lists bound to
 * working copies, their validation, and the write-back into CAppSettings. For a settings command,
 * RunSettingsDialog picks the resolution, builds the model from the current settings, lets the
 * runner show it and passes the resulting code to Finish. While a dialog is open, OnChanged keeps
 * dependent fields in step and Check can refuse closing, so Finish relies on values that have been
 * through Check. Finish ignores codes other than OK and, where supported, kDlgSave, which also
 * writes to permanent storage. SettingsHooks is the shared way back to the running program, for
 * redrawing and refiltering.
 */
#include "dialogs/settingsdlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dialogs/fontdlg.h"
#include "document/dlgservice.h"
#include "document/document.h"
#include "elements/drawtables.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace {

// Upper bound for hatch values that have no natural maximum, such as lengths and the rate;
// ShowPattern applies it.
constexpr double kHuge = 1e15;

// Settings-dialog lengths are millimetres whatever the display unit.
void AddUnit(CDlgField& f) { f.unit = "mm"; }

}  // namespace

// One set of hooks for the whole program, created on the first call. A hook may be unassigned, so
// the Finish methods test it before calling it.
CSettingsHooks& SettingsHooks() {
    static CSettingsHooks hooks;
    return hooks;
}

// Bounds for a length field in millimetres at the given resolution. Fields that may be zero take
// only the upper bound and pass 0 as their minimum.
void AcceptedLengthRange(double dpi, double* mn, double* mx) {
    LengthValueRange(UNIT_MM, dpi, 1.0, mn, mx);
}

// The document's horizontal resolution wins when it is positive. With no document, or one whose
// resolution is zero or negative, the default from the settings is used.
double ActiveResolution(const CQvelDoc* doc, const CAppSettings& settings) {
    return doc && doc->m_dDpiX > 0 ? doc->m_dDpiX : settings.m_dDefaultResolution;
}

// The order is tied to ColorItemSwatches: item i is colour table entry 2 * i, so item 2 (緑) stands
// for entry 4. Reordering the names alone would attach them to the wrong colours.
std::vector<std::string> ColorItemNames() {
    return {"黒", "赤", "緑", "青", "黄", "マゼンタ", "シアン"};
}

// Reads the even entries 0, 2, ... 12, one for each name in ColorItemNames. The loop count has to
// follow the length of that list.
std::vector<COLORREF> ColorItemSwatches(const CColorTable& colors) {
    std::vector<COLORREF> out;
    for (int i = 0; i < 7; ++i) out.push_back(colors.GetColor(2 * i));
    return out;
}

// ---- 色の設定 -----------------------------------------------------------------------------------

CDlgColorSettings::CDlgColorSettings(CAppSettings& settings)
    : m_nRaster(settings.m_nColorSettings[0] == 1 ? 0 : 1),
      m_nVector(settings.m_nColorSettings[1] == 1 ? 0 : 1),
      m_nSelect(settings.m_ColorTable.m_nSelectColor / 2),
      m_nGuide(settings.m_ColorTable.m_nGuideColor / 2),
      m_nBackground(settings.m_nColorSettings[4] == 1 ? 1 : 0),
      m_settings(settings) {
    // Raster and vector items run opposite to the stored flag: a stored 1 is item 0 (システム色),
    // anything else is item 1 (レイヤ色). Finish turns them back. The background further down is not
    // inverted: a stored 1 is item 1 (黒色).
    AddChoice(3287, "", &m_nRaster, {"システム色", "レイヤ色"}, "ラスタ図形色(&R):", true);
    AddChoice(3288, "", &m_nVector, {"システム色", "レイヤ色"}, "ベクタ図形色(&V):", true);
    // The selection and guide colours are stored as table entries and shown as list items, hence
    // the halving in the initialisers and the doubling in Finish: entry 6 is shown as item 3 and
    // stored as 6 again.
    AddChoice(3054, "選択図形色(&E):", &m_nSelect, ColorItemNames()).swatches =
        ColorItemSwatches(settings.m_ColorTable);
    AddChoice(3057, "ガイドライン色(&G):", &m_nGuide, ColorItemNames()).swatches =
        ColorItemSwatches(settings.m_ColorTable);
    AddChoice(3059, "作業ウィンドウの背景色(&B):", &m_nBackground, {"白色", "黒色"});
}

void CDlgColorSettings::Finish(int code) {
    if (code != IDOK && code != kDlgSave) return;
    const int raster = m_nRaster == 0 ? 1 : 0, vector = m_nVector == 0 ? 1 : 0;
    // Compared before anything is written, because the assignments below would make old and new
    // values equal.
    const bool backgroundChanged = m_nBackground != m_settings.m_nColorSettings[4];
    const bool changed = raster != m_settings.m_nColorSettings[0] ||
                         vector != m_settings.m_nColorSettings[1] ||
                         2 * m_nSelect != m_settings.m_ColorTable.m_nSelectColor ||
                         2 * m_nGuide != m_settings.m_ColorTable.m_nGuideColor || backgroundChanged;
    // OK without a change ends here, with no write and no redraw. Save goes on even when nothing
    // changed, so that the current colours still reach permanent storage.
    if (!changed && code == IDOK) return;
    m_settings.m_nColorSettings[0] = raster;
    m_settings.m_nColorSettings[1] = vector;
    // The selection and guide colours are kept in two places, the settings array and the colour
    // table, and both must be set together.
    m_settings.m_nColorSettings[2] = m_settings.m_ColorTable.m_nSelectColor = 2 * m_nSelect;
    m_settings.m_nColorSettings[3] = m_settings.m_ColorTable.m_nGuideColor = 2 * m_nGuide;
    // The running program keeps its background; the new one comes at the next start.
    if (backgroundChanged) {
        MessageBoxId(kMsgBackgroundNextStart, MB_ICONWARNING);
        m_settings.m_nColorSettings[4] = m_nBackground;
    }
    // Save stores the whole colour group. Plain OK changes the colours only for this run, except
    // for the background: it takes effect at the next start and would be lost if it were not
    // stored now.
    if (code == kDlgSave)
        SaveColors(m_settings);
    else if (backgroundChanged)
        SaveBackgroundColor(m_settings);
    if (SettingsHooks().redrawAll) SettingsHooks().redrawAll();
}

// ---- 変換設定 -----------------------------------------------------------------------------------

CDlgConvertSettings::CDlgConvertSettings(CAppSettings& settings, double dpi)
    : m_nMode(settings.m_ConvertSettings.m_nMode),
      m_nPrecision(settings.m_ConvertSettings.m_nPrecision),
      m_dMaxWidth(settings.m_ConvertSettings.m_dMaxWidth),
      m_bDelete(settings.m_ConvertSettings.m_bDelete),
      m_bHVCorrect(settings.m_ConvertSettings.m_bHVCorrect),
      m_bGap(settings.m_ConvertSettings.m_bGap),
      m_dTilt(settings.m_ConvertSettings.m_dTilt),
      m_dLength(settings.m_ConvertSettings.m_dLength),
      m_settings(settings) {
    double mn, mx;
    AcceptedLengthRange(dpi, &mn, &mx);
    AddChoice(3083, "", &m_nMode, {"CAD", "MAP"}, "変換モード", true);
    AddInteger(3085, "精度＝", &m_nPrecision, 1, 9);
    // The maximum line width must reach the smallest accepted length, so zero is refused here,
    // unlike the sizes in the dialogs below that start at 0.
    AddUnit(AddReal(3086, "線幅の最大値＝", &m_dMaxWidth, mn, mx));
    AddCheck(3110, "削除", &m_bDelete);
    AddCheck(3112, "水平垂直補正", &m_bHVCorrect);
    AddCheck(3114, "ギャップ", &m_bGap);
    AddReal(3088, "傾き(Deg)＝", &m_dTilt, 0, 45);
    AddUnit(AddReal(3090, "長さ＝", &m_dLength, mn, mx));
    // Has to follow the Add calls, since it switches fields that must already exist.
    EnableByMode();
}

// Precision and maximum width belong to MAP (item 1); correction, gap, tilt and length belong to
// CAD (item 0). 削除 is in neither list and stays available in both modes.
void CDlgConvertSettings::EnableByMode() {
    const bool map = m_nMode == 1;
    for (int id : {3085, 3086}) Enable(id, map);
    for (int id : {3112, 3114, 3088, 3090}) Enable(id, !map);
}

bool CDlgConvertSettings::OnChanged(int field) {
    if (field == 3083) EnableByMode();
    return true;
}

// Values of fields greyed by the mode are stored too, so switching between CAD and MAP does not
// lose the settings of the other mode.
void CDlgConvertSettings::Finish(int code) {
    if (code != IDOK && code != kDlgSave) return;
    CConvertSettings& c = m_settings.m_ConvertSettings;
    c.m_nMode = m_nMode;
    c.m_nPrecision = m_nPrecision;
    c.m_dMaxWidth = m_dMaxWidth;
    c.m_bDelete = m_bDelete;
    c.m_bHVCorrect = m_bHVCorrect;
    c.m_bGap = m_bGap;
    c.m_dTilt = m_dTilt;
    c.m_dLength = m_dLength;
    if (code == kDlgSave) SaveConvertSettings(m_settings);
    if (SettingsHooks().refreshFrame) SettingsHooks().refreshFrame();
}

// ---- 文字変換設定 -------------------------------------------------------------------------------

CDlgTextConvertSettings::CDlgTextConvertSettings(CAppSettings& settings, double dpi)
    : m_bDelete(settings.m_TextConvert.m_bDelete),
      m_bLearn(settings.m_TextConvert.m_bLearn),
      m_dAlign(settings.m_TextConvert.m_dAlign),
      m_dMax(settings.m_TextConvert.m_dMaxSize),
      m_dMin(settings.m_TextConvert.m_dMinSize),
      m_dSpace(settings.m_TextConvert.m_dSpace),
      m_nConfidence(settings.m_TextConvert.m_nConfidence),
      m_bConfidenceCheck(settings.m_TextConvert.m_bConfidenceCheck),
      m_settings(settings) {
    double mn, mx;
    AcceptedLengthRange(dpi, &mn, &mx);
    AddCheck(3110, "削除(&D)", &m_bDelete);
    AddCheck(3125, "学習(&T)", &m_bLearn);
    AddReal(3109, "整列割合(&A):", &m_dAlign, 0, 100).unit = "%";
    AddUnit(AddReal(3116, "最大(&L):", &m_dMax, 0, mx, "文字精度(mm)"));
    AddUnit(AddReal(3115, "最小(&M):", &m_dMin, 0, mx, "文字精度(mm)"));
    AddReal(3111, "ｽﾍﾟｰｽ割合(&G):", &m_dSpace, 0, 100).unit = "%";
    AddCheck(3139, "認識時の信用度(&N):", &m_bConfidenceCheck);
    CDlgField& f = AddInteger(3130, "信用度", &m_nConfidence, 0, 100);
    f.unit = "%以上";
    // The threshold can be edited only while its check box is ticked. This sets the opening state;
    // OnChanged repeats the rule when the box is clicked.
    f.enabled = m_bConfidenceCheck != 0;
}

bool CDlgTextConvertSettings::OnChanged(int field) {
    if (field == 3139) Enable(3130, m_bConfidenceCheck != 0);
    return true;
}

// Compares the two sizes with each other, which the separate field ranges cannot do. For example,
// a minimum of 5 with a maximum of 3 is refused and the failure names the minimum field, 3115.
CDlgFailure CDlgTextConvertSettings::Check(int) {
    // Equal sizes are accepted here (unlike the defaults dialog).
    if (m_dMin > m_dMax) return {3115, kMsgMaxBelowMin, {}, MB_ICONWARNING};
    return {};
}

void CDlgTextConvertSettings::Finish(int code) {
    if (code != IDOK && code != kDlgSave) return;
    CTextConvertSettings& t = m_settings.m_TextConvert;
    t.m_bDelete = m_bDelete;
    t.m_bLearn = m_bLearn;
    t.m_dAlign = m_dAlign;
    t.m_dMaxSize = m_dMax;
    t.m_dMinSize = m_dMin;
    t.m_dSpace = m_dSpace;
    t.m_nConfidence = m_nConfidence;
    t.m_bConfidenceCheck = m_bConfidenceCheck;
    if (code == kDlgSave) SaveTextConvertSettings(m_settings);
}

// ---- デフォルト値の設定 -------------------------------------------------------------------------

CDlgDefaultSettings::CDlgDefaultSettings(CAppSettings& settings, double docDpi)
    : m_dDpi(settings.m_dDefaultResolution),
      m_dFilterW(settings.m_dSpeckleWidth),
      m_dFilterH(settings.m_dSpeckleHeight),
      m_dSelMax(UnitToMm(UNIT_PIXEL, settings.m_dSelTextMax, docDpi)),
      m_dSelMin(UnitToMm(UNIT_PIXEL, settings.m_dSelTextMin, docDpi)),
      m_nUnit(settings.m_nDisplayUnit),
      m_bEdge(settings.m_bEdgeVectorize),
      m_bStandard(settings.m_nPlot),
      m_bSurvey(settings.m_nSurveyMode),
      m_strWorkDir(settings.m_strWorkDirectory),
      m_dDocDpi(docDpi),
      m_settings(settings) {
    double mn, mx;
    // The upper length bound comes from the default resolution as it was when the dialog opened.
    // Editing 解像度 does not recompute it.
    AcceptedLengthRange(m_dDpi, &mn, &mx);
    AddReal(3035, "解像度(DPI)：", &m_dDpi, 30, 2000, "全般");
    AddChoice(3268, "単位：", &m_nUnit, {"mm", "cm", "m", "inch", "pixel"}, "全般");
    CDlgField dir;
    dir.id = 3270;
    dir.kind = CDlgField::Text;
    dir.label = "作業ﾃﾞｨﾚｸﾄﾘ：";
    dir.group = "全般";
    dir.text = &m_strWorkDir;
    // The directory field is assembled by hand because it needs a group as well as a text target.
    // It edits m_strWorkDir, the working copy, not the setting itself.
    Add(dir);
    AddButton(3272, "...", "全般");
    AddUnit(AddReal(3055, "ﾌｨﾙﾀｻｲｽﾞ(mm)：横＝", &m_dFilterW, 0, mx, "選択"));
    AddUnit(AddReal(3056, "縦＝", &m_dFilterH, 0, mx, "選択"));
    AddUnit(AddReal(3082, "文字選択精度(mm)：最大＝", &m_dSelMax, 0, mx, "選択"));
    AddUnit(AddReal(3080, "最小＝", &m_dSelMin, 0, mx, "選択"));
    AddCheck(3091, "ベクタ化も行う", &m_bEdge, "エッジ編集モード");
    AddCheck(3489, "標準", &m_bStandard, "出力モード");
    AddCheck(3525, "測量座標", &m_bSurvey, "出力モード");
    // The unit stays free when the dialog opens, whatever the stored output mode: only
    // ticking 測量座標 here fixes it to metres. The survey mode is on by default, so
    // greying the unit from the start would leave it unreachable in this dialog.
}

bool CDlgDefaultSettings::OnChanged(int field) {
    if (field == 3272) {
        std::optional<CString> picked;
        // The chooser starts from the directory in the settings, not from text typed into the
        // field. With no dialog service, picked stays empty and nothing changes.
        if (Dialogs()) picked = Dialogs()->ChooseDirectory(m_settings.m_strWorkDirectory);
        if (picked && !picked->IsEmpty()) {
            CString chosen = *picked;
            // A trailing slash is part of the stored form. "/tmp/work" becomes "/tmp/work/", while
            // a path that already ends in a slash is left as it is. The index is valid because
            // empty results were excluded above.
            if (chosen[chosen.GetLength() - 1] != '/') chosen += '/';
            // Taken at once, also when this dialog is cancelled afterwards.
            m_settings.m_strWorkDirectory = chosen;
            m_strWorkDir = chosen;
        }
        return true;
    }
    if (field == 3525) {
        // Survey coordinates are in metres.
        if (m_bSurvey) m_nUnit = UNIT_M;
        // Unticking only frees the unit choice again. The unit stays at metres, as the earlier
        // choice is not remembered.
        Enable(3268, m_bSurvey == 0);
    }
    return true;
}

CDlgFailure CDlgDefaultSettings::Check(int) {
    // With an error code passed in, is_directory reports a missing or unreadable path as false
    // instead of throwing.
    std::error_code ec;
    if (m_strWorkDir.IsEmpty() ||
        !std::filesystem::is_directory(std::filesystem::path(m_strWorkDir.str()), ec))
        return {3270, kMsgBadPath, {}, 0};
    // Strictly greater is required, so equal sizes such as 3 and 3 are refused. Writing the test
    // as a negated comparison also refuses values that are not numbers.
    if (!(m_dSelMax > m_dSelMin)) return {3080, kMsgMaxBelowMin, {}, MB_ICONWARNING};
    return {};
}

void CDlgDefaultSettings::Finish(int code) {
    if (code != IDOK && code != kDlgSave) return;
    // Noted before the mode is overwritten below; it decides at the end whether the active views
    // need redrawing.
    const bool surveyChanged = m_bSurvey != m_settings.m_nSurveyMode;
    m_settings.m_dDefaultResolution = m_dDpi;
    m_settings.m_nDisplayUnit = m_nUnit;
    m_settings.m_bEdgeVectorize = m_bEdge;
    m_settings.m_nSurveyMode = m_bSurvey;
    m_settings.m_nPlot = m_bStandard;
    CString dir = m_strWorkDir;
    // A typed path gets the same trailing slash as a chosen one. The empty test comes first so
    // that the index never becomes -1.
    if (dir.IsEmpty() || dir[dir.GetLength() - 1] != '/') dir += '/';
    m_settings.m_strWorkDirectory = dir;
    // Converts back with the resolution used at opening, not with the possibly edited m_dDpi. At
    // 254 DPI, 100 pixels are shown as 10 mm and return as 100; converting with a newly typed 127
    // would halve them although the user never touched the field.
    m_settings.m_dSelTextMax = UnitToPixel(UNIT_MM, m_dSelMax, m_dDocDpi);
    m_settings.m_dSelTextMin = UnitToPixel(UNIT_MM, m_dSelMin, m_dDocDpi);
    // The filter is reapplied only when a size really differs. The new sizes are stored before the
    // hook is called, so code behind it that reads the settings finds the new values.
    if (m_dFilterW != m_settings.m_dSpeckleWidth || m_dFilterH != m_settings.m_dSpeckleHeight) {
        m_settings.m_dSpeckleWidth = m_dFilterW;
        m_settings.m_dSpeckleHeight = m_dFilterH;
        if (SettingsHooks().reapplyFilter) SettingsHooks().reapplyFilter();
    }
    if (code == kDlgSave) SaveDefaultSettings(m_settings);
    if (surveyChanged && SettingsHooks().redrawActiveViews) SettingsHooks().redrawActiveViews();
    if (SettingsHooks().refreshFrame) SettingsHooks().refreshFrame();
}

// ---- フィルタサイズの設定 -----------------------------------------------------------------------

CDlgFilterSize::CDlgFilterSize(CAppSettings& settings, double dpi)
    : m_dWidth(settings.m_dSpeckleWidth),
      m_dHeight(settings.m_dSpeckleHeight),
      m_settings(settings) {
    double mn, mx;
    AcceptedLengthRange(dpi, &mn, &mx);
    AddUnit(AddReal(3055, "横＝", &m_dWidth, 0, mx, "ﾌｨﾙﾀｻｲｽﾞ(mm)："));
    AddUnit(AddReal(3056, "縦＝", &m_dHeight, 0, mx, "ﾌｨﾙﾀｻｲｽﾞ(mm)："));
}

void CDlgFilterSize::Finish(int code) {
    if (code != IDOK && code != kDlgSave) return;
    if (m_dWidth != m_settings.m_dSpeckleWidth || m_dHeight != m_settings.m_dSpeckleHeight) {
        m_settings.m_dSpeckleWidth = m_dWidth;
        m_settings.m_dSpeckleHeight = m_dHeight;
        if (SettingsHooks().reapplyFilter) SettingsHooks().reapplyFilter();
    }
    // The filter size is stored together with the other defaults, through the function the
    // defaults dialog uses.
    if (code == kDlgSave) SaveDefaultSettings(m_settings);
}

// ---- ポイントモードの設定 -----------------------------------------------------------------------

CDlgPointMode::CDlgPointMode(CAppSettings& settings)
    : m_bEnd((settings.m_nPointKinds >> 1) & 1),
      m_bCross((settings.m_nPointKinds >> 2) & 1),
      m_bVertex((settings.m_nPointKinds >> 3) & 1),
      m_bOnElement((settings.m_nPointKinds >> 4) & 1),
      m_bFree(settings.m_nPointKinds & 1),
      m_nArea(settings.m_nPointSearchArea),
      m_dAngle(settings.m_dLineDeg),
      m_settings(settings) {
    AddChoice(3533, "ﾎﾟｲﾝﾄﾓｰﾄﾞ・ｻｰﾁ領域", &m_nArea, {"大", "中", "小"});
    AddReal(3534, "角度増分値", &m_dAngle, 1, 0).unit = "度";
    AddCheck(3535, "端点", &m_bEnd, "ﾎﾟｲﾝﾄﾓｰﾄﾞ認識点");
    AddCheck(3536, "交点", &m_bCross, "ﾎﾟｲﾝﾄﾓｰﾄﾞ認識点");
    AddCheck(3537, "頂点", &m_bVertex, "ﾎﾟｲﾝﾄﾓｰﾄﾞ認識点");
    AddCheck(3538, "要素上の点", &m_bOnElement, "ﾎﾟｲﾝﾄﾓｰﾄﾞ認識点");
    AddCheck(3539, "自由点", &m_bFree, "ﾎﾟｲﾝﾄﾓｰﾄﾞ認識点");
}

CDlgFailure CDlgPointMode::Check(int) {
    // The angle-step snap divides by the increment.
    if (!IsValidAngleIncrement(m_dAngle))
        return {3534, 0, "角度増分値は 0 より大きく 360 以下の値を入力してください。",
                MB_ICONWARNING};
    return {};
}

// There is no separate save button to handle here: OK both applies the values and stores them
// permanently, while any other code leaves the settings as they were.
void CDlgPointMode::Finish(int code) {
    if (code != IDOK) return;
    UINT& kinds = m_settings.m_nPointKinds;
    // Changes one bit and leaves the rest alone, so bits above 4 in the setting survive. The bit
    // numbers below must match the shifts in the constructor.
    auto set = [&kinds](int bit, int on) {
        if (on)
            kinds |= 1u << bit;
        else
            kinds &= ~(1u << bit);
    };
    set(0, m_bFree);
    set(1, m_bEnd);
    set(2, m_bCross);
    set(3, m_bVertex);
    set(4, m_bOnElement);
    m_settings.m_nPointSearchArea = m_nArea;
    m_settings.m_dLineDeg = m_dAngle;
    SavePointMode(m_settings);
}

// ---- 形状線設定 ---------------------------------------------------------------------------------

CDlgShapeLineSettings::CDlgShapeLineSettings(CAppSettings& settings, double dpi)
    : m_Font(settings.m_DimensionFont),
      m_nEndMark(settings.m_DimensionStyle.m_nEndMark),
      m_dLength(settings.m_DimensionStyle.m_dEndMarkLength),
      m_dDistance(settings.m_DimensionStyle.m_dDistance),
      m_dOvershoot(settings.m_DimensionStyle.m_dOvershoot),
      m_dMarker(settings.m_DimensionStyle.m_dMarkerSize),
      m_dSlash(settings.m_DimensionStyle.m_dSlashAngle),
      m_dArrow(settings.m_DimensionStyle.m_dArrowAngle),
      m_settings(settings) {
    double mn, mx;
    AcceptedLengthRange(dpi, &mn, &mx);
    const char* g = "形状線";
    AddChoice(3074, "端末記号(&T):", &m_nEndMark, {"矢", "スラッシュ", "丸"}, g);
    AddUnit(AddReal(3075, "端末記号長(&L):", &m_dLength, 0, mx, g));
    AddUnit(AddReal(3076, "寸法距離(&V):", &m_dDistance, 0, mx, g));
    AddUnit(AddReal(3077, "はみ出し長(&Y):", &m_dOvershoot, 0, mx, g));
    // The marker is the one length in this dialog with the smallest accepted length as its
    // minimum; the other three may be zero.
    AddUnit(AddReal(3117, "マーカー(&M):", &m_dMarker, mn, mx, g));
    AddReal(3119, "ｽﾗｯｼｭ角度(&S):", &m_dSlash, 1, 0, g).unit = "度";
    AddReal(3118, "矢印の角度(&A):", &m_dArrow, 0, 180, g).unit = "度";
    AddButton(3031, "ﾌｫﾝﾄ(&F)...");
}

bool CDlgShapeLineSettings::OnChanged(int field) {
    if (field != 3031) return true;
    std::optional<LOGFONT> chosen;
    // Without a dialog service, or when the chooser is cancelled, chosen stays empty. The choice
    // goes only into the working font, so cancelling this dialog drops it.
    if (Dialogs()) chosen = Dialogs()->ChooseFont(m_Font);
    if (!chosen) return true;  // the previous font stays
    CDlgFont::Normalize(&*chosen);
    m_Font = *chosen;
    return true;
}

void CDlgShapeLineSettings::Finish(int code) {
    if (code != IDOK && code != kDlgSave) return;
    CDimensionStyle& s = m_settings.m_DimensionStyle;
    s.m_nEndMark = m_nEndMark;
    s.m_dEndMarkLength = m_dLength;
    s.m_dDistance = m_dDistance;
    s.m_dOvershoot = m_dOvershoot;
    s.m_dMarkerSize = m_dMarker;
    s.m_dSlashAngle = m_dSlash;
    s.m_dArrowAngle = m_dArrow;
    m_settings.m_DimensionFont = m_Font;
    if (code == kDlgSave) SaveDimensionStyle(m_settings);
}

// ---- ハッチング間隔 -----------------------------------------------------------------------------

namespace {

// kNone must keep the value 0: the empty braces in the table below are zero-initialised and count
// as unused slots through it.
enum HatchKind { kNone, kAngle, kLength, kPercent, kRate };
// Ties one edit field to one stored hatch value. The kind selects the range that ShowPattern sets.
struct HatchSlot {
    HatchKind kind;
    int value;  // index into the 28 values
    const char* label;
};
// Rows follow the order of the pattern list, columns the five edit fields. Across the table the
// indices 0 to 27 occur once each, so patterns share no value. Field order may differ from storage
// order: クロス shows the values 2, 4, 3, 5.
constexpr HatchSlot kHatchSlots[9][5] = {
    {{kPercent, 27, "透明度(&T)"}, {}, {}, {}, {}},
    {{kAngle, 0, "角度(&A)"}, {kLength, 1, "間隔(&N)"}, {}, {}, {}},
    {{kAngle, 2, "角度(&A)"},
     {kLength, 4, "間隔(&N)"},
     {kAngle, 3, "角度２(&R)"},
     {kLength, 5, "間隔２(&V)"},
     {}},
    {{kAngle, 6, "角度(&A)"}, {kLength, 8, "間隔(&N)"}, {kLength, 7, "隙間(&G)"}, {}, {}},
    {{kAngle, 9, "角度(&A)"}, {kLength, 10, "間隔(&N)"}, {}, {}, {}},
    {{kAngle, 11, "角度(&A)"}, {kLength, 12, "間隔(&N)"}, {kRate, 13, "間隔増加率(&G)"}, {}, {}},
    {{kAngle, 14, "角度(&A)"},
     {kLength, 15, "ブロック高さ(&L)"},
     {kLength, 16, "ブロック幅(&W)"},
     {kLength, 17, "水平方向の隙間(&G)"},
     {kLength, 18, "垂直方向の隙間(&V)"}},
    {{kAngle, 19, "角度(&A)"},
     {kLength, 20, "ブロック高さ(&L)"},
     {kLength, 21, "ブロック幅(&W)"},
     {kLength, 22, "水平方向の隙間(&G)"},
     {kLength, 23, "垂直方向の隙間(&V)"}},
    {{kAngle, 24, "角度(&A)"}, {kLength, 26, "間隔(&N)"}, {kLength, 25, "隙間(&G)"}, {}, {}},
};
constexpr int kHatchEdits[5] = {4097, 4099, 4101, 4103, 4105};

}  // namespace

// Works on a copy of the 28 values, so edits to several patterns can be collected and are dropped
// together on cancel. The fields are added as undefined; ShowPattern then gives them labels,
// ranges and values.
CDlgHatchInterval::CDlgHatchInterval(CAppSettings& settings) : m_settings(settings) {
    for (int i = 0; i < 28; ++i) m_dWork[i] = settings.m_HatchParams[i];
    AddChoice(4095, "パターン(&P)", &m_nPattern,
              {"塗りつぶし", "シングル", "クロス", "ダブル", "地面", "円柱", "イモメジ", "ウマメジ",
               "トリプル"});
    for (int i = 0; i < 5; ++i) AddReal(kHatchEdits[i], "未定義", &m_dValue[i], 0, 0);
    ShowPattern(0);
}

// Points the five fields at the values of another pattern and loads them from m_dWork. It
// overwrites m_dValue, so pending edits must go through StoreShown first. An index outside 0 to 8
// hides the five fields and disables their ranges.
void CDlgHatchInterval::ShowPattern(int pattern) {
    m_nShown = m_nPattern = pattern;
    const bool valid = pattern >= 0 && pattern < 9;
    for (int i = 0; i < 5; ++i) {
        CDlgField& f = *Field(kHatchEdits[i]);
        const HatchSlot s = valid ? kHatchSlots[pattern][i] : HatchSlot{};
        f.label = s.kind == kNone ? "未定義" : s.label;
        f.visible = valid && (s.kind != kNone || i == 0);
        f.ranged = s.kind != kNone;
        // Angles run from -180 to 180, percentages from 0 to 100, the rate starts at 1, and
        // lengths must be above zero, which the tiny minimum enforces.
        f.min = s.kind == kAngle ? -180 : s.kind == kLength ? 0.000001 : s.kind == kRate ? 1 : 0;
        f.max = s.kind == kAngle ? 180 : s.kind == kPercent ? 100 : kHuge;
        m_dValue[i] = s.kind == kNone ? 0.0 : m_dWork[s.value];
    }
}

// Writes the fields back under m_nShown, the pattern they were loaded for, not under m_nPattern,
// which may already hold the new choice. Unused slots are skipped, since their value index is 0
// and would overwrite the angle of シングル.
void CDlgHatchInterval::StoreShown() {
    if (m_nShown < 0 || m_nShown >= 9) return;
    for (int i = 0; i < 5; ++i)
        if (kHatchSlots[m_nShown][i].kind != kNone)
            m_dWork[kHatchSlots[m_nShown][i].value] = m_dValue[i];
}

bool CDlgHatchInterval::OnChanged(int field) {
    if (field != 4095) return true;
    // The list has already written the new choice into m_nPattern. It is set back so that
    // validation, and a refusal, see the pattern whose values are on screen; ShowPattern then
    // switches to the remembered choice.
    const int wanted = m_nPattern;
    m_nPattern = m_nShown;
    // A value out of its limits keeps the previous pattern shown.
    if (Confirm(IDOK)) return false;
    StoreShown();
    ShowPattern(wanted);
    return true;
}

CDlgFailure CDlgHatchInterval::Check(int) {
    // The pattern on screen when the dialog closes has not been stored by a switch. Finish copies
    // only m_dWork, so its last edits have to be collected here.
    StoreShown();
    return {};
}

void CDlgHatchInterval::Finish(int code) {
    if (code != IDOK && code != kDlgSave) return;
    for (int i = 0; i < 28; ++i) m_settings.m_HatchParams[i] = m_dWork[i];
    if (code == kDlgSave) SaveHatchStyle(m_settings);
}

// ---- ピッチの設定, 線種の設定 -------------------------------------------------------------------

namespace {
// Values a line type uses: 2 for types 1 and 2, 4 for type 3, 6 for type 4.
int PitchValuesUsed(int type) { return type >= 4 ? 6 : type == 3 ? 4 : type >= 1 ? 2 : 0; }
}  // namespace

namespace {
constexpr int kPitchIds[6] = {3036, 3038, 3040, 3042, 3044, 3046};
constexpr int kPitchBefore = 3061, kPitchAfter = 3068;
}  // namespace

// The limit is kept in m_dMaxLen because SetValues and OnTextEdited test against it as well. The
// two pictures frame the six value fields; the second is a copy of the first with its own id and
// label.
CDlgPitch::CDlgPitch(double dpi) {
    double mn;
    AcceptedLengthRange(dpi, &mn, &m_dMaxLen);
    static const char* const kLabels[6] = {
        "P1(&1):", "P2(&2):", "P3(&3):", "P4(&4):", "P5(&5):", "P6(&6):"};
    CDlgField before;
    before.id = kPitchBefore;
    before.kind = CDlgField::Picture;
    before.label = "設定前:";
    Add(before);
    for (int i = 0; i < 6; ++i)
        AddUnit(AddReal(kPitchIds[i], kLabels[i], &m_dValue[i], 0, m_dMaxLen));
    CDlgField after = before;
    after.id = kPitchAfter;
    after.label = "設定後:";
    Add(after);
}

// Must be called before the dialog is shown. Values that are negative or above the limit are
// replaced by 1.0, in both the editable set and the opening set that the 設定前 picture keeps
// showing.
void CDlgPitch::SetValues(int type, const double values[6]) {
    m_nType = type;
    for (int i = 0; i < 6; ++i) {
        const double v = values[i];
        m_dValue[i] = m_dOpening[i] = v < 0 || v > m_dMaxLen ? 1.0 : v;
    }
    const int used = PitchValuesUsed(type);
    // Fields beyond those the type uses are greyed: type 3 leaves P1 to P4 open. At least two stay
    // open, even for type 0.
    for (int i = 0; i < 6; ++i) Enable(kPitchIds[i], i < std::max(used, 2));
}

// Follows the typing so that the 設定後 picture can use the newest values. Text that is not wholly a
// number, or lies outside 0 to m_dMaxLen, returns false and leaves the value unchanged; a lone
// minus sign is let through without changing it either.
bool CDlgPitch::OnTextEdited(int field, const std::string& text) {
    int i = 0;
    while (i < 6 && kPitchIds[i] != field) ++i;
    if (i == 6 || text == "-") return true;
    // A half-typed number ("", "1.") reads as far as it goes, as the edit would.
    char* end = nullptr;
    // An empty field counts as 0. strtod accepts "1." in full, but stops early in "1x", which the
    // end pointer test below turns into a refusal.
    const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (!text.empty() && (end == text.c_str() || *end != '\0')) return false;
    if (v < 0 || v > m_dMaxLen) return false;
    m_dValue[i] = v;
    return true;
}

void CDlgPitch::PaintField(int field, CDC* dc, const RECT& rc, double pixelsPerMm) {
    if (field != kPitchBefore && field != kPitchAfter) return;
    // The upper picture keeps the values from opening, the lower one the current edits, so the two
    // can be compared.
    const double* values = field == kPitchBefore ? m_dOpening : m_dValue;
    // GetSysColor(COLOR_WINDOW) and COLOR_WINDOWTEXT as the screen shows them.
    dc->FillSolidRect(RECT{rc.left + 2, rc.top + 2, rc.right, rc.bottom}, RGB(255, 255, 255));
    // Leaves a margin of 5 pixels on both sides. The dash positions start from 0 and are shifted
    // by left when drawn.
    const int left = rc.left + 5, length = rc.right - 5 - left;
    const int y = (rc.top + rc.bottom) / 2;
    const CPen old = dc->SelectPen(CPen(PS_SOLID, 1, RGB(0, 0, 0)));
    for (const auto& [a, b] : PitchPreviewDashes(m_nType, values, length, pixelsPerMm)) {
        dc->MoveTo(left + a, y);
        dc->LineTo(left + b, y);
    }
    // Puts back the pen that was selected before, so later drawing on this device context is not
    // affected.
    dc->SelectPen(old);
}

void CDlgPitch::GetValues(double out[6]) const {
    for (int i = 0; i < 6; ++i) out[i] = m_dValue[i];
}

// Returns start and end pixels of the dashes along a line of the given length; even values are
// dashes, odd ones gaps. With type 3, values 5, 1, 1, 1, 2 pixels per mm and length 20, the steps
// are 10, 2, 2, 2 and the result is 0-10, 12-14, 16-20, the last one clipped.
std::vector<std::pair<int, int>> PitchPreviewDashes(int type, const double values[6], int length,
                                                    double pixelsPerMm) {
    std::vector<std::pair<int, int>> dashes;
    const int used = PitchValuesUsed(type);
    if (used == 0 || length <= 0) return dashes;
    bool visible = false;
    for (int i = 0; i < 6; ++i)
        if (values[i] < 0) return dashes;
    for (int i = 0; i < used; ++i)
        if (values[i] * pixelsPerMm >= 0.5) visible = true;
    if (!visible) return dashes;
    int x = 0, index = 0;
    while (x < length) {
        const int step = static_cast<int>(std::lround(values[index] * pixelsPerMm));
        const int end = std::min(length, x + step);
        // Dashes that round to zero pixels are left out. Because the number of values is even, the
        // parity of index still separates dash from gap after wrapping round.
        if (index % 2 == 0 && end > x) dashes.emplace_back(x, end);
        x = end;
        index = (index + 1) % used;
    }
    return dashes;
}

CDlgLineTypeSettings::CDlgLineTypeSettings(CAppSettings& settings, double dpi,
                                           DialogRunner runPitch)
    : m_nType(settings.m_nCurLineType),
      m_nWidthClass(settings.m_nCurLineWidth),
      m_Widths(settings.m_LineWidthTable),
      m_Types(settings.m_LineTypeTable),
      m_runPitch(std::move(runPitch)),
      m_dpi(dpi),
      m_settings(settings) {
    double mn, mx;
    AcceptedLengthRange(dpi, &mn, &mx);
    std::vector<std::string> classes;
    // The list shows 01, 02 and so on, while the bound members hold the index counted from 0.
    for (int i = 1; i <= CLineWidthTable::kClasses; ++i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d", i);
        classes.push_back(buf);
    }
    const char* g1 = "線幅設定";
    const char* g2 = "デフォルト線種";
    AddChoice(3041, "線幅No.", &m_nClass, classes, g1);
    AddReal(3024, "線幅値(mm)", &m_dWidth, mn, mx, g1);
    AddReal(3043, "最小値(mm)", &m_dMin, 0, mx, g1).enabled = false;
    AddReal(3045, "最大値(mm)", &m_dMax, mn, mx, g1);
    AddChoice(3039, "線種：", &m_nType, {"実線", "破線", "点線", "一点鎖線", "二点鎖線"}, g2)
        .lineSamples = true;
    // A solid line has no pitch to edit, so the button is off for type 0. OnChanged updates this
    // when the type changes.
    AddButton(3060, "ピッチ(&P)", g2).enabled = m_nType != 0;
    AddChoice(3047, "線幅：No.", &m_nWidthClass, classes, g2);
    AddReal(3027, "線幅値(mm)", &m_dDefaultWidth, 1, 0, g2).enabled = false;
    // Fills the width, minimum and maximum fields, so it needs them to have been added. The
    // default width below is read only and follows the chosen width class.
    ShowClass(0);
    m_dDefaultWidth = m_Widths.GetWidth(m_nWidthClass);
}

// Loads one class from the working table. Neighbouring classes share a limit: the minimum of class
// d is limit d - 1, its maximum limit d. The first class starts at 0, and the last shows a fixed
// 10000 that cannot be edited. Unsaved edits of the class shown before are overwritten.
void CDlgLineTypeSettings::ShowClass(int d) {
    const int last = CLineWidthTable::kClasses - 1;
    m_nClass = m_nShownClass = d;
    m_dWidth = m_Widths.m_Widths[d];
    m_dMin = d == 0 ? 0.0 : m_Widths.m_Limits[d - 1];
    m_dMax = d == last ? 10000.0 : m_Widths.m_Limits[d];
    Enable(3045, d != last);
}

// The shown width and maximum go into the working table; the limits after a raised one
// are pushed up so that they stay strictly increasing.
void CDlgLineTypeSettings::Commit() {
    const int d = m_nShownClass, last = CLineWidthTable::kClasses - 1;
    m_Widths.m_Widths[d] = m_dWidth;
    // The last class has no limit entry of its own, so its displayed maximum must not be written.
    if (d == last) return;
    m_Widths.m_Limits[d] = m_dMax;
    // With limits 0.2, 0.3, 0.5, raising the first to 0.4 moves the second to 0.401 and leaves the
    // third at 0.5. The loop stops at the last limit, index last - 1.
    for (int i = d; i + 1 < last; ++i)
        if (m_Widths.m_Limits[i + 1] <= m_Widths.m_Limits[i])
            m_Widths.m_Limits[i + 1] = m_Widths.m_Limits[i] + 0.001;
}

// Commits the shown class first, so that Finish finds its last edits in the working table. The
// test then refuses a maximum equal to or below the minimum.
CDlgFailure CDlgLineTypeSettings::Check(int) {
    Commit();
    if (!(m_dMax > m_dMin)) return {3045, kMsgMaxBelowMin, {}, MB_ICONWARNING};
    return {};
}

bool CDlgLineTypeSettings::OnChanged(int field) {
    if (field == 3060) {
        // The pitch dialog runs nested inside this one. Its values go into the working type table,
        // and only on OK, so cancelling the outer dialog still discards them.
        CDlgPitch pitch(m_dpi);
        pitch.SetValues(m_nType, m_Types.m_Pitch[m_nType]);
        if (m_runPitch && m_runPitch(pitch) == IDOK) pitch.GetValues(m_Types.m_Pitch[m_nType]);
        return true;
    }
    // As in the hatch dialog, the class choice is set back while the values on screen are
    // validated. The order matters: ShowClass replaces the edited values, so it may run only after
    // they have been accepted, and only if the class itself was changed.
    const int wanted = m_nClass;
    m_nClass = m_nShownClass;
    if (Confirm(IDOK)) return false;
    if (field == 3041) ShowClass(wanted);
    Enable(3060, m_nType != 0);
    // Read again after any edit, because the change may have altered the width of the class chosen
    // as default.
    m_dDefaultWidth = m_Widths.GetWidth(m_nWidthClass);
    return true;
}

void CDlgLineTypeSettings::Finish(int code) {
    if (code != IDOK && code != kDlgSave) return;
    // Nothing changed: closed as by Cancel, nothing written.
    if (m_Widths == m_settings.m_LineWidthTable && m_Types == m_settings.m_LineTypeTable &&
        m_nType == m_settings.m_nCurLineType && m_nWidthClass == m_settings.m_nCurLineWidth)
        return;
    m_settings.m_LineWidthTable = m_Widths;
    m_settings.m_LineTypeTable = m_Types;
    m_settings.m_nCurLineType = m_nType;
    m_settings.m_nCurLineWidth = m_nWidthClass;
    if (code == kDlgSave) SaveLineWidthSettings(m_settings);
    if (SettingsHooks().redrawAll) SettingsHooks().redrawAll();
    if (SettingsHooks().refreshFrame) SettingsHooks().refreshFrame();
}

// ---- 新規作成, 新規ｽｷｬﾝ -------------------------------------------------------------------------

void PaperSides(int paper, double* longSide, double* shortSide) {
    static constexpr double kSides[12][2] = {{210, 148}, {297, 210},  {420, 297},  {594, 420},
                                             {840, 594}, {1188, 840}, {257, 182},  {364, 257},
                                             {514, 364}, {728, 514},  {1028, 728}, {1456, 1028}};
    const int p = paper >= 0 && paper < 12 ? paper : 1;
    *longSide = kSides[p][0];
    *shortSide = kSides[p][1];
}

CDlgNewDocument::CDlgNewDocument() {
    AddReal(3035, "解像度(DPI) = ", &m_dDpi, 30, 2000);
    AddChoice(3001, "", &m_nPaper,
              {"A5", "A4", "A3", "A2", "A1", "A0", "B5", "B4", "B3", "B2", "B1", "B0", "任意(mm)"},
              "用紙サイズ", true);
    AddUnit(AddReal(3073, "任意 幅", &m_dCustomW, 1, 0, "用紙サイズ"));
    AddUnit(AddReal(3072, "×", &m_dCustomH, 1, 0, "用紙サイズ"));
    AddChoice(3013, "", &m_nOrientation, {"縦", "横"}, "方向", true);
    // Sets the opening state of the two custom size fields, which are open only for 任意(mm).
    OnChanged(3001);
}

bool CDlgNewDocument::OnChanged(int field) {
    if (field == 3001) {
        Enable(3072, m_nPaper == 12);
        Enable(3073, m_nPaper == 12);
    }
    return true;
}

// Works out the portrait size first, with a as width and b as height, then swaps them for
// landscape. A4 gives 210 x 297 in portrait and 297 x 210 in landscape; a custom size is swapped
// in the same way.
void CDlgNewDocument::PaperSize(double* w, double* h) const {
    double a, b;
    if (m_nPaper == 12) {
        a = m_dCustomW;  // the width in portrait
        b = m_dCustomH;
    } else {
        PaperSides(m_nPaper, &b, &a);
    }
    *w = m_nOrientation == 1 ? b : a;
    *h = m_nOrientation == 1 ? a : b;
}

CDlgFailure CDlgNewDocument::Check(int) {
    // Margins and paper are compared in millimetres, the unit both are handed over in.
    double w, h;
    PaperSize(&w, &h);
    // Margins 0 and 2 lie across the width, 1 and 3 along the height. They must leave some paper
    // over: 105 and 105 on a width of 210 are refused.
    if (m_dMargin[0] + m_dMargin[2] >= w) return {3035, kMsgMarginsTooWide, {}, MB_ICONWARNING};
    if (m_dMargin[1] + m_dMargin[3] >= h) return {3035, kMsgMarginsTooHigh, {}, MB_ICONWARNING};
    return {};
}

void LoadNewDocument(const CNewDocumentValues& v, CDlgNewDocument* m) {
    m->m_dDpi = v.dpi;
    m->m_nPaper = v.paper;
    m->m_nOrientation = v.orientation;
    m->m_dCustomW = v.customWidth;
    m->m_dCustomH = v.customHeight;
    for (int i = 0; i < 4; ++i) m->m_dMargin[i] = v.margins[i];
    // The paper choice was assigned directly, not through the dialog, so the custom fields have to
    // be enabled or greyed again by hand.
    m->OnChanged(3001);
}

// The custom size is stored in whole millimetres with the fraction cut off, so 210.7 becomes 210.
// Margins are not copied back, as no field here edits them.
void StoreNewDocument(const CDlgNewDocument& m, CNewDocumentValues* v) {
    v->dpi = m.m_dDpi;
    v->paper = m.m_nPaper;
    v->orientation = m.m_nOrientation;
    v->customWidth = static_cast<int>(m.m_dCustomW);
    v->customHeight = static_cast<int>(m.m_dCustomH);
}

CDlgNewScan::CDlgNewScan() { AddReal(3501, "解像度(&D):", &m_dDpi, 30, 2000); }

// ---- ﾚｲﾔ追加 ------------------------------------------------------------------------------------

CDlgLayerAdd::CDlgLayerAdd(const CColorTable& colors) {
    AddText(3285, "ﾚｲﾔ名(&N):", &m_strName);
    AddChoice(3280, "ﾚｲﾔ色(&L):", &m_nColor, ColorItemNames()).swatches = ColorItemSwatches(colors);
}

// Proposes a number one above the given count: with 3 the name is LAYER4.
CString ProposedLayerName(int count) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "LAYER%d", count + 1);
    return buf;
}

// Returns 0 for an acceptable name, otherwise the id of the message to show. A length of 40 is
// still accepted, 41 is not.
UINT CheckLayerName(const CString& name) {
    if (name.IsEmpty()) return kMsgLayerNameEmpty;
    // The limit counts single-byte characters: bytes of the system code page.
    if (name.GetLength() > 40) return kMsgLayerNameTooLong;
    return 0;
}

CDlgFailure CDlgLayerAdd::Check(int) {
    if (const UINT id = CheckLayerName(m_strName)) return {3285, id, {}, MB_ICONWARNING};
    return {};
}

// ---- openers ------------------------------------------------------------------------------------

bool IsSettingsDialogCommand(UINT command) {
    switch (command) {
        case kCmdColorSettings:
        case kCmdConvertSettings:
        case kCmdTextConvertSettings:
        case kCmdDefaultSettings:
        case kCmdFilterSize:
        case kCmdPointModeSettings:
        case kCmdShapeLineSettings:
        case kCmdHatchSpacing:
        case kCmdLineTypeSettings:
            return true;
        default:
            return false;
    }
}

void RunSettingsDialog(UINT command, CAppSettings& settings, const CQvelDoc* activeDoc,
                       const DialogRunner& run) {
    // Lengths are limited and converted at the resolution of the active document, or at the
    // default one when no document supplies it.
    const double dpi = ActiveResolution(activeDoc, settings);
    // Finish is called with whatever code the runner returns, including Cancel; the models
    // themselves decide which codes change the settings.
    auto go = [&](CDialogModel& m) { m.Finish(run(m)); };
    switch (command) {
        case kCmdColorSettings: {
            CDlgColorSettings m(settings);
            go(m);
            break;
        }
        case kCmdConvertSettings: {
            CDlgConvertSettings m(settings, dpi);
            go(m);
            break;
        }
        case kCmdTextConvertSettings: {
            CDlgTextConvertSettings m(settings, dpi);
            go(m);
            break;
        }
        case kCmdDefaultSettings: {
            CDlgDefaultSettings m(settings, dpi);
            go(m);
            break;
        }
        case kCmdFilterSize: {
            CDlgFilterSize m(settings, dpi);
            go(m);
            break;
        }
        case kCmdPointModeSettings: {
            CDlgPointMode m(settings);
            go(m);
            break;
        }
        case kCmdShapeLineSettings: {
            CDlgShapeLineSettings m(settings, dpi);
            go(m);
            break;
        }
        case kCmdHatchSpacing: {
            CDlgHatchInterval m(settings);
            go(m);
            break;
        }
        case kCmdLineTypeSettings: {
            // The runner is handed on as well, because this dialog opens the pitch dialog through
            // it.
            CDlgLineTypeSettings m(settings, dpi, run);
            go(m);
            break;
        }
        default:
            break;
    }
}
