// The dimension tool in scripted sessions: each kind on a generated drawing gives its
// elements and the value text of the measured geometry in every display unit, as one undo
// step; balloon and marker labels run on as numbers or letters across undo and redo.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "dialogs/dimensiondlg.h"
#include "dialogs/textedit.h"
#include "drawsession.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "elements/text.h"
#include "exchange/dxfdrawing.h"
#include "geometry/geometry.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/dimensions/dimension.h"

namespace {

using toolharness::DrawToolSession;

// Each test starts from the default dimension style and leaves it so. Tests write to the style
// through Settings(), which outlives the fixture, so a changed end mark or distance would
// otherwise leak into the next test.
class Dimensions : public DrawToolSession {
protected:
    void SetUp() override {
        DrawToolSession::SetUp();
        Settings().m_DimensionStyle = CDimensionStyle();
    }
    void TearDown() override {
        // The style goes back before the base class tears the session down, the reverse of the
        // order in SetUp.
        Settings().m_DimensionStyle = CDimensionStyle();
        DrawToolSession::TearDown();
    }
    // Hides the base method to hand back the tool as a VCKOpDimension. A wrong type is recorded as
    // a failure but does not stop the test, so a caller that uses the pointer may still get null.
    VCKOpDimension* StartTool(int id, bool scripted = true) {
        auto* t = dynamic_cast<VCKOpDimension*>(DrawToolSession::StartTool(id, scripted));
        EXPECT_NE(t, nullptr);
        return t;
    }
    // The dimension-text dialog: what it offers (UTF-8) into *shown; `answer` replaces it
    // unless null.
    void ExpectText(std::string* shown, const char* answer = nullptr,
                    const char* title = "寸法文字入力", int code = IDOK) {
        // Only queues the answer: the dialog opens later, inside the Feed of the last point. Call
        // this before that Feed, and keep `shown` and `answer` alive until then, since the lambda
        // holds just the pointers.
        dialogs.ExpectModel(
            title,
            [shown, answer](CDialogModel& m) {
                // The cast is unchecked, so `title` has to belong to a dialog whose model is a
                // CDlgDimText. The number dialog of balloons and markers has a different model and
                // is scripted separately.
                auto& d = static_cast<CDlgDimText&>(m);
                if (shown) *shown = vq::ToUtf8(d.m_strText.str());
                if (answer) d.m_strText = vq::FromUtf8(answer);
            },
            code);
    }
    std::string LastText() {
        if (Last()->GetType() != kVecText) return "<no text>";
        return vq::ToUtf8(static_cast<CVecText*>(Last())->m_strText.str());
    }
    // The kinds of the elements added since `from`, as type codes.
    std::vector<int> TypesFrom(int from) {
        std::vector<int> types;
        for (int i = from; i < doc.m_elements.GetCount(); ++i) types.push_back(At(i)->GetType());
        return types;
    }
};

// Short names let the expected lists below spell out a dimension's elements in the order they are
// added.
constexpr int L = kVecLine, T = kVecText, A = kVecArc, C = kVecCircle;

TEST_F(Dimensions, LinearValuesInEveryDisplayUnitMatchTheMeasuredDistance) {
    struct Kind {
        int id;
        CDPoint p0, p1, p2;
        double measured;
    };
    // The points are skewed so that each kind must pick its own measure: 137.5 - 40 = 97.5 ignores
    // the 20 mm step in y, 101.25 - 30 = 71.25 ignores x, and the aligned one is the hypotenuse of
    // 60 and 80.
    const Kind kinds[] = {
        {kCmdDimHorizontal, {40, 100}, {137.5, 120}, {90, 60}, 97.5},
        {kCmdDimVertical, {40, 30}, {60, 101.25}, {120, 50}, 71.25},
        {kCmdDimAligned, {30, 30}, {90, 110}, {100, 40}, 100.0},
    };
    struct Unit {
        int unit, num, den;
        double factor;  // the displayed value per millimetre
    };
    const double dpmm = doc.m_dDotsPerMmX;
    // At 1:2 one millimetre on the paper stands for 2 mm, or 0.2 cm; at 1:100 it stands for 100
    // mm, or 0.1 m. So 97.5 mm reads 195 in the second row and 9.75 in the fourth.
    const Unit units[] = {{UNIT_MM, 1, 1, 1.0},         {UNIT_MM, 1, 2, 2.0},
                          {UNIT_CM, 1, 2, 0.2},         {UNIT_M, 1, 100, 0.1},
                          {UNIT_INCH, 1, 1, 1 / 25.4},  {UNIT_PIXEL, 1, 5, dpmm}};
    for (const Kind& k : kinds)
        for (const Unit& u : units) {
            SCOPED_TRACE(::testing::Message() << "command " << k.id << " unit " << u.unit << " 1:"
                                              << u.den);
            Settings().m_nDisplayUnit = u.unit;
            doc.m_nScaleNum = u.num;
            doc.m_nScaleDen = u.den;
            StartTool(k.id);
            const int before = doc.m_elements.GetCount();
            std::string shown;
            ExpectText(&shown);
            Feed(k.p0);
            Feed(k.p1);
            Feed(k.p2);
            const double want = k.measured * u.factor;
            if (u.unit == UNIT_PIXEL) {
                // Whole pixels, the paper's: no scale.
                EXPECT_EQ(shown.find('.'), std::string::npos) << shown;
                // The shown value is a whole number while the wanted one is usually not, hence the
                // tolerance of a full pixel.
                EXPECT_NEAR(std::atof(shown.c_str()), want, 1.0) << shown;
            } else {
                // The difference counts the point and the digits after it: "97.500000" has 9
                // characters with the point at index 2, which gives 7.
                ASSERT_EQ(shown.size() - shown.find('.'), 7u) << shown;  // six decimals
                // The tolerance grows with the value above 1 and stays at 2e-6 below it, which
                // leaves room for rounding to six decimals.
                EXPECT_NEAR(std::atof(shown.c_str()), want, 2e-6 * std::max(1.0, want)) << shown;
            }
            EXPECT_EQ(LastText(), shown);
            // Two extension lines, the dimension line, two barbs at each tip, and the text last.
            // LastText and the fixed indices in other tests rely on this order.
            EXPECT_EQ(TypesFrom(before), (std::vector<int>{L, L, L, L, L, L, L, T}));
            // A single undo has to remove all eight elements, which also gives the next unit the
            // same starting count.
            doc.OnEditUndo();
            EXPECT_EQ(doc.m_elements.GetCount(), before);
        }
}

TEST_F(Dimensions, HorizontalLinesFollowTheGapAndOvershootRules) {
    StartTool(kCmdDimHorizontal);
    ExpectText(nullptr);
    Feed(CDPoint(40, 100));
    Feed(CDPoint(140, 120));
    Feed(CDPoint(90, 60));
    // An ASSERT, because the fixed indices below need all eight elements to exist.
    ASSERT_EQ(doc.m_elements.GetCount(), 8);
    auto line = [this](int i) { return static_cast<CVecLine*>(At(i)); };
    // Toward smaller y: gap and overshoot turn round.
    EXPECT_EQ(line(0)->m_ptStart, CDPoint(40, 98));
    EXPECT_EQ(line(0)->m_ptEnd, CDPoint(40, 58));
    // The second point lies at y 120, so its line starts 2 mm nearer the dimension line, at 118.
    // Both extension lines end at 58, 2 mm past the dimension line at 60.
    EXPECT_EQ(line(1)->m_ptStart, CDPoint(140, 118));
    EXPECT_EQ(line(1)->m_ptEnd, CDPoint(140, 58));
    // The dimension line takes its y from the third point and its ends from the x of the two
    // measured points.
    EXPECT_EQ(line(2)->m_ptStart, CDPoint(40, 60));
    EXPECT_EQ(line(2)->m_ptEnd, CDPoint(140, 60));
    // Arrow barbs of 5 mm at 20 degrees from both tips.
    for (int i = 3; i < 7; ++i) {
        EXPECT_NEAR(PointDistance(line(i)->m_ptStart, line(i)->m_ptEnd), 5, 1e-9);
        EXPECT_TRUE(line(i)->m_ptStart == CDPoint(40, 60) || line(i)->m_ptStart == CDPoint(140, 60));
    }
    auto* text = static_cast<CVecText*>(At(7));
    EXPECT_EQ(text->m_ptDir, CDPoint(1, 0));
    EXPECT_NEAR(text->m_ptPos.x + text->m_dWidth / 2, 90, 1e-9);  // centred on the line
    // m_ptPos is the lower left corner of the text, so y 60 makes the text stand on the dimension
    // line.
    EXPECT_DOUBLE_EQ(text->m_ptPos.y, 60);

    // The position level with the first point: no gap, the overshoot turned round; the
    // dimension distance never exceeds the way to the dimension line.
    Settings().m_DimensionStyle.m_dDistance = 2.5;
    // The tool is still running and is back at its first step, so no new StartTool is needed. The
    // new elements follow the first eight, from index 8 on.
    ExpectText(nullptr);
    Feed(CDPoint(40, 100));
    Feed(CDPoint(140, 101.5));
    Feed(CDPoint(90, 100));
    EXPECT_EQ(line(8)->m_ptStart, CDPoint(40, 100));
    EXPECT_EQ(line(8)->m_ptEnd, CDPoint(40, 98));
    EXPECT_EQ(line(9)->m_ptStart, CDPoint(140, 100.5));  // |e| = 1.5: a gap of 1
}

TEST_F(Dimensions, AVerticalTextReadsUpward) {
    StartTool(kCmdDimVertical);
    ExpectText(nullptr);
    Feed(CDPoint(40, 30));
    Feed(CDPoint(40, 90));
    Feed(CDPoint(80, 50));
    auto* text = static_cast<CVecText*>(Last());
    // y grows down the page, so the direction (0, -1) points up.
    EXPECT_EQ(text->m_ptDir, CDPoint(0, -1));
    auto* dim = static_cast<CVecLine*>(At(2));
    // The points were fed from y 30 down to y 90, so a line kept in input order would start at the
    // smaller y.
    EXPECT_GT(dim->m_ptStart.y, dim->m_ptEnd.y);  // the line turned with it
}

TEST_F(Dimensions, RadiusAndDiameterOfAPickedCircle) {
    // The circle takes index 0, which is why the types below are read from 1.
    AddCircle(100, 70, 20);
    StartTool(kCmdDimRadius);
    // This point is about 72 mm from the centre, far off the radius of 20, so the pick fails and
    // the step stays where it was.
    Feed(CDPoint(60, 10));  // nothing round there: ignored
    EXPECT_EQ(StepName(), "First");
    std::string shown;
    ExpectText(&shown);
    // 0.3 mm outside the circle, so the pick has to find it by nearness, not by an exact hit.
    Feed(CDPoint(120.3, 70));
    Feed(CDPoint(100, 20));  // straight up the page
    EXPECT_EQ(shown, "R20.000000");
    // One radius line with barbs at one tip only, then the text.
    EXPECT_EQ(TypesFrom(1), (std::vector<int>{L, L, L, T}));
    auto* r = static_cast<CVecLine*>(At(1));
    // From the centre up to the circle: it already reads upward.
    EXPECT_NEAR(r->m_ptStart.y, 70, 1e-9);
    // The centre's y of 70 less the radius of 20: the line stops at the circle although the
    // position lies further out, at y 20.
    EXPECT_NEAR(r->m_ptEnd.y, 50, 1e-9);

    StartTool(kCmdDimDiameter);
    ExpectText(&shown);
    Feed(CDPoint(80.3, 70));  // away from the radius just made
    Feed(CDPoint(150, 70));
    EXPECT_EQ(shown, "φ40.000000");
    // Index 5 skips the circle and the radius dimension's four elements. A diameter has barbs at
    // both tips, so it has two lines more than the radius.
    ASSERT_EQ(TypesFrom(5), (std::vector<int>{L, L, L, L, L, T}));
    auto* d = static_cast<CVecLine*>(At(5));
    // The line spans the whole circle, from 100 - 20 to 100 + 20, and runs left to right although
    // the circle was picked on its left side.
    EXPECT_EQ(d->m_ptStart, CDPoint(80, 70));
    EXPECT_EQ(d->m_ptEnd, CDPoint(120, 70));
}

TEST_F(Dimensions, ExportedToDxfTheReaderFindsEveryLineAndBothValues) {
    AddCircle(100, 70, 30);
    StartTool(kCmdDimHorizontal);
    ExpectText(nullptr);
    Feed(CDPoint(70, 110));
    Feed(CDPoint(130, 110));
    Feed(CDPoint(100, 125));
    StartTool(kCmdDimRadius);
    ExpectText(nullptr);
    Feed(CDPoint(130.3, 70));
    Feed(CDPoint(150, 40));
    const std::string dxf = (std::filesystem::path(::testing::TempDir()) / "dimensions.dxf").string();
    ASSERT_TRUE(doc.ExportDrawing(dxf.c_str()));
    vq::dxf::Drawing read;
    ASSERT_EQ(vq::dxf::LoadDxfFile(dxf, {}, &read), vq::dxf::LoadError::None);
    // Deleted as soon as it has been read, so a failing check further down leaves no file behind.
    std::filesystem::remove(dxf);

    // The DXF's y runs up from the sheet's bottom edge.
    CDPoint size;
    // The sheet height is needed to turn y round: a point at y 40 in the document must be at
    // height - 40 in the DXF.
    doc.GetLayerSizeMm(&size);
    auto same = [&](const double* p, const CDPoint& q) {
        return std::fabs(p[0] - q.x) < 1e-4 && std::fabs(p[1] - (size.y - q.y)) < 1e-4;
    };
    int lines = 0, circles = 0;
    std::vector<std::string> texts;
    for (const vq::dxf::Entity& e : read.entities) {
        if (e.type == vq::dxf::kLine) ++lines;
        if (e.type == vq::dxf::kCircle) ++circles;
        if (e.type == vq::dxf::kText) texts.push_back(e.text);
    }
    EXPECT_EQ(circles, 1);
    // The texts come in the order the dimensions were made: 130 - 70 = 60 for the horizontal one,
    // then the circle's radius.
    EXPECT_EQ(texts, (std::vector<std::string>{"60.000000", "R30.000000"}));
    int docLines = 0;
    for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
        if (At(i)->GetType() != kVecLine) continue;
        ++docLines;
        const auto* l = static_cast<const CVecLine*>(At(i));
        // The match is directional: a line written with its ends swapped would not be found.
        const bool found = std::any_of(read.entities.begin(), read.entities.end(), [&](const vq::dxf::Entity& e) {
            return e.type == vq::dxf::kLine && same(e.p10, l->m_ptStart) && same(e.p11, l->m_ptEnd);
        });
        EXPECT_TRUE(found) << "line " << i << " " << l->m_ptStart.x << "," << l->m_ptStart.y;
    }
    EXPECT_EQ(docLines, 7 + 3);  // 3 lines and 4 barbs, 1 line and 2 barbs
    // The search above cannot notice a surplus line in the export; equal counts can.
    EXPECT_EQ(lines, docLines);
}

