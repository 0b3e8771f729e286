/*
 * Holds the button lists of the toolbars and works out what they show from the command table, the
 * popup groups and the settings. The tables are function-local statics built on first call and
 * unchanged afterwards, so the pointers and references handed out stay valid. VisibleButtons joins
 * a bar's entries with the current commands in a CToolbarGroups, which Reset fills and MarkCommand
 * moves on as commands run. The combo model functions turn the document and the settings into
 * items and a selection, and the picked functions carry a choice back, so a box shows a change
 * once its model is built again.
 */
#include "view/toolbars.h"

#include <algorithm>
#include <cstdio>

#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/drawtables.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "settings/settings.h"
#include "view/frame.h"

namespace {

// Command 0 marks a separator throughout: VisibleButtons drops surplus ones by it, and FindImage
// answers it before any look-up in the table.
constexpr UINT kSep = 0;
// The data words of the three boxes: a drop-down list 22 pixels high, the line-type and
// layer boxes with owner-drawn items.
constexpr UINT kComboList = 0x00160101;
// Differs from kComboList in bit 0x200 alone. The kind in the low four bits is still 1
// (kButtonCombo) and the top half is still 0x16, which is 22.
constexpr UINT kComboOwnerDrawn = 0x00160301;

CzqButton B(UINT cmd) { return {cmd, 0}; }
// The group id goes into the top byte: group 161 (0xA1) gives the data word 0xA1000040. Its low
// four bits stay 0, so ButtonControlKind does not take a group button for a box.
CzqButton G(UINT cmd, UINT group) { return {cmd, GroupButtonData(group)}; }
CzqButton Sep() { return {kSep, 0}; }

std::vector<CzqButton> Plain(std::initializer_list<UINT> cmds) {
    std::vector<CzqButton> out;
    for (UINT c : cmds) out.push_back(B(c));
    return out;
}

// The pictures that belong to no command row: the three boxes' and the radius change's,
// which nothing offers; every other picture's place is in its command's row.
struct ImageEntry {
    UINT command;
    UINT image;
};
constexpr ImageEntry kPicturesWithoutRow[] = {
    {kCtlLineWidth, 25}, {kCtlLineType, 26}, {kCtlLayer, 28}, {kCmdRadiusChange, 147}};

// Every picture with its command, in picture order.
const std::vector<ImageEntry>& PictureOrder() {
    static const std::vector<ImageEntry> order = [] {
        std::vector<ImageEntry> t(std::begin(kPicturesWithoutRow), std::end(kPicturesWithoutRow));
        // A negative picture means the command has none. The test has to come before the cast,
        // which would turn -1 into the largest UINT and sort it to the end as a real picture.
        for (const CCommand& c : CommandTable())
            if (c.picture >= 0) t.push_back({c.id, static_cast<UINT>(c.picture)});
        // The sort is stable, so entries that share a picture keep their order: those without a
        // row first, then the rows in command-table order.
        std::stable_sort(t.begin(), t.end(), [](const ImageEntry& a, const ImageEntry& b) {
            return a.image < b.image;
        });
        return t;
    }();
    return order;
}

// The same, sorted by command for the look-up.
const std::vector<ImageEntry>& ImageTable() {
    static const std::vector<ImageEntry> table = [] {
        std::vector<ImageEntry> t = PictureOrder();
        // Sorting the picture order stably by command leaves the entries of one command in rising
        // picture order. FindImage keeps the last match, so a command listed twice gets its
        // highest picture.
        std::stable_sort(t.begin(), t.end(), [](const ImageEntry& a, const ImageEntry& b) {
            return a.command < b.command;
        });
        return t;
    }();
    return table;
}

}  // namespace

