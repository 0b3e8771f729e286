// Scripted sessions of the vector editing tools on generated drawings: the corner tool
// (fillet and chamfer of two lines sharing an end) and the extension of lines to an
// indicated element. The changed ends lie on the element they were brought to, arcs on
// their circle; each change is one undo step whose undo and redo give the stored vector
// block back byte for byte; refused picks leave the drawing as it was.
#include <cmath>
#include <numbers>

#include "platform/cmdids.h"
#include "tools/editing/extend.h"
#include "veditsession.h"

namespace toolharness {
namespace {

// ---- corner -------------------------------------------------------------------------------

TEST_F(VectorEdit, RoundingShortensBothLinesAndJoinsThemWithAQuarterArc) {
    AddLine(60, 50, 50, 50);  // line 1, its end at the corner
    AddLine(50, 50, 50, 60);  // line 2, its start at the corner
    const Bytes before = Stored();
    StartTool(kCmdCorner);
    Feed(CDPoint(57, 50));
    EXPECT_EQ(StepName(), "SecondLine");
    AnswerCorner(0, 5.0);
    Feed(CDPoint(50, 57));
    EXPECT_EQ(StepName(), "FirstLine");
    ASSERT_EQ(doc.m_elements.GetCount(), 3);
    EXPECT_LT(Dist(LineAt(0).m_ptStart, CDPoint(60, 50)), kTol);
    EXPECT_LT(Dist(LineAt(0).m_ptEnd, CDPoint(55, 50)), kTol);
    EXPECT_LT(Dist(LineAt(1).m_ptStart, CDPoint(50, 55)), kTol);
    EXPECT_LT(Dist(LineAt(1).m_ptEnd, CDPoint(50, 60)), kTol);
    ASSERT_EQ(Last()->GetType(), kVecArc);
    const auto& arc = *static_cast<CVecArc*>(Last());
    EXPECT_LT(Dist(arc.m_ptCenter, CDPoint(55, 55)), kTol);
    EXPECT_NEAR(arc.m_dRadius, 5.0, kTol);
    for (const CDPoint& end : {arc.m_ptStart, arc.m_ptEnd}) {
        EXPECT_NEAR(Dist(end, arc.m_ptCenter), 5.0, kTol);
        EXPECT_TRUE(Dist(end, CDPoint(55, 50)) < kTol || Dist(end, CDPoint(50, 55)) < kTol);
    }
    // The quarter toward the old corner, not the three quarters away from it.
    const double h = 5.0 / std::numbers::sqrt2;
    EXPECT_TRUE(arc.ContainsPoint(CDPoint(55 - h, 55 - h), 1e-6));
    EXPECT_FALSE(arc.ContainsPoint(CDPoint(55 + h, 55 + h), 1e-6));
    // Line 1's line type and width class, the current layer and colour.
    int type = -1, width = -1;
    EXPECT_TRUE(arc.GetLineAttr(&type, &width));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(arc.m_nColor, 5);
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    EXPECT_EQ(mgr->Session().corner.size, 5.0);
    ExpectOneStep(35, before);
}

TEST_F(VectorEdit, ChamferCutsTheSameDepthFromBothLines) {
    AddLine(50, 50, 60, 50, 3);
    AddLine(50, 60, 50, 50);
    const Bytes before = Stored();
    StartTool(kCmdCorner);
    Feed(CDPoint(57, 50));
    AnswerCorner(1, 3.0);
    Feed(CDPoint(50, 57));
    ASSERT_EQ(doc.m_elements.GetCount(), 3);
    EXPECT_LT(Dist(LineAt(0).m_ptStart, CDPoint(53, 50)), kTol);
    EXPECT_LT(Dist(LineAt(1).m_ptEnd, CDPoint(50, 53)), kTol);
    const CVecLine& cut = LineAt(2);
    EXPECT_NEAR(Dist(cut.m_ptStart, cut.m_ptEnd), 3 * std::numbers::sqrt2, kTol);
    EXPECT_EQ(cut.m_nLineType, 3);
    EXPECT_EQ(mgr->Session().corner.method, 1);
    ExpectOneStep(35, before);
}

TEST_F(VectorEdit, CornerThatDoesNotFitWarnsAndOffersTheDialogAgain) {
    // A radius beyond the lines' lengths, then a collinear pair: no fillet either way.
    struct Case {
        CDPoint a0, a1, b0, b1;
        double size;
    } cases[] = {
        {{60, 50}, {50, 50}, {50, 50}, {50, 60}, 20.0},
        {{40, 50}, {50, 50}, {50, 50}, {60, 50}, 2.0},
    };
    StartTool(kCmdCorner);
    for (const Case& c : cases) {
        doc.m_elements.RemoveAll();
        AddLine(c.a0.x, c.a0.y, c.a1.x, c.a1.y);
        AddLine(c.b0.x, c.b0.y, c.b1.x, c.b1.y);
        doc.m_undo.Reset();
        const Bytes before = Stored();
        Feed(Mid(c.a0, c.a1));
        double shownAgain = 0;
        AnswerCorner(0, c.size);
        AnswerCorner(0, c.size, IDCANCEL, &shownAgain);
        Feed(Mid(c.b0, c.b1));
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].id, 50025u);
        EXPECT_TRUE(boxes.calls[0].flags & MB_ICONEXCLAMATION);
        boxes.calls.clear();
        EXPECT_NEAR(shownAgain, c.size, 1e-9);
        EXPECT_EQ(Stored(), before);
        EXPECT_FALSE(doc.m_undo.CanUndo());
        EXPECT_EQ(StepName(), "FirstLine");
    }
}

