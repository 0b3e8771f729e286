// The status panes and the command table, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "document/appcore.h"
#include "document/backup.h"
#include "document/document.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "view/frame.h"
#include "view/view.h"

namespace {

class FakeHost : public CFrameHost {
public:
    std::vector<std::string> log;
    BOOL statusBar = TRUE;
    BOOL content = FALSE;
    void FileNew() override { log.push_back("new"); }
    void FileOpen() override { log.push_back("open"); }
    void OpenRecentFile(int index) override { log.push_back("recent" + std::to_string(index)); }
    void PageSetup() override { log.push_back("page"); }
    void BackupSave() override { log.push_back("backup"); }
    void BackupRestore() override { log.push_back("restore"); }
    BOOL CanBackupSave() override { return content; }
    void FileClose() override { log.push_back("close"); }
    void CloseAll() override { log.push_back("closeall"); }
    void Print(BOOL preview) override { log.push_back(preview ? "preview" : "print"); }
    void PrintSetup() override {}
    void Exit() override { log.push_back("exit"); }
    void CascadeWindows() override {}
    void TileWindows() override {}
    void About() override {}
    BOOL IsStatusBarVisible() const override { return statusBar; }
    void ToggleStatusBar() override { statusBar = !statusBar; }
    void RefreshFrame() override { log.push_back("refresh"); }
};

class FrameTest : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    // The main window's switches, fresh for each test.
    CViewFlagsScope frameFlags;
};

TEST_F(FrameTest, StatusPanesShowModesUnitsAndScale) {
    CQvelDoc doc;
    doc.m_nScaleNum = 1;
    doc.m_nScaleDen = 500;
    struct Case {
        int vectorMode, mapMode, unit;
        const char *select, *convert, *unitText;
    };
    const Case cases[] = {
        {0, 0, 0, "選択ﾓｰﾄﾞ ラスタ", "変換ﾓｰﾄﾞ CAD", "単位 mm"},
        {1, 1, 1, "選択ﾓｰﾄﾞ ベクタ", "変換ﾓｰﾄﾞ MAP", "単位 cm"},
        {0, 1, 2, "選択ﾓｰﾄﾞ ラスタ", "変換ﾓｰﾄﾞ MAP", "単位 m"},
        {1, 0, 3, "選択ﾓｰﾄﾞ ベクタ", "変換ﾓｰﾄﾞ CAD", "単位 inch"},
        {0, 0, 4, "選択ﾓｰﾄﾞ ラスタ", "変換ﾓｰﾄﾞ CAD", "単位 pixel"},
        {0, 0, 5, "選択ﾓｰﾄﾞ ラスタ", "変換ﾓｰﾄﾞ CAD", "単位 mm"},
        {0, 0, -1, "選択ﾓｰﾄﾞ ラスタ", "変換ﾓｰﾄﾞ CAD", "単位 mm"},
    };
    CAppSettings settings = DefaultAppSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        doc.m_nVectorMode = c.vectorMode;
        settings.m_ConvertSettings.m_nMode = c.mapMode;
        settings.m_nDisplayUnit = c.unit;
        EXPECT_EQ(StatusPaneText(kPaneSelectMode, &doc, settings), c.select);
        EXPECT_EQ(StatusPaneText(kPaneConvertMode, &doc, settings), c.convert);
        EXPECT_EQ(StatusPaneText(kPaneUnit, &doc, settings), c.unitText);
    }
    EXPECT_EQ(StatusPaneText(kPaneScale, &doc, settings), "尺度 1/500");
    EXPECT_EQ(StatusPaneText(kPaneScale, nullptr, settings), "尺度 1/1");
    EXPECT_EQ(StatusPaneText(kPaneSelectMode, nullptr, settings), "選択ﾓｰﾄﾞ ラスタ");
    EXPECT_EQ(StatusPaneText(kPaneMessage, nullptr, settings), "ﾚﾃﾞｨ");
}

