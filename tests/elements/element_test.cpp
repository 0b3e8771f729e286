// The element base: factory, flags and group bits, the common stored part, line
// attributes, cloning, mirror-in-a-line and the drawing colour.
#include <unistd.h>
#include <cstdio>
#include <string>

#include "element_fixture.h"
#include "elements/arc.h"
#include "elements/dimension.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "platform/cfile.h"
#include "platform/dc_record.h"
#include "settings/appsettings.h"

TEST(ElementFactory, MakesEveryElementTypeWithZeroCommonFields) {
    struct Case {
        int type;
        int dataSize;
    };
    // Pairs each type code with its expected data size. Type 101 is the only one here that must
    // report itself as a guideline.
    const Case cases[] = {{1, 64}, {2, 88}, {3, 56},  {4, 72}, {5, 72},
                          {6, 56}, {7, 72}, {8, 104}, {9, 24}, {101, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " "
                                        << "dataSize " << c.dataSize);
        ElemPtr<> e(CreateElement(c.type));
        ASSERT_NE(e, nullptr) << c.type;
        EXPECT_EQ(e->GetType(), c.type);
        EXPECT_EQ(e->GetDataSize(), c.dataSize) << c.type;
        EXPECT_EQ(e->m_nFlags, 0);
        EXPECT_EQ(e->m_nLayer, 0);
        EXPECT_EQ(e->m_nColor, 0);
        EXPECT_EQ(e->IsGuideline(), c.type == 101 ? TRUE : FALSE);
    }
}

TEST(ElementFactory, RefusesCodesItDoesNotMake) {
    // Includes the direct neighbours of the valid codes 1 to 9 and 101, so a range check that is
    // off by one fails here.
    for (int type : {0, 17, 10, 100, 102, -1, 199605})
        EXPECT_EQ(CreateElement(type), nullptr) << type;
}

TEST(ElementFactory, PolylineAndArcStartAsTheirClassesState) {
    ElemPtr<> p(CreateElement(kVecPolyline));
    auto* pl = static_cast<CVecPolyline*>(p.get());
    EXPECT_EQ(pl->m_nCount, 0);
    EXPECT_EQ(pl->m_pVertices, nullptr);
    // A new polyline counts as open and has no vertex storage, so code that walks it must go by
    // the count before touching the pointer.
    EXPECT_EQ(pl->m_bOpen, 1);
    ElemPtr<> a(CreateElement(kVecArc));
    EXPECT_EQ(static_cast<CVecArc*>(a.get())->m_bReversed, 0);
    ElemPtr<> t(CreateElement(kVecText));
    EXPECT_TRUE(static_cast<CVecText*>(t.get())->m_strText.IsEmpty());
}

TEST(ElementFlags, GroupBitsAreExclusiveAndOtherBitsSurvive) {
    auto e = Make<CVecLine>();
    e->SetFlags(kElemSelected | kElemGroupMember | 0x21);
    // Setting the head bit has to drop the member bit, while the selection and the low bits 0x21
    // stay.
    e->SetGroupHead();
    EXPECT_EQ(e->GetFlags(), kElemSelected | kElemGroupHead | 0x21);
    EXPECT_TRUE(e->IsGroupStart());
    EXPECT_FALSE(e->IsGroupMember());
    e->SetGroupMember();
    // Written as raw values to pin the bits themselves: 0x10000 for selected and 0x4000 for group
    // member.
    EXPECT_EQ(e->GetFlags(), 0x10000 | 0x4000 | 0x21);
    EXPECT_TRUE(e->IsGrouped());
    e->ClearGroupBits();
    EXPECT_EQ(e->GetFlags(), 0x10000 | 0x21);
    EXPECT_FALSE(e->IsGrouped());
    EXPECT_TRUE(e->IsSelected());
    e->AndFlags(~kElemSelected);
    EXPECT_FALSE(e->IsSelected());
    e->OrFlags(0x100);
    // Selection is gone by now, which leaves 0x21 | 0x100 = 0x121.
    EXPECT_EQ(e->GetFlags(), 0x121);
}

namespace {
// The process id in the name keeps test processes running at the same time from sharing a file.
std::string TempPath(const char* name) {
    return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
}
}  // namespace

