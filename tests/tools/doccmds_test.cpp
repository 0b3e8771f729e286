// The command manager's own document commands: the layer commands through their dialog
// models, the size filter, and the side effects of commands that start other tools.
#include <gtest/gtest.h>

#include "dialogs/settingsdlg.h"
#include "dialogs/tooldlgs.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "harness.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "rastkit/rastkit.h"
#include "settings/settings.h"

namespace toolharness {
namespace {

class DocCommands : public ToolSession {
protected:
    void Run(UINT id) {
        doc.OnCmdMsg(id, 0);
        Pump();
    }
};

// A tool that only runs.
class IdleTool : public VCKOperate {};

TEST_F(DocCommands, TheSizeFilterTogglesAndEndsTheRunningToolAndTheOtherDocumentsFilter) {
    AddLine(10, 10, 50, 10);
    doc.m_nVectorMode = 1;
    CQvelDoc other;
    ASSERT_TRUE(other.InitNewDrawing(CNewDocumentValues{200, 0, 0, 0, 1, {0, 0, 0, 0}}));
    other.m_nVectorMode = 1;
    other.m_nFilterMode = 1;
    shell.documents = {&doc, &other};
    Run(kCmdSelectCross);
    ASSERT_EQ(mgr->GetCurrentCommandId(), kCmdSelectCross);
    Run(kCmdFilterSelect);
    EXPECT_EQ(doc.m_nFilterMode, 1);
    EXPECT_EQ(other.m_nFilterMode, 0);
    BOOL checked = FALSE;
    EXPECT_TRUE(doc.UpdateEditCommand(kCmdFilterSelect, &checked));
    EXPECT_TRUE(checked);
    // A selection tool other than the rectangle and polygon ones gives way.
    EXPECT_EQ(mgr->GetCurrentOperation(), nullptr);
    Run(kCmdFilterSelect);
    EXPECT_EQ(doc.m_nFilterMode, 0);
    shell.documents.clear();
}

TEST_F(DocCommands, SelectAllWithTheSizeFilterOnTakesOnlyTheSmallElements) {
    const double w = Settings().m_dSpeckleWidth, h = Settings().m_dSpeckleHeight;
    Settings().m_dSpeckleWidth = Settings().m_dSpeckleHeight = 2.0;
    CVecLine* small = AddLine(10, 10, 11, 11);
    CVecLine* large = AddLine(20, 20, 120, 20);
    doc.m_nVectorMode = 1;
    // The large element is selected beforehand: with the filter on, select all takes the
    // small ones in its place, and the statistics count exactly what is selected.
    for (const int filter : {1, 0}) {
        SCOPED_TRACE(filter);
        doc.ClearSelection(FALSE);
        ASSERT_TRUE(doc.m_elements.SelectElement(large, &doc.m_selInfo));
        doc.m_nFilterMode = filter;
        Run(kCmdSelectAll);
        EXPECT_TRUE(small->IsSelected());
        EXPECT_EQ(large->IsSelected(), filter == 0);
        EXPECT_EQ(doc.m_selInfo.m_nSelTotal, filter ? 1 : 2);
    }
    Settings().m_dSpeckleWidth = w;
    Settings().m_dSpeckleHeight = h;
}

TEST_F(DocCommands, EndPointCommandsKeepASelectionOfLinesOnly) {
    mgr->Factory().Add<IdleTool>(kCmdEndPointMove, 3358);
    struct Case {
        const char* what;
        bool polyline;
        int kept;
    };
    for (const Case& c : {Case{"lines", false, 1}, Case{"with a polyline", true, 0}}) {
        SCOPED_TRACE(c.what);
        doc.m_elements.RemoveAll();
        doc.m_selInfo.Reset();
        doc.m_nVectorMode = 1;
        AddLine(10, 10, 50, 10);
        doc.m_elements.Select(0, &doc.m_selInfo);
        if (c.polyline) {
            auto* pl = new CVecPolyline;
            pl->AddVertex(0, 0, TRUE);
            pl->AddVertex(5, 5, TRUE);
            ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(pl)), 0);
            doc.m_elements.Select(1, &doc.m_selInfo);
        }
        Run(kCmdEndPointMove);
        EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdEndPointMove);
        EXPECT_EQ(doc.m_selInfo.m_nSelTotal, c.kept);
    }
    // The move onto an element starts under the same rule.
    EXPECT_TRUE(doc.OnCmdMsg(kCmdEndPointOnElement, 0));
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdEndPointOnElement);
}

}  // namespace
}  // namespace toolharness

namespace toolharness {
namespace {}  // namespace
}  // namespace toolharness