TEST_F(Dimensions, ArcLengthTakesTheArcOnThePositionsSide) {
    AddCircle(100, 80, 20);
    struct Case {
        CDPoint position;
        double sweep;
    };
    // Measured points at 0 and 90 degrees on the page (up is -y).
    const Case cases[] = {{{100 + 30 * std::sqrt(0.5), 80 - 30 * std::sqrt(0.5)}, kPi / 2},
                          {{100 - 30 * std::sqrt(0.5), 80 + 30 * std::sqrt(0.5)}, 3 * kPi / 2}};
    // The dimension of the first case stays in the drawing, so the second counts its elements from
    // `before`.
    for (const Case& c : cases) {
        StartTool(kCmdDimArcLength);
        const int before = doc.m_elements.GetCount();
        std::string shown;
        ExpectText(&shown);
        Feed(CDPoint(120.2, 80));
        Feed(CDPoint(100, 58));
        // About 11 mm from the centre, less than the radius of 20. The step must stay at the third
        // input and the queued dialog must remain for the valid position.
        Feed(CDPoint(110, 85));  // inside the circle: ignored
        EXPECT_EQ(StepName(), "Third");
        Feed(c.position);
        // The arc length is radius times sweep: 20 * pi / 2 is about 31.415927 for the quarter,
        // and three times that for the rest of the circle.
        EXPECT_NEAR(std::atof(shown.c_str()), 20 * c.sweep, 1e-6) << shown;
        EXPECT_EQ(TypesFrom(before), (std::vector<int>{L, L, A, L, L, L, L, T}));
        auto* arc = static_cast<CVecArc*>(At(before + 2));
        // The position's offsets of 30 * sqrt(0.5) in x and y put it 30 mm from the centre, and
        // the dimension arc passes through it.
        EXPECT_NEAR(arc->m_dRadius, 30, 1e-9);
        // The arc runs between the extension lines, square to the chord, over the
        // position's side.
        const double covered = ArcSweepAngle(arc->m_ptCenter, arc->m_ptEnd, arc->m_ptStart);
        // The drawn arc ends at the extension lines, not on the radii through the measured points,
        // so its sweep differs from the measured one. Only the side of a half turn can be
        // compared.
        EXPECT_EQ(covered < kPi, c.sweep < kPi);
        // Measured from the same end, the position comes before the arc's other end, so it lies on
        // the drawn arc.
        EXPECT_LT(ArcSweepAngle(arc->m_ptCenter, arc->m_ptEnd, c.position), covered);
    }
}

