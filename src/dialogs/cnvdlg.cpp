// The single and batch output dialogs, the width-class layer table and their commands.
#include "dialogs/cnvdlg.h"

#include <climits>
#include <string>

#include "dialogs/filedlg.h"
#include "dialogs/settingsdlg.h"
#include "document/dlgservice.h"
#include "document/document.h"
#include "document/exportdispatch.h"
#include "elements/drawtables.h"
#include "exchange/cnvparam.h"
#include "exchange/dxfwriter.h"
#include "platform/cfile.h"
#include "platform/cp932.h"
#include "platform/filepath.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace {

// The position in this list is the layerScheme value, 0 to 3; the code below tests for 3, the
// split by line width, to open up the layer table.
const std::vector<std::string> kSchemes = {"単一ﾚｲﾔ", "ﾚｲﾔ名分割", "要素分割", "線幅分割"};

// The current parameter file as the dialogs show it.
CString ParamFileText(const CAppSettings& settings) { return settings.m_strParamFileName; }

// The 16 width classes reset from the line-width table at a resolution (pixels).
void ResetLayerWidths(CAppSettings& settings, double dpi) {
    // Overwrites all 16 widths in the shared record; the layer colours are left as they are.
    for (int i = 0; i < 16; ++i)
        settings.m_CnvParam.layerWidth[i] =
            UnitToPixel(UNIT_MM, settings.m_LineWidthTable.GetWidth(i), dpi);
}

// The layer table with CNVUNIT at 0 meanwhile, so that it always shows millimetres.
void RunLayerTable(CAppSettings& settings, CDialogService* dialogs) {
    const std::uint8_t unit = settings.m_CnvParam.unit;
    // The table reads the unit in its constructor, in Check and in Finish, so the 0 has to stand
    // from before it is built until Finish has turned the millimetres back into pixels. The
    // caller's unit returns after that, whether or not the table was confirmed.
    settings.m_CnvParam.unit = 0;
    CDlgCnvLayer table(settings);
    if (dialogs && dialogs->Run(table) == IDOK) table.Finish(IDOK);
    settings.m_CnvParam.unit = unit;
}

// 読込み: a parameter file loaded into the dialog. 保存: the dialog's values saved into one,
// the parameters in use staying as they were.
void ParamFileButton(CAppSettings& settings, bool load, const std::function<void()>& fromParams,
                     const std::function<void()>& toParams, CString* shown) {
    if (load) {
        // The fields are refilled only when a file was really loaded; otherwise the user's entries
        // stay.
        if (CCnvParamFile::OpenAndLoad()) fromParams();
    } else {
        // SaveAs is passed no values, so the dialog's go into the shared record first. The copy is
        // put back whether or not the save went through, which keeps an unconfirmed dialog from
        // changing the parameters in use.
        const tagCnvParam saved = settings.m_CnvParam;
        toParams();
        CCnvParamFile::SaveAs();
        settings.m_CnvParam = saved;
    }
    *shown = ParamFileText(settings);
}

}  // namespace

CCnvOutputHooks& CnvOutputHooks() {
    // One set of hooks for the whole program. The browse and add buttons test their hook before
    // calling it, so leaving one empty just makes that button do nothing.
    static CCnvOutputHooks hooks;
    return hooks;
}

std::vector<std::string> SingleOutputTypeNames() {
    // The order is the output type itself, 0 to 5. Refresh and ToParams count from 1 instead (t =
    // m_type + 1), so the text file is type 5 here and t == 6 there; a new entry in the middle
    // would shift both.
    return {"R14 DXF ﾌｧｲﾙ(*.dxf)",  "R14 DWG ﾌｧｲﾙ(*.dwg)",    "R12J DXF ﾌｧｲﾙ(*.dxf)",
            "R12J DWG ﾌｧｲﾙ(*.dwg)", "T-Quon ﾌｧｲﾙ (*.piw)", "TEXT ﾌｧｲﾙ (*.txt)"};
}

// ---- 単一ファイル出力 ------------------------------------------------------------------------

