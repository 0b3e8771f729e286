// The object panel over the selection: what it shows, what OK writes and undoes, and
// what cancel and an empty selection leave alone.
#include "tools/selection/propsheet.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "dialogs/fontdlg.h"
#include "dialogs/settingsdlg.h"
#include "dialogs/textedit.h"
#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/fonttable.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "harness.h"

namespace {

using namespace toolharness;

// Fixture for the panel tests. A test fills doc.m_elements, selects, registers what the dialog
// must show and answer with ExpectModel, then calls Open and checks the elements and the undo
// record. ExpectModel has to come before Open, because the dialog runs inside it. After an Undo
// the tests fetch the element again with GetAt instead of using the pointer they added.
class ObjectPanel : public ToolSession {
protected:
    void SetUp() override {
        ToolSession::SetUp();
        doc.m_nVectorMode = 1;  // elements are picked in vector selection mode
    }
    // Takes the radius and both ends as given and does not check that they agree, so callers pass
    // ends lying on the circle: centre (50, 50), radius 10 and start (60, 50), for example.
    CVecArc* AddArc(CDPoint c, double r, CDPoint s, CDPoint e) {
        auto* a = new CVecArc;
        a->m_ptCenter = c;
        a->m_dRadius = r;
        a->m_ptStart = s;
        a->m_ptEnd = e;
        // The unique_ptr hands ownership to the element list; the raw pointer returned is a
        // borrowed handle, good only while the list keeps that element. A positive result means
        // the element was added.
        EXPECT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(a)), 0);
        return a;
    }
    template <class T>
    T* AddElement(T* e) {
        // Same hand-over as in AddArc: the list owns the element from here on, and the caller
        // keeps a borrowed pointer of the concrete type.
        EXPECT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(e)), 0);
        return e;
    }
    CVecCLine* AddGuide(CDPoint a, CDPoint b) {
        auto* g = new CVecCLine;
        g->m_ptStart = a;
        g->m_ptEnd = b;
        return AddElement(g);
    }
    CVecPolyline* AddPoly(std::initializer_list<CDPoint> pts) {
        auto* p = new CVecPolyline;
        for (const CDPoint& q : pts) p->AddVertex(q.x, q.y, TRUE);
        return AddElement(p);
    }
    // Sets no width and no font; the text test relies on the panel to fill them in.
    CVecText* AddText(const char* text) {
        auto* t = new CVecText;
        t->m_strText = text;
        t->m_dHeight = 5;
        t->m_ptPos = CDPoint(30, 100);
        t->m_ptDir = CDPoint(1, 0);
        return AddElement(t);
    }
    // A square fill of one edge of the pattern (kind), its block from the hatch style.
    CVecFill* AddFill(int kind, double x) {
        auto* f = new CVecFill;
        auto* edge = new CFillEdge;
        // Five points for a square of side 20: the last repeats the first so that the edge is
        // closed.
        for (const CDPoint& q : {CDPoint(x, 10), CDPoint(x + 20, 10), CDPoint(x + 20, 30),
                                 CDPoint(x, 30), CDPoint(x, 10)})
            edge->AddPoint(q.x, q.y);
        edge->SetKind(kind);
        f->AddEdge(edge);
        return AddElement(f);
    }
    // Selects in index order, so element 0 is picked first and leads the selection. Tests that
    // expect the first element's values in the panel depend on this.
    void SelectAll() {
        for (int i = 0; i < doc.m_elements.GetCount(); ++i) doc.SelectElement(i);
    }
    // The document's y runs down and the panel's runs up from the bottom edge, so tests convert
    // with height - y: a stored 20 is shown as h - 20, and a typed h - 30 is stored as 30.
    double SheetHeight() {
        CDPoint size;
        doc.GetLayerSizeMm(&size);
        return size.y;
    }
    BOOL Enabled() {
        // Starts at FALSE, so a command handler that leaves the flag alone counts as disabled.
        BOOL en = FALSE, ck = FALSE;
        mgr->OnUpdateCommand(kCmdObjectPanel, &en, &ck);
        return en;
    }
    void Open() {
        // The command brings up the dialog, which the registered expectation answers; once Pump
        // returns, tests can look at the outcome.
        doc.OnCmdMsg(kCmdObjectPanel, 0);
        Pump();
    }
};

// What the user does in the form: a typed value and a list choice.
void Enter(CDialogModel& m, int id, double v) {
    *m.Field(id)->real = v;
    // The value is stored before the notification, because the notification is what marks it for
    // applying. A bare write to the field leaves its apply box clear, which some tests use on
    // purpose. The id must exist in the model: Field returns null for a control on a page that is
    // not there.
    m.OnTextEdited(id, "");
}
// Counterpart of Enter for lists and check boxes: store the item, then report the change so that
// the sheet can react, for instance by ticking the matching apply box.
void Choose(CDialogModel& m, int id, int item) {
    *m.Field(id)->integer = item;
    m.OnChanged(id);
}