TEST_F(Dimensions, AngleOnEitherSideOfTheVertex) {
    struct Case {
        CDPoint position;
        const char* value;
    };
    // With the vertex at (100, 80), one leg points right and the other up. The first position is
    // between them and gives 90 degrees; the second is down to the left and gives the remaining
    // 270.
    const Case cases[] = {{{130, 50}, "90.000000°"}, {{70, 110}, "270.000000°"}};
    for (const Case& c : cases) {
        StartTool(kCmdDimAngle);
        const int before = doc.m_elements.GetCount();
        std::string shown;
        ExpectText(&shown);
        // The vertex comes first, then a point on each leg, then the position.
        Feed(CDPoint(100, 80));
        Feed(CDPoint(150, 80));
        Feed(CDPoint(100, 30));
        Feed(c.position);
        EXPECT_EQ(shown, c.value);
        EXPECT_EQ(TypesFrom(before), (std::vector<int>{L, L, A, L, L, L, L, T}));
        auto* arc = static_cast<CVecArc*>(At(before + 2));
        // Both positions are 30 mm off the vertex in x and y, so the radius is about 42.43 either
        // way, whatever the length of the legs.
        EXPECT_NEAR(arc->m_dRadius, PointDistance(c.position, CDPoint(100, 80)), 1e-9);
    }
}