CDlgCnvSingle::CDlgCnvSingle(CAppSettings& settings, const CString& proposed, int type)
    : m_path(proposed), m_type(type), m_settings(settings) {
    // The resolution is set before anything that depends on it, as the width reset below converts
    // with it. Both are written to the shared record as the dialog is built, not at OK.
    settings.m_CnvParam.resolution = ActiveResolution(GetActiveDocument(), settings);
    FromParams();
    // Keeps the last usable vertex count for OnChanged to fall back on.
    m_lastCount = m_cutCount;
    m_paramFile = ParamFileText(settings);
    ResetLayerWidths(settings, settings.m_CnvParam.resolution);
    AddText(kPath, "ファイル名(&N):", &m_path);
    AddButton(kBrowse, "参照...");
    AddChoice(kType, "ファイルの種類(&T):", &m_type, SingleOutputTypeNames());
    AddCheck(kVectorOnly, "ベクタ要素のみ(&V)", &m_vectorOnly);
    AddChoice(kUnit, "単位系(&U):", &m_unit, {"ミリ", "インチ"}, "", true);
    AddChoice(kScheme, "レイヤ", &m_scheme, kSchemes);
    AddButton(kLayerTable, "設定(&P)...");
    AddCheck(kLayerNames, "ﾚｲﾔ名を有効にする(&L)", &m_layerNames);
    AddCheck(kImage, "ｲﾒｰｼﾞのﾌｧｲﾙ名を出力する(&E)", &m_image);
    AddCheck(kCut, "ﾎﾟﾘﾗｲﾝ頂点数制限(&C)", &m_cut);
    AddInteger(kCutCount, "頂点数", &m_cutCount, 2, INT_MAX);
    AddCheck(kBlocks, "BLOCK図形として出力する(&B)", &m_blocks);
    AddText(kParamFile, "", &m_paramFile, "変換設定ファイル").readOnly = true;
    AddButton(kLoad, "読込み(&Y)...", "変換設定ファイル");
    AddButton(kSave, "保存(&H)...", "変換設定ファイル");
    // Comes last because it enables and disables the fields added above.
    Refresh();
}

void CDlgCnvSingle::FromParams() {
    const tagCnvParam& p = m_settings.m_CnvParam;
    m_vectorOnly = p.vectorOnly;
    m_unit = p.unit ? 1 : 0;
    // Out-of-range values from the record fall back to ones the fields can show: an unknown scheme
    // becomes 0, and a vertex count under 2 becomes 2, the field's minimum.
    m_scheme = p.layerScheme >= 0 && p.layerScheme <= 3 ? p.layerScheme : 0;
    m_layerNames = p.enableLayerNames;
    m_cut = p.polylineCut ? 1 : 0;
    m_cutCount = p.polylineCutCount >= 2 ? p.polylineCutCount : 2;
    m_image = p.outputRasterImage ? 1 : 0;
    m_blocks = p.outputBlocks ? 1 : 0;
}

void CDlgCnvSingle::ToParams() const {
    tagCnvParam& p = m_settings.m_CnvParam;
    // The type decides which switches survive. R12J DXF is m_type 2, so t is 3 and both the layer
    // names and the image switch are written as 0; the piw type has t = 5, which loses the layer
    // names but keeps the image switch.
    const int t = m_type + 1;
    p.vectorOnly = static_cast<std::uint8_t>(m_vectorOnly);
    p.unit = static_cast<std::uint8_t>(m_unit);
    p.layerScheme = m_scheme;
    p.enableLayerNames = static_cast<std::uint8_t>(t > 2 ? 0 : m_layerNames);
    p.polylineCut = m_cut;
    p.polylineCutCount = m_cutCount;
    p.outputRasterImage = t == 3 || t == 4 ? 0 : m_image;
    p.outputBlocks = m_blocks;
    p.outputType = m_type;
}

void CDlgCnvSingle::Refresh() {
    const int t = m_type + 1;
    const bool cad = m_settings.m_ConvertSettings.m_nMode == 0;
    Enable(kLayerTable, m_scheme == 3 && cad);
    const bool names = m_scheme <= 2 && t <= 2;
    Enable(kLayerNames, names);
    // The flag is cleared, not just greyed out: picking scheme 3 and then going back to 0 leaves
    // the box unticked.
    if (!names) m_layerNames = 0;
    const bool text = t == 6;
    Enable(kBlocks, !text);
    Enable(kCut, !text);
    Enable(kCutCount, !text && m_cut);
    // The image and vectors-only switches exclude each other.
    Enable(kImage, !m_vectorOnly && (t <= 2 || t == 5));
    // The test runs in both directions, so ticking either switch greys the other until it is
    // unticked again.
    Enable(kVectorOnly, !m_image);
}

