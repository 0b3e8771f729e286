// Scripted sessions of the contour height tool: a line dragged across contours numbers
// them from a base height in the order it meets them, index contours go to their own
// layer; a single click offers the polyline's own height; Cancel changes nothing. The
// height is kept in the polyline record and read back from a stored file.
#include <cmath>
#include <cstdio>

#include "elements/elemio.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "tools/editing/polyheight.h"
#include "veditsession.h"

namespace toolharness {
namespace {

// The dialog works in metres while the polyline keeps thousandths of a metre, so an expected
// height is the typed one times 1000: 7.25 becomes 7250.
class Heights : public VectorEdit {
protected:
    // Queues one dialog answer before the mouse action that opens it. The lambda runs after this
    // method has returned, so it copies its captures, and shown and mode must point to variables
    // that are still alive then.
    void AnswerHeights(double height, double increment, const char* index, int answer = IDOK,
                       double* shown = nullptr, int* mode = nullptr) {
        dialogs.ExpectModel(
            "高さ付け",
            [=](CDialogModel& m) {
                auto& d = static_cast<CDlgHeight&>(m);
                // What the tool offers is read out first, because the next lines overwrite the
                // height in the same model.
                if (shown) *shown = d.m_dHeight;
                if (mode) *mode = d.m_nMode;
                d.m_dHeight = height;
                d.m_dIncrement = increment;
                d.m_strIndex = CString(index);
            },
            answer);
    }
    // Six contours across x = 50, at y = 10, 20, ... 60 (listed out of order).
    void AddContours() {
        // The list order differs from the order along y, so numbering by list index would fail.
        // The middle vertex is 1 higher, so a line at x = 50 meets them at y = 11, 21, ... 61.
        for (double y : {30.0, 10.0, 20.0, 60.0, 40.0, 50.0})
            AddPolyline({CDPoint(10, y), CDPoint(50, y + 1), CDPoint(90, y)});
    }
    // Finds a contour by its first vertex, which lies at y itself and not at y + 1. The exact
    // comparison holds because the tests pass the same whole numbers.
    CVecPolyline& ContourAt(double y) {
        for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
            auto& p = PolylineAt(i);
            if (p.m_pVertices[0].y == y) return p;
        }
        // The failure does not end the test and a reference must be returned, so the first
        // polyline stands in; the list must not be empty.
        ADD_FAILURE() << "no contour at " << y;
        return PolylineAt(0);
    }
    std::string LayerName(int i) { return vq::ToUtf8(doc.m_pLayers[i].GetName()); }
};

TEST_F(Heights, ALineAcrossContoursNumbersThemFromItsStartAndSortsOutIndexContours) {
    AddContours();
    const int layers = doc.m_nLayerCount;
    // The snapshot for the undo check is taken with all contours selected, since the stored bytes
    // differ with the selection; it is cleared again before the tool starts.
    for (int i = 0; i < doc.m_elements.GetCount(); ++i) doc.SelectElement(i);
    const Bytes before = Stored();
    doc.ClearSelection(FALSE);
    StartTool(kCmdPolylineHeight, false);
    int mode = -1;
    AnswerHeights(100, 5, "25", IDOK, nullptr, &mode);
    Drag(CDPoint(50, 5), CDPoint(50, 65));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(StepName(), "Start");
    ASSERT_EQ(doc.m_nLayerCount, layers + 2);
    EXPECT_EQ(doc.m_nMainContourLayer, layers);
    EXPECT_EQ(doc.m_nIndexContourLayer, layers + 1);
    EXPECT_EQ(LayerName(layers), "主曲線レイヤ");
    EXPECT_EQ(LayerName(layers + 1), "計曲線レイヤ");
    for (int k = 0; k < 6; ++k) {
        const CVecPolyline& p = ContourAt(10.0 * (k + 1));
        // k counts the contours from the drag's start at y = 5: the one at y = 10 gets 100000, the
        // next 105000, the last 125000.
        const double h = 100000.0 + 5000.0 * k;
        EXPECT_EQ(p.GetHeight(), h) << k;
        EXPECT_EQ(p.GetHeightAssigned(), 1);
        const bool index = k == 0 || k == 5;  // 100 m and 125 m
        EXPECT_EQ(p.m_nLayer, index ? layers + 1 : layers) << k;
    }
    ExpectOneStep(54, before);
}

TEST_F(Heights, ASingleClickOffersThePolylinesOwnHeightInMetres) {
    AddLine(0, 0, 5, 5);
    CVecPolyline* p = AddPolyline({CDPoint(10, 10), CDPoint(40, 10)});
    p->SetHeight(12500.0);
    StartTool(kCmdPolylineHeight, false);
    double shown = 0;
    int mode = -1;
    // The increment of 99 must have no effect on a single polyline; the result is 7250 exactly.
    AnswerHeights(7.25, 99, "", IDOK, &shown, &mode);
    ClickDoc(CDPoint(25, 10));
    EXPECT_EQ(shown, 12.5);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(PolylineAt(1).GetHeight(), 7250.0);
    EXPECT_EQ(PolylineAt(1).GetHeightAssigned(), 1);
    // Without an index-contour height only the main-contour layer is made.
    EXPECT_GE(doc.m_nMainContourLayer, 0);
    EXPECT_EQ(doc.m_nIndexContourLayer, -1);
    EXPECT_EQ(PolylineAt(1).m_nLayer, doc.m_nMainContourLayer);
}

TEST_F(Heights, CancelAClickOnNothingAndHiddenContoursChangeNothing) {
    AddContours();
    const int layers = doc.m_nLayerCount;
    const Bytes before = Stored();
    StartTool(kCmdPolylineHeight, false);
    // The typed values still reach the dialog's model here, so only the Cancel code keeps them out
    // of the drawing.
    AnswerHeights(100, 5, "25", IDCANCEL);
    Drag(CDPoint(50, 5), CDPoint(50, 65));
    ClickDoc(CDPoint(150, 150));  // nothing there: no dialog
    // With all contours on one layer, a single visibility flag hides them together.
    for (int i = 0; i < doc.m_elements.GetCount(); ++i) At(i)->m_nLayer = 0;
    doc.ActiveLayer()->m_bVisible = 0;
    Drag(CDPoint(50, 5), CDPoint(50, 65));  // every contour hidden: no dialog
    doc.ActiveLayer()->m_bVisible = 1;
    EXPECT_EQ(doc.m_nLayerCount, layers);
    // A selection left by the clicks would show up in the stored bytes.
    doc.ClearSelection(FALSE);
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

TEST_F(Heights, IndexContoursAreExactMultiplesOfTheIntervalWhateverTheSign) {
    // The expected value is the distance up to the next multiple, not the usual remainder: 105000
    // lacks 20000 to 125000. 2^100 leaves 1 when divided by 3, so 2 is missing. An interval of 0
    // gives the number back.
    struct Case {
        double a, b, want;
    } cases[] = {{-50, 25, 0},
                 {100000, 25000, 0},
                 {105000, 25000, 20000},
                 {7, 0, 7},
                 // Far beyond a million intervals: answered at once, still exactly.
                 {std::ldexp(1.0, 100), std::ldexp(1.0, -10), 0},
                 {std::ldexp(1.0, 100), 3, 2}};
    for (const Case& c : cases) EXPECT_EQ(RemainderToMultiple(c.a, c.b), c.want) << c.a;
}

TEST_F(Heights, TheHeightTravelsInThePolylineRecordOfTheStoredFile) {
    CVecPolyline* p = AddPolyline({CDPoint(10, 10), CDPoint(40, 10)});
    p->SetHeight(-2500.0);
    p->SetHeightAssigned(1);
    const Bytes stored = Stored();
    // Emptying the list ensures that the polyline checked below came from the file.
    doc.m_elements.RemoveAll();
    ASSERT_GT(stored.size(), 0u);
    const std::string path = (work.path / "back.bin").string();
    {
        // The file is closed before it is opened for reading, so that buffered bytes have been
        // written out.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(stored.data(), 1, stored.size(), f);
        std::fclose(f);
    }
    CFile in;
    ASSERT_TRUE(in.Open(path.c_str(), CFile::modeRead));
    ASSERT_TRUE(doc.m_elements.ReadData(&in));
    ASSERT_EQ(doc.m_elements.GetCount(), 1);
    EXPECT_EQ(PolylineAt(0).GetHeight(), -2500.0);
    EXPECT_EQ(PolylineAt(0).GetHeightAssigned(), 1);
    // Storing again must give the same bytes, which covers the rest of the record besides the two
    // height fields.
    EXPECT_EQ(Stored(), stored);
}

}  // namespace
}  // namespace toolharness