// The point-mode pane names the kinds a picked point snaps to; the frame's kCmdFramePointFree-kCmdFramePointOnElement
// set one kind alone and tick it, whatever the kinds were; Insert steps the kind on.
TEST_F(FrameTest, PointModePaneAndTheFramesPointKinds) {
    FakeHost host;
    CCmdContext none{&host, nullptr, nullptr};
    // The commands change the frame host's settings, which the panes show.
    const CAppSettings& settings = host.Settings();
    // The stored kinds at start: free, end and intersection points, and vertices. The point
    // mode starts off, so they are not in force until it is switched on.
    EXPECT_EQ(StatusPaneText(kPanePointMode, nullptr, settings), "ﾎﾟｲﾝﾄ 自由点+既存点+交点");
    EXPECT_FALSE(StatusPaneInForce(kPanePointMode, settings));
    EXPECT_TRUE(StatusPaneInForce(kPaneUnit, settings));
    ASSERT_TRUE(RunCommand(kCmdPointMode, none));
    EXPECT_TRUE(StatusPaneInForce(kPanePointMode, settings));
    const struct {
        int value;
        const char* text;
    } shown[] = {{1, "ﾎﾟｲﾝﾄ 自由点"},
                 {4 | 8, "ﾎﾟｲﾝﾄ 交点+要素上点"},
                 {1 | 2 | 4 | 8, "ﾎﾟｲﾝﾄ 自由点+既存点+交点+要素上点"},
                 {0, "ﾎﾟｲﾝﾄ なし"}};
    for (const auto& c : shown) {
        SetPointModeValue(host.Settings(), c.value);
        EXPECT_EQ(StatusPaneText(kPanePointMode, nullptr, settings), c.text);
    }
    SetPointModeValue(host.Settings(), 4 | 8);
    const UINT ids[4] = {kCmdFramePointFree, kCmdFramePointExisting, kCmdFramePointIntersection,
                         kCmdFramePointOnElement};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(ids[k]);
        host.log.clear();
        EXPECT_TRUE(UpdateCommand(ids[k], none).enabled);
        ASSERT_TRUE(RunCommand(ids[k], none));
        EXPECT_EQ(GetPointModeValue(settings), 1 << k);
        EXPECT_EQ(host.log, std::vector<std::string>{"refresh"});
        for (int j = 0; j < 4; ++j) EXPECT_EQ(UpdateCommand(ids[j], none).checked, j == k);
        // The document's menu kinds show the same value.
        EXPECT_TRUE(UpdateCommand(kCmdPointFree + k, none).checked);
    }
    // Insert from the last kind wraps to the existing point, and the pane follows.
    ASSERT_TRUE(RunCommand(kCmdPointModeStep, none));
    EXPECT_EQ(StatusPaneText(kPanePointMode, nullptr, settings), "ﾎﾟｲﾝﾄ 既存点");
    EXPECT_TRUE(UpdateCommand(kCmdFramePointExisting, none).checked);
}

TEST_F(FrameTest, DoubleClicksOnPanesSwitchModes) {
    CQvelDoc doc;
    CAppSettings settings = DefaultAppSettings();
    doc.m_nVectorMode = 1;
    EXPECT_EQ(OnStatusPaneDoubleClick(kPaneSelectMode, &doc, settings), 33487u);
    doc.m_nVectorMode = 0;
    EXPECT_EQ(OnStatusPaneDoubleClick(kPaneSelectMode, &doc, settings), 33486u);
    EXPECT_EQ(OnStatusPaneDoubleClick(kPaneSelectMode, nullptr, settings), 0u);
    EXPECT_EQ(OnStatusPaneDoubleClick(kPaneConvertMode, &doc, settings), 0u);
    EXPECT_EQ(settings.m_ConvertSettings.m_nMode, 1);
    OnStatusPaneDoubleClick(kPaneConvertMode, &doc, settings);
    EXPECT_EQ(settings.m_ConvertSettings.m_nMode, 0);
    EXPECT_EQ(OnStatusPaneDoubleClick(kPaneScale, &doc, settings), 33813u);
}