bool CDlgCnvSingle::OnChanged(int field) {
    switch (field) {
        case kBrowse: {
            CString chosen;
            const auto& choose = CnvOutputHooks().chooseTarget;
            if (choose && choose(m_path, &chosen)) m_path = chosen;
            break;
        }
        case kLayerTable:
            RunLayerTable(m_settings, Dialogs());
            break;
        case kLoad:
        case kSave:
            ParamFileButton(
                m_settings, field == kLoad, [this] { FromParams(); }, [this] { ToParams(); },
                &m_paramFile);
            break;
        case kCutCount:
            // A count below 2 is replaced by the last good one: after 100, an entry of 1 goes back
            // to 100, while 50 is kept and becomes the new fallback.
            if (m_cutCount < 2) m_cutCount = m_lastCount;
            m_lastCount = m_cutCount;
            break;
        default:
            break;
    }
    Refresh();
    return true;
}

CDlgFailure CDlgCnvSingle::Check(int code) {
    if (code != IDOK) return {};
    // The tests run from cheap to intrusive: the form of the name, then the clash with the open
    // drawing, then the question about replacing a file. A name made up of blanks, or a path that
    // ends at its folder, counts as no name.
    const std::string p = m_path.str();
    // A wildcard is a pattern to pick from, never the name of a file to write: the name is
    // asked again, in the folder it named.
    if (p.empty() || p.find('>') != std::string::npos || HasWildcard(m_path) ||
        PathFileName(p).find_first_not_of(" ") == std::string::npos) {
        std::string folder = PathFolder(p);
        // The separator is added only where the folder lacks one, so the pattern does not get a
        // double slash; with no folder the field becomes a bare * and extension.
        if (!folder.empty() && folder.back() != '/') folder += '/';
        m_path = CString(folder + "*" + OutputTypeExtension(m_type));
        return {kPath, kMsgBadFileName, {}, MB_ICONERROR};
    }
    // The later tests use the completed name, so the clash and the replace question concern the
    // file that would be written and not the shorter text the user typed.
    const CString target = CompleteOutputName(m_path, m_type);
    // The drawing's own file is never replaced by its output.
    if (const CQvelDoc* doc = GetActiveDocument();
        doc && !MayOutputTo(target, doc->GetPathName()))
        return {kPath, 0, {}, 0};
    if (CFile::Exists(target)) {
        CString text = target + " " + LoadStringCp932(kMsgExistsReplace);
        // Any answer but Yes returns to the path field with neither a message id nor a text, as
        // the user has already been asked.
        if (MessageBoxCp932(text, MB_YESNO | MB_ICONWARNING) != IDYES) return {kPath, 0, {}, 0};
    }
    // Set after the last test, so a refused name leaves the earlier target in place.
    m_target = target;
    return {};
}

void CDlgCnvSingle::Finish(int code) {
    if (code == IDOK) ToParams();
}

// ---- レイヤ設定 -------------------------------------------------------------------------

