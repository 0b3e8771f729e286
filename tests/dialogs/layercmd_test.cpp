// The layer commands: add, delete, active layer and the layer list, with the user's
// answers scripted.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialogs/layerdlg.h"
#include "dialogs/settingsdlg.h"
#include "document/document.h"
#include "document/layer_fixture.h"
#include "elements/line.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "rastkit/rastkit.h"
#include "support/putelement.h"

namespace {

class LayerCommands : public ltest::LayerTest {
protected:
    // `count` layers "L1".."Ln" of 64 x 48 pixels, the given one active.
    static std::unique_ptr<CQvelDoc> Doc(int count, int active) {
        auto doc = std::make_unique<CQvelDoc>();
        doc->m_pLayers = std::make_unique<CRasterLayer[]>(static_cast<std::size_t>(count));
        doc->m_nLayerCount = count;
        doc->m_dDpiX = doc->m_dDpiY = 200;
        doc->UpdateDotsPerMm();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(doc->m_pLayers[i].CreateRaster(64, 48, 200, 200), 1);
            doc->m_pLayers[i].SetName(("L" + std::to_string(i + 1)).c_str());
            doc->m_pLayers[i].m_nColor = 2 * (i % 7);
        }
        doc->m_nActiveLayer = active;
        return doc;
    }
    // Runs a command; answer edits the model shown and gives the ending code.
    bool Run(UINT id, CQvelDoc* doc, const std::function<int(CDialogModel&)>& answer) {
        return RunLayerCommand(
            id, doc,
            [&](CDialogModel& m) {
                shown.push_back(m.Title());
                return answer(m);
            },
            [&](CLayerSettingsModel&) {
                shown.push_back("ﾚｲﾔ設定");
                return IDCANCEL;
            });
    }
    std::vector<std::string> shown;
};

TEST_F(LayerCommands, AddProposesTheNextNameAndKeepsTheActiveLayer) {
    auto doc = Doc(4, 1);
    EXPECT_TRUE(Run(kCmdAddLayer, doc.get(), [](CDialogModel& m) {
        auto& add = dynamic_cast<CDlgLayerAdd&>(m);
        EXPECT_EQ(add.m_strName, "LAYER5");
        add.m_nColor = 3;  // blue
        return IDOK;
    }));
    ASSERT_EQ(doc->m_nLayerCount, 5);
    EXPECT_EQ(std::string(doc->m_pLayers[4].GetName()), "LAYER5");
    EXPECT_EQ(doc->m_pLayers[4].m_nColor, 6);
    EXPECT_EQ(doc->m_nActiveLayer, 1);

    // Cancel adds nothing.
    Run(kCmdAddLayer, doc.get(), [](CDialogModel&) { return IDCANCEL; });
    EXPECT_EQ(doc->m_nLayerCount, 5);
}

TEST_F(LayerCommands, AFullDocumentRefusesBeforeTheDialog) {
    auto doc = Doc(kMaxLayers, 0);
    Run(kCmdAddLayer, doc.get(), [](CDialogModel&) { return IDOK; });
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_EQ(boxes_.calls[0].id, 50032u);
    EXPECT_EQ(doc->m_nLayerCount, kMaxLayers);
}

TEST_F(LayerCommands, SelectDialogsPresetTheActiveLayer) {
    auto doc = Doc(3, 2);
    // Active layer: the chosen one becomes active.
    Run(kCmdActiveLayer, doc.get(), [](CDialogModel& m) {
        auto& sel = dynamic_cast<CDlgLayerSelect&>(m);
        EXPECT_EQ(sel.m_nSelected, 2);
        EXPECT_EQ(sel.Field(3478)->items, (std::vector<std::string>{"L1", "L2", "L3"}));
        sel.m_nSelected = 0;
        return IDOK;
    });
    EXPECT_EQ(doc->m_nActiveLayer, 0);

    // Delete asks with the layer's name; No keeps it, Yes deletes it.
    auto pickSecond = [](CDialogModel& m) {
        dynamic_cast<CDlgLayerSelect&>(m).m_nSelected = 1;
        return IDOK;
    };
    boxes_.answers = {IDNO, IDYES};
    Run(kCmdDeleteLayer, doc.get(), pickSecond);
    EXPECT_EQ(doc->m_nLayerCount, 3);
    Run(kCmdDeleteLayer, doc.get(), pickSecond);
    ASSERT_EQ(doc->m_nLayerCount, 2);
    EXPECT_EQ(std::string(doc->m_pLayers[1].GetName()), "L3");
    ASSERT_EQ(boxes_.calls.size(), 2u);
    EXPECT_EQ(boxes_.calls[0].text, "レイヤ「L2」とそのレイヤに属するオブジェクトを削除しますか？");
    EXPECT_EQ(shown, (std::vector<std::string>{"ｱｸﾃｨﾌﾞﾚｲﾔ設定", "ﾚｲﾔ削除", "ﾚｲﾔ削除"}));
}

