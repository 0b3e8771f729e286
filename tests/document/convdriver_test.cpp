// The conversion driver and the document's conversion commands: from the command to
// elements in the document, with the CAD run for real.
#include "document/convdriver.h"
#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/docengines.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/drawtables.h"
#include "elements/fromvector.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "layer_fixture.h"
#include "platform/cmdids.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "support/drawgen.h"
#include "vectorize/run/vrcadr2v.h"

namespace {

CQvelDoc* g_doc = nullptr;
CQvelDoc* ActiveForTest() { return g_doc; }

// The state of the document's own driver, which its commands run on.
CConversionState& StateOf(CQvelDoc& doc) { return doc.Engines().conversion.State(); }

std::vector<int> g_waits;
void RecordWait(BOOL on) { g_waits.push_back(on ? 1 : 0); }

struct Redraw {
    int hint;
    CDRect rect;
};
std::vector<Redraw> g_redraws;
void RecordRedraw(CQvelDoc*, int hint, const CDRect* rect) {
    g_redraws.push_back({hint, rect ? *rect : CDRect()});
}

constexpr double kDpi = 200.0;
constexpr double kDpmm = kDpi / 25.4;
constexpr double kPixelMm = 25.4 / kDpi;
constexpr int kColor = 5;

struct Canvas {
    rastImage p;
    void Span(int y, int x0, int x1) { PutSpanTPicture(p, y, x0, x1, 1); }
};

class ConvDriver : public ltest::LayerTest {
protected:
    void SetUp() override {
        ltest::LayerTest::SetUp();
        g_waits.clear();
        g_redraws.clear();
        commandUi_.Ui().waitCursor = RecordWait;
        commandUi_.Ui().redraw = RecordRedraw;
        commandUi_.Ui().activeDocument = ActiveForTest;
    }
    void TearDown() override {
        g_doc = nullptr;
        ltest::LayerTest::TearDown();
    }

    // A document of two layers, the second one active and coloured, w x h mm at 200 dpi.
    void MakeDocument(CQvelDoc& doc, double wMm, double hMm, double rowDpi = kDpi) {
        doc.m_pLayers = std::make_unique<CRasterLayer[]>(2);
        doc.m_nLayerCount = 2;
        doc.m_nActiveLayer = 1;
        doc.m_dDpiX = kDpi;
        doc.m_dDpiY = rowDpi;
        doc.UpdateDotsPerMm();
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(doc.m_pLayers[i].CreateRaster(std::floor(wMm * kDpmm),
                                                    std::floor(hMm * rowDpi / 25.4), rowDpi, kDpi),
                      1);
        doc.m_pLayers[1].m_nColor = kColor;
        doc.m_pLayers[1].m_bRasterBlank = 0;
        g_doc = &doc;
    }
    drawgen::Drawing<Canvas> Pen(CQvelDoc& doc) {
        canvas_.p = doc.m_pLayers[1].m_hRaster;
        return drawgen::Drawing<Canvas>(canvas_, TPictureColumns(canvas_.p),
                                        TPictureRows(canvas_.p));
    }
    // The test drawing: a frame, a circle inside it and a diagonal clear of both, lines
    // 0.75 mm wide. Coordinates in mm.
    void DrawFigures(CQvelDoc& doc) {
        auto d = Pen(doc);
        const double w = 0.75 * kDpmm;
        const double f[4][4] = {{5, 5, 85, 5}, {85, 5, 85, 55}, {85, 55, 5, 55}, {5, 55, 5, 5}};
        for (const auto& s : f) d.Line(s[0] * kDpmm, s[1] * kDpmm, s[2] * kDpmm, s[3] * kDpmm, w);
        d.Circle(25 * kDpmm, 30 * kDpmm, 12 * kDpmm, w);
        d.Line(45 * kDpmm, 15 * kDpmm, 75 * kDpmm, 45 * kDpmm, w);
    }
    static long Black(rastImage image) { return image ? ltest::Black(image) : 0; }

    Canvas canvas_{};
};

// The elements of a list by type.
template <class T>
std::vector<T*> OfType(const CVecList& list, int type) {
    std::vector<T*> out;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->GetType() == type) out.push_back(static_cast<T*>(list.GetAt(i)));
    return out;
}

// Whether a line runs between a and b (either way) within tol mm at both ends.
bool Joins(const CVecLine& l, CDPoint a, CDPoint b, double tol) {
    auto near = [&](CDPoint p, CDPoint q) { return std::hypot(p.x - q.x, p.y - q.y) <= tol; };
    return (near(l.m_ptStart, a) && near(l.m_ptEnd, b)) ||
           (near(l.m_ptStart, b) && near(l.m_ptEnd, a));
}

// The records the CAD run gives for the layer's raster as the driver would run it.
std::vector<std::pair<int, r2vResultRecord>>* g_records = nullptr;
int Collect(int kind, const void* record) {
    g_records->emplace_back(kind, *static_cast<const r2vResultRecord*>(record));
    return 1;
}
std::vector<std::pair<int, r2vResultRecord>> RecordsOf(rastImage raster) {
    std::vector<std::pair<int, r2vResultRecord>> out;
    g_records = &out;
    rastImage copy = rastAllocRegisterImage(raster);
    rastOrImage(copy, raster, 0);
    reditConvert block{};
    G_POINT vertices[5];
    vrFillConvertBlock(block, VrConvertCaller::Vectorize, ConvertSettings{}, 1, Collect, vertices);
    EXPECT_EQ(r2vConvertCadBlock(copy, &block), 0);
    rastFreeImage(copy);
    g_records = nullptr;
    return out;
}

// What the commands show goes through the services bound to the thread: a new binding
// starts with nothing installed and the older one is back when it ends, and a wait cursor
// is ended by the hook that began it.
TEST_F(ConvDriver, CommandServicesAreThoseOfTheNewestBinding) {
    { const CWaitCursor wait; }
    EXPECT_EQ(g_waits, (std::vector<int>{1, 0}));
    auto window = std::make_unique<CCommandUiScope>();
    { const CWaitCursor wait; }
    EXPECT_EQ(g_waits.size(), 2u);
    EXPECT_EQ(CommandUi().progressUi, nullptr);
    window->Ui().waitCursor = [](BOOL on) { g_waits.push_back(on ? 11 : 10); };
    {
        const CWaitCursor wait;
        window.reset();
    }
    EXPECT_EQ(g_waits, (std::vector<int>{1, 0, 11, 10}));
    { const CWaitCursor wait; }
    EXPECT_EQ(g_waits, (std::vector<int>{1, 0, 11, 10, 1, 0}));
}

