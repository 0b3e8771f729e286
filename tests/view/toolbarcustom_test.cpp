// Customising the toolbars as data: moves, copies and removals of buttons, user bars,
// reset, the layout kept between runs, and the page's categories and descriptions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/cmdids.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "settings/settings.h"
#include "view/frame.h"
#include "view/toolbarcustom.h"

namespace fs = std::filesystem;

namespace {

class ToolbarCustomize : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = ::testing::TempDir() + "vq_tbc_" + info->name() + "/";
        fs::remove_all(m_root);
        fs::create_directories(m_root + "config");
        setenv("XDG_CONFIG_HOME", (m_root + "config").c_str(), 1);
        InitSettingsPaths(AppSettings());
        m_prev = SetMessageBoxService(&m_boxes);
    }
    void TearDown() override {
        SetMessageBoxService(m_prev);
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(m_root);
    }
    // The commands of a bar, 0 for separators.
    static std::vector<UINT> Commands(const CToolbarLayout& l, UINT bar) {
        std::vector<UINT> out;
        if (const CzqToolbarInfo* b = l.Bar(bar))
            for (const CzqButton& k : b->buttons) out.push_back(k.command);
        return out;
    }
    std::string m_root;
    CMessageBoxRecorder m_boxes;
    CMessageBoxService* m_prev = nullptr;
};

// The view bar (141) as built: kCmdViewAll kCmdZoomIn kCmdZoomOut kCmdZoomRect kCmdRedisplay
// kCmdToggleGuides kCmdPointMode kCmdPointModeSettings.
TEST_F(ToolbarCustomize, MovesWithinABarAndSeparators) {
    CToolbarLayout l;
    const std::vector<UINT> start = Commands(l, 141);
    ASSERT_GE(start.size(), 4u);
    struct Case {
        int from, to;
        bool gap;
        std::vector<UINT> want;
    };
    const UINT a = start[0], b = start[1], c = start[2];
    const std::vector<Case> cases = {
        // Dropped on the third place: it takes it.
        {0, 3, false, {b, c, a}},
        // Dragged a little beyond its right neighbour: a separator comes between.
        {0, 1, true, {a, 0, b, c}},
        // Dragged to the far left: first.
        {2, 0, false, {c, a, b}},
        // Nowhere: nothing changes.
        {1, 1, false, {a, b, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from << " -> " << k.to);
        CToolbarLayout m;
        m.MoveWithin(141, k.from, k.to, k.gap);
        std::vector<UINT> got = Commands(m, 141);
        got.resize(k.want.size());
        EXPECT_EQ(got, k.want);
    }
    // Beyond that separator again: it goes.
    CToolbarLayout m;
    m.MoveWithin(141, 0, 1, true);
    ASSERT_EQ(Commands(m, 141)[1], 0u);
    EXPECT_TRUE(m.MoveWithin(141, 0, 1, true));
    EXPECT_EQ(Commands(m, 141), start);
}

TEST_F(ToolbarCustomize, CopiesRefuseDoublesAndEmptiedBarsGo) {
    CToolbarLayout l;
    const std::vector<UINT> edit = Commands(l, 140), view = Commands(l, 141);
    // A command the target holds already: both bars stay as they were.
    EXPECT_FALSE(l.Transfer(141, 0, 141, 0, true));
    ASSERT_TRUE(l.CopyTo({view[0], 0}, 140, 0));
    EXPECT_FALSE(l.Transfer(141, 0, 140, 3, false));
    EXPECT_EQ(Commands(l, 141), view);
    // Moved to another bar: gone from the first.
    ASSERT_TRUE(l.Transfer(141, 1, 140, 99, false));
    EXPECT_EQ(Commands(l, 140).back(), view[1]);
    EXPECT_EQ(Commands(l, 141).size(), view.size() - 1);
    // A control moves but is never copied.
    const CzqToolbarInfo* layerBar = l.Bar(144);
    ASSERT_NE(layerBar, nullptr);
    ASSERT_EQ(layerBar->buttons[0].command, kCtlLayer);
    EXPECT_FALSE(l.Transfer(144, 0, 141, 0, true));
    EXPECT_TRUE(l.Transfer(144, 0, 141, 0, false));
    EXPECT_EQ(Commands(l, 141).front(), kCtlLayer);

    // A user bar: the proposed name, a taken name refused, the last button moved off it
    // removes it.
    EXPECT_EQ(l.NextUserBarName(), "TavToolbar200");
    EXPECT_EQ(l.NewUserBar(""), 0u);
    EXPECT_EQ(l.NewUserBar("編集ツールバー"), 0u);
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].text, "ツールバーの名前が重複しています");
    const UINT mine = l.NewUserBar("私のバー");
    ASSERT_EQ(mine, 200u);
    EXPECT_EQ(l.NextUserBarName(), "TavToolbar201");
    ASSERT_TRUE(l.CopyTo({kCmdFileNew, 0}, mine, 0));
    ASSERT_TRUE(l.Transfer(mine, 0, 141, 0, false));
    EXPECT_EQ(l.Bar(mine), nullptr);

    // Reset: the defined buttons again, user bars gone.
    ASSERT_NE(l.NewUserBar("X"), 0u);
    l.Reset();
    EXPECT_EQ(Commands(l, 140), edit);
    EXPECT_EQ(Commands(l, 141), view);
    EXPECT_EQ(l.Bar(200), nullptr);
}