// Elements moved to another layer take its number and colour; copies go there selected
// and the originals stay; the target becomes active; each is one undo step.
TEST_F(LayerCommands, SelectedElementsMoveAndCopyToAnotherLayer) {
    auto doc = Doc(3, 0);
    doc->m_nVectorMode = 1;
    auto* line = new CVecLine;
    line->m_ptEnd = CDPoint(5, 5);
    auto* other = new CVecLine;
    other->m_ptEnd = CDPoint(9, 1);
    Put(doc->m_elements, line);
    Put(doc->m_elements, other);
    ASSERT_TRUE(doc->SelectElement(0));
    ASSERT_TRUE(CanRunLayerCommand(kCmdLayerMove, doc.get()));
    auto pick = [](int layer) {
        return [layer](CDialogModel& m) {
            dynamic_cast<CDlgLayerSelect&>(m).m_nSelected = layer;
            return IDOK;
        };
    };
    Run(kCmdLayerMove, doc.get(), pick(2));
    EXPECT_EQ(line->m_nLayer, 2);
    EXPECT_EQ(line->m_nColor, doc->m_pLayers[2].m_nColor);
    EXPECT_EQ(other->m_nLayer, 0);
    EXPECT_EQ(doc->m_nActiveLayer, 2);
    EXPECT_TRUE(doc->CanEditUndo());

    // Copied to layer 1: two elements more on the list, the copy on layer 1.
    doc->ClearSelection(FALSE);
    ASSERT_TRUE(doc->SelectElement(0));
    Run(kCmdLayerCopy, doc.get(), pick(1));
    ASSERT_EQ(doc->m_elements.GetCount(), 3);
    EXPECT_EQ(doc->m_elements.GetAt(2)->m_nLayer, 1);
    EXPECT_EQ(doc->m_elements.GetAt(2)->m_nColor, doc->m_pLayers[1].m_nColor);
    EXPECT_EQ(line->m_nLayer, 2);
    EXPECT_EQ(doc->m_nActiveLayer, 1);
    doc->OnEditUndo();
    EXPECT_EQ(doc->m_elements.GetCount(), 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"ﾚｲﾔ移動", "ﾚｲﾔｺﾋﾟｰ"}));

    // Without a selection neither runs.
    doc->ClearSelection(FALSE);
    EXPECT_FALSE(CanRunLayerCommand(kCmdLayerCopy, doc.get()));
}

// What a layer shows: its raster with its lifted selection.
std::vector<unsigned char> Seen(const CRasterLayer& l) {
    auto seen = ltest::Pixels(l.m_hRaster);
    const auto sel = ltest::Pixels(l.m_hSelection);
    for (std::size_t i = 0; i < seen.size() && i < sel.size(); ++i) seen[i] |= sel[i];
    return seen;
}