TEST_F(ConvDriver, VectorizeAllTurnsTheDrawingIntoElementsInEitherSelectionMode) {
    for (int removeMode : {0, 1}) {
        SCOPED_TRACE(removeMode);
        g_waits.clear();
        g_redraws.clear();
        CQvelDoc doc;
        MakeDocument(doc, 90, 60);
        DrawFigures(doc);
        const auto records = RecordsOf(doc.m_pLayers[1].m_hRaster);
        const std::vector<unsigned char> drawn = ltest::Pixels(doc.m_pLayers[1].m_hRaster);
        doc.m_bRemoveSelect = removeMode;
        ASSERT_TRUE(doc.CanVectorizeAll());

        ASSERT_TRUE(doc.OnCmdMsg(kCmdVectorizeAll, 0));

        // Every record became its element, in order, by the dots per millimetre, with
        // no shift: lines and circles alike lie where the run places them.
        const double u = kDpmm * 1024.0;
        ASSERT_EQ(doc.m_elements.GetCount(), int(records.size()));
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& [kind, r] = records[i];
            const CVecElement* e = doc.m_elements.GetAt(int(i));
            ASSERT_EQ(e->GetType(), kind);
            double width = 0;
            if (kind == kVecLine) {
                const auto* l = static_cast<const CVecLine*>(e);
                EXPECT_TRUE(l->m_ptStart == CDPoint(r.v[0] / u, r.v[1] / u));
                EXPECT_TRUE(l->m_ptEnd == CDPoint(r.v[2] / u, r.v[3] / u));
                width = l->m_dWidth;
                EXPECT_EQ(width, r.v[4] / u);
            } else {
                ASSERT_EQ(kind, kVecCircle);
                const auto* c = static_cast<const CVecCircle*>(e);
                EXPECT_TRUE(c->m_ptCenter == CDPoint(r.v[0] / u, r.v[1] / u));
                EXPECT_EQ(c->m_dRadius, r.v[2] / u);
                width = c->m_dWidth;
                EXPECT_EQ(width, r.v[3] / u);
            }
            int type = -1, cls = -1;
            e->GetLineAttr(&type, &cls);
            EXPECT_NEAR(width, 0.75, kPixelMm);
            EXPECT_EQ(cls, AppSettings().m_LineWidthTable.Classify(width));
            EXPECT_EQ(type, 0);
            EXPECT_EQ(e->m_nLayer, 1);
            EXPECT_EQ(e->m_nColor, kColor);
            EXPECT_EQ(e->m_nFlags, 0);
        }

        // And the drawing came back on its strokes: four frame sides, the diagonal and
        // the circle, each within a pixel of where it was drawn.
        const auto lines = OfType<CVecLine>(doc.m_elements, kVecLine);
        const auto circles = OfType<CVecCircle>(doc.m_elements, kVecCircle);
        ASSERT_EQ(lines.size(), 5u);
        ASSERT_EQ(circles.size(), 1u);
        const CDPoint expected[5][2] = {{{5, 5}, {85, 5}},
                                        {{85, 5}, {85, 55}},
                                        {{85, 55}, {5, 55}},
                                        {{5, 55}, {5, 5}},
                                        {{45, 15}, {75, 45}}};
        for (const auto& e : expected) {
            // Frame sides end at their corners, which junction processing places within a
            // pixel. The diagonal's ends are free: they lie where its skeleton ends, inside
            // the stroke's round cap, which reaches half the stroke beyond the drawn end.
            const bool diagonal = &e == &expected[4];
            const double tol = diagonal ? 1.5 * kPixelMm : kPixelMm;
            int found = 0;
            for (const CVecLine* l : lines) found += Joins(*l, e[0], e[1], tol) ? 1 : 0;
            EXPECT_EQ(found, 1) << "(" << e[0].x << ", " << e[0].y << ") - (" << e[1].x << ", "
                                << e[1].y << ")";
        }
        const CVecCircle& c = *circles[0];
        EXPECT_NEAR(c.m_ptCenter.x, 25, kPixelMm);
        EXPECT_NEAR(c.m_ptCenter.y, 30, kPixelMm);
        EXPECT_NEAR(c.m_dRadius, 12, kPixelMm);

        // The erase setting is on by default: the converted raster is gone.
        EXPECT_EQ(Black(doc.m_pLayers[1].m_hRaster), 0);
        EXPECT_EQ(doc.m_pLayers[1].HasSelection(), 0);
        EXPECT_EQ(doc.IsModified(), kDocModified);
        EXPECT_EQ(g_waits, (std::vector<int>{1, 0}));
        ASSERT_EQ(g_redraws.size(), 1u);
        EXPECT_EQ(g_redraws[0].hint, 0);
        EXPECT_EQ(StateOf(doc).target, nullptr);

        // One undo step: Undo gives the page back pixel for pixel and takes the elements
        // away; Redo converts it again.
        ASSERT_NE(doc.m_undo.GetRecord(), nullptr);
        EXPECT_EQ(doc.m_undo.GetRecord()->GetKind(), 5);
        ASSERT_TRUE(doc.OnCmdMsg(kCmdUndo, 0));
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
        const CRasterLayer& layer = doc.m_pLayers[1];
        std::vector<unsigned char> back = ltest::Pixels(layer.m_hRaster);
        const std::vector<unsigned char> selected = ltest::Pixels(layer.m_hSelection);
        for (std::size_t i = 0; i < selected.size() && i < back.size(); ++i) back[i] |= selected[i];
        EXPECT_EQ(back, drawn);
        ASSERT_TRUE(doc.OnCmdMsg(kCmdRedo, 0));
        EXPECT_EQ(doc.m_elements.GetCount(), int(records.size()));
        EXPECT_EQ(Black(layer.m_hRaster), 0);
    }
}

// A quarter arc closed by its chord comes back as an arc element over its own quarter
// (the document's arcs run counter-clockwise on the page from start to end), not over
// the other three quarters, in each of the four orientations.
TEST_F(ConvDriver, ConvertedQuarterArcCoversItsOwnQuarter) {
    const double pi = 3.14159265358979323846;
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        CQvelDoc doc;
        MakeDocument(doc, 60, 60);
        auto d = Pen(doc);
        const double cx = 30 * kDpmm, cy = 30 * kDpmm, r = 20 * kDpmm, w = 0.5 * kDpmm;
        const double a0 = q * pi / 2, a1 = a0 + pi / 2;
        d.Arc(cx, cy, r, a0, a1, w);
        d.Line(cx + r * std::cos(a0), cy - r * std::sin(a0), cx + r * std::cos(a1),
               cy - r * std::sin(a1), w);
        ASSERT_TRUE(doc.OnCmdMsg(kCmdVectorizeAll, 0));
        const auto arcs = OfType<CVecArc>(doc.m_elements, kVecArc);
        ASSERT_EQ(arcs.size(), 1u);
        const CVecArc& arc = *arcs[0];
        const double am = a0 + pi / 4;
        const CDPoint mid(30 + 20 * std::cos(am), 30 - 20 * std::sin(am));
        const CDPoint opposite(30 - 20 * std::cos(am), 30 + 20 * std::sin(am));
        EXPECT_TRUE(arc.ContainsPoint(mid, 0.2));
        EXPECT_FALSE(arc.ContainsPoint(opposite, 0.2));
        // The arc's own middle lies on the drawn middle.
        const double dx = mid.x - arc.m_ptCenter.x, dy = mid.y - arc.m_ptCenter.y;
        const double k = arc.m_dRadius / std::hypot(dx, dy);
        EXPECT_NEAR(arc.m_ptCenter.x + dx * k, mid.x, 2 * kPixelMm);
        EXPECT_NEAR(arc.m_ptCenter.y + dy * k, mid.y, 2 * kPixelMm);
    }
}

