/*
 * Drives the layer settings model directly, without a window, on documents built by hand. The
 * model shows the layers through a page of rows; scrolling changes which layer a row stands for,
 * while ticks and the current layer stay with their layers. Edits remain in the model until Apply
 * writes them to the document. The model counts its current layer from 1, whereas rows and the
 * document's active layer count from 0.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialogs/layerdlg.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/line.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "settings/settings.h"
#include "support/putelement.h"

namespace {

// Reports a fixed command id as the running one, so a test can put the document in the middle of a
// correction without starting it.
class RunningTool : public CDocCommandManager {
public:
    explicit RunningTool(int id) : m_id(id) {}
    int GetCurrentCommandId() const override { return m_id; }
    int m_id;
};

class LayerDialog : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    void SetUp() override {
        m_prev = SetMessageBoxService(&m_boxes);
    }
    void TearDown() override { SetMessageBoxService(m_prev); }
    // A document of `count` layers "L1".."Ln", colours 2 (red), the given one active.
    static void Build(CQvelDoc& doc, int count, int active) {
        doc.m_pLayers = std::make_unique<CRasterLayer[]>(static_cast<std::size_t>(count));
        doc.m_nLayerCount = count;
        doc.m_nActiveLayer = active;
        for (int i = 0; i < count; ++i) {
            doc.m_pLayers[i].SetName(("L" + std::to_string(i + 1)).c_str());
            doc.m_pLayers[i].m_nColor = 2;
        }
    }
    // One character a row: '-' for a row without a layer, 'x' for ticked, 'o' for unticked.
    std::string Rows(const CLayerSettingsModel& m) {
        std::string s;
        for (int n = 0; n < CLayerSettingsModel::kPage; ++n)
            s += m.m_nRowLayer[n] < 0 ? '-' : m.m_nRowCheck[n] ? 'x' : 'o';
        return s;
    }
    CMessageBoxRecorder m_boxes;
    CMessageBoxService* m_prev = nullptr;
};

TEST_F(LayerDialog, PagesAndScrolling) {
    struct Case {
        int count, active, maxTop, top;
    };
    // The highest top is the start of the last page of 8: 20 layers need three pages, so 16. The
    // dialog opens with the active layer on top unless that passes the limit, so active 9 gives 9
    // of 20 layers but 8 of 10.
    const Case cases[] = {
        {8, 0, 0, 0}, {10, 0, 8, 0}, {16, 0, 8, 0}, {10, 9, 8, 8}, {20, 9, 16, 9}, {3, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " layers, active " << c.active);
        CQvelDoc doc;
        Build(doc, c.count, c.active);
        CLayerSettingsModel m(doc);
        EXPECT_EQ(m.m_nMaxTop, c.maxTop);
        EXPECT_EQ(m.m_nTop, c.top);
        EXPECT_EQ(m.m_nCurrent, c.active + 1);
        doc.OnCloseDocument();
    }
    CQvelDoc doc;
    Build(doc, 10, 0);
    CLayerSettingsModel m(doc);
    m.VScroll(kScrollLineDown, 0);
    EXPECT_EQ(m.m_nTop, 4);
    m.VScroll(kScrollPageDown, 0);
    EXPECT_EQ(m.m_nTop, 8);  // clamped
    // From top 8 only layers 9 and 10 are left, and the other six rows are empty.
    EXPECT_EQ(Rows(m), "xx------");
    // A thumb position snaps down to a step of 4 rows, so 7 becomes 4.
    m.VScroll(kScrollThumbPosition, 7);
    EXPECT_EQ(m.m_nTop, 4);
    m.VScroll(kScrollTop, 0);
    EXPECT_EQ(m.m_nTop, 0);
    doc.OnCloseDocument();
}

TEST_F(LayerDialog, TheCurrentLayerStaysVisible) {
    CQvelDoc doc;
    Build(doc, 10, 1);
    CLayerSettingsModel m(doc);
    m.VScroll(kScrollTop, 0);  // opened with the current layer in row 0
    m.ShowAll(false);
    EXPECT_EQ(Rows(m), "oxoooooo");
    m.m_nRowCheck[1] = 0;  // the user clears the current layer's tick
    m.ClickCheck(1);
    EXPECT_EQ(m.m_nRowCheck[1], 1);
    // A tick kept while scrolling away and back.
    m.m_nRowCheck[0] = 1;
    // Row 0 was ticked without ClickCheck, so scrolling itself has to store the ticks by layer
    // before the rows are refilled.
    m.VScroll(kScrollBottom, 0);
    m.VScroll(kScrollTop, 0);
    EXPECT_EQ(Rows(m), "xxoooooo");
    m.ShowAll(true);
    EXPECT_EQ(Rows(m), "xxxxxxxx");
    doc.OnCloseDocument();
}

TEST_F(LayerDialog, RunningCorrectionsRefuseAnotherCurrentLayer) {
    struct Case {
        int command;
        bool refused;
    };
    for (const Case& c :
         {Case{kCmdGridCorrection, true}, Case{kCmdMultiPointCorrect, true}, Case{0, false}}) {
        SCOPED_TRACE(c.command);
        CQvelDoc doc;
        Build(doc, 3, 0);
        doc.SetCommandManager(std::make_unique<RunningTool>(c.command));
        CLayerSettingsModel m(doc);
        // The recorder outlives the loop pass, so an earlier refusal would be counted again.
        m_boxes.calls.clear();
        // Row 2 is layer 3. A refusal leaves layer 1 current and shows one message.
        m.ClickRow(2);
        EXPECT_EQ(m.m_nCurrent, c.refused ? 1 : 3);
        EXPECT_EQ(m_boxes.calls.size(), c.refused ? 1u : 0u);
        doc.OnCloseDocument();
    }
}

TEST_F(LayerDialog, NamesColoursAndOk) {
    CQvelDoc doc;
    Build(doc, 3, 0);
    auto* line = new CVecLine;
    line->m_nLayer = 1;
    // Differs from the layer's colour 2, so the recolouring by Apply shows.
    line->m_nColor = 9;
    Put(doc.m_elements, line);
    CLayerSettingsModel m(doc);
    m.ClickRow(1);
    EXPECT_EQ(m.m_strName, CString("L2"));
    EXPECT_FALSE(m.NameEdited(""));
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].id, 50034u);
    EXPECT_EQ(m.m_strName, CString("L2"));
    // A name that is too long is accepted but cut: 45 characters become 40.
    EXPECT_TRUE(m.NameEdited(CString(std::string(45, 'n').c_str())));
    EXPECT_EQ(m.m_strName.GetLength(), 40);
    // Takes a position in the colour list, and the stored colour is twice that: 3 becomes 6.
    m.ColorChanged(3);
    // Nothing reaches the document before OK.
    EXPECT_EQ(doc.m_pLayers[1].m_nColor, 2);
    // Also recolours the elements on the changed layer, so the line goes from 9 to 6, and makes
    // the clicked row's layer active.
    m.Apply();
    EXPECT_EQ(doc.m_pLayers[1].m_nColor, 6);
    EXPECT_EQ(std::string(doc.m_pLayers[1].GetName()), std::string(40, 'n'));
    EXPECT_EQ(line->m_nColor, 6);
    EXPECT_EQ(doc.m_nActiveLayer, 1);
    doc.OnCloseDocument();
}

}  // namespace
