// The document's undo step: the manager's rules, its files, and undo then redo of the
// record kinds against the stored form of the elements and the raster's pixels.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "document/convdriver.h"
#include "document/document.h"
#include "document/undorecords.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/selinfo.h"
#include "layer_fixture.h"
#include "platform/cfile.h"
#include "platform/cmdids.h"
#include "support/putelement.h"

namespace {

using ltest::Black;
using ltest::Pixels;

// A command manager that reports a running command and counts tool starts.
struct Tools : CDocCommandManager {
    int running = 0;
    int moveResizeStarts = 0;
    int dimensionSteps = 0;
    int GetCurrentCommandId() const override { return running; }
    void StartMainTool(UINT id) override {
        if (id == kCmdMoveResize) ++moveResizeStarts;
    }
    void StepDimensionNumber(int direction) override { dimensionSteps += direction; }
};

CVecLine* Line(double x1, double y1, double x2, double y2, bool selected = false) {
    auto* e = new CVecLine;
    e->m_ptStart.Set(x1, y1);
    e->m_ptEnd.Set(x2, y2);
    if (selected) e->OrFlags(kElemSelected);
    return e;
}

// Element drawing is not part of this build: the rasterization draws a fixed mark for
// the selected elements and takes them out, as the document's does.
struct TestDoc : CQvelDoc {
    int Rasterize() override {
        CRasterLayer* layer = ActiveLayer();
        if (!layer || !FillRectangleTPicture(layer->m_hRaster, 90, 60, 110, 70, 1)) return 0;
        undo::DeleteSelected(m_elements, &m_selInfo);
        return 1;
    }
};

class Undo : public ltest::LayerTest {
protected:
    void SetUp() override {
        ltest::LayerTest::SetUp();
        auto tools = std::make_unique<Tools>();
        tools_ = tools.get();
        doc_ = std::make_unique<TestDoc>();
        doc_->SetCommandManager(std::move(tools));
        doc_->m_pLayers = std::make_unique<CRasterLayer[]>(2);
        doc_->m_nLayerCount = 2;
        doc_->m_nActiveLayer = 0;
        doc_->m_dDpiX = doc_->m_dDpiY = 400;
        doc_->UpdateDotsPerMm();
        Make(doc_->m_pLayers[0], 120, 80, {RECT{10, 10, 40, 20}, RECT{60, 30, 70, 70}});
        Make(doc_->m_pLayers[1], 120, 80, {RECT{5, 5, 15, 15}});
        doc_->m_pLayers[0].SetName("LAYER1");
        doc_->m_pLayers[1].SetName("LAYER2");
        doc_->m_nVectorMode = 1;
    }
    void TearDown() override {
        doc_.reset();
        g_clipboard.list.RemoveAll();
        g_clipboard.list.SetPaper(CPaperSize{});
        ltest::LayerTest::TearDown();
    }

    CQvelDoc& Doc() { return *doc_; }
    CVecList& List() { return doc_->m_elements; }
    CUndoManager& M() { return doc_->m_undo; }
    CRasterLayer& Layer() { return doc_->m_pLayers[0]; }

    // Five lines, the second and fourth selected, counted in the statistics.
    void FiveLines() {
        for (int i = 0; i < 5; ++i) Put(List(), Line(i, 0, i + 1, 10, i == 1 || i == 3));
        List().RebuildSelInfo(&Doc().m_selInfo);
    }

    // The stored form of the element list.
    std::string Stored() {
        const std::string path = Path("block.bin");
        {
            CFile f;
            EXPECT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
            EXPECT_TRUE(List().Write(&f));
        }
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The selected elements the statistics should count (dimensions never count).
    int SelectedCount() {
        int n = 0;
        for (int i = 0; i < List().GetCount(); ++i)
            n += List().GetAt(i)->IsSelected() && List().GetAt(i)->GetType() != kVecDimension;
        return n;
    }

    // The raster and the selection of the active layer, pixel for pixel.
    std::vector<unsigned char> State() {
        auto s = Pixels(Layer().m_hRaster);
        auto sel = Pixels(Layer().m_hSelection);
        s.insert(s.end(), sel.begin(), sel.end());
        return s;
    }

    // What the user sees of the active layer: raster or selection, pixel for pixel.
    std::vector<unsigned char> Seen() {
        auto s = Pixels(Layer().m_hRaster);
        const auto sel = Pixels(Layer().m_hSelection);
        for (size_t i = 0; i < s.size() && i < sel.size(); ++i) s[i] |= sel[i];
        return s;
    }

    std::vector<std::string> UndoFiles() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n.size() == 8 && (n[0] == 'm' || n[0] == 's')) names.push_back(n);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<CQvelDoc> doc_;
    Tools* tools_ = nullptr;
};

// ---- the manager ------------------------------------------------------------------------------

TEST_F(Undo, FilesAreUniqueInTheWorkFolderAndGoWithTheDocument) {
    EXPECT_TRUE(UndoFiles().empty());
    ASSERT_EQ(M().Begin(kUndoAddElement), 1);
    const auto mine = UndoFiles();
    ASSERT_EQ(mine.size(), 4u);
    for (const char* prefix : {"m0", "m1", "s0", "s1"})
        EXPECT_EQ(std::count_if(mine.begin(), mine.end(),
                                [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }),
                  1)
            << prefix;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(M().LayerFile(i).rfind(dir_.string() + "/", 0), 0u);
        EXPECT_EQ(M().SelFile(i).rfind(dir_.string() + "/", 0), 0u);
    }
    {
        CQvelDoc other;
        ASSERT_EQ(other.m_undo.Begin(kUndoAddElement), 1);
        EXPECT_EQ(UndoFiles().size(), 8u);
        EXPECT_NE(other.m_undo.SelFile(0), M().SelFile(0));
    }
    EXPECT_EQ(UndoFiles(), mine);
    doc_.reset();
    EXPECT_TRUE(UndoFiles().empty());
}

