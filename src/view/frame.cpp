#include "view/frame.h"

#include <algorithm>
#include <cstdio>

#include "dialogs/cnvdlg.h"
#include "dialogs/editdlg.h"
#include "dialogs/layerdlg.h"
#include "dialogs/settingsdlg.h"
#include "document/appcore.h"
#include "document/backup.h"
#include "document/dlgservice.h"
#include "document/document.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "view/scan.h"
#include "view/toolbarcustom.h"
#include "view/view.h"

namespace {

int RunHostLayerSettings(const CCmdContext& c, CLayerSettingsModel& m) {
    CDialogService* dialogs = c.host ? c.host->Dialogs() : nullptr;
    return dialogs ? dialogs->RunLayerSettings(m) : IDCANCEL;
}

CStatusPanes* g_statusBar = nullptr;

// ---- handlers ---------------------------------------------------------------------------------

// The folder chooser from the working directory; the folder chosen, ended by a separator,
// becomes the working directory and is stored.
void ChooseWorkDirectory(CCmdContext& c) {
    CDialogService* dialogs = c.host ? c.host->Dialogs() : nullptr;
    const std::optional<CString> picked =
        dialogs ? dialogs->ChooseDirectory(g_strWorkDirectory) : std::nullopt;
    if (!picked || picked->IsEmpty()) return;
    CString chosen = *picked;
    if (chosen[chosen.GetLength() - 1] != '/') chosen += '/';
    SaveWorkDirectory(chosen);
}

void Always(const CCmdContext&, CCmdState& s) { s.enabled = TRUE; }
void HasDoc(const CCmdContext& c, CCmdState& s) { s.enabled = c.doc != nullptr; }

void ViewCommand(CCmdContext& c, UINT id) {
    if (c.view) c.view->OnCommand(id);
}
void ViewUpdate(const CCmdContext& c, UINT id, CCmdState& s) {
    if (!c.view || !c.view->OnUpdateCommand(id, &s.enabled, &s.checked)) s.enabled = FALSE;
}
// Document commands go to the document, which offers them to its command manager first.
void DocCommand(CCmdContext& c, UINT id) {
    if (c.doc) c.doc->OnCmdMsg(id, 0);
}

#define VIEW_CMD(id)                            \
    [](CCmdContext& c) { ViewCommand(c, id); }, \
        [](const CCmdContext& c, CCmdState& s) { ViewUpdate(c, id, s); }, CmdRoute::View
// A command of the document with its update rule.
#define DOC_CMD(id)                                                        \
    [](CCmdContext& c) {                                                   \
        DocCommand(c, id);                                                 \
        if (c.host) c.host->RefreshFrame();                                \
    },                                                                     \
        [](const CCmdContext& c, CCmdState& s) {                           \
            s.enabled = c.doc && c.doc->UpdateEditCommand(id, &s.checked); \
        },                                                                 \
        CmdRoute::Document
#define VIEW_KEY(id) [](CCmdContext& c) { ViewCommand(c, id); }, HasDoc, CmdRoute::View
// A tool command: the document offers it and its update request to its command manager
// first, which starts the tool and checks the item while that tool runs.
#define TOOL_CMD(id)                                                       \
    [](CCmdContext& c) { DocCommand(c, id); },                             \
        [](const CCmdContext& c, CCmdState& s) {                           \
            s.enabled = c.doc && c.doc->UpdateEditCommand(id, &s.checked); \
        },                                                                 \
        CmdRoute::Tool

#define UNIT_CMD(n)                         \
    [](CCmdContext& c) {                    \
        g_nDisplayUnit = n;                 \
        if (c.host) c.host->RefreshFrame(); \
    },                                      \
        [](const CCmdContext&, CCmdState& s) { s.checked = g_nDisplayUnit == n; }
#define RECENT_CMD(n)                                                                         \
    {                                                                                         \
        kCmdRecentFirst + n, MenuGroup::File, nullptr, "最近使ったファイル", nullptr, FALSE,  \
            n == 0, [](CCmdContext& c) { c.host->OpenRecentFile(n); },                        \
            [](const CCmdContext&, CCmdState& s) { s.enabled = n < RecentFiles().GetSize(); } \
    }
// A settings dialog: the model is made, shown by the host and applied.
#define SETTINGS_CMD(id)                                                                     \
    [](CCmdContext& c) {                                                                     \
        RunSettingsDialog(id, c.doc, [&c](CDialogModel& m) { return RunHostDialog(c, m); }); \
        c.host->RefreshFrame();                                                              \
    },                                                                                       \
        Always
// Shows or hides a bar of the main window, checked while it shows.
#define BAR_CMD(bar)                                \
    [](CCmdContext& c) { c.host->ToggleBar(bar); }, \
        [](const CCmdContext& c, CCmdState& s) { s.checked = c.host->IsBarVisible(bar); }
// The point mode of the menu, with or without a document.
#define POINT_MODE_CMD(id)                         \
    [](CCmdContext&) { RunPointModeCommand(id); }, \
        [](const CCmdContext&, CCmdState& s) { s.checked = IsPointModeChecked(id); }
// The frame's point kinds (the point-mode pane's menu): the kind alone, shown at once.
#define FRAME_POINT_CMD(n)                  \
    [](CCmdContext& c) {                    \
        SetPointModeValue(1 << (n));        \
        if (c.host) c.host->RefreshFrame(); \
    },                                      \
        [](const CCmdContext&, CCmdState& s) { s.checked = (GetPointModeValue() >> (n)) & 1; }
// A layer command: its dialog, then the document's layers change.
#define LAYER_CMD(id)                                                             \
    [](CCmdContext& c) {                                                          \
        RunLayerCommand(                                                          \
            id, c.doc, [&c](CDialogModel& m) { return RunHostDialog(c, m); },     \
            [&c](CLayerSettingsModel& m) { return RunHostLayerSettings(c, m); }); \
        c.host->RefreshFrame();                                                   \
    },                                                                            \
        [](const CCmdContext& c, CCmdState& s) { s.enabled = CanRunLayerCommand(id, c.doc); }

// The linear dimensions sit in a submenu of the dimension submenu.
constexpr const char* kDimLinear = "寸法形状線(&D)|通常寸法(&N)";

const std::vector<CCommand>& Table() {
    using G = MenuGroup;
    static const std::vector<CCommand> table = {
        // ファイル
        {kCmdFileNew, G::File, nullptr, "新規作成(&N)...", "Ctrl+N", FALSE, FALSE,
         [](CCmdContext& c) { c.host->FileNew(); }, Always},
        {kCmdFileOpen, G::File, nullptr, "開く...", "Ctrl+O", FALSE, FALSE,
         [](CCmdContext& c) { c.host->FileOpen(); }, Always},
        {kCmdFileClose, G::File, nullptr, "閉じる(&C)", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->FileClose(); }, HasDoc},
        {kCmdCloseAll, G::File, nullptr, "全て閉じる(&T)", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->CloseAll(); }, HasDoc},
        {kCmdFileSave, G::File, nullptr, "保存", "Ctrl+S", FALSE, TRUE,
         [](CCmdContext& c) {
             if (c.doc) c.doc->OnFileSave();
             c.host->RefreshFrame();
         },
         HasDoc},
        {kCmdFileSaveAs, G::File, nullptr, "名前をつけて保存...", nullptr, FALSE, FALSE,
         [](CCmdContext& c) {
             if (c.doc) c.doc->OnFileSaveAs();
             c.host->RefreshFrame();
         },
         HasDoc},
        {kCmdNewScan, G::File, nullptr, "新規スキャン...", nullptr, FALSE, TRUE, OnNewScan,
         [](const CCmdContext&, CCmdState& s) { s.enabled = CanScan(); }},
        {kCmdSelectScanner, G::File, nullptr, "スキャナ指定...", nullptr, FALSE, FALSE,
         OnSelectScanner, [](const CCmdContext&, CCmdState& s) { s.enabled = CanScan(); }},
        {kCmdPrint, G::File, nullptr, "印刷...", "Ctrl+P", FALSE, TRUE,
         [](CCmdContext& c) { c.host->Print(FALSE); }, HasDoc},
        {kCmdPrintPreview, G::File, nullptr, "印刷プレビュー", nullptr, FALSE, FALSE,
         [](CCmdContext& c) {
             ViewFlags().m_bPrintPreview = TRUE;
             c.host->Print(TRUE);
         },
         HasDoc},
        {kCmdPrintSetup, G::File, nullptr, "プリンタの設定...", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->PrintSetup(); }, Always},
        {kCmdPageSetup, G::File, nullptr, "ページ設定(&U)...", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->PageSetup(); }, Always},
        {kCmdBackupSave, G::File, "一時保存(&B)", "保存(&S)", nullptr, FALSE, TRUE,
         [](CCmdContext& c) { c.host->BackupSave(); },
         [](const CCmdContext& c, CCmdState& s) { s.enabled = c.host && c.host->CanBackupSave(); }},
        {kCmdBackupRestore, G::File, "一時保存(&B)", "復帰(&L)", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->BackupRestore(); },
         [](const CCmdContext&, CCmdState& s) { s.enabled = CanBackupRestore(); }},
        // 変換出力: the drawing or a set of files converted into exchange files.
        {kCmdOutputSingle, G::File, "変換出力(&V)", "単一(&S)...", nullptr, FALSE, TRUE,
         [](CCmdContext& c) {
             if (c.doc) c.doc->OnConvertSingle();
             if (c.host) c.host->RefreshFrame();
         },
         [](const CCmdContext& c, CCmdState& s) {
             s.enabled = c.doc && c.doc->OnUpdateConvertSingle();
         }},
        {kCmdOutputBatch, G::File, "変換出力(&V)", "連続(&N)...", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { RunConvertBatch(c.host ? c.host->Dialogs() : nullptr); },
         [](const CCmdContext&, CCmdState& s) { s.enabled = g_bSettingsLoaded; }},
        RECENT_CMD(0),
        RECENT_CMD(1),
        RECENT_CMD(2),
        RECENT_CMD(3),
        RECENT_CMD(4),
        RECENT_CMD(5),
        RECENT_CMD(6),
        RECENT_CMD(7),
        {kCmdAppExit, G::File, nullptr, "アプリケーションの終了", nullptr, FALSE, TRUE,
         [](CCmdContext& c) { c.host->Exit(); }, Always},
        // 編集
        {kCmdUndo, G::Edit, nullptr, "元に戻す", "Ctrl+Z", FALSE, FALSE,
         [](CCmdContext& c) {
             DocCommand(c, kCmdUndo);
             c.host->RefreshFrame();
         },
         [](const CCmdContext& c, CCmdState& s) { s.enabled = c.doc && c.doc->CanEditUndo(); },
         CmdRoute::Document},
        {kCmdRedo, G::Edit, nullptr, "やり直し", "Ctrl+Y", FALSE, FALSE,
         [](CCmdContext& c) {
             DocCommand(c, kCmdRedo);
             c.host->RefreshFrame();
         },
         [](const CCmdContext& c, CCmdState& s) { s.enabled = c.doc && c.doc->CanEditRedo(); },
         CmdRoute::Document},
        {kCmdCut, G::Edit, nullptr, "切り取り", "Ctrl+X", FALSE, TRUE, DOC_CMD(kCmdCut)},
        {kCmdCopy, G::Edit, nullptr, "コピー", "Ctrl+C", FALSE, FALSE, DOC_CMD(kCmdCopy)},
        {kCmdPaste, G::Edit, nullptr, "貼り付け", "Ctrl+V", FALSE, FALSE, DOC_CMD(kCmdPaste)},
        {kCmdDelete, G::Edit, nullptr, "削除", "Del", FALSE, FALSE, DOC_CMD(kCmdDelete)},
        {kCmdSelectAll, G::Edit, nullptr, "全選択", "Ctrl+A", FALSE, TRUE, DOC_CMD(kCmdSelectAll)},
        {kCmdDeselectAll, G::Edit, nullptr, "全解除", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdDeselectAll)},
        {kCmdSelectVisibleRaster, G::Edit, nullptr, "ビューア領域選択", nullptr, FALSE, FALSE,
         VIEW_CMD(kCmdSelectVisibleRaster)},
        {kCmdAddSelect, G::Edit, nullptr, "追加選択モード", nullptr, TRUE, FALSE,
         DOC_CMD(kCmdAddSelect)},
        {kCmdRemoveSelect, G::Edit, nullptr, "除去選択モード", nullptr, TRUE, FALSE,
         DOC_CMD(kCmdRemoveSelect)},
        {kCmdSelectCut, G::Edit, nullptr, "選択して切り取り", nullptr, TRUE, TRUE,
         DOC_CMD(kCmdSelectCut)},
        {kCmdSelectVectorize, G::Edit, nullptr, "選択時ベクタ化", nullptr, TRUE, FALSE,
         DOC_CMD(kCmdSelectVectorize)},
        {kCmdFilterSelect, G::Edit, nullptr, "フィルタ選択モード", nullptr, TRUE, FALSE,
         DOC_CMD(kCmdFilterSelect)},
        {kCmdRedisplay, G::Edit, nullptr, "再表示", "Ctrl+R", FALSE, TRUE, DOC_CMD(kCmdRedisplay)},
        {kCmdEscape, G::None, nullptr, "", "Esc", FALSE, FALSE, DOC_CMD(kCmdEscape)},
        // The selection toolbar's filter button opens the filter-size dialog.
        {kCmdFilterSettings, G::None, nullptr, "フィルタ設定", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdFilterSettings)},
        // 表示
        {kCmdViewAll, G::View, nullptr, "全表示", "Ctrl+W;Home", FALSE, FALSE,
         VIEW_CMD(kCmdViewAll)},
        {kCmdZoomIn, G::View, nullptr, "拡大表示", "PgUp", FALSE, FALSE, VIEW_CMD(kCmdZoomIn)},
        {kCmdZoomOut, G::View, nullptr, "縮小表示", "PgDown", FALSE, FALSE, VIEW_CMD(kCmdZoomOut)},
        {kCmdZoomRect, G::View, nullptr, "部分拡大(&R)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdZoomRect)},
        {kCmdToggleGuides, G::View, nullptr, "ガイドラインの表示/非表示", nullptr, TRUE, TRUE,
         VIEW_CMD(kCmdToggleGuides)},
        {kCmdToggleEditBar, G::View, nullptr, "編集ﾂｰﾙ ﾊﾞｰ(&T)", nullptr, TRUE, TRUE, BAR_CMD(140)},
        {kCmdToggleViewBar, G::View, nullptr, "表示ﾂｰﾙﾊﾞｰ(&M)", nullptr, TRUE, FALSE, BAR_CMD(141)},
        {kCmdToggleImageBar, G::View, nullptr, "ｲﾒｰｼﾞ編集ﾂｰﾙﾊﾞｰ(&I)", nullptr, TRUE, FALSE,
         BAR_CMD(142)},
        {kCmdToggleLineTypeBar, G::View, nullptr, "線種ﾂｰﾙﾊﾞｰ(&L)", nullptr, TRUE, FALSE,
         BAR_CMD(143)},
        {kCmdToggleLayerBar, G::View, nullptr, "ﾚｲﾔﾂｰﾙﾊﾞｰ(&Y)", nullptr, TRUE, FALSE, BAR_CMD(144)},
        {kCmdToggleSelectBar, G::View, nullptr, "選択ﾂｰﾙﾊﾞｰ(&S)", nullptr, TRUE, FALSE,
         BAR_CMD(145)},
        {kCmdToggleMeasureBar, G::View, nullptr, "計測ﾂｰﾙﾊﾞｰ(&C)", nullptr, TRUE, FALSE,
         BAR_CMD(146)},
        {kCmdToggleConvertBar, G::View, nullptr, "変換ﾂｰﾙ ﾊﾞｰ(&V)", nullptr, TRUE, FALSE,
         BAR_CMD(147)},
        {kCmdToggleModifyBar, G::View, nullptr, "変形ﾂｰﾙ ﾊﾞｰ(&F)", nullptr, TRUE, FALSE,
         BAR_CMD(148)},
        {kCmdToggleRotateCopyBar, G::View, nullptr, "回転・ｺﾋﾟｰﾂｰﾙﾊﾞｰ(&N)", nullptr, TRUE, FALSE,
         BAR_CMD(149)},
        {kCmdToggleDrawBar, G::View, nullptr, "描画ﾂｰﾙﾊﾞｰ(&D)", nullptr, TRUE, FALSE, BAR_CMD(150)},
        {kCmdToggleCommandBar, G::View, nullptr, "ｺﾏﾝﾄﾞﾊﾞｰ(&C)", nullptr, TRUE, FALSE,
         BAR_CMD(308)},
        // A setting of the whole program: it works with or without a drawing and redraws
        // every window.
        {kCmdFigureColourMode, G::View, nullptr, "テスト用", nullptr, TRUE, TRUE,
         [](CCmdContext& c) {
             g_nColorSettings[0] = g_nColorSettings[0] ? 0 : 1;
             if (SettingsHooks().redrawAll) SettingsHooks().redrawAll();
             if (c.host) c.host->RefreshFrame();
         },
         [](const CCmdContext&, CCmdState& s) {
             s.enabled = TRUE;
             s.checked = g_nColorSettings[0] != 0;
         }},
        {kCmdCustomizeToolbars, G::View, nullptr, "ﾂｰﾙﾊﾞｰのｶｽﾀﾏｲｽﾞ(&Z)...", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->CustomizeToolbars(); }, Always},
        {kCmdToggleStatusBar, G::View, nullptr, "ｽﾃｰﾀｽ ﾊﾞｰ(&B)", nullptr, TRUE, TRUE,
         [](CCmdContext& c) { c.host->ToggleStatusBar(); },
         [](const CCmdContext& c, CCmdState& s) { s.checked = c.host->IsStatusBarVisible(); }},
        // Keys of the view without a menu item.
        {kCmdScrollUp, G::None, nullptr, "", "Up", FALSE, FALSE, VIEW_KEY(kCmdScrollUp)},
        {kCmdScrollDown, G::None, nullptr, "", "Down", FALSE, FALSE, VIEW_KEY(kCmdScrollDown)},
        {kCmdScrollLeft, G::None, nullptr, "", "Left", FALSE, FALSE, VIEW_KEY(kCmdScrollLeft)},
        {kCmdScrollRight, G::None, nullptr, "", "Right", FALSE, FALSE, VIEW_KEY(kCmdScrollRight)},
        {kCmdCtrlLeft, G::None, nullptr, "", "Ctrl+Left", FALSE, FALSE, VIEW_KEY(kCmdCtrlLeft)},
        {kCmdCtrlRight, G::None, nullptr, "", "Ctrl+Right", FALSE, FALSE, VIEW_KEY(kCmdCtrlRight)},
        {kCmdCtrlUp, G::None, nullptr, "", "Ctrl+Up", FALSE, FALSE, VIEW_KEY(kCmdCtrlUp)},
        {kCmdCtrlDown, G::None, nullptr, "", "Ctrl+Down", FALSE, FALSE, VIEW_KEY(kCmdCtrlDown)},
        {kCmdEnter, G::None, nullptr, "", "Return", FALSE, FALSE, VIEW_KEY(kCmdEnter)},
        {kCmdDragPreview, G::None, nullptr, "", "Alt+Space", FALSE, FALSE,
         VIEW_KEY(kCmdDragPreview)},
        // ラスタ
        {kCmdRotateLeft, G::Raster, "回転・反転", "左90度回転", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdRotateLeft)},
        {kCmdRotateRight, G::Raster, "回転・反転", "右90度回転", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdRotateRight)},
        {kCmdFlipVertical, G::Raster, "回転・反転", "上下反転", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdFlipVertical)},
        {kCmdFlipHorizontal, G::Raster, "回転・反転", "左右反転", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdFlipHorizontal)},
        {kCmdFlipVerticalInPlace, G::Raster, "回転・反転", "要素内・上下反転", nullptr, FALSE,
         FALSE, DOC_CMD(kCmdFlipVerticalInPlace)},
        {kCmdFlipHorizontalInPlace, G::Raster, "回転・反転", "要素内・左右反転", nullptr, FALSE,
         FALSE, DOC_CMD(kCmdFlipHorizontalInPlace)},
        {kCmdRotateAll90, G::Raster, "全ラスタ回転", "90°回転", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdRotateAll90)},
        {kCmdRotateAll180, G::Raster, "全ラスタ回転", "180°回転", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdRotateAll180)},
        {kCmdRotateAll270, G::Raster, "全ラスタ回転", "270°回転", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdRotateAll270)},
        {kCmdInvertWait, G::Raster, nullptr, "白黒反転", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdInvertWait)},
        {kCmdSmoothing, G::Raster, nullptr, "スムージング", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdSmoothing)},
        {kCmdEdgeEdit, G::Raster, nullptr, "エッジ編集", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdEdgeEdit)},
        {kCmdScaling, G::Raster, "選択範囲", "スケーリング", nullptr, FALSE, TRUE,
         DOC_CMD(kCmdScaling)},
        {kCmdExchange, G::Raster, "選択範囲", "ラスタと選択の入れ替え", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdExchange)},
        {kCmdReselect, G::Raster, "選択範囲", "前回の選択を再選択", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdReselect)},
        {kCmdEndSelection, G::Raster, "選択範囲", "選択の確定", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdEndSelection)},
        // 編集: selection and the tools on the selection.
        {kCmdDefaultSelect, G::Edit, "選択(&S)", "オブジェクト選択(&O)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdDefaultSelect)},
        {kCmdSelectCross, G::Edit, "選択(&S)", "クロス選択(&C)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectCross)},
        {kCmdSelectRect, G::Edit, "選択(&S)", "矩形内選択(&R)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectRect)},
        {kCmdSelectRasterLine, G::Edit, "選択(&S)", "直線選択(&L)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectRasterLine)},
        {kCmdSelectRasterArc, G::Edit, "選択(&S)", "円弧選択(&A)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectRasterArc)},
        {kCmdSelectRasterCircle, G::Edit, "選択(&S)", "円選択(&I)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectRasterCircle)},
        {kCmdSelectPolygon, G::Edit, "選択(&S)", "多辺形内領域選択(&P)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectPolygon)},
        {kCmdSelectRectTexts, G::Edit, "選択(&S)", "矩形内文字列選択(&T)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectRectTexts)},
        {kCmdSelectTextsOnLine, G::Edit, "選択(&S)", "直線上文字列選択(&N)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectTextsOnLine)},
        // Tools no menu offers: started by their id alone (from the rectangle and polygon
        // selections' object forms and the two-click move of the raster selection).
        {kCmdSelectRectObjects, G::None, nullptr, "矩形内選択", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectRectObjects)},
        {kCmdSelectPolygonObjects, G::None, nullptr, "多辺形内選択", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectPolygonObjects)},
        {kCmdMoveSelection, G::None, nullptr, "選択範囲を移動", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMoveSelection)},
        // The selection mode, switched from the selection toolbar and the status pane.
        {kCmdVectorSelectMode, G::None, nullptr, "ベクタ選択モード", nullptr, TRUE, FALSE,
         DOC_CMD(kCmdVectorSelectMode)},
        {kCmdRasterSelectMode, G::None, nullptr, "ラスタ選択モード", nullptr, TRUE, FALSE,
         DOC_CMD(kCmdRasterSelectMode)},
        // Commands of the document that tools and other commands send by their id.
        {kCmdClearSelection, G::None, nullptr, "選択解除", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdClearSelection)},
        {kCmdInvert, G::None, nullptr, "イメージ反転", nullptr, FALSE, FALSE, DOC_CMD(kCmdInvert)},
        {kCmdImageRotate, G::None, nullptr, "イメージ回転", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdImageRotate)},
        {kCmdVectorizeSelectionNoUndo, G::None, nullptr, "ベクタ化－図形", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdVectorizeSelectionNoUndo)},
        {kCmdSelectObject, G::None, nullptr, "オブジェクト選択", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdSelectObject)},
        {kCmdBasePointCopy, G::Edit, "コピー(&C)", "基点コピー(&R)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdBasePointCopy)},
        {kCmdScale2PointCopy, G::Edit, "コピー(&C)", "２点拡縮コピー(&2)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdScale2PointCopy)},
        {kCmdAlign2PointCopy, G::Edit, "コピー(&C)", "２点基準合せ(&E)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdAlign2PointCopy)},
        {kCmdScaleFactorCopy, G::Edit, "コピー(&C)", "倍率拡縮コピー(&T)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdScaleFactorCopy)},
        {kCmdMirrorHorizontalCopy, G::Edit, "コピー(&C)", "水平対称コピー(&H)", nullptr, TRUE,
         FALSE, TOOL_CMD(kCmdMirrorHorizontalCopy)},
        {kCmdMirrorVerticalCopy, G::Edit, "コピー(&C)", "垂直対称コピー(&V)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMirrorVerticalCopy)},
        {kCmdMirror2PointCopy, G::Edit, "コピー(&C)", "２点対称コピー(&M)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMirror2PointCopy)},
        {kCmdBasePointMove, G::Edit, "移動(&M)", "基点移動(&R)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdBasePointMove)},
        {kCmdScale2PointMove, G::Edit, "移動(&M)", "２点拡縮移動(&2)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdScale2PointMove)},
        {kCmdAlign2PointMove, G::Edit, "移動(&M)", "２点基準合せ(&E)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdAlign2PointMove)},
        {kCmdScaleFactorMove, G::Edit, "移動(&M)", "倍率拡縮移動(&T)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdScaleFactorMove)},
        {kCmdMirrorHorizontalMove, G::Edit, "移動(&M)", "水平対称移動(&H)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMirrorHorizontalMove)},
        {kCmdMirrorVerticalMove, G::Edit, "移動(&M)", "垂直対称移動(&V)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMirrorVerticalMove)},
        {kCmdMirror2PointMove, G::Edit, "移動(&M)", "２点対称移動(&M)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMirror2PointMove)},
        {kCmdArrayCopy, G::Edit, "コピー(&C)", "配列(&A)...", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdArrayCopy)},
        {kCmdResizeAll, G::Edit, nullptr, "全サイズ変更...", nullptr, FALSE, TRUE,
         DOC_CMD(kCmdResizeAll)},
        {kCmdLayerImage, G::Edit, "レイヤ(&L)", "レイヤイメージ(&I)...", nullptr, FALSE, FALSE,
         LAYER_CMD(kCmdLayerImage)},
        {kCmdAddLayer, G::Edit, "レイヤ(&L)", "レイヤ追加(&A)...", nullptr, FALSE, FALSE,
         LAYER_CMD(kCmdAddLayer)},
        {kCmdDeleteLayer, G::Edit, "レイヤ(&L)", "レイヤ削除(&D)...", nullptr, FALSE, FALSE,
         LAYER_CMD(kCmdDeleteLayer)},
        {kCmdActiveLayer, G::Edit, "レイヤ(&L)", "アクティブレイヤ設定(&S)...", nullptr, FALSE,
         TRUE, LAYER_CMD(kCmdActiveLayer)},
        {kCmdLayerMove, G::Edit, "レイヤ(&L)", "レイヤ移動(&M)...", nullptr, FALSE, FALSE,
         LAYER_CMD(kCmdLayerMove)},
        {kCmdLayerCopy, G::Edit, "レイヤ(&L)", "レイヤコピー(&C)...", nullptr, FALSE, FALSE,
         LAYER_CMD(kCmdLayerCopy)},
        {kCmdRotateFree, G::Edit, nullptr, "自由回転", nullptr, TRUE, TRUE,
         TOOL_CMD(kCmdRotateFree)},
        {kCmdRotateFixed, G::Edit, nullptr, "固定回転", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdRotateFixed)},
        {kCmdMoveResize, G::Edit, nullptr, "移動とサイズ変更", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMoveResize)},
        {kCmdClipboardCopy, G::Edit, nullptr, "クリップボードへコピー(&B)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdClipboardCopy)},
        {kCmdRasterErase, G::Edit, nullptr, "消去(&E)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdRasterErase)},
        // A drawing from a DXF file placed into the open one.
        {kCmdDxfAdd, G::Edit, nullptr, "DXF/DWGファイル追加(&F)...", nullptr, TRUE, TRUE,
         TOOL_CMD(kCmdDxfAdd)},
        // ベクタ
        {kCmdVectorizeAll, G::Vector, nullptr, "全ラスタのベクタ化", nullptr, FALSE, FALSE,
         [](CCmdContext& c) {
             DocCommand(c, kCmdVectorizeAll);
             c.host->RefreshFrame();
         },
         [](const CCmdContext& c, CCmdState& s) { s.enabled = c.doc && c.doc->CanVectorizeAll(); },
         CmdRoute::Document},
        {kCmdVectorizeSelection, G::Vector, nullptr, "ベクタ化－図形", nullptr, FALSE, FALSE,
         [](CCmdContext& c) {
             DocCommand(c, kCmdVectorizeSelection);
             c.host->RefreshFrame();
         },
         [](const CCmdContext& c, CCmdState& s) {
             s.enabled = c.doc && c.doc->HasSelection(c.doc->m_nActiveLayer, TRUE);
         },
         CmdRoute::Document},
        {kCmdVectorizeText, G::Vector, nullptr, "ベクタ化－文字列", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdVectorizeText)},
        {kCmdLineType, G::Vector, nullptr, "線種の変更...", nullptr, FALSE, TRUE,
         DOC_CMD(kCmdLineType)},
        {kCmdRasterize, G::Vector, nullptr, "ラスタ化", nullptr, FALSE, TRUE,
         DOC_CMD(kCmdRasterize)},
        {kCmdGroup, G::Vector, nullptr, "グループ", nullptr, FALSE, TRUE, DOC_CMD(kCmdGroup)},
        {kCmdUngroup, G::Vector, nullptr, "グループ解除", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdUngroup)},
        {kCmdObjectPanel, G::Vector, nullptr, "オブジェクトパネル(&O)...", nullptr, FALSE, TRUE,
         DOC_CMD(kCmdObjectPanel)},
        // The editing of the selected texts where they stand.
        {kCmdEditText, G::Vector, nullptr, "文字の編集", nullptr, TRUE, FALSE,
         VIEW_CMD(kCmdEditText)},
        {kCmdMeasureDistance, G::Vector, "計測(&C)", "２点間距離(&L)", nullptr, TRUE, TRUE,
         TOOL_CMD(kCmdMeasureDistance)},
        {kCmdMeasureAngle, G::Vector, "計測(&C)", "３点角度(&A)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMeasureAngle)},
        // Circles and arcs: started from the popup groups of the 描画 toolbar.
        {kCmdCircleRadiusCenter, G::None, nullptr, "半径と中心・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircleRadiusCenter)},
        {kCmdCircleCenterPoint, G::None, nullptr, "中心と点・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircleCenterPoint)},
        {kCmdCircleRadius2Point, G::None, nullptr, "半径と２点・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircleRadius2Point)},
        {kCmdCircle2Point, G::None, nullptr, "２点・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircle2Point)},
        {kCmdCircle3Point, G::None, nullptr, "３点・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircle3Point)},
        {kCmdArcRadiusCenter, G::None, nullptr, "半径と中心・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArcRadiusCenter)},
        {kCmdArcCenterPoint, G::None, nullptr, "中心と点・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArcCenterPoint)},
        {kCmdArcRadius2Point, G::None, nullptr, "半径と２点・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArcRadius2Point)},
        {kCmdArc2Point, G::None, nullptr, "２点・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArc2Point)},
        {kCmdArc3Point, G::None, nullptr, "３点・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArc3Point)},
        {kCmdArc2PointDir, G::None, nullptr, "２点と方向点・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArc2PointDir)},
        // The tangent circles and arcs: reached from the 円 and 円弧 groups of the 描画 bar.
        {kCmdCircleCenterTangent, G::None, nullptr, "中心と接物・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircleCenterTangent)},
        {kCmdCircleRadius2Tangent, G::None, nullptr, "半径と２接物・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircleRadius2Tangent)},
        {kCmdCircleRadiusTangentPoint, G::None, nullptr, "半径と接物点・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircleRadiusTangentPoint)},
        {kCmdCircle2PointTangent, G::None, nullptr, "２点と接物・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircle2PointTangent)},
        {kCmdCircle2TangentPoint, G::None, nullptr, "２接物と点・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircle2TangentPoint)},
        {kCmdCircle3Tangent, G::None, nullptr, "３接物・円入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCircle3Tangent)},
        {kCmdArcCenterTangent, G::None, nullptr, "中心と接物・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArcCenterTangent)},
        {kCmdArcRadius2Tangent, G::None, nullptr, "半径と２接物・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArcRadius2Tangent)},
        {kCmdArcRadiusTangentPoint, G::None, nullptr, "半径と接物点・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArcRadiusTangentPoint)},
        {kCmdArc2PointTangent, G::None, nullptr, "２点と接物・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArc2PointTangent)},
        {kCmdArc2TangentPoint, G::None, nullptr, "２接物と点・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArc2TangentPoint)},
        {kCmdArc3Tangent, G::None, nullptr, "３接物・円弧入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdArc3Tangent)},
        {kCmdGridCorrection, G::Edit, nullptr, "方眼補正", nullptr, TRUE, TRUE,
         DOC_CMD(kCmdGridCorrection)},
        // 描画: the line and shape tools, in the order of their popup group.
        {kCmdLineContinuous, G::Draw, "直線(&L)", "連続直線入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdLineContinuous)},
        {kCmdLine, G::Draw, "直線(&L)", "単直線入力", nullptr, TRUE, FALSE, TOOL_CMD(kCmdLine)},
        {kCmdLinePointTangent, G::Draw, "直線(&L)", "点と接物直線入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdLinePointTangent)},
        {kCmdLine2Tangent, G::Draw, "直線(&L)", "2接物直線入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdLine2Tangent)},
        {kCmdRectangle2Side, G::Draw, "直線(&L)", "2辺長さ矩形入力", nullptr, TRUE, TRUE,
         TOOL_CMD(kCmdRectangle2Side)},
        {kCmdRectangle, G::Draw, "直線(&L)", "矩形入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdRectangle)},
        {kCmdPolygon, G::Draw, "直線(&L)", "多角形入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdPolygon)},
        {kCmdParallelLines, G::Draw, "直線(&L)", "平行線入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdParallelLines)},
        {kCmdPolyline, G::Draw, nullptr, "ポリライン入力", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdPolyline)},
        // The ellipses, texts, dimensions, guidelines, hatching and offset.
        {kCmdEllipse3Point, G::Draw, nullptr, "３点楕円入力(&O)", nullptr, TRUE, TRUE,
         TOOL_CMD(kCmdEllipse3Point)},
        {kCmdEllipticArc3Point, G::Draw, nullptr, "３点楕円弧入力(&N)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdEllipticArc3Point)},
        {kCmdText, G::Draw, nullptr, "文字入力と置換(&E)", nullptr, TRUE, TRUE,
         TOOL_CMD(kCmdText)},
        {kCmdDimHorizontal, G::Draw, kDimLinear, "水平(&H)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdDimHorizontal)},
        {kCmdDimVertical, G::Draw, kDimLinear, "垂直(&V)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdDimVertical)},
        {kCmdDimAligned, G::Draw, kDimLinear, "任意(&F)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdDimAligned)},
        {kCmdDimDiameter, G::Draw, "寸法形状線(&D)", "直径寸法(&A)", nullptr, TRUE, TRUE,
         TOOL_CMD(kCmdDimDiameter)},
        {kCmdDimRadius, G::Draw, "寸法形状線(&D)", "半径寸法(&R)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdDimRadius)},
        {kCmdDimArcLength, G::Draw, "寸法形状線(&D)", "円弧長寸法(&K)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdDimArcLength)},
        {kCmdDimAngle, G::Draw, "寸法形状線(&D)", "角度寸法(&D)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdDimAngle)},
        {kCmdDimLeader, G::Draw, "寸法形状線(&D)", "引き出し線(&L)", nullptr, TRUE, TRUE,
         TOOL_CMD(kCmdDimLeader)},
        {kCmdDimBalloon, G::Draw, "寸法形状線(&D)", "バルーン記号(&B)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdDimBalloon)},
        {kCmdDimMarker, G::Draw, "寸法形状線(&D)", "マーカー(&M)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdDimMarker)},
        {kCmdDimChamfer, G::Draw, "寸法形状線(&D)", "面取寸法(&C)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdDimChamfer)},
        {kCmdGuideHorizontal, G::Draw, "ガイドライン(&G)", "水平(&H)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideHorizontal)},
        {kCmdGuideVertical, G::Draw, "ガイドライン(&G)", "垂直(&V)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideVertical)},
        {kCmdGuideCross, G::Draw, "ガイドライン(&G)", "クロス(&C)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideCross)},
        {kCmdGuide2Point, G::Draw, "ガイドライン(&G)", "２点(&2)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuide2Point)},
        {kCmdGuideAngle, G::Draw, "ガイドライン(&G)", "角度(&A)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideAngle)},
        {kCmdGuideParallel, G::Draw, "ガイドライン(&G)", "基準(&B)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideParallel)},
        {kCmdGuideOrthogonal, G::Draw, "ガイドライン(&G)", "直交(&O)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideOrthogonal)},
        {kCmdGuidePointTangent, G::Draw, "ガイドライン(&G)", "点と接物(&P)", nullptr, TRUE,
         FALSE, TOOL_CMD(kCmdGuidePointTangent)},
        {kCmdGuide2Tangent, G::Draw, "ガイドライン(&G)", "2接物(&T)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuide2Tangent)},
        // The same tools under their fixed-base and moving-base ids: no menu, button or key
        // issues them, the guide-base control of the command bar chooses the sequence.
        {kCmdGuideHorizontalFixed, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-水平・固定基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideHorizontalFixed)},
        {kCmdGuideVerticalFixed, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-垂直・固定基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideVerticalFixed)},
        {kCmdGuideCrossFixed, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-クロス・固定基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideCrossFixed)},
        {kCmdGuide2PointFixed, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-２点・固定基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuide2PointFixed)},
        {kCmdGuideAngleFixed, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-角度・固定基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideAngleFixed)},
        {kCmdGuideParallelFixed, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-基準・固定基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideParallelFixed)},
        {kCmdGuideOrthogonalFixed, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-直交・固定基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideOrthogonalFixed)},
        {kCmdGuidePointTangentFixed, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-点と接物・固定基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuidePointTangentFixed)},
        {kCmdGuide2TangentFixed, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-2接物・固定基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuide2TangentFixed)},
        {kCmdGuideHorizontalMoving, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-水平・移動基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideHorizontalMoving)},
        {kCmdGuideVerticalMoving, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-垂直・移動基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideVerticalMoving)},
        {kCmdGuideCrossMoving, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-クロス・移動基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideCrossMoving)},
        {kCmdGuide2PointMoving, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-２点・移動基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuide2PointMoving)},
        {kCmdGuideAngleMoving, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-角度・移動基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideAngleMoving)},
        {kCmdGuideParallelMoving, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-基準・移動基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideParallelMoving)},
        {kCmdGuideOrthogonalMoving, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-直交・移動基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuideOrthogonalMoving)},
        {kCmdGuidePointTangentMoving, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-点と接物・移動基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuidePointTangentMoving)},
        {kCmdGuide2TangentMoving, G::None, nullptr, "ｶﾞｲﾄﾞﾗｲﾝ-2接物・移動基準", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdGuide2TangentMoving)},
        {kCmdHatching, G::Draw, nullptr, "ハッチング(&H)", nullptr, TRUE, TRUE,
         TOOL_CMD(kCmdHatching)},
        {kCmdOffset, G::Draw, nullptr, "オフセット(&F)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdOffset)},
        // 変形: the vector editing tools
        {kCmdMeasureChangeHorizontal, G::Modify, "測定変更(&P)", "水平(&H)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMeasureChangeHorizontal)},
        {kCmdMeasureChangeVertical, G::Modify, "測定変更(&P)", "垂直(&V)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMeasureChangeVertical)},
        {kCmdMeasureChangeFree, G::Modify, "測定変更(&P)", "任意(&F)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMeasureChangeFree)},
        {kCmdEndPointMove, G::Modify, "端点移動(&K)", "自由点(&F)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdEndPointMove)},
        {kCmdEndPointOnElement, G::Modify, "端点移動(&K)", "要素上点(&E)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdEndPointOnElement)},
        {kCmdEndPointPerp, G::Modify, "端点移動(&K)", "直角点(&R)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdEndPointPerp)},
        {kCmdEndPointToElement, G::Modify, "端点移動(&K)", "指示要素に伸縮(&X)", nullptr, TRUE,
         TRUE, TOOL_CMD(kCmdEndPointToElement)},
        {kCmdEndPointHorizontal, G::Modify, "端点移動(&K)", "指定要素に水平(&H)", nullptr, TRUE,
         FALSE, TOOL_CMD(kCmdEndPointHorizontal)},
        {kCmdEndPointVertical, G::Modify, "端点移動(&K)", "指定要素に垂直(&V)", nullptr, TRUE,
         FALSE, TOOL_CMD(kCmdEndPointVertical)},
        {kCmdCorner, G::Modify, nullptr, "角処理(&O)", nullptr, TRUE, FALSE, TOOL_CMD(kCmdCorner)},
        {kCmdJoin, G::Modify, nullptr, "連結(&J)", nullptr, TRUE, FALSE, TOOL_CMD(kCmdJoin)},
        {kCmdPolylineEdit, G::Modify, nullptr, "ポリライン編集(&0)", nullptr, TRUE, TRUE,
         TOOL_CMD(kCmdPolylineEdit)},
        {kCmdPolylineExplode, G::Modify, nullptr, "分解(&9)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdPolylineExplode)},
        {kCmdPolylineHeight, G::Modify, nullptr, "ポリライン高さ付け(&3)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdPolylineHeight)},
        // The polyline edit tool's context menu (109): the running tool takes them.
        {kCmdVertexMove, G::None, nullptr, "頂点移動(&M)", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdVertexMove)},
        {kCmdVertexAdd, G::None, nullptr, "頂点追加(&A)", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdVertexAdd)},
        {kCmdVertexDelete, G::None, nullptr, "頂点削除(&D)", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdVertexDelete)},
        {kCmdPolylineOpen, G::None, nullptr, "開ポリライン(&O)", nullptr, TRUE, FALSE,
         DOC_CMD(kCmdPolylineOpen)},
        {kCmdPolylineClose, G::None, nullptr, "閉ポリライン(&C)", nullptr, TRUE, FALSE,
         DOC_CMD(kCmdPolylineClose)},
        {kCmdPolylineSplit, G::None, nullptr, "ポリライン分割(&P)", nullptr, FALSE, FALSE,
         DOC_CMD(kCmdPolylineSplit)},
        {kCmdHorizontalCorrect, G::Edit, nullptr, "水平補正(&H)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdHorizontalCorrect)},
        {kCmdVerticalCorrect, G::Edit, nullptr, "垂直補正(&V)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdVerticalCorrect)},
        {kCmd3PointCorrect, G::Edit, nullptr, "３点補正(&3)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmd3PointCorrect)},
        {kCmdMultiPointCorrect, G::Edit, nullptr, "多点補正(&P)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdMultiPointCorrect)},
        {kCmdCharRecog, G::Edit, nullptr, "文字認識変換(&Z)", nullptr, TRUE, FALSE,
         TOOL_CMD(kCmdCharRecog)},
        // 設定
        {kCmdToggleRealSize, G::Settings, nullptr, "実寸印刷の有効/無効", nullptr, TRUE, FALSE,
         [](CCmdContext&) { ViewFlags().m_bFitToPage = !ViewFlags().m_bFitToPage; },
         [](const CCmdContext&, CCmdState& s) { s.checked = !ViewFlags().m_bFitToPage; }},
        {kCmdUnitMm, G::Settings, "単位", "mm", nullptr, TRUE, FALSE, UNIT_CMD(0)},
        {kCmdUnitCm, G::Settings, "単位", "cm", nullptr, TRUE, FALSE, UNIT_CMD(1)},
        {kCmdUnitM, G::Settings, "単位", "m", nullptr, TRUE, FALSE, UNIT_CMD(2)},
        {kCmdUnitInch, G::Settings, "単位", "inch", nullptr, TRUE, FALSE, UNIT_CMD(3)},
        {kCmdUnitPixel, G::Settings, "単位", "pixel", nullptr, TRUE, FALSE, UNIT_CMD(4)},
        {kCmdPointMode, G::Settings, nullptr, "ﾎﾟｲﾝﾄﾓｰﾄﾞ・ｵﾝ/ｵﾌ", nullptr, TRUE, TRUE,
         [](CCmdContext&) { g_nPointMode = !g_nPointMode; },
         [](const CCmdContext&, CCmdState& s) { s.checked = g_nPointMode != 0; }},
        {kCmdPointFree, G::Settings, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "自由点", nullptr, TRUE, FALSE,
         POINT_MODE_CMD(kCmdPointFree)},
        {kCmdPointExisting, G::Settings, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "既存点", nullptr, TRUE, FALSE,
         POINT_MODE_CMD(kCmdPointExisting)},
        {kCmdPointIntersection, G::Settings, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "交点", nullptr, TRUE, FALSE,
         POINT_MODE_CMD(kCmdPointIntersection)},
        {kCmdPointOnElement, G::Settings, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "要素上点", nullptr, TRUE, FALSE,
         POINT_MODE_CMD(kCmdPointOnElement)},
        {kCmdPointModeStep, G::None, nullptr, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "Ins", FALSE, FALSE,
         POINT_MODE_CMD(kCmdPointModeStep)},
        {kCmdPointModeSettings, G::Settings, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "設定(&S)...", nullptr, FALSE, TRUE,
         SETTINGS_CMD(kCmdPointModeSettings)},
        {kCmdFramePointFree, G::None, nullptr, "自由点", nullptr, TRUE, FALSE, FRAME_POINT_CMD(0)},
        {kCmdFramePointExisting, G::None, nullptr, "既存点", nullptr, TRUE, FALSE,
         FRAME_POINT_CMD(1)},
        {kCmdFramePointIntersection, G::None, nullptr, "交点", nullptr, TRUE, FALSE,
         FRAME_POINT_CMD(2)},
        {kCmdFramePointOnElement, G::None, nullptr, "要素上点", nullptr, TRUE, FALSE,
         FRAME_POINT_CMD(3)},
        {kCmdScaleSetting, G::Settings, nullptr, "尺度の設定...", nullptr, TRUE, TRUE,
         DOC_CMD(kCmdScaleSetting)},
        {kCmdColorSettings, G::Settings, nullptr, "色の設定(&C)...", nullptr, FALSE, TRUE,
         SETTINGS_CMD(kCmdColorSettings)},
        {kCmdDefaultSettings, G::Settings, nullptr, "デフォルト値の設定(&D)...", nullptr, FALSE,
         FALSE, SETTINGS_CMD(kCmdDefaultSettings)},
        {kCmdConvertSettings, G::Settings, nullptr, "変換設定(&V)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(kCmdConvertSettings)},
        {kCmdTextConvertSettings, G::Settings, nullptr, "文字変換設定(&T)...", nullptr, FALSE,
         FALSE, SETTINGS_CMD(kCmdTextConvertSettings)},
        {kCmdFilterSize, G::Settings, nullptr, "フィルタサイズの設定(&F)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(kCmdFilterSize)},
        {kCmdShapeLineSettings, G::Settings, nullptr, "形状線設定(&L)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(kCmdShapeLineSettings)},
        {kCmdLineTypeSettings, G::Settings, nullptr, "線種の設定(&I)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(kCmdLineTypeSettings)},
        {kCmdHatchSpacing, G::Settings, nullptr, "ハッチング間隔(&H)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(kCmdHatchSpacing)},
        {kCmdWorkDirectory, G::Settings, nullptr, "作業ディレクトリ設定(&W)...", nullptr, FALSE,
         TRUE, [](CCmdContext& c) { ChooseWorkDirectory(c); }, Always},
        // ウィンドウ
        {kCmdCascade, G::Window, nullptr, "重ねて表示", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->CascadeWindows(); }, HasDoc},
        {kCmdTile, G::Window, nullptr, "並べて表示", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->TileWindows(); }, HasDoc},
        // ヘルプ
        {
            kCmdHelpContents, G::Help, nullptr, "目次(&I)", nullptr, FALSE, FALSE,
            [](CCmdContext&) {
                // No help file comes with the program: the help command says so.
                MessageBoxUtf8("ヘルプ ファイル \"Varnquis4.hlp\" が見つかりません", MB_ICONERROR);
            },
            Always},
        {kCmdAbout, G::Help, nullptr, "バージョン情報...", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->About(); }, Always},
    };
    return table;
}

#undef VIEW_CMD
#undef VIEW_KEY
#undef DOC_CMD
#undef TOOL_CMD
#undef UNIT_CMD
#undef POINT_MODE_CMD
#undef FRAME_POINT_CMD
#undef LAYER_CMD
#undef BAR_CMD
#undef RECENT_CMD
#undef SETTINGS_CMD

}  // namespace

std::string StatusPaneText(UINT pane, const CQvelDoc* doc) {
    switch (pane) {
        case kPaneMessage:
            return "ﾚﾃﾞｨ";
        case kPaneSelectMode:
            return doc && doc->m_nVectorMode ? "選択ﾓｰﾄﾞ ベクタ" : "選択ﾓｰﾄﾞ ラスタ";
        case kPaneConvertMode:
            return g_ConvertSettings.m_nMode ? "変換ﾓｰﾄﾞ MAP" : "変換ﾓｰﾄﾞ CAD";
        case kPaneUnit: {
            static const char* const kUnits[5] = {"mm", "cm", "m", "inch", "pixel"};
            const int u = g_nDisplayUnit >= 0 && g_nDisplayUnit < 5 ? g_nDisplayUnit : 0;
            return std::string("単位 ") + kUnits[u];
        }
        case kPanePointMode: {
            static const char* const kKinds[4] = {"自由点", "既存点", "交点", "要素上点"};
            std::string text = "ﾎﾟｲﾝﾄ";
            const int value = GetPointModeValue();
            const char* sep = " ";
            for (int i = 0; i < 4; ++i)
                if (value & (1 << i)) {
                    text += sep;
                    text += kKinds[i];
                    sep = "+";
                }
            if (value == 0) text += " なし";
            return text;
        }
        case kPaneScale: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "尺度 %d/%d", doc ? doc->m_nScaleNum : 1,
                          doc ? doc->m_nScaleDen : 1);
            return buf;
        }
        default:
            return {};
    }
}

void SetStatusBar(CStatusPanes* bar) { g_statusBar = bar; }
CStatusPanes* GetStatusBar() { return g_statusBar; }

UINT OnStatusPaneDoubleClick(UINT pane, const CQvelDoc* doc) {
    switch (pane) {
        case kPaneSelectMode:
            if (!doc) return 0;
            return doc->m_nVectorMode ? kCmdRasterSelectMode : kCmdVectorSelectMode;
        case kPaneConvertMode:
            g_ConvertSettings.m_nMode = !g_ConvertSettings.m_nMode;
            return 0;
        case kPaneScale:
            return kCmdScaleSetting;
        default:
            return 0;
    }
}

RECT ChildRestoreRect(int* counter, SIZE client, int d) {
    *counter += 1;
    while (*counter > 4) *counter -= 4;
    const int s = *counter;
    return RECT{(s - 1) * d, (s - 1) * d, client.cx - d * (4 - s) - 1, client.cy - d * (4 - s) - 1};
}

const std::vector<CCommand>& CommandTable() { return Table(); }

std::vector<UINT> ContextMenuCommands(UINT menuId) {
    std::vector<UINT> ids;
    switch (menuId) {
        case 103:
            ids = {kCmdVectorizeAll, 0, kCmdZoomRect, kCmdViewAll, kCmdZoomIn, kCmdZoomOut,
                   0, kCmdHorizontalCorrect, kCmdVerticalCorrect};
            break;
        case 105:
            ids = {kCmdVectorizeSelection,
                   0,
                   kCmdBasePointMove,
                   kCmdBasePointCopy,
                   kCmdMoveResize,
                   kCmdRotateFree,
                   0,
                   kCmdZoomRect,
                   kCmdViewAll,
                   kCmdZoomIn,
                   kCmdZoomOut,
                   0,
                   kCmdHorizontalCorrect,
                   kCmdVerticalCorrect};
            break;
        case 104:
            ids = {kCmdDefaultSelect, kCmdSelectCross, 0, kCmdZoomRect,        kCmdViewAll,
                   kCmdZoomIn,        kCmdZoomOut,     0, kCmdMeasureDistance, kCmdMeasureAngle};
            break;
        case 109:
            ids = {kCmdVertexMove,
                   kCmdVertexAdd,
                   kCmdVertexDelete,
                   0,
                   kCmdPolylineOpen,
                   kCmdPolylineClose,
                   0,
                   kCmdPolylineSplit};
            break;
        case 106:
            ids = {kCmdBasePointMove,
                   kCmdBasePointCopy,
                   kCmdMoveResize,
                   kCmdRotateFree,
                   kCmdMirrorHorizontalMove,
                   0,
                   kCmdZoomRect,
                   kCmdViewAll,
                   kCmdZoomIn,
                   kCmdZoomOut,
                   0,
                   kCmdMeasureDistance,
                   kCmdMeasureAngle};
            break;
        default:
            break;
    }
    std::vector<UINT> out;
    for (UINT id : ids)
        if (id == 0 || FindCommand(id)) out.push_back(id);
    return out;
}

std::vector<CMenuNode> MenuBar() {
    std::vector<CMenuNode> bar;
    auto child = [](CMenuNode& menu, const std::string& title) -> CMenuNode& {
        for (CMenuNode& n : menu.children)
            if (!n.command && n.title == title) return n;
        CMenuNode n;
        n.title = title;
        menu.children.push_back(std::move(n));
        return menu.children.back();
    };
    for (const CCommand& cmd : Table()) {
        if (cmd.group == MenuGroup::None) continue;
        const std::string title = MenuGroupTitle(cmd.group);
        auto top = std::find_if(bar.begin(), bar.end(),
                                [&](const CMenuNode& n) { return n.title == title; });
        if (top == bar.end()) {
            bar.push_back(CMenuNode{title, 0, FALSE, {}});
            top = bar.end() - 1;
        }
        CMenuNode* menu = &*top;
        if (cmd.submenu) {
            const std::string path = cmd.submenu;
            for (std::size_t from = 0;;) {
                const std::size_t to = path.find(kSubmenuSeparator, from);
                menu = &child(*menu, path.substr(from, to - from));
                if (to == std::string::npos) break;
                from = to + 1;
            }
        }
        // A separator never opens a menu.
        menu->children.push_back(
            CMenuNode{"", cmd.id, cmd.separatorBefore && !menu->children.empty(), {}});
    }
    return bar;
}

const CCommand* FindCommand(UINT id) {
    const auto& t = Table();
    auto it = std::find_if(t.begin(), t.end(), [id](const CCommand& c) { return c.id == id; });
    return it == t.end() ? nullptr : &*it;
}

std::string CommandText(const CCommand& cmd) {
    // The row's text carries the access key the menus answer; the string table's short
    // name is the button's tip and names only a row without a text of its own.
    if (cmd.text && *cmd.text) return cmd.text;
    return CommandShortName(cmd.id);
}

std::string CommandShortName(UINT id) {
    const std::string_view s = LoadStringId(id);
    const auto nl = s.find('\n');
    if (nl != std::string_view::npos && nl + 1 < s.size()) return std::string(s.substr(nl + 1));
    // An entry without a newline may be only the status prompt: the row names the command.
    const CCommand* cmd = FindCommand(id);
    if (!cmd || !cmd->text || !*cmd->text) return std::string(s.substr(0, nl));
    std::string text = cmd->text;
    // The menu text read as a name: without its access key "(&N)", a lone "&" or the dots
    // that announce a dialog.
    const auto key = text.find("(&");
    if (key != std::string::npos && text.find(')', key) != std::string::npos)
        text.erase(key, text.find(')', key) - key + 1);
    std::erase(text, '&');
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string CommandPrompt(UINT id) {
    const std::string_view s = LoadStringId(id);
    return std::string(s.substr(0, s.find('\n')));
}

BOOL StatusPaneInForce(UINT pane) { return pane != kPanePointMode || g_nPointMode != 0; }

const char* MenuGroupTitle(MenuGroup group) {
    switch (group) {
        case MenuGroup::File:
            return "ファイル(&F)";
        case MenuGroup::Edit:
            return "編集(&E)";
        case MenuGroup::View:
            return "表示(&V)";
        case MenuGroup::Raster:
            return "ラスタ(&R)";
        case MenuGroup::Vector:
            return "ベクタ(&C)";
        case MenuGroup::Draw:
            return "描画(&D)";
        case MenuGroup::Modify:
            return "変形(&H)";
        case MenuGroup::Settings:
            return "設定(&O)";
        case MenuGroup::Window:
            return "ウィンドウ(&W)";
        case MenuGroup::Help:
            return "ヘルプ(&H)";
        default:
            return "";
    }
}

CCmdState UpdateCommand(UINT id, const CCmdContext& ctx) {
    CCmdState s;
    const CCommand* cmd = FindCommand(id);
    if (!cmd) {
        s.enabled = FALSE;
        return s;
    }
    if (cmd->update) cmd->update(ctx, s);
    return s;
}

int RunHostDialog(const CCmdContext& ctx, CDialogModel& model) {
    CDialogService* dialogs = ctx.host ? ctx.host->Dialogs() : nullptr;
    return dialogs ? dialogs->Run(model) : IDCANCEL;
}

BOOL RunCommand(UINT id, CCmdContext& ctx) {
    const CCommand* cmd = FindCommand(id);
    if (!cmd || !UpdateCommand(id, ctx).enabled) return FALSE;
    cmd->run(ctx);
    return TRUE;
}