const std::vector<CzqToolbarInfo>& StandardToolbars() {
    // A bar's place is a chain through besideId, so a bar is defined after the one it names: 141
    // names 140 and 142 names 141, which puts the three in one row. A group button carries the
    // command it shows at start beside its group id, and CToolbarGroups::Reset reads it from here.
    static const std::vector<CzqToolbarInfo> bars = {
        {140,
         "編集ツールバー",
         BarAlign::Top,
         FALSE,
         140,
         {B(kCmdFileNew),
          B(kCmdFileOpen),
          B(kCmdFileSave),
          Sep(),
          B(kCmdBackupSave),
          B(kCmdBackupRestore),
          Sep(),
          B(kCmdPrint),
          B(kCmdPrintPreview),
          Sep(),
          B(kCmdCut),
          B(kCmdDelete),
          B(kCmdRasterErase),
          B(kCmdPaste),
          B(kCmdMoveResize),
          Sep(),
          B(kCmdUndo),
          B(kCmdRedo),
          Sep(),
          B(kCmdGroup),
          B(kCmdUngroup),
          Sep(),
          B(kCmdDxfAdd),
          B(kCmdObjectPanel)}},
        {141, "表示ツールバー", BarAlign::Top, FALSE, 140,
         Plain({kCmdViewAll, kCmdZoomIn, kCmdZoomOut, kCmdZoomRect, kCmdRedisplay, kCmdToggleGuides,
                kCmdPointMode, kCmdPointModeSettings})},
        {142, "イメージ編集ツールバー", BarAlign::Top, FALSE, 141,
         Plain({kCmdResizeAll, kCmdEdgeEdit, kCmdInvertWait, kCmdMultiPointCorrect,
                kCmdGridCorrection, kCmdSmoothing, kCmdHorizontalCorrect, kCmdVerticalCorrect})},
        {143,
         "線種ツールバー",
         BarAlign::Top,
         TRUE,
         0,
         {{kCtlLineWidth, kComboList}, {kCtlLineType, kComboOwnerDrawn}, B(kCmdLineTypeSettings)}},
        {144,
         "レイヤツールバー",
         BarAlign::Top,
         TRUE,
         143,
         {{kCtlLayer, kComboOwnerDrawn},
          B(kCmdLayerImage),
          B(kCmdAddLayer),
          B(kCmdDeleteLayer),
          B(kCmdLayerMove),
          B(kCmdLayerCopy)}},
        {145,
         "選択ツールバー",
         BarAlign::Top,
         FALSE,
         144,
         {B(kCmdSelectVectorize), B(kCmdRasterSelectMode), B(kCmdVectorSelectMode),
          B(kCmdFilterSelect), Sep(), B(kCmdSelectRasterLine), B(kCmdSelectRasterArc),
          B(kCmdSelectRasterCircle), B(kCmdSelectRectTexts), B(kCmdSelectTextsOnLine),
          B(kCmdSelectAll), B(kCmdDeselectAll), B(kCmdSelectObject), B(kCmdSelectCross),
          B(kCmdSelectRect), B(kCmdSelectPolygon), Sep(), B(kCmdFilterSettings)}},
        {146, "計測ツールバー", BarAlign::Top, FALSE, 0,
         Plain({kCmdMeasureDistance, kCmdMeasureAngle})},
        {147, "変換ツールバー", BarAlign::Top, FALSE, 146,
         Plain({kCmdVectorizeSelection, kCmdRasterize, kCmdVectorizeText, kCmdCharRecog})},
        {148,
         "変形ツールバー",
         BarAlign::Left,
         FALSE,
         0,
         {G(kCmdEndPointMove, 170), B(kCmdPolylineEdit), B(kCmdPolylineHeight), B(kCmdCorner),
          Sep(), B(kCmdJoin), B(kCmdPolylineExplode), Sep(), B(kCmdMeasureChangeHorizontal),
          B(kCmdMeasureChangeVertical), B(kCmdMeasureChangeFree)}},
        {149,
         "回転コピーツールバー",
         BarAlign::Left,
         FALSE,
         148,
         {G(kCmdRotateFree, 167), G(kCmdCopy, 168), G(kCmdBasePointMove, 169)}},
        {150,
         "描画ツールバー",
         BarAlign::Left,
         FALSE,
         149,
         {G(kCmdLineContinuous, 161), G(kCmdCircleCenterPoint, 163), G(kCmdArcCenterPoint, 162),
          G(kCmdEllipse3Point, 164), B(kCmdText), G(kCmdDimHorizontal, 165),
          G(kCmdGuideCross, 166)}},
    };
    return bars;
}