TEST_F(Undo, AFolderThatTakesNoFilesSaysSoAndLeavesOnlyTheVectorKinds) {
    SetLayerWorkFolder((dir_ / "missing").string().c_str());
    CQvelDoc doc;
    doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
    doc.m_nLayerCount = 1;
    Make(doc.m_pLayers[0], 60, 40, {RECT{5, 5, 20, 20}});
    doc.m_pLayers[0].SelectWindow(CDPoint(0, 0), CDPoint(60, 40), FALSE);
    EXPECT_EQ(doc.m_undo.Begin(kUndoDeleteRaster), 0);
    ASSERT_FALSE(boxes_.calls.empty());
    EXPECT_EQ(boxes_.calls[0].id, 50011u);
    EXPECT_EQ(doc.m_undo.GetRecord(), nullptr);
    // A vector step needs no file.
    Put(doc.m_elements, Line(0, 0, 1, 1));
    ASSERT_EQ(doc.m_undo.Begin(kUndoAddElement), 1);
    ASSERT_EQ(doc.m_undo.End(1), 1);
    EXPECT_EQ(doc.m_undo.Undo(), 1);
    EXPECT_EQ(doc.m_elements.GetCount(), 0);
}

// Each kind has its own record, which reports the kind it was made for; a value that is no
// kind makes none.
TEST_F(Undo, EveryKindMakesARecordOfItsOwnKind) {
    int zero = 0;  // the parameter the dimension and edge-edit records read when made
    for (int k = kUndoResizeAll; k <= kUndoGridCorrection; ++k) {
        SCOPED_TRACE(k);
        const auto r = CreateUndoRecord(static_cast<UndoKind>(k), &M(), &zero);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetKind(), k);
    }
    for (int k : {0, kUndoGridCorrection + 1}) {
        EXPECT_EQ(CreateUndoRecord(static_cast<UndoKind>(k), &M(), &zero), nullptr);
        EXPECT_EQ(M().Begin(static_cast<UndoKind>(k)), 0);
    }
}

TEST_F(Undo, AMoveAndResizeAfterAPasteBelongsToThePasteStep) {
    // Vector: paste, then move the pasted selection.
    Put(g_clipboard.list, Line(1, 1, 5, 5, true));
    Put(g_clipboard.list, Line(2, 2, 6, 6, true));
    FiveLines();
    List().SelectAll(TRUE, &Doc().m_selInfo);
    ASSERT_EQ(M().Begin(kUndoPasteElements), 1);
    List().PasteFrom(nullptr, &Doc().m_selInfo, FALSE, 0.0, &g_clipboard.list);
    M().End(1);
    tools_->running = kCmdMoveResize;
    ASSERT_EQ(M().Begin(kUndoMoveResizeElements), 1);
    EXPECT_EQ(M().GetRecord()->GetKind(), 20);
    List().MoveSelected(10, 10);
    M().End(1);
    ASSERT_TRUE(M().CanUndo());
    M().Undo();
    EXPECT_EQ(List().GetCount(), 5);
    // Raster: the same rule for kinds 12 and 15.
    ASSERT_EQ(M().Begin(kUndoPasteRaster), 1);
    M().End(1);
    ASSERT_EQ(M().Begin(kUndoMoveResizeRaster), 1);
    EXPECT_EQ(M().GetRecord()->GetKind(), 12);
}

TEST_F(Undo, EndWithoutSuccessAndResetLeaveNothingToUndoOrRedo) {
    FiveLines();
    ASSERT_EQ(M().Begin(kUndoDeleteElements), 1);
    undo::DeleteSelected(List(), &Doc().m_selInfo);
    M().End(1);
    ASSERT_TRUE(M().CanUndo());
    // A second step that changed nothing.
    ASSERT_EQ(M().Begin(kUndoAddElement), 1);
    M().End(0);
    EXPECT_FALSE(M().CanUndo());
    EXPECT_FALSE(M().CanRedo());
    EXPECT_EQ(M().Undo(), 0);
    EXPECT_EQ(List().GetCount(), 3);

    ASSERT_EQ(M().Begin(kUndoAddElement), 1);
    M().End(1);
    M().Reset();
    EXPECT_EQ(M().GetRecord(), nullptr);
    EXPECT_FALSE(M().CanUndo());
}

// Vector move-and-resize changes elements and raster move-and-resize changes raster: the
// raster-step rules (no undo or redo while in vector mode) apply to 15, never to 22.
TEST_F(Undo, MoveAndResizeStepsFollowTheDataTheyChange) {
    FiveLines();
    ASSERT_EQ(M().Begin(kUndoMoveResizeElements), 1);
    List().MoveSelected(3, 3);
    M().End(1);
    EXPECT_EQ(M().GetRecord()->GetDomain(), 1);
    EXPECT_TRUE(M().CanUndo());
    M().Undo();
    EXPECT_TRUE(M().CanRedo());

    Layer().SelectWindow(CDPoint(0, 0), CDPoint(120, 80), FALSE);
    Doc().m_nVectorMode = 0;
    ASSERT_EQ(M().Begin(kUndoMoveResizeRaster), 1);
    M().End(1);
    EXPECT_EQ(M().GetRecord()->GetDomain(), 2);
    Doc().m_nVectorMode = 1;
    EXPECT_FALSE(M().CanUndo());
    tools_->running = kCmdMoveResize;
    EXPECT_TRUE(M().CanUndo());
}

TEST_F(Undo, ANativeWriteThatDeselectsEndsTheStep) {
    FiveLines();
    ASSERT_EQ(M().Begin(kUndoFlipElements), 1);
    M().End(1);
    ASSERT_TRUE(Doc().SaveRvx(Path("a.rvx").c_str()));
    EXPECT_EQ(M().GetRecord(), nullptr);
    EXPECT_FALSE(M().CanUndo());
}

// ---- vector kinds -------------------------------------------------------------------------