// Three edits on two pages, the end point and the line type, must reach the line together: a
// single Undo brings back both the old end (50, 60) and line type 0.
TEST_F(ObjectPanel, LineEndAndLineTypeApplyInOneUndoStep) {
    CVecLine* l = AddLine(10, 20, 50, 60);
    doc.SelectElement(0);
    EXPECT_TRUE(Enabled());
    const double h = SheetHeight();
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        EXPECT_EQ(sheet.TypePage(), kVecLine);
        EXPECT_TRUE(sheet.HasAttrPage());
        // Shown with the y axis upwards from the bottom edge, every apply box clear.
        EXPECT_NEAR(sheet.m_dStartX, 10, 1e-4);
        EXPECT_NEAR(sheet.m_dStartY, h - 20, 1e-4);
        EXPECT_NEAR(sheet.m_dEndY, h - 60, 1e-4);
        // Goes through the check boxes of both pages, so a box that starts ticked by mistake is
        // reported with its id.
        for (const CDlgField& f : m.Fields()) {
            if (f.kind == CDlgField::Check) {
                EXPECT_EQ(*f.integer, 0) << f.id;
            }
        }
        Enter(m, kPropLineEndX, 100);
        Enter(m, kPropLineEndY, h - 30);
        Choose(m, kPropAttrLineType, 2);
    });
    Open();
    // The start was shown but not edited, so it must come through OK exactly as it was, without a
    // trip through the rounded display value.
    EXPECT_NEAR(l->m_ptStart.x, 10, 1e-9);
    EXPECT_NEAR(l->m_ptStart.y, 20, 1e-9);
    EXPECT_NEAR(l->m_ptEnd.x, 100, 1e-9);
    EXPECT_NEAR(l->m_ptEnd.y, 30, 1e-9);
    EXPECT_EQ(l->m_nLineType, 2);
    // An OK that applies something also drops the selection; compare the untouched OK in the next
    // test, which keeps it.
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    ASSERT_TRUE(doc.m_undo.CanUndo());
    ASSERT_TRUE(doc.m_undo.Undo());
    const auto* back = static_cast<const CVecLine*>(doc.m_elements.GetAt(0));
    EXPECT_NEAR(back->m_ptEnd.x, 50, 1e-9);
    EXPECT_NEAR(back->m_ptEnd.y, 60, 1e-9);
    EXPECT_EQ(back->m_nLineType, 0);
}

TEST_F(ObjectPanel, CancelAndUntouchedOkChangeNothing) {
    CVecLine* l = AddLine(10, 20, 50, 60);
    doc.SelectElement(0);
    // Both answers run on the same line without selecting again. That works because neither may
    // clear the selection, which the count of 1 at the end of each pass confirms.
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        dialogs.ExpectModel(
            "オブジェクトパネル",
            [&](CDialogModel& m) {
                // Only a cancelled edit: an untouched OK sends nothing.
                if (answer == IDCANCEL) Enter(m, kPropLineStartX, 99);
            },
            answer);
        Open();
        EXPECT_NEAR(l->m_ptStart.x, 10, 1e-9);
        EXPECT_EQ(l->m_nLineType, 0);
        // Even an undo step that changes nothing would be wrong here, since the user would have to
        // undo it for no effect.
        EXPECT_FALSE(doc.m_undo.CanUndo());
        EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 1);
    }
}

TEST_F(ObjectPanel, NothingSelectedShowsNothing) {
    AddLine(10, 20, 50, 60);
    EXPECT_FALSE(Enabled());
    // No ExpectModel was registered, so the command must return without opening the panel even
    // when it is sent directly, past the disabled menu state.
    Open();  // the dialog double fails on any dialog shown
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

// Two types share no type page, so TypePage is 0 and the line's fields are absent, not just
// disabled. The test picks a layer and nothing else, yet the colour of both elements must follow.
TEST_F(ObjectPanel, MixedTypesShowOnlyAttributesAndLayerBringsItsColour) {
    ASSERT_TRUE(doc.AddLayer("LAYER2", 6, FALSE));
    CVecLine* l = AddLine(10, 20, 50, 60);
    CVecArc* a = AddArc({50, 50}, 10, {60, 50}, {50, 40});
    doc.SelectElement(1);  // picked first: the arc leads
    doc.SelectElement(0);
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        EXPECT_EQ(sheet.TypePage(), 0);
        EXPECT_TRUE(sheet.HasAttrPage());
        EXPECT_EQ(m.Field(kPropLineStartX), nullptr);
        Choose(m, kPropAttrLayer, 1);
    });
    Open();
    for (const CVecElement* e : {static_cast<CVecElement*>(l), static_cast<CVecElement*>(a)}) {
        EXPECT_EQ(e->m_nLayer, 1);
        // Compared with the colour the layer holds, so the test checks the link between element
        // and layer and not a fixed number.
        EXPECT_EQ(e->m_nColor, doc.m_pLayers[1].m_nColor);
    }
}