// A raster selection copied or moved to another layer lands at the same place, over the
// target's own ink; the copy keeps the source's pixels, the move takes them away; nothing
// stays selected and the target becomes active. One undo step gives both layers back
// their pixels and redo makes the change again.
TEST_F(LayerCommands, ARasterSelectionMovesAndCopiesToAnotherLayer) {
    constexpr int kWidth = 64;
    auto withBox = [](std::vector<unsigned char> px, RECT r) {
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x)
                px[static_cast<std::size_t>(y * kWidth + x)] = 1;
        return px;
    };
    // The picked box reaches the last row.
    const RECT picked{10, 36, 20, 47}, left{40, 5, 45, 10}, own{15, 15, 18, 40};
    for (const UINT id : {33784u, 33783u}) {
        SCOPED_TRACE(id);
        const bool copy = id == kCmdLayerCopy;
        auto doc = Doc(2, 0);
        CRasterLayer& src = doc->m_pLayers[0];
        CRasterLayer& dst = doc->m_pLayers[1];
        auto fill = [](CRasterLayer& l, RECT r) {
            ASSERT_EQ(FillRectangleTPicture(l.m_hRaster, r.left, r.top, r.right, r.bottom, 1), 1);
        };
        fill(src, picked);
        fill(src, left);
        fill(dst, own);
        src.m_bRasterBlank = dst.m_bRasterBlank = 0;
        const auto srcBefore = Seen(src), dstBefore = Seen(dst);
        const auto blank = std::vector<unsigned char>(srcBefore.size(), 0);
        ASSERT_EQ(src.SelectWindow(CDPoint(5, 30), CDPoint(30, 48), FALSE), 1);
        ASSERT_TRUE(CanRunLayerCommand(id, doc.get()));

        Run(id, doc.get(), [](CDialogModel& m) {
            dynamic_cast<CDlgLayerSelect&>(m).m_nSelected = 1;
            return IDOK;
        });
        const auto srcAfter = copy ? srcBefore : withBox(blank, left);
        const auto dstAfter = withBox(dstBefore, picked);
        EXPECT_EQ(Seen(src), srcAfter);
        EXPECT_EQ(Seen(dst), dstAfter);
        EXPECT_EQ(doc->m_nActiveLayer, 1);
        for (const CRasterLayer* l : {&src, &dst}) {
            EXPECT_EQ(ltest::Black(l->m_hSelection), 0);
            EXPECT_EQ(l->HasSelection(), 0);
        }
        ASSERT_TRUE(doc->CanEditUndo());

        doc->OnEditUndo();
        EXPECT_EQ(Seen(src), srcBefore);
        EXPECT_EQ(Seen(dst), dstBefore);
        EXPECT_EQ(dst.HasSelection(), 0);
        doc->OnEditRedo();
        EXPECT_EQ(Seen(src), srcAfter);
        EXPECT_EQ(Seen(dst), dstAfter);
        EXPECT_EQ(dst.HasSelection(), 0);
        // Deselecting what the undo lifted back, then redoing, still moves the pixels.
        doc->OnEditUndo();
        doc->ClearSelection(FALSE);
        doc->OnEditRedo();
        EXPECT_EQ(Seen(src), srcAfter);
        EXPECT_EQ(Seen(dst), dstAfter);
    }
}

// A move onto the active layer itself changes nothing and records no step.
TEST_F(LayerCommands, ARasterMoveOntoTheActiveLayerDoesNothing) {
    auto doc = Doc(2, 1);
    CRasterLayer& layer = doc->m_pLayers[1];
    ASSERT_EQ(FillRectangleTPicture(layer.m_hRaster, 10, 12, 20, 22, 1), 1);
    layer.m_bRasterBlank = 0;
    ASSERT_EQ(layer.SelectWindow(CDPoint(5, 5), CDPoint(30, 30), FALSE), 1);
    const auto before = Seen(layer);
    Run(kCmdLayerMove, doc.get(), [](CDialogModel&) { return IDOK; });  // the preset: layer 1
    EXPECT_EQ(Seen(layer), before);
    EXPECT_EQ(doc->m_nActiveLayer, 1);
    EXPECT_FALSE(doc->CanEditUndo());
    // Without a raster selection neither command is offered.
    layer.SelectAll(1, 1);
    EXPECT_FALSE(CanRunLayerCommand(kCmdLayerMove, doc.get()));
    EXPECT_FALSE(CanRunLayerCommand(kCmdLayerCopy, doc.get()));
}

TEST_F(LayerCommands, EnabledRules) {
    auto one = Doc(1, 0);
    auto two = Doc(2, 0);
    struct Case {
        UINT id;
        bool none, single, several;
    };
    const Case cases[] = {{kCmdDeleteLayer, false, false, true},
                          {kCmdActiveLayer, false, false, true},
                          {kCmdAddLayer, false, true, true},
                          {kCmdLayerImage, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CanRunLayerCommand(c.id, nullptr), c.none);
        EXPECT_EQ(CanRunLayerCommand(c.id, one.get()), c.single);
        EXPECT_EQ(CanRunLayerCommand(c.id, two.get()), c.several);
    }
    EXPECT_FALSE(RunLayerCommand(kCmdMeasureDistance, two.get(), nullptr, nullptr));
    // The layer list shows its own form.
    Run(kCmdLayerImage, two.get(), [](CDialogModel&) { return IDOK; });
    EXPECT_EQ(shown, std::vector<std::string>{"ﾚｲﾔ設定"});
}

}  // namespace