TEST_F(ToolbarCustomize, TheLayoutIsKeptBetweenRuns) {
    CToolbarLayout l;
    const UINT mine = l.NewUserBar("図面バー");
    ASSERT_TRUE(l.CopyTo({kCmdViewAll, 0}, mine, 0));
    ASSERT_TRUE(l.CopyTo({kCmdBasePointCopy, GroupButtonData(168)}, mine, 1));
    ASSERT_TRUE(l.Remove(141, 0) == false);
    l.m_bLarge = true;
    l.Save();
    CToolbarLayout copy = l;  // a copy keeps its own names
    l = CToolbarLayout();

    CToolbarLayout back;
    back.Load();
    EXPECT_TRUE(back.m_bLarge);
    ASSERT_NE(back.Bar(mine), nullptr);
    EXPECT_STREQ(back.Bar(mine)->name, "図面バー");
    EXPECT_EQ(Commands(back, mine), (std::vector<UINT>{kCmdViewAll, kCmdBasePointCopy}));
    EXPECT_EQ(ButtonGroupId(back.Bar(mine)->buttons[1].data), 168u);
    EXPECT_EQ(Commands(back, 141), Commands(copy, 141));
    EXPECT_STREQ(copy.Bar(mine)->name, "図面バー");

    // Nothing kept: the defined layout.
    const CAppSettingsScope nothingKept;
    fs::remove_all(m_root + "config");
    fs::create_directories(m_root + "config");
    InitSettingsPaths(AppSettings());
    CToolbarLayout fresh;
    fresh.Load();
    EXPECT_EQ(fresh.Bar(mine), nullptr);
    EXPECT_FALSE(fresh.m_bLarge);
}

TEST_F(ToolbarCustomize, PageCategoriesAndDescriptions) {
    const std::vector<CToolbarCategory> cats = ToolbarCategories();
    ASSERT_FALSE(cats.empty());
    EXPECT_EQ(cats.front().name, "編集ツールバー");
    EXPECT_EQ(cats.front().value, 1);
    EXPECT_EQ(cats.back().name, "ﾎﾟｯﾌﾟｱｯﾌﾟｸﾞﾙｰﾌﾟ");
    // Group buttons have a child category named after the group under their bar.
    bool child = false;
    for (const CToolbarCategory& c : cats)
        if (c.parent >= 0) {
            child = true;
            EXPECT_LT(c.value, 0);
            EXPECT_NE(c.name.find(" ｸﾞﾙｰﾌﾟ"), std::string::npos);
            EXPECT_GE(cats[static_cast<std::size_t>(c.parent)].value, 1);
        }
    EXPECT_TRUE(child);
    for (const CzqButton& b : cats.back().buttons) EXPECT_NE(ButtonGroupId(b.data), 0u);

    EXPECT_EQ(ButtonDescription({kCmdBasePointCopy, GroupButtonData(168)}),
              "コピー ﾎﾟｯﾌﾟｱｯﾌﾟｸﾞﾙｰﾌﾟ");
    EXPECT_EQ(ButtonDescription({kCmdRotateFree, 0}), "選択図形を自由回転します");
    EXPECT_EQ(ButtonDescription({kCmdEndPointMove, 0}),
              "選択された直線、又は円弧の端点を移動します");
    // Without a description of its own: the menu text without its access key and dots.
    EXPECT_EQ(CommandText(*FindCommand(kCmdFileNew)), "新規作成(&N)...");
    EXPECT_EQ(ButtonDescription({kCmdFileNew, 0}), "新規作成");
}