TEST_F(Dimensions, LeaderTakesATypedTextAndAnEmptyOneLeavesTheTextOut) {
    StartTool(kCmdDimLeader);
    // A value the dialog never offers, so the check for an empty string also proves that the
    // dialog opened.
    std::string shown = "?";
    ExpectText(&shown, "ABC", "引き出し線入力");
    Feed(CDPoint(30, 30));
    Feed(CDPoint(60, 60));
    Feed(CDPoint(100, 60));
    EXPECT_EQ(shown, "");
    // The two segments of the leader come first, then the two barbs, so index 2 below is a barb.
    EXPECT_EQ(TypesFrom(0), (std::vector<int>{L, L, L, L, T}));
    EXPECT_EQ(LastText(), "ABC");
    // The arrow sits at the start point.
    EXPECT_EQ(static_cast<CVecLine*>(At(2))->m_ptStart, CDPoint(30, 30));

    // The empty answer is not null, so it does overwrite the dialog's text.
    ExpectText(nullptr, "", "引き出し線入力");
    Feed(CDPoint(30, 90));
    Feed(CDPoint(60, 120));
    Feed(CDPoint(100, 120));
    EXPECT_EQ(doc.m_elements.GetCount(), 9);
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_elements.GetCount(), 5);  // exactly the four without a text
    doc.OnEditRedo();
    EXPECT_EQ(doc.m_elements.GetCount(), 9);
}

