// The object panel over the selection: what it shows, what OK writes and undoes, and
// what cancel and an empty selection leave alone.
#include "tools/propsheet.h"

#include "elements/arc.h"
#include "harness.h"

namespace {

using namespace toolharness;

class ObjectPanel : public ToolSession {
protected:
    void SetUp() override {
        ToolSession::SetUp();
        doc.m_nVectorMode = 1;  // elements are picked in vector selection mode
    }
    CVecArc* AddArc(CDPoint c, double r, CDPoint s, CDPoint e) {
        auto* a = new CVecArc;
        a->m_ptCenter = c;
        a->m_dRadius = r;
        a->m_ptStart = s;
        a->m_ptEnd = e;
        EXPECT_GT(doc.m_elements.Add(a), 0);
        return a;
    }
    double SheetHeight() {
        CDPoint size;
        doc.GetLayerSizeMm(&size);
        return size.y;
    }
    BOOL Enabled() {
        BOOL en = FALSE, ck = FALSE;
        mgr->OnUpdateCommand(kCmdObjectPanel, &en, &ck);
        return en;
    }
    void Open() {
        doc.OnCmdMsg(kCmdObjectPanel, 0);
        Pump();
    }
};

// What the user does in the form: a typed value and a list choice.
void Enter(CDialogModel& m, int id, double v) {
    *m.Field(id)->real = v;
    m.OnTextEdited(id, "");
}
void Choose(CDialogModel& m, int id, int item) {
    *m.Field(id)->integer = item;
    m.OnChanged(id);
}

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
    EXPECT_NEAR(l->m_ptStart.x, 10, 1e-9);
    EXPECT_NEAR(l->m_ptStart.y, 20, 1e-9);
    EXPECT_NEAR(l->m_ptEnd.x, 100, 1e-9);
    EXPECT_NEAR(l->m_ptEnd.y, 30, 1e-9);
    EXPECT_EQ(l->m_nLineType, 2);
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
        EXPECT_FALSE(doc.m_undo.CanUndo());
        EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 1);
    }
}

TEST_F(ObjectPanel, NothingSelectedShowsNothing) {
    AddLine(10, 20, 50, 60);
    EXPECT_FALSE(Enabled());
    Open();  // the dialog double fails on any dialog shown
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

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
        EXPECT_EQ(e->m_nColor, doc.m_pLayers[1].m_nColor);
    }
}

TEST_F(ObjectPanel, ArcRadiusKeepsEachArcsOwnDirections) {
    CVecArc* a = AddArc({50, 50}, 10, {60, 50}, {50, 40});
    CVecArc* b = AddArc({100, 80}, 5, {100, 75}, {95, 80});
    doc.SelectElement(0);
    doc.SelectElement(1);
    dialogs.ExpectModel("オブジェクトパネル", [&](CDialogModel& m) {
        auto& sheet = static_cast<CDlgPropMain&>(m);
        EXPECT_EQ(sheet.TypePage(), kVecArc);
        EXPECT_NEAR(sheet.m_dStartAngle, 0, 1e-9);
        EXPECT_NEAR(sheet.m_dEndAngle, 90, 1e-9);
        Enter(m, kPropRadius, 20);
    });
    Open();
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
    o->m_dAngle = -CDlgPropMain::DegToRad(30);
    ASSERT_GT(doc.m_elements.Add(o), 0);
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
        EXPECT_FALSE(m.Confirm(IDOK));
        Enter(m, kPropStartAngle, 400);
        EXPECT_EQ(m.Confirm(IDOK).field, kPropStartAngle);
    });
    Open();
    EXPECT_NEAR(a->m_ptStart.x, 60, 1e-9);
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

TEST(ObjectPanelConversions, RoundingAndAngles) {
    CDlgPropMain sheet("オブジェクトパネル");
    double x = 0, y = 0;
    // Without a document: scale 1/1, height 0, millimetres.
    sheet.ToDisplayPoint(CDPoint(-1.23456, 0), x, y);
    EXPECT_DOUBLE_EQ(x, -1.2345);
    EXPECT_DOUBLE_EQ(CDlgPropMain::RadToDisplayDeg(CDlgPropMain::DegToRad(725)), 5);
    EXPECT_DOUBLE_EQ(CDlgPropMain::RadToDisplayDeg(CDlgPropMain::DegToRad(-725)), -5);
}

}  // namespace