TEST(ChildWindows, NewWindowsCascadeThroughFourSlots) {
    int counter = 0;
    const SIZE client{800, 600};
    EXPECT_EQ(ChildRestoreRect(&counter, client, 30), (RECT{0, 0, 800 - 90 - 1, 600 - 90 - 1}));
    EXPECT_EQ(ChildRestoreRect(&counter, client, 30), (RECT{30, 30, 800 - 60 - 1, 600 - 60 - 1}));
    ChildRestoreRect(&counter, client, 30);
    EXPECT_EQ(ChildRestoreRect(&counter, client, 30), (RECT{90, 90, 799, 599}));
    EXPECT_EQ(ChildRestoreRect(&counter, client, 30).left, 0);  // the fifth starts again
    counter = 8;  // a counter far ahead is reduced by fours
    EXPECT_EQ(ChildRestoreRect(&counter, client, 30).left, 0);
    EXPECT_EQ(counter, 1);
}

TEST_F(FrameTest, TheCommandTableHoldsEachCommandOnceWithAText) {
    std::set<UINT> ids;
    for (const CCommand& c : CommandTable()) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(ids.insert(c.id).second);
        // A frame command runs its own handler; the others may take their route's.
        EXPECT_TRUE(c.run != nullptr || c.route != CmdRoute::Frame);
        if (c.group != MenuGroup::None) {
            EXPECT_FALSE(CommandText(c).empty());
        }
    }
    // Texts come from the string table where it has them.
    ASSERT_NE(FindCommand(kCmdVectorizeAll), nullptr);
    EXPECT_EQ(CommandText(*FindCommand(kCmdVectorizeAll)), "全ラスタのベクタ化");
    EXPECT_EQ(FindCommand(kCmdVectorizeAll)->group, MenuGroup::Vector);
    EXPECT_EQ(CommandText(*FindCommand(kCmdZoomIn)), "拡大表示");
    EXPECT_EQ(FindCommand(99999), nullptr);
}