// Only the radius is applied. The angles on the sheet belong to the first arc and must not spread
// to the second, which keeps its own directions.
TEST_F(ObjectPanel, ArcRadiusKeepsEachArcsOwnDirections) {
    CVecArc* a = AddArc({50, 50}, 10, {60, 50}, {50, 40});
    CVecArc* b = AddArc({100, 80}, 5, {100, 75}, {95, 80});
    doc.SelectElement(0);
    doc.SelectElement(1);
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        EXPECT_EQ(sheet.TypePage(), kVecArc);
        EXPECT_NEAR(sheet.m_dStartAngle, 0, 1e-9);
        // The end (50, 40) lies straight above the centre (50, 50) on screen, since y runs down;
        // counted counter-clockwise that is 90 degrees.
        EXPECT_NEAR(sheet.m_dEndAngle, 90, 1e-9);
        Enter(m, kPropRadius, 20);
    });
    Open();
    // Expected ends are centre plus old direction times 20. The second arc starts 5 above (100,
    // 80), so its start goes to (100, 60); its end, 5 to the left, goes to (80, 80).
    const struct {
        CVecArc* arc;
        CDPoint start, end;
    } cases[] = {{a, {70, 50}, {50, 30}}, {b, {100, 60}, {80, 80}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.x);
        EXPECT_NEAR(c.arc->m_dRadius, 20, 1e-9);
        EXPECT_NEAR(c.arc->m_ptStart.x, c.start.x, 1e-9);
        EXPECT_NEAR(c.arc->m_ptStart.y, c.start.y, 1e-9);
        EXPECT_NEAR(c.arc->m_ptEnd.x, c.end.x, 1e-9);
        EXPECT_NEAR(c.arc->m_ptEnd.y, c.end.y, 1e-9);
    }
}

TEST_F(ObjectPanel, EllipseRotationIsShownCounterClockwise) {
    auto* o = new CVecOval;
    o->m_ptCenter = CDPoint(50, 50);
    o->m_dRadiusX = 20;
    o->m_dRadiusY = 10;
    // The stored angle has the opposite sign to the one shown: -30 degrees in radians appears as
    // 30, and a typed 45 is stored as -45 degrees.
    o->m_dAngle = -CDlgPropMain::DegToRad(30);
    ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(o)), 0);
    doc.SelectElement(0);
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        EXPECT_EQ(sheet.TypePage(), kVecOval);
        EXPECT_NEAR(sheet.m_dRotation, 30, 1e-9);
        EXPECT_NEAR(sheet.m_dAxis1, 20, 1e-9);
        Enter(m, kPropRotation, 45);
        Enter(m, kPropAxis2, 5);
    });
    Open();
    EXPECT_NEAR(o->m_dAngle, -CDlgPropMain::DegToRad(45), 1e-12);
    // The first axis was shown but not applied, so it keeps its 20 while the second goes from 10
    // to 5.
    EXPECT_NEAR(o->m_dRadiusX, 20, 1e-12);
    EXPECT_NEAR(o->m_dRadiusY, 5, 1e-12);
    EXPECT_NEAR(o->m_ptCenter.x, 50, 1e-12);
}

TEST_F(ObjectPanel, AppliedValueOutOfRangeKeepsTheSheetOpen) {
    CVecArc* a = AddArc({50, 50}, 10, {60, 50}, {50, 40});
    doc.SelectElement(0);
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        // An unapplied value is not held to its range.
        *m.Field(kPropStartAngle)->real = 400;
        // Confirm gives a result that tests false when the sheet may close; otherwise its field
        // member names the control at fault. The bare write above leaves the apply box clear, so
        // 400 passes here and is refused once Enter has marked it.
        EXPECT_FALSE(m.Confirm(IDOK));
        Enter(m, kPropStartAngle, 400);
        EXPECT_EQ(m.Confirm(IDOK).field, kPropStartAngle);
    });
    Open();
    EXPECT_NEAR(a->m_ptStart.x, 60, 1e-9);
    // The refused 400 is still in the field when the dialog ends, and neither the arc nor the undo
    // record may show any trace of it.
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

