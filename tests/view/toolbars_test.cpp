// The toolbars as data: pictures, the buttons that show, the group buttons and the
// attribute boxes, headless.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/drawtables.h"
#include "elements/line.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "view/frame.h"
#include "view/toolbars.h"
#include "support/putelement.h"

namespace {

class ToolbarsTest : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
};

void MakeLayers(CQvelDoc& doc, std::initializer_list<std::pair<const char*, int>> layers) {
    doc.m_pLayers = std::make_unique<CRasterLayer[]>(layers.size());
    doc.m_nLayerCount = static_cast<int>(layers.size());
    int i = 0;
    for (const auto& [name, color] : layers) {
        doc.m_pLayers[i].SetName(name);
        doc.m_pLayers[i].m_nColor = color;
        ++i;
    }
}

TEST(ToolbarPictures, EveryCommandFindsItsPlaceInTheStrips) {
    const std::vector<UINT>& cmds = PictureCommands();
    ASSERT_EQ(cmds.size(), 162u);
    EXPECT_EQ(std::set<UINT>(cmds.begin(), cmds.end()).size(), 162u) << "a command twice";
    for (UINT i = 0; i < cmds.size(); ++i) {
        SCOPED_TRACE(cmds[i]);
        EXPECT_EQ(FindImage(cmds[i]), i);
    }
    // The ends of the sorted table, which the stepped search reaches last.
    EXPECT_EQ(FindImage(kCmdBackupSave), 3u);
    EXPECT_EQ(FindImage(kCmdRedo), 14u);
    EXPECT_EQ(FindImage(0), 8u);
    for (UINT absent : {1u, 33301u, 33850u, 60000u}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(FindImage(absent), 0u);
    }
    EXPECT_EQ(PictureFileName(kCmdViewAll), "33851.svg");
}

TEST(ToolbarDefinitions, BarsGroupsAndTheirViewCommands) {
    const auto& bars = StandardToolbars();
    ASSERT_EQ(bars.size(), 11u);
    const size_t counts[] = {24, 8, 8, 3, 6, 18, 2, 4, 11, 3, 7};
    std::set<UINT> toggles;
    for (size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(bars[i].id);
        EXPECT_EQ(bars[i].id, 140 + i);
        EXPECT_EQ(bars[i].buttons.size(), counts[i]);
        const UINT toggle = ToolbarToggleCommand(bars[i].id);
        EXPECT_EQ(ToolbarOfToggleCommand(toggle), bars[i].id);
        // The view menu holds a checkable item for every bar.
        const CCommand* cmd = FindCommand(toggle);
        ASSERT_NE(cmd, nullptr);
        EXPECT_TRUE(cmd->checkable);
        toggles.insert(toggle);
        // Every button with a command has a picture, separators and boxes aside.
        const auto& pics = PictureCommands();
        for (const CzqButton& b : bars[i].buttons) {
            if (b.command && !ButtonControlKind(b.data)) {
                EXPECT_NE(std::find(pics.begin(), pics.end(), b.command), pics.end()) << b.command;
            }
        }
    }
    EXPECT_EQ(toggles.size(), 11u);
    EXPECT_EQ(ToolbarOfToggleCommand(kCmdToggleRotateCopyBar), 149u);
    ASSERT_EQ(PopupGroups().size(), 10u);
    EXPECT_EQ(FindPopupGroup(163)->buttons.size(), 11u);
    EXPECT_EQ(FindPopupGroup(171), nullptr);
    // The data words of the boxes and the group buttons.
    const CzqToolbarInfo* lineBar = FindToolbarInfo(143);
    EXPECT_EQ(lineBar->buttons[0].data, 0x00160101u);
    EXPECT_EQ(ButtonControlHeight(lineBar->buttons[1].data), 22);
    EXPECT_EQ(ButtonControlKind(lineBar->buttons[1].data), kButtonCombo);
    EXPECT_EQ(FindToolbarInfo(150)->buttons[0].data, 0xA1000040u);
    EXPECT_EQ(ButtonGroupId(0xA1000040u), 161u);
    EXPECT_EQ(ButtonGroupId(0x00160301u), 0u);
}