CDlgCnvLayer::CDlgCnvLayer(CAppSettings& settings) : m_settings(settings) {
    const tagCnvParam& p = settings.m_CnvParam;
    // The record holds widths in pixels and the table shows lengths. The same m_dpi serves here
    // and in Finish, so a width left alone converts back to what it was; a record without a
    // resolution uses 200.
    m_dpi = p.resolution > 0 ? p.resolution : 200.0;
    const std::vector<std::string> names = ColorItemNames();
    const std::vector<COLORREF> swatches = ColorItemSwatches(settings.m_ColorTable);
    const char* unit = p.unit ? "inch" : "mm";
    for (int i = 0; i < 16; ++i) {
        m_width[i] = p.unit ? UnitToInch(UNIT_PIXEL, p.layerWidth[i], m_dpi)
                            : UnitToMm(UNIT_PIXEL, p.layerWidth[i], m_dpi);
        // There are 7 colour choices, 0 to 6; a stored value outside them shows as the first.
        m_color[i] = p.layerColor[i] >= 0 && p.layerColor[i] < 7 ? p.layerColor[i] : 0;
        const std::string label = "線幅" + std::to_string(i + 1) + ":";
        // Width fields have ids 3300 to 3315 and colour fields 3400 to 3415. Check rebuilds the id
        // as 3300 + i to point at the row that failed, so the numbering has to match.
        AddReal(3300 + i, label.c_str(), &m_width[i], 0, 1e9, "線幅テーブル").unit = unit;
        AddChoice(3400 + i, "", &m_color[i], names, "線幅テーブル").swatches = swatches;
    }
    m_arcs = p.separateArcs;
    m_arrows = p.separateArrows;
    AddCheck(3177, "円・円弧", &m_arcs, "図形");
    AddCheck(3180, "矢印記号", &m_arrows, "図形");
}

CDlgFailure CDlgCnvLayer::Check(int code) {
    if (code != IDOK) return {};
    double mn = 0, mx = 0;
    AcceptedLengthRange(ActiveResolution(GetActiveDocument(), m_settings), &mn, &mx);
    for (int i = 0; i < 16; ++i) {
        // The widths may not decrease down the table: the first is held against the smallest
        // accepted length and each later one against the row above. With 0.1, 0.3, 0.2 the third
        // row fails, since 0.2 is below 0.3; equal neighbours pass. The comparison is made in
        // millimetres, so inch entries are multiplied by 25.4.
        const double lo = i == 0 ? mn : m_width[i - 1];
        const double mm = m_settings.m_CnvParam.unit ? m_width[i] * 25.4 : m_width[i];
        const double loMm = i == 0 ? lo : (m_settings.m_CnvParam.unit ? lo * 25.4 : lo);
        if (mm < loMm || mm > mx) {
            CDlgField* f = Field(3300 + i);
            // The bounds are put on the field just before RangeMessage reads them, because the
            // lower one depends on what the row above holds at this moment.
            f->ranged = true;
            f->min = i == 0 ? mn : m_width[i - 1];
            f->max = mx;
            return {3300 + i, 0, RangeMessage(*f), MB_ICONWARNING};
        }
    }
    return {};
}

void CDlgCnvLayer::Finish(int code) {
    if (code != IDOK) return;
    tagCnvParam& p = m_settings.m_CnvParam;
    for (int i = 0; i < 16; ++i) {
        p.layerColor[i] = m_color[i];
        // The unit must still be the one the table was built with, or the lengths would convert on
        // the wrong scale; RunLayerTable restores the caller's unit only after this.
        p.layerWidth[i] = UnitToPixel(p.unit ? UNIT_INCH : UNIT_MM, m_width[i], m_dpi);
    }
    p.separateArcs = static_cast<std::uint8_t>(m_arcs);
    p.separateArrows = static_cast<std::uint8_t>(m_arrows);
}

// ---- 連続ﾌｧｲﾙ出力 ---------------------------------------------------------------------------