// Which pages a selection gets: the type page only for one type (a polyline only alone),
// the attribute page for all but guidelines.
TEST_F(ObjectPanel, PagesFollowTheSelectedTypes) {
    // A typePage of 0 stands for no type page. The guideline with a line shows that one ordinary
    // element is enough to bring the attribute page back.
    const struct {
        const char* name;
        std::function<void()> add;
        int typePage;
        bool attr;
    } cases[] = {
        {"guidelines",
         [&] {
             AddGuide({0, 50}, {100, 50}), AddGuide({10, 0}, {10, 90});
         },
         kVecCLine, false},
        {"one polyline",
         [&] {
             AddPoly({{0, 0}, {10, 0}});
         },
         kVecPolyline, true},
        {"two polylines",
         [&] {
             AddPoly({{0, 0}, {10, 0}}), AddPoly({{0, 5}, {10, 5}});
         },
         0, true},
        {"texts", [&] { AddText("A"), AddText("B"); }, kVecText, true},
        {"fills", [&] { AddFill(1, 0), AddFill(2, 40); }, kVecFill, true},
        {"guideline and line",
         [&] {
             AddGuide({0, 50}, {100, 50}), AddLine(0, 0, 5, 5);
         },
         0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty document, because SelectAll would otherwise also pick up the
        // elements of the case before and change the mix of types.
        doc.m_elements.RemoveAll();
        doc.ClearSelection(FALSE);
        c.add();
        SelectAll();
        dialogs.ExpectModel(
            "オブジェクトパネル",
            [&](CDialogModel& m) {
                auto& sheet = static_cast<CDlgPropMain&>(m);
                EXPECT_EQ(sheet.TypePage(), c.typePage);
                EXPECT_EQ(sheet.HasAttrPage(), c.attr);
            },
            IDCANCEL);
        Open();
    }
}

// Choosing the other kind turns both guidelines about their own midpoints and stretches them
// across the sheet; a typed angle then makes one of them free.
TEST_F(ObjectPanel, GuidelineTurnsAboutItsMidpointAcrossTheSheet) {
    CVecCLine* a = AddGuide({0, 50}, {100, 50});
    CVecCLine* b = AddGuide({40, 120}, {80, 120});
    SelectAll();
    int size[2];
    doc.GetRasterSize(size);
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        EXPECT_EQ(sheet.m_nCLineKind, 0);
        EXPECT_EQ(sheet.m_dCLineAngle, 0);
        Choose(m, kPropCLineKind, 1);
        // The list choice has to update the angle field at once, from 0 to 90, so the two controls
        // cannot disagree when OK is pressed.
        EXPECT_EQ(sheet.m_dCLineAngle, 90);
    });
    Open();
    // Each x is the midpoint of the original guideline: (0 + 100) / 2 = 50 and (40 + 80) / 2 = 60.
    const struct {
        CVecCLine* g;
        double x;
    } cases[] = {{a, 50}, {b, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(c.g->m_ptStart.x, c.x, 1e-9);
        EXPECT_NEAR(c.g->m_ptEnd.x, c.x, 1e-9);
        // The absolute value leaves open which end is the upper one; what counts is that the
        // length equals the sheet's y size.
        EXPECT_NEAR(std::fabs(c.g->m_ptEnd.y - c.g->m_ptStart.y), size[1], 1e-9);
    }
    ASSERT_TRUE(doc.m_undo.Undo());
    const auto* back = static_cast<const CVecCLine*>(doc.m_elements.GetAt(0));
    EXPECT_NEAR(back->m_ptStart.y, 50, 1e-9);
    EXPECT_NEAR(back->m_ptEnd.x, 100, 1e-9);

    // A typed angle makes the guideline a free one: 45 degrees up to the right on screen.
    doc.ClearSelection(FALSE);
    // Only the second guideline is picked now. The Undo above has put it back to its level form,
    // so its turning point is (60, 120).
    doc.SelectElement(1);
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        Enter(m, kPropCLineAngle, 45);
        // The reverse link to the one tested above: typing an angle moves the kind from 0 to 2.
        EXPECT_EQ(sheet.m_nCLineKind, 2);
    });
    Open();
    const auto* turned = static_cast<const CVecCLine*>(doc.m_elements.GetAt(1));
    const CDPoint d = turned->m_ptEnd - turned->m_ptStart;
    // With y running down, a line rising to the right at 45 degrees has dx equal to -dy.
    EXPECT_NEAR(d.x, -d.y, 1e-9);
    // Cut at the sheet's borders, the turned line may have its middle elsewhere than at (60, 120).
    // The check is therefore that its middle lies on the 45 degree line through that point: x - 60
    // = -(y - 120).
    EXPECT_NEAR((turned->m_ptStart.x + turned->m_ptEnd.x) / 2 - 60,
                -((turned->m_ptStart.y + turned->m_ptEnd.y) / 2 - 120), 1e-9);
}