TEST_F(ConvDriver, CommandsSendTheSelectionAndBlockTheSettingsAsk) {
    const std::vector<std::string> all = {"REDIT_FUNCTION", "REDIT_ZOOM",     "REDIT_ADD",
                                          "REDIT_WINDOW",   "REDIT_FUNCTION", "REDIT_CONVERT",
                                          "REDIT_FUNCTION", "REDIT_ZOOM",     "REDIT_SAVE"};
    std::vector<std::string> allReverted = all;
    for (const char* c :
         {"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_LOAD", "REDIT_FUNCTION", "REDIT_ZOOM",
          "REDIT_CANCEL", "REDIT_PICK_SELECT", "REDIT_PASTE", "REDIT_ADD", "REDIT_PREVIOUS"})
        allReverted.push_back(c);
    const struct {
        UINT id;
        int removeMode;
        int gap;
        int erase;
        std::vector<std::string> calls;
        int composed;
    } cases[] = {
        // In removal mode too the whole raster is added to the selection (no REDIT_REMOVE);
        // the undo step saves the layer after the run, as for the selection. The blank
        // page gives nothing back, so with erase on the step is taken back at once.
        {kCmdVectorizeAll, 1, 1, 1, allReverted, 1},
        {kCmdVectorizeAll, 0, 0, 0, all, 1},
        // The undo step saves the layer after the run.
        {kCmdVectorizeSelection,
         1,
         1,
         0,
         {"REDIT_FUNCTION", "REDIT_CONVERT", "REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_SAVE"},
         1},
        {kCmdVectorizeSelectionNoUndo, 0, 0, 1, {"REDIT_FUNCTION", "REDIT_CONVERT"}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        AppSettings().m_ConvertSettings.m_bGap = k.gap;
        AppSettings().m_ConvertSettings.m_bDelete = k.erase;
        CQvelDoc doc;
        MakeDocument(doc, 20, 10);
        doc.m_bRemoveSelect = k.removeMode;
        Trace();
        ASSERT_TRUE(doc.OnCmdMsg(k.id, 0));
        const auto calls = Calls();
        ASSERT_EQ(Names(calls), k.calls);
        if (k.id == kCmdVectorizeAll) {
            EXPECT_EQ(calls[3].num("G_EXTENTS_XMAX(&REDIT_WINDOW_EXTENTS"), std::floor(20 * kDpmm));
            EXPECT_EQ(calls[3].num("G_EXTENTS_YMAX(&REDIT_WINDOW_EXTENTS"), std::floor(10 * kDpmm));
        }
        const ltest::Call& convert = *std::find_if(
            calls.begin(), calls.end(), [](const auto& c) { return c.name == "REDIT_CONVERT"; });
        EXPECT_EQ(convert.num("REDIT_CONVERT_COMPOSED_SEGMENTS"), k.composed);
        EXPECT_EQ(convert.num("REDIT_CONVERT_PROMOTE_ALIGNMENTS"), k.gap);
        EXPECT_EQ(convert.num("REDIT_CONVERT_JOIN_DISTANCE"), k.gap ? 50 : 0);
        EXPECT_EQ(convert.num("REDIT_CONVERT_ERASE"), k.erase);
        EXPECT_EQ(convert.num("REDIT_CONVERT_REFINE_ENDS"), 0);
    }
}

// The step's state after the command: kind 5 and which of undo and its reverted form
// are available.
TEST_F(ConvDriver, VectorizeSelectionRunsInOneUndoStepAndRevertsAFailureThatErased) {
    const struct {
        bool found;  // the window holds the circle, or only white
        int erase;
        int undo;
    } cases[] = {
        {true, 1, 1},
        // Nothing came back: the step cannot be undone (with erase on the command took its
        // operation back at once).
        {false, 1, 0},
        {false, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.found) + " " + std::to_string(k.erase));
        g_waits.clear();
        g_redraws.clear();
        AppSettings().m_ConvertSettings.m_bDelete = k.erase;
        CQvelDoc doc;
        MakeDocument(doc, 90, 60);
        DrawFigures(doc);
        CRasterLayer& layer = doc.m_pLayers[1];
        const CDPoint a =
            k.found ? CDPoint(10 * kDpmm, 15 * kDpmm) : CDPoint(60 * kDpmm, 7 * kDpmm);
        const CDPoint b =
            k.found ? CDPoint(40 * kDpmm, 45 * kDpmm) : CDPoint(80 * kDpmm, 12 * kDpmm);
        ASSERT_EQ(layer.SelectWindow(a, b, FALSE), 1);
        CDRect selected;
        const bool hasRect = doc.GetSelectionRect(&selected, 1);

        ASSERT_TRUE(doc.OnCmdMsg(kCmdVectorizeSelection, 0));

        ASSERT_NE(doc.m_undo.GetRecord(), nullptr);
        EXPECT_EQ(doc.m_undo.GetRecord()->GetKind(), 5);
        EXPECT_EQ(doc.m_undo.m_bUndo, k.undo);
        EXPECT_EQ(doc.m_elements.GetCount(), k.found ? 1 : 0);
        if (k.found) {
            EXPECT_EQ(doc.m_elements.GetAt(0)->GetType(), kVecCircle);
        }
        EXPECT_EQ(g_waits, (std::vector<int>{1, 0}));
        ASSERT_EQ(g_redraws.size(), 1u);
        EXPECT_EQ(g_redraws[0].hint, 1);
        if (hasRect) {
            EXPECT_EQ(g_redraws[0].rect.x1, selected.x1);
        }
        // The converted circle was erased, the rest stays; the selection flag follows.
        EXPECT_EQ(layer.HasSelection(), 0);
    }
}

// Vectorizing the selection of a drawing with erase on, then undo: the raster comes back
// as the selection, pixel for pixel, and the elements go; redo brings the same elements
// back and erases the raster again.
TEST_F(ConvDriver, UndoOfVectorizeSelectionGivesTheRasterBackAndRedoTheElements) {
    AppSettings().m_ConvertSettings.m_bDelete = 1;
    CQvelDoc doc;
    MakeDocument(doc, 90, 60);
    DrawFigures(doc);
    CRasterLayer& layer = doc.m_pLayers[1];
    ASSERT_EQ(layer.SelectWindow(CDPoint(0, 0), CDPoint(90 * kDpmm, 60 * kDpmm), FALSE), 1);
    layer.UpdateSelectionFlag();
    const std::vector<unsigned char> raster = ltest::Pixels(layer.m_hRaster);
    const std::vector<unsigned char> selection = ltest::Pixels(layer.m_hSelection);
    const long inked = Black(layer.m_hRaster) + Black(layer.m_hSelection);
    ASSERT_GT(Black(layer.m_hSelection), 0);

    ASSERT_TRUE(doc.OnCmdMsg(kCmdVectorizeSelection, 0));
    const int made = doc.m_elements.GetCount();
    ASSERT_GT(made, 0);
    std::vector<CVecElement*> elements;
    for (int i = 0; i < made; ++i) elements.push_back(doc.m_elements.GetAt(i));
    const long erased = Black(layer.m_hRaster) + Black(layer.m_hSelection);
    EXPECT_LT(erased, inked);
    EXPECT_TRUE(doc.CanEditUndo());

    ASSERT_TRUE(doc.OnCmdMsg(kCmdUndo, 0));
    EXPECT_EQ(doc.m_elements.GetCount(), 0);
    // What was converted is the selection again.
    EXPECT_EQ(ltest::Pixels(layer.m_hRaster), raster);
    EXPECT_EQ(ltest::Pixels(layer.m_hSelection), selection);
    EXPECT_FALSE(doc.CanEditUndo());
    EXPECT_TRUE(doc.CanEditRedo());

    ASSERT_TRUE(doc.OnCmdMsg(kCmdRedo, 0));
    ASSERT_EQ(doc.m_elements.GetCount(), made);
    for (int i = 0; i < made; ++i) EXPECT_EQ(doc.m_elements.GetAt(i), elements[i]);
    EXPECT_EQ(Black(layer.m_hRaster) + Black(layer.m_hSelection), erased);
    EXPECT_TRUE(doc.CanEditUndo());
}