CDlgCnvMulti::CDlgCnvMulti(CAppSettings& settings) : m_settings(settings) {
    // Has to precede FromParams, which turns the stored pixel lengths into millimetres or inches
    // at this resolution.
    settings.m_CnvParam.resolution = 200.0;
    FromParams();
    m_paramFile = ParamFileText(settings);
    ResetLayerWidths(settings, ActiveResolution(GetActiveDocument(), settings));
    m_inputTable.columns = {"入力ﾌｧｲﾙ"};
    m_inputTable.editable = {false};
    // Gives the input rows tick marks, which the remove button reads to know what to drop.
    m_inputTable.checks = true;
    m_outputTable.columns = {"出力ﾌｧｲﾙ"};
    m_outputTable.editable = {false};
    double mn = 0, mx = 0;
    // The range comes in millimetres and bounds the filter sizes and the largest line width below.
    AcceptedLengthRange(200.0, &mn, &mx);
    // The folder first: it is what a batch needs before anything else.
    AddText(kFolder, "出力先(&D):", &m_folder, "出力先");
    AddButton(kBrowse, "参照(&R)...", "出力先");
    // Both lists show several files at once: a batch is many files.
    AddTable(kOutputs, "出力ﾌｧｲﾙ", &m_outputTable, "出力先").lines = 3;
    AddTable(kInputs, "入力ﾌｧｲﾙ(&N):", &m_inputTable, "入力ﾌｧｲﾙ").lines = 4;
    AddButton(kAdd, "登録(&S)...", "入力ﾌｧｲﾙ");
    AddButton(kRemove, "解除(&A)", "入力ﾌｧｲﾙ");
    AddInteger(kCount, "ﾌｧｲﾙ数", &m_count, 1, 0, "入力ﾌｧｲﾙ").readOnly = true;
    AddChoice(kOutType, "出力ﾌｧｲﾙ形式(&O):", &m_outType,
              {"R14 DXF", "R14 DWG", "R12J DXF", "R12J DWG", " V6 PIW"});
    AddCheck(kFilter, "フィルタ(&F):", &m_filter);
    AddReal(kFilterW, "横(&W):", &m_filterW, mn, mx);
    AddReal(kFilterH, "縦(&V):", &m_filterH, mn, mx);
    AddChoice(kMode, "変換モード(&M):", &m_mode, {"CAD", "MAP"}, "", true);
    AddInteger(kPrecision, "精度(&X):", &m_precision, 1, 9);
    AddReal(kMaxWidth, "線幅最大値(&Z):", &m_maxWidth, mn, mx);
    AddChoice(kUnit, "単位系(&U):", &m_unit, {"ミリ", "インチ"});
    AddChoice(kScheme, "レイヤ", &m_scheme, kSchemes, "変換設定");
    AddButton(kLayerTable, "設定(&P)...", "変換設定");
    AddCheck(kLayerNames, "ﾚｲﾔ名を有効にする(&L)", &m_layerNames, "変換設定");
    AddCheck(kCut, "ﾎﾟﾘﾗｲﾝ頂点数制限(&C)", &m_cut, "変換設定");
    AddInteger(kCutCount, "頂点数", &m_cutCount, 2, INT_MAX, "変換設定");
    AddCheck(kBlocks, "BLOCK図形として出力する(&B)", &m_blocks, "変換設定");
    AddText(kParamFile, "変換設定ﾌｧｲﾙ", &m_paramFile, "変換設定").readOnly = true;
    AddButton(kLoad, "読込み(&Y)...", "変換設定");
    AddButton(kSave, "保存(&H)...", "変換設定");
    AddButton(kConvert, "変換(&B)");
    Refresh();
}

void CDlgCnvMulti::FromParams() {
    const tagCnvParam& p = m_settings.m_CnvParam;
    const double res = p.resolution > 0 ? p.resolution : 200.0;
    m_unit = p.unit ? 1 : 0;
    m_filter = p.useFilter;
    m_mode = p.convertMode ? 1 : 0;
    // A precision outside 1 to 9 becomes 5, the middle of the field's range.
    m_precision = p.smoothing >= 1 && p.smoothing <= 9 ? p.smoothing : 5;
    m_scheme = p.layerScheme >= 0 && p.layerScheme <= 3 ? p.layerScheme : 0;
    // A batch offers five types and no text file, so a type 5 left by the single dialog shows as
    // type 0 here.
    m_outType = p.outputType >= 0 && p.outputType <= 4 ? p.outputType : 0;
    m_layerNames = p.enableLayerNames;
    m_cut = p.polylineCut ? 1 : 0;
    m_cutCount = p.polylineCutCount >= 2 ? p.polylineCutCount : 2;
    m_blocks = p.outputBlocks ? 1 : 0;
    auto len = [&](double px) {
        return m_unit ? UnitToInch(UNIT_PIXEL, px, res) : UnitToMm(UNIT_PIXEL, px, res);
    };
    m_filterW = len(p.filterWidth);
    m_filterH = len(p.filterHeight);
    m_maxWidth = len(p.maxLineWidth);
    // A record without lengths (none loaded yet) starts at the smallest length accepted,
    // so that the dialog can be confirmed as it opens.
    double mn = 0, mx = 0;
    AcceptedLengthRange(res, &mn, &mx);
    // The limit is in millimetres while the three lengths are already in the chosen unit, so it is
    // brought to inches before the comparison.
    if (m_unit) mn /= 25.4;
    for (double* v : {&m_filterW, &m_filterH, &m_maxWidth})
        if (*v < mn) *v = mn;
}