TEST_F(Dimensions, ChamferOfATenMillimetreLine) {
    AddLine(50, 50, 60, 50);
    StartTool(kCmdDimChamfer);
    std::string shown;
    ExpectText(&shown);
    // 0.1 mm beside the line, near enough to pick it.
    Feed(CDPoint(55, 50.1));
    Feed(CDPoint(40, 30));
    // The line is taken as the slope of a 45 degree chamfer, and the value is its leg: 10 /
    // sqrt(2) = 7.071068.
    EXPECT_EQ(shown, "C7.071068");
    EXPECT_EQ(TypesFrom(1), (std::vector<int>{L, L, L, T}));
    auto* leader = static_cast<CVecLine*>(At(1));
    // The leader stands square to the horizontal line: both ends keep x 55 although the position
    // was given at x 40.
    EXPECT_EQ(leader->m_ptStart.x, 55);
    EXPECT_EQ(leader->m_ptEnd.x, 55);
}

TEST_F(Dimensions, EndMarkTypesChangeTheCountsThatUndoTakesBack) {
    struct Case {
        int endMark;
        std::vector<int> types;
    };
    // The three lines of the dimension stay; only the ends change. Type 1 puts one line at each
    // tip instead of two barbs, type 2 a circle at each.
    const Case cases[] = {{1, {L, L, L, L, L, T}}, {2, {L, L, L, C, C, T}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endMark);
        Settings().m_DimensionStyle.m_nEndMark = c.endMark;
        StartTool(kCmdDimHorizontal);
        ExpectText(nullptr);
        Feed(CDPoint(40, 100));
        Feed(CDPoint(140, 120));
        Feed(CDPoint(90, 60));
        // Counting from 0 works because every case ends with an undo back to an empty drawing.
        EXPECT_EQ(TypesFrom(0), c.types);
        if (c.endMark == 2) {
            // A sixth of 5 mm, the length the barbs have in the default style.
            EXPECT_NEAR(static_cast<CVecCircle*>(At(3))->m_dRadius, 5.0 / 6, 1e-12);
        }
        doc.OnEditUndo();
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
    }
}