TEST(ElementStoredPart, CommonFieldsRoundTripAndShortFilesFail) {
    const std::string path = TempPath("elements_common.bin");
    auto src = Make<CVecCircle>();
    src->m_nFlags = 0x7F0012;
    src->m_nLayer = 63;
    src->m_nColor = -5;
    src->m_dRadius = 7.5;
    {
        // The inner scope closes the writer before the same path is opened for reading.
        CFile f;
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        // Write puts down the common part and WriteData the circle's own part. The reads below
        // must follow the same order, since each continues where the last one stopped.
        EXPECT_TRUE(src->Write(&f));
        EXPECT_TRUE(src->WriteData(&f));
    }
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead));
    // Type, layer and colour, then the circle's data part: flags, line type and width
    // class, centre, radius and width.
    EXPECT_EQ(f.GetLength(), 12 + 4 + 8 + 16 + 8 + 8);
    auto dst = Make<CVecCircle>();
    EXPECT_TRUE(dst->Read(&f));
    EXPECT_EQ(dst->m_nFlags, 0x7F0012);
    EXPECT_EQ(dst->m_nLayer, 63);
    EXPECT_EQ(dst->m_nColor, -5);
    // Read has already restored the flags, so they are cleared here to show that ReadData brings
    // them back by itself.
    dst->m_nFlags = 0;
    EXPECT_TRUE(dst->ReadData(&f));
    EXPECT_EQ(dst->m_nFlags, 0x7F0012);
    EXPECT_EQ(dst->m_dRadius, 7.5);
    // Nothing is left: a further read fails and leaves the fields alone.
    dst->m_nLayer = 9;
    // Layer 9 is neither the stored 63 nor the initial 0, so a failed read that still assigned the
    // field would be noticed.
    EXPECT_FALSE(dst->Read(&f));
    EXPECT_FALSE(dst->ReadData(&f));
    EXPECT_EQ(dst->m_nLayer, 9);
    std::remove(path.c_str());
}

TEST(ElementStoredPart, DimensionHasNoDataPart) {
    auto d = Make<CVecDimension>();
    // A null file is enough because a dimension reports success without using it.
    EXPECT_TRUE(d->WriteData(nullptr));
    EXPECT_TRUE(d->ReadData(nullptr));
    // The size is still 76 although no data part is written, so it can't be used to work out how
    // many bytes a dimension takes up through WriteData.
    EXPECT_EQ(d->GetDataSize(), 76);
    CDRect box(1, 2, 3, 4);
    // Success doesn't mean that the box was filled: it keeps the caller's values, so the caller
    // must set it beforehand.
    EXPECT_TRUE(d->GetBounds(&box));
    EXPECT_EQ(box, CDRect(1, 2, 3, 4));
    // Cloning can yield null, so code that copies mixed elements has to check the result.
    EXPECT_EQ(d->Clone(), nullptr);
}

TEST(ElementLineAttr, ModesAndTypesWithoutAttributes) {
    struct Case {
        int mode;
        int type;
        int width;
    };
    // Starting from type 1 and width class 2, mode 0 sets both, mode 1 only the type, mode 2 only
    // the width class, and mode 5 neither, though the call still returns TRUE.
    const Case cases[] = {{0, 3, 7}, {1, 3, 2}, {2, 1, 7}, {5, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " "
                                        << "type " << c.type << " "
                                        << "width " << c.width);
        auto l = Make<CVecLine>();
        l->m_nLineType = 1;
        l->m_nWidthClass = 2;
        EXPECT_TRUE(l->SetLineAttr(3, 7, c.mode));
        int t = -1, w = -1;
        EXPECT_TRUE(l->GetLineAttr(&t, &w));
        EXPECT_EQ(t, c.type) << "mode " << c.mode;
        EXPECT_EQ(w, c.width) << "mode " << c.mode;
    }
    auto text = Make<CVecText>();
    auto guide = Make<CVecCLine>();
    // Distinct starting values show whether a getter wrote anything. Text refuses with FALSE,
    // while the guideline returns TRUE yet leaves both variables as they were, so TRUE alone
    // doesn't mean that they hold attributes.
    int t = 11, w = 12;
    EXPECT_FALSE(text->GetLineAttr(&t, &w));
    EXPECT_FALSE(text->SetLineAttr(3, 7, 0));
    EXPECT_TRUE(guide->GetLineAttr(&t, &w));
    EXPECT_TRUE(guide->SetLineAttr(3, 7, 0));
    EXPECT_EQ(t, 11);
    EXPECT_EQ(w, 12);
}