void CDlgCnvMulti::ToParams() const {
    tagCnvParam& p = m_settings.m_CnvParam;
    const double res = p.resolution > 0 ? p.resolution : 200.0;
    const int unit = m_unit ? UNIT_INCH : UNIT_MM;
    p.unit = static_cast<std::uint8_t>(m_unit);
    p.useFilter = static_cast<std::uint8_t>(m_filter);
    // The reverse of FromParams, with the same fallback of 200, so lengths that were not edited
    // return to their pixel values.
    p.filterWidth = UnitToPixel(unit, m_filterW, res);
    p.filterHeight = UnitToPixel(unit, m_filterH, res);
    p.convertMode = static_cast<std::uint8_t>(m_mode);
    p.smoothing = m_precision;
    p.maxLineWidth = UnitToPixel(unit, m_maxWidth, res);
    p.layerScheme = m_scheme;
    p.enableLayerNames = static_cast<std::uint8_t>(m_layerNames);
    p.outputType = m_outType;
    p.polylineCut = m_cut;
    p.polylineCutCount = m_cutCount;
    // This dialog has no image switch, so whatever the single dialog stored is replaced by 0.
    p.outputRasterImage = 0;
    p.outputBlocks = m_blocks;
}

void CDlgCnvMulti::Refresh() {
    m_count = static_cast<int>(m_inputs.size());
    m_inputTable.cells.clear();
    // New paths are appended, so resizing keeps the ticks of the rows already there and adds
    // unticked ones. Removal shifts the rows, which is why that branch resets the ticks itself.
    m_inputTable.checked.resize(m_inputs.size());
    for (const CString& s : m_inputs) m_inputTable.cells.push_back({vq::ToUtf8(s.str())});
    Enable(kRemove, !m_inputs.empty());
    Enable(kConvert, !m_inputs.empty());
    // Mode 0 is CAD and 1 is MAP: precision and the largest width open for MAP, the layer table
    // for CAD with scheme 3.
    Enable(kPrecision, m_mode != 0);
    Enable(kMaxWidth, m_mode != 0);
    Enable(kLayerTable, m_mode == 0 && m_scheme == 3);
    const bool names = m_scheme <= 2 && m_outType <= 1;
    Enable(kLayerNames, names);
    Enable(kCutCount, m_cut != 0);
    const char* unit = m_unit ? "inch" : "mm";
    // Changes the labels only; the numbers are rescaled in OnChanged when the unit field changes.
    Field(kFilterW)->unit = Field(kFilterH)->unit = Field(kMaxWidth)->unit = unit;
}

void CDlgCnvMulti::AddInputs(const std::vector<CString>& paths) {
    // Empty paths are skipped, while a path added twice is kept twice.
    for (const CString& p : paths)
        if (!p.IsEmpty()) m_inputs.push_back(p);
    Refresh();
}

CBatchReport CDlgCnvMulti::Convert() {
    // Stores the dialog's values first, since the batch call is handed just the inputs, folder,
    // type and progress hook.
    ToParams();
    const CBatchReport report =
        RunBatchConversion(m_inputs, m_folder, m_outType, CnvOutputHooks().progress);
    // Rows are appended without clearing the table, so a second run adds its results below those
    // of the first.
    for (const CString& w : report.written) m_outputTable.cells.push_back({vq::ToUtf8(w.str())});
    // A file that gave none is listed too, with the reason, where the user reads what the
    // run wrote; the box after the run says the same at once.
    std::string text;
    // Failed files and reasons are paired by position, and the loop ends with the shorter list.
    for (std::size_t i = 0; i < report.reasons.size() && i < report.failed.size(); ++i) {
        const std::string row = OutputMessage(kStrBatchFailed, report.failed[i],
                                              vq::FromUtf8(report.reasons[i]));
        m_outputTable.cells.push_back({row});
        text += (text.empty() ? "" : "\n") + row;
    }
    if (!text.empty()) MessageBoxUtf8(text, MB_ICONWARNING);
    return report;
}