// The key after the '&' of a menu text, lower case; 0 without one.
char Mnemonic(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// Where each command sits in the menu bar: the titles of its menu and submenus.
void MenuPaths(const CMenuNode& menu, std::vector<std::string> path,
               std::map<UINT, std::vector<std::string>>* at) {
    path.push_back(menu.title);
    for (const CMenuNode& n : menu.children) {
        if (n.command)
            (*at)[n.command] = path;
        else
            MenuPaths(n, path, at);
    }
}

// Every entry of a menu and of each of its submenus answers a key no other entry beside it
// shares, so that the key starts the command instead of only moving to it; only the texts
// in `shared` may share theirs with each other.
void ExpectOwnKeys(const CMenuNode& menu, std::set<std::string>* submenus,
                   const std::string& path = "", const std::set<std::string>& shared = {}) {
    std::map<char, std::string> keys;
    for (const CMenuNode& n : menu.children) {
        const std::string text = n.command ? CommandText(*FindCommand(n.command)) : n.title;
        if (!n.command) {
            EXPECT_FALSE(n.children.empty()) << text << " is an empty submenu";
            submenus->insert(path + "/" + n.title);
            ExpectOwnKeys(n, submenus, path + "/" + n.title, shared);
        }
        const char k = Mnemonic(text);
        if (!k) continue;
        const auto [at, fresh] = keys.emplace(k, text);
        if (!fresh && shared.count(text) && shared.count(at->second)) continue;
        EXPECT_TRUE(fresh) << menu.title << ": '" << k << "' of " << text << " is "
                           << at->second << "'s too";
    }
}

// The menus show each row's own text, with the key that starts it from the keyboard; the
// buttons' tips keep the string table's short name.
TEST_F(FrameTest, MenusShowTheRowsTextsAndTipsTheShortNames) {
    const struct {
        UINT id;
        const char* menu;
        const char* tip;
    } cases[] = {
        {kCmdMeasureChangeHorizontal, "水平(&H)", "水平"},       // "...\n水平"
        {kCmdCorner, "角処理(&O)", "角処理"},                    // "...\n角処理"
        {kCmdPolylineExplode, "分解(&9)", "ポリライン分解"},     // "...\nポリライン分解"
        {kCmdVertexAdd, "頂点追加(&A)", "頂点追加"},             // "...\n頂点追加"
        {kCmdRotateFree, "自由回転", "自由回転"},                // a status prompt alone
        {kCmdDxfAdd, "DXF/DWGファイル追加(&F)...", "DXF/DWGファイル追加"},  // no entry
        {kCmdVectorizeAll, "全ラスタのベクタ化", "全ラスタのベクタ化"},
        {kCmdArrayCopy, "配列(&A)...", "配列"},  // 編集(&E)/コピー(&C)/配列(&A)...
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(FindCommand(c.id), nullptr);
        EXPECT_EQ(CommandText(*FindCommand(c.id)), c.menu);
        EXPECT_EQ(CommandShortName(c.id), c.tip);
    }
}

// The menu bar offers each command where its texts place it, every title and item with its
// access key, so that Alt and the letters alone reach it.
TEST_F(FrameTest, MenusCarryTheirAccessKeys) {
    std::map<UINT, std::vector<std::string>> at;
    for (const CMenuNode& menu : MenuBar()) MenuPaths(menu, {}, &at);
    const struct {
        UINT id;
        std::vector<std::string> path;  // menu titles, then the item's own text
    } cases[] = {
        {kCmdCloseAll, {"ファイル(&F)", "全て閉じる(&T)"}},
        {kCmdBackupSave, {"ファイル(&F)", "一時保存(&B)", "保存(&S)"}},
        {kCmdBackupRestore, {"ファイル(&F)", "一時保存(&B)", "復帰(&L)"}},
        {kCmdOutputSingle, {"ファイル(&F)", "変換出力(&V)", "単一(&S)..."}},
        {kCmdOutputBatch, {"ファイル(&F)", "変換出力(&V)", "連続(&N)..."}},
        {kCmdBasePointCopy, {"編集(&E)", "コピー(&C)", "基点コピー(&R)"}},
        {kCmdArrayCopy, {"編集(&E)", "コピー(&C)", "配列(&A)..."}},
        {kCmdMirror2PointMove, {"編集(&E)", "移動(&M)", "２点対称移動(&M)"}},
        {kCmdDxfAdd, {"編集(&E)", "DXF/DWGファイル追加(&F)..."}},
        {kCmdRasterErase, {"編集(&E)", "消去(&E)"}},
        {kCmdCharRecog, {"編集(&E)", "文字認識変換(&Z)"}},
        {kCmdZoomRect, {"表示(&V)", "部分拡大(&R)"}},
        {kCmdToggleStatusBar, {"表示(&V)", "ｽﾃｰﾀｽ ﾊﾞｰ(&B)"}},
        {kCmdObjectPanel, {"ベクタ(&C)", "オブジェクトパネル(&O)..."}},
        {kCmdMeasureDistance, {"ベクタ(&C)", "計測(&C)", "２点間距離(&L)"}},
        {kCmdText, {"描画(&D)", "文字入力と置換(&E)"}},
        {kCmdDimHorizontal, {"描画(&D)", "寸法形状線(&D)", "通常寸法(&N)", "水平(&H)"}},
        {kCmdDimChamfer, {"描画(&D)", "寸法形状線(&D)", "面取寸法(&C)"}},
        {kCmdOffset, {"描画(&D)", "オフセット(&F)"}},
        {kCmdMeasureChangeHorizontal, {"変形(&H)", "測定変更(&P)", "水平(&H)"}},
        {kCmdEndPointToElement, {"変形(&H)", "端点移動(&K)", "指示要素に伸縮(&X)"}},
        {kCmdJoin, {"変形(&H)", "連結(&J)"}},
        {kCmdPolylineHeight, {"変形(&H)", "ポリライン高さ付け(&3)"}},
        {kCmdPointModeSettings, {"設定(&O)", "ﾎﾟｲﾝﾄﾓｰﾄﾞ", "設定(&S)..."}},
        {kCmdHelpContents, {"ヘルプ(&H)", "目次(&I)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.back());
        ASSERT_TRUE(at.count(c.id));
        std::vector<std::string> path = at[c.id];
        path.push_back(CommandText(*FindCommand(c.id)));
        EXPECT_EQ(path, c.path);
    }
}

// The message pane shows a command's prompt while the pointer rests on its menu item or
// button: every command whose prompt the program's texts give has it, and one whose entry
// is its short name alone shows that name.
TEST_F(FrameTest, CommandsCarryTheirPrompts) {
    const struct {
        UINT id;
        const char* prompt;
    } cases[] = {
        {kCmdOutputSingle, "作業中のﾌｧｲﾙをベクタ変換して保存します"},
        {kCmdOutputBatch, "既存のﾌｧｲﾙをベクタ変換して保存します"},
        {kCmdUndo, "直前に行った動作を元に戻します"},
        {kCmdRedo, "直前に行った動作を繰り返します"},
        {kCmdSelectCut, "図形を選択し、切り取りします"},
        {kCmdSelectVectorize, "選択時ベクタ化のON/OFF"},
        {kCmdAddSelect, "追加選択モードを選択します"},
        {kCmdRemoveSelect, "除去選択モードのON/OFFの設定を行います"},
        {kCmdZoomRect, "矩形を指定し、その領域を画面が一杯になるように拡大表示します"},
        {kCmdRotateAll90, "全ラスタデータを､90°回転します｡"},
        {kCmdRotateAll180, "全ラスタデータを､180°回転します｡"},
        {kCmdRotateAll270, "全ラスタデータを､270°回転します｡"},
        {kCmdMoveSelection, "選択範囲を移動します"},
        {kCmdRotateFree, "選択図形を自由回転します"},
        {kCmdRotateFixed, "選択図形をその場で指定角度回転します"},
        {kCmdMoveResize, "選択図形の移動及びサイズ変更を行います"},
        {kCmdArrayCopy, "指定された点数、間隔で選択図形をコピーします"},
        {kCmdResizeAll, "全データサイズを変更します"},
        {kCmdClipboardCopy, "BMPフォーマットで、指定範囲内図形をクリップボードへコピーします"},
        {kCmdRasterErase, "ラスタデータを消去します"},
        {kCmdVectorizeText, "選択されたラスタ文字列をベクタ化します"},
        {kCmdLineType, "選択された図形の線種の変更を行います"},
        {kCmdObjectPanel, "選択図形のオブジェクトパネルを表示"},
        {kCmdEditText, "選択されたベクタ文字の編集を行います"},
        {kCmdGridCorrection, "ラスタデータの方眼補正を行います"},
        {kCmdEllipse3Point, "３点を指定し、楕円を入力します。"},
        {kCmdHatching, "ハッチング/塗りつぶしを行います。"},
        {kCmdOffset, "オフセットを行います。"},
        {kCmdMeasureChangeFree, "任意方向の測定変更により図形を変形します"},
        {kCmdEndPointToElement, "指定要素に向かい線分を伸縮します"},
        {kCmdCorner, "選択された２直線の頂点を角処理します"},
        {kCmdJoin, "２つの線分を連結して１つの線分にします"},
        {kCmdPolylineHeight, "基準の高さと間隔を指示し、ポリラインの高さを設定します。"},
        {kCmdHorizontalCorrect,
         "直線を指定し、その直線が水平直線になるように、全ラスタデータを回転します"},
        {kCmd3PointCorrect,
         "３点を指定し、これらの点により形成される四辺形領域が長方形になるようラスタデータを変形"
         "します"},
        {kCmdMultiPointCorrect, "ラスタデータの多点補正を行います"},
        {kCmdCharRecog, "指定矩形内の文字列を認識してベクタ化します"},
        {kCmdScaleSetting, "現在の図面の尺度を設定します"},
        {kCmdSelectAll, "全選択"},  // the short name alone
        {kCmdDxfAdd, ""},           // no prompt of its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(FindCommand(c.id), nullptr);
        EXPECT_EQ(CommandPrompt(c.id), c.prompt);
    }
    // The short names behind the prompts name the buttons.
    EXPECT_EQ(CommandShortName(kCmdUndo), "アンドゥ");
    EXPECT_EQ(CommandShortName(kCmdArrayCopy), "配列");
    EXPECT_EQ(CommandShortName(kCmdZoomRect), "部分拡大");
}

// Across the whole bar each key opens or starts one entry of its menu; the pairs the
// window's layout gives one key keep it: 変形(&H) and ヘルプ(&H) on the bar, the 計測 toolbar
// and the command bar in 表示.
TEST_F(FrameTest, EveryMenuAnswersEachKeyOnce) {
    const CMenuNode bar{"", 0, FALSE, MenuBar()};
    std::set<std::string> submenus;
    ExpectOwnKeys(bar, &submenus, "",
                  {"変形(&H)", "ヘルプ(&H)", "計測ﾂｰﾙﾊﾞｰ(&C)", "ｺﾏﾝﾄﾞﾊﾞｰ(&C)"});
}

TEST_F(FrameTest, TheDrawMenuHoldsTheDrawingCommandsUnderKeysOfTheirOwn) {
    const std::vector<CMenuNode> bar = MenuBar();
    auto draw = std::find_if(bar.begin(), bar.end(),
                             [](const CMenuNode& n) { return n.title == "描画(&D)"; });
    ASSERT_NE(draw, bar.end());
    std::map<UINT, std::vector<std::string>> at;
    for (const CMenuNode& menu : bar) MenuPaths(menu, {}, &at);

    using Path = std::vector<std::string>;
    const Path drawMenu{"描画(&D)"}, dims{"描画(&D)", "寸法形状線(&D)"},
        linear{"描画(&D)", "寸法形状線(&D)", "通常寸法(&N)"};
    for (UINT id : {kCmdEllipse3Point, kCmdEllipticArc3Point, kCmdText, kCmdHatching, kCmdOffset})
        EXPECT_EQ(at[id], drawMenu) << id;
    for (UINT id : {kCmdDimHorizontal, kCmdDimVertical, kCmdDimAligned})
        EXPECT_EQ(at[id], linear) << id;
    for (UINT id : {kCmdDimDiameter, kCmdDimRadius, kCmdDimArcLength, kCmdDimAngle, kCmdDimLeader,
                    kCmdDimBalloon, kCmdDimMarker, kCmdDimChamfer})
        EXPECT_EQ(at[id], dims) << id;
    EXPECT_EQ(at[kCmdEditText], Path{"ベクタ(&C)"});
    // The linear dimensions open the dimension submenu, in their own order.
    const CMenuNode* dimMenu = nullptr;
    for (const CMenuNode& n : draw->children)
        if (n.title == "寸法形状線(&D)") dimMenu = &n;
    ASSERT_NE(dimMenu, nullptr);
    ASSERT_FALSE(dimMenu->children.empty());
    const CMenuNode& first = dimMenu->children.front();
    EXPECT_EQ(first.title, "通常寸法(&N)");
    std::vector<UINT> order;
    for (const CMenuNode& n : first.children) order.push_back(n.command);
    EXPECT_EQ(order, (std::vector<UINT>{kCmdDimHorizontal, kCmdDimVertical, kCmdDimAligned}));
    // Every command of a group is in the bar once; commands of no group are not.
    size_t placed = 0;
    for (const CCommand& c : CommandTable()) {
        if (c.group == MenuGroup::None) {
            EXPECT_EQ(at.count(c.id), 0u) << c.id;
        } else {
            ++placed;
            EXPECT_EQ(at.count(c.id), 1u) << c.id;
        }
    }
    EXPECT_EQ(at.size(), placed);

    std::set<std::string> submenus;
    ExpectOwnKeys(*draw, &submenus);
    EXPECT_EQ(submenus, (std::set<std::string>{"/直線(&L)", "/寸法形状線(&D)",
                                               "/寸法形状線(&D)/通常寸法(&N)",
                                               "/ガイドライン(&G)"}));
}

TEST_F(FrameTest, CommandsFollowTheirUpdateRules) {
    FakeHost host;
    CCmdContext none{&host, nullptr, nullptr};
    // Without a document the document commands are disabled and do not run.
    EXPECT_FALSE(UpdateCommand(kCmdFileSave, none).enabled);
    EXPECT_FALSE(UpdateCommand(kCmdVectorizeAll, none).enabled);
    EXPECT_FALSE(UpdateCommand(kCmdZoomIn, none).enabled);
    EXPECT_FALSE(RunCommand(kCmdPrint, none));
    EXPECT_TRUE(RunCommand(kCmdFileOpen, none));
    EXPECT_EQ(host.log, std::vector<std::string>{"open"});
    EXPECT_FALSE(RunCommand(12345, none));
    // The application's file commands: new and page set-up always; the temporary save
    // with content to save, the restore with a saved list; a recent entry when it exists.
    host.log.clear();
    EXPECT_TRUE(RunCommand(kCmdFileNew, none));
    EXPECT_TRUE(RunCommand(kCmdPageSetup, none));
    EXPECT_FALSE(RunCommand(kCmdBackupSave, none));
    host.content = TRUE;
    EXPECT_TRUE(RunCommand(kCmdBackupSave, none));
    EXPECT_EQ(UpdateCommand(kCmdBackupRestore, none).enabled, CanBackupRestore());
    EXPECT_EQ(UpdateCommand(kCmdRecentFirst + 7, none).enabled, RecentFiles().GetSize() == 8);
    EXPECT_EQ(host.log, (std::vector<std::string>{"new", "page", "backup"}));
    host.log.clear();

    // Units, real-size printing, point mode and kinds are switches with check marks.
    for (UINT id = kCmdUnitMm; id <= kCmdUnitPixel; ++id) {
        ASSERT_TRUE(RunCommand(id, none));
        EXPECT_EQ(AppSettings().m_nDisplayUnit, static_cast<int>(id - kCmdUnitMm));
        EXPECT_TRUE(UpdateCommand(id, none).checked);
        EXPECT_FALSE(UpdateCommand(id == kCmdUnitMm ? kCmdUnitCm : kCmdUnitMm, none).checked);
    }
    EXPECT_FALSE(UpdateCommand(kCmdToggleRealSize, none).checked);
    RunCommand(kCmdToggleRealSize, none);
    EXPECT_EQ(ViewFlags().m_bFitToPage, 0);
    EXPECT_TRUE(UpdateCommand(kCmdToggleRealSize, none).checked);
    const int pointMode = AppSettings().m_nPointMode;
    RunCommand(kCmdPointMode, none);
    EXPECT_EQ(AppSettings().m_nPointMode, !pointMode);
    RunCommand(kCmdPointIntersection, none);
    EXPECT_EQ(AppSettings().m_nPointKinds, 4u);
    EXPECT_TRUE(UpdateCommand(kCmdPointIntersection, none).checked);
    EXPECT_FALSE(UpdateCommand(kCmdPointFree, none).checked);
    // Insert steps on to the point on an element, with or without a document.
    ASSERT_TRUE(RunCommand(kCmdPointModeStep, none));
    EXPECT_TRUE(UpdateCommand(kCmdPointOnElement, none).checked);
    EXPECT_EQ(AppSettings().m_nPointKinds, 0x10u);
    EXPECT_TRUE(UpdateCommand(kCmdToggleStatusBar, none).checked);
    RunCommand(kCmdToggleStatusBar, none);
    EXPECT_FALSE(UpdateCommand(kCmdToggleStatusBar, none).checked);

    // With a view the zoom commands reach it; the raster conversion needs raster.
    CQvelDoc doc;
    doc.m_sizePaper = CPaperSize{200, 100};
    struct W : CViewWindow {
        SIZE GetClientSize() const override { return SIZE{400, 300}; }
        void SetScrollBars(SIZE, SIZE, POINT) override {}
        void Invalidate(const RECT*) override {}
    } win;
    CQvelView view(&doc, &win);
    view.OnInitialUpdate();
    CCmdContext ctx{&host, &view, &doc};
    EXPECT_TRUE(RunCommand(kCmdZoomIn, ctx));
    EXPECT_DOUBLE_EQ(view.m_dZoom, 1.4142135623730951);
    EXPECT_TRUE(RunCommand(kCmdViewAll, ctx));
    EXPECT_DOUBLE_EQ(view.m_dZoom, 1.0);
    EXPECT_FALSE(UpdateCommand(kCmdVectorizeAll, ctx).enabled);
    EXPECT_FALSE(UpdateCommand(kCmdToggleGuides, ctx).enabled);  // no guidelines
    EXPECT_TRUE(UpdateCommand(kCmdFileSave, ctx).enabled);
    EXPECT_TRUE(RunCommand(kCmdPrintPreview, ctx));
    EXPECT_TRUE(ViewFlags().m_bPrintPreview);
    EXPECT_EQ(host.log.back(), "preview");
}

}  // namespace