const std::vector<CzqToolbarInfo>& PopupGroups() {
    // The order inside a group counts: BuiltGroupCommands keeps it, and Reset falls back to the
    // first built command. The groups themselves do not stand in id order (163 comes before 162),
    // so they are found by id and not by position.
    static const std::vector<CzqToolbarInfo> groups = {
        {161, "直線", BarAlign::Top, FALSE, 0,
         Plain({kCmdLineContinuous, kCmdLine, kCmdLinePointTangent, kCmdLine2Tangent,
                kCmdRectangle2Side, kCmdRectangle, kCmdPolygon, kCmdParallelLines})},
        {163, "円", BarAlign::Top, FALSE, 0,
         Plain({kCmdCircleCenterPoint, kCmdCircleCenterTangent, kCmdCircleRadiusCenter,
                kCmdCircleRadius2Point, kCmdCircleRadius2Tangent, kCmdCircleRadiusTangentPoint,
                kCmdCircle2Point, kCmdCircle3Point, kCmdCircle2PointTangent,
                kCmdCircle2TangentPoint, kCmdCircle3Tangent})},
        {162, "円弧", BarAlign::Top, FALSE, 0,
         Plain({kCmdArcCenterPoint, kCmdArcCenterTangent, kCmdArcRadiusCenter, kCmdArcRadius2Point,
                kCmdArcRadius2Tangent, kCmdArcRadiusTangentPoint, kCmdArc2PointDir, kCmdArc2Point,
                kCmdArc3Point, kCmdArc2PointTangent, kCmdArc2TangentPoint, kCmdArc3Tangent})},
        {164, "楕円", BarAlign::Top, FALSE, 0,
         Plain({kCmdEllipse3Point, kCmdEllipticArc3Point, kCmdPolyline, kCmdHatching, kCmdOffset})},
        {165, "寸法", BarAlign::Top, FALSE, 0,
         Plain({kCmdDimHorizontal, kCmdDimVertical, kCmdDimAligned, kCmdDimDiameter, kCmdDimRadius,
                kCmdDimArcLength, kCmdDimAngle, kCmdDimChamfer, kCmdDimLeader, kCmdDimBalloon,
                kCmdDimMarker})},
        {166, "ガイドライン", BarAlign::Top, FALSE, 0,
         Plain({kCmdGuideCross, kCmdGuideHorizontal, kCmdGuideVertical, kCmdGuideOrthogonal,
                kCmdGuideAngle, kCmdGuideParallel, kCmdGuide2Point, kCmdGuidePointTangent,
                kCmdGuide2Tangent})},
        {167, "回転", BarAlign::Top, FALSE, 0,
         Plain({kCmdRotateFree, kCmdRotateFixed, kCmdRotateLeft, kCmdRotateRight, kCmdFlipVertical,
                kCmdFlipHorizontal, kCmdFlipVerticalInPlace, kCmdFlipHorizontalInPlace})},
        {168, "コピー", BarAlign::Top, FALSE, 0,
         Plain({kCmdCopy, kCmdBasePointCopy, kCmdAlign2PointCopy, kCmdMirrorHorizontalCopy,
                kCmdMirrorVerticalCopy, kCmdMirror2PointCopy, kCmdArrayCopy, kCmdScale2PointCopy,
                kCmdScaleFactorCopy})},
        {169, "移動", BarAlign::Top, FALSE, 0,
         Plain({kCmdBasePointMove, kCmdAlign2PointMove, kCmdMirrorHorizontalMove,
                kCmdMirrorVerticalMove, kCmdMirror2PointMove, kCmdScale2PointMove,
                kCmdScaleFactorMove})},
        {170, "端点移動", BarAlign::Top, FALSE, 0,
         Plain({kCmdEndPointMove, kCmdEndPointOnElement, kCmdEndPointPerp, kCmdEndPointToElement,
                kCmdEndPointHorizontal, kCmdEndPointVertical})},
    };
    return groups;
}

// Knows the standard bars alone: an id from the range of user-made bars (200 to 231) gives null,
// as does 0.
const CzqToolbarInfo* FindToolbarInfo(UINT id) {
    for (const auto& b : StandardToolbars())
        if (b.id == id) return &b;
    return nullptr;
}

const CzqToolbarInfo* FindPopupGroup(UINT id) {
    for (const auto& g : PopupGroups())
        if (g.id == id) return &g;
    return nullptr;
}

UINT ToolbarToggleCommand(UINT barId) {
    // Without this test a barId of 0 would match the first command whose bar field is 0, and an
    // unknown id would search the whole command table for nothing.
    if (!FindToolbarInfo(barId)) return 0;
    for (const CCommand& c : CommandTable())
        if (c.bar == barId) return c.id;
    return 0;
}

UINT ToolbarOfToggleCommand(UINT command) {
    const CCommand* c = FindCommand(command);
    // The bar field counts only when it names a standard bar; an unknown command or another value
    // there gives 0.
    return c && FindToolbarInfo(c->bar) ? c->bar : 0;
}