bool CDlgCnvMulti::OnChanged(int field) {
    switch (field) {
        case kAdd: {
            std::vector<CString> chosen;
            const CString start = WorkFolderOrDefault(m_settings.m_strWorkDirectory);
            const auto& choose = CnvOutputHooks().chooseInputs;
            if (choose && choose(start, &chosen)) AddInputs(chosen);
            break;
        }
        case kRemove:
            // Goes from the end so that an erase does not shift rows still to be looked at: with
            // ticks on 1 and 3 of four rows, 3 goes first, then 1, leaving the old 0 and 2.
            for (std::size_t i = m_inputs.size(); i-- > 0;)
                if (i < m_inputTable.checked.size() && m_inputTable.checked[i])
                    m_inputs.erase(m_inputs.begin() + static_cast<std::ptrdiff_t>(i));
            m_inputTable.checked.assign(m_inputs.size(), 0);
            break;
        case kBrowse: {
            const std::optional<CString> chosen =
                Dialogs() ? Dialogs()->ChooseDirectory(m_folder) : std::nullopt;
            // Without a dialog service, or with nothing chosen, the folder stays as it was.
            if (chosen && !chosen->IsEmpty()) m_folder = *chosen;
            break;
        }
        case kUnit: {
            // The three lengths follow the unit.
            const double f = m_unit ? 1.0 / 25.4 : 25.4;
            m_filterW *= f;
            m_filterH *= f;
            m_maxWidth *= f;
            break;
        }
        case kLayerTable:
            RunLayerTable(m_settings, Dialogs());
            break;
        case kLoad:
        case kSave:
            ParamFileButton(
                m_settings, field == kLoad, [this] { FromParams(); }, [this] { ToParams(); },
                &m_paramFile);
            break;
        case kConvert:
            // Confirm applies the OK checks while the dialog stays open, so several batches can be
            // run in a row. A failure is shown by its message id if it has one, else by its text;
            // with neither it is silent.
            if (const CDlgFailure f = Confirm(IDOK)) {
                if (f.id)
                    MessageBoxId(f.id, f.icon);
                else if (!f.text.empty())
                    MessageBoxUtf8(f.text, f.icon);
            } else {
                Convert();
            }
            break;
        default:
            break;
    }
    Refresh();
    return true;
}

// ---- the commands ---------------------------------------------------------------------------

void CQvelDoc::OnConvertSingle() {
    if (!m_pDialogs) return;
    CAppSettings& settings = AppSettings();
    CString proposed;
    if (GetPathName().IsEmpty()) {
        // A real folder, whatever the settings hold; the pattern is refused as a name.
        proposed = WorkFolderOrDefault(settings.m_strWorkDirectory) + "*.dxf";
    } else {
        // The extension is left off because Check completes the name for whichever type is chosen
        // by then.
        proposed = CString(PathWithoutExtension(GetPathName().str()));
    }
    const int outputType = settings.m_CnvParam.outputType;
    // A stored type outside 0 to 5 would select no entry in the type list, so it becomes 0.
    const int type = outputType >= 0 && outputType < 6 ? outputType : 0;
    CDlgCnvSingle dlg(settings, proposed, type);
    if (m_pDialogs->Run(dlg) != IDOK) return;
    // Must come before the output below: it stores the confirmed choices in the shared record, and
    // the conversion call is given just the drawing and the target.
    dlg.Finish(IDOK);
    if (dlg.Type() == 5) {
        ExportTextFile(*this, dlg.Target());
        return;
    }
    // A DWG type is turned away only after OK, so the choices are already stored, though no file
    // is written.
    if (IsDwgOutputType(dlg.Type())) {
        ShowDwgOutputRefused();
        return;
    }
    ConvertDrawingToFile(*this, dlg.Target());
}

void RunConvertBatch(CAppSettings& settings, CDialogService* dialogs) {
    if (!dialogs) return;
    CDlgCnvMulti dlg(settings);
    // The result is not needed, as the conversions run from the dialog's own button while it is
    // open.
    dialogs->Run(dlg);
}
