// The fill and its edges: containment, parameter blocks, ownership and transforms.
#include "elements/fill.h"
#include "element_fixture.h"

namespace {
class FillTest : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
};
}  // namespace

TEST_F(FillTest, SquareEdgeContainment) {
    std::unique_ptr<CFillEdge> e(SquareEdge(10, 10, 10));
    struct Case {
        CDPoint p;
        BOOL inside;
    };
    const Case cases[] = {
        {{15, 15}, TRUE},  {{25, 15}, FALSE},  // no crossing on the right
        {{5, 15}, FALSE},                      // no crossing on the left
        {{15, 25}, FALSE}, {{-15, 15}, FALSE},
    };
    for (const Case& c : cases) EXPECT_EQ(e->ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    // At negative x no crossing is ever counted, so a shape there contains nothing.
    std::unique_ptr<CFillEdge> neg(SquareEdge(-20, 0, 10));
    EXPECT_FALSE(neg->ContainsPoint({-15, 5}));
}

TEST_F(FillTest, FillContainsWhatAnyEdgeContains) {
    CVecFill f;
    f.AddEdge(SquareEdge(1, 1, 4));
    f.AddEdge(SquareEdge(10, 10, 4));
    EXPECT_TRUE(f.ContainsPoint({2, 2}, 0));
    EXPECT_TRUE(f.ContainsPoint({12, 12}, 0));
    EXPECT_FALSE(f.ContainsPoint({7, 7}, 100));  // the tolerance is not used
    CDRect box;
    ASSERT_TRUE(f.GetBounds(&box));
    EXPECT_EQ(box, CDRect(1, 1, 14, 14));
    // The horizontal test line starts just right of x = 0, so a side lying on x = 0
    // is never crossed.
    CVecFill atZero;
    atZero.AddEdge(SquareEdge(0, 0, 4));
    EXPECT_FALSE(atZero.ContainsPoint({2, 2}, 0));
}

TEST_F(FillTest, SetKindCopiesTheCurrentHatchParametersInBlockOrder) {
    for (int i = 0; i < kHatchStyleCount; ++i) AppSettings().m_HatchParams[i] = 100 + i;
    struct Case {
        int pattern;
        std::vector<double> block;
    };
    const Case cases[] = {
        {1, {100, 101}},
        {2, {102, 103, 104, 105}},
        {3, {106, 108, 107}},
        {8, {109, 110}},
        {10, {111, 113, 112}},
        {12, {114, 115, 116, 117, 118}},
        {13, {119, 120, 121, 122, 123}},
        {14, {124, 126, 125}},
        {15, {127}},
        {0, {}},
        {4, {}},
        {7, {}},
        {9, {}},
        {11, {}},
        {16, {}},
        {-3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern);
        CFillEdge e;
        e.SetKind(1);  // start with a block that must be replaced
        EXPECT_TRUE(e.SetKind(c.pattern));
        EXPECT_EQ(e.GetKind(), c.pattern);
        EXPECT_EQ(HatchBlockSize(c.pattern), static_cast<int>(8 * c.block.size())) << c.pattern;
        if (c.block.empty()) {
            EXPECT_EQ(e.m_pParams, nullptr) << c.pattern;
        } else {
            ASSERT_NE(e.m_pParams, nullptr);
            EXPECT_EQ(std::vector<double>(e.m_pParams, e.m_pParams + c.block.size()), c.block)
                << c.pattern;
        }
    }
    const CAppSettingsScope fresh;
    CFillEdge solid;
    solid.SetKind(15);
    EXPECT_EQ(solid.m_pParams[0], 50);
}

TEST_F(FillTest, CloneIsDeepAndSurvivesFreeDataOfTheSource) {
    auto* f = new CVecFill;
    f->m_nFlags = kElemSelected;
    f->m_nId = 8;
    f->SetLineAttr(1, 3, 0);
    CFillEdge* e1 = SquareEdge(1, 1, 4);
    e1->SetKind(12);
    CFillEdge* e2 = SquareEdge(5, 5, 1);
    e2->SetKind(6);
    f->AddEdge(e1);
    f->AddEdge(e2);
    EXPECT_EQ(f->GetDataSize(), 24 + 40);
    ElemPtr<> c(f->Clone());
    ASSERT_NE(c, nullptr);
    DestroyElement(f);
    auto* fc = static_cast<CVecFill*>(c.get());
    ASSERT_EQ(fc->m_nEdgeCount, 2);
    EXPECT_EQ(fc->m_nId, 8);
    EXPECT_TRUE(fc->IsSelected());
    EXPECT_EQ(fc->m_ppEdges[0]->GetKind(), 12);
    ASSERT_NE(fc->m_ppEdges[0]->m_pParams, nullptr);
    EXPECT_EQ(fc->m_ppEdges[0]->m_pParams[4], AppSettings().m_HatchParams[18]);
    EXPECT_EQ(fc->m_ppEdges[1]->m_pParams, nullptr);
    EXPECT_EQ(fc->m_ppEdges[1]->m_nCount, 5);
    EXPECT_TRUE(fc->ContainsPoint({2, 2}, 0));
    int t = 0, w = 0;
    fc->GetLineAttr(&t, &w);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(w, 3);
    fc->FreeData();
    EXPECT_EQ(fc->m_nEdgeCount, 0);
    EXPECT_EQ(fc->m_ppEdges, nullptr);
    EXPECT_EQ(fc->GetDataSize(), 24);
}

TEST_F(FillTest, ScalingMovesTheBoundaryAndKeepsTheHatchIntervals) {
    CVecFill f;
    CFillEdge* e = SquareEdge(1, 1, 2);
    e->SetKind(2);
    f.AddEdge(e);
    const std::vector<double> before(e->m_pParams, e->m_pParams + 4);
    const CDPoint o(0, 0);
    f.Scale(&o, 2);
    CDRect box;
    f.GetBounds(&box);
    EXPECT_EQ(box, CDRect(2, 2, 6, 6));
    EXPECT_EQ(std::vector<double>(e->m_pParams, e->m_pParams + 4), before);
}

TEST_F(FillTest, EdgeListOperations) {
    CVecFill f;
    EXPECT_EQ(f.AddEdge(nullptr), 0);
    CDRect box(9, 9, 9, 9);
    EXPECT_FALSE(f.GetBounds(&box));  // no edge: no box
    EXPECT_EQ(box, CDRect(9, 9, 9, 9));
    CFillEdge* a = SquareEdge(0, 0, 1);
    CFillEdge* b = SquareEdge(5, 0, 1);
    CFillEdge* c = SquareEdge(9, 0, 1);
    f.AddEdge(a);
    f.AddEdge(b);
    EXPECT_EQ(f.AddEdge(c), 3);
    EXPECT_EQ(f.RemoveEdge(-1), 3);
    EXPECT_EQ(f.RemoveEdge(3), 3);
    EXPECT_EQ(f.RemoveEdge(1), 2);
    EXPECT_EQ(f.m_ppEdges[0], a);
    EXPECT_EQ(f.m_ppEdges[1], c);
    // The removed edge still belongs to the caller.
    EXPECT_EQ(b->m_nCount, 5);
    delete b;
    EXPECT_EQ(f.RemoveEdge(0), 1);
    delete a;
    EXPECT_EQ(f.RemoveEdge(0), 0);
    delete c;
    EXPECT_EQ(f.m_ppEdges, nullptr);
    // An edge without points adds nothing to the box.
    f.AddEdge(new CFillEdge);
    EXPECT_FALSE(f.GetBounds(&box));
    f.AddEdge(SquareEdge(2, 3, 1));
    EXPECT_TRUE(f.GetBounds(&box));
    EXPECT_EQ(box, CDRect(2, 3, 3, 4));
}