TEST_F(Undo, CutOrDeleteUndoAppendsTheSelectionAtTheEnd) {
    for (UndoKind kind : {kUndoCutElements, kUndoDeleteElements}) {
        SCOPED_TRACE(kind);
        List().RemoveAll();
        FiveLines();
        std::vector<CElemRef> held;
        for (int i = 0; i < List().GetCount(); ++i)
            if (List().GetAt(i)->IsSelected()) held.emplace_back(List().GetAt(i));
        ASSERT_EQ(held.size(), 2u);
        ASSERT_EQ(M().Begin(kind), 1);
        undo::DeleteSelected(List(), &Doc().m_selInfo);
        M().End(1);
        for (const CElemRef& r : held) EXPECT_EQ(r.Resolve(List()), nullptr);
        M().Undo();
        ASSERT_EQ(List().GetCount(), 5);
        // The removed ones come back last, selected, in their order, and with their ids:
        // whoever held them finds them again.
        EXPECT_DOUBLE_EQ(static_cast<CVecLine*>(List().GetAt(3))->m_ptStart.x, 1);
        EXPECT_DOUBLE_EQ(static_cast<CVecLine*>(List().GetAt(4))->m_ptStart.x, 3);
        EXPECT_TRUE(List().GetAt(3)->IsSelected());
        EXPECT_EQ(Doc().m_selInfo.m_nSelTotal, 2);
        int at = -1;
        EXPECT_EQ(held[0].Resolve(List(), &at), List().GetAt(3));
        EXPECT_EQ(at, 3);
        EXPECT_EQ(held[1].Resolve(List()), List().GetAt(4));
        M().Redo();
        EXPECT_EQ(List().GetCount(), 3);
        EXPECT_EQ(held[1].Resolve(List()), nullptr);
        M().Undo();
        EXPECT_EQ(held[1].Resolve(List()), List().GetAt(4));
        // A new element never takes an id an element had.
        auto* fresh = new CVecLine;
        ASSERT_GT(List().Add(std::unique_ptr<CVecElement>(fresh)), 0);
        for (const CElemRef& r : held) EXPECT_NE(fresh->m_nId, r.id);
    }
}

TEST_F(Undo, GroupUndoGivesTheOldFlagsBackAtTheEnd) {
    FiveLines();
    const int before = List().GetAt(1)->m_nFlags;
    ASSERT_EQ(M().Begin(kUndoGroup), 1);
    List().Group(&Doc().m_selInfo);
    M().End(1);
    ASSERT_TRUE(List().GetAt(3)->IsGroupStart());
    M().Undo();
    EXPECT_EQ(List().GetAt(3)->m_nFlags, before);
    EXPECT_EQ(List().GetAt(4)->m_nFlags, before);
    EXPECT_EQ(Doc().m_selInfo.m_nSelGroupHeads, 0);
    M().Redo();
    EXPECT_TRUE(List().GetAt(3)->IsGroupStart());
    EXPECT_TRUE(List().GetAt(4)->IsGroupMember());
    // Nothing selected: no step.
    List().SelectAll(TRUE, &Doc().m_selInfo);
    EXPECT_EQ(M().Begin(kUndoGroup), 0);
}