// A bold blob gives the run no record: with erase on, both conversions take away the
// strokes that became elements and leave the blob as it was; Undo gives the page back
// pixel for pixel (the selection as it was selected), Redo the same result again.
TEST_F(ConvDriver, RasterThatBecameNoElementStaysRaster) {
    AppSettings().m_ConvertSettings.m_bDelete = 1;
    for (int command : {kCmdVectorizeAll, kCmdVectorizeSelection}) {
        SCOPED_TRACE(command);
        CQvelDoc doc;
        MakeDocument(doc, 130, 60);
        DrawFigures(doc);
        auto pen = Pen(doc);
        const int bx0 = int(95 * kDpmm), by0 = int(15 * kDpmm);
        const int bx1 = int(120 * kDpmm), by1 = int(45 * kDpmm);
        pen.Rect(bx0, by0, bx1, by1);
        CRasterLayer& layer = doc.m_pLayers[1];
        const std::vector<unsigned char> drawn = ltest::Pixels(layer.m_hRaster);
        const int columns = TPictureColumns(layer.m_hRaster);
        auto inBlob = [&](std::size_t i) {
            const int x = int(i % std::size_t(columns)), y = int(i / std::size_t(columns));
            return x >= bx0 && x <= bx1 && y >= by0 && y <= by1;
        };
        for (const auto& [kind, r] : RecordsOf(layer.m_hRaster))
            ASSERT_LT(r.v[0] / 1024, bx0) << "the blob gave a record of kind " << kind;
        if (command == kCmdVectorizeSelection) {
            ASSERT_EQ(layer.SelectWindow(CDPoint(0, 0), CDPoint(130 * kDpmm, 60 * kDpmm), FALSE),
                      1);
            layer.UpdateSelectionFlag();
        }
        const std::vector<unsigned char> raster = ltest::Pixels(layer.m_hRaster);
        const std::vector<unsigned char> selection = ltest::Pixels(layer.m_hSelection);

        ASSERT_TRUE(doc.OnCmdMsg(command, 0));

        ASSERT_EQ(doc.m_elements.GetCount(), 6);
        auto checkConverted = [&] {
            const std::vector<unsigned char> after = ltest::Pixels(layer.m_hRaster);
            ASSERT_EQ(after.size(), drawn.size());
            long blob = 0, stray = 0;
            for (std::size_t i = 0; i < after.size(); ++i) {
                if (inBlob(i))
                    blob += after[i] == drawn[i] ? 0 : 1;
                else
                    stray += after[i];
            }
            EXPECT_EQ(blob, 0) << "blob pixels lost";
            EXPECT_EQ(stray, 0) << "converted pixels left";
            EXPECT_EQ(layer.HasSelection(), 0);
        };
        checkConverted();

        ASSERT_TRUE(doc.OnCmdMsg(kCmdUndo, 0));
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
        // The page as it was, selected as it was: all of it for the selection command,
        // nothing for the whole page's.
        EXPECT_EQ(ltest::Pixels(layer.m_hRaster), raster);
        EXPECT_EQ(ltest::Pixels(layer.m_hSelection), selection);
        std::vector<unsigned char> back = ltest::Pixels(layer.m_hRaster);
        const std::vector<unsigned char> selected = ltest::Pixels(layer.m_hSelection);
        for (std::size_t i = 0; i < selected.size() && i < back.size(); ++i) back[i] |= selected[i];
        EXPECT_EQ(back, drawn);

        ASSERT_TRUE(doc.OnCmdMsg(kCmdRedo, 0));
        EXPECT_EQ(doc.m_elements.GetCount(), 6);
        checkConverted();
    }
}

// Solid marks drawn with the strokes they belong to: a conversion with erase on leaves
// every drawn pixel either under an element (a stroke within its width and the edge
// tolerance: a quarter of the width, at least 1.5 pixels, beyond each side) or on the
// layer as raster, in either mode; the status line counts that raster; Undo gives the
// page back pixel for pixel.
std::vector<std::string>* g_status = nullptr;
void RecordStatus(const std::string& utf8) {
    if (g_status) g_status->push_back(utf8);
}

struct Pixel {
    int x, y;
};

// Fills the triangle a, b, c (pixels).
void FillTriangle(drawgen::Drawing<Canvas>& d, Pixel a, Pixel b, Pixel c) {
    const int y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
    for (int y = y0; y <= y1; ++y) {
        double lo = 1e9, hi = -1e9;
        for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
            if ((p.y - y) * (q.y - y) > 0) continue;
            if (p.y == q.y) {
                lo = std::min({lo, double(p.x), double(q.x)});
                hi = std::max({hi, double(p.x), double(q.x)});
                continue;
            }
            const double x = p.x + double(y - p.y) * (q.x - p.x) / (q.y - p.y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (lo <= hi) d.Span(y, int(std::ceil(lo)), int(std::floor(hi)));
    }
}

// The distance in pixels from pixel (x, y) to the centre line of an element, and its
// width in pixels; false for an element that is no stroke.
bool StrokeDistance(const CVecElement& e, double x, double y, double* distance, double* width) {
    const auto toSegment = [&](CDPoint a, CDPoint b) {
        const double ax = a.x * kDpmm, ay = a.y * kDpmm, bx = b.x * kDpmm, by = b.y * kDpmm;
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        const double t =
            len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
        return std::hypot(x - ax - t * dx, y - ay - t * dy);
    };
    const auto toCircle = [&](CDPoint c, double r) {
        return std::fabs(std::hypot(x - c.x * kDpmm, y - c.y * kDpmm) - r * kDpmm);
    };
    switch (e.GetType()) {
        case kVecLine: {
            const auto& l = static_cast<const CVecLine&>(e);
            *distance = toSegment(l.m_ptStart, l.m_ptEnd);
            *width = l.m_dWidth * kDpmm;
            return true;
        }
        case kVecCircle: {
            const auto& c = static_cast<const CVecCircle&>(e);
            *distance = toCircle(c.m_ptCenter, c.m_dRadius);
            *width = c.m_dWidth * kDpmm;
            return true;
        }
        case kVecArc: {
            // Either way round: which side an arc runs is the arc test's concern.
            const auto& a = static_cast<const CVecArc&>(e);
            *distance = toCircle(a.m_ptCenter, a.m_dRadius);
            *width = a.m_dWidth * kDpmm;
            return true;
        }
        case kVecPolyline: {
            const auto& p = static_cast<const CVecPolyline&>(e);
            double best = 1e18;
            for (int i = 0; i + 1 < p.m_nCount; ++i)
                best = std::min(best, toSegment(p.m_pVertices[i], p.m_pVertices[i + 1]));
            if (p.m_nCount == 1) best = toSegment(p.m_pVertices[0], p.m_pVertices[0]);
            *distance = best;
            *width = p.m_dWidth * kDpmm;
            return p.m_nCount > 0;
        }
        default:
            return false;
    }
}

TEST_F(ConvDriver, SolidMarksOnStrokesStayAsRasterWhereNoElementCoversThem) {
    AppSettings().m_ConvertSettings.m_bDelete = 1;
    std::vector<std::string> status;
    g_status = &status;
    commandUi_.Ui().statusMessage = RecordStatus;
    using Drawer = drawgen::Drawing<Canvas>;
    const struct {
        const char* name;
        void (*draw)(Drawer&);
    } pages[] = {
        {"filled triangles at the ends of lines",
         [](Drawer& d) {
             d.Line(60, 100, 460, 100, 5);
             FillTriangle(d, {460, 78}, {460, 122}, {520, 100});
             d.Line(600, 60, 600, 330, 4);
             FillTriangle(d, {578, 330}, {622, 330}, {600, 390});
         }},
        {"arrowheads of a dimension line",
         [](Drawer& d) {
             d.Line(60, 200, 700, 200, 3);
             FillTriangle(d, {60, 200}, {110, 189}, {110, 211});
             FillTriangle(d, {700, 200}, {650, 189}, {650, 211});
             d.Line(60, 170, 60, 260, 3);
             d.Line(700, 170, 700, 260, 3);
         }},
        {"a solid disc on a line",
         [](Drawer& d) {
             d.Line(60, 240, 700, 240, 4);
             d.Disc(380, 240, 18);
         }},
        {"a filled rectangle touching a frame",
         [](Drawer& d) {
             const double f[4][4] = {
                 {40, 40, 740, 40}, {740, 40, 740, 430}, {740, 430, 40, 430}, {40, 430, 40, 40}};
             for (const auto& l : f) d.Line(l[0], l[1], l[2], l[3], 5);
             d.Rect(600, 360, 737, 427);
         }},
        {"a large solid area a line runs into",
         [](Drawer& d) {
             d.Line(40, 240, 300, 240, 4);
             d.Rect(300, 90, 700, 400);
         }},
    };
    for (int mode : {0, 1}) {
        AppSettings().m_ConvertSettings.m_nMode = mode;
        for (const auto& page : pages) {
            SCOPED_TRACE(testing::Message() << page.name << (mode ? ", map mode" : ", CAD mode"));
            CQvelDoc doc;
            MakeDocument(doc, 100, 60);
            Drawer pen = Pen(doc);
            page.draw(pen);
            CRasterLayer& layer = doc.m_pLayers[1];
            const std::vector<unsigned char> drawn = ltest::Pixels(layer.m_hRaster);
            const int columns = TPictureColumns(layer.m_hRaster);
            status.clear();

            ASSERT_TRUE(doc.OnCmdMsg(kCmdVectorizeAll, 0));

            ASSERT_GT(doc.m_elements.GetCount(), 0);
            const std::vector<unsigned char> after = ltest::Pixels(layer.m_hRaster);
            EXPECT_EQ(Black(layer.m_hSelection), 0);
            long lost = 0, erased = 0, left = 0;
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                EXPECT_LE(after[i], drawn[i]) << "raster where nothing was drawn";
                if (after[i]) ++left;
                if (!drawn[i] || after[i]) continue;
                ++erased;
                const double x = double(i % std::size_t(columns)),
                             y = double(i / std::size_t(columns));
                bool covered = false;
                for (int k = 0; k < doc.m_elements.GetCount() && !covered; ++k) {
                    double distance = 0, width = 0;
                    if (StrokeDistance(*doc.m_elements.GetAt(k), x, y, &distance, &width))
                        covered = distance <= width / 2 + std::max(1.5, width / 4);
                }
                if (!covered && lost++ < 5) ADD_FAILURE() << "lost pixel " << x << ", " << y;
            }
            EXPECT_EQ(lost, 0);
            EXPECT_GT(erased, 0) << "nothing converted";
            ASSERT_EQ(status.size(), 1u);
            EXPECT_NE(status[0].find("ラスタ " + std::to_string(left) + " ドット"),
                      std::string::npos)
                << status[0];

            ASSERT_TRUE(doc.OnCmdMsg(kCmdUndo, 0));
            EXPECT_EQ(doc.m_elements.GetCount(), 0);
            EXPECT_EQ(ltest::Pixels(layer.m_hRaster), drawn);
            EXPECT_EQ(Black(layer.m_hSelection), 0);
        }
    }
    g_status = nullptr;
}