TEST(ElementClone, CopiesCommonFieldsAndIsIndependent) {
    auto l = Make<CVecLine>();
    l->m_nFlags = kElemSelected | kElemGroupHead;
    // The id and the drawn mark are copied along with the flags, so a clone starts with the same
    // id as its source and a caller needing a unique one must assign it.
    l->m_nId = 42;
    l->m_bDrawn = 1;
    l->m_nLayer = 5;
    l->m_nColor = 6;
    l->m_ptStart = {1, 2};
    l->m_ptEnd = {3, 4};
    l->m_dWidth = 0.7;
    ElemPtr<> c(l->Clone());
    ASSERT_NE(c, nullptr);
    auto* lc = static_cast<CVecLine*>(c.get());
    EXPECT_TRUE(lc->IsSelected());
    EXPECT_EQ(lc->m_nId, 42);
    EXPECT_EQ(lc->m_bDrawn, 1);
    EXPECT_EQ(lc->m_nFlags, l->m_nFlags);
    EXPECT_EQ(lc->m_nLayer, 5);
    EXPECT_EQ(lc->m_nColor, 6);
    EXPECT_EQ(lc->m_ptEnd, CDPoint(3, 4));
    EXPECT_EQ(lc->m_dWidth, 0.7);
    // Moving the source afterwards shows that the clone holds its own points: its start stays at
    // (1, 2).
    l->Move(10, 10);
    EXPECT_EQ(lc->m_ptStart, CDPoint(1, 2));

    auto a = Make<CVecArc>();
    a->m_bReversed = 1;
    a->m_dRadius = 3;
    ElemPtr<> ac(a->Clone());
    EXPECT_EQ(static_cast<CVecArc*>(ac.get())->m_bReversed, 1);
    CVecArc copy;
    // Copy must carry the arc's own fields as well as the common ones; the direction flag is the
    // one easily lost.
    copy.Copy(*a);
    EXPECT_EQ(copy.m_bReversed, 1);
    EXPECT_EQ(copy.m_dRadius, 3);
}

TEST(ElementMirrorLine, ComposesRotateFlipRotate) {
    struct Case {
        // The axis is given by the sine and cosine of its angle plus a point on it. For the last
        // row, (3, 1) lies (2, 0) from (1, 1); swapping the offsets gives (0, 2), and so (1, 3).
        double s, c;
        CDPoint through, p, want;
    };
    const double r = std::sqrt(0.5);
    const Case cases[] = {
        {0, 1, {0, 5}, {3, 2}, {3, 8}},  // horizontal axis through (0, 5)
        {1, 0, {4, 0}, {1, 7}, {7, 7}},  // vertical axis through (4, 0)
        {r, r, {0, 0}, {1, 0}, {0, 1}},  // the diagonal y = x
        {r, r, {1, 1}, {3, 1}, {1, 3}},  // the same diagonal through another point
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "s " << k.s << " "
                                        << "c " << k.c);
        auto l = Make<CVecLine>();
        l->m_ptStart = k.p;
        // The end sits on the axis itself, so it must come back unchanged.
        l->m_ptEnd = k.through;
        l->MirrorLine(&k.through, k.s, k.c);
        EXPECT_TRUE(PointNear(l->m_ptStart, k.want));
        EXPECT_TRUE(PointNear(l->m_ptEnd, k.through));
    }
}

TEST(ElementMirrorLine, CentreInsideTheElementIsTakenBeforeItMoves) {
    auto l = Make<CVecLine>();
    l->m_ptStart = {2, 3};
    l->m_ptEnd = {5, 9};
    // The centre points into the element being changed. If it were read again after the first step
    // moved the start, the axis would shift; taken once, y = 3 stays the axis and 9 goes to 2 * 3
    // - 9 = -3.
    l->MirrorLine(&l->m_ptStart, 0, 1);
    EXPECT_TRUE(PointNear(l->m_ptStart, {2, 3}));
    EXPECT_TRUE(PointNear(l->m_ptEnd, {5, -3}));
}

