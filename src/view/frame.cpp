#include "view/frame.h"

#include <algorithm>
#include <cstdio>

#include "dialogs/editdlg.h"
#include "dialogs/layerdlg.h"
#include "dialogs/settingsdlg.h"
#include "document/appcore.h"
#include "document/backup.h"
#include "document/document.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "view/scan.h"
#include "view/toolbarcustom.h"
#include "view/view.h"

namespace {

CStatusPanes* g_statusBar = nullptr;

constexpr UINT kCmdVectorSelect = 33486, kCmdRasterSelect = 33487, kCmdScaleSetting = 33813;

// ---- handlers ---------------------------------------------------------------------------------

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
        [](const CCmdContext& c, CCmdState& s) { ViewUpdate(c, id, s); }
// A command of the document with its update rule.
#define DOC_CMD(id)                                                        \
    [](CCmdContext& c) {                                                   \
        DocCommand(c, id);                                                 \
        if (c.host) c.host->RefreshFrame();                                \
    },                                                                     \
        [](const CCmdContext& c, CCmdState& s) {                           \
            s.enabled = c.doc && c.doc->UpdateEditCommand(id, &s.checked); \
        }
#define VIEW_KEY(id) [](CCmdContext& c) { ViewCommand(c, id); }, HasDoc
// A tool command: the document offers it and its update request to its command manager
// first, which starts the tool and checks the item while that tool runs.
#define TOOL_CMD(id)                                                                    \
    [](CCmdContext& c) { DocCommand(c, id); }, [](const CCmdContext& c, CCmdState& s) { \
        s.enabled = c.doc && c.doc->UpdateEditCommand(id, &s.checked);                  \
    }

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
#define SETTINGS_CMD(id)                                                                      \
    [](CCmdContext& c) {                                                                      \
        RunSettingsDialog(id, c.doc, [&c](CDialogModel& m) { return c.host->RunDialog(m); }); \
        c.host->RefreshFrame();                                                               \
    },                                                                                        \
        Always
// Shows or hides a bar of the main window, checked while it shows.
#define BAR_CMD(bar)                                \
    [](CCmdContext& c) { c.host->ToggleBar(bar); }, \
        [](const CCmdContext& c, CCmdState& s) { s.checked = c.host->IsBarVisible(bar); }
// The point mode of the menu, with or without a document.
#define POINT_MODE_CMD(id)                         \
    [](CCmdContext&) { RunPointModeCommand(id); }, \
        [](const CCmdContext&, CCmdState& s) { s.checked = IsPointModeChecked(id); }
// A layer command: its dialog, then the document's layers change.
#define LAYER_CMD(id)                                                              \
    [](CCmdContext& c) {                                                           \
        RunLayerCommand(                                                           \
            id, c.doc, [&c](CDialogModel& m) { return c.host->RunDialog(m); },     \
            [&c](CLayerSettingsModel& m) { return c.host->RunLayerSettings(m); }); \
        c.host->RefreshFrame();                                                    \
    },                                                                             \
        [](const CCmdContext& c, CCmdState& s) { s.enabled = CanRunLayerCommand(id, c.doc); }

const std::vector<CCommand>& Table() {
    using G = MenuGroup;
    static const std::vector<CCommand> table = {
        // ファイル
        {57600, G::File, nullptr, "新規作成(&N)...", "Ctrl+N", FALSE, FALSE,
         [](CCmdContext& c) { c.host->FileNew(); }, Always},
        {57601, G::File, nullptr, "開く...", "Ctrl+O", FALSE, FALSE,
         [](CCmdContext& c) { c.host->FileOpen(); }, Always},
        {57602, G::File, nullptr, "閉じる(&C)", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->FileClose(); }, HasDoc},
        {33301, G::File, nullptr, "全て閉じる(&T)", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->CloseAll(); }, HasDoc},
        {57603, G::File, nullptr, "保存", "Ctrl+S", FALSE, TRUE,
         [](CCmdContext& c) {
             if (c.doc) c.doc->OnFileSave();
             c.host->RefreshFrame();
         },
         HasDoc},
        {57604, G::File, nullptr, "名前をつけて保存...", nullptr, FALSE, FALSE,
         [](CCmdContext& c) {
             if (c.doc) c.doc->OnFileSaveAs();
             c.host->RefreshFrame();
         },
         HasDoc},
        {kCmdNewScan, G::File, nullptr, "新規スキャン...", nullptr, FALSE, TRUE, OnNewScan,
         [](const CCmdContext&, CCmdState& s) { s.enabled = CanScan(); }},
        {kCmdSelectScanner, G::File, nullptr, "スキャナ指定...", nullptr, FALSE, FALSE,
         OnSelectScanner, [](const CCmdContext&, CCmdState& s) { s.enabled = CanScan(); }},
        {57607, G::File, nullptr, "印刷...", "Ctrl+P", FALSE, TRUE,
         [](CCmdContext& c) { c.host->Print(FALSE); }, HasDoc},
        {57609, G::File, nullptr, "印刷プレビュー", nullptr, FALSE, FALSE,
         [](CCmdContext& c) {
             g_bPrintPreview = TRUE;
             c.host->Print(TRUE);
         },
         HasDoc},
        {57606, G::File, nullptr, "プリンタの設定...", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->PrintSetup(); }, Always},
        {kCmdPageSetup, G::File, nullptr, "ページ設定(&U)...", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->PageSetup(); }, Always},
        {kCmdBackupSave, G::File, "一時保存(&B)", "保存(&S)", nullptr, FALSE, TRUE,
         [](CCmdContext& c) { c.host->BackupSave(); },
         [](const CCmdContext& c, CCmdState& s) { s.enabled = c.host && c.host->CanBackupSave(); }},
        {kCmdBackupRestore, G::File, "一時保存(&B)", "復帰(&L)", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->BackupRestore(); },
         [](const CCmdContext&, CCmdState& s) { s.enabled = CanBackupRestore(); }},
        RECENT_CMD(0),
        RECENT_CMD(1),
        RECENT_CMD(2),
        RECENT_CMD(3),
        RECENT_CMD(4),
        RECENT_CMD(5),
        RECENT_CMD(6),
        RECENT_CMD(7),
        {57665, G::File, nullptr, "アプリケーションの終了", nullptr, FALSE, TRUE,
         [](CCmdContext& c) { c.host->Exit(); }, Always},
        // 編集
        {57643, G::Edit, nullptr, "元に戻す", "Ctrl+Z", FALSE, FALSE,
         [](CCmdContext& c) {
             DocCommand(c, 57643);
             c.host->RefreshFrame();
         },
         [](const CCmdContext& c, CCmdState& s) { s.enabled = c.doc && c.doc->CanEditUndo(); }},
        {57644, G::Edit, nullptr, "やり直し", "Ctrl+Y", FALSE, FALSE,
         [](CCmdContext& c) {
             DocCommand(c, 57644);
             c.host->RefreshFrame();
         },
         [](const CCmdContext& c, CCmdState& s) { s.enabled = c.doc && c.doc->CanEditRedo(); }},
        {57635, G::Edit, nullptr, "切り取り", "Ctrl+X", FALSE, TRUE, DOC_CMD(57635)},
        {57634, G::Edit, nullptr, "コピー", "Ctrl+C", FALSE, FALSE, DOC_CMD(57634)},
        {57637, G::Edit, nullptr, "貼り付け", "Ctrl+V", FALSE, FALSE, DOC_CMD(57637)},
        {33351, G::Edit, nullptr, "削除", "Del", FALSE, FALSE, DOC_CMD(33351)},
        {33481, G::Edit, nullptr, "全選択", "Ctrl+A", FALSE, TRUE, DOC_CMD(33481)},
        {33483, G::Edit, nullptr, "全解除", nullptr, FALSE, FALSE, DOC_CMD(33483)},
        {33484, G::Edit, nullptr, "追加選択モード", nullptr, TRUE, FALSE, DOC_CMD(33484)},
        {33485, G::Edit, nullptr, "除去選択モード", nullptr, TRUE, FALSE, DOC_CMD(33485)},
        {33489, G::Edit, nullptr, "選択して切り取り", nullptr, TRUE, TRUE, DOC_CMD(33489)},
        {33490, G::Edit, nullptr, "選択時ベクタ化", nullptr, TRUE, FALSE, DOC_CMD(33490)},
        {33488, G::Edit, nullptr, "フィルタ選択モード", nullptr, TRUE, FALSE, DOC_CMD(33488)},
        {33847, G::Edit, nullptr, "再表示", "Ctrl+R", FALSE, TRUE, DOC_CMD(33847)},
        {33482, G::None, nullptr, "", "Esc", FALSE, FALSE, DOC_CMD(33482)},
        // The selection toolbar's filter button opens the filter-size dialog.
        {33491, G::None, nullptr, "フィルタ設定", nullptr, FALSE, FALSE, DOC_CMD(33491)},
        // 表示
        {33851, G::View, nullptr, "全表示", "Ctrl+W;Home", FALSE, FALSE, VIEW_CMD(33851)},
        {33852, G::View, nullptr, "拡大表示", "PgUp", FALSE, FALSE, VIEW_CMD(33852)},
        {33853, G::View, nullptr, "縮小表示", "PgDown", FALSE, FALSE, VIEW_CMD(33853)},
        {33854, G::View, nullptr, "部分拡大(&R)", nullptr, TRUE, FALSE, TOOL_CMD(33854)},
        {33838, G::View, nullptr, "ガイドラインの表示/非表示", nullptr, TRUE, TRUE,
         VIEW_CMD(33838)},
        {59392, G::View, nullptr, "編集ﾂｰﾙ ﾊﾞｰ(&T)", nullptr, TRUE, TRUE, BAR_CMD(140)},
        {33833, G::View, nullptr, "表示ﾂｰﾙﾊﾞｰ(&M)", nullptr, TRUE, FALSE, BAR_CMD(141)},
        {33830, G::View, nullptr, "ｲﾒｰｼﾞ編集ﾂｰﾙﾊﾞｰ(&I)", nullptr, TRUE, FALSE, BAR_CMD(142)},
        {33835, G::View, nullptr, "線種ﾂｰﾙﾊﾞｰ(&L)", nullptr, TRUE, FALSE, BAR_CMD(143)},
        {33843, G::View, nullptr, "ﾚｲﾔﾂｰﾙﾊﾞｰ(&Y)", nullptr, TRUE, FALSE, BAR_CMD(144)},
        {33831, G::View, nullptr, "選択ﾂｰﾙﾊﾞｰ(&S)", nullptr, TRUE, FALSE, BAR_CMD(145)},
        {33839, G::View, nullptr, "計測ﾂｰﾙﾊﾞｰ(&C)", nullptr, TRUE, FALSE, BAR_CMD(146)},
        {33840, G::View, nullptr, "変換ﾂｰﾙ ﾊﾞｰ(&V)", nullptr, TRUE, FALSE, BAR_CMD(147)},
        {33832, G::View, nullptr, "変形ﾂｰﾙ ﾊﾞｰ(&F)", nullptr, TRUE, FALSE, BAR_CMD(148)},
        {33836, G::View, nullptr, "回転・ｺﾋﾟｰﾂｰﾙﾊﾞｰ(&N)", nullptr, TRUE, FALSE, BAR_CMD(149)},
        {33834, G::View, nullptr, "描画ﾂｰﾙﾊﾞｰ(&D)", nullptr, TRUE, FALSE, BAR_CMD(150)},
        {33842, G::View, nullptr, "ｺﾏﾝﾄﾞﾊﾞｰ(&C)", nullptr, TRUE, FALSE, BAR_CMD(308)},
        {33885, G::View, nullptr, "テスト用", nullptr, TRUE, TRUE, DOC_CMD(33885)},
        {kCmdCustomizeToolbars, G::View, nullptr, "ﾂｰﾙﾊﾞｰのｶｽﾀﾏｲｽﾞ(&Z)...", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->CustomizeToolbars(); }, Always},
        {59393, G::View, nullptr, "ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示", nullptr, TRUE, TRUE,
         [](CCmdContext& c) { c.host->ToggleStatusBar(); },
         [](const CCmdContext& c, CCmdState& s) { s.checked = c.host->IsStatusBarVisible(); }},
        // Keys of the view without a menu item.
        {33010, G::None, nullptr, "", "Up", FALSE, FALSE, VIEW_KEY(33010)},
        {33011, G::None, nullptr, "", "Down", FALSE, FALSE, VIEW_KEY(33011)},
        {33012, G::None, nullptr, "", "Left", FALSE, FALSE, VIEW_KEY(33012)},
        {33013, G::None, nullptr, "", "Right", FALSE, FALSE, VIEW_KEY(33013)},
        {33020, G::None, nullptr, "", "Ctrl+Up", FALSE, FALSE, VIEW_KEY(33020)},
        {33021, G::None, nullptr, "", "Ctrl+Down", FALSE, FALSE, VIEW_KEY(33021)},
        {33022, G::None, nullptr, "", "Ctrl+Left", FALSE, FALSE, VIEW_KEY(33022)},
        {33023, G::None, nullptr, "", "Ctrl+Right", FALSE, FALSE, VIEW_KEY(33023)},
        {33024, G::None, nullptr, "", "Return", FALSE, FALSE, VIEW_KEY(33024)},
        {34003, G::None, nullptr, "", "Alt+Space", FALSE, FALSE, VIEW_KEY(34003)},
        // ラスタ
        {33378, G::Raster, "回転・反転", "左90度回転", nullptr, FALSE, FALSE, DOC_CMD(33378)},
        {33379, G::Raster, "回転・反転", "右90度回転", nullptr, FALSE, FALSE, DOC_CMD(33379)},
        {33380, G::Raster, "回転・反転", "上下反転", nullptr, FALSE, FALSE, DOC_CMD(33380)},
        {33381, G::Raster, "回転・反転", "左右反転", nullptr, FALSE, FALSE, DOC_CMD(33381)},
        {33382, G::Raster, "回転・反転", "要素内・上下反転", nullptr, FALSE, FALSE, DOC_CMD(33382)},
        {33383, G::Raster, "回転・反転", "要素内・左右反転", nullptr, FALSE, FALSE, DOC_CMD(33383)},
        {33421, G::Raster, "全ラスタ回転", "90°回転", nullptr, FALSE, FALSE, DOC_CMD(33421)},
        {33424, G::Raster, "全ラスタ回転", "180°回転", nullptr, FALSE, FALSE, DOC_CMD(33424)},
        {33423, G::Raster, "全ラスタ回転", "270°回転", nullptr, FALSE, FALSE, DOC_CMD(33423)},
        {33764, G::Raster, nullptr, "白黒反転", nullptr, FALSE, FALSE, DOC_CMD(33764)},
        {33762, G::Raster, nullptr, "スムージング", nullptr, FALSE, FALSE, DOC_CMD(33762)},
        {33387, G::Raster, nullptr, "エッジ編集", nullptr, FALSE, FALSE, DOC_CMD(33387)},
        {33734, G::Raster, "選択範囲", "スケーリング", nullptr, FALSE, TRUE, DOC_CMD(33734)},
        {33883, G::Raster, "選択範囲", "ラスタと選択の入れ替え", nullptr, FALSE, FALSE,
         DOC_CMD(33883)},
        {33884, G::Raster, "選択範囲", "前回の選択を再選択", nullptr, FALSE, FALSE, DOC_CMD(33884)},
        {33350, G::Raster, "選択範囲", "選択の確定", nullptr, FALSE, FALSE, DOC_CMD(33350)},
        // 編集: selection and the tools on the selection.
        {33451, G::Edit, "選択(&S)", "オブジェクト選択(&O)", nullptr, TRUE, FALSE, TOOL_CMD(33451)},
        {33453, G::Edit, "選択(&S)", "クロス選択(&C)", nullptr, TRUE, FALSE, TOOL_CMD(33453)},
        {33458, G::Edit, "選択(&S)", "矩形内選択(&R)", nullptr, TRUE, FALSE, TOOL_CMD(33458)},
        {33454, G::Edit, "選択(&S)", "直線選択(&L)", nullptr, TRUE, FALSE, TOOL_CMD(33454)},
        {33455, G::Edit, "選択(&S)", "円弧選択(&A)", nullptr, TRUE, FALSE, TOOL_CMD(33455)},
        {33456, G::Edit, "選択(&S)", "円選択(&I)", nullptr, TRUE, FALSE, TOOL_CMD(33456)},
        {33460, G::Edit, "選択(&S)", "多辺形内領域選択(&P)", nullptr, TRUE, FALSE, TOOL_CMD(33460)},
        {33457, G::None, nullptr, "オブジェクト選択", nullptr, TRUE, FALSE, TOOL_CMD(33457)},
        {33359, G::Edit, "コピー(&C)", "基点コピー(&R)", nullptr, TRUE, FALSE, TOOL_CMD(33359)},
        {33352, G::Edit, "コピー(&C)", "２点拡縮コピー(&2)", nullptr, TRUE, FALSE, TOOL_CMD(33352)},
        {33358, G::Edit, "コピー(&C)", "２点基準合せ(&E)", nullptr, TRUE, FALSE, TOOL_CMD(33358)},
        {33353, G::Edit, "コピー(&C)", "倍率拡縮コピー(&T)", nullptr, TRUE, FALSE, TOOL_CMD(33353)},
        {33354, G::Edit, "コピー(&C)", "水平対称コピー(&H)", nullptr, TRUE, FALSE, TOOL_CMD(33354)},
        {33355, G::Edit, "コピー(&C)", "垂直対称コピー(&V)", nullptr, TRUE, FALSE, TOOL_CMD(33355)},
        {33356, G::Edit, "コピー(&C)", "２点対称コピー(&M)", nullptr, TRUE, FALSE, TOOL_CMD(33356)},
        {33369, G::Edit, "移動(&M)", "基点移動(&R)", nullptr, TRUE, FALSE, TOOL_CMD(33369)},
        {33363, G::Edit, "移動(&M)", "２点拡縮移動(&2)", nullptr, TRUE, FALSE, TOOL_CMD(33363)},
        {33368, G::Edit, "移動(&M)", "２点基準合せ(&E)", nullptr, TRUE, FALSE, TOOL_CMD(33368)},
        {33364, G::Edit, "移動(&M)", "倍率拡縮移動(&T)", nullptr, TRUE, FALSE, TOOL_CMD(33364)},
        {33365, G::Edit, "移動(&M)", "水平対称移動(&H)", nullptr, TRUE, FALSE, TOOL_CMD(33365)},
        {33366, G::Edit, "移動(&M)", "垂直対称移動(&V)", nullptr, TRUE, FALSE, TOOL_CMD(33366)},
        {33367, G::Edit, "移動(&M)", "２点対称移動(&M)", nullptr, TRUE, FALSE, TOOL_CMD(33367)},
        {33357, G::Edit, "コピー(&C)", "配列コピー(&A)...", nullptr, FALSE, FALSE, TOOL_CMD(33357)},
        {33740, G::Edit, nullptr, "全サイズ変更...", nullptr, FALSE, TRUE, DOC_CMD(33740)},
        {33785, G::Edit, "レイヤ(&L)", "レイヤイメージ(&I)...", nullptr, FALSE, FALSE,
         LAYER_CMD(33785)},
        {33782, G::Edit, "レイヤ(&L)", "レイヤ追加(&A)...", nullptr, FALSE, FALSE,
         LAYER_CMD(33782)},
        {33780, G::Edit, "レイヤ(&L)", "レイヤ削除(&D)...", nullptr, FALSE, FALSE,
         LAYER_CMD(33780)},
        {33781, G::Edit, "レイヤ(&L)", "アクティブレイヤ設定(&S)...", nullptr, FALSE, TRUE,
         LAYER_CMD(33781)},
        {33783, G::Edit, "レイヤ(&L)", "レイヤ移動(&M)...", nullptr, FALSE, FALSE,
         LAYER_CMD(33783)},
        {33784, G::Edit, "レイヤ(&L)", "レイヤコピー(&C)...", nullptr, FALSE, FALSE,
         LAYER_CMD(33784)},
        {33376, G::Edit, nullptr, "自由回転", nullptr, TRUE, TRUE, TOOL_CMD(33376)},
        {33377, G::Edit, nullptr, "固定回転", nullptr, TRUE, FALSE, TOOL_CMD(33377)},
        {33389, G::Edit, nullptr, "移動とサイズ変更", nullptr, TRUE, FALSE, TOOL_CMD(33389)},
        {33360, G::Edit, nullptr, "クリップボードへコピー(&B)", nullptr, TRUE, FALSE,
         TOOL_CMD(33360)},
        {33388, G::Edit, nullptr, "消去(&E)", nullptr, TRUE, FALSE, TOOL_CMD(33388)},
        // ベクタ
        {33733, G::Vector, nullptr, "全ラスタのベクタ化", nullptr, FALSE, FALSE,
         [](CCmdContext& c) {
             DocCommand(c, 33733);
             c.host->RefreshFrame();
         },
         [](const CCmdContext& c, CCmdState& s) { s.enabled = c.doc && c.doc->CanVectorizeAll(); }},
        {33732, G::Vector, nullptr, "ベクタ化－図形", nullptr, FALSE, FALSE,
         [](CCmdContext& c) {
             DocCommand(c, 33732);
             c.host->RefreshFrame();
         },
         [](const CCmdContext& c, CCmdState& s) {
             s.enabled = c.doc && c.doc->HasSelection(c.doc->m_nActiveLayer, TRUE);
         }},
        {33753, G::Vector, nullptr, "ベクタ化－文字列", nullptr, FALSE, FALSE, DOC_CMD(33753)},
        {33742, G::Vector, nullptr, "線種の変更...", nullptr, FALSE, TRUE, DOC_CMD(33742)},
        {33386, G::Vector, nullptr, "ラスタ化", nullptr, FALSE, TRUE, DOC_CMD(33386)},
        {33384, G::Vector, nullptr, "グループ", nullptr, FALSE, TRUE, DOC_CMD(33384)},
        {33385, G::Vector, nullptr, "グループ解除", nullptr, FALSE, FALSE, DOC_CMD(33385)},
        {33390, G::Vector, nullptr, "オブジェクトパネル(&O)...", nullptr, FALSE, TRUE,
         DOC_CMD(33390)},
        {33700, G::Vector, "計測(&C)", "２点間距離(&L)", nullptr, TRUE, TRUE, TOOL_CMD(33700)},
        {33701, G::Vector, "計測(&C)", "３点角度(&A)", nullptr, TRUE, FALSE, TOOL_CMD(33701)},
        {33765, G::Edit, nullptr, "方眼補正", nullptr, TRUE, TRUE, DOC_CMD(33765)},
        // 設定
        {33812, G::Settings, nullptr, "実寸印刷の有効/無効", nullptr, TRUE, FALSE,
         [](CCmdContext&) { g_bFitToPage = !g_bFitToPage; },
         [](const CCmdContext&, CCmdState& s) { s.checked = !g_bFitToPage; }},
        {33030, G::Settings, "単位", "mm", nullptr, TRUE, FALSE, UNIT_CMD(0)},
        {33031, G::Settings, "単位", "cm", nullptr, TRUE, FALSE, UNIT_CMD(1)},
        {33032, G::Settings, "単位", "m", nullptr, TRUE, FALSE, UNIT_CMD(2)},
        {33033, G::Settings, "単位", "inch", nullptr, TRUE, FALSE, UNIT_CMD(3)},
        {33034, G::Settings, "単位", "pixel", nullptr, TRUE, FALSE, UNIT_CMD(4)},
        {33800, G::Settings, nullptr, "ﾎﾟｲﾝﾄﾓｰﾄﾞ・ｵﾝ/ｵﾌ", nullptr, TRUE, TRUE,
         [](CCmdContext&) { g_nPointMode = !g_nPointMode; },
         [](const CCmdContext&, CCmdState& s) { s.checked = g_nPointMode != 0; }},
        {33790, G::Settings, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "自由点", nullptr, TRUE, FALSE, POINT_MODE_CMD(33790)},
        {33791, G::Settings, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "既存点", nullptr, TRUE, FALSE, POINT_MODE_CMD(33791)},
        {33792, G::Settings, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "交点", nullptr, TRUE, FALSE, POINT_MODE_CMD(33792)},
        {33793, G::Settings, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "要素上点", nullptr, TRUE, FALSE, POINT_MODE_CMD(33793)},
        {33795, G::None, nullptr, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "Ins", FALSE, FALSE, POINT_MODE_CMD(33795)},
        {33805, G::Settings, "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "設定(&S)...", nullptr, FALSE, TRUE, SETTINGS_CMD(33805)},
        {33813, G::Settings, nullptr, "尺度の設定...", nullptr, TRUE, TRUE, DOC_CMD(33813)},
        {33806, G::Settings, nullptr, "色の設定(&C)...", nullptr, FALSE, TRUE, SETTINGS_CMD(33806)},
        {33807, G::Settings, nullptr, "デフォルト値の設定(&D)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(33807)},
        {33810, G::Settings, nullptr, "変換設定(&V)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(33810)},
        {33811, G::Settings, nullptr, "文字変換設定(&T)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(33811)},
        {33492, G::Settings, nullptr, "フィルタサイズの設定(&F)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(33492)},
        {33809, G::Settings, nullptr, "形状線設定(&L)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(33809)},
        {33808, G::Settings, nullptr, "線種の設定(&I)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(33808)},
        {34011, G::Settings, nullptr, "ハッチング間隔(&H)...", nullptr, FALSE, FALSE,
         SETTINGS_CMD(34011)},
        // ウィンドウ
        {57650, G::Window, nullptr, "重ねて表示", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->CascadeWindows(); }, HasDoc},
        {57651, G::Window, nullptr, "並べて表示", nullptr, FALSE, FALSE,
         [](CCmdContext& c) { c.host->TileWindows(); }, HasDoc},
        // ヘルプ
        {
            kCmdHelpContents, G::Help, nullptr, "目次(&I)", nullptr, FALSE, FALSE,
            [](CCmdContext&) {
                // No help file comes with the program: the help command says so.
                MessageBoxUtf8("ヘルプ ファイル \"Varnquis4.hlp\" が見つかりません", MB_ICONERROR);
            },
            Always},
        {57664, G::Help, nullptr, "バージョン情報...", nullptr, FALSE, FALSE,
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
            return doc->m_nVectorMode ? kCmdRasterSelect : kCmdVectorSelect;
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
            ids = {33733, 0, 33854, 33851, 33852, 33853};
            break;
        case 105:
            ids = {33732, 0, 33369, 33359, 33389, 33376, 0, 33854, 33851, 33852, 33853};
            break;
        case 104:
            ids = {33451, 33453, 0, 33854, 33851, 33852, 33853, 0, 33700, 33701};
            break;
        case 106:
            ids = {33369, 33359, 33389, 33376, 33365, 0,    33854,
                   33851, 33852, 33853, 0,     33700, 33701};
            break;
        default:
            break;
    }
    std::vector<UINT> out;
    for (UINT id : ids)
        if (id == 0 || FindCommand(id)) out.push_back(id);
    return out;
}

const CCommand* FindCommand(UINT id) {
    const auto& t = Table();
    auto it = std::find_if(t.begin(), t.end(), [id](const CCommand& c) { return c.id == id; });
    return it == t.end() ? nullptr : &*it;
}

std::string CommandText(const CCommand& cmd) {
    const std::string_view s = LoadStringId(cmd.id);
    if (s.empty()) return cmd.text ? cmd.text : "";
    const auto nl = s.find('\n');
    // An entry without a menu part holds only the status prompt: the item keeps its name.
    if (nl == std::string_view::npos && cmd.text && *cmd.text) return cmd.text;
    return std::string(nl == std::string_view::npos ? s : s.substr(nl + 1));
}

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

BOOL RunCommand(UINT id, CCmdContext& ctx) {
    const CCommand* cmd = FindCommand(id);
    if (!cmd || !UpdateCommand(id, ctx).enabled) return FALSE;
    cmd->run(ctx);
    return TRUE;
}