// Undo of a conversion gives the drawing back as it was before the command, selection
// included, and Redo the drawing as the command left it, whatever was selected before:
// the whole page's conversion must not leave the page selected whole after Undo. On
// several threads the page's undo file is coded in strips (the page is two strips high),
// and a page of many tile rows is selected whole in bands.
TEST_F(ConvDriver, UndoAndRedoOfAConversionKeepTheSelectionAsItWas) {
    struct Case {
        UINT command;
        bool select;  // a window of the drawing selected before the command
        int erase;
        int threads;
        double heightMm = 60;
    } cases[] = {{kCmdVectorizeAll, false, 1, 1},      {kCmdVectorizeAll, true, 1, 1},
                 {kCmdVectorizeAll, false, 0, 1},      {kCmdVectorizeSelection, true, 1, 1},
                 {kCmdVectorizeSelection, true, 0, 1}, {kCmdVectorizeAll, false, 1, 3},
                 {kCmdVectorizeAll, true, 1, 3},       {kCmdVectorizeAll, false, 0, 3},
                 {kCmdVectorizeAll, true, 1, 3, 300}};
    struct State {
        std::vector<unsigned char> raster, selection;
        int selected = 0, elements = 0;
        bool operator==(const State&) const = default;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.command << " select " << c.select << " erase " << c.erase << " threads "
                     << c.threads << " height " << c.heightMm);
        AppSettings().m_ConvertSettings.m_bDelete = c.erase;
        CQvelDoc doc;
        doc.Engines().conversion.State().threads = c.threads;
        MakeDocument(doc, 90, c.heightMm);
        DrawFigures(doc);
        CRasterLayer& layer = doc.m_pLayers[1];
        if (c.select) {
            // The circle and part of the frame.
            ASSERT_EQ(layer.SelectWindow(CDPoint(0, 0), CDPoint(40 * kDpmm, 60 * kDpmm), FALSE), 1);
            layer.UpdateSelectionFlag();
            ASSERT_TRUE(layer.HasSelection());
        }
        auto now = [&] {
            return State{ltest::Pixels(layer.m_hRaster), ltest::Pixels(layer.m_hSelection),
                         layer.HasSelection(), doc.m_elements.GetCount()};
        };
        const State before = now();

        ASSERT_TRUE(doc.OnCmdMsg(c.command, 0));
        const State after = now();
        ASSERT_GT(after.elements, 0);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(doc.CanEditUndo());
            ASSERT_TRUE(doc.OnCmdMsg(kCmdUndo, 0));
            EXPECT_TRUE(now() == before) << "selected after undo: " << now().selected
                                         << ", before the command: " << before.selected;
            ASSERT_TRUE(doc.CanEditRedo());
            ASSERT_TRUE(doc.OnCmdMsg(kCmdRedo, 0));
            EXPECT_TRUE(now() == after) << "selected after redo: " << now().selected
                                        << ", after the command: " << after.selected;
        }
    }
}

// A disk that cannot take the page's undo file stops the conversion of the whole page
// before anything changes, on one thread or several: the drawing and the user's
// selection stay, the user is told, and there is nothing to undo.
TEST_F(ConvDriver, AnUndoFileThatCannotBeWrittenLeavesTheDrawingAsItWas) {
    for (int threads : {1, 3}) {
        for (bool select : {false, true}) {
            SCOPED_TRACE(testing::Message() << "threads " << threads << " select " << select);
            CQvelDoc doc;
            doc.Engines().conversion.State().threads = threads;
            MakeDocument(doc, 90, 60);
            DrawFigures(doc);
            CRasterLayer& layer = doc.m_pLayers[1];
            if (select) {
                ASSERT_EQ(layer.SelectWindow(CDPoint(0, 0), CDPoint(40 * kDpmm, 60 * kDpmm), FALSE),
                          1);
                layer.UpdateSelectionFlag();
            }
            const std::vector<unsigned char> raster = ltest::Pixels(layer.m_hRaster);
            const std::vector<unsigned char> selection = ltest::Pixels(layer.m_hSelection);
            ASSERT_TRUE(doc.m_undo.ReserveFiles());
            const std::string pageFile = doc.m_undo.SelFile(0);
            doc.m_undo.m_writeFault = [&](const std::string& path) { return path == pageFile; };
            boxes_.calls.clear();

            doc.OnCmdMsg(kCmdVectorizeAll, 0);

            ASSERT_FALSE(boxes_.calls.empty());
            EXPECT_EQ(boxes_.calls.back().id, kMsgCannotSave);
            EXPECT_EQ(doc.m_elements.GetCount(), 0);
            EXPECT_EQ(ltest::Pixels(layer.m_hRaster), raster);
            EXPECT_EQ(ltest::Pixels(layer.m_hSelection), selection);
            EXPECT_EQ(layer.HasSelection() != 0, select);
            EXPECT_FALSE(doc.CanEditUndo());
        }
    }
}