TEST_F(Dimensions, CancelledTextAddsNothing) {
    VCKOpDimension* t = StartTool(kCmdDimHorizontal);
    ExpectText(nullptr, nullptr, "寸法文字入力", IDCANCEL);
    Feed(CDPoint(40, 100));
    Feed(CDPoint(140, 120));
    Feed(CDPoint(90, 60));
    EXPECT_EQ(doc.m_elements.GetCount(), 0);
    // A cancelled dialog must not leave an empty undo step or mark the document as changed.
    EXPECT_FALSE(doc.CanEditUndo());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(StepName(), "First");
    // The right button steps back through the inputs.
    Feed(CDPoint(40, 100));
    Feed(CDPoint(140, 120));
    EXPECT_EQ(StepName(), "Third");
    // Each call takes back one input, here the second point.
    EXPECT_TRUE(t->OnBack({}));
    EXPECT_EQ(StepName(), "Second");
}

TEST_F(Dimensions, TheValueEditorOfTheTextDialogRewritesTheValue) {
    StartTool(kCmdDimHorizontal);
    // The editor's answers in turn: a tolerance after the value, then a cancel, then a
    // text one character too long, which the dialog refuses on OK.
    std::vector<std::string> offered;
    std::deque<std::pair<int, std::string>> answers = {
        {IDOK, "+0.1"}, {IDCANCEL, "+0.2"}, {IDOK, std::string(kDimTextMaxChars, 'x')}};
    // Stands in for the editor that the text dialog opens. It captures locals by reference, so it
    // may run only while this test's body does.
    dialogs.markupEditor = [&](CTextMarkupEditor& e) {
        EXPECT_EQ(e.TemplateId(), kDimValueEditTemplate);
        EXPECT_EQ(e.Title(), "寸法値編集");
        offered.push_back(e.m_strResult.str());
        // The pair is copied before pop_front removes it; a reference into the queue would dangle.
        const auto [code, tail] = answers.front();
        answers.pop_front();
        // The result is changed for a cancel as well, so the second dimension shows that the
        // return code decides, not the string. The two bytes in front of the tail count as one
        // character in the length limit.
        e.m_strResult = CString(e.m_strResult.str() + "\xF0\xC3" + tail);
        return code;
    };
    auto dimension = [&](double y) {
        // Reporting a change of the value field is what opens the editor, from inside the text
        // dialog.
        dialogs.ExpectModel("寸法文字入力", [](CDialogModel& m) {
            EXPECT_NE(m.Field(kFieldDimValueEdit), nullptr);
            m.OnChanged(kFieldDimValueEdit);
        });
        // The points are always 100 mm apart, so every dimension offers the same value; y only
        // keeps them from overlapping.
        Feed(CDPoint(40, y));
        Feed(CDPoint(140, y));
        Feed(CDPoint(90, y - 30));
    };
    dimension(100);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], "100.000000");
    EXPECT_EQ(Last()->GetType(), kVecText);
    // Compared as stored bytes, since LastText would convert them to UTF-8.
    EXPECT_EQ(static_cast<CVecText*>(Last())->m_strText.str(), "100.000000\xF0\xC3+0.1");
    // Cancelled: the measured value stays.
    dimension(150);
    EXPECT_EQ(LastText(), "100.000000");
    // 10 + 1 + 256 characters: the dialog does not close with it and nothing is added.
    const int before = doc.m_elements.GetCount();
    dimension(200);
    EXPECT_EQ(doc.m_elements.GetCount(), before);
    EXPECT_TRUE(answers.empty());
    // No scripted dialog is left over, so the refused one did open.
    EXPECT_TRUE(dialogs.script.empty());
}

