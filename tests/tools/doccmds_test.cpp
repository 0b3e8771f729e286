// The command manager's own document commands: the layer commands through their dialog
// models, the size filter, and the side effects of commands that start other tools.
#include <gtest/gtest.h>

#include "dialogs/settingsdlg.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "harness.h"
#include "platform/cp932.h"
#include "rastkit/rastkit.h"
#include "tools/tooldlgs.h"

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

TEST_F(DocCommands, AddLayerProposesTheNextNameAndKeepsTheActiveLayer) {
    ASSERT_EQ(doc.m_nLayerCount, 1);
    // Cancelled: nothing is added.
    dialogs.ExpectModel("ﾚｲﾔ追加", nullptr, IDCANCEL);
    Run(33782);
    EXPECT_EQ(doc.m_nLayerCount, 1);
    dialogs.ExpectModel("ﾚｲﾔ追加", [](CDialogModel& m) {
        auto& add = static_cast<CDlgLayerAdd&>(m);
        EXPECT_STREQ(add.m_strName, "LAYER2");
        add.m_nColor = 3;
    });
    Run(33782);
    ASSERT_EQ(doc.m_nLayerCount, 2);
    EXPECT_EQ(doc.m_pLayers[1].m_nColor, 6);
    EXPECT_EQ(doc.m_nActiveLayer, 0);
    EXPECT_TRUE(doc.UpdateEditCommand(33782, nullptr));
    EXPECT_TRUE(doc.UpdateEditCommand(33781, nullptr));
}

TEST_F(DocCommands, ActiveAndDeleteLayerChooseFromTheLayerList) {
    EXPECT_FALSE(doc.UpdateEditCommand(33781, nullptr));
    EXPECT_FALSE(doc.UpdateEditCommand(33780, nullptr));
    ASSERT_TRUE(doc.AddLayer("SECOND", 4, FALSE));
    ASSERT_EQ(doc.m_nLayerCount, 2);
    dialogs.ExpectModel("ｱｸﾃｨﾌﾞﾚｲﾔ設定", [](CDialogModel& m) {
        CDlgField* list = m.Field(kFieldLayerList);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->items.size(), 2u);
        EXPECT_EQ(list->items[1], "SECOND");
        static_cast<CDlgLayerSelect&>(m).m_nLayer = 1;
    });
    Run(33781);
    EXPECT_EQ(doc.m_nActiveLayer, 1);

    // Deleting asks first; No keeps the layer, Yes deletes it.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        dialogs.ExpectModel("ﾚｲﾔ削除",
                            [](CDialogModel& m) { static_cast<CDlgLayerSelect&>(m).m_nLayer = 1; });
        boxes.answers.push_back(answer);
        Run(33780);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text,
                  "レイヤ「SECOND」とそのレイヤに属するオブジェクトを削除しますか？");
        boxes.calls.clear();
        EXPECT_EQ(doc.m_nLayerCount, answer == IDYES ? 1 : 2);
    }
}

TEST_F(DocCommands, TheSizeFilterTogglesAndEndsTheRunningToolAndTheOtherDocumentsFilter) {
    AddLine(10, 10, 50, 10);
    doc.m_nVectorMode = 1;
    CQvelDoc other;
    ASSERT_TRUE(other.InitNewDrawing(CNewDocumentValues{200, 0, 0, 0, 1, {0, 0, 0, 0}}));
    other.m_nVectorMode = 1;
    other.m_nFilterMode = 1;
    shell.documents = {&doc, &other};
    Run(33453);
    ASSERT_EQ(mgr->GetCurrentCommandId(), 33453);
    Run(33488);
    EXPECT_EQ(doc.m_nFilterMode, 1);
    EXPECT_EQ(other.m_nFilterMode, 0);
    BOOL checked = FALSE;
    EXPECT_TRUE(doc.UpdateEditCommand(33488, &checked));
    EXPECT_TRUE(checked);
    // A selection tool other than the rectangle and polygon ones gives way.
    EXPECT_EQ(mgr->GetCurrentOperation(), nullptr);
    Run(33488);
    EXPECT_EQ(doc.m_nFilterMode, 0);
    shell.documents.clear();
}