// A converted drawing saved into its TIFF keeps its elements only in memory: the save
// leaves the modified mark, and closing asks about the vectors before they are dropped.
TEST_F(ConvDriver, ConvertedDrawingSavedToItsTiffAsksBeforeClosing) {
    CQvelDoc doc;
    MakeDocument(doc, 90, 60);
    DrawFigures(doc);
    const std::string tif = Path("plan.tif");
    ASSERT_TRUE(doc.OnSaveDocument(tif.c_str()));
    ASSERT_EQ(doc.IsModified(), kDocSaved);
    ASSERT_TRUE(doc.OnCmdMsg(kCmdVectorizeAll, 0));
    ASSERT_GT(doc.m_elements.GetCount(), 0);

    ASSERT_TRUE(doc.OnFileSave());
    EXPECT_EQ(doc.GetPathName(), CString(tif.c_str()));
    EXPECT_EQ(doc.IsModified(), kDocRasterOnly);

    boxes_.calls.clear();
    boxes_.answers = {IDCANCEL};
    EXPECT_FALSE(doc.SaveModified());
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_NE(boxes_.calls[0].text.find(LoadStringId(kMsgSaveVectorsPrompt)), std::string::npos);
    EXPECT_GT(doc.m_elements.GetCount(), 0);
    boxes_.answers = {IDNO};
    EXPECT_TRUE(doc.SaveModified());
}

// kCmdVectorizeSelectionNoUndo sends composed segments 0 (see the transcript test). The run keeps only records
// the hand-back skips then, so it hands back nothing: over white raster it finds nothing
// (status 20), over the drawing it succeeds empty-handed. Either way the command has no
// undo, so the raster must come through whole.
TEST_F(ConvDriver, CommandWithoutUndoKeepsTheRasterWhenNothingComesBack) {
    struct Case {
        double x0, y0, x1, y1;  // mm
        int status;
    } cases[] = {{60, 7, 80, 12, R2V_NOTHING}, {0, 0, 90, 60, R2V_DONE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        g_redraws.clear();
        g_waits.clear();
        CQvelDoc doc;
        MakeDocument(doc, 90, 60);
        DrawFigures(doc);
        const long pixels = Black(doc.m_pLayers[1].m_hRaster);
        ASSERT_GT(pixels, 0);
        ASSERT_EQ(doc.m_pLayers[1].SelectWindow(CDPoint(c.x0 * kDpmm, c.y0 * kDpmm),
                                                CDPoint(c.x1 * kDpmm, c.y1 * kDpmm), FALSE),
                  1);
        ASSERT_TRUE(doc.OnCmdMsg(kCmdVectorizeSelectionNoUndo, 0));
        EXPECT_EQ(StateOf(doc).lastStatus, c.status);
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
        EXPECT_EQ(Black(doc.m_pLayers[1].m_hRaster), pixels);
        EXPECT_TRUE(g_redraws.empty());
        EXPECT_EQ(doc.IsModified(), kDocModified);
        EXPECT_EQ(doc.m_undo.GetRecord(), nullptr);
        EXPECT_TRUE(g_waits.empty());
    }
}

// Map mode: both commands add the contours as polylines (and lines) of the drawn width
// class; the selection command is one undo step that gives the raster back.
TEST_F(ConvDriver, MapModeAddsPolylinesWithUndo) {
    AppSettings().m_ConvertSettings.m_nMode = 1;
    AppSettings().m_ConvertSettings.m_bDelete = 1;
    for (UINT id : {33733u, 33732u}) {
        SCOPED_TRACE(id);
        CQvelDoc doc;
        MakeDocument(doc, 60, 40);
        auto d = Pen(doc);
        // A winding road 0.5 mm wide.
        for (int i = 0; i < 40; ++i) {
            const double t0 = i / 40.0, t1 = (i + 1) / 40.0;
            d.Line((5 + 50 * t0) * kDpmm, (20 + 10 * std::sin(t0 * 6.28)) * kDpmm,
                   (5 + 50 * t1) * kDpmm, (20 + 10 * std::sin(t1 * 6.28)) * kDpmm, 0.5 * kDpmm);
        }
        CRasterLayer& layer = doc.m_pLayers[1];
        const long inked = Black(layer.m_hRaster);
        if (id == kCmdVectorizeSelection) {
            ASSERT_EQ(layer.SelectWindow(CDPoint(0, 0), CDPoint(60 * kDpmm, 40 * kDpmm), FALSE), 1);
        }
        ASSERT_TRUE(doc.OnCmdMsg(id, 0));
        EXPECT_EQ(StateOf(doc).lastStatus, 0);
        const auto polylines = OfType<CVecPolyline>(doc.m_elements, kVecPolyline);
        ASSERT_EQ(polylines.size(), 1u);
        const CVecPolyline& p = *polylines[0];
        EXPECT_GT(p.m_nCount, 5);
        EXPECT_NEAR(p.m_dWidth, 0.5, 0.15);
        EXPECT_EQ(p.m_nWidthClass, AppSettings().m_LineWidthTable.Classify(p.m_dWidth));
        for (int k = 0; k < p.m_nCount; ++k) {
            const double x = p.m_pVertices[k].x, y = p.m_pVertices[k].y;
            const double t = (x - 5) / 50;
            EXPECT_NEAR(y, 20 + 10 * std::sin(t * 6.28), 0.6) << x;
        }
        EXPECT_LT(Black(layer.m_hRaster) + Black(layer.m_hSelection), inked);
        if (id == kCmdVectorizeSelection) {
            ASSERT_NE(doc.m_undo.GetRecord(), nullptr);
            EXPECT_EQ(doc.m_undo.GetRecord()->GetKind(), 5);
            ASSERT_TRUE(doc.OnCmdMsg(kCmdUndo, 0));
            EXPECT_EQ(doc.m_elements.GetCount(), 0);
            EXPECT_EQ(Black(layer.m_hRaster) + Black(layer.m_hSelection), inked);
        }
    }
}

TEST_F(ConvDriver, NothingSelectedMeansNoRunAndFailureButTheScaleIsSet) {
    CQvelDoc doc;
    MakeDocument(doc, 30, 20, 400.0);
    auto d = Pen(doc);
    d.Line(10, 10, 100, 20, 4);
    EXPECT_TRUE(doc.CanVectorizeAll());
    doc.m_pLayers[1].m_bRasterBlank = 1;
    EXPECT_FALSE(doc.CanVectorizeAll());
    CVecList list;
    EXPECT_EQ(CLayerConversion::Vectorize(doc.m_pLayers[1], &list, 1), 0);
    EXPECT_EQ(ConversionState().lastStatus, 0);
    EXPECT_EQ(list.GetCount(), 0);
    // Columns at 200 dpi give x, rows at 400 dpi give y.
    EXPECT_DOUBLE_EQ(VectorizeScale().x, 200.0 / 25.4 * 1024.0);
    EXPECT_DOUBLE_EQ(VectorizeScale().y, 400.0 / 25.4 * 1024.0);
    double x = 0, y = 0;
    CLayerConversion::GetDotsPerMm(doc.m_pLayers[1], &x, &y);
    EXPECT_DOUBLE_EQ(x, 200.0 / 25.4);
    EXPECT_DOUBLE_EQ(y, 400.0 / 25.4);
}

TEST_F(ConvDriver, EdgeEditOutlinesOrConvertsTheSelection) {
    for (int vectorize : {0, 1}) {
        SCOPED_TRACE(vectorize);
        AppSettings().m_bEdgeVectorize = vectorize;
        CQvelDoc doc;
        MakeDocument(doc, 30, 20);
        CRasterLayer& layer = doc.m_pLayers[1];
        ASSERT_EQ(FillRectangleTPicture(layer.m_hRaster, 40, 40, 89, 89, 1), 1);
        ASSERT_EQ(layer.SelectWindow(CDPoint(30, 30), CDPoint(100, 100), FALSE), 1);
        EXPECT_EQ(CLayerConversion::EdgeEdit(layer, &doc.m_elements), 1);
        if (vectorize) {
            EXPECT_GE(OfType<CVecLine>(doc.m_elements, kVecLine).size(), 4u);
            EXPECT_EQ(Black(layer.m_hRaster), 0);  // erased by default
        } else {
            EXPECT_EQ(doc.m_elements.GetCount(), 0);
            EXPECT_EQ(Black(layer.m_hRaster), 4 * 50 - 4);
        }
    }
}

TEST_F(ConvDriver, ElementsTakeTheLayerAndColourOfTheDocumentThatConverts) {
    // Another document is active (the user switched windows while this one converts):
    // the elements still belong to the converting document's active layer.
    CQvelDoc active;
    MakeDocument(active, 20, 20);
    CQvelDoc doc;
    MakeDocument(doc, 90, 60);
    DrawFigures(doc);
    doc.m_nActiveLayer = 0;
    doc.m_pLayers[0].m_nColor = 9;
    std::swap(doc.m_pLayers[0].m_hRaster, doc.m_pLayers[1].m_hRaster);
    doc.m_pLayers[0].m_bRasterBlank = 0;
    g_doc = &active;
    {
        const CDocEngineScope bound(doc);
        ASSERT_EQ(CLayerConversion::VectorizeAll(doc.m_pLayers[0], &doc.m_elements, 1, 0), 1);
    }
    ASSERT_GT(doc.m_elements.GetCount(), 0);
    for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
        const CVecElement* e = doc.m_elements.GetAt(i);
        EXPECT_EQ(e->m_nLayer, 0);
        EXPECT_EQ(e->m_nColor, 9);
    }
    EXPECT_EQ(active.m_elements.GetCount(), 0);
}