TEST(ToolbarButtons, OnlyBuiltCommandsShowWithoutStraySeparators) {
    const CToolbarGroups groups;
    for (const CzqToolbarInfo& bar : StandardToolbars()) {
        SCOPED_TRACE(bar.id);
        const std::vector<CzqButton> shown = VisibleButtons(bar, groups);
        // What shows is, in order, every control and built plain command of the bar.
        std::vector<UINT> want, got;
        for (const CzqButton& b : bar.buttons) {
            if (ButtonGroupId(b.data)) {
                if (groups.Current(ButtonGroupId(b.data)))
                    want.push_back(groups.Current(ButtonGroupId(b.data)));
            } else if (b.command && IsButtonBuilt(b)) {
                want.push_back(b.command);
            }
        }
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].command) got.push_back(shown[i].command);
            if (shown[i].command == 0) {
                EXPECT_TRUE(i > 0 && i + 1 < shown.size()) << "separator at an end";
                if (i > 0) {
                    EXPECT_NE(shown[i - 1].command, 0u) << "two separators";
                }
            } else if (!ButtonControlKind(shown[i].data)) {
                EXPECT_NE(FindCommand(shown[i].command), nullptr);
            }
        }
        EXPECT_EQ(got, want);
    }
    // The boxes always show; a command the table lacks never does.
    EXPECT_TRUE(IsButtonBuilt({kCtlLayer, 0x00160301}));
    EXPECT_FALSE(IsButtonBuilt({1, 0}));
    EXPECT_TRUE(IsButtonBuilt({kCmdViewAll, 0}));
}

TEST(ToolbarGroups, GroupButtonsFollowTheLastCommandUsed) {
    CToolbarGroups groups;
    // At start a group shows its button's own command when built, else its first built
    // command, else nothing.
    for (const CzqToolbarInfo& g : PopupGroups()) {
        SCOPED_TRACE(g.id);
        const std::vector<UINT> built = BuiltGroupCommands(g.id);
        const UINT cur = groups.Current(g.id);
        if (built.empty())
            EXPECT_EQ(cur, 0u);
        else
            EXPECT_NE(std::find(built.begin(), built.end(), cur), built.end());
    }
    // A circle command from the circle group: that group alone follows it.
    EXPECT_EQ(groups.MarkCommand(kCmdCircleCenterTangent), std::vector<UINT>{163});
    EXPECT_EQ(groups.Current(163), 33542u);
    // Run again: nothing changes; a command of no group changes no button.
    EXPECT_TRUE(groups.MarkCommand(kCmdCircleCenterTangent).empty());
    const UINT lines = groups.Current(161);
    EXPECT_TRUE(groups.MarkCommand(kCmdViewAll).empty());
    EXPECT_TRUE(groups.MarkCommand(0).empty());
    EXPECT_EQ(groups.Current(161), lines);
    EXPECT_EQ(groups.Current(163), 33542u);
    // The copy group's button of the rotate-copy bar shows the copy command last used.
    groups.MarkCommand(kCmdMirrorVerticalCopy);
    EXPECT_EQ(groups.Current(168), 33355u);
    const std::vector<CzqButton> shown = VisibleButtons(*FindToolbarInfo(149), groups);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const CzqButton& b) {
        return b.command == kCmdMirrorVerticalCopy && ButtonGroupId(b.data) == 168;
    }));
    groups.Reset();
    EXPECT_NE(groups.Current(163), 33542u);
}

TEST_F(ToolbarsTest, LayerBoxFollowsLayersAndTheActiveDocument) {
    const CAppSettings settings = DefaultAppSettings();
    EXPECT_TRUE(LayerComboModel(nullptr, settings).items.empty());
    EXPECT_FALSE(LayerComboModel(nullptr, settings).enabled);

    CQvelDoc a, b;
    MakeLayers(a, {{"LAYER1", 0}, {"\x90\x7d", 4}, {"", 6}});  // 図 in the system code page
    MakeLayers(b, {{"B1", 2}});
    CComboModel m = LayerComboModel(&a, settings);
    ASSERT_EQ(m.items.size(), 3u);
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.selection, 0);
    EXPECT_EQ(m.items[1].text, "図");
    EXPECT_EQ(m.items[1].color, settings.m_ColorTable.GetColor(4));
    EXPECT_EQ(m.items[2].text, "");
    EXPECT_EQ(m.items[2].value, 2);

    // A layer change, through the box or elsewhere, shows on the next refill.
    OnLayerPicked(&a, 2);
    EXPECT_EQ(a.m_nActiveLayer, 2);
    EXPECT_EQ(LayerComboModel(&a, settings).selection, 2);
    OnLayerPicked(&a, 7);  // out of range: refused, the active layer stays
    EXPECT_EQ(LayerComboModel(&a, settings).selection, 2);
    OnLayerPicked(nullptr, 0);

    // A document switch lists the other document's layers; back again, its own.
    m = LayerComboModel(&b, settings);
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(m.items[0].text, "B1");
    EXPECT_EQ(m.selection, 0);
    EXPECT_EQ(LayerComboModel(&a, settings).selection, 2);

    // A layer added to the document shows after the refill.
    MakeLayers(b, {{"B1", 2}, {"B2", 8}});
    b.m_nActiveLayer = 1;
    m = LayerComboModel(&b, settings);
    ASSERT_EQ(m.items.size(), 2u);
    EXPECT_EQ(m.selection, 1);
}

