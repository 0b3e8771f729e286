// Update requests of the menus and toolbars go the way of the commands: the running tool,
// then the command manager's rules, then the document's own.
#include <gtest/gtest.h>

#include "elements/line.h"
#include "harness.h"
#include "platform/cmdids.h"
#include "rastkit/rastkit.h"
#include "view/frame.h"

namespace toolharness {
namespace {

// A tool that claims the update of one command and leaves every other alone.
class ClaimingTool : public VCKOperate {
public:
    BOOL OnUpdateCommand(UINT id, BOOL* enabled, BOOL* checked) override {
        // FALSE leaves the request unanswered, so it goes on to the manager's rules and then the
        // document's. Answering TRUE for every id would keep the later checks in the last test
        // from reaching the document.
        if (id != kCmdMeasureDistance) return FALSE;
        *enabled = FALSE;
        *checked = TRUE;
        return TRUE;
    }
};

class UpdateRouting : public ToolSession {
protected:
    // Builds a fresh context for each request, so every call reads the view and document as they
    // stand at that moment. Asking is not a pure read: an update can change the running tool, so
    // the order of calls in a test matters.
    CCmdState State(UINT id) {
        CCmdContext ctx;
        ctx.view = view.get();
        ctx.doc = &doc;
        return UpdateCommand(id, ctx);
    }
};

TEST_F(UpdateRouting, SelectionCommandsFollowTheModeAndTheContent) {
    struct Case {
        const char* what;
        int vector;
        bool lines;
        bool ink;
        UINT id;
        BOOL enabled;
    };
    // In vector mode the element list decides, in raster mode the ink. The fifth row has a line in
    // the list and still expects FALSE, because vector lines do not count in raster mode.
    const Case cases[] = {
        {"vector, empty list", 1, false, false, kCmdDefaultSelect, FALSE},
        {"vector, lines, object", 1, true, false, kCmdDefaultSelect, TRUE},
        {"vector, lines, crossing", 1, true, false, kCmdSelectCross, TRUE},
        {"vector, lines, rectangle", 1, true, false, kCmdSelectRect, FALSE},
        {"raster, blank", 0, true, false, kCmdSelectRect, FALSE},
        {"raster, ink, rectangle", 0, false, true, kCmdSelectRect, TRUE},
        {"raster, ink, object", 0, false, true, kCmdDefaultSelect, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the elements are cleared between rows; ink drawn on the raster stays. The rows with
        // ink therefore come last, after the blank raster has been tried.
        doc.m_elements.RemoveAll();
        if (c.lines) AddLine(10, 10, 50, 10);
        CRasterLayer* layer = doc.ActiveLayer();
        ASSERT_NE(layer, nullptr);
        if (c.ink) {
            rastGCRec pen{1, 3};
            const G_LINE l{100, 100, 200, 100};
            ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &l), 1);
        }
        // rastLine draws on the raster handle, so the blank flag is set by hand to match the row.
        layer->m_bRasterBlank = c.ink ? 0 : 1;
        doc.m_nVectorMode = c.vector;
        EXPECT_EQ(State(c.id).enabled, c.enabled);
    }
}

TEST_F(UpdateRouting, TheRunningIdIsCheckedAndTheDefaultSelectionRunsAsObjectSelection) {
    AddLine(10, 10, 50, 10);
    doc.m_nVectorMode = 1;
    doc.OnCmdMsg(kCmdDefaultSelect, 0);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdSelectObject);
    // The running id is now kCmdSelectObject, yet the menu item asked about is kCmdDefaultSelect,
    // so the check mark has to treat the two as one.
    EXPECT_TRUE(State(kCmdDefaultSelect).checked);
    EXPECT_FALSE(State(kCmdSelectCross).checked);
    doc.OnCmdMsg(kCmdMeasureDistance, 0);
    EXPECT_TRUE(State(kCmdMeasureDistance).checked);
    EXPECT_TRUE(State(kCmdMeasureDistance).enabled);
    EXPECT_FALSE(State(kCmdDefaultSelect).checked);
    // The zoom tool on top is the running id.
    doc.OnCmdMsg(kCmdZoomRect, 0);
    EXPECT_TRUE(State(kCmdZoomRect).checked);
    EXPECT_FALSE(State(kCmdMeasureDistance).checked);
}

TEST_F(UpdateRouting, ATransformToolWhoseSelectionWentGivesWayAtTheNextUpdate) {
    AddLine(10, 10, 50, 10);
    doc.m_nVectorMode = 1;
    EXPECT_FALSE(State(kCmdBasePointMove).enabled);
    doc.m_elements.Select(0, &doc.m_selInfo);
    EXPECT_TRUE(State(kCmdBasePointMove).enabled);
    doc.OnCmdMsg(kCmdBasePointMove, 0);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdBasePointMove);
    EXPECT_TRUE(State(kCmdBasePointMove).checked);
    doc.ClearSelection(FALSE);
    // The result is kept in s because this single request does both things: it reports the command
    // as disabled and leaves object selection running.
    const CCmdState s = State(kCmdBasePointMove);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdSelectObject);
}

TEST_F(UpdateRouting, TheRunningToolIsAskedFirstAndCommandsItLeavesReachTheDocument) {
    // Registered under kCmdLine, so starting that command runs ClaimingTool.
    mgr->Factory().Add<ClaimingTool>(kCmdLine, 3337);
    doc.OnCmdMsg(kCmdLine, 0);
    BOOL running = FALSE;
    EXPECT_TRUE(doc.UpdateEditCommand(kCmdLine, &running));
    EXPECT_TRUE(running);
    const CCmdState claimed = State(kCmdMeasureDistance);
    // Disabled but checked can only be the tool's answer, since the running id is kCmdLine and not
    // the measuring command.
    EXPECT_FALSE(claimed.enabled);
    EXPECT_TRUE(claimed.checked);
    // A command of neither the tool nor the manager keeps the document's own rule.
    BOOL checked = TRUE;
    EXPECT_EQ(doc.UpdateEditCommand(kCmdSelectVectorize, &checked), TRUE);
    EXPECT_EQ(checked, doc.m_nSelectMode == 2);
    EXPECT_FALSE(doc.UpdateEditCommand(kCmdRadiusChange, nullptr));
}

}  // namespace
}  // namespace toolharness