// Finds the picture in two passes over the table sorted by command: coarse steps to get near, then
// entry by entry. It relies on the sort order of ImageTable, since both passes stop at the first
// command that is too high.
UINT FindImage(UINT command) {
    if (command == 0) return 8;
    // The buttons' extra-data table is empty, so no command is held at picture 0 for it.
    const auto& t = ImageTable();
    const size_t count = t.size();
    size_t start = 0;
    // The step is a twentieth of the table. With 100 entries it is 5, and for a command at
    // position 37 the samples 0 to 35 lie below it and 40 does not, so the fine search starts at
    // 35. Under 20 entries the step is 0, which would loop forever, so the coarse pass is skipped.
    const size_t step = count / 20;
    if (step >= 1)
        for (size_t i = 0; i < count && t[i].command < command; i += step) start = i;
    const ImageEntry* found = nullptr;
    // start is the last sample still below the command, or 0, so no match can lie before it. The
    // loop runs on past a match to reach the last of several equal commands.
    for (size_t i = start; i < count; ++i) {
        if (t[i].command == command)
            found = &t[i];
        else if (t[i].command > command)
            break;
    }
    return found ? found->image : 0;
}

const std::vector<UINT>& PictureCommands() {
    static const std::vector<UINT> cmds = [] {
        std::vector<UINT> out;
        for (const ImageEntry& e : PictureOrder()) out.push_back(e.command);
        return out;
    }();
    return cmds;
}

std::string PictureFileName(UINT command) { return std::to_string(command) + ".svg"; }

BOOL IsButtonBuilt(const CzqButton& button) {
    // Separators and boxes have no row to look up, so they are accepted before the command table
    // is asked.
    if (button.command == 0 || ButtonControlKind(button.data) != 0) return TRUE;
    return FindCommand(button.command) != nullptr;
}

std::vector<UINT> BuiltGroupCommands(UINT group) {
    // An unknown group id leaves the list empty, the same answer as for a group with nothing
    // built.
    std::vector<UINT> out;
    if (const CzqToolbarInfo* g = FindPopupGroup(group))
        for (const CzqButton& b : g->buttons)
            if (b.command && FindCommand(b.command)) out.push_back(b.command);
    return out;
}

// Filters in one pass and judges separators against what was already kept, not against the bar's
// own list. If every button between two separators is left out, the second separator therefore
// goes too.
std::vector<CzqButton> VisibleButtons(const CzqToolbarInfo& bar, const CToolbarGroups& groups) {
    std::vector<CzqButton> out;
    for (const CzqButton& b : bar.buttons) {
        CzqButton shown = b;
        // The shown button keeps the group's data word and changes only its command, so the caller
        // can still tell which group it opens.
        if (const UINT g = ButtonGroupId(b.data)) {
            shown.command = groups.Current(g);
            // 0 means the group has no built command. Kept, the button would look like a separator
            // to the tests below.
            if (!shown.command) continue;
        } else if (!IsButtonBuilt(b)) {
            continue;
        }
        if (shown.command == 0 && ButtonControlKind(shown.data) == 0 &&
            (out.empty() || out.back().command == 0))
            continue;
        out.push_back(shown);
    }
    while (!out.empty() && out.back().command == 0) out.pop_back();
    // A separator can still be last when the buttons behind it were left out, which is why the end
    // is trimmed after the pass and not during it.
    return out;
}

CToolbarGroups::CToolbarGroups() { Reset(); }

void CToolbarGroups::Reset() {
    // Clearing first keeps one pair per group when Reset runs again; Current returns the first
    // pair it meets, so an old one left in front would win.
    m_current.clear();
    for (const auto& g : PopupGroups()) {
        // The group button's own entry names the command it shows at start.
        UINT start = 0;
        for (const auto& bar : StandardToolbars())
            for (const CzqButton& b : bar.buttons)
                if (ButtonGroupId(b.data) == g.id) start = b.command;
        // Covers both a group that no standard bar shows, where start is still 0, and an entry
        // whose command is not built. If nothing in the group is built, 0 is stored and
        // VisibleButtons leaves the button out.
        if (!FindCommand(start)) {
            const std::vector<UINT> built = BuiltGroupCommands(g.id);
            start = built.empty() ? 0 : built.front();
        }
        m_current.emplace_back(g.id, start);
    }
}

UINT CToolbarGroups::Current(UINT group) const {
    for (const auto& [g, c] : m_current)
        if (g == group) return c;
    return 0;
}

