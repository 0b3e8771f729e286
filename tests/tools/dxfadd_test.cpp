// Scripted sessions of the DXF add tool on drawings the tests write: the elements placed,
// turned and scaled at the clicked point, each click one undo step that undo and redo
// take back and give again byte for byte, the parameter dialog's new values and file,
// and files that cannot be read, which add nothing and leave the tool asking for a file.
#include <cmath>
#include <fstream>
#include <sstream>

#include "dialogs/dxfadddlg.h"
#include "elements/drawctx.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "lineshape_session.h"
#include "platform/strings.h"
#include "tools/drawing/dxfadd.h"

namespace toolharness {
namespace {

using Tags = std::vector<std::pair<int, std::string>>;

std::string DxfText(const Tags& tags) {
    std::ostringstream out;
    for (const auto& [code, value] : tags) out << code << "\r\n" << value << "\r\n";
    return out.str();
}

void Append(Tags* to, const Tags& more) { to->insert(to->end(), more.begin(), more.end()); }

// A drawing of a line, a circle, an arc, a text and a bulged polyline on layer 0, a line
// of each line-type kind, a point (which is not converted) and a line on a layer that is
// off. The insertion base is (ix, iy).
std::string Scene(double ix = 0, double iy = 0) {
    Tags t = {{0, "SECTION"}, {2, "HEADER"},
              {9, "$INSBASE"}, {10, std::to_string(ix)}, {20, std::to_string(iy)}, {30, "0"},
              {9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {30, "0"},
              {9, "$EXTMAX"}, {10, "20"}, {20, "10"}, {30, "0"},
              {0, "ENDSEC"},
              {0, "SECTION"}, {2, "TABLES"},
              {0, "TABLE"}, {2, "LTYPE"}, {70, "2"},
              {0, "LTYPE"}, {2, "CENTER"}, {70, "0"}, {3, "Center"}, {72, "65"}, {73, "0"}, {40, "0"},
              {0, "LTYPE"}, {2, "HIDDEN"}, {70, "0"}, {3, "Hidden"}, {72, "65"}, {73, "0"}, {40, "0"},
              {0, "ENDTAB"},
              {0, "TABLE"}, {2, "LAYER"}, {70, "2"},
              {0, "LAYER"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
              {0, "LAYER"}, {2, "OFF"}, {70, "0"}, {62, "-7"}, {6, "CONTINUOUS"},
              {0, "ENDTAB"},
              {0, "ENDSEC"},
              {0, "SECTION"}, {2, "ENTITIES"}};
    Append(&t, {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "10"}, {21, "0"}, {31, "0"}});
    Append(&t, {{0, "CIRCLE"}, {8, "0"}, {10, "5"}, {20, "5"}, {30, "0"}, {40, "2"}});
    Append(&t, {{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "5"}, {50, "0"}, {51, "90"}});
    Append(&t, {{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2.5"}, {1, "ABC"}, {41, "0.8"}});
    Append(&t, {{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}, {40, "0.5"},
                {0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {42, "1"},
                {0, "VERTEX"}, {8, "0"}, {10, "10"}, {20, "0"}, {30, "0"},
                {0, "SEQEND"}, {8, "0"}});
    Append(&t, {{0, "LINE"}, {8, "0"}, {6, "CENTER"}, {10, "0"}, {20, "1"}, {11, "1"}, {21, "1"}});
    Append(&t, {{0, "LINE"}, {8, "0"}, {6, "HIDDEN"}, {10, "0"}, {20, "2"}, {11, "1"}, {21, "2"}});
    Append(&t, {{0, "POINT"}, {8, "0"}, {10, "3"}, {20, "3"}, {30, "0"}});
    Append(&t, {{0, "LINE"}, {8, "OFF"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}});
    Append(&t, {{0, "ENDSEC"}, {0, "EOF"}});
    return DxfText(t);
}
// The elements of the scene, in its order.
constexpr int kSceneElements = 7;

class DxfAddTool : public LineShapeSession {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (work.path / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    tagVqDxf Chosen(const std::string& path, double rotation, double scale, BOOL adjust = FALSE) {
        tagVqDxf r;
        r.fileName = CString(path);
        r.rotation = rotation;
        r.scale = scale;
        r.adjustTextWidth = adjust;
        return r;
    }
    VCKOpDxfAdd* Adder() { return dynamic_cast<VCKOpDxfAdd*>(Tool()); }
    template <class T>
    T* At(int i, int type) {
        CVecElement* e = Element(i);
        EXPECT_TRUE(e && e->GetType() == type) << "element " << i;
        return e && e->GetType() == type ? static_cast<T*>(e) : nullptr;
    }
};

TEST_F(DxfAddTool, EachClickPlacesOneTurnedAndScaledCopyAsOneUndoStep) {
    dialogs.ExpectDxfFile(Chosen(Write("scene.dxf", Scene()), 90, 2, TRUE));
    Run(kCmdDxfAdd);
    ASSERT_NE(Adder(), nullptr);
    EXPECT_STREQ(Tool()->GetName(), "DXF追加");
    // The choice of the file only places the preview: nothing is added yet.
    EXPECT_EQ(StepName(), "Place");
    EXPECT_EQ(Adder()->PreviewCount(), kSceneElements);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(shell.status, "配置点を指定してください。");
    const Bytes empty = Stored();

    PointAt(50, 60);
    ASSERT_EQ(Count(), kSceneElements);
    ExpectUndoRoundTrip(empty, 36);
    // Turned a quarter counter-clockwise in the drawing's axes (y up), doubled, with the
    // insertion base at the click.
    ExpectLine(0, 50, 60, 50, 40);
    if (auto* c = At<CVecCircle>(1, kVecCircle)) {
        ExpectPoint(c->m_ptCenter, 40, 50);
        EXPECT_NEAR(c->m_dRadius, 4, 1e-9);
    }
    if (auto* a = At<CVecArc>(2, kVecArc)) {
        ExpectPoint(a->m_ptCenter, 50, 60);
        EXPECT_NEAR(a->m_dRadius, 10, 1e-9);
        ExpectPoint(a->m_ptStart, 50, 50);
        ExpectPoint(a->m_ptEnd, 40, 60);
    }
    if (auto* t = At<CVecText>(3, kVecText)) {
        ExpectPoint(t->m_ptPos, 50, 60);
        ExpectPoint(t->m_ptDir, 0, -1);
        EXPECT_NEAR(t->m_dHeight, 2.5 * 0.8 * 2, 1e-9);  // the width factor is taken
        EXPECT_EQ(t->m_strText, "ABC");
        EXPECT_GT(t->m_dWidth, 0);
    }
    if (auto* p = At<CVecPolyline>(4, kVecPolyline)) {
        // A half circle from (0, 0) to (10, 0) bulging below the chord in the drawing:
        // 18 points ten degrees apart (the last on the end itself), then the end.
        ASSERT_EQ(p->m_nCount, 20);
        ExpectPoint(p->m_pVertices[0], 50, 60);
        ExpectPoint(p->m_pVertices[19], 50, 40);
        ExpectPoint(p->m_pVertices[18], 50, 40);
        ExpectPoint(p->m_pVertices[9], 60, 50);  // the far side of the half circle
        for (int k = 0; k < 20; ++k)
            EXPECT_NEAR(std::hypot(p->m_pVertices[k].x - 50, p->m_pVertices[k].y - 50), 10, 1e-6);
        EXPECT_EQ(p->GetOpenFlag(), 1);
        EXPECT_EQ(p->m_dWidth, 0.5);  // the drawing's width, not scaled
        EXPECT_EQ(p->m_nReserved[0], 1);
    }
    // Line types by the drawing's table; a line naming none takes the current one. The
    // elements take the document's layer and colour and width class 0.
    const int lineTypes[kSceneElements] = {2, 2, 2, -1, 2, 3, 1};
    for (int i = 0; i < kSceneElements; ++i) {
        SCOPED_TRACE(i);
        int type = -1, width = -1;
        if (Element(i)->GetLineAttr(&type, &width)) {
            EXPECT_EQ(type, lineTypes[i]);
            EXPECT_EQ(width, 0);
        }
        EXPECT_EQ(Element(i)->m_nLayer, doc.m_nActiveLayer);
        EXPECT_EQ(Element(i)->m_nColor, 5);
    }

    // A second click elsewhere: another copy, its own undo step.
    const Bytes one = Stored();
    PointAt(100, 30);
    ASSERT_EQ(Count(), 2 * kSceneElements);
    ExpectLine(kSceneElements, 100, 30, 100, 10);
    ExpectUndoRoundTrip(one, 36);
}

TEST_F(DxfAddTool, TheInsertionBaseLandsOnTheClickAndTheExtentsFollowTheMouse) {
    // Insertion base (4, 2): the line from (0, 0) starts 4 left of and 2 below the click.
    dialogs.ExpectDxfFile(Chosen(Write("base.dxf", Scene(4, 2)), 0, 1));
    Run(kCmdDxfAdd);
    ASSERT_EQ(StepName(), "Place");
    Move(200, 150);
    const CDPoint at = DocAt(200, 150);
    // The extents box hangs at the cursor, and the band on the screen is exactly it.
    CheckOverlay("extents at the cursor");
    EXPECT_GT(BandPixels(), 0);
    Click(200, 150);
    ASSERT_EQ(Count(), kSceneElements);
    ExpectLine(0, at.x - 4, at.y + 2, at.x + 6, at.y + 2);
    // The window repaints the document's change: the elements, and the box once over them.
    Repaint();
    CheckOverlay("after the click");
    // Esc ends the tool and leaves no band behind.
    doc.OnCmdMsg(kCmdEscape, 0);
    Pump();
    EXPECT_EQ(BandPixels(), 0);
}

TEST_F(DxfAddTool, TheRightButtonChangesTheValuesOrTakesAnotherFile) {
    const std::string scene = Write("scene.dxf", Scene());
    dialogs.ExpectDxfFile(Chosen(scene, 0, 1));
    Run(kCmdDxfAdd);
    // New values: the next click places the drawing turned and scaled by them.
    dialogs.ExpectModel("DXF/DWG追加パラメータ再設定", [](CDialogModel& m) {
        auto& d = static_cast<CDlgDxfAddParam&>(m);
        EXPECT_EQ(d.m_dRotation, 0);
        EXPECT_EQ(d.m_dScale, 1);
        d.m_dRotation = 180;
        d.m_dScale = 0.5;
    });
    RightClick(10, 10);
    EXPECT_EQ(StepName(), "Place");
    PointAt(50, 50);
    ExpectLine(0, 50, 50, 45, 50);

    // ファイルを開く with the chooser cancelled keeps the drawing and the values.
    dialogs.ExpectModel(
        "DXF/DWG追加パラメータ再設定",
        [](CDialogModel& m) { static_cast<CDlgDxfAddParam&>(m).m_dRotation = 45; }, kDxfAddOpenFile);
    dialogs.ExpectDxfFile(tagVqDxf(), IDCANCEL);
    RightClick(10, 10);
    EXPECT_EQ(StepName(), "Place");
    PointAt(80, 80);
    ExpectLine(kSceneElements, 80, 80, 75, 80);

    // Cancel: back to the file choice, which the next click opens.
    dialogs.ExpectModel("DXF/DWG追加パラメータ再設定", nullptr, IDCANCEL);
    RightClick(10, 10);
    EXPECT_EQ(StepName(), "File");
    EXPECT_EQ(shell.status, "DXF/DWGファイルを指定してください。");
    dialogs.ExpectDxfFile(Chosen(scene, 0, 1));
    Click(100, 100);
    EXPECT_EQ(StepName(), "Place");
    EXPECT_EQ(Count(), 2 * kSceneElements);  // that click only chose the file
    // At the first step the right button is the context menu's.
    dialogs.ExpectModel("DXF/DWG追加パラメータ再設定", nullptr, IDCANCEL);
    RightClick(10, 10);
    RightClick(10, 10);
    EXPECT_EQ(shell.menus.size(), 1u);
}

// A file that cannot be read shows why and leaves the tool at its first step, as a
// cancelled choice does: the command bar shows the tool with the edit off, the status line
// asks for a file, and the next click opens the file dialog again, where an intact file is
// placed as usual. Whether the file was chosen as the tool started, by a click at the first
// step or from the parameter dialog.
TEST_F(DxfAddTool, AFileThatCannotBeReadAddsNothingAndAsksForAnotherFile) {
    const std::string good = Write("good.dxf", Scene());
    const std::string cut = Write("cut.dxf", Scene().substr(0, Scene().size() / 2));
    auto waitingForFile = [this] {
        EXPECT_NE(Adder(), nullptr);
        EXPECT_EQ(StepName(), "File");
        EXPECT_EQ(barWindow.caption, "DXF追加 :");
        EXPECT_FALSE(barWindow.editEnabled);
        EXPECT_EQ(shell.status, "DXF/DWGファイルを指定してください。");
        if (Adder()) {
            EXPECT_EQ(Adder()->PreviewCount(), 0);
        }
        EXPECT_EQ(BandPixels(), 0);
    };
    // The message of the failed read, taken off the list.
    auto shownCannotRead = [this](bool dwg) {
        ASSERT_EQ(boxes.calls.size(), 1u);
        if (dwg)
            EXPECT_NE(boxes.calls[0].text.find("DWG"), std::string::npos);
        else
            EXPECT_EQ(boxes.calls[0].id, kMsgCannotRead);
        EXPECT_EQ(boxes.calls[0].flags & MB_ICONMASK, MB_ICONERROR);
        boxes.calls.clear();
    };
    // The next click asks for a file again and only places the intact one; the click
    // after that inserts it.
    auto placesAnotherFile = [this, &good](int before) {
        dialogs.ExpectDxfFile(Chosen(good, 0, 1));
        Click(100, 100);
        EXPECT_TRUE(dialogs.script.empty()) << "the click did not open the file dialog";
        ASSERT_EQ(StepName(), "Place");
        EXPECT_EQ(Adder()->PreviewCount(), kSceneElements);
        EXPECT_EQ(Count(), before);
        PointAt(50, 60);
        EXPECT_EQ(Count(), before + kSceneElements);
        ExpectLine(before, 50, 60, 60, 60);
        // The window repaints the document's change.
        Repaint();
    };
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        bool dwg;
    };
    const Case cases[] = {
        {"truncated", "cut.dxf", Scene().substr(0, Scene().size() / 2), false},
        {"no drawing", "note.dxf", "Hello,\r\nthis is no drawing\r\n", false},
        {"missing", "", "", false},
        {"dwg", "plan.dwg", std::string("AC1015\0\0\0\0\0\0\x01", 13), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.OnCmdMsg(kCmdEscape, 0);
        Pump();
        const int before = Count();
        const std::string path =
            c.file.empty() ? (work.path / "none.dxf").string() : Write(c.file, c.bytes);
        dialogs.ExpectDxfFile(Chosen(path, 0, 1));
        Run(kCmdDxfAdd);
        shownCannotRead(c.dwg);
        waitingForFile();
        EXPECT_EQ(Count(), before);
        placesAnotherFile(before);
    }
    // A click at the first step after a cancelled choice.
    doc.OnCmdMsg(kCmdEscape, 0);
    Pump();
    const int before = Count();
    dialogs.ExpectDxfFile(tagVqDxf(), IDCANCEL);
    Run(kCmdDxfAdd);
    waitingForFile();
    EXPECT_TRUE(boxes.calls.empty());
    dialogs.ExpectDxfFile(Chosen(cut, 0, 1));
    Click(100, 100);
    shownCannotRead(false);
    waitingForFile();
    placesAnotherFile(before);
    // From the parameter dialog: the drawing held goes with the read.
    dialogs.ExpectModel("DXF/DWG追加パラメータ再設定", nullptr, kDxfAddOpenFile);
    dialogs.ExpectDxfFile(Chosen(cut, 0, 1));
    RightClick(10, 10);
    shownCannotRead(false);
    waitingForFile();
    EXPECT_TRUE(shell.menus.empty());
    placesAnotherFile(before + kSceneElements);
}

TEST_F(DxfAddTool, BulgesTurnEitherWayInTenDegreeSteps) {
    // Bulge -1 bulges the other way; 3 (about 286 degrees) runs the long way round.
    struct Case {
        const char* bulge;
        int points;
        double farY;  // the drawing's y of the middle point, turned over
    };
    const Case cases[] = {{"1", 20, 5}, {"-1", 20, -5}, {"3", 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bulge);
        Tags t = {{0, "SECTION"}, {2, "ENTITIES"}, {0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "1"},
                  {0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "0"}, {42, c.bulge},
                  {0, "VERTEX"}, {8, "0"}, {10, "10"}, {20, "0"},
                  {0, "SEQEND"}, {0, "ENDSEC"}, {0, "EOF"}};
        dialogs.ExpectDxfFile(Chosen(Write("bulge.dxf", DxfText(t)), 0, 1));
        Run(kCmdDxfAdd);
        ASSERT_EQ(Adder()->PreviewCount(), 1);
        auto* p = static_cast<CVecPolyline*>(Adder()->PreviewAt(0));
        ASSERT_EQ(p->m_nCount, c.points);
        EXPECT_EQ(p->GetOpenFlag(), 0);  // closed, its closing segment straight
        ExpectPoint(p->m_pVertices[c.points - 1], 10, 0);
        if (c.points == 20) ExpectPoint(p->m_pVertices[9], 5, c.farY);
        EXPECT_EQ(p->m_nReserved[0], 0);
    }
}

TEST(DxfAddDialogs, RotationAndScaleKeepTheirRanges) {
    struct Case {
        double rotation, scale;
        int refused;  // the field that takes the focus, 0 when accepted
    };
    const Case cases[] = {{360, 10000, 0},
                          {-360, 0.000001, 0},
                          {-360.5, 1, kFieldDxfRotation},
                          {0, 0, kFieldDxfScale},
                          {0, 10000.5, kFieldDxfScale}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        SCOPED_TRACE(c.scale);
        CDlgDxfAddParam param;
        param.SetValues(c.rotation, c.scale);
        CDlgSelectDxf select;
        select.SetValues(c.rotation, c.scale, 1);
        EXPECT_EQ(param.Confirm(IDOK).field, c.refused);
        EXPECT_EQ(select.Confirm(IDOK).field, c.refused);
    }
}

}  // namespace
}  // namespace toolharness