TEST_F(VectorEdit, CornerRefusesPicksThatAreNotTwoLinesSharingOneEnd) {
    AddLine(10, 10, 30, 10);  // 0
    AddLine(10, 20, 30, 20);  // 1 parallel, no shared end
    AddLine(20, 0, 20, 30);   // 2 crosses 0 and 1
    AddCircle(80, 80, 5);     // 3
    const Bytes before = Stored();
    StartTool(kCmdCorner);
    Feed(CDPoint(80, 75));  // a circle is not taken
    EXPECT_EQ(StepName(), "FirstLine");
    Feed(CDPoint(15, 10));
    ASSERT_EQ(StepName(), "SecondLine");
    // Lines it cannot corner say why; a click beside any line stays silent.
    const struct {
        CDPoint p;
        UINT message;
    } picks[] = {{CDPoint(15, 20), 50940u},
                 {CDPoint(20, 25), 50940u},
                 {CDPoint(15, 10), 50941u},
                 {CDPoint(80, 75), 0u}};
    for (const auto& k : picks) {
        boxes.calls.clear();
        Feed(k.p);
        EXPECT_EQ(StepName(), "SecondLine") << k.p.x << "," << k.p.y;
        if (k.message) {
            ASSERT_EQ(boxes.calls.size(), 1u) << k.p.x << "," << k.p.y;
            EXPECT_EQ(boxes.calls[0].id, k.message);
            EXPECT_TRUE(boxes.calls[0].flags & MB_ICONEXCLAMATION);
        } else {
            EXPECT_TRUE(boxes.calls.empty());
        }
    }
    Tool()->OnBack({});
    EXPECT_EQ(StepName(), "FirstLine");
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

TEST_F(VectorEdit, StartingAnEditingToolKeepsTheStepBeforeIt) {
    for (int id : {kCmdCorner, kCmdEndPointHorizontal, kCmdEndPointVertical,
                   kCmdEndPointToElement}) {
        SCOPED_TRACE(id);
        doc.m_elements.RemoveAll();
        doc.m_undo.Reset();
        AddLine(60, 50, 50, 50);
        AddLine(50, 50, 50, 60);
        StartTool(kCmdCorner);
        Feed(CDPoint(57, 50));
        AnswerCorner(0, 5.0);
        Feed(CDPoint(50, 57));
        ASSERT_EQ(UndoKind(), 35);
        StartTool(id);
        EXPECT_EQ(UndoKind(), 35);
        EXPECT_TRUE(doc.m_undo.CanUndo());
        doc.OnEditUndo();
        EXPECT_EQ(doc.m_elements.GetCount(), 2);
    }
}

TEST_F(VectorEdit, CornerDialogShowsTheRealWorldSizeAtTheDrawingScale) {
    doc.m_nScaleNum = 1;
    doc.m_nScaleDen = 100;
    CDlgCorner dlg(&doc, CCornerSettings{});
    EXPECT_NEAR(dlg.m_dValue, 500.0, 1e-9);
    dlg.m_dValue = 200.0;
    dlg.Finish(IDOK);
    EXPECT_NEAR(DisplayUnitToMm(dlg.m_dValue), 2.0, 1e-9);
}

// The size is checked in the unit it is typed in: at 200 dpi from one pixel to a million
// pixels (the largest shrinking with the drawing scale), both bounds then divided by the
// scale as the value shown is, pixels never scaled; a refusal names the bounds in that
// unit. A size typed in metres rounds the corner by as many millimetres.
TEST_F(VectorEdit, CornerDialogChecksTheSizeInTheDisplayUnit) {
    struct Case {
        int unit;
        int den;  // scale 1:den
        double typed;
        const char* message;  // none when accepted
    };
    const char* mm = "0.127 から 127000 までの数値を入力してください。";
    const char* m = "0.000127 から 127 までの数値を入力してください。";
    const char* inch = "0.005 から 5000 までの数値を入力してください。";
    const Case cases[] = {
        {UNIT_MM, 1, 5, nullptr},
        {UNIT_MM, 1, 0.1, mm},
        {UNIT_MM, 1, 127001, mm},
        {UNIT_M, 1, 0.05, nullptr},
        {UNIT_M, 1, 0.0001, m},
        {UNIT_M, 1, 128, m},
        {UNIT_INCH, 1, 0.2, nullptr},
        {UNIT_INCH, 1, 0.004, inch},
        {UNIT_INCH, 1, 5001, inch},
        {UNIT_M, 100, 0.05, nullptr},
        {UNIT_M, 100, 0.01, "0.0127 から 1.27e+06 までの数値を入力してください。"},
        {UNIT_PIXEL, 100, 1000000, nullptr},
        {UNIT_PIXEL, 100, 0.5, "1 から 1e+06 までの数値を入力してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " 1:" << c.den << " " << c.typed);
        Settings().m_nDisplayUnit = c.unit;
        doc.m_nScaleNum = 1;
        doc.m_nScaleDen = c.den;
        CDlgCorner dlg(&doc, CCornerSettings{});
        dlg.m_dValue = c.typed;
        const CDlgFailure f = dlg.Confirm(IDOK);
        if (!c.message) {
            EXPECT_FALSE(f);
            continue;
        }
        EXPECT_EQ(f.field, 3094);
        EXPECT_EQ(f.text, c.message);
    }

    doc.m_nScaleDen = 1;
    Settings().m_nDisplayUnit = UNIT_M;
    AddLine(60, 50, 50, 50);
    AddLine(50, 50, 50, 60);
    StartTool(kCmdCorner);
    Feed(CDPoint(57, 50));
    AnswerCorner(0, 0.005);
    Feed(CDPoint(50, 57));
    ASSERT_EQ(doc.m_elements.GetCount(), 3);
    EXPECT_LT(Dist(LineAt(0).m_ptEnd, CDPoint(55, 50)), kTol);
    EXPECT_LT(Dist(LineAt(1).m_ptStart, CDPoint(50, 55)), kTol);
}

// Two walls drawn as one L on the sheet and converted in CAD mode meet at one end; the
// corner rounds them with the arc tangent to both at the radius from where they meet.
TEST_F(VectorEdit, CornerOfTwoConvertedWallsRoundsAtTheirIntersection) {
    ConvertStrokes({{200, 400, 900, 400}, {900, 400, 900, 1000}}, 7);
    CDPoint corner, alongA, alongB;
    doc.PixelToMm(CDPoint(900, 400), &corner);
    doc.PixelToMm(CDPoint(550, 400), &alongA);
    doc.PixelToMm(CDPoint(900, 700), &alongB);
    ASSERT_EQ(doc.m_elements.GetCount(), 2);
    ASSERT_EQ(At(0)->GetType(), kVecLine);
    ASSERT_EQ(At(1)->GetType(), kVecLine);
    // The conversion already made them meet: one shared end, on the drawn corner.
    const CVecLine& a = LineAt(0);
    const CVecLine& b = LineAt(1);
    double shared = 1e9;
    CDPoint meet;
    for (const CDPoint& p : {a.m_ptStart, a.m_ptEnd})
        for (const CDPoint& q : {b.m_ptStart, b.m_ptEnd})
            if (Dist(p, q) < shared) shared = Dist(p, q), meet = p;
    ASSERT_LT(shared, kTol);
    EXPECT_LT(Dist(meet, corner), 0.5);
    const auto far = [&](const CVecLine& l) {
        return Dist(l.m_ptStart, meet) > Dist(l.m_ptEnd, meet) ? l.m_ptStart : l.m_ptEnd;
    };
    const CDPoint fa = far(a), fb = far(b);
    const Bytes before = Stored();
    const double r = 10.0;
    StartTool(kCmdCorner);
    Feed(alongA);
    AnswerCorner(0, r);
    Feed(alongB);
    ASSERT_EQ(doc.m_elements.GetCount(), 3);
    ASSERT_EQ(Last()->GetType(), kVecArc);
    const auto& arc = *static_cast<CVecArc*>(Last());
    EXPECT_NEAR(arc.m_dRadius, r, kTol);
    // Each wall now ends where the arc takes over, at the tangent length from the point
    // where they met (r for a right angle; the converted walls are nearly square).
    const double turn =
        std::acos(((fa.x - meet.x) * (fb.x - meet.x) + (fa.y - meet.y) * (fb.y - meet.y)) /
                  (Dist(fa, meet) * Dist(fb, meet)));
    EXPECT_NEAR(turn, std::numbers::pi / 2, 0.01);
    const double tangent = r / std::tan(turn / 2);
    for (int i = 0; i < 2; ++i) {
        const CVecLine& l = LineAt(i);
        const CDPoint end =
            Dist(l.m_ptStart, meet) < Dist(l.m_ptEnd, meet) ? l.m_ptStart : l.m_ptEnd;
        EXPECT_NEAR(Dist(end, meet), tangent, 1e-6);
        EXPECT_TRUE(Dist(end, arc.m_ptStart) < kTol || Dist(end, arc.m_ptEnd) < kTol);
    }
    ExpectOneStep(35, before);
}

// ---- extend to an element -------------------------------------------------------------------

TEST_F(VectorEdit, LineTargetMovesThePickedLinesNearerEndOntoIt) {
    AddLine(100, 20, 100, 120);  // target
    AddLine(40, 50, 70, 50);     // lengthened
    AddLine(130, 60, 80, 60);    // crosses the target: shortened, stored from its fixed end
    StartTool(kCmdEndPointToElement, false);
    ClickDoc(CDPoint(100, 100));
    EXPECT_EQ(StepName(), "Element");
    Bytes before = Stored();
    ClickDoc(CDPoint(68, 50));
    EXPECT_EQ(StepName(), "Element");
    EXPECT_LT(Dist(LineAt(1).m_ptStart, CDPoint(40, 50)), kTol);
    EXPECT_LT(Dist(LineAt(1).m_ptEnd, CDPoint(100, 50)), kTol);
    ExpectOneStep(31, before);
    before = Stored();
    ClickDoc(CDPoint(126, 60));
    EXPECT_LT(Dist(LineAt(2).m_ptStart, CDPoint(80, 60)), kTol);
    EXPECT_LT(Dist(LineAt(2).m_ptEnd, CDPoint(100, 60)), kTol);
    ExpectOneStep(31, before);
    EXPECT_LT(Dist(LineAt(0).m_ptStart, CDPoint(100, 20)), kTol);
}

TEST_F(VectorEdit, HorizontalAndVerticalModesWorkThroughTheFixedEnd) {
    struct Case {
        int id;
        CDPoint a, b, pick, fixed, moved;
    } cases[] = {
        // Both ends at one x: the working line is horizontal all the same.
        {kCmdEndPointHorizontal, {40, 50}, {40, 70}, {40, 69}, {40, 50}, {100, 50}},
        {kCmdEndPointVertical, {150, 40}, {160, 45}, {159, 45}, {150, 40}, {150, 30}},
    };
    for (const Case& c : cases) {
        doc.m_elements.RemoveAll();
        if (c.id == kCmdEndPointHorizontal)
            AddLine(100, 10, 100, 120);
        else
            AddLine(120, 30, 220, 30);
        AddLine(c.a.x, c.a.y, c.b.x, c.b.y);
        StartTool(c.id, false);
        ClickDoc(c.id == kCmdEndPointHorizontal ? CDPoint(100, 100) : CDPoint(200, 30));
        ASSERT_EQ(StepName(), "Element");
        const Bytes before = Stored();
        ClickDoc(c.pick);
        EXPECT_LT(Dist(LineAt(1).m_ptStart, c.fixed), kTol) << c.id;
        EXPECT_LT(Dist(LineAt(1).m_ptEnd, c.moved), kTol) << c.id;
        ExpectOneStep(31, before);
    }
}

TEST_F(VectorEdit, CircleTargetOffersBothCrossingsAndTakesTheOneNearerTheClick) {
    AddCircle(100, 100, 20);
    AddLine(20, 100, 60, 100);
    StartTool(kCmdEndPointToElement);
    Feed(CDPoint(100, 80));
    ASSERT_EQ(StepName(), "Element");
    const Bytes before = Stored();
    Feed(CDPoint(58, 100));
    ASSERT_EQ(StepName(), "Destination");
    auto* t = static_cast<VCKOpEndPointToElement*>(Tool());
    EXPECT_EQ(t->Candidates().size(), 2u);
    EXPECT_EQ(Stored(), before);
    Feed(CDPoint(125, 101));
    EXPECT_EQ(StepName(), "Element");
    EXPECT_LT(Dist(LineAt(1).m_ptStart, CDPoint(20, 100)), kTol);
    EXPECT_NEAR(Dist(LineAt(1).m_ptEnd, CDPoint(100, 100)), 20.0, kTol);
    EXPECT_LT(Dist(LineAt(1).m_ptEnd, CDPoint(120, 100)), kTol);
    ExpectOneStep(31, before);
}

TEST_F(VectorEdit, PolylineEndSegmentIsExtendedAlongItself) {
    AddLine(100, 10, 100, 200);
    AddPolyline({CDPoint(20, 150), CDPoint(40, 150), CDPoint(50, 160)});
    StartTool(kCmdEndPointToElement, false);
    ClickDoc(CDPoint(100, 100));
    const Bytes before = Stored();
    ClickDoc(CDPoint(49, 159));
    const auto& poly = *static_cast<CVecPolyline*>(At(1));
    ASSERT_EQ(poly.m_nCount, 3);
    EXPECT_LT(Dist(poly.m_pVertices[0], CDPoint(20, 150)), kTol);
    EXPECT_LT(Dist(poly.m_pVertices[2], CDPoint(100, 210)), kTol);
    ExpectOneStep(31, before);
}

TEST_F(VectorEdit, FenceChangesEveryCrossedLineInOneStepButNeverTheTarget) {
    AddLine(100, 10, 100, 200);  // target
    AddLine(40, 50, 70, 50);     // crossed exactly half way
    AddLine(40, 60, 75, 60);
    AddLine(30, 70, 60, 70);
    AddLine(80, 100, 90, 100);  // not crossed
    StartTool(kCmdEndPointToElement, false);
    ClickDoc(CDPoint(100, 150));
    const Bytes before = Stored();
    Drag(CDPoint(55, 40), CDPoint(55, 80));
    EXPECT_EQ(StepName(), "Element");
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(LineAt(i).m_ptEnd.x, 100.0, kTol) << i;
    EXPECT_NEAR(LineAt(1).m_ptStart.x, 40.0, kTol);
    EXPECT_NEAR(LineAt(4).m_ptEnd.x, 90.0, kTol);
    EXPECT_LT(Dist(LineAt(0).m_ptStart, CDPoint(100, 10)), kTol);
    ExpectOneStep(32, before);
}

TEST_F(VectorEdit, ExtendRefusesWhatCannotReachTheTarget) {
    AddLine(100, 10, 100, 200);  // target
    AddLine(40, 10, 40, 50);     // parallel to it
    AddCircle(300, 300, 5);
    AddLine(280, 250, 290, 250);  // its horizontal misses the circle
    const Bytes before = Stored();
    StartTool(kCmdEndPointToElement, false);
    ClickDoc(CDPoint(100, 100));
    ClickDoc(CDPoint(40, 48));
    EXPECT_EQ(StepName(), "Destination");
    ClickDoc(CDPoint(40, 48));
    RightClickDoc(CDPoint(40, 48));
    RightClickDoc(CDPoint(40, 48));
    EXPECT_EQ(StepName(), "Target");
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    StartTool(kCmdEndPointHorizontal, false);
    ClickDoc(CDPoint(300, 295));
    ASSERT_EQ(StepName(), "Element");
    ClickDoc(CDPoint(289, 250));
    EXPECT_EQ(StepName(), "Destination");
    RightClickDoc(CDPoint(289, 250));
    RightClickDoc(CDPoint(289, 250));
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

}  // namespace
}  // namespace toolharness