TEST_F(ConvDriver, WithoutAnActiveDocumentTheSelectionAndTheRasterStayAsTheyWere) {
    // Records would have no layer to join; the erasing conversion must not run at all.
    const struct {
        const char* what;
        int mode;   // conversion mode: 0 CAD, 1 map
        int which;  // 0 Vectorize, 1 VectorizeAll, 2 vectorizing edge edit
    } cases[] = {
        {"vectorize CAD", 0, 0}, {"vectorize map", 1, 0}, {"vectorize all", 0, 1},
        {"edge edit CAD", 0, 2}, {"edge edit map", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppSettings().m_ConvertSettings.m_nMode = c.mode;
        AppSettings().m_ConvertSettings.m_bDelete = 1;
        AppSettings().m_bEdgeVectorize = 1;
        CQvelDoc doc;
        MakeDocument(doc, 90, 60);
        DrawFigures(doc);
        CRasterLayer& layer = doc.m_pLayers[1];
        ASSERT_EQ(layer.SelectWindow(CDPoint(0, 0), CDPoint(60 * kDpmm, 40 * kDpmm), FALSE), 1);
        const auto raster = ltest::Pixels(layer.m_hRaster);
        const auto selection = ltest::Pixels(layer.m_hSelection);
        ASSERT_GT(Black(layer.m_hSelection), 0);
        g_doc = nullptr;
        int r = -1;
        if (c.which == 0) r = CLayerConversion::Vectorize(layer, &doc.m_elements, 1);
        if (c.which == 1) r = CLayerConversion::VectorizeAll(layer, &doc.m_elements, 1, 0);
        if (c.which == 2) r = CLayerConversion::EdgeEdit(layer, &doc.m_elements);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
        EXPECT_EQ(ltest::Pixels(layer.m_hRaster), raster);
        EXPECT_EQ(ltest::Pixels(layer.m_hSelection), selection);
        // With the document active again the same call converts.
        g_doc = &doc;
        if (c.which == 0) {
            EXPECT_EQ(CLayerConversion::Vectorize(layer, &doc.m_elements, 1), 1);
            EXPECT_GT(doc.m_elements.GetCount(), 0);
        }
    }
}

// ---- the result callback and straightening, without a run -------------------------------

class ResultCallback : public ConvDriver {
protected:
    void SetUp() override {
        ConvDriver::SetUp();
        MakeDocument(doc_, 10, 10);
        VectorizeScale() = CVectorizeScale{1024.0, 1024.0};  // one unit per 1/1024 mm
        ConversionState().target = &doc_.m_elements;
    }
    void TearDown() override {
        ConversionState().target = nullptr;
        doc_.OnCloseDocument();
        ConvDriver::TearDown();
    }
    CQvelDoc doc_;
};

TEST_F(ResultCallback, KindsBecomeElementsOrAreDropped) {
    const std::int32_t rec[8] = {1024, 2048, 4096, 2048, 512, 0, 0, 512};
    const double poly[] = {512.0, 2, 1, 1, 2, 2};
    const struct {
        int kind;
        int result;
        int type;  // of the element appended, 0 none
    } cases[] = {
        {1, 1, kVecLine}, {2, 1, kVecArc}, {3, 1, kVecCircle}, {5, 1, kVecPolyline},
        {4, 1, 0},        {17, 0, 0},      {19, 0, 0},         {257, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ConversionState().noResult = 1;
        const int before = doc_.m_elements.GetCount();
        EXPECT_EQ(
            VectorizeResultCallback(c.kind, c.kind == 5 ? static_cast<const void*>(poly) : rec),
            c.result);
        EXPECT_EQ(ConversionState().noResult, 0);
        EXPECT_EQ(doc_.m_elements.GetCount(), before + (c.type ? 1 : 0));
        if (c.type) {
            EXPECT_EQ(doc_.m_elements.GetLast()->GetType(), c.type);
        }
    }

    // No active document (documents closing): nothing is appended.
    g_doc = nullptr;
    const int before = doc_.m_elements.GetCount();
    EXPECT_EQ(VectorizeResultCallback(1, rec), 0);
    EXPECT_EQ(doc_.m_elements.GetCount(), before);
    // Outside a run there is no target.
    g_doc = &doc_;
    ConversionState().target = nullptr;
    EXPECT_EQ(VectorizeResultCallback(1, rec), 0);
}

TEST_F(ResultCallback, NearlyLevelLinesAreStraightenedOnlyInCadModeWithTheSwitchOn) {
    // Angle 5 degrees and length 10 mm are the defaults; the angle grows with y here.
    const double deg = M_PI / 180;
    const struct {
        double angleDeg;
        double length;
        int expect;
    } cases[] = {
        {2, 20, 1},  {-2, 20, 1},  {178, 20, 1}, {0, 20, 0}, {5.5, 20, 0},
        {88, 20, 2}, {272, 20, 2}, {45, 20, 0},  {2, 10, 0}, {2, 10.001, 1},
    };
    CConvertSettings settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angleDeg);
        const CDPoint s(50, 50);
        const CDPoint e(50 + c.length * std::cos(c.angleDeg * deg),
                        50 + c.length * std::sin(c.angleDeg * deg));
        CDPoint mid(-1, -1);
        EXPECT_EQ(StraightenLine(settings, s, e, &mid), c.expect);
        if (c.expect) {
            EXPECT_TRUE(mid.x == (s.x + e.x) / 2 && mid.y == (s.y + e.y) / 2);
        }
    }
    settings.m_dTilt = 0;
    EXPECT_EQ(StraightenLine(settings, CDPoint(0, 0), CDPoint(100, 1), nullptr), 0);

    // Through the callback: a line of 20 mm rising 1 mm (record units 1/1024 mm here).
    const std::int32_t rec[5] = {10 * 1024, 10 * 1024, 30 * 1024, 11 * 1024, 512};
    const struct {
        int mode;
        int on;
        bool level;
    } roads[] = {{0, 1, true}, {0, 0, false}, {1, 1, false}};
    for (const auto& r : roads) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " "
                                        << "on " << r.on << " "
                                        << "level " << r.level);
        // The callback straightens by what the run read when it began, whatever the
        // settings say meanwhile.
        ConversionState().settings.m_nMode = r.mode;
        ConversionState().settings.m_bHVCorrect = r.on;
        AppSettings().m_ConvertSettings.m_nMode = 1 - r.mode;
        AppSettings().m_ConvertSettings.m_bHVCorrect = 1 - r.on;
        ASSERT_EQ(VectorizeResultCallback(1, rec), 1);
        const auto* l = static_cast<const CVecLine*>(doc_.m_elements.GetLast());
        EXPECT_EQ(l->m_ptStart.y == l->m_ptEnd.y, r.level) << r.mode << r.on;
        if (r.level) {
            EXPECT_DOUBLE_EQ(l->m_ptStart.y, 10.5);
        }
    }
}

}  // namespace

