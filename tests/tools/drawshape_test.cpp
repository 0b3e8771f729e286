// Scripted sessions of the rectangle, polygon, polyline and parallel-line tools: the lines
// or polyline each adds with the current settings, the dialogs they open and what those
// take back, their undo steps, and the shapes they refuse.
#include <cmath>

#include "dialogs/drawshapedlg.h"
#include "elements/polyline.h"
#include "geometry/geometry.h"
#include "lineshape_session.h"
#include "settings/units.h"
#include "tools/drawing/drawshape.h"

namespace toolharness {
namespace {

// Drives the shape commands from command to stored elements: a test queues the answer for the
// dialog, runs the command, then feeds typed points, clicks or option presses and reads back the
// elements, the step name and the undo step. The queue comes first because the rectangle, polygon
// and parallel-line tools open their dialog while the command is still starting. Stored snapshots
// taken before the first point serve as the state one undo must give back. The two plain tests at
// the end skip the session and call the offset function and the dialog classes directly.
class ShapeTools : public LineShapeSession {
protected:
    // Expects lines from..from+n-1 to run around the points p[0..n] in order.
    void ExpectLoop(int from, const std::vector<CDPoint>& p) {
        // A loop of n lines is given as n + 1 points, the first one repeated at the end to close
        // it; five points stand for the four sides of a rectangle. Only a lower bound is checked,
        // so later elements may follow the loop.
        ASSERT_GE(Count(), from + static_cast<int>(p.size()) - 1);
        for (size_t i = 0; i + 1 < p.size(); ++i)
            ExpectLine(from + static_cast<int>(i), p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
    }
    // A wrong type is a non-fatal failure and gives null, so the cast is made only on an element
    // that reported itself as a polyline.
    CVecPolyline* Polyline(int i) {
        CVecElement* e = Element(i);
        EXPECT_TRUE(e && e->GetType() == kVecPolyline);
        return e && e->GetType() == kVecPolyline ? static_cast<CVecPolyline*>(e) : nullptr;
    }
    // Looks at the options the command bar shows at this moment; the tools change them with the
    // step, so the answer holds only until the next input.
    bool Offers(int control) const {
        for (const auto& c : barWindow.options)
            if (c.id == control) return true;
        return false;
    }
    // The selection has to be in place before the bar is told, since the notification carries
    // nothing but the control's id.
    void Choose(int control, int selection) {
        barWindow.Select(control, selection);
        bar.OnOptionChanged(control);
        Pump();
    }
    void PressFinish() {
        // The notification below goes straight to the bar whether or not the button is shown, so
        // its presence is checked first. A failed ASSERT leaves only this helper, not the calling
        // test.
        ASSERT_TRUE(Offers(kOptFinish));
        bar.OnOptionChanged(kOptFinish);
        Pump();
    }
};

TEST_F(ShapeTools, RectangleByTwoCornersWaitsForCornersThatSpanAnArea) {
    Run(kCmdRectangle);
    EXPECT_STREQ(Tool()->GetName(), "矩形");
    const Bytes empty = Stored();
    TypePoint(20, 20);
    // Same y as the first corner: a rectangle with no height. It is not taken, and the first
    // corner stays, so the next point completes the shape from (20, 20).
    TypePoint(40, 20);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(StepName(), "Second");
    TypePoint(40, 30);
    EXPECT_EQ(Count(), 4);
    ExpectLoop(0, {{20, 20}, {40, 20}, {40, 30}, {20, 30}, {20, 20}});
    ExpectCurrentAttributes(0);
    EXPECT_EQ(StepName(), "First");
    // The snapshot is from before the first corner, so a single undo has to take away all four
    // lines together.
    ExpectUndoRoundTrip(empty, 26);
}

TEST_F(ShapeTools, RectangleByTwoCornersShowsItsOutlineWhileTheMouseMoves) {
    Run(kCmdRectangle);
    MoveClick(100, 100);
    Move(160, 150);
    CheckOverlay("rectangle band");
    // The outline is 60 by 50 pixels, about 220 round; more than 100 cannot come from a single
    // side.
    EXPECT_GT(BandPixels(), 100);
    RightClick(160, 150);
    EXPECT_EQ(StepName(), "First");
    CheckOverlay("band gone");
    EXPECT_EQ(BandPixels(), 0);
}

TEST_F(ShapeTools, RectangleBySidesTakesTheDialogInTheDrawingScale) {
    doc.m_nScaleNum = 1;
    doc.m_nScaleDen = 2;
    // The sides open as 100 mm on paper, 200 in the field; 40 by 30 at the scale of 1/2 are
    // 20 by 15 mm on paper, placed with the point as the lower-left corner.
    dialogs.ExpectModel("矩形", [](CDialogModel& m) {
        auto& d = dynamic_cast<CDlgRectangle&>(m);
        EXPECT_DOUBLE_EQ(d.m_dWidth, 200);
        EXPECT_DOUBLE_EQ(d.m_dHeight, 200);
        EXPECT_TRUE(d.KeepsPosition());
        d.m_dWidth = 40;
        d.m_dHeight = 30;
        d.m_bLowerLeft = 1;
    });
    Run(kCmdRectangle2Side);
    EXPECT_STREQ(Tool()->GetName(), "2辺長さ矩形");
    ASSERT_EQ(StepName(), "Place");
    const Bytes empty = Stored();
    TypePoint(50, 80);
    // Document y grows down the page, so the corner 15 mm above the lower-left point at y = 80
    // lies at 65. The lines start at the placed point and run up, right, down and back.
    ExpectLoop(0, {{50, 80}, {50, 65}, {70, 65}, {70, 80}, {50, 80}});
    ExpectCurrentAttributes(0);
    ExpectUndoRoundTrip(empty, 26);
    // Every click places another one.
    TypePoint(100, 100);
    // The first rectangle is there again after the undo and redo, so the second one makes 4 + 4
    // lines.
    EXPECT_EQ(Count(), 8);
    EXPECT_EQ(StepName(), "Place");
}

// With the lower-left choice left alone the point is the centre. The unturned lower-left corner is
// 10 left of it and 5 below; a quarter turn makes that 5 right and 10 below, which is (105, 70),
// the first corner expected. The side of 20 then spans y from 50 to 70.
TEST_F(ShapeTools, RectangleBySidesTurnsAboutItsCentre) {
    dialogs.ExpectModel("矩形", [](CDialogModel& m) {
        auto& d = dynamic_cast<CDlgRectangle&>(m);
        d.m_dWidth = 20;
        d.m_dHeight = 10;
        d.m_dRotation = 90;
    });
    Run(kCmdRectangle2Side);
    TypePoint(100, 60);
    // Turned a quarter counter-clockwise on the screen about (100, 60): the width runs up
    // the page.
    ExpectLoop(0, {{105, 70}, {95, 70}, {95, 50}, {105, 50}, {105, 70}});
}

TEST_F(ShapeTools, PlacedShapesShowTheirBandAtTheCursorAndLeaveNothing) {
    struct Case {
        UINT command;
        const char* dialog;
        const char* dialogStep;  // the step that opens the dialog again
    };
    for (const Case c :
         {Case{kCmdRectangle2Side, "矩形", "Dialog"}, Case{kCmdPolygon, "多角形", "Radius"}}) {
        SCOPED_TRACE(c.dialog);
        dialogs.ExpectModel(c.dialog, [](CDialogModel& m) {
            // The same answer serves both dialogs: the cast gives null for the rectangle's, which
            // is then accepted with the values it opened with.
            if (auto* p = dynamic_cast<CDlgPolygon*>(&m)) p->m_dRadius = 20;
        });
        Run(c.command);
        // Painted before the cursor came over the view, the polygon has no centre to show
        // its band at; a band at the sheet's corner would stay behind.
        Repaint();
        if (c.command == kCmdPolygon) {
            EXPECT_EQ(BandPixels(), 0);
        }
        Move(200, 150);
        CheckOverlay("band at the cursor");
        EXPECT_GT(BandPixels(), 100);
        Move(150, 120);
        CheckOverlay("band moved");
        Click(150, 120);
        Repaint();
        CheckOverlay("after the shape");
        // After placing, the tool waits for another position, so the right click goes back and
        // opens the dialog at once. Its answer must be queued before the click; cancelling it
        // leaves the tool at the dialog step with no band.
        dialogs.ExpectModel(c.dialog, nullptr, IDCANCEL);
        RightClick(150, 120);
        EXPECT_EQ(StepName(), c.dialogStep);
        CheckOverlay("back at the dialog");
        EXPECT_EQ(BandPixels(), 0);
    }
}

TEST_F(ShapeTools, RectangleDialogWithoutASideStaysAndTheToolWaits) {
    dialogs.ExpectModel("矩形", [](CDialogModel& m) {
        dynamic_cast<CDlgRectangle&>(m).m_dWidth = 0;
    });
    Run(kCmdRectangle2Side);
    // The dialog refused OK without a word; closed, it leaves the tool at its first step.
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(StepName(), "Dialog");
    // Without an edit function the dialog is accepted as it opens. The typed point only opens it
    // again and is not used as a position, hence the step Place with nothing drawn yet.
    dialogs.ExpectModel("矩形", nullptr);
    TypePoint(30, 30);
    EXPECT_EQ(StepName(), "Place");
    EXPECT_EQ(Count(), 0);
}

TEST_F(ShapeTools, PolygonCornersLieOnOrAroundTheCircle) {
    struct Case {
        int corners;
        double rotation;
        int circumscribed;
        std::vector<CDPoint> loop;
    };
    // Corners around the circle lie further out so that the sides touch it: for a square 10 / cos
    // 45°, about 14.14. The triangle on the circle has its lower corners 10 · sin 30° = 5 below
    // the centre and h, about 8.66, to either side.
    const double r = 10 / std::cos(kPiDiv4);
    const double h = 10 * std::sqrt(3.0) / 2;
    const Case cases[] = {
        {4, 0, 0, {{40, 50}, {50, 40}, {60, 50}, {50, 60}, {40, 50}}},
        {4, 0, 1, {{50 - r, 50}, {50, 50 - r}, {50 + r, 50}, {50, 50 + r}, {50 - r, 50}}},
        // An odd count starts straight above the centre.
        {3, 0, 0, {{50, 40}, {50 + h, 55}, {50 - h, 55}, {50, 40}}},
    };
    for (const Case& c : cases) {
        // Tells the cases apart in a failure message: 40, 41 and 30.
        SCOPED_TRACE(c.corners * 10 + c.circumscribed);
        // Empties the drawing so that the expected lines start at index 0 in every case.
        doc.m_elements.RemoveAll();
        dialogs.ExpectModel("多角形", [&c](CDialogModel& m) {
            auto& d = dynamic_cast<CDlgPolygon&>(m);
            d.m_dRadius = 10;
            d.m_nCorners = c.corners;
            d.m_dRotation = c.rotation;
            d.m_nCircumscribed = c.circumscribed;
        });
        Run(kCmdPolygon);
        ASSERT_EQ(StepName(), "Centre");
        const Bytes before = Stored();
        TypePoint(50, 50);
        EXPECT_EQ(Count(), c.corners);
        ExpectLoop(0, c.loop);
        ExpectCurrentAttributes(0);
        ExpectUndoRoundTrip(before, 36);
    }
}

TEST_F(ShapeTools, PolygonDialogRefusesCountsOutOfRangeAndCancelClearsTheChoice) {
    dialogs.ExpectModel("多角形", [](CDialogModel& m) {
        auto& d = dynamic_cast<CDlgPolygon&>(m);
        EXPECT_EQ(d.m_nCorners, 3);
        EXPECT_DOUBLE_EQ(d.m_dRadius, 100);
        // One past the largest count accepted; 360 goes through further down. The refusal leaves
        // the tool at its first step.
        d.m_nCorners = 361;
    });
    Run(kCmdPolygon);
    EXPECT_EQ(StepName(), "Radius");
    // A later click opens it again; the choice made before a cancel does not stay.
    dialogs.ExpectModel(
        "多角形", [](CDialogModel& m) { dynamic_cast<CDlgPolygon&>(m).m_nCircumscribed = 1; },
        IDCANCEL);
    // At this step a click brings up the dialog instead of giving a point, so its answer is queued
    // beforehand.
    MoveClick(30, 30);
    EXPECT_EQ(StepName(), "Radius");
    dialogs.ExpectModel("多角形", [](CDialogModel& m) {
        auto& d = dynamic_cast<CDlgPolygon&>(m);
        EXPECT_EQ(d.m_nCircumscribed, 0);
        d.m_nCorners = 360;
    });
    MoveClick(30, 30);
    EXPECT_EQ(StepName(), "Centre");
    TypePoint(100, 70);
    EXPECT_EQ(Count(), 360);
    EXPECT_EQ(UndoKind(), 36);
}

TEST_F(ShapeTools, PolygonTypedValuesAndAZeroRadiusRefused) {
    dialogs.ExpectModel("多角形", nullptr, IDCANCEL);
    Run(kCmdPolygon);
    ASSERT_EQ(StepName(), "Radius");
    Type("0");
    ASSERT_EQ(barWindow.popups.size(), 1u);
    // Compares the start of the text only; whatever follows the prefix in the popup is left open.
    EXPECT_EQ(barWindow.popups[0].rfind("半径入力エラー", 0), 0u);
    EXPECT_EQ(StepName(), "Radius");
    Type("10");
    EXPECT_EQ(StepName(), "CornerCount");
    // Steps 1 and 2 keep the command line shut; typed values still land where they belong.
    EXPECT_FALSE(barWindow.editEnabled);
    // A count of 2 is taken without stopping the tool, and the shape that comes out is a triangle:
    // the third line expected below ends at the first corner again.
    Type("2");
    Type("0");
    ASSERT_EQ(StepName(), "Centre");
    TypePoint(50, 50);
    ExpectLoop(0, {{50, 40}, {50 + 10 * std::sqrt(3.0) / 2, 55}, {50 - 10 * std::sqrt(3.0) / 2, 55},
                   {50, 40}});
    // A right click goes back to the dialog.
    dialogs.ExpectModel("多角形", nullptr, IDCANCEL);
    RightClick(10, 10);
    EXPECT_EQ(StepName(), "Radius");
}

TEST_F(ShapeTools, PolylineOpenAndClosedFinishedByTheButton) {
    Run(kCmdPolyline);
    EXPECT_STREQ(Tool()->GetName(), "ポリライン");
    EXPECT_TRUE(Offers(kOptOpenClosed));
    const Bytes empty = Stored();
    TypePoint(10, 10);
    // An open polyline can be finished from two vertices on, a closed one from three; the button
    // appears only once the count is reached.
    EXPECT_FALSE(Offers(kOptFinish));
    TypePoint(40, 10);
    EXPECT_TRUE(Offers(kOptFinish));
    // The same point again is no vertex.
    TypePoint(40, 10);
    EXPECT_EQ(StepName(), "Vertex");
    TypePoint(40, 30);
    PressFinish();
    ASSERT_EQ(Count(), 1);
    CVecPolyline* pl = Polyline(0);
    // Four points were typed, but the repeated one added nothing, which leaves three vertices.
    ASSERT_EQ(pl->m_nCount, 3);
    ExpectPoint(pl->m_pVertices[0], 10, 10);
    ExpectPoint(pl->m_pVertices[2], 40, 30);
    EXPECT_EQ(pl->GetOpenFlag(), 1);
    ExpectCurrentAttributes(0);
    EXPECT_EQ(StepName(), "Start");
    ExpectUndoRoundTrip(empty, 25);

    // Chosen between two polylines, so it applies to the next one; the one already stored keeps
    // its open flag.
    Choose(kOptOpenClosed, 1);
    TypePoint(100, 10);
    TypePoint(130, 10);
    EXPECT_FALSE(Offers(kOptFinish));
    TypePoint(130, 40);
    PressFinish();
    ASSERT_EQ(Count(), 2);
    // Closing is held in the flag alone: the first vertex is not stored a second time at the end.
    EXPECT_EQ(Polyline(1)->m_nCount, 3);
    EXPECT_EQ(Polyline(1)->GetOpenFlag(), 0);
}

TEST_F(ShapeTools, PolylineFinishesOnAnEmptyLineAndStepsBackVertexByVertex) {
    Run(kCmdPolyline);
    TypePoint(10, 10);
    TypePoint(40, 10);
    TypePoint(40, 30);
    RightClick(200, 200);
    EXPECT_EQ(StepName(), "Vertex");
    // The cursor goes onto the last vertex, which moves again.
    ASSERT_FALSE(win.warps.empty());
    const POINT c = ClientOf(40, 30);
    // The warp is recorded as a screen point, which in this harness is the client pixel moved by
    // 1000 and 2000.
    EXPECT_EQ(win.warps.back().x, c.x + 1000);
    EXPECT_EQ(win.warps.back().y, c.y + 2000);
    TypePoint(60, 60);
    // An empty line finishes the polyline just as the button does. The vertex (40, 30) was
    // released by the right click, so (60, 60) stands in its place and the count is still three.
    Type("");
    ASSERT_EQ(Count(), 1);
    CVecPolyline* pl = Polyline(0);
    ASSERT_EQ(pl->m_nCount, 3);
    ExpectPoint(pl->m_pVertices[1], 40, 10);
    ExpectPoint(pl->m_pVertices[2], 60, 60);
    // Too few vertices: nothing happens.
    TypePoint(10, 100);
    Type("");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(StepName(), "Vertex");
}

TEST(OffsetPolyline, JointsMeetWhereTheOffsetSegmentsCross) {
    struct Case {
        std::vector<CDPoint> p;
        double d;
        BOOL closed;
        std::vector<CDPoint> q;
    };
    // A positive distance moves a segment from (x, y) direction toward (-y, x): travel along +x
    // shifts to +y, travel along +y shifts to -x. In the first case -5 puts the first segment on y
    // = -5 and the second on x = 105, so they meet at (105, -5), while the free ends move square
    // to their own segment.
    const Case cases[] = {
        {{{0, 0}, {100, 0}, {100, 100}}, -5, FALSE, {{0, -5}, {105, -5}, {105, 100}}},
        {{{0, 0}, {100, 0}, {100, 100}}, 5, FALSE, {{0, 5}, {95, 5}, {95, 100}}},
        // Collinear: the middle joint is the middle vertex moved by the offset.
        {{{0, 0}, {50, 0}, {100, 0}}, 5, FALSE, {{0, 5}, {50, 5}, {100, 5}}},
        // A closed square: every corner moves out diagonally.
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, -1, TRUE, {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}},
        // Two points closed: the segment moved.
        {{{0, 0}, {0, 10}}, 2, TRUE, {{-2, 0}, {-2, 10}}},
    };
    for (const Case& c : cases) {
        // The function writes one joint for each input point into an array the caller provides, so
        // the result is sized like the input.
        std::vector<CDPoint> q(c.p.size());
        ASSERT_TRUE(OffsetPolyline(c.p.data(), static_cast<int>(c.p.size()), c.d, q.data(),
                                   c.closed));
        for (size_t i = 0; i < q.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(q[i].x, c.q[i].x, 1e-9);
            EXPECT_NEAR(q[i].y, c.q[i].y, 1e-9);
        }
    }
    CDPoint one[1];
    // A single point has no segment to take a direction from, so the function returns FALSE.
    EXPECT_FALSE(OffsetPolyline(one, 1, 5, one, FALSE));
}

TEST_F(ShapeTools, ParallelLinesAlongAnOpenPath) {
    dialogs.ExpectModel("平行線", [](CDialogModel& m) {
        auto& d = dynamic_cast<CDlgParallelLines&>(m);
        EXPECT_DOUBLE_EQ(d.m_dTotal, 10);
        EXPECT_DOUBLE_EQ(d.m_dLine, 5);
    });
    Run(kCmdParallelLines);
    EXPECT_STREQ(Tool()->GetName(), "平行線");
    ASSERT_EQ(StepName(), "PathStart");
    const Bytes empty = Stored();
    TypePoint(20, 20);
    EXPECT_FALSE(Offers(kOptFinish));
    TypePoint(120, 20);
    EXPECT_TRUE(Offers(kOptFinish));
    TypePoint(120, 120);
    Move(150, 150);
    CheckOverlay("path and both chains");
    PressFinish();
    // Two path segments give two lines on each side. The chains lie 5 to either side of the path,
    // 10 apart in all, and are stored one after the other: first the one outside the bend with its
    // joint at (125, 15), then the inner one with its joint at (115, 25).
    ASSERT_EQ(Count(), 4);
    ExpectLine(0, 20, 15, 125, 15);
    ExpectLine(1, 125, 15, 125, 120);
    ExpectLine(2, 20, 25, 115, 25);
    ExpectLine(3, 115, 25, 115, 120);
    ExpectCurrentAttributes(0);
    EXPECT_EQ(StepName(), "PathStart");
    ExpectUndoRoundTrip(empty, 36);
}

TEST_F(ShapeTools, ParallelLinesClosedWithTypedWidths) {
    dialogs.ExpectModel("平行線", nullptr, IDCANCEL);
    Run(kCmdParallelLines);
    ASSERT_EQ(StepName(), "TotalWidth");
    // After the cancelled dialog both widths are typed in turn, and only then does the tool ask
    // for the path.
    Type("4");
    Type("2");
    ASSERT_EQ(StepName(), "PathStart");
    Choose(kOptOpenClosed, 1);
    TypePoint(20, 20);
    TypePoint(60, 20);
    EXPECT_FALSE(Offers(kOptFinish));
    TypePoint(60, 60);
    EXPECT_TRUE(Offers(kOptFinish));
    TypePoint(20, 60);
    Type("");
    ASSERT_EQ(Count(), 8);
    // A closed square path 4 wide: one square 2 outside, one 2 inside.
    ExpectLoop(0, {{18, 18}, {62, 18}, {62, 62}, {18, 62}, {18, 18}});
    ExpectLine(4, 22, 22, 58, 22);
    ExpectLine(7, 22, 58, 22, 22);
}

TEST_F(ShapeTools, ParallelLinesStepBackToTheDialog) {
    dialogs.ExpectModel("平行線", nullptr);
    Run(kCmdParallelLines);
    TypePoint(20, 20);
    TypePoint(60, 20);
    // The first right click drops the second point and stays in the path; the next one gives up
    // the start point and puts the cursor onto it. Only from there does a further click reach the
    // dialog.
    RightClick(200, 200);
    EXPECT_EQ(StepName(), "Vertex");
    RightClick(200, 200);
    EXPECT_EQ(StepName(), "PathStart");
    ASSERT_FALSE(win.warps.empty());
    EXPECT_EQ(win.warps.back().x, ClientOf(20, 20).x + 1000);
    dialogs.ExpectModel("平行線", [](CDialogModel& m) {
        dynamic_cast<CDlgParallelLines&>(m).m_dTotal = 20;
    });
    RightClick(200, 200);
    EXPECT_EQ(StepName(), "PathStart");
    EXPECT_DOUBLE_EQ(static_cast<VCKOpParallelLines*>(Tool())->TotalWidth(), 20);
    EXPECT_EQ(Count(), 0);
}

TEST(ShapeDialogs, LengthsShowInTheUnitAndTheScaleAndComeBackOnOk) {
    CAppSettingsScope fresh;
    AppSettings().m_nDisplayUnit = UNIT_CM;
    CDlgParallelLines d;
    d.SetValues(10, 5);
    d.OnInitDialog(nullptr);
    // Values are handed over in millimetres and turned into the display unit when the dialog
    // opens: 10 mm show as 1 cm.
    EXPECT_DOUBLE_EQ(d.m_dTotal, 1);
    d.m_dTotal = 2;
    d.Finish(IDOK);
    // After OK the field still holds the shown unit, so the reader has to convert it: 2 cm are 20
    // mm.
    EXPECT_DOUBLE_EQ(DisplayUnitToMm(d.m_dTotal), 20);
    CDlgParallelLines c;
    c.SetValues(10, 5);
    c.OnInitDialog(nullptr);
    c.m_dLine = 3;
    c.Finish(IDCANCEL);
    // Cancel puts back the value shown at opening, 5 mm as 0.5 cm, in place of the edited 3.
    EXPECT_DOUBLE_EQ(c.m_dLine, 0.5);
    CDlgPolygon p;
    p.SetValues(100, 3, 0, 0);
    p.m_nCorners = 2;
    // A true result means the OK is refused and the dialog stays open; three corners are the
    // fewest that let it close.
    EXPECT_TRUE(p.Confirm(IDOK));
    p.m_nCorners = 3;
    EXPECT_FALSE(p.Confirm(IDOK));
}

}  // namespace
}  // namespace toolharness
