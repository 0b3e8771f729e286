// The status panes and the command table, headless.
#include <gtest/gtest.h>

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
    void RefreshFrame() override {}
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetViewFlags();
    }
    void TearDown() override {
        ResetSettings();
        ResetViewFlags();
    }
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        doc.m_nVectorMode = c.vectorMode;
        g_ConvertSettings.m_nMode = c.mapMode;
        g_nDisplayUnit = c.unit;
        EXPECT_EQ(StatusPaneText(kPaneSelectMode, &doc), c.select);
        EXPECT_EQ(StatusPaneText(kPaneConvertMode, &doc), c.convert);
        EXPECT_EQ(StatusPaneText(kPaneUnit, &doc), c.unitText);
    }
    EXPECT_EQ(StatusPaneText(kPaneScale, &doc), "尺度 1/500");
    EXPECT_EQ(StatusPaneText(kPaneScale, nullptr), "尺度 1/1");
    EXPECT_EQ(StatusPaneText(kPaneSelectMode, nullptr), "選択ﾓｰﾄﾞ ラスタ");
    EXPECT_EQ(StatusPaneText(kPaneMessage, nullptr), "ﾚﾃﾞｨ");
}

TEST_F(FrameTest, DoubleClicksOnPanesSwitchModes) {
    CQvelDoc doc;
    doc.m_nVectorMode = 1;
    EXPECT_EQ(OnStatusPaneDoubleClick(kPaneSelectMode, &doc), 33487u);
    doc.m_nVectorMode = 0;
    EXPECT_EQ(OnStatusPaneDoubleClick(kPaneSelectMode, &doc), 33486u);
    EXPECT_EQ(OnStatusPaneDoubleClick(kPaneSelectMode, nullptr), 0u);
    EXPECT_EQ(OnStatusPaneDoubleClick(kPaneConvertMode, &doc), 0u);
    EXPECT_EQ(g_ConvertSettings.m_nMode, 1);
    OnStatusPaneDoubleClick(kPaneConvertMode, &doc);
    EXPECT_EQ(g_ConvertSettings.m_nMode, 0);
    EXPECT_EQ(OnStatusPaneDoubleClick(kPaneScale, &doc), 33813u);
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
        EXPECT_NE(c.run, nullptr);
        if (c.group != MenuGroup::None) {
            EXPECT_FALSE(CommandText(c).empty());
        }
    }
    // Texts come from the string table where it has them.
    ASSERT_NE(FindCommand(33733), nullptr);
    EXPECT_EQ(CommandText(*FindCommand(33733)), "全ラスタのベクタ化");
    EXPECT_EQ(FindCommand(33733)->group, MenuGroup::Vector);
    EXPECT_EQ(CommandText(*FindCommand(33852)), "拡大表示");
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

TEST_F(FrameTest, TheDrawMenuHoldsTheDrawingCommandsUnderKeysOfTheirOwn) {
    const UINT inDrawMenu[] = {kCmdEllipse3Point, kCmdEllipticArc3Point, kCmdText, kCmdHatching,
                               kCmdOffset, kCmdGuideHorizontal, kCmdGuide2Tangent};
    for (UINT id : inDrawMenu) {
        SCOPED_TRACE(id);
        ASSERT_NE(FindCommand(id), nullptr);
        EXPECT_EQ(FindCommand(id)->group, MenuGroup::Draw);
    }
    for (UINT id : {kCmdDimHorizontal, kCmdDimVertical, kCmdDimAligned, kCmdDimDiameter,
                    kCmdDimRadius, kCmdDimArcLength, kCmdDimAngle, kCmdDimLeader, kCmdDimBalloon,
                    kCmdDimMarker, kCmdDimChamfer}) {
        SCOPED_TRACE(id);
        ASSERT_NE(FindCommand(id), nullptr);
        EXPECT_EQ(FindCommand(id)->group, MenuGroup::Draw);
        EXPECT_STREQ(FindCommand(id)->submenu, "寸法形状線(&D)");
    }
    ASSERT_NE(FindCommand(kCmdEditText), nullptr);
    EXPECT_EQ(FindCommand(kCmdEditText)->group, MenuGroup::Vector);

    // Every entry of the menu and of each of its submenus answers a key no other entry
    // beside it shares, so that the key starts the command instead of only moving to it.
    std::map<std::string, std::map<char, std::string>> keys;  // container -> key -> entry
    std::set<std::string> submenus;
    auto take = [&](const std::string& container, const std::string& entry) {
        const char k = Mnemonic(entry);
        if (!k) return;
        const auto [at, fresh] = keys[container].emplace(k, entry);
        EXPECT_TRUE(fresh) << container << ": '" << k << "' of " << entry << " is "
                           << at->second << "'s too";
    };
    for (const CCommand& c : CommandTable()) {
        if (c.group != MenuGroup::Draw) continue;
        if (!c.submenu) {
            take("", CommandText(c));
            continue;
        }
        if (submenus.insert(c.submenu).second) take("", c.submenu);
        take(c.submenu, CommandText(c));
    }
    EXPECT_EQ(submenus, (std::set<std::string>{"直線(&L)", "寸法形状線(&D)", "ガイドライン(&G)"}));
}