// The number dialog choosing running labels.
void ChooseRunning(toolharness::ScriptedDialogs& dialogs, const char* title, int type,
                   const char* startLetter, int start, int digits, const char* prefix,
                   const char* suffix) {
    dialogs.ExpectModel(title, [=](CDialogModel& m) {
        auto& d = static_cast<CDlgNumberText&>(m);
        // Mode 1 gives running labels instead of a typed text; type 0 counts in numbers, type 1 in
        // letters.
        d.m_nMode = 1;
        d.m_nType = type;
        d.m_strLetterStart = vq::FromUtf8(startLetter);
        d.m_nNumberStart = start;
        d.m_nDigits = digits;
        // A null prefix switches the affixes off, and the suffix is then not read.
        d.m_bAffix = prefix != nullptr;
        if (prefix) {
            d.m_strPrefix = prefix;
            d.m_strSuffix = suffix;
        }
    });
}

TEST_F(Dimensions, RunningBalloonNumbersSurviveUndoAndRedo) {
    VCKOpDimension* t = StartTool(kCmdDimBalloon);
    ChooseRunning(dialogs, "バルーン記号入力", 0, "a", 7, 3, "P", "X");
    auto balloon = [this](double x) {
        Feed(CDPoint(x, 40));
        Feed(CDPoint(x + 20, 80));
    };
    balloon(20);
    EXPECT_EQ(LastText(), "P007X");
    // The leader and its two barbs, then the circle and the label.
    EXPECT_EQ(TypesFrom(0), (std::vector<int>{L, L, L, C, T}));
    balloon(50);  // no dialog now
    EXPECT_EQ(LastText(), "P008X");
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_elements.GetCount(), 5);
    // Undo gave the number back too: the next balloon is 8 again, not 9.
    balloon(80);
    EXPECT_EQ(LastText(), "P008X");
    doc.OnEditUndo();
    doc.OnEditRedo();
    // The redo brings balloon 8 back and moves the count on with it, so the next label is 9.
    balloon(110);
    EXPECT_EQ(LastText(), "P009X");
    // The right button at the first step ends the running labels: the dialog asks again,
    // starting over from 1 in steps of 1.
    EXPECT_TRUE(t->OnBack({}));
    dialogs.ExpectModel("バルーン記号入力", [](CDialogModel& m) {
        auto& d = static_cast<CDlgNumberText&>(m);
        EXPECT_EQ(d.m_nNumberStart, 1);
        EXPECT_EQ(d.m_nNumberStep, 1);
        // The mode is left as the dialog sets it, so the typed text is used as it stands, with no
        // number or affix.
        d.m_strText = "Q";
    });
    balloon(140);
    EXPECT_EQ(LastText(), "Q");
}