// Elliptic arcs: a centre moved on two arcs gives both the first one's start and end
// directions; the angles are shown counter-clockwise from the x axis.
TEST_F(ObjectPanel, EllipticArcCentreCarriesTheFirstArcsDirections) {
    // Centre, radii and rotation are set before PointAt is called, since the two ends are points
    // on that ellipse.
    auto make = [&](CDPoint c, double rot, double t0, double t1) {
        auto* a = new CVecEArc;
        a->m_ptCenter = c;
        a->m_dRadiusX = 20;
        a->m_dRadiusY = 10;
        a->m_dAngle = rot;
        a->m_ptStart = a->PointAt(t0);
        a->m_ptEnd = a->PointAt(t1);
        return AddElement(a);
    };
    const double r30 = CDlgPropMain::DegToRad(30);
    // Start on the major axis, end on the minor one.
    CVecEArc* first = make({100, 100}, -r30, 0, -CDlgPropMain::DegToRad(90));
    // Its ends are at parameters 1 and 2, clearly different from the first arc's, so the check
    // below fails if the second arc just keeps its own directions.
    CVecEArc* second = make({200, 150}, 0, 1, 2);
    SelectAll();
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        EXPECT_EQ(sheet.TypePage(), kVecEArc);
        EXPECT_NEAR(sheet.m_dRotation, 30, 1e-9);
        EXPECT_NEAR(sheet.m_dStartAngle, 30, 1e-3);
        // Both angles include the rotation: the start lies on the axis turned by 30, so it shows
        // 30, and the end is a quarter turn further, at 30 + 90 = 120.
        EXPECT_NEAR(sheet.m_dEndAngle, 120, 1e-3);
        // A start angle beyond a full turn is refused.
        Enter(m, kPropStartAngle, 400);
        EXPECT_EQ(m.Confirm(IDOK).field, kPropStartAngle);
        // Puts the shown value back so that OK is no longer refused. The next lines clear the
        // apply box that Enter ticked, which leaves the centre's x as the one value to apply.
        Enter(m, kPropStartAngle, 30);
        *m.Field(kPropBoxStartAngle)->integer = 0;
        m.OnChanged(kPropBoxStartAngle);
        Enter(m, kPropCenterX, 50);
    });
    Open();
    for (CVecEArc* a : {first, second}) {
        SCOPED_TRACE(a == first ? "first" : "second");
        EXPECT_NEAR(a->m_ptCenter.x, 50, 1e-9);
        // Seen from the centre and measured from its own axis, each arc's start and end lie
        // in the first arc's directions: 0 and 90 degrees.
        const CDPoint s = a->m_ptStart - a->m_ptCenter, e = a->m_ptEnd - a->m_ptCenter;
        // Negating y gives the counter-clockwise angle on screen, and adding the stored angle,
        // which has the opposite sign, measures it from the arc's own axis. For the first arc the
        // start gives 30 - 30 = 0 and the end 120 - 30 = 90.
        EXPECT_NEAR(std::atan2(-s.y, s.x) + a->m_dAngle, 0, 1e-6);
        EXPECT_NEAR(std::atan2(-e.y, e.x) + a->m_dAngle, CDlgPropMain::DegToRad(90), 1e-6);
    }
    // The first keeps its shape: its ends are where they were, moved with the centre.
    EXPECT_NEAR(first->m_ptStart.x, 50 + 20 * std::cos(r30), 1e-6);
    ASSERT_TRUE(doc.m_undo.Undo());
    EXPECT_NEAR(static_cast<const CVecEArc*>(doc.m_elements.GetAt(1))->m_ptCenter.x, 200, 1e-9);
}

