// The popup panel of a group button as data: where it opens, its rows, its label and the
// delays that open and close it.
#include <gtest/gtest.h>

#include "platform/cmdids.h"
#include "view/popupgroup.h"

namespace {

TEST(PopupGroup, PanelOpensBesideTheButtonByTheBarsEdge) {
    const PopupRect desk{0, 0, 1000, 800};
    const PopupRect button{300, 200, 24, 23};
    struct Case {
        BarEdge edge;
        int x, y;
    } cases[] = {
        {BarEdge::Top, 300, 223},       // below, left-aligned
        {BarEdge::Bottom, 300, 200 - 90},  // above
        {BarEdge::Left, 324, 200},      // right of, top-aligned
        {BarEdge::Right, 300 - 130, 200},  // left of
        {BarEdge::Floating, 300, 223},  // below
    };
    for (const Case& c : cases) {
        const PopupRect r = PlacePopupPanel(c.edge, button, 130, 90, desk);
        EXPECT_EQ(r.x, c.x) << static_cast<int>(c.edge);
        EXPECT_EQ(r.y, c.y) << static_cast<int>(c.edge);
        EXPECT_EQ(r.w, 130);
        EXPECT_EQ(r.h, 90);
    }
}

TEST(PopupGroup, FloatingBarNearTheDesktopsEdgeKeepsThePanelOnIt) {
    const PopupRect desk{0, 0, 1000, 800};
    // Near the right and bottom edges: ends at the button's right edge, goes above it.
    PopupRect r = PlacePopupPanel(BarEdge::Floating, {950, 760, 24, 23}, 130, 90, desk);
    EXPECT_EQ(r.x, 974 - 130);
    EXPECT_EQ(r.y, 760 - 90);
    // A bar partly off the desktop on the left and top.
    r = PlacePopupPanel(BarEdge::Floating, {-40, -30, 24, 23}, 130, 90, desk);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    // Docked bars are not clamped.
    r = PlacePopupPanel(BarEdge::Right, {10, 5, 24, 23}, 130, 90, desk);
    EXPECT_EQ(r.x, 10 - 130);
}

TEST(PopupGroup, ButtonsWrapInRowsOfFive) {
    EXPECT_EQ(PopupPanelRows(11), (std::vector<int>{5, 5, 1}));
    EXPECT_EQ(PopupPanelRows(5), (std::vector<int>{5}));
    EXPECT_EQ(PopupPanelRows(6), (std::vector<int>{5, 1}));
    EXPECT_TRUE(PopupPanelRows(0).empty());
}

TEST(PopupGroup, LabelShowsTheSecondLineOfTheCommandsTextOrTheGroupsName) {
    EXPECT_EQ(PopupLabelText(kCmdVertexAdd, "頂点"), "頂点追加");  // "頂点を追加します\n頂点追加"
    EXPECT_EQ(PopupLabelText(kCmdMoveSelection, "移動"), "選択範囲を移動します");  // one line only
    EXPECT_EQ(PopupLabelText(0, "円"), "円");
    EXPECT_EQ(PopupLabelText(1, "円"), "円");  // no text at all
}

// The timer as the window would run it: the last start or stop asked for.
struct Timer {
    int ms = 0;
    void Follow(CPopupGroupState& s) {
        const int t = s.TakeTimer();
        if (t >= 0) ms = t;
    }
};

TEST(PopupGroup, RestingOpensAfterTheDelayAndLeavingCloses) {
    CPopupGroupState s;
    Timer t;
    s.EnterButton(3);
    t.Follow(s);
    EXPECT_EQ(t.ms, kPopupOpenDelayMs);
    EXPECT_EQ(s.Open(), 0u);
    s.Timeout(3);
    EXPECT_EQ(s.Open(), 3u);
    // Into the panel and out again: closes after the close delay.
    s.LeaveButton(3);
    t.Follow(s);
    EXPECT_EQ(t.ms, kPopupCloseDelayMs);
    s.EnterPanel();
    t.Follow(s);
    EXPECT_EQ(t.ms, 0);  // stays open
    s.LeavePanel();
    t.Follow(s);
    EXPECT_EQ(t.ms, kPopupCloseDelayMs);
    s.Timeout(0);
    EXPECT_EQ(s.Open(), 0u);
}

TEST(PopupGroup, LeavingBeforeTheDelayOpensNothing) {
    CPopupGroupState s;
    Timer t;
    s.EnterButton(3);
    s.LeaveButton(3);
    t.Follow(s);
    EXPECT_EQ(t.ms, 0);
    s.Timeout(0);
    EXPECT_EQ(s.Open(), 0u);
    // A delay running out while the mouse is over another button opens nothing either.
    s.EnterButton(3);
    s.Timeout(4);
    EXPECT_EQ(s.Open(), 0u);
}

TEST(PopupGroup, SwitchingRightPressAndClickOutsideAreImmediate) {
    CPopupGroupState s;
    s.RightPress(3);
    EXPECT_EQ(s.Open(), 3u);
    s.LeaveButton(3);
    s.EnterButton(4);
    EXPECT_EQ(s.Open(), 4u);
    // The close delay started on leaving 3 is gone: the panel of 4 stays.
    s.Timeout(4);
    EXPECT_EQ(s.Open(), 4u);
    s.PressOutside();
    EXPECT_EQ(s.Open(), 0u);
}

TEST(PopupGroup, ChoosingWhileTheMouseRestsOnTheButtonDoesNotReopenIt) {
    CPopupGroupState s;
    Timer t;
    s.RightPress(3);
    s.EnterButton(3);
    // Chosen (from the keyboard, say) with the mouse still on the group button.
    s.CommandRan();
    EXPECT_EQ(s.Open(), 0u);
    s.EnterButton(3);  // the button sees the mouse again once the panel is gone
    t.Follow(s);
    EXPECT_EQ(t.ms, 0);
    s.Timeout(3);
    EXPECT_EQ(s.Open(), 0u);
    // Off the button and back: resting opens the group again.
    s.LeaveButton(3);
    s.EnterButton(3);
    t.Follow(s);
    EXPECT_EQ(t.ms, kPopupOpenDelayMs);
    s.Timeout(3);
    EXPECT_EQ(s.Open(), 3u);
}

TEST(PopupGroup, ClickingTheGroupButtonRunsItWithoutOpeningTheGroup) {
    CPopupGroupState s;
    s.EnterButton(3);
    s.LeftPress(3);
    s.Timeout(3);
    EXPECT_EQ(s.Open(), 0u);
}

}  // namespace