TEST_F(Dimensions, RunningLettersWrapAndKeepTheirWidth) {
    struct Case {
        const char* start;
        int steps;
        std::vector<std::string> labels;
    };
    // Only the last letter moves on: "z" is followed by "a", full-width letters stay full-width,
    // and "No." is kept.
    const Case cases[] = {
        {"a", 3, {"a", "b", "c"}},
        {"x", 4, {"x", "y", "z", "a"}},
        {"Ａ", 2, {"Ａ", "Ｂ"}},
        {"ｙ", 3, {"ｙ", "ｚ", "ａ"}},
        {"No.C", 2, {"No.C", "No.D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Starting the tool anew ends the running labels of the previous case, so the dialog opens
        // again.
        StartTool(kCmdDimMarker);
        ChooseRunning(dialogs, "マーカー入力", 1, c.start, 1, 1, nullptr, nullptr);
        // The dialog opens for the first marker only, and each marker takes a single point.
        for (int i = 0; i < c.steps; ++i) {
            const int before = doc.m_elements.GetCount();
            Feed(CDPoint(20 + 15 * i, 40));
            // A marker is its circle and its label.
            EXPECT_EQ(TypesFrom(before), (std::vector<int>{C, T}));
            EXPECT_EQ(LastText(), c.labels[static_cast<size_t>(i)]);
        }
    }
}

TEST_F(Dimensions, MarkerAndShortBalloonUndoOnlyWhatTheyAdded) {
    StartTool(kCmdDimBalloon);
    dialogs.ExpectModel("バルーン記号入力", [](CDialogModel& m) {
        static_cast<CDlgNumberText&>(m).m_strText = "7";
    });
    Feed(CDPoint(50, 50));
    // The second point is the circle's centre, just 2 mm from the start.
    Feed(CDPoint(52, 50));  // the start inside the circle: no leader
    EXPECT_EQ(TypesFrom(0), (std::vector<int>{C, T}));
    auto* text = static_cast<CVecText*>(Last());
    EXPECT_NEAR(text->m_ptPos.x + text->m_dWidth / 2, 52, 1e-9);
    // y grows downward and m_ptPos is the lower left corner, so half the height is subtracted to
    // reach the centre.
    EXPECT_NEAR(text->m_ptPos.y - text->m_dHeight / 2, 50, 1e-9);
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_elements.GetCount(), 0);
}

TEST_F(Dimensions, MouseSessionKeepsTheBandExact) {
    StartTool(kCmdDimAligned, false);
    MoveClick(100, 200);
    Move(250, 120);
    CheckOverlay("measured line");
    Click(250, 120);
    Move(230, 60);
    CheckOverlay("aligned dimension");
    ExpectText(nullptr);
    std::vector<BYTE> drawingBefore;
    // Painted before the last click, so it shows the drawing without the new dimension. The screen
    // must match it afterwards.
    PlainPaint(drawingBefore);
    Click(230, 60);
    // The band, drawn again while the dialog was open, goes away whole (the harness's
    // document names no views to repaint for the new elements).
    EXPECT_TRUE(win.screen == drawingBefore) << "the band was not wiped";
    EXPECT_EQ(doc.m_elements.GetCount(), 8);
    EXPECT_TRUE(doc.IsModified());
}

}  // namespace

namespace {

// The drawing of the window test and its export: with VQ_DIM_DOCS set, writes circle.rvx
// there (A4 upright, one circle of radius 30 about (140, 200)); with VQ_DIM_EXPORT set to
// a drawing, writes that drawing as DXF beside it.
TEST(DimensionDocuments, WriteOrExport) {
    const char* folder = std::getenv("VQ_DIM_DOCS");
    const char* drawing = std::getenv("VQ_DIM_EXPORT");
    // An empty variable counts as unset. Ordinary test runs set neither and skip.
    if ((!folder || !*folder) && (!drawing || !*drawing))
        GTEST_SKIP() << "neither VQ_DIM_DOCS nor VQ_DIM_EXPORT is set";
    if (folder && *folder) {
        CNewDocumentValues a4;
        a4.dpi = 200;
        a4.paper = 1;
        a4.orientation = 0;
        for (double& m : a4.margins) m = 0;
        CQvelDoc doc;
        ASSERT_TRUE(doc.InitNewDrawing(a4));
        auto* k = new CVecCircle;
        k->m_ptCenter = CDPoint(140, 200);
        k->m_dRadius = 30;
        // The document takes ownership of the circle here.
        ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(k)), 0);
        ASSERT_TRUE(doc.SaveRvx((std::string(folder) + "/circle.rvx").c_str()));
    }
    if (drawing && *drawing) {
        // The export comes after the save and loads its own document, so VQ_DIM_EXPORT may name
        // the circle.rvx just written.
        CQvelDoc doc;
        ASSERT_TRUE(doc.LoadRvx(drawing));
        std::string target = drawing;
        // Swaps the extension, "a/plan.rvx" to "a/plan.dxf"; a path without a dot just gets ".dxf"
        // added.
        target = target.substr(0, target.rfind('.')) + ".dxf";
        ASSERT_TRUE(doc.ExportDrawing(target.c_str()));
    }
}

}  // namespace