TEST_F(ObjectPanel, PolylineRowsAndOpenFlagApplyAsChecked) {
    CVecPolyline* p = AddPoly({{10, 10}, {20, 10}, {30, 20}, {40, 20}});
    doc.SelectElement(0);
    const double h = SheetHeight();
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        EXPECT_EQ(sheet.m_nVertexCount, 4);
        // The list item and the element's flag run opposite ways: item 0 goes with an open flag of
        // 1, and choosing item 1 below leaves the flag at 0.
        EXPECT_EQ(sheet.m_nOpenClosed, 0);
        const CDlgTable& t = sheet.m_points;
        // An ASSERT, because the next lines index row 2 and must not run on a shorter table. A row
        // holds its number counted from 1, then x, then y.
        ASSERT_EQ(t.cells.size(), 4u);
        EXPECT_EQ(t.cells[2][0], "3");
        EXPECT_EQ(t.cells[2][1], "30");
        EXPECT_NEAR(std::stod(t.cells[2][2]), h - 20, 1e-4);
        EXPECT_EQ(t.checked, std::vector<int>(4, 0));
        // What the form does when the Y cell of row 3 is typed into.
        sheet.m_points.cells[2][2] = "7";
        // Writing to the cell alone applies nothing; the row's check mark decides. The other three
        // rows stay unchecked and must keep their vertices.
        sheet.m_points.checked[2] = 1;
        Choose(m, kPropPolyOpen, 1);
        EXPECT_EQ(sheet.m_box[kPropPolyBoxOpen], 1);
    });
    Open();
    // The typed 7 counts up from the bottom edge, so vertex 2 lands at h - 7, while its x of 30
    // stays.
    const CDPoint want[] = {{10, 10}, {20, 10}, {30, h - 7}, {40, 20}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(p->m_pVertices[i].x, want[i].x, 1e-9);
        EXPECT_NEAR(p->m_pVertices[i].y, want[i].y, 1e-9);
    }
    EXPECT_EQ(p->GetOpenFlag(), 0);
    ASSERT_TRUE(doc.m_undo.Undo());
    const auto* back = static_cast<const CVecPolyline*>(doc.m_elements.GetAt(0));
    EXPECT_NEAR(back->m_pVertices[2].y, 20, 1e-9);
    EXPECT_EQ(back->GetOpenFlag(), 1);
}

// One check mark covers both cells of a row, so editing y also applies x. The x must keep its
// stored digits and not pick up any loss from the text in the cell.
TEST_F(ObjectPanel, PolylineCellsKeepEveryDigitOfTheOtherCoordinate) {
    // Survey-sized coordinates: an edited Y must not round the X of its row.
    CVecPolyline* p = AddPoly({{123.4567, 10}, {234.5678, 20}});
    doc.SelectElement(0);
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        sheet.m_points.cells[1][2] = "not a number";
        sheet.m_points.checked[1] = 1;
    });
    Open();
    EXPECT_NEAR(p->m_pVertices[1].x, 234.5678, 1e-9);
    // A y of 0 on the panel is the bottom edge, which in document coordinates is the sheet height.
    EXPECT_NEAR(p->m_pVertices[1].y, SheetHeight(), 1e-9);  // no number reads as 0
    EXPECT_NEAR(p->m_pVertices[0].x, 123.4567, 1e-12);
}

TEST_F(ObjectPanel, TextStringHeightAndFontApplyAndWidthIsMeasuredAgain) {
    CVecText* t = AddText("AB");
    CVecText* u = AddText("X");
    SelectAll();
    // Cleared first, so the fields the test does not set have a definite value when AddFont is
    // later given the same record.
    LOGFONT chosen{};
    std::strcpy(chosen.lfFaceName, "IPAGothic");
    chosen.lfWeight = 700;
    dialogs.chooseFont = [&](LOGFONT* lf) {
        // The setting is 1 just while the font dialog is up; the check after Open makes sure the
        // panel has put it back to 0.
        EXPECT_EQ(Settings().m_bFixedTextSize, 1);  // the font's own size is not offered
        *lf = chosen;
        return true;
    };
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        EXPECT_EQ(sheet.TypePage(), kVecText);
        EXPECT_EQ(std::string(sheet.m_strText.c_str()), "AB");
        EXPECT_EQ(sheet.m_dTextHeight, 5);
        // Written straight into the sheet's member, so the OnTextEdited call that follows is
        // needed to mark the string for applying.
        sheet.m_strText = "ABCDEF\r\nGH";
        m.OnTextEdited(kPropTextString, "");
        Enter(m, kPropTextHeight, 8);
        // For this button OnChanged runs the font dialog, here the chooseFont hook, and an
        // accepted font ticks its apply box.
        m.OnChanged(kPropTextFont);
        EXPECT_EQ(sheet.m_box[kPropTextBoxFont], 1);
    });
    Open();
    // The hook refers to this test's local LOGFONT, so it is removed before that variable goes out
    // of scope.
    dialogs.chooseFont = nullptr;
    EXPECT_EQ(Settings().m_bFixedTextSize, 0);
    for (CVecText* e : {t, u}) {
        // The CR LF typed in the panel is stored as the two bytes F0 C5. Both texts get the first
        // one's new string, though the second began as X.
        EXPECT_EQ(std::string(e->m_strText.c_str()), "ABCDEF\xF0\xC5GH");
        EXPECT_EQ(e->m_dHeight, 8);
        // Relies on AddFont giving the same number again for an equal LOGFONT.
        EXPECT_EQ(e->m_nFont, g_FontTable.AddFont(chosen));
        EXPECT_GT(e->m_dWidth, 0);
    }
    ASSERT_TRUE(doc.m_undo.Undo());
    const auto* back = static_cast<const CVecText*>(doc.m_elements.GetAt(0));
    EXPECT_EQ(std::string(back->m_strText.c_str()), "AB");
    EXPECT_EQ(back->m_dHeight, 5);
}