TEST_F(Undo, ADimensionStepTakesAsManyElementsAsItsShapeCodeSays) {
    const struct {
        int code, omitted, count;
    } cases[] = {{0, 0, 8},  {1, 0, 4},  {2, 0, 6},   {3, 0, 5}, {4, 0, 5},  {10, 0, 6},
                 {12, 0, 4}, {14, 0, 4}, {203, 0, 3}, {0, 2, 6}, {11, 1, 2}, {7, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        List().RemoveAll();
        for (int i = 0; i < 10; ++i) Put(List(), Line(i, 0, i, 1));
        int code = c.code;
        ASSERT_EQ(M().Begin(kUndoAddDimension, &code), 1);
        M().NotifyOmitted(c.omitted);
        M().End(1);
        tools_->dimensionSteps = 0;
        M().Undo();
        EXPECT_EQ(List().GetCount(), 10 - c.count);
        EXPECT_EQ(tools_->dimensionSteps, -1);
        M().Redo();
        EXPECT_EQ(List().GetCount(), 10);
    }
}

TEST_F(Undo, SwapStepsKeepPositionsAndUnselectTheRestoredElement) {
    FiveLines();
    const std::string before = Stored();
    int index = 1;
    ASSERT_EQ(M().Begin(kUndoOneElement, &index), 1);
    static_cast<CVecLine*>(List().GetAt(1))->m_ptEnd.Set(50, 50);
    M().End(1);
    const std::string after = Stored();
    M().Undo();
    EXPECT_FALSE(List().GetAt(1)->IsSelected());
    EXPECT_DOUBLE_EQ(static_cast<CVecLine*>(List().GetAt(1))->m_ptEnd.x, 2);
    List().GetAt(1)->OrFlags(kElemSelected);
    EXPECT_EQ(Stored(), before);
    M().Redo();
    EXPECT_EQ(Stored(), after);
}

// Every vector kind: undo then redo gives back the stored form the operation left.
TEST_F(Undo, UndoThenRedoOfEveryVectorKindRestoresTheStoredForm) {
    auto poly = [] {
        auto* p = new CVecPolyline;
        for (int i = 0; i < 4; ++i) p->AddVertex(i * 10.0, i % 2 * 5.0, TRUE);
        return p;
    };
    CUIntArray indexes;
    indexes.Add(1);
    indexes.Add(3);
    int ints[3] = {1, 3, -1};
    int count = 3;
    struct Case {
        UndoKind kind;
        void* arg;
        std::function<void()> op;
        int value = 1;
        std::function<void()> pre = nullptr;
    };
    auto copyByPoints = [&] {
        CVecList copies;
        List().CopySelected(CPaperSize{}, &copies);
        List().SelectAll(TRUE, &Doc().m_selInfo);
        List().PasteFrom(nullptr, &Doc().m_selInfo, FALSE, 0.0, &copies);
    };
    auto transformTail = [&](bool flip) {
        CVecList moved;
        List().CutSelected(CPaperSize{}, &Doc().m_selInfo, &moved);
        const CDPoint o(0, 0);
        moved.SelectAll(FALSE, nullptr);
        if (flip)
            moved.MirrorSelected(kMirrorAtX, 0, 0, 3.0, 0.0);
        else
            moved.RotateSelected(&o, 0.5);
        List().PasteFrom(nullptr, &Doc().m_selInfo, FALSE, 0.0, &moved);
    };
    std::vector<Case> cases = {
        {kUndoCutElements, nullptr, [&] { undo::DeleteSelected(List(), &Doc().m_selInfo); }},
        {kUndoDeleteElements, nullptr, [&] { undo::DeleteSelected(List(), &Doc().m_selInfo); }},
        {kUndoPasteElements, nullptr,
         [&] {
             List().SelectAll(TRUE, &Doc().m_selInfo);
             int mm[2] = {};
             Layer().GetSizeMm(mm);
             const CPaperSize paper{mm[0], mm[1]};
             List().PasteFrom(&paper, &Doc().m_selInfo, TRUE, Doc().m_dMinSelHalf,
                              &g_clipboard.list);
         }},
        {kUndoMoveResizeElements, nullptr, [&] { List().MoveSelected(4, 4); }},
        {kUndoPolylineHeights, nullptr, [&] { List().MoveSelected(0, 1); }},
        {kUndoRotateElements, nullptr, [&] { transformTail(false); }},
        {kUndoFlipElements, nullptr, [&] { transformTail(true); }},
        {kUndoTransformElements, nullptr, [&] { List().MoveSelected(-2, 3); }},
        {kUndoCopyElementsByPoints, nullptr, copyByPoints},
        {kUndoArrayCopyElements, nullptr, copyByPoints},
        {kUndoCopyElementsToLayer, nullptr,
         [&] {
             int mm[2] = {};
             Layer().GetSizeMm(mm);
             const CPaperSize paper{mm[0], mm[1]};
             ASSERT_TRUE(List().CopySelectedToLayer(paper, 1, 2, &g_clipboard.list));
             List().PasteFrom(&paper, nullptr, TRUE, Doc().m_dMinSelHalf, &g_clipboard.list);
         }},
        {kUndoAddCounted, &count,
         [&] {
             for (int i = 0; i < 3; ++i) Put(List(), Line(i, 6, 8, 8));
         }},
        {kUndoReplaceElement, ints,
         [&] { static_cast<CVecLine*>(List().GetAt(1))->m_ptStart.Set(6, 6); }},
        // The polyline tool at its first step leaves the edited element unselected.
        {kUndoEditPolyline, ints,
         [&] {
             static_cast<CVecLine*>(List().GetAt(1))->m_ptStart.Set(5, 6);
             List().GetAt(1)->AndFlags(~kElemSelected);
             List().RebuildSelInfo(&Doc().m_selInfo);
         }},
        {kUndoEditTexts, ints,
         [&] {
             static_cast<CVecLine*>(List().GetAt(1))->m_nLineType = 3;
             static_cast<CVecLine*>(List().GetAt(3))->m_nLineType = 3;
         },
         2},
        {kUndoUngroup, nullptr, [&] { List().Ungroup(&Doc().m_selInfo); }, 1,
         [&] {
             List().Group(&Doc().m_selInfo);
             List().SelectAll(FALSE, &Doc().m_selInfo);
         }},
        {kUndoAddElement, nullptr, [&] { Put(List(), Line(9, 9, 8, 8)); }},
        {kUndoAddFourElements, nullptr,
         [&] {
             for (int i = 0; i < 4; ++i) Put(List(), Line(i, 9, 8, 8));
         }},
        {kUndoAddElements, &count,
         [&] {
             for (int i = 0; i < 3; ++i) Put(List(), Line(i, 7, 8, 8));
         }},
        {kUndoOneElement, ints,
         [&] { static_cast<CVecLine*>(List().GetAt(1))->m_ptStart.Set(7, 7); }},
        {kUndoElementList, &indexes,
         [&] {
             static_cast<CVecLine*>(List().GetAt(1))->m_ptStart.Set(7, 7);
             static_cast<CVecLine*>(List().GetAt(3))->m_ptStart.Set(8, 8);
         }},
        {kUndoTwoElements, ints,
         [&] {
             static_cast<CVecLine*>(List().GetAt(1))->m_ptEnd.Set(7, 7);
             static_cast<CVecLine*>(List().GetAt(3))->m_ptEnd.Set(8, 8);
         }},
        {kUndoCorner, ints,
         [&] {
             static_cast<CVecLine*>(List().GetAt(1))->m_ptEnd.Set(7, 7);
             Put(List(), Line(7, 7, 9, 9));
         }},
        {kUndoMeasureChange, ints,
         [&] { static_cast<CVecLine*>(List().GetAt(3))->m_ptEnd.Set(1, 2); }},
        {kUndoProperties, &indexes,
         [&] { static_cast<CVecLine*>(List().GetAt(1))->m_nWidthClass = 4; }},
        {kUndoMoveElementsToLayer, nullptr,
         [&] {
             List().GetAt(1)->m_nLayer = 1;
             List().GetAt(3)->m_nLayer = 1;
         }},
        {kUndoGroup, nullptr, [&] { List().Group(&Doc().m_selInfo); }},
        {kUndoJoin, nullptr,
         [&] {
             undo::DeleteSelected(List(), &Doc().m_selInfo);
             Put(List(), Line(1, 0, 4, 10));
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.kind);
        M().Reset();
        List().RemoveAll();
        g_clipboard.list.RemoveAll();
        g_clipboard.list.SetPaper(CPaperSize{});
        Put(g_clipboard.list, Line(3, 3, 4, 4, true));
        FiveLines();
        if (c.pre) c.pre();
        ASSERT_EQ(M().Begin(c.kind, c.arg, c.value), 1);
        c.op();
        ASSERT_EQ(M().End(1), 1);
        const std::string after = Stored();
        ASSERT_TRUE(M().CanUndo());
        M().Undo();
        EXPECT_EQ(Doc().m_selInfo.m_nSelTotal, SelectedCount());
        EXPECT_TRUE(M().CanRedo());
        M().Redo();
        EXPECT_EQ(Stored(), after);
        EXPECT_EQ(Doc().m_selInfo.m_nSelTotal, SelectedCount());
        EXPECT_TRUE(M().CanUndo());
    }

    // A polyline exploded into lines, and one split in two.
    for (UndoKind kind : {kUndoExplodePolyline, kUndoSplitPolyline}) {
        SCOPED_TRACE(kind);
        M().Reset();
        List().RemoveAll();
        FiveLines();
        // The polyline tools work on the one polyline.
        List().SelectAll(TRUE, &Doc().m_selInfo);
        CVecPolyline* p = poly();
        Put(List(), p);
        ASSERT_EQ(M().Begin(kind, p), 1);
        std::vector<CDPoint> v(p->m_pVertices, p->m_pVertices + p->m_nCount);
        undo::DeleteLast(List(), 1);
        if (kind == kUndoExplodePolyline) {
            for (int i = 0; i < 3; ++i) Put(List(), Line(v[i].x, v[i].y, v[i + 1].x, v[i + 1].y));
        } else {
            CVecPolyline* a = poly();
            a->RemoveVertex(3);
            CVecPolyline* b = poly();
            b->RemoveVertex(0);
            b->OrFlags(kElemSelected);
            Put(List(), a);
            Put(List(), b);
        }
        M().End(1);
        List().RebuildSelInfo(&Doc().m_selInfo);
        const std::string after = Stored();
        M().Undo();
        EXPECT_EQ(List().GetAt(List().GetCount() - 1)->GetType(), kVecPolyline);
        EXPECT_EQ(List().GetCount(), 6);
        EXPECT_EQ(Doc().m_selInfo.m_nSelTotal, SelectedCount());
        M().Redo();
        EXPECT_EQ(Stored(), after);
        EXPECT_EQ(Doc().m_selInfo.m_nSelTotal, SelectedCount());
    }
}

// A paste, a copy to another layer and the changes in place follow the elements they
// made or changed, not the selection: with everything deselected before the undo and
// everything selected before the redo, the step still comes back as it was made.
TEST_F(Undo, StepsFollowTheirElementsWhateverIsSelected) {
    int mm[2] = {};
    Layer().GetSizeMm(mm);
    const CPaperSize paper{mm[0], mm[1]};
    CVecSelInfo& stats = Doc().m_selInfo;
    struct Case {
        UndoKind kind;
        std::function<void()> op;
    };
    const std::vector<Case> cases = {
        // The paste gives its copies the active layer and its colour, not the clipboard's.
        {kUndoPasteElements,
         [&] {
             List().SelectAll(TRUE, &stats);
             List().PasteToLayer(&paper, &stats, TRUE, Doc().m_dMinSelHalf, 1, 5,
                                 &g_clipboard.list);
         }},
        {kUndoCopyElementsToLayer,
         [&] {
             CVecList clones;
             ASSERT_TRUE(List().CopySelectedToLayer(paper, 1, 5, &clones));
             List().SelectAll(TRUE, &stats);
             List().PasteFrom(&paper, &stats, TRUE, 0.0, &clones);
         }},
        {kUndoTransformElements, [&] { List().MoveSelected(-2, 3); }},
        {kUndoMoveResizeElements, [&] { List().MoveSelected(4, 4); }},
        {kUndoPolylineHeights, [&] { List().MoveSelected(0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        M().Reset();
        List().RemoveAll();
        g_clipboard.list.RemoveAll();
        g_clipboard.list.SetPaper(paper);
        CVecLine* clip = Put(g_clipboard.list, Line(3, 3, 4, 4, true));
        clip->m_nColor = 2;
        FiveLines();
        List().SelectAll(TRUE, &stats);
        const std::string before = Stored();
        List().GetAt(1)->OrFlags(kElemSelected);
        List().GetAt(3)->OrFlags(kElemSelected);
        List().RebuildSelInfo(&stats);
        ASSERT_EQ(M().Begin(c.kind), 1);
        c.op();
        ASSERT_EQ(M().End(1), 1);
        List().SelectAll(TRUE, &stats);
        const std::string after = Stored();
        M().Undo();
        EXPECT_EQ(stats.m_nSelTotal, SelectedCount());
        List().SelectAll(TRUE, &stats);
        EXPECT_EQ(Stored(), before);
        List().SelectAll(FALSE, &stats);
        M().Redo();
        EXPECT_EQ(stats.m_nSelTotal, SelectedCount());
        List().SelectAll(TRUE, &stats);
        EXPECT_EQ(Stored(), after);
    }
}

TEST_F(Undo, LayerDeletionComesBackWithItsRasterNameAndElements) {
    FiveLines();
    List().GetAt(4)->m_nLayer = 1;
    List().GetAt(4)->OrFlags(kElemSelected);
    List().RebuildSelInfo(&Doc().m_selInfo);
    const auto pixels = Pixels(doc_->m_pLayers[1].m_hRaster);
    const std::string before = Stored();
    Doc().m_nActiveLayer = 1;
    int index = 1;
    ASSERT_EQ(M().Begin(kUndoDeleteLayer, &index), 1);
    List().RemoveAt(4);
    List().RebuildSelInfo(&Doc().m_selInfo);
    M().End(1);
    Doc().SetActiveLayer(0, FALSE);
    ASSERT_EQ(Doc().m_nLayerCount, 1);

    ASSERT_EQ(M().Undo(), 1);
    ASSERT_EQ(Doc().m_nLayerCount, 2);
    EXPECT_STREQ(doc_->m_pLayers[1].GetName(), "LAYER2");
    EXPECT_EQ(Pixels(doc_->m_pLayers[1].m_hRaster), pixels);
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(Doc().m_nActiveLayer, 1);
    // Under a selection command nothing is deselected after the undo: the statistics
    // count the elements that came back selected.
    EXPECT_EQ(Doc().m_selInfo.m_nSelTotal, 3);

    ASSERT_EQ(M().Redo(), 1);
    EXPECT_EQ(Doc().m_nLayerCount, 1);
    EXPECT_EQ(List().GetCount(), 4);
    EXPECT_EQ(Doc().m_selInfo.m_nSelTotal, 2);
    // The recorded active layer was the last one: the new last layer is active.
    EXPECT_EQ(Doc().m_nActiveLayer, 0);
}

// Undo puts each element's own pair back and redo gives it the pair the step gave it,
// on the elements the step changed: a selection changed in between takes no part, and a
// change of the type alone leaves the widths alone on redo too.
TEST_F(Undo, LineStyleUndoAndRedoTouchTheStepsElementsOnly) {
    struct Case {
        const char* name;
        int mode;           // 0 type and width, 1 type only, 2 width only
        bool reselect;      // select elements 0 and 2 instead of 1 and 3 after the step
    };
    const Case cases[] = {
        {"both, same selection", 0, false},
        {"both, selection changed", 0, true},
        {"type only, same selection", 1, false},
        {"type only, selection changed", 1, true},
    };
    using Pairs = std::vector<std::pair<int, int>>;
    auto pairs = [&] {
        Pairs out;
        for (int i = 0; i < List().GetCount(); ++i) {
            auto* l = static_cast<CVecLine*>(List().GetAt(i));
            out.emplace_back(l->m_nLineType, l->m_nWidthClass);
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M().Reset();
        List().RemoveAll();
        FiveLines();
        for (int i = 0; i < 5; ++i) static_cast<CVecLine*>(List().GetAt(i))->m_nWidthClass = i;
        const Pairs before = pairs();
        auto* list = new CLineAttrList(Doc().m_selInfo.CountLineAttrElements());
        List().GetSelectedLineAttrs(list);
        List().SetSelectedLineAttr(2, 5, c.mode);
        list->m_nNewLineType = 2;
        list->m_nNewWidth = 5;
        ASSERT_EQ(M().Begin(kUndoLineStyle, list), 1);
        M().End(1);
        const Pairs after = pairs();
        if (c.reselect) {
            for (int i = 0; i < 5; ++i) {
                CVecElement* e = List().GetAt(i);
                e->m_nFlags = (i == 0 || i == 2) ? (e->m_nFlags | kElemSelected)
                                                 : (e->m_nFlags & ~kElemSelected);
            }
            List().RebuildSelInfo(&Doc().m_selInfo);
        }
        M().Undo();
        EXPECT_EQ(pairs(), before);
        M().Redo();
        EXPECT_EQ(pairs(), after);
        M().Undo();
        EXPECT_EQ(pairs(), before);
    }
}

// ---- raster kinds ------------------------------------------------------------------------------

// Undo gives back the pixels before the operation, redo those after it. The operations
// stand in for the commands: what the records keep depends only on the selection and the
// raster before and after.
TEST_F(Undo, RasterKindsRestoreIdenticalPixels) {
    Doc().m_nVectorMode = 0;
    auto changeSelection = [&] {
        ASSERT_EQ(FillRectangleTPicture(Layer().m_hSelection, 80, 50, 100, 60, 1), 1);
        Layer().UpdateSelectionFlag();
    };
    struct Case {
        UndoKind kind;
        std::function<void()> op;
    };
    const std::vector<Case> cases = {
        {kUndoCutRaster, [&] { Layer().CutSelection(); }},
        {kUndoDeleteRaster, [&] { Layer().DeleteSelection(); }},
        {kUndoMoveResizeRaster, changeSelection},
        {kUndoRotateRaster, changeSelection},
        {kUndoFlipRaster, changeSelection},
        {kUndoMultiPointCorrection, changeSelection},
        {kUndoTransformRaster, changeSelection},
        {kUndoCopyRasterByPoints,
         [&] {
             // The copy lands elsewhere and is the selection after.
             Layer().SelectAll(1, 1);
             ASSERT_EQ(FillRectangleTPicture(Layer().m_hRaster, 80, 50, 100, 60, 1), 1);
             Layer().SelectWindow(CDPoint(78, 48), CDPoint(102, 62), FALSE);
             Layer().UpdateSelectionFlag();
         }},
        {kUndoMirrorRaster, changeSelection},
        {kUndoThreePointCorrection, changeSelection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Make(Layer(), 120, 80, {RECT{10, 10, 40, 20}, RECT{60, 30, 70, 70}});
        Layer().SelectWindow(CDPoint(5, 5), CDPoint(45, 25), FALSE);
        Layer().UpdateSelectionFlag();
        const auto before = Seen();
        ASSERT_EQ(M().Begin(c.kind), 1);
        // The three-point correction tells its window after the step begins.
        M().SetRecordWindow(CDPoint(5, 5), CDPoint(45, 25));
        c.op();
        ASSERT_EQ(M().End(1), 1);
        const auto after = Seen();
        ASSERT_NE(after, before);
        M().Undo();
        EXPECT_EQ(Seen(), before);
        EXPECT_TRUE(M().CanRedo());
        M().Redo();
        EXPECT_EQ(Seen(), after);
    }
}

TEST_F(Undo, APickedLineIsMadeAgainOnRedo) {
    Doc().m_nVectorMode = 0;
    Make(Layer(), 120, 80, {RECT{10, 40, 100, 42}});
    reditLine shape{};
    shape.source = G_LINE{10, 41, 100, 41};
    shape.width = 3;
    const auto before = State();
    // The line is selected before the step begins: the step keeps the selection it finds
    // and gives it back on undo.
    reditLine used = shape;
    ASSERT_EQ(Layer().SelectLine(&used, FALSE), 1);
    ASSERT_EQ(M().Begin(kUndoPickedLine, &shape), 1);
    ASSERT_EQ(CLayerConversion::AddLineFromRecord(Layer(), &List(), &used), 1);
    M().End(1);
    ASSERT_EQ(List().GetCount(), 1);
    // The element is the line the engine fitted, not the indicated one.
    const auto* line = static_cast<CVecLine*>(List().GetAt(0));
    const double endX = line->m_ptEnd.x;
    EXPECT_DOUBLE_EQ(endX, used.result.x2 / (400 / 25.4));
    EXPECT_DOUBLE_EQ(line->m_ptStart.y, used.result.y1 / (400 / 25.4));
    EXPECT_NEAR(used.result.y1, 41, 1.0);
    // Its width is the selection's: one above the stroke's three-pixel cross-section.
    EXPECT_DOUBLE_EQ(line->m_dWidth, 4 / (400 / 25.4));

    M().Undo();
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_EQ(Black(Layer().m_hRaster) + Black(Layer().m_hSelection),
              std::count(before.begin(), before.end(), 1));
    M().Redo();
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_DOUBLE_EQ(static_cast<CVecLine*>(List().GetAt(0))->m_ptEnd.x, endX);
}

// ---- faults ---------------------------------------------------------------------------------------

TEST_F(Undo, AFailedWriteMakesTheStepUnavailableAndCorruptsNothing) {
    Doc().m_nVectorMode = 0;
    Layer().SelectWindow(CDPoint(5, 5), CDPoint(45, 25), FALSE);
    const auto before = State();
    bool full = true;
    M().m_writeFault = [&](const std::string&) { return full; };

    // Capture fails: the step cannot begin, the command does not run.
    EXPECT_EQ(M().Begin(kUndoDeleteRaster), 0);
    EXPECT_EQ(boxes_.calls.back().id, 50016u);
    EXPECT_EQ(M().GetRecord(), nullptr);
    EXPECT_FALSE(M().CanUndo());
    EXPECT_EQ(State(), before);

    // The disk has room again: the next step works from its own files.
    full = false;
    ASSERT_EQ(M().Begin(kUndoRotateRaster), 1);
    Layer().RotateSelection(CDPoint(40, 40), 1.5707963267948966, 0);
    M().End(1);
    const auto after = State();
    // Full again during the undo: the selection after cannot be kept, so no redo.
    full = true;
    M().Undo();
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(M().CanRedo());
    EXPECT_EQ(M().Redo(), 0);
    EXPECT_EQ(State(), before);
    full = false;
    (void)after;

    // A capture after the change that fails: the change stays, the step is unavailable.
    ASSERT_EQ(M().Begin(kUndoDeleteElements), 1);
    M().End(1);
    ASSERT_TRUE(M().CanUndo());
    ASSERT_EQ(M().Begin(kUndoCopyRasterByPoints), 1);
    ASSERT_EQ(FillRectangleTPicture(Layer().m_hSelection, 80, 50, 100, 60, 1), 1);
    const auto copied = State();
    full = true;
    EXPECT_EQ(M().End(1), 0);
    full = false;
    EXPECT_FALSE(M().CanUndo());
    EXPECT_FALSE(M().CanRedo());
    EXPECT_EQ(State(), copied);
}

}  // namespace

namespace {

TEST_F(Undo, EraserAndRasterPaste) {
    Doc().m_nVectorMode = 0;
    Layer().SelectWindow(CDPoint(5, 5), CDPoint(45, 25), FALSE);
    const auto before = Seen();
    // An eraser stroke comes back on undo and cannot be made again.
    ASSERT_EQ(M().Begin(kUndoEraseRaster), 1);
    Layer().DeleteSelection();
    M().End(1);
    M().Undo();
    EXPECT_EQ(Seen(), before);
    EXPECT_FALSE(M().CanRedo());

    // A paste of the cut buffer: undo takes it away, redo pastes the buffer again and
    // starts move-and-resize.
    Layer().SelectWindow(CDPoint(55, 25), CDPoint(75, 75), FALSE);
    ASSERT_EQ(Layer().CopySelection(), 1);
    Layer().SelectAll(1, 1);
    const auto unpasted = Seen();
    ASSERT_EQ(M().Begin(kUndoPasteRaster), 1);
    ASSERT_EQ(Layer().PasteSelectionFromFile(GetCutBufferPath().c_str()), 1);
    Layer().UpdateSelectionFlag();
    M().End(1);
    const auto pasted = Seen();
    ASSERT_NE(pasted, unpasted);
    M().Undo();
    EXPECT_EQ(Seen(), unpasted);
    tools_->moveResizeStarts = 0;
    M().Redo();
    EXPECT_EQ(Seen(), pasted);
    EXPECT_EQ(tools_->moveResizeStarts, 1);
}

// The kinds that keep whole layer images, the two-layer kinds and the whole-raster
// transforms: undo gives back what the user saw before, redo what the operation left.
TEST_F(Undo, WholeLayerAndTwoLayerKindsRestoreIdenticalPixels) {
    Doc().m_nVectorMode = 0;
    CRasterLayer& other = doc_->m_pLayers[1];
    auto seenOf = [](CRasterLayer& l) {
        auto s = Pixels(l.m_hRaster);
        const auto sel = Pixels(l.m_hSelection);
        for (size_t i = 0; i < s.size() && i < sel.size(); ++i) s[i] |= sel[i];
        return s;
    };
    // Moves or copies the active layer's selection into layer 1, which becomes active.
    auto toOtherLayer = [&](bool move) {
        const std::string file = Path("moved.tif");
        ASSERT_EQ(ExportImageFile(file.c_str(), Layer().m_hSelection, 10), 1);
        if (move) Layer().DeleteSelection();
        ASSERT_EQ(other.PasteSelectionFromFile(file.c_str()), 1);
        other.UpdateSelectionFlag();
        Doc().m_nActiveLayer = 1;
    };
    int target = 1;
    struct Case {
        UndoKind kind;
        void* arg;
        std::function<void()> op;
    };
    const std::vector<Case> cases = {
        {kUndoGridCorrection, nullptr,
         [&] { FillRectangleTPicture(Layer().m_hSelection, 80, 50, 100, 60, 1); }},
        {kUndoArrayCopyRaster, nullptr,
         [&] { FillRectangleTPicture(Layer().m_hRaster, 80, 50, 100, 60, 1); }},
        {kUndoMoveRasterToLayer, &target, [&] { toOtherLayer(true); }},
        {kUndoCopyRasterToLayer, &target,
         [&] {
             toOtherLayer(false);
             // The copy ends in the target's raster; the source stays active.
             other.SelectAll(1, 1);
             Doc().m_nActiveLayer = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        M().Reset();
        Doc().m_nActiveLayer = 0;
        Make(Layer(), 120, 80, {RECT{10, 10, 40, 20}, RECT{60, 30, 70, 70}});
        Make(other, 120, 80, {RECT{5, 5, 15, 15}});
        if (c.kind == kUndoGridCorrection)
            Layer().SelectAll(0, 1);
        else if (c.kind != kUndoTurnRaster)
            Layer().SelectWindow(CDPoint(5, 5), CDPoint(45, 25), FALSE);
        Layer().UpdateSelectionFlag();
        const auto before = seenOf(Layer()), beforeOther = seenOf(other);
        ASSERT_EQ(M().Begin(c.kind, c.arg), 1);
        c.op();
        ASSERT_EQ(M().End(1), 1);
        const auto after = seenOf(Layer()), afterOther = seenOf(other);
        ASSERT_TRUE(after != before || afterOther != beforeOther);
        M().Undo();
        EXPECT_EQ(seenOf(doc_->m_pLayers[0]), before);
        EXPECT_EQ(seenOf(other), beforeOther);
        M().Redo();
        EXPECT_EQ(seenOf(doc_->m_pLayers[0]), after);
        EXPECT_EQ(seenOf(other), afterOther);
    }
}

TEST_F(Undo, ResizeOfAllDataPutsTheFieldsAndTheRasterBack) {
    Doc().m_nVectorMode = 0;
    const auto before = Seen();
    Doc().m_nPaper = 3;
    const CPaperSize paper = Doc().m_sizePaper;
    ASSERT_EQ(M().Begin(kUndoResizeAll), 1);
    Doc().m_nPaper = 12;
    Doc().m_sizePaper = CPaperSize{500, 400};
    ASSERT_EQ(FillRectangleTPicture(Layer().m_hRaster, 80, 50, 100, 60, 1), 1);
    M().End(1);
    M().Undo();
    EXPECT_EQ(Doc().m_nPaper, 3);
    EXPECT_EQ(Doc().m_sizePaper, paper);
    EXPECT_EQ(Seen(), before);
    M().Redo();
    EXPECT_EQ(Doc().m_nPaper, 12);
    EXPECT_EQ(Doc().m_sizePaper, (CPaperSize{500, 400}));
}

// Vectorizing kinds and smoothing, the text replacement and the rasterization: the
// elements and the raster go back and forth together.
TEST_F(Undo, MixedKindsMoveElementsAndRasterTogether) {
    Doc().m_nVectorMode = 0;
    AppSettings().m_ConvertSettings.m_bDelete = 1;
    CUndoTextPolygon polygon;
    polygon.count = 5;
    const CDPoint corners[5] = {{5, 5}, {45, 5}, {45, 25}, {5, 25}, {5, 5}};
    std::copy(corners, corners + 5, polygon.points);
    for (UndoKind kind :
         {kUndoVectorizeSelection, kUndoVectorizeText, kUndoSmoothing, kUndoReplaceRasterText}) {
        SCOPED_TRACE(kind);
        M().Reset();
        List().RemoveAll();
        Make(Layer(), 120, 80, {RECT{10, 10, 40, 20}, RECT{60, 30, 70, 70}});
        Layer().SelectWindow(CDPoint(5, 5), CDPoint(45, 25), FALSE);
        Layer().UpdateSelectionFlag();
        const auto before = Seen();
        ASSERT_EQ(M().Begin(kind, kind == kUndoReplaceRasterText ? &polygon : nullptr), 1);
        // The conversion: an element for the selected raster, which is erased; smoothing
        // draws its result back into the raster.
        if (kind != kUndoSmoothing) Put(List(), Line(1, 1, 4, 1));
        Layer().DeleteSelection();
        if (kind == kUndoSmoothing) FillRectangleTPicture(Layer().m_hRaster, 80, 50, 100, 60, 1);
        ASSERT_EQ(M().End(1), 1);
        const auto after = Seen();
        ASSERT_NE(after, before);
        M().Undo();
        EXPECT_EQ(List().GetCount(), 0);
        EXPECT_EQ(Seen(), before);
        M().Redo();
        if (kind != kUndoSmoothing) {
            EXPECT_EQ(List().GetCount(), 1);
        }
        // The text replacement erases through the engine's polygon selection, which this
        // build's engine does not select with; its raster is checked on undo only.
        if (kind != kUndoReplaceRasterText) {
            EXPECT_EQ(Seen(), after);
        }
    }

    // A vectorization that produced nothing is taken back by its own command.
    M().Reset();
    List().RemoveAll();
    Make(Layer(), 120, 80, {RECT{10, 10, 40, 20}});
    Layer().SelectWindow(CDPoint(5, 5), CDPoint(45, 25), FALSE);
    const auto before = Seen();
    ASSERT_EQ(M().Begin(kUndoVectorizeSelection), 1);
    Layer().DeleteSelection();
    EXPECT_EQ(M().End(1), 0);
    EXPECT_FALSE(M().CanUndo());
    M().Revert();
    EXPECT_EQ(Seen(), before);

    // Rasterize: the selected elements leave the list, drawn into the raster, and come
    // back on undo.
    M().Reset();
    List().RemoveAll();
    Make(Layer(), 120, 80, {RECT{10, 10, 40, 20}});
    FiveLines();
    const auto unrasterized = Seen();
    ASSERT_EQ(M().Begin(kUndoRasterize), 1);
    M().End(Doc().Rasterize());
    EXPECT_EQ(List().GetCount(), 3);
    const auto rasterized = Seen();
    M().Undo();
    EXPECT_EQ(List().GetCount(), 5);
    EXPECT_EQ(Seen(), unrasterized);
    M().Redo();
    EXPECT_EQ(List().GetCount(), 3);
    EXPECT_EQ(Seen(), rasterized);

    // After the undo the user selects another element instead: the redo still draws the
    // step's elements, not the selection of the moment; the other one stays, selected, and
    // the next undo gives every element back once.
    M().Undo();
    int other = -1;
    for (int i = 0; i < List().GetCount(); ++i) {
        CVecElement* e = List().GetAt(i);
        if (e->IsSelected()) {
            e->AndFlags(~kElemSelected);
        } else if (other < 0) {
            e->OrFlags(kElemSelected);
            other = e->m_nId;
        }
    }
    List().RebuildSelInfo(&Doc().m_selInfo);
    M().Redo();
    EXPECT_EQ(List().GetCount(), 3);
    EXPECT_EQ(Seen(), rasterized);
    const int at = List().IndexOfId(other);
    ASSERT_GE(at, 0);
    EXPECT_TRUE(List().GetAt(at)->IsSelected());
    EXPECT_EQ(Doc().m_selInfo.m_nSelTotal, 1);
    M().Undo();
    std::set<int> ids;
    for (int i = 0; i < List().GetCount(); ++i) ids.insert(List().GetAt(i)->m_nId);
    EXPECT_EQ(List().GetCount(), 5);
    EXPECT_EQ(ids.size(), 5u);
}

TEST_F(Undo, EdgeEditUndoGivesTheSelectedRasterBack) {
    Doc().m_nVectorMode = 0;
    Layer().SelectWindow(CDPoint(5, 5), CDPoint(45, 25), FALSE);
    Layer().UpdateSelectionFlag();
    const auto before = Seen();
    int flags = 1;
    ASSERT_EQ(M().Begin(kUndoEdgeEdit, &flags), 1);
    ASSERT_EQ(CLayerConversion::EdgeEdit(Layer(), &List()), 1);
    ASSERT_EQ(M().End(1), 1);
    ASSERT_NE(Seen(), before);
    M().Undo();
    EXPECT_EQ(Seen(), before);
    EXPECT_TRUE(M().CanRedo());
}

TEST_F(Undo, RasterSaveTakesTheTextBurnInBack) {
    Doc().m_nVectorMode = 0;
    doc_->m_nLayerCount = 1;
    Layer().SelectWindow(CDPoint(5, 5), CDPoint(45, 25), FALSE);
    Layer().UpdateSelectionFlag();
    FiveLines();
    const auto before = Seen();
    const std::string path = Path("page.tif");
    ASSERT_TRUE(Doc().OnSaveDocument(path.c_str()));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Seen(), before);
    EXPECT_EQ(Doc().IsModified(), 2);
    EXPECT_FALSE(M().CanUndo());
}

}  // namespace