TEST_F(DocCommands, EndPointCommandsKeepASelectionOfLinesOnly) {
    mgr->Factory().Add<IdleTool>(33744, 3358);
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
            ASSERT_GT(doc.m_elements.Add(pl), 0);
            doc.m_elements.Select(1, &doc.m_selInfo);
        }
        Run(33744);
        EXPECT_EQ(mgr->GetCurrentCommandId(), 33744);
        EXPECT_EQ(doc.m_selInfo.m_nSelTotal, c.kept);
    }
    // Without the tool in the table the command does nothing.
    EXPECT_FALSE(doc.OnCmdMsg(33745, 0));
}

}  // namespace
}  // namespace toolharness

namespace toolharness {
namespace {

TEST_F(DocCommands, LayerCopyAndMoveCarryTheSelectionToTheChosenLayer) {
    ASSERT_TRUE(doc.AddLayer("SECOND", 4, FALSE));
    doc.SetActiveLayer(0, FALSE);
    doc.m_nVectorMode = 1;
    AddLine(10, 10, 50, 10);
    AddLine(10, 20, 50, 20);
    EXPECT_FALSE(doc.UpdateEditCommand(33784, nullptr));  // nothing selected
    doc.m_elements.Select(0, &doc.m_selInfo);
    EXPECT_TRUE(doc.UpdateEditCommand(33784, nullptr));
    auto chooseSecond = [](CDialogModel& m) { static_cast<CDlgLayerSelect&>(m).m_nLayer = 1; };

    dialogs.ExpectModel("ﾚｲﾔｺﾋﾟｰ", chooseSecond);
    Run(33784);
    ASSERT_EQ(doc.m_elements.GetCount(), 3);
    const CVecElement* copy = doc.m_elements.GetAt(2);
    EXPECT_EQ(copy->m_nLayer, 1);
    EXPECT_EQ(copy->m_nColor, doc.m_pLayers[1].m_nColor);
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_FALSE(doc.m_elements.GetAt(0)->IsSelected());
    EXPECT_EQ(doc.m_nActiveLayer, 1);
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_elements.GetCount(), 2);

    doc.ClearSelection(FALSE);
    doc.SetActiveLayer(0, FALSE);
    doc.m_elements.Select(1, &doc.m_selInfo);
    dialogs.ExpectModel("ﾚｲﾔ移動", chooseSecond);
    Run(33783);
    EXPECT_EQ(doc.m_elements.GetAt(1)->m_nLayer, 1);
    EXPECT_EQ(doc.m_elements.GetAt(0)->m_nLayer, 0);
    EXPECT_EQ(doc.m_nActiveLayer, 1);
}

TEST_F(DocCommands, LayerCopyAndMoveAreNotOfferedInRasterMode) {
    ASSERT_TRUE(doc.AddLayer("SECOND", 4, FALSE));
    doc.SetActiveLayer(0, FALSE);
    CRasterLayer* source = doc.ActiveLayer();
    rastGCRec pen{1, 3};
    const G_LINE l{100, 100, 200, 100};
    ASSERT_EQ(rastLine(source->m_hRaster, &pen, &l), 1);
    source->m_bRasterBlank = 0;
    doc.m_nVectorMode = 0;
    ASSERT_EQ(source->SelectWindow({90, 90}, {210, 110}, FALSE), 1);
    EXPECT_FALSE(doc.UpdateEditCommand(33784, nullptr));
    EXPECT_FALSE(doc.UpdateEditCommand(33783, nullptr));
    Run(33783);
    EXPECT_EQ(doc.m_nActiveLayer, 0);
}

}  // namespace
}  // namespace toolharness