// ---- the progress window, its stop and the summary ----------------------------------------

namespace {

// A progress window that answers stop at the first share of `at` or more.
class StopAt : public CProgressUi {
public:
    explicit StopAt(int at) : m_at(at) {}
    void Begin() override { ++begins; }
    bool Step(int percent) override {
        seen.push_back(percent);
        return percent < m_at;
    }
    void End() override { ++ends; }
    std::vector<int> seen;
    int begins = 0, ends = 0;

private:
    int m_at;
};

std::vector<std::string> g_messages;
void RecordMessage(const std::string& utf8) { g_messages.push_back(utf8); }

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What "the drawing as it was" means: the saved document, the layer's raster and
// selection pixel for pixel, its selection flag, the modified state, no undo step.
struct Drawing {
    std::string file;
    std::vector<unsigned char> raster, selection;
    int hasSelection = 0, modified = 0, elements = 0;
    bool operator==(const Drawing&) const = default;
};

}  // namespace

class ConvProgress : public ConvDriver {
protected:
    void SetUp() override {
        ConvDriver::SetUp();
        g_messages.clear();
        commandUi_.Ui().statusMessage = RecordMessage;
    }
    Drawing Snapshot(CQvelDoc& doc) {
        Drawing d;
        // Read before the save, which may change them (it ends a selection).
        d.modified = doc.IsModified();
        CRasterLayer& layer = doc.m_pLayers[1];
        layer.DetachImages();
        d.raster = ltest::Pixels(layer.m_hRaster);
        d.selection =
            layer.m_hSelection ? ltest::Pixels(layer.m_hSelection) : std::vector<unsigned char>{};
        d.hasSelection = layer.HasSelection();
        const std::string path = Path("snapshot.rvx");
        EXPECT_TRUE(doc.SaveRvx(path.c_str()));
        d.file = FileBytes(path);
        d.elements = doc.m_elements.GetCount();
        return d;
    }
};

// A stop at any share of the run, from the first report of the pipeline to the last stage
// before the hand-back, leaves the drawing as it was before the command, with no undo
// step and the stop in the status bar; both commands, erase on and off.
TEST_F(ConvProgress, AStopAtEveryStageLeavesTheDrawingAsItWas) {
    const int stages[] = {1, 50, 90, 91, 93, 94, 95, 97, 99};
    for (const UINT command : {33733u, 33732u}) {
        for (const int erase : {1, 0}) {
            for (const int at : stages) {
                SCOPED_TRACE(std::to_string(command) + " erase " + std::to_string(erase) + " at " +
                             std::to_string(at));
                g_messages.clear();
                AppSettings().m_ConvertSettings.m_bDelete = erase;
                // The twin is never converted: what the document must be again. The save
                // ends a selection, so each document is saved only once, at the end.
                auto prepare = [&](CQvelDoc& d) {
                    MakeDocument(d, 90, 60);
                    DrawFigures(d);
                    if (command == kCmdVectorizeSelection) {
                        ASSERT_EQ(d.m_pLayers[1].SelectWindow(
                                      CDPoint(0, 0), CDPoint(60 * kDpmm, 60 * kDpmm), FALSE),
                                  1);
                    }
                    d.m_pLayers[1].UpdateSelectionFlag();
                    d.SetModifiedFlag(0);
                };
                CQvelDoc twin, doc;
                prepare(twin);
                prepare(doc);
                const Drawing before = Snapshot(twin);

                StopAt window(at);
                commandUi_.Ui().progressUi = &window;
                ASSERT_TRUE(doc.OnCmdMsg(command, 0));
                commandUi_.Ui().progressUi = nullptr;

                ASSERT_FALSE(window.seen.empty());
                EXPECT_GE(window.seen.back(), at);
                EXPECT_LT(window.seen.back(), 100);
                EXPECT_EQ(window.begins, 1);
                EXPECT_EQ(window.ends, 1);
                EXPECT_EQ(StateOf(doc).lastStatus, R2V_ABORTED);
                EXPECT_TRUE(Snapshot(doc) == before);
                EXPECT_EQ(doc.m_undo.GetRecord(), nullptr);
                EXPECT_FALSE(doc.CanEditUndo());
                EXPECT_EQ(g_messages, std::vector<std::string>{"ベクタ化を中止しました"});
                // The engine is ready for the next run.
                EXPECT_FALSE(StateOf(doc).stopped);
            }
        }
    }
}

// A run that is not stopped sees its shares rise to 100 and reports what it made: the
// elements it appended and the ink left on the layer.
TEST_F(ConvProgress, ARunToItsEndShowsItsSharesAndTheSummary) {
    AppSettings().m_ConvertSettings.m_bDelete = 1;
    CQvelDoc doc;
    MakeDocument(doc, 90, 60);
    DrawFigures(doc);
    StopAt window(1000);
    commandUi_.Ui().progressUi = &window;
    ASSERT_TRUE(doc.OnCmdMsg(kCmdVectorizeAll, 0));
    commandUi_.Ui().progressUi = nullptr;
    ASSERT_FALSE(window.seen.empty());
    EXPECT_TRUE(std::is_sorted(window.seen.begin(), window.seen.end()));
    EXPECT_EQ(window.seen.back(), 100);
    for (const int stage : {90, 91, 93, 94, 95, 97, 99})
        EXPECT_NE(std::find(window.seen.begin(), window.seen.end(), stage), window.seen.end());
    const int made = doc.m_elements.GetCount();
    ASSERT_GT(made, 0);
    CRasterLayer& layer = doc.m_pLayers[1];
    const long left = Black(layer.m_hRaster) + Black(layer.m_hSelection);
    EXPECT_EQ(g_messages, std::vector<std::string>{"ベクタ化: 要素 " + std::to_string(made) +
                                                   " 個を作成しました (レイヤに残ったラスタ " +
                                                   std::to_string(left) + " ドット)"});
    EXPECT_TRUE(doc.CanEditUndo());

    // Without a window the run is the same and says the same.
    g_messages.clear();
    CQvelDoc other;
    MakeDocument(other, 90, 60);
    DrawFigures(other);
    ASSERT_TRUE(other.OnCmdMsg(kCmdVectorizeAll, 0));
    EXPECT_EQ(other.m_elements.GetCount(), made);
    ASSERT_EQ(g_messages.size(), 1u);
}

TEST(ConversionSummary, TextsFollowTheOutcome) {
    const struct {
        CConversionSummary summary;
        const char* text;
    } cases[] = {
        {{0, FALSE, 12, 345},
         "ベクタ化: 要素 12 個を作成しました (レイヤに残ったラスタ 345 ドット)"},
        {{R2V_ABORTED, TRUE, 3, 1}, "ベクタ化を中止しました"},
        {{R2V_NOTHING, FALSE, 0, 0}, "ベクタ化できる図形がありません"},
        {{R2V_NO_MEMORY, FALSE, 0, 9}, "メモリが不足しているため失敗しました"},
        {{R2V_ABORTED, FALSE, 2, 70},
         "ベクタ化中にエラーが発生しました (要素 2 個, レイヤに残ったラスタ 70 ドット)"},
        // Elements the drawing would not take are not lost without a word.
        {{0, FALSE, 12, 345, 3},
         "ベクタ化: 要素 12 個を作成しました (レイヤに残ったラスタ 345 ドット) "
         "図面に追加できなかった要素 3 個は破棄しました"},
        {{R2V_ABORTED, FALSE, 2, 70, 1},
         "ベクタ化中にエラーが発生しました (要素 2 個, レイヤに残ったラスタ 70 ドット) "
         "図面に追加できなかった要素 1 個は破棄しました"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConversionSummaryText(c.summary), c.text);
}