TEST_F(ObjectPanel, TextEditButtonComposesTheStringWithMarkup) {
    CVecText* t = AddText("AB");
    SelectAll();
    dialogs.markupEditor = [](CTextMarkupEditor& e) {
        EXPECT_EQ(e.TemplateId(), kTextEditSymbolTemplate);
        e.OnInitDialog();
        EXPECT_EQ(std::string(e.m_strEdit.c_str()), "AB");
        // An empty selection after the first character puts the insertion between A and B.
        e.SetSelection(1, 1);
        e.Insert(3576);  // 上付
        // The hook stands in for the dialog's own OK, so it copies the edited text into
        // m_strResult itself before answering.
        e.m_strResult = e.m_strEdit;
        return IDOK;
    };
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        ASSERT_NE(m.Field(kPropTextEdit), nullptr);
        EXPECT_EQ(m.Field(kPropTextEdit)->label, "文字編集(&E)...");
        m.OnChanged(kPropTextEdit);
        EXPECT_EQ(static_cast<CDlgPropMain&>(m).m_box[kPropTextBoxString], 1);
    });
    Open();
    dialogs.markupEditor = nullptr;
    // The literal is split because a hex escape takes as many hex digits as follow, and B is one:
    // unsplit, it would read as a single escape C3B.
    EXPECT_EQ(std::string(t->m_strText.c_str()), "A\xF0\xC3" "B");
}

// Fields the two types do not share stay on the attribute page but are disabled, unlike the fields
// of a type page that is missing altogether.
TEST_F(ObjectPanel, LineAndTextOfferOnlyTheLayer) {
    AddLine(0, 0, 10, 10);
    AddText("A");
    SelectAll();
    dialogs.ExpectModel(
        "オブジェクトパネル",
        [&](CDialogModel& m) {
            for (const int id :
                 {kPropAttrLineType, kPropAttrBoxLineType, kPropAttrWidth, kPropAttrBoxWidth})
                EXPECT_FALSE(m.Field(id)->enabled) << id;
            EXPECT_TRUE(m.Field(kPropAttrLayer)->enabled);
        },
        IDCANCEL);
    Open();
}

// Unlike the other pages, the fill page opens with its pattern box ticked when the fills share a
// pattern. An OK without any edit therefore copies the first fill's values to the rest.
TEST_F(ObjectPanel, FillsOfOnePatternTakeTheFirstFillsValues) {
    CVecFill* a = AddFill(1, 0);
    CVecFill* b = AddFill(1, 40);
    // Makes the first fill differ from the hatch style, so the values found in the second one
    // afterwards can only have come from the first.
    a->m_ppEdges[0]->m_pParams[0] = 30;
    a->m_ppEdges[0]->m_pParams[1] = 4;
    SelectAll();
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        EXPECT_EQ(sheet.m_nPattern, 1);
        EXPECT_EQ(sheet.m_box[kPropFillBoxPattern], 1);
        EXPECT_EQ(m.Field(kPropFillBox[0])->label, "角度(&A)");
        EXPECT_EQ(m.Field(kPropFillBox[1])->label, "間隔(&N)");
        EXPECT_FALSE(m.Field(kPropFillValue[2])->visible);
        EXPECT_EQ(sheet.m_dFillValue[0], 30);
        EXPECT_EQ(sheet.m_dFillValue[1], 4);
    });
    Open();
    EXPECT_EQ(b->m_ppEdges[0]->m_pParams[0], 30);
    EXPECT_EQ(b->m_ppEdges[0]->m_pParams[1], 4);
    ASSERT_TRUE(doc.m_undo.Undo());
    const auto* back = static_cast<const CVecFill*>(doc.m_elements.GetAt(1));
    // The second fill goes back to the hatch style's value, which AddFill gave it, and not to the
    // 30 it took from the first.
    EXPECT_EQ(back->m_ppEdges[0]->m_pParams[0], Settings().m_HatchParams[0]);
}