// The boxes' widths: their own until resized, never below 36 pixels, kept between runs,
// back to their own on Reset; a damaged kept width is left out.
TEST_F(ToolbarCustomize, BoxWidths) {
    CToolbarLayout l;
    EXPECT_EQ(l.ControlWidth(kCtlLineType), 140);
    EXPECT_EQ(l.ControlWidth(kCtlLineWidth), 100);
    EXPECT_EQ(l.ControlWidth(kCtlLayer), 100);
    EXPECT_FALSE(l.ResizeControl(kCtlLineType, 140));
    EXPECT_TRUE(l.ResizeControl(kCtlLineType, 10));
    EXPECT_EQ(l.ControlWidth(kCtlLineType), kMinControlWidth);
    EXPECT_TRUE(l.ResizeControl(kCtlLayer, 180));
    l.Save();
    CToolbarLayout back;
    back.Load();
    EXPECT_EQ(back.ControlWidth(kCtlLineType), kMinControlWidth);
    EXPECT_EQ(back.ControlWidth(kCtlLayer), 180);
    EXPECT_EQ(back.ControlWidth(kCtlLineWidth), 100);
    back.Reset();
    EXPECT_EQ(back.ControlWidth(kCtlLayer), 100);

    const std::string ini = GetSettingsIniPath();
    vq::ProfileWriteString(ini.c_str(), "VQToolBar", "Widths",
                           "33804:-5,33803:99999999,junk,33801:70");
    CToolbarLayout damaged;
    damaged.Load();
    EXPECT_EQ(damaged.ControlWidth(kCtlLayer), 100);
    EXPECT_EQ(damaged.ControlWidth(kCtlLineType), 140);
    EXPECT_EQ(damaged.ControlWidth(kCtlLineWidth), 70);
}

// A press on a selected button (a box at x 100..199, y 10..31 on the screen): where it
// starts a resize, the frame that follows the mouse, and the width at the release.
TEST_F(ToolbarCustomize, DragStatesAndFrames) {
    const RECT box{100, 10, 200, 32};
    struct Edge {
        POINT p;
        bool resizable;
        CCustomizeDrag::State want;
    };
    const Edge edges[] = {
        {{195, 20}, true, CCustomizeDrag::Resizing}, {{200, 20}, true, CCustomizeDrag::Resizing},
        {{194, 20}, true, CCustomizeDrag::Moving},   {{201, 20}, true, CCustomizeDrag::Moving},
        {{197, 32}, true, CCustomizeDrag::Moving},   {{198, 20}, false, CCustomizeDrag::Moving},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(testing::Message() << e.p.x << "," << e.p.y << " " << e.resizable);
        CCustomizeDrag d;
        d.Begin(box, e.p, e.resizable);
        EXPECT_EQ(d.state(), e.want);
    }

    // Moving: the selection moved by the travel; no frame while it lies on the selection.
    CCustomizeDrag move;
    move.Begin(box, {150, 20}, true);
    RECT f;
    EXPECT_FALSE(move.Frame({150, 20}, &f));
    EXPECT_FALSE(move.Travelled({152, 18}));
    EXPECT_TRUE(move.Frame({153, 18}, &f));
    EXPECT_EQ(f, (RECT{103, 8, 203, 30}));
    EXPECT_TRUE(move.Travelled({153, 18}));

    // Resizing: the right side at the mouse once it is more than 20 pixels right of the
    // left side; nearer, the frame stays where it was.
    CCustomizeDrag size;
    size.Begin(box, {198, 20}, true);
    ASSERT_EQ(size.state(), CCustomizeDrag::Resizing);
    EXPECT_TRUE(size.Frame({240, 25}, &f));
    EXPECT_EQ(f, (RECT{100, 10, 240, 32}));
    EXPECT_TRUE(size.Frame({120, 25}, &f));
    EXPECT_EQ(f, (RECT{100, 10, 240, 32}));
    EXPECT_TRUE(size.Frame({121, 25}, &f));
    EXPECT_EQ(f, (RECT{100, 10, 121, 32}));
    EXPECT_EQ(size.ResizedWidth({238, 25}), 140);
    EXPECT_EQ(size.ResizedWidth({130, 25}), kMinControlWidth);
    EXPECT_EQ(size.ResizedWidth({-500, 25}), kMinControlWidth);
}

}  // namespace