TEST_F(ToolbarsTest, LineBoxesFollowTheSettings) {
    CAppSettings settings = DefaultAppSettings();
    CComboModel types = LineTypeComboModel(settings);
    ASSERT_EQ(types.items.size(), 5u);
    EXPECT_EQ(types.selection, 0);
    CComboModel widths = LineWidthComboModel(settings);
    ASSERT_EQ(widths.items.size(), 16u);
    EXPECT_EQ(widths.items[0].text, "W01");
    EXPECT_EQ(widths.items[8].text, "W09");
    EXPECT_EQ(widths.items[9].text, "W10");
    EXPECT_EQ(widths.items[15].text, "W16");

    // The line-type settings change the current values: both boxes show them.
    settings.m_nCurLineType = 3;
    settings.m_nCurLineWidth = 9;
    EXPECT_EQ(LineTypeComboModel(settings).selection, 3);
    EXPECT_EQ(LineWidthComboModel(settings).selection, 9);

    // Picking in the boxes changes the current values; values outside are refused.
    struct Case {
        int pick, wantType, wantWidth;
    };
    const Case cases[] = {{4, 4, 4}, {0, 0, 0}, {-1, 0, 0}, {5, 0, 5}, {16, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        OnLineTypePicked(nullptr, settings, c.pick);
        OnLineWidthPicked(nullptr, settings, c.pick);
        EXPECT_EQ(settings.m_nCurLineType, c.wantType);
        EXPECT_EQ(settings.m_nCurLineWidth, c.wantWidth);
    }
    // A damaged current value selects nothing rather than a wrong item.
    settings.m_nCurLineType = 9;
    EXPECT_EQ(LineTypeComboModel(settings).selection, -1);
}

}  // namespace

namespace {

// Picking in the line boxes restyles the selected elements of the active document (type
// or width only, as picked) and leaves the others alone; without a selection or a
// document only the current values change.
TEST_F(ToolbarsTest, PickedLineStyleGoesToTheSelectedElements) {
    CQvelDoc doc;
    CAppSettings settings = DefaultAppSettings();
    MakeLayers(doc, {{"L1", 0}});
    auto* picked = new CVecLine;
    picked->m_nLineType = 2;
    picked->m_nWidthClass = 7;
    auto* other = new CVecLine;
    Put(doc.m_elements, picked);
    Put(doc.m_elements, other);

    OnLineTypePicked(&doc, settings, 3);  // nothing selected yet
    EXPECT_EQ(settings.m_nCurLineType, 3);
    EXPECT_EQ(picked->m_nLineType, 2);

    ASSERT_TRUE(doc.SelectElement(0));
    OnLineTypePicked(&doc, settings, 4);
    EXPECT_EQ(picked->m_nLineType, 4);
    EXPECT_EQ(picked->m_nWidthClass, 7);  // the width stays
    OnLineWidthPicked(&doc, settings, 12);
    EXPECT_EQ(picked->m_nLineType, 4);
    EXPECT_EQ(picked->m_nWidthClass, 12);
    EXPECT_EQ(other->m_nLineType, 0);
    EXPECT_EQ(other->m_nWidthClass, 0);
    EXPECT_TRUE(doc.IsModified());

    OnLineWidthPicked(nullptr, settings, 1);
    EXPECT_EQ(settings.m_nCurLineWidth, 1);
    EXPECT_EQ(picked->m_nWidthClass, 12);
}

}  // namespace