TEST_F(FrameTest, CommandsFollowTheirUpdateRules) {
    FakeHost host;
    CCmdContext none{&host, nullptr, nullptr};
    // Without a document the document commands are disabled and do not run.
    EXPECT_FALSE(UpdateCommand(57603, none).enabled);
    EXPECT_FALSE(UpdateCommand(33733, none).enabled);
    EXPECT_FALSE(UpdateCommand(33852, none).enabled);
    EXPECT_FALSE(RunCommand(57607, none));
    EXPECT_TRUE(RunCommand(57601, none));
    EXPECT_EQ(host.log, std::vector<std::string>{"open"});
    EXPECT_FALSE(RunCommand(12345, none));
    // The application's file commands: new and page set-up always; the temporary save
    // with content to save, the restore with a saved list; a recent entry when it exists.
    host.log.clear();
    EXPECT_TRUE(RunCommand(57600, none));
    EXPECT_TRUE(RunCommand(kCmdPageSetup, none));
    EXPECT_FALSE(RunCommand(kCmdBackupSave, none));
    host.content = TRUE;
    EXPECT_TRUE(RunCommand(kCmdBackupSave, none));
    EXPECT_EQ(UpdateCommand(kCmdBackupRestore, none).enabled, CanBackupRestore());
    EXPECT_EQ(UpdateCommand(kCmdRecentFirst + 7, none).enabled, RecentFiles().GetSize() == 8);
    EXPECT_EQ(host.log, (std::vector<std::string>{"new", "page", "backup"}));
    host.log.clear();

    // Units, real-size printing, point mode and kinds are switches with check marks.
    for (UINT id = 33030; id <= 33034; ++id) {
        ASSERT_TRUE(RunCommand(id, none));
        EXPECT_EQ(g_nDisplayUnit, static_cast<int>(id - 33030));
        EXPECT_TRUE(UpdateCommand(id, none).checked);
        EXPECT_FALSE(UpdateCommand(id == 33030 ? 33031 : 33030, none).checked);
    }
    EXPECT_FALSE(UpdateCommand(33812, none).checked);
    RunCommand(33812, none);
    EXPECT_EQ(g_bFitToPage, 0);
    EXPECT_TRUE(UpdateCommand(33812, none).checked);
    const int pointMode = g_nPointMode;
    RunCommand(33800, none);
    EXPECT_EQ(g_nPointMode, !pointMode);
    RunCommand(33792, none);
    EXPECT_EQ(g_nPointKinds, 4u);
    EXPECT_TRUE(UpdateCommand(33792, none).checked);
    EXPECT_FALSE(UpdateCommand(33790, none).checked);
    // Insert steps on to the point on an element, with or without a document.
    ASSERT_TRUE(RunCommand(33795, none));
    EXPECT_TRUE(UpdateCommand(33793, none).checked);
    EXPECT_EQ(g_nPointKinds, 0x10u);
    EXPECT_TRUE(UpdateCommand(59393, none).checked);
    RunCommand(59393, none);
    EXPECT_FALSE(UpdateCommand(59393, none).checked);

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
    EXPECT_TRUE(RunCommand(33852, ctx));
    EXPECT_DOUBLE_EQ(view.m_dZoom, 1.4142135623730951);
    EXPECT_TRUE(RunCommand(33851, ctx));
    EXPECT_DOUBLE_EQ(view.m_dZoom, 1.0);
    EXPECT_FALSE(UpdateCommand(33733, ctx).enabled);
    EXPECT_FALSE(UpdateCommand(33838, ctx).enabled);  // no guidelines
    EXPECT_TRUE(UpdateCommand(57603, ctx).enabled);
    EXPECT_TRUE(RunCommand(57609, ctx));
    EXPECT_TRUE(g_bPrintPreview);
    EXPECT_EQ(host.log.back(), "preview");
}

}  // namespace