class DrawColorTest : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    // Starts each test in vector mode (1) on a recording screen DC with layer 0 active. The
    // context only points at the DC, which lives in the same fixture.
    void SetUp() override {
        ctx.m_pDC = &dc;
        ctx.m_nSelectMode = 1;
        ctx.m_nActiveLayer = 0;
    }
    // Looks the colour up at the time of the call, so expected values follow the table even after
    // a test rebuilds it.
    COLORREF Color(int i) const { return AppSettings().m_ColorTable.GetColor(i); }
    CRecordDC dc;
    CDrawCtx ctx;
};

TEST_F(DrawColorTest, VectorModeOnScreen) {
    CVecLine l;
    struct Case {
        int color;
        int flags;
        COLORREF want;
    };
    // The last row has the same colour index as the first and differs only in its flag, which
    // shows that selection overrides the element's own colour.
    const Case cases[] = {
        {6, 0, RGB(0, 0, 255)},
        {20, 0, RGB(255, 0, 255)},  // outside 0..16: the default colour, not colour 20
        {-1, 0, RGB(255, 0, 255)},
        {6, kElemSelected, RGB(0, 255, 0)},  // selection colour index 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "color " << c.color << " "
                                        << "flags " << c.flags);
        l.m_nColor = c.color;
        l.m_nFlags = c.flags;
        EXPECT_EQ(l.GetDrawColor(&ctx), c.want) << c.color;
    }
}

TEST_F(DrawColorTest, RasterModeGreysUnselectedOnScreenOnly) {
    ctx.m_nSelectMode = 0;
    CVecLine l;
    l.m_nColor = 2;
    // With select mode 0, an unselected element takes index 17 on screen instead of its own colour
    // 2, while a selected one still gets the selection colour 4.
    EXPECT_EQ(l.GetDrawColor(&ctx), Color(17));
    l.m_nFlags = kElemSelected;
    EXPECT_EQ(l.GetDrawColor(&ctx), Color(4));
    l.m_nFlags = 0;
    dc.device().printing = true;
    EXPECT_EQ(l.GetDrawColor(&ctx), Color(2));
    // Without a DC the context counts as a screen, so the grey returns even though the device
    // above is marked as printing.
    ctx.m_pDC = nullptr;
    EXPECT_EQ(l.GetDrawColor(&ctx), Color(17));
}

TEST_F(DrawColorTest, PaleLayersBandPassAndBlackSchemePrinting) {
    CVecLine l;
    l.m_nColor = 7;
    l.m_nLayer = 3;
    // With this setting on, an element off the active layer takes index 18 plus its layer number,
    // 21 for layer 3. On layer 0, the active one here, it keeps its own colour 7.
    AppSettings().m_nColorSettings[1] = 1;
    EXPECT_EQ(l.GetDrawColor(&ctx), Color(18 + 3));
    l.m_nLayer = 0;
    EXPECT_EQ(l.GetDrawColor(&ctx), Color(7));
    // With both band flags set, the result is index 0 whatever the element's own colour; they must
    // be cleared again before the printing cases.
    ctx.m_bBandRaster = ctx.m_bBandVector = 1;
    EXPECT_EQ(l.GetDrawColor(&ctx), Color(0));
    ctx.m_bBandRaster = ctx.m_bBandVector = 0;

    dc.device().printing = true;
    AppSettings().m_nColorSettings[4] = 1;
    // The rebuild comes before the comparisons because both the drawn and the expected colours are
    // read from this table.
    AppSettings().m_ColorTable.Build(1);
    struct Case {
        int color;
        int want;
    };
    // In this scheme, printing swaps the ends of the palette: 0 and 1 become 14, while 14 and 15
    // become 0. Index 6 stands for a colour that passes through unchanged.
    for (const Case& c : {Case{0, 14}, Case{1, 14}, Case{14, 0}, Case{15, 0}, Case{6, 6}}) {
        l.m_nColor = c.color;
        EXPECT_EQ(l.GetDrawColor(&ctx), Color(c.want)) << c.color;
    }
}