std::vector<UINT> CToolbarGroups::MarkCommand(UINT command) {
    std::vector<UINT> changed;
    if (command == 0) return changed;
    for (auto& [g, c] : m_current) {
        // Not tested for null, because m_current is filled from PopupGroups alone and each id in
        // it is therefore found.
        const CzqToolbarInfo* info = FindPopupGroup(g);
        const bool holds =
            std::any_of(info->buttons.begin(), info->buttons.end(),
                        [command](const CzqButton& b) { return b.command == command; });
        // A group that shows the command already is not reported. Running kCmdLine while group 161
        // shows kCmdLineContinuous returns 161; running it again returns an empty list, so nothing
        // needs redrawing.
        if (holds && c != command) {
            c = command;
            changed.push_back(g);
        }
    }
    return changed;
}

// ---- attribute boxes ---------------------------------------------------------------------

CComboModel LayerComboModel(const CQvelDoc* doc, const CAppSettings& settings) {
    CComboModel m;
    // The untouched model is empty, disabled and has selection -1.
    if (!doc || !doc->m_pLayers) return m;
    for (int i = 0; i < doc->m_nLayerCount; ++i) {
        const CRasterLayer& layer = doc->m_pLayers[i];
        // Layer names are stored in the system code page.
        m.items.push_back(
            {i, vq::ToUtf8(layer.GetName()), settings.m_ColorTable.GetColor(layer.m_nColor)});
    }
    m.enabled = TRUE;
    // An active layer index outside the list falls back to the first entry, unlike the line boxes,
    // which then select nothing (-1).
    m.selection = doc->m_nActiveLayer >= 0 && doc->m_nActiveLayer < doc->m_nLayerCount
                      ? doc->m_nActiveLayer
                      : 0;
    return m;
}

CComboModel LineTypeComboModel(const CAppSettings& settings) {
    CComboModel m;
    // The smaller of the settings' count and kTypes limits the list. The items carry no text, just
    // the line type as their value.
    for (int t = 0; t < settings.m_LineStyleMap.m_nCount && t < CLineTypeTable::kTypes; ++t)
        m.items.push_back({t, {}, 0});
    m.enabled = TRUE;
    const int current = settings.m_nCurLineType;
    m.selection = current >= 0 && current < static_cast<int>(m.items.size()) ? current : -1;
    return m;
}

CComboModel LineWidthComboModel(const CAppSettings& settings) {
    CComboModel m;
    // The count is forced into 0 to kClasses, so a negative or too large one still gives a usable
    // list.
    const int n = std::clamp(settings.m_LineWidthTable.m_nCount, 0, CLineWidthTable::kClasses);
    for (int i = 0; i < n; ++i) {
        char text[16];
        // The label counts from 1 and the value from 0: class 0 reads "W01" and class 15 reads
        // "W16".
        std::snprintf(text, sizeof text, "W%02d", i + 1);
        m.items.push_back({i, text, 0});
    }
    m.enabled = TRUE;
    const int current = settings.m_nCurLineWidth;
    m.selection = current >= 0 && current < n ? current : -1;
    return m;
}

void OnLayerPicked(CQvelDoc* doc, int index) {
    if (doc) doc->SetActiveLayer(index, TRUE);
}

void OnLineTypePicked(CQvelDoc* doc, CAppSettings& settings, int lineType) {
    // The limit is the size of the line-type table, which may exceed the number of items the box
    // offers. An index outside it changes neither the settings nor the document.
    if (lineType < 0 || lineType >= CLineTypeTable::kTypes) return;
    settings.m_nCurLineType = lineType;
    // The setting is stored first, so the call passes the new type together with the current
    // width. Without a document the choice still holds as the current line type. The last argument
    // is 1 for a picked type and 2 for a picked width.
    if (doc) doc->ApplyLineStyle(settings.m_nCurLineType, settings.m_nCurLineWidth, 1);
}

void OnLineWidthPicked(CQvelDoc* doc, CAppSettings& settings, int widthClass) {
    // Mirrors OnLineTypePicked: out-of-range classes are ignored, the setting is changed first,
    // and the document gets both current values.
    if (widthClass < 0 || widthClass >= CLineWidthTable::kClasses) return;
    settings.m_nCurLineWidth = widthClass;
    if (doc) doc->ApplyLineStyle(settings.m_nCurLineType, settings.m_nCurLineWidth, 2);
}
