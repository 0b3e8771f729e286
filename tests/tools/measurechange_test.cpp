// Scripted sessions of the measure change: a distance measured, the points that must
// follow marked by range rectangles, the new value typed; the marked points move by the
// difference along the measured direction, whole arcs and circles only when all of them
// lies in the range; "終了" leaves the drawing as it was and takes the dimension away.
#include "elements/dimension.h"
#include "platform/cmdids.h"
#include "support/putelement.h"
#include "tools/editing/measurechange.h"
#include "veditsession.h"

namespace toolharness {
namespace {

class MeasureChange : public VectorEdit {
protected:
    // The dialog answered with a code; with a value for "実行".
    void Answer(int code, double value = 0, double* shown = nullptr) {
        dialogs.ExpectModel(
            "測定変更",
            [=](CDialogModel& m) {
                auto& d = static_cast<CDlgMeasureChange&>(m);
                if (shown) *shown = d.m_dValue;
                if (code == IDOK) d.m_dValue = value;
            },
            code);
    }
    // A 100 x 50 rectangle of four lines with its corner at the origin.
    void AddRectangle() {
        AddLine(0, 0, 100, 0);
        AddLine(100, 0, 100, 50);
        AddLine(100, 50, 0, 50);
        AddLine(0, 50, 0, 0);
    }
    void Measure(const CDPoint& a, const CDPoint& b, const CDPoint& place) {
        Feed(a);
        Feed(b);
        Feed(place);
    }
    VCKOpMeasureChange* Tool() { return static_cast<VCKOpMeasureChange*>(VectorEdit::Tool()); }
    bool HasDimension() {
        for (int i = 0; i < doc.m_elements.GetCount(); ++i)
            if (At(i)->GetType() == kVecDimension) return true;
        return false;
    }
};

TEST_F(MeasureChange, TypingALongerWidthStretchesTheMarkedRightHalf) {
    AddRectangle();
    const Bytes before = Stored();
    StartTool(kCmdMeasureChangeHorizontal);
    double shown = 0;
    Answer(kMeasureMark, 0, &shown);
    Measure(CDPoint(0, 60), CDPoint(100, 62), CDPoint(50, 70));
    EXPECT_NEAR(shown, 100.0, 1e-9);
    EXPECT_TRUE(HasDimension());
    ASSERT_EQ(StepName(), "Range1");
    Answer(IDOK, 120);
    Feed(CDPoint(80, -10));
    Feed(CDPoint(120, 60));
    EXPECT_EQ(StepName(), "Point1");
    EXPECT_FALSE(HasDimension());
    ASSERT_EQ(doc.m_elements.GetCount(), 4);
    EXPECT_LT(Dist(LineAt(0).m_ptStart, CDPoint(0, 0)), kTol);
    EXPECT_LT(Dist(LineAt(0).m_ptEnd, CDPoint(120, 0)), kTol);
    EXPECT_LT(Dist(LineAt(1).m_ptStart, CDPoint(120, 0)), kTol);
    EXPECT_LT(Dist(LineAt(1).m_ptEnd, CDPoint(120, 50)), kTol);
    EXPECT_LT(Dist(LineAt(2).m_ptStart, CDPoint(120, 50)), kTol);
    EXPECT_LT(Dist(LineAt(2).m_ptEnd, CDPoint(0, 50)), kTol);
    EXPECT_LT(Dist(LineAt(3).m_ptStart, CDPoint(0, 50)), kTol);
    ExpectOneStep(55, before);
}

TEST_F(MeasureChange, ArcsAndCirclesMoveOnlyWhenWhollyMarked) {
    AddLine(10, 10, 40, 10);  // its end (40, 10) inside the range
    auto* arc = new CVecArc;  // one end outside the range
    arc->m_ptCenter = CDPoint(50, 30);
    arc->m_dRadius = 5;
    arc->m_ptStart = CDPoint(55, 30);
    arc->m_ptEnd = CDPoint(50, 25);
    Put(doc.m_elements, arc);
    AddCircle(45, 45, 3);  // wholly inside
    AddCircle(58, 45, 4);  // reaches beyond x = 60
    StartTool(kCmdMeasureChangeVertical);
    Answer(kMeasureMark);
    Measure(CDPoint(0, 0), CDPoint(0, 10), CDPoint(-5, 5));
    // Marking the same range twice records no point twice.
    Answer(kMeasureMark);
    Feed(CDPoint(35, 26));
    Feed(CDPoint(60, 55));
    const auto entries = Tool()->Marked().size();
    Answer(IDOK, 12);
    Feed(CDPoint(35, 26));
    Feed(CDPoint(60, 55));
    EXPECT_EQ(entries, 1u);  // the inner circle only: the line's end lies above y = 26
    EXPECT_LT(Dist(LineAt(0).m_ptEnd, CDPoint(40, 10)), kTol);
    const auto& a = *static_cast<CVecArc*>(At(1));
    EXPECT_LT(Dist(a.m_ptCenter, CDPoint(50, 30)), kTol);
    EXPECT_LT(Dist(static_cast<CVecCircle*>(At(2))->m_ptCenter, CDPoint(45, 47)), kTol);
    EXPECT_LT(Dist(static_cast<CVecCircle*>(At(3))->m_ptCenter, CDPoint(58, 45)), kTol);
}

TEST_F(MeasureChange, ReleasingPartOfAnArcKeepsItMarkedAndEndLeavesTheDrawingAlone) {
    auto* arc = new CVecArc;
    arc->m_ptCenter = CDPoint(50, 30);
    arc->m_dRadius = 5;
    arc->m_ptStart = CDPoint(55, 30);
    arc->m_ptEnd = CDPoint(50, 25);
    Put(doc.m_elements, arc);
    AddLine(60, 60, 80, 60);
    const Bytes before = Stored();
    StartTool(kCmdMeasureChangeFree);
    Answer(kMeasureMark);
    Measure(CDPoint(0, 0), CDPoint(30, 40), CDPoint(-10, 10));
    // What is marked when each dialog opens.
    std::vector<std::vector<int>> marked;
    const auto note = [&](CDialogModel&) {
        std::vector<int> ids;
        for (const CAffectedEntry& e : Tool()->Marked()) ids.push_back(e.index);
        marked.push_back(ids);
    };
    dialogs.ExpectModel("測定変更", note, kMeasureRelease);
    Feed(CDPoint(40, 20));
    Feed(CDPoint(90, 70));
    dialogs.ExpectModel("測定変更", note, IDCANCEL);
    Feed(CDPoint(54, 29));  // the arc's start and the whole line, not the arc's end
    Feed(CDPoint(90, 70));
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0], (std::vector<int>{0, 1}));
    EXPECT_EQ(marked[1], (std::vector<int>{0}));
    // "終了" drops the marks and the dimension.
    EXPECT_TRUE(Tool()->Marked().empty());
    EXPECT_EQ(StepName(), "Point1");
    EXPECT_FALSE(HasDimension());
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

// While the tool waits for a range, its temporary dimension is the list's last element.
// Ctrl+Z of the step drawn before takes back that step's line, not the dimension, and the
// line's marks go with it; a delete of the dimension sends the tool back to placing one.
TEST_F(MeasureChange, TheDimensionAndTheMarksFollowAnUndoOrADeleteWhileTheToolWaits) {
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "delete");
        doc.m_undo.Reset();
        doc.m_elements.RemoveAll();
        doc.m_selInfo.Reset();
        AddRectangle();
        auto extra = std::make_unique<CVecLine>();  // the last step drawn
        extra->m_ptStart = CDPoint(110, 0);
        extra->m_ptEnd = CDPoint(110, 50);
        ASSERT_TRUE(doc.m_undo.Begin(kUndoAddElement));
        ASSERT_GT(doc.m_elements.Add(std::move(extra)), 0);
        ASSERT_TRUE(doc.m_undo.End(1));
        doc.m_nVectorMode = 1;
        StartTool(kCmdMeasureChangeHorizontal);
        Answer(kMeasureMark);
        Measure(CDPoint(0, 60), CDPoint(100, 62), CDPoint(50, 70));
        Answer(kMeasureMark);
        Feed(CDPoint(80, -10));  // the rectangle's right side and the extra line
        Feed(CDPoint(120, 60));
        ASSERT_EQ(StepName(), "Range1");
        ASSERT_EQ(Tool()->Marked().size(), 4u);
        if (undo) {
            ASSERT_TRUE(doc.CanEditUndo());
            doc.OnCmdMsg(kCmdUndo, 0);
            Pump();
            ASSERT_EQ(doc.m_elements.GetCount(), 5);  // the rectangle and the dimension
            EXPECT_TRUE(HasDimension());
            EXPECT_EQ(Tool()->Marked().size(), 3u);
            EXPECT_EQ(StepName(), "Range1");
        } else {
            doc.m_elements.Select(5, &doc.m_selInfo);  // the dimension
            doc.OnCmdMsg(kCmdDelete, 0);
            Pump();
            EXPECT_FALSE(HasDimension());
            EXPECT_TRUE(Tool()->Marked().empty());
            ASSERT_EQ(StepName(), "Place");  // the place again
            Answer(kMeasureMark);
            Feed(CDPoint(50, 70));
            Answer(kMeasureMark);
            Feed(CDPoint(80, -10));
            Feed(CDPoint(120, 60));
        }
        Answer(IDOK, 120);
        Feed(CDPoint(80, -10));
        Feed(CDPoint(120, 60));
        EXPECT_FALSE(HasDimension());
        EXPECT_LT(Dist(LineAt(0).m_ptEnd, CDPoint(120, 0)), kTol);
        EXPECT_LT(Dist(LineAt(1).m_ptStart, CDPoint(120, 0)), kTol);
        EXPECT_LT(Dist(LineAt(2).m_ptStart, CDPoint(120, 50)), kTol);
        EXPECT_LT(Dist(LineAt(0).m_ptStart, CDPoint(0, 0)), kTol);
    }
}

TEST_F(MeasureChange, ExecuteIsRefusedWithoutAWordUntilPointsAreMarked) {
    for (const int marked : {0, 1}) {
        CDlgMeasureChange d(100, marked);
        const CDlgFailure f = d.Confirm(IDOK);
        EXPECT_EQ(static_cast<bool>(f), marked == 0);
        EXPECT_TRUE(f.text.empty());
        EXPECT_EQ(f.id, 0u);
        EXPECT_FALSE(d.Confirm(kMeasureMark));
    }
}

}  // namespace
}  // namespace toolharness