TEST_F(ObjectPanel, FillsOfTwoPatternsTakeTheFirstPatternWithStoredValues) {
    CVecFill* a = AddFill(10, 0);   // 円柱
    CVecFill* b = AddFill(15, 40);  // solid
    // A value that differs from the stored one, so the test can tell whether the panel read the
    // fill or the hatch style.
    a->m_ppEdges[0]->m_pParams[1] = 3;
    SelectAll();
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        // The pattern box is clear, but the first fill's pattern 10 is still proposed, and an OK
        // turns both fills into it.
        EXPECT_EQ(sheet.m_box[kPropFillBoxPattern], 0);
        EXPECT_EQ(sheet.m_nPattern, 10);
        // From the hatch style, not from the first fill: the page had no one pattern.
        EXPECT_EQ(sheet.m_dFillValue[2], Settings().m_HatchParams[13]);
        EXPECT_EQ(sheet.m_box[kPropFillBox[2]], 1);
    });
    Open();
    for (CVecFill* f : {a, b}) {
        EXPECT_EQ(f->m_ppEdges[0]->GetKind(), 10);
        // The panel's value slot 2 belongs to the edge's parameter 1 in this pattern, so the two
        // indexes differ. Even the first fill loses its own 3 to the stored value.
        EXPECT_EQ(f->m_ppEdges[0]->m_pParams[1], Settings().m_HatchParams[13]);
    }
}

// The ranges of the fill values that matter: transparency up to 100, an increase rate of
// at least 1, a gap above 0; a pattern change with a bad value keeps the old pattern.
TEST_F(ObjectPanel, FillValuesAreHeldToTheirPatternsRanges) {
    // The good values 100 and 1 sit exactly on their limits and must be accepted; the gap's limit
    // of 0 is itself refused, so 0.5 is used there.
    const struct {
        int kind, slot;
        double bad, good;
    } cases[] = {{15, 0, 101, 100}, {10, 2, 0.5, 1}, {12, 4, 0, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        doc.m_elements.RemoveAll();
        doc.ClearSelection(FALSE);
        AddFill(c.kind, 0);
        SelectAll();
        dialogs.ExpectModel(
            "オブジェクトパネル",
            [&](CDialogModel& m) {
                auto& sheet = static_cast<CDlgPropMain&>(m);
                const int shown = sheet.m_nPattern;
                Enter(m, kPropFillValue[c.slot], c.bad);
                EXPECT_EQ(m.Confirm(IDOK).field, kPropFillValue[c.slot]);
                *m.Field(kPropFillPattern)->integer = 1;
                // The change is tried while the bad value is still in its field, so it must be
                // turned down and the sheet must show the former pattern again.
                EXPECT_FALSE(m.OnChanged(kPropFillPattern));
                EXPECT_EQ(sheet.m_nPattern, shown);
                Enter(m, kPropFillValue[c.slot], c.good);
                EXPECT_FALSE(m.Confirm(IDOK));
            },
            IDCANCEL);
        // Closed with cancel, so the good value is checked by Confirm alone and is not written to
        // the fill.
        Open();
    }
}

TEST(ObjectPanelConversions, RoundingAndAngles) {
    CDlgPropMain sheet("オブジェクトパネル");
    // Without a document: scale 1/1, height 0 (y shown is -y), millimetres. Values are shown
    // to the nearest 1/10000 mm on both sides of zero: -20 stays -20, never -19.9999.
    const struct {
        double v, shown;
    } cases[] = {{-20, -20},        {-1.23456, -1.2346}, {-1.23454, -1.2345},
                 {-0.00004, 0},     {-148.00001, -148},  {20, 20},
                 {1.23456, 1.2346}, {1.23454, 1.2345},   {0.00006, 0.0001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        double x = 0, y = 0;
        // Since y is shown negated, passing -v must show the same number on both axes. This runs
        // the rounding from both signs at once: -1.23456 becomes -1.2346 in x, and so does
        // +1.23456 in y.
        sheet.ToDisplayPoint(CDPoint(c.v, -c.v), x, y);
        EXPECT_NEAR(x, c.shown, 1e-9);
        EXPECT_NEAR(y, c.shown, 1e-9);
    }
    // Full turns are taken off and the sign is kept: 725 - 2 * 360 = 5, and -725 gives -5, not
    // 355.
    EXPECT_DOUBLE_EQ(CDlgPropMain::RadToDisplayDeg(CDlgPropMain::DegToRad(725)), 5);
    EXPECT_DOUBLE_EQ(CDlgPropMain::RadToDisplayDeg(CDlgPropMain::DegToRad(-725)), -5);
}

}  // namespace
