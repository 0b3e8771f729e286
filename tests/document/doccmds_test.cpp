// The document's editing commands run as the menus run them: cut, copy, paste and delete
// in both selection modes with their undo steps, the turns of all raster with the survey
// axes, resize of all data, layer deletion, and the survey grid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "document/convdriver.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/dimension.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/line.h"
#include "layer_fixture.h"
#include "platform/cmdids.h"
#include "platform/strings.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "support/answerdialogs.h"
#include "support/childrun.h"
#include "support/putelement.h"

namespace {

// The answers of the dialogs the documents of these tests ask for.
CAnswerDialogs& Answers() {
    static CAnswerDialogs answers;
    return answers;
}

using ltest::Black;
using ltest::Pixels;

constexpr double kPi = 3.141592653589793;

class DocCommands : public ltest::LayerTest {
protected:
    void SetUp() override {
        ltest::LayerTest::SetUp();
        g_clipboard.list.RemoveAll();
        g_clipboard.kind = 0;
    }
    void TearDown() override {
        g_clipboard.list.RemoveAll();
        g_clipboard.list.SetPaper(CPaperSize{});
        g_clipboard.kind = 0;
        Answers().Clear();
        ltest::LayerTest::TearDown();
    }

    // A document of `layers` layers of w x h pixels at dpi, a black box on each.
    static std::unique_ptr<CQvelDoc> Doc(int layers, int w = 120, int h = 80, double dpi = 400) {
        auto doc = std::make_unique<CQvelDoc>();
        doc->SetDialogs(&Answers());
        doc->m_pLayers = std::make_unique<CRasterLayer[]>(static_cast<size_t>(layers));
        doc->m_nLayerCount = layers;
        doc->m_dDpiX = doc->m_dDpiY = dpi;
        doc->UpdateDotsPerMm();
        for (int i = 0; i < layers; ++i) {
            CRasterLayer& l = doc->m_pLayers[i];
            EXPECT_EQ(l.CreateRaster(w, h, dpi, dpi), 1);
            FillRectangleTPicture(l.m_hRaster, 10 + i, 10, 40 + i, 20, 1);
            l.m_bRasterBlank = l.IsRasterEmpty();
            l.SetName(("LAYER" + std::to_string(i + 1)).c_str());
            l.m_nColor = 2 * i + 1;
        }
        return doc;
    }

    static CVecLine* AddLine(CQvelDoc& d, double x1, double y1, double x2, double y2, int layer,
                             bool selected) {
        auto* l = new CVecLine;
        l->m_ptStart = CDPoint(x1, y1);
        l->m_ptEnd = CDPoint(x2, y2);
        l->m_nLayer = layer;
        l->m_nColor = 7;
        l->m_nLineType = 2;
        l->m_nWidthClass = 3;
        if (selected) l->OrFlags(kElemSelected);
        Put(d.m_elements, l);
        d.m_elements.RebuildSelInfo(&d.m_selInfo);
        return l;
    }

    static std::vector<unsigned char> Seen(CRasterLayer& l) {
        auto s = Pixels(l.m_hRaster);
        const auto sel = Pixels(l.m_hSelection);
        for (size_t i = 0; i < s.size() && i < sel.size(); ++i) s[i] |= sel[i];
        return s;
    }
};

// ---- cut, copy, paste, delete ------------------------------------------------------------------

TEST_F(DocCommands, RasterCutUndoesToIdenticalPixelsAndRedoErasesAgain) {
    auto doc = Doc(1);
    CRasterLayer& l = doc->m_pLayers[0];
    l.SelectWindow(CDPoint(5, 5), CDPoint(30, 25), FALSE);
    l.UpdateSelectionFlag();
    const auto before = Seen(l);
    ASSERT_TRUE(doc->UpdateEditCommand(kCmdCut, nullptr));
    ASSERT_TRUE(doc->OnCmdMsg(kCmdCut, 0));
    EXPECT_EQ(g_clipboard.kind, 1);
    const auto cut = Seen(l);
    ASSERT_NE(cut, before);
    EXPECT_EQ(doc->IsModified(), 1);
    doc->OnCmdMsg(kCmdUndo, 0);  // undo
    EXPECT_EQ(Seen(l), before);
    doc->OnCmdMsg(kCmdRedo, 0);  // redo
    EXPECT_EQ(Seen(l), cut);

    // The cut raster pastes back as a selection of the same ink, one undo step.
    doc->OnCmdMsg(kCmdPaste, 0);
    EXPECT_EQ(Black(l.m_hRaster) + Black(l.m_hSelection),
              std::count(before.begin(), before.end(), 1));
    EXPECT_TRUE(l.HasSelection());
    doc->OnEditUndo();
    EXPECT_EQ(Seen(l), cut);
}

TEST_F(DocCommands, ElementsCopiedInOneDocumentPasteIntoAnotherWithTheirAttributes) {
    auto a = Doc(1), b = Doc(2);
    a->m_nVectorMode = 1;
    AddLine(*a, 1, 2, 5, 7, 0, true);
    AddLine(*a, 3, 3, 4, 4, 0, false);
    a->OnCmdMsg(kCmdCopy, 0);  // copy
    EXPECT_EQ(g_clipboard.kind, 2);
    EXPECT_EQ(a->IsModified(), 0);
    EXPECT_FALSE(a->CanEditUndo());

    b->m_nActiveLayer = 1;
    b->OnCmdMsg(kCmdPaste, 0);
    EXPECT_EQ(b->m_nVectorMode, 1);
    ASSERT_EQ(b->m_elements.GetCount(), 1);
    const auto* l = static_cast<CVecLine*>(b->m_elements.GetAt(0));
    // Same paper: the copy lands offset by the minimal half selection so it is seen.
    const double off = b->m_dMinSelHalf;
    EXPECT_NEAR(l->m_ptStart.x - 1, l->m_ptEnd.x - 5, 1e-9);
    EXPECT_NEAR(l->m_ptEnd.x - l->m_ptStart.x, 4, 1e-9);
    EXPECT_NEAR(l->m_ptEnd.y - l->m_ptStart.y, 5, 1e-9);
    EXPECT_LE(std::fabs(l->m_ptStart.x - 1), off + 1e-9);
    EXPECT_EQ(l->m_nLineType, 2);
    EXPECT_EQ(l->m_nWidthClass, 3);
    // It joins the active layer in that layer's colour, selected.
    EXPECT_EQ(l->m_nLayer, 1);
    EXPECT_EQ(l->m_nColor, b->m_pLayers[1].m_nColor);
    EXPECT_TRUE(l->IsSelected());
    EXPECT_EQ(b->m_selInfo.m_nSelTotal, 1);
    b->OnCmdMsg(kCmdUndo, 0);
    EXPECT_EQ(b->m_elements.GetCount(), 0);
}

// Cut or copy in one drawing, paste in another: one clipboard serves every drawing of the
// program, elements as raster.
TEST_F(DocCommands, WhatOneDrawingCutsOrCopiesPastesIntoAnother) {
    const struct {
        UINT command;
        int vectorMode;
    } cases[] = {{kCmdCut, 0}, {kCmdCopy, 0}, {kCmdCut, 1}, {kCmdCopy, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " vector mode " << c.vectorMode);
        g_clipboard.list.RemoveAll();
        g_clipboard.kind = 0;
        auto a = Doc(1), b = Doc(1);
        a->m_nVectorMode = c.vectorMode;
        CRasterLayer& ra = a->m_pLayers[0];
        CRasterLayer& rb = b->m_pLayers[0];
        FillRectangleTPicture(rb.m_hRaster, 0, 0, 119, 79, 0);
        if (c.vectorMode) {
            AddLine(*a, 1, 2, 5, 7, 0, true);
        } else {
            ra.SelectWindow(CDPoint(5, 5), CDPoint(30, 25), FALSE);
            ra.UpdateSelectionFlag();
        }
        const long before = Black(ra.m_hRaster) + Black(ra.m_hSelection);
        ASSERT_TRUE(a->OnCmdMsg(c.command, 0));
        EXPECT_EQ(g_clipboard.kind, c.vectorMode ? 2 : 1);
        ASSERT_TRUE(b->UpdateEditCommand(kCmdPaste, nullptr));
        b->OnCmdMsg(kCmdPaste, 0);
        EXPECT_EQ(b->m_nVectorMode, c.vectorMode);
        const bool cut = c.command == kCmdCut;
        if (c.vectorMode) {
            EXPECT_EQ(a->m_elements.GetCount(), cut ? 0 : 1);
            ASSERT_EQ(b->m_elements.GetCount(), 1);
            const auto* l = static_cast<CVecLine*>(b->m_elements.GetAt(0));
            EXPECT_NEAR(l->m_ptEnd.x - l->m_ptStart.x, 4, 1e-9);
            EXPECT_NEAR(l->m_ptEnd.y - l->m_ptStart.y, 5, 1e-9);
        } else {
            // The part of the box inside the selected window: x 10..30, y 10..20.
            EXPECT_EQ(Black(ra.m_hRaster) + Black(ra.m_hSelection), before - (cut ? 21 * 11 : 0));
            EXPECT_EQ(Black(rb.m_hRaster) + Black(rb.m_hSelection), 21 * 11);
        }
    }
}

// A raster copy that cannot be written (a full disk) leaves the raster cut buffer as the
// last successful copy left it: the paste still gives that raster.
TEST_F(DocCommands, AFailedRasterCopyLeavesTheLastOneForThePaste) {
    auto a = Doc(1);
    CRasterLayer& r = a->m_pLayers[0];
    r.SelectWindow(CDPoint(5, 5), CDPoint(30, 25), FALSE);
    r.UpdateSelectionFlag();
    a->OnCmdMsg(kCmdCopy, 0);
    ASSERT_EQ(g_clipboard.kind, 1);
    const auto cutBuffer = [] {
        std::ifstream in(GetCutBufferPath(), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<char> copied = cutBuffer();
    ASSERT_GT(copied.size(), 16u);

    auto c = Doc(1);
    CRasterLayer& rc = c->m_pLayers[0];
    rc.SelectAll(0, 0);
    rc.UpdateSelectionFlag();
    CMessageBoxRecorder boxes;
    const childrun::Outcome o = childrun::Run(
        [&] {
            g_clipboard.kind = 0;
            c->OnCmdMsg(kCmdCopy, 0);
            return g_clipboard.kind != 0;
        },
        boxes, [] { return childrun::FullDisk(); });
    EXPECT_TRUE(o.ended);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(cutBuffer(), copied);
    EXPECT_FALSE(std::filesystem::exists(GetCutBufferPath() + "~"));

    auto b = Doc(1);
    FillRectangleTPicture(b->m_pLayers[0].m_hRaster, 0, 0, 119, 79, 0);
    b->OnCmdMsg(kCmdPaste, 0);
    EXPECT_EQ(Black(b->m_pLayers[0].m_hRaster) + Black(b->m_pLayers[0].m_hSelection), 21 * 11);
}

TEST_F(DocCommands, VectorDeleteAndTheFlipsAreOneUndoStepEach) {
    auto doc = Doc(1);
    doc->m_nVectorMode = 1;
    AddLine(*doc, 1, 1, 5, 1, 0, true);
    AddLine(*doc, 8, 8, 9, 9, 0, false);
    doc->OnCmdMsg(kCmdDelete, 0);
    ASSERT_EQ(doc->m_elements.GetCount(), 1);
    doc->OnEditUndo();
    ASSERT_EQ(doc->m_elements.GetCount(), 2);

    // Left turn of the selection about its centre: a horizontal line becomes vertical.
    doc->m_elements.GetAt(1)->OrFlags(kElemSelected);
    doc->m_elements.RebuildSelInfo(&doc->m_selInfo);
    doc->m_elements.GetAt(0)->AndFlags(~kElemSelected);
    doc->m_elements.RebuildSelInfo(&doc->m_selInfo);
    ASSERT_EQ(doc->m_selInfo.m_nSelTotal, 1);
    CDPoint c;
    ASSERT_TRUE(doc->GetSelectionCenter(&c));
    doc->OnCmdMsg(kCmdRotateLeft, 0);
    ASSERT_EQ(doc->m_elements.GetCount(), 2);
    const auto* l = static_cast<CVecLine*>(doc->m_elements.GetAt(1));
    EXPECT_NEAR(l->m_ptStart.x, l->m_ptEnd.x, 1e-9);
    EXPECT_NEAR(std::fabs(l->m_ptEnd.y - l->m_ptStart.y), 4, 1e-9);
    doc->OnEditUndo();
    l = static_cast<CVecLine*>(doc->m_elements.GetAt(1));
    EXPECT_NEAR(l->m_ptStart.y, l->m_ptEnd.y, 1e-9);

    // Nothing selected: a flip changes and records nothing.
    doc->ClearSelection(FALSE);
    doc->m_undo.Reset();
    doc->OnCmdMsg(kCmdFlipHorizontal, 0);
    EXPECT_FALSE(doc->CanEditUndo());
}

// ---- raster commands ---------------------------------------------------------------------------

TEST_F(DocCommands, FourQuarterTurnsOfAllRasterRestoreTheSurveyAxes) {
    for (int layers : {1, 2}) {
        SCOPED_TRACE(layers);
        auto doc = Doc(layers, 120, 80);
        doc->m_dSurveyOriginX = 3.5;
        doc->m_dSurveyOriginY = 2.25;
        doc->m_dSurveyAngle = 0.0;
        const auto start = Pixels(doc->m_pLayers[0].m_hRaster);
        for (int i = 0; i < 4; ++i) {
            doc->OnCmdMsg(kCmdRotateAll90, 0);
            if (i == 0) {
                // A quarter: (x, y) -> (y, W - x), the angle a quarter less, mod 2π.
                EXPECT_NEAR(doc->m_dSurveyOriginX, 2.25, 1e-9);
                EXPECT_NEAR(doc->m_dSurveyOriginY, 120 / (400 / 25.4) - 3.5, 1e-9);
                EXPECT_NEAR(doc->m_dSurveyAngle, 1.5 * kPi, 1e-9);
                double w = 0, h = 0;
                doc->m_pLayers[layers - 1].GetSize(&w, &h);
                EXPECT_EQ(w, 80);
                EXPECT_EQ(h, 120);
                // Several layers leave no undo step.
                EXPECT_EQ(doc->CanEditUndo(), layers == 1);
            }
        }
        EXPECT_NEAR(doc->m_dSurveyOriginX, 3.5, 1e-9);
        EXPECT_NEAR(doc->m_dSurveyOriginY, 2.25, 1e-9);
        EXPECT_EQ(doc->m_dSurveyAngle, 0.0);
        EXPECT_EQ(Pixels(doc->m_pLayers[0].m_hRaster), start);
        // 180 and 270 degrees move the origin as a half and three quarters.
        doc->OnCmdMsg(kCmdRotateAll180, 0);
        EXPECT_NEAR(doc->m_dSurveyOriginX, 120 / (400 / 25.4) - 3.5, 1e-9);
        EXPECT_NEAR(doc->m_dSurveyOriginY, 80 / (400 / 25.4) - 2.25, 1e-9);
        EXPECT_NEAR(doc->m_dSurveyAngle, kPi, 1e-9);
    }
}

TEST_F(DocCommands, InvertIsUndoneToTheSamePixels) {
    auto doc = Doc(1);
    const auto before = Pixels(doc->m_pLayers[0].m_hRaster);
    doc->OnCmdMsg(kCmdInvertWait, 0);
    EXPECT_EQ(Black(doc->m_pLayers[0].m_hRaster), 120 * 80 - 31 * 11);
    doc->OnEditUndo();
    EXPECT_EQ(Pixels(doc->m_pLayers[0].m_hRaster), before);
}

TEST_F(DocCommands, ResizeAllScalesTheContentOnceWhateverChanges) {
    struct Case {
        const char* name;
        CResizeAllValues v;
        double w, h;      // the canvas after
        double boxScale;  // how the black box grew
    };
    // A4 portrait at 50 dpi: 413 x 584 pixels; the document says A4 portrait too.
    const double d50 = 50 / 25.4, d100 = 100 / 25.4;
    const Case cases[] = {
        {"resolution only", {100, 1, 0, 0, 0}, std::trunc(413 * 2.0), std::trunc(584 * 2.0), 2},
        {"orientation only", {50, 1, 1, 0, 0}, 584, 413, 1},
        {"paper and resolution",
         {100, 0, 0, 0, 0},
         std::trunc(148 * d100),
         std::trunc(210 * d100),
         2},
        {"paper only", {50, 0, 0, 0, 0}, std::trunc(148 * d50), std::trunc(210 * d50), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Doc(1, 413, 584, 50);
        doc->m_nPaper = 1;
        doc->m_nOrientation = 0;
        const long box = Black(doc->m_pLayers[0].m_hRaster);
        ASSERT_TRUE(doc->ResizeAll(c.v));
        double w = 0, h = 0, dx = 0, dy = 0;
        doc->m_pLayers[0].GetSize(&w, &h);
        doc->m_pLayers[0].GetResolution(&dx, &dy);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(dx, c.v.dpi);
        EXPECT_EQ(doc->m_dDpiX, c.v.dpi);
        EXPECT_NEAR(static_cast<double>(Black(doc->m_pLayers[0].m_hRaster)),
                    box * c.boxScale * c.boxScale, box * c.boxScale * c.boxScale * 0.15);
        EXPECT_TRUE(doc->CanEditUndo());
    }
    // Nonsense from the dialog is refused without a change.
    auto doc = Doc(1);
    EXPECT_FALSE(doc->ResizeAll(CResizeAllValues{0, 0, 0, 0, 0}));
    EXPECT_FALSE(doc->ResizeAll(CResizeAllValues{400, kPaperCustom, 0, 0, 10}));
    EXPECT_EQ(doc->IsModified(), 0);
}

TEST_F(DocCommands, ResizeFrom200To400DpiDoublesEveryLayer) {
    auto doc = Doc(2, 100, 60, 200);
    Answers().resizeAll = [](CResizeAllValues& v) {
        EXPECT_EQ(v.dpi, 200);
        v.dpi = 400;
        return TRUE;
    };
    doc->OnCmdMsg(kCmdResizeAll, 0);
    for (int i = 0; i < 2; ++i) {
        double w = 0, h = 0;
        doc->m_pLayers[i].GetSize(&w, &h);
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 120);
    }
    EXPECT_FALSE(doc->CanEditUndo());  // two layers: no step
}

// ---- layers ------------------------------------------------------------------------------------

TEST_F(DocCommands, UndoOfALayerDeletionBringsBackLayerElementsAndName) {
    auto doc = Doc(3);
    doc->m_pLayers[1].SetName("道路");
    AddLine(*doc, 1, 1, 2, 2, 0, false);
    AddLine(*doc, 1, 1, 3, 3, 1, false);
    AddLine(*doc, 1, 1, 4, 4, 2, false);
    doc->m_nActiveLayer = 2;
    const auto pixels = Pixels(doc->m_pLayers[1].m_hRaster);
    doc->DeleteLayer(1, TRUE);
    ASSERT_EQ(doc->m_nLayerCount, 2);
    EXPECT_EQ(doc->m_nActiveLayer, 1);
    ASSERT_EQ(doc->m_elements.GetCount(), 2);
    // The element of the layer above moved down and took its new layer's colour.
    EXPECT_EQ(doc->m_elements.GetAt(1)->m_nLayer, 1);
    EXPECT_EQ(doc->m_elements.GetAt(1)->m_nColor, doc->m_pLayers[1].m_nColor);
    EXPECT_STREQ(doc->m_pLayers[1].GetName(), "LAYER3");

    doc->OnEditUndo();
    ASSERT_EQ(doc->m_nLayerCount, 3);
    EXPECT_STREQ(doc->m_pLayers[1].GetName(), "道路");
    EXPECT_EQ(Pixels(doc->m_pLayers[1].m_hRaster), pixels);
    ASSERT_EQ(doc->m_elements.GetCount(), 3);
    EXPECT_EQ(doc->m_elements.GetAt(1)->m_nLayer, 1);
    EXPECT_EQ(doc->m_elements.GetAt(2)->m_nLayer, 2);
    EXPECT_EQ(doc->m_nActiveLayer, 2);

    // The last layer cannot go.
    auto one = Doc(1);
    one->DeleteLayer(0, TRUE);
    EXPECT_EQ(one->m_nLayerCount, 1);
}

TEST_F(DocCommands, AddedLayersTakeLayerZerosSizeUpToSixtyFour) {
    auto doc = Doc(2, 120, 80);
    doc->m_nActiveLayer = 1;
    ASSERT_EQ(doc->AddLayer("", 5, FALSE), 1);
    EXPECT_STREQ(doc->m_pLayers[2].GetName(), "LAYER3");
    EXPECT_EQ(doc->m_pLayers[2].m_nColor, 5);
    EXPECT_EQ(doc->m_nActiveLayer, 1);
    double w = 0, h = 0;
    doc->m_pLayers[2].GetSize(&w, &h);
    EXPECT_EQ(w, 120);
    while (doc->m_nLayerCount < kMaxLayers) ASSERT_EQ(doc->AddLayer("x", 0, FALSE), 1);
    EXPECT_EQ(doc->AddLayer("x", 0, FALSE), 0);
    EXPECT_EQ(boxes_.calls.back().id, 50032u);
    EXPECT_EQ(doc->m_nLayerCount, kMaxLayers);
}

// ---- survey ------------------------------------------------------------------------------------

TEST_F(DocCommands, SurveyConversionsTruncateTowardZeroAndAddTheOffsets) {
    auto doc = Doc(1);
    int s[2];
    double e[2];
    doc->DocToSurvey(CDPoint(1500, 2500), s);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], 2);
    doc->DocToSurveyExact(CDPoint(1500, 2500), e);
    EXPECT_DOUBLE_EQ(e[0], 1.5);
    EXPECT_DOUBLE_EQ(e[1], 2.5);
    doc->DocToSurvey(CDPoint(-900, 900), s);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 0);
    doc->m_nScaleDen = 500;
    doc->m_nSurveyOffsetX = 1000;
    doc->m_dSurveyOriginY = 297;
    doc->m_bSurveyFlip = 1;
    const CDPoint back = doc->SurveyToDoc(1050, 25);
    double again[2];
    doc->DocToSurveyExact(back, again);
    EXPECT_NEAR(again[0], 1050, 1e-9);
    EXPECT_NEAR(again[1], 25, 1e-9);
}

TEST_F(DocCommands, TheSurveyGridOfASurveyedDocument) {
    // 1/1000: a 100 m grid is 100 mm on the sheet. 800 x 600 pixels at 400 dpi is 50.8 x
    // 38.1 mm; grid 10 m is 10 mm. Origin at the bottom-left, y up.
    auto doc = Doc(1, 800, 600, 400);
    doc->m_nScaleNum = 1;
    doc->m_nScaleDen = 1000;
    ASSERT_TRUE(doc->SetGridSpacing(10, 10));
    const double W = 800 / (400 / 25.4), H = 600 / (400 / 25.4);
    doc->m_dSurveyOriginX = 0;
    doc->m_dSurveyOriginY = H;
    doc->m_bSurveyFlip = 1;
    doc->ComputeGridLines();
    EXPECT_EQ(doc->m_bGridValid, 1);
    // Vertical lines at 0, 10, 20, 30, 40, 50 mm; horizontal at 0, 10, 20, 30 mm.
    ASSERT_EQ(doc->m_gridLines.size(), 6u + 4u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const CGridLine& g = doc->m_gridLines[static_cast<size_t>(i)];
        EXPECT_NEAR(g.x1, 10.0 * i, 1e-9);
        EXPECT_NEAR(g.x2, 10.0 * i, 1e-9);
        EXPECT_NEAR(std::fabs(g.y2 - g.y1), H, 1e-9);
    }
    // Inner points only: x 10..50, y 10..30 -> 5 x 3, numbered from the top row.
    ASSERT_EQ(doc->m_gridPoints.size(), 15u);
    const CGridPoint& first = doc->m_gridPoints[0];
    EXPECT_EQ(first.m_nNo, 1);
    EXPECT_NEAR(first.m_dDocX, 10, 1e-9);
    EXPECT_NEAR(first.m_dDocY, H - 30, 1e-9);
    EXPECT_EQ(first.m_nSurveyX, 10);
    EXPECT_EQ(first.m_nSurveyY, 30);
    const CGridPoint& last = doc->m_gridPoints.back();
    EXPECT_EQ(last.m_nNo, 15);
    EXPECT_NEAR(last.m_dDocX, 50, 1e-9);
    EXPECT_NEAR(last.m_dDocY, H - 10, 1e-9);
    for (size_t i = 1; i < doc->m_gridPoints.size(); ++i) {
        const CGridPoint &a = doc->m_gridPoints[i - 1], &b = doc->m_gridPoints[i];
        EXPECT_TRUE(a.m_dDocY < b.m_dDocY || (a.m_dDocY == b.m_dDocY && a.m_dDocX < b.m_dDocX));
        EXPECT_GT(b.m_dDocX, 0);
        EXPECT_LT(b.m_dDocX, W);
    }
}

TEST_F(DocCommands, AGridSpacingBelowOneIsRefusedAndAStoredOneComputesNothing) {
    auto doc = Doc(1);
    for (int bad : {0, -5}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(doc->SetGridSpacing(bad, 10));
        EXPECT_FALSE(doc->SetGridSpacing(10, bad));
        EXPECT_EQ(doc->m_nGridX, 100);
        EXPECT_EQ(doc->m_nGridY, 100);
        EXPECT_EQ(boxes_.calls.back().flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    }
    // A file may carry one: the computation finishes with no grid.
    doc->m_nGridX = 0;
    doc->ComputeGridLines();
    EXPECT_EQ(doc->m_bGridValid, 1);
    EXPECT_TRUE(doc->m_gridLines.empty());
    EXPECT_TRUE(doc->m_gridPoints.empty());
}

TEST_F(DocCommands, AGridTooFineForTheSheetIsRefusedBeforeAnythingIsMade) {
    // 1200 x 800 pixels at 25.4 dpi: a sheet of 1200 x 800 mm; a 1 m grid at scale 1/den
    // is 1000 / den mm apart. Up to 100000 points are made, beyond that the grid is
    // refused with a warning, however small the scale.
    struct Case {
        int den, gridX, gridY;
        bool made;
        size_t lines;
    };
    const Case table[] = {
        {10, 1, 1, true, 13 + 9},               // 100 mm: 13 x 9 points
        {1000, 4, 4, true, 301 + 201},          // 4 mm: 60501 points
        {1000, 3, 3, false, 0},                 // 3 mm: 401 x 267, just too many
        {1000, 1, 1, false, 0},                 // 1 mm
        {2147483647, 1, 1, false, 0},           // a fraction of a dot
        {2147483647, 1, 2000000000, false, 0},  // one row, billions of columns
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.den);
        SCOPED_TRACE(c.gridX);
        auto doc = Doc(1, 1200, 800, 25.4);
        doc->m_nScaleNum = 1;
        doc->m_nScaleDen = c.den;
        doc->m_nGridX = c.gridX;
        doc->m_nGridY = c.gridY;
        doc->m_dSurveyOriginY = 800;
        doc->m_bSurveyFlip = 1;
        boxes_.calls.clear();
        EXPECT_EQ(doc->ComputeGridLines(), c.made ? TRUE : FALSE);
        EXPECT_EQ(doc->m_bGridValid, c.made ? 1 : 0);
        EXPECT_EQ(doc->m_gridLines.size(), c.lines);
        EXPECT_LE(doc->m_gridCandidates.size(), 100000u);
        if (c.made) {
            EXPECT_TRUE(boxes_.calls.empty());
        } else {
            EXPECT_TRUE(doc->m_gridPoints.empty());
            ASSERT_EQ(boxes_.calls.size(), 1u);
            EXPECT_EQ(boxes_.calls[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
        }
    }
}

TEST_F(DocCommands, TheSurveyOverlayDrawsTheMarkerAndTheComputedGridInRed) {
    auto doc = Doc(1, 800, 600, 400);
    doc->m_nScaleDen = 1000;
    ASSERT_TRUE(doc->SetGridSpacing(10, 10));
    const double H = 600 / (400 / 25.4);
    doc->m_dSurveyOriginY = H;
    doc->m_bSurveyFlip = 1;
    ltest::CBitDC dc(800, 600);
    CDrawCtx ctx;
    ctx.m_pDC = &dc;
    ctx.m_rcDevice = RECT{0, 0, 800, 600};
    ctx.m_dScaleX = ctx.m_dScaleY = 400 / 25.4;
    doc->DrawSurveyGrid(&ctx);
    const size_t markerLines = dc.lines.size();
    ASSERT_GT(markerLines, 0u);  // no grid before it is computed
    doc->ComputeGridLines();
    dc.lines.clear();
    dc.lineColors.clear();
    doc->DrawSurveyGrid(&ctx);
    ASSERT_EQ(dc.lines.size(), markerLines + doc->m_gridLines.size());
    const COLORREF red = AppSettings().m_ColorTable.GetColor(2);
    for (COLORREF c : dc.lineColors) EXPECT_EQ(c, red);
    // The grid line at plane x = 20 mm runs down the whole sheet at device x 20 mm.
    const POINT top = ctx.DocToDevicePoint(CDPoint(20, 0));
    const POINT bottom = ctx.DocToDevicePoint(CDPoint(20, H));
    bool found = false;
    for (const auto& [a, b] : dc.lines)
        found = found || (a.x == top.x && b.x == top.x && std::min(a.y, b.y) == top.y &&
                          std::max(a.y, b.y) == bottom.y);
    EXPECT_TRUE(found);
}

TEST_F(DocCommands, ArrayCopyStaysOnTheSheetAndIsOneStep) {
    // 120 x 80 pixels at 25.4 dpi: a sheet of 120 x 80 mm.
    auto doc = Doc(1, 120, 80, 25.4);
    doc->m_nVectorMode = 1;
    doc->m_dMinSelHalf = 0;
    AddLine(*doc, 10, 60, 20, 70, 0, true);
    // 5 columns 30 mm apart: starts at 10, 40, 70, 100 fit, 130 does not; 3 rows 30 mm
    // up: tops at 70, 40, 10.
    ASSERT_EQ(doc->ArrayCopy(5, 4, 30, 30), 1);
    EXPECT_EQ(doc->m_elements.GetCount(), 4 * 3);
    EXPECT_EQ(doc->m_selInfo.m_nSelTotal, 4 * 3 - 1);
    doc->OnEditUndo();
    EXPECT_EQ(doc->m_elements.GetCount(), 1);

    // Raster: every copy lands as ink of the same size.
    auto r = Doc(1, 200, 100, 25.4);
    CRasterLayer& l = r->m_pLayers[0];
    l.SelectWindow(CDPoint(5, 5), CDPoint(45, 25), FALSE);
    l.UpdateSelectionFlag();
    const long one = Black(l.m_hSelection);
    ASSERT_EQ(r->ArrayCopy(3, 2, 50, -40), 1);
    l.SelectAll(1, 1);
    EXPECT_EQ(Black(l.m_hRaster), one * 6);
    EXPECT_TRUE(r->CanEditUndo());
}

// Every raster copy is the selected figure shifted by whole multiples of the spacings
// (columns to the right, rows up the page for a positive dy), to the pixel, whether or
// not the selection reaches the sheet's last row; ink around it stays as it was.
TEST_F(DocCommands, RasterArrayCopiesLandAtTheirSpacingsToThePixel) {
    struct Case {
        const char* name;
        double dpi;
        int w, h;
        RECT figure;  // an L: its bottom bar and its left upright, both inside `figure`
        int nx, ny;
        double dx, dy;  // mm
        int px, py;     // the same spacings in pixels
    };
    const Case cases[] = {
        {"one dot a millimetre", 25.4, 200, 160, {20, 100, 29, 109}, 3, 2, 40, 30, 40, 30},
        {"200 dpi", 200, 200, 160, {20, 100, 29, 109}, 3, 3, 5.08, 2.54, 40, 20},
        {"copies left and down", 25.4, 200, 160, {150, 40, 159, 49}, 2, 3, -60, -35, -60, -35},
        {"figure on the last row", 400, 160, 150, {30, 140, 39, 149}, 2, 2, 2.54, 6.35, 40, 100},
        {"figure from the top row to the last",
         25.4,
         200,
         60,
         {100, 0, 109, 59},
         3,
         1,
         -40,
         0,
         -40,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Doc(1, c.w, c.h, c.dpi);
        CRasterLayer& l = doc->m_pLayers[0];
        const RECT& f = c.figure;
        ASSERT_EQ(FillRectangleTPicture(l.m_hRaster, f.left, f.bottom - 2, f.right, f.bottom, 1),
                  1);
        ASSERT_EQ(FillRectangleTPicture(l.m_hRaster, f.left, f.top, f.left + 2, f.bottom, 1), 1);
        const auto before = Pixels(l.m_hRaster);
        auto want = before;
        for (int k = 0; k < c.nx; ++k)
            for (int j = 0; j < c.ny; ++j)
                for (int y = f.top; y <= f.bottom; ++y)
                    for (int x = f.left; x <= f.right; ++x) {
                        const int tx = x + k * c.px, ty = y - j * c.py;
                        if (!before[static_cast<size_t>(y * c.w + x)] || tx < 0 || ty < 0 ||
                            tx >= c.w || ty >= c.h)
                            continue;
                        want[static_cast<size_t>(ty * c.w + tx)] = 1;
                    }
        ASSERT_EQ(l.SelectWindow(CDPoint(f.left - 2, f.top - 2), CDPoint(f.right + 2, f.bottom + 2),
                                 FALSE),
                  1);
        l.UpdateSelectionFlag();
        ASSERT_EQ(doc->ArrayCopy(c.nx, c.ny, c.dx, c.dy), 1);
        l.SelectAll(1, 1);
        const auto got = Pixels(l.m_hRaster);
        ASSERT_EQ(got.size(), want.size());
        int wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) wrong += got[i] != want[i];
        EXPECT_EQ(wrong, 0);
        // One undo step takes every copy back.
        doc->OnEditUndo();
        l.SelectAll(1, 1);
        EXPECT_EQ(Pixels(l.m_hRaster), before);
    }
}

TEST_F(DocCommands, SelectionActionsAndEscape) {
    auto doc = Doc(1);
    // Vectorize-on-select puts the document in raster selection and ends the filter.
    doc->m_nVectorMode = 1;
    doc->m_bFilterSwitch = 1;
    doc->OnCmdMsg(kCmdSelectVectorize, 0);
    EXPECT_EQ(doc->m_nSelectMode, 2);
    EXPECT_EQ(doc->m_nVectorMode, 0);
    EXPECT_EQ(doc->m_bFilterSwitch, 0);
    BOOL checked = FALSE;
    EXPECT_TRUE(doc->UpdateEditCommand(kCmdSelectVectorize, &checked));
    EXPECT_TRUE(checked);
    // Select all is not offered while each selection is vectorized at once.
    EXPECT_FALSE(doc->UpdateEditCommand(kCmdSelectAll, nullptr));
    doc->OnCmdMsg(kCmdSelectCut, 0);
    EXPECT_EQ(doc->m_nSelectMode, 1);
    doc->OnCmdMsg(kCmdSelectCut, 0);
    EXPECT_EQ(doc->m_nSelectMode, 0);

    // Esc keeps the action in raster mode and drops it in vector mode.
    for (int vector : {0, 1}) {
        SCOPED_TRACE(vector);
        doc->m_nSelectMode = 1;
        doc->m_nVectorMode = vector;
        doc->OnCmdMsg(kCmdEscape, 0);
        EXPECT_EQ(doc->m_nSelectMode, vector ? 0 : 1);
    }
}

TEST_F(DocCommands, TransformSelectionMovesOrCopiesInOneStep) {
    auto doc = Doc(1, 200, 200, 25.4);
    doc->m_nVectorMode = 1;
    AddLine(*doc, 10, 10, 20, 10, 0, true);
    ASSERT_TRUE(doc->TransformSelection(CDPoint(10, 10), CDPoint(30, 40), CDPoint(10, 10), 0.0, 1.0,
                                        1.0, TRUE));
    auto* l = static_cast<CVecLine*>(doc->m_elements.GetAt(0));
    EXPECT_NEAR(l->m_ptStart.x, 30, 1e-9);
    EXPECT_NEAR(l->m_ptStart.y, 40, 1e-9);
    doc->OnEditUndo();
    l = static_cast<CVecLine*>(doc->m_elements.GetAt(0));
    EXPECT_NEAR(l->m_ptStart.x, 10, 1e-9);
    // A copy leaves the original and selects the moved copy.
    ASSERT_TRUE(doc->TransformSelection(CDPoint(10, 10), CDPoint(30, 40), CDPoint(10, 10), 0.0, 1.0,
                                        1.0, FALSE));
    ASSERT_EQ(doc->m_elements.GetCount(), 2);
    EXPECT_FALSE(doc->m_elements.GetAt(0)->IsSelected());
    EXPECT_NEAR(static_cast<CVecLine*>(doc->m_elements.GetAt(1))->m_ptStart.x, 30, 1e-9);
    doc->OnEditUndo();
    EXPECT_EQ(doc->m_elements.GetCount(), 1);
}

// A line whose copy cannot be made, as when memory runs out while copying.
struct CUncopyableLine : CVecLine {
    CVecElement* Clone() const override { return nullptr; }
};

TEST_F(DocCommands, RotationLosesNoElementAndAFailedOneChangesNothing) {
    auto doc = Doc(1, 200, 200, 25.4);
    doc->m_nVectorMode = 1;
    AddLine(*doc, 0, 0, 5, 0, 0, false);
    AddLine(*doc, 10, 10, 20, 10, 0, true);
    auto* dim = new CVecDimension;  // no copy: it stays where it is
    dim->OrFlags(kElemSelected);
    Put(doc->m_elements, dim);
    doc->m_elements.RebuildSelInfo(&doc->m_selInfo);
    ASSERT_TRUE(doc->RotateSelection(CDPoint(10, 10), kPi / 2));
    ASSERT_EQ(doc->m_elements.GetCount(), 3);
    EXPECT_EQ(doc->m_elements.GetAt(1), dim);
    const auto* turned = static_cast<CVecLine*>(doc->m_elements.GetAt(2));
    EXPECT_NEAR(std::hypot(turned->m_ptEnd.x - 10, turned->m_ptEnd.y - 10), 10, 1e-9);
    EXPECT_NEAR(turned->m_ptEnd.x, 10, 1e-9);
    EXPECT_TRUE(doc->CanEditUndo());
    doc->OnEditUndo();
    ASSERT_EQ(doc->m_elements.GetCount(), 3);
    EXPECT_NEAR(static_cast<CVecLine*>(doc->m_elements.GetAt(2))->m_ptEnd.x, 20, 1e-9);

    auto failing = Doc(1, 200, 200, 25.4);
    failing->m_nVectorMode = 1;
    AddLine(*failing, 10, 10, 20, 10, 0, true);
    auto* uncopyable = new CUncopyableLine;
    uncopyable->m_ptEnd = CDPoint(3, 4);
    uncopyable->OrFlags(kElemSelected);
    Put(failing->m_elements, uncopyable);
    failing->m_elements.RebuildSelInfo(&failing->m_selInfo);
    CVecElement* const first = failing->m_elements.GetAt(0);
    EXPECT_FALSE(failing->RotateSelection(CDPoint(10, 10), kPi / 2));
    EXPECT_FALSE(failing->CanEditUndo());
    ASSERT_EQ(failing->m_elements.GetCount(), 2);
    EXPECT_EQ(failing->m_elements.GetAt(0), first);
    EXPECT_EQ(failing->m_elements.GetAt(1), uncopyable);
    EXPECT_NEAR(static_cast<CVecLine*>(first)->m_ptEnd.x, 20, 1e-9);
    EXPECT_NEAR(uncopyable->m_ptEnd.x, 3, 1e-9);
    EXPECT_EQ(failing->m_selInfo.m_nSelTotal, 2);
}

TEST_F(DocCommands, ARasterTransformThatFailsPartWayLeavesThePixelsAndNoUndoStep) {
    int failures = 0;
    for (std::uint64_t k = 0; k < 200; k += 3) {
        SCOPED_TRACE(testing::Message() << "allocation " << k);
        auto doc = Doc(1);
        CRasterLayer& layer = doc->m_pLayers[0];
        ASSERT_EQ(layer.SelectWindow({5, 5}, {45, 25}, FALSE), 1);
        layer.UpdateSelectionFlag();
        const auto before = Seen(layer);
        ltest::FailOneAllocation fail;
        fail.Arm(k);
        const int ok = doc->TransformSelection(CDPoint(1, 1), CDPoint(3, 2), CDPoint(1, 1), 0.3,
                                               1.0, 1.0, TRUE);
        ltest::FailOneAllocation::Disarm();
        EXPECT_EQ(doc->CanEditUndo(), ok);
        if (ok) continue;
        ++failures;
        EXPECT_EQ(Seen(layer), before);
    }
    EXPECT_GT(failures, 0);
}

struct SelectionTool : CDocCommandManager {
    int GetCurrentCommandId() const override { return kCmdSelectCross; }
};

TEST_F(DocCommands, GroupingWorksOnlyForAGroupableSelectionUnderASelectionTool) {
    auto doc = Doc(1);
    doc->m_nVectorMode = 1;
    AddLine(*doc, 1, 1, 2, 2, 0, true);
    AddLine(*doc, 3, 3, 4, 4, 0, true);
    EXPECT_FALSE(doc->UpdateEditCommand(kCmdGroup, nullptr));  // no selection tool runs
    doc->SetCommandManager(std::make_unique<SelectionTool>());
    ASSERT_TRUE(doc->UpdateEditCommand(kCmdGroup, nullptr));
    EXPECT_FALSE(doc->UpdateEditCommand(kCmdUngroup, nullptr));
    doc->OnCmdMsg(kCmdGroup, 0);
    EXPECT_TRUE(doc->m_elements.GetAt(0)->IsGroupStart());
    EXPECT_TRUE(doc->m_elements.GetAt(1)->IsGroupMember());
    // The group leaves nothing selected; selected again it is one group already.
    EXPECT_EQ(doc->m_selInfo.m_nSelTotal, 0);
    for (int i = 0; i < 2; ++i) doc->m_elements.GetAt(i)->OrFlags(kElemSelected);
    doc->m_elements.RebuildSelInfo(&doc->m_selInfo);
    EXPECT_FALSE(doc->UpdateEditCommand(kCmdGroup, nullptr));
    EXPECT_TRUE(doc->UpdateEditCommand(kCmdUngroup, nullptr));
    doc->OnEditUndo();
    EXPECT_FALSE(doc->m_elements.GetAt(0)->IsGrouped());
}

// ---- previews ------------------------------------------------------------------------------------

TEST_F(DocCommands, ALayerPreviewIsCentredInTheDeflatedRectangle) {
    // 192 x 184 mm (one pixel a millimetre) into 100 x 50 pixels.
    auto doc = Doc(2, 192, 184, 25.4);
    ltest::CBitDC dc(120, 80);
    RECT r{0, 0, 100, 50};
    const RECT used = doc->DrawPreview(&dc, &r, 1);
    EXPECT_EQ(r.right - r.left, 96);
    EXPECT_EQ(r.bottom - r.top, 46);
    EXPECT_EQ(used.left, 31);
    EXPECT_EQ(used.top, 7);
    EXPECT_EQ(used.right, 79);
    EXPECT_EQ(used.bottom, 53);
    EXPECT_EQ(AppSettings().m_ColorTable.m_nSelectColor, 4);  // lent to the layer's colour and given back
}

TEST_F(DocCommands, CentreAndValueInputCountsYUpFromTheRasterBottom) {
    auto doc = Doc(1, 800, 600, 400);
    const double H = 600 / (400 / 25.4);
    CDPoint centre(10, H - 20);
    double value = 5;
    std::vector<CQvelDoc::CCenterValue> seen;
    bool change = false;
    Answers().centerValue = [&](CQvelDoc::CCenterValue& v) {
        seen.push_back(v);
        if (change) {
            v.y = 30;
            v.value = 7;
        }
        return TRUE;
    };
    struct Uninstall {
        ~Uninstall() { Answers().centerValue = nullptr; }
    } uninstall;
    doc->m_nVectorMode = 1;
    AddLine(*doc, 1, 1, 2, 2, 0, true);
    // OK without a change: nothing changes, the selection is cleared all the same.
    EXPECT_FALSE(doc->InputPointValue(&centre, &value));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].y, 20, 1e-9);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(doc->m_selInfo.m_nSelTotal, 0);
    change = true;
    EXPECT_TRUE(doc->InputPointValue(&centre, &value));
    EXPECT_NEAR(centre.y, H - 30, 1e-9);
    EXPECT_EQ(centre.x, 10);
    EXPECT_EQ(value, 7);
}

TEST(GridLabels, ALabelGoesWhereItFitsInsideTheView) {
    const RECT view{0, 0, 200, 100};
    const SIZE t{20, 10};
    struct Case {
        int x, y;
        POINT at;
    } cases[] = {
        {50, 50, {52, 52}},    // below right
        {190, 50, {168, 52}},  // near the right edge: below left
        {50, 95, {52, 83}},    // near the bottom: above right
        {190, 95, {168, 83}},  // the corner: above left
        {5, 5, {7, 7}},        // the top-left corner: below right
        {-50, -50, {-48, -48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const POINT p = CQvelDoc::PlaceGridLabel(t, c.x, c.y, view);
        EXPECT_EQ(p.x, c.at.x);
        EXPECT_EQ(p.y, c.at.y);
    }
}

TEST(GridClip, ALineMeetingOneSideRunsToTheFartherBound) {
    const CDPoint quad[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Vertical x = 5 meets the top and bottom sides.
    CDPoint line[2] = {{5, -30}, {5, 40}}, out[2];
    ASSERT_TRUE(CQvelDoc::ClipGridLine(0, 0, 10, line, quad, out));
    EXPECT_EQ(out[0], CDPoint(5, 0));
    EXPECT_EQ(out[1], CDPoint(5, 10));
    // With bounds that admit only the bottom crossing, the line runs to the far bound.
    ASSERT_TRUE(CQvelDoc::ClipGridLine(0, -2, 8, line, quad, out));
    EXPECT_EQ(out[0], CDPoint(5, 0));
    EXPECT_EQ(out[1], CDPoint(5, 8));
    // Outside the bounds altogether: no line.
    EXPECT_FALSE(CQvelDoc::ClipGridLine(0, 20, 30, line, quad, out));
}

}  // namespace

namespace {

CQvelDoc* g_activeDoc = nullptr;
CQvelDoc* ActiveDoc() { return g_activeDoc; }

// The rows of a layer's raster where column x is black.
int TopInk(rastImage image, int x) {
    for (int y = 0; y < TPictureRows(image); ++y)
        if (PixelIsBlackTPicture(image, x, y)) return y;
    return -1;
}

TEST_F(DocCommands, SmoothingTakesOutSinglePixelNotchesAndKeepsStraightStrokes) {
    auto doc = Doc(1, 400, 200, 400);
    // The conversion puts its elements on the active document's active layer.
    g_activeDoc = doc.get();
    commandUi_.Ui().activeDocument = ActiveDoc;
    struct Restore {
        ~Restore() {
            g_activeDoc = nullptr;
        }
    } restore;
    CRasterLayer& l = doc->m_pLayers[0];
    FillRectangleTPicture(l.m_hRaster, 0, 0, 399, 199, 0);
    // A bar 10 pixels thick with one-pixel notches and bumps on its top edge, and a
    // straight vertical stroke 6 pixels wide.
    FillRectangleTPicture(l.m_hRaster, 40, 60, 340, 69, 1);
    for (int x = 60; x < 320; x += 17) FillRectangleTPicture(l.m_hRaster, x, 60, x, 60, 0);
    for (int x = 68; x < 320; x += 23) FillRectangleTPicture(l.m_hRaster, x, 59, x, 59, 1);
    FillRectangleTPicture(l.m_hRaster, 200, 110, 205, 180, 1);
    l.m_bRasterBlank = 0;
    l.SelectAll(0, 0);
    l.UpdateSelectionFlag();
    ASSERT_TRUE(doc->UpdateEditCommand(kCmdSmoothing, nullptr));
    const auto before = Seen(l);
    doc->OnCmdMsg(kCmdSmoothing, 0);
    const auto smoothed = Seen(l);
    // One undo step takes it back and redo gives the smoothed raster again.
    doc->OnEditUndo();
    EXPECT_EQ(Seen(l), before);
    doc->OnEditRedo();
    EXPECT_EQ(Seen(l), smoothed);
    l.SelectAll(1, 1);
    ASSERT_EQ(doc->m_elements.GetCount(), 0) << "the smoothed outline went back into the raster";

    // The top edge is one straight row wherever it was notched or bumped.
    const int top = TopInk(l.m_hRaster, 100);
    ASSERT_GE(top, 59);
    ASSERT_LE(top, 61);
    int notches = 0;
    for (int x = 60; x < 320; ++x) notches += TopInk(l.m_hRaster, x) != top;
    EXPECT_EQ(notches, 0);
    // The straight stroke keeps its width within a pixel on every row and its place.
    for (int y = 120; y < 170; y += 7) {
        SCOPED_TRACE(y);
        int first = -1, width = 0;
        for (int x = 190; x < 215; ++x)
            if (PixelIsBlackTPicture(l.m_hRaster, x, y)) {
                if (first < 0) first = x;
                ++width;
            }
        EXPECT_NEAR(width, 6, 1);
        EXPECT_NEAR(first, 200, 1);
    }
}

}  // namespace

// ---- the remaining menu commands, the dialog hooks and the frame ---------------------------------

namespace {

// Stands for the main window: records what the document tells it.
struct RecordingFrame : CDocFrame {
    std::vector<UINT> commands, posted;
    std::vector<std::string> locks;
    int layerRefreshes = 0;
    int cursorSets = 0;
    void* shown = nullptr;
    // Two cursors the frame owns: handles are their addresses.
    int standard = 0, resource = 0;
    UINT lastStandard = 0, lastResource = 0;

    void OnDocCommand(UINT id) override { commands.push_back(id); }
    void RefreshLayerCombo() override { ++layerRefreshes; }
    void* LoadStandardCursor(UINT id) override {
        lastStandard = id;
        return &standard;
    }
    void* LoadCursorResource(UINT id) override {
        lastResource = id;
        return id ? &resource : nullptr;
    }
    void* GetCursor() const override { return shown; }
    void SetCursor(void* c) override {
        shown = c;
        ++cursorSets;
    }
    void SetLockMessage(const char* utf8) override { locks.push_back(utf8 ? utf8 : "-"); }
    void PostFrameCommand(UINT id) override { posted.push_back(id); }
};

// A command manager whose running tool the test chooses.
struct RunningTool : CDocCommandManager {
    int running = 0;
    int GetCurrentCommandId() const override { return running; }
};

class DocFrameCommands : public DocCommands {
protected:
    void SetUp() override {
        DocCommands::SetUp();
        commandUi_.Ui().docFrame = &frame_;
    }
    void TearDown() override {
        Answers().arrayCopy = nullptr;
        DocCommands::TearDown();
    }
    RecordingFrame frame_;
};

}  // namespace

TEST_F(DocFrameCommands, SelectionCommandsOfTheRasterMenuActOnTheActiveLayer) {
    // kCmdScaling doubles the selection about its corner, kCmdExchange exchanges raster and selection,
    // kCmdEndSelection settles the selection into the raster, kCmdReselect brings back the one before.
    auto doc = Doc(1);
    CRasterLayer& l = doc->m_pLayers[0];
    const long ink = Black(l.m_hRaster);
    auto select = [&] {
        l.SelectWindow(CDPoint(5, 5), CDPoint(30, 25), FALSE);
        l.UpdateSelectionFlag();
    };
    select();
    const long selected = Black(l.m_hSelection);
    ASSERT_GT(selected, 0);
    ASSERT_TRUE(doc->UpdateEditCommand(kCmdScaling, nullptr));
    ASSERT_TRUE(doc->OnCmdMsg(kCmdScaling, 0));
    EXPECT_EQ(doc->IsModified(), 1);
    EXPECT_NEAR(Black(l.m_hSelection), 4 * selected, selected / 2);

    auto doc2 = Doc(1);
    CRasterLayer& m = doc2->m_pLayers[0];
    m.SelectWindow(CDPoint(5, 5), CDPoint(30, 25), FALSE);
    m.UpdateSelectionFlag();
    const rastImage raster = m.m_hRaster, selection = m.m_hSelection;
    ASSERT_TRUE(doc2->OnCmdMsg(kCmdExchange, 0));
    EXPECT_EQ(m.m_hRaster, selection);
    EXPECT_EQ(m.m_hSelection, raster);
    ASSERT_TRUE(doc2->OnCmdMsg(kCmdExchange, 0));

    // Ending the selection settles its ink back into the raster; the previous
    // selection can then be taken up again.
    ASSERT_TRUE(doc2->OnCmdMsg(kCmdEndSelection, 0));
    EXPECT_EQ(Black(m.m_hRaster), ink);
    ASSERT_TRUE(doc2->OnCmdMsg(kCmdReselect, 0));
    EXPECT_EQ(Black(m.m_hSelection), selected);
    EXPECT_EQ(Black(m.m_hRaster) + Black(m.m_hSelection), ink);
}

TEST_F(DocFrameCommands, ArrayCopyGoesThroughItsDialogWithTheBarLocked) {
    // 120 x 80 pixels at 25.4 dpi: 120 x 80 mm, at scale 1/2 the limits are doubled.
    auto doc = Doc(1, 120, 80, 25.4);
    doc->m_nScaleNum = 1;
    doc->m_nScaleDen = 2;
    doc->m_nVectorMode = 1;
    doc->m_dMinSelHalf = 0;
    AddLine(*doc, 10, 60, 20, 70, 0, true);
    CArrayCopyValues seen;
    int calls = 0;
    BOOL answer = FALSE;
    Answers().arrayCopy = [&](CArrayCopyValues& v) {
        ++calls;
        seen = v;
        // The bar is locked while the dialog is up.
        EXPECT_EQ(frame_.locks.size(), static_cast<size_t>(2 * calls - 1));
        v.columns = 3;
        v.rows = 1;
        v.dx = 30;
        v.dy = 0;
        return answer;
    };
    // Offered like the turns: while there is a selection, checked while its tool runs.
    auto tool = std::make_unique<RunningTool>();
    RunningTool* running = tool.get();
    doc->SetCommandManager(std::move(tool));
    BOOL checked = TRUE;
    EXPECT_TRUE(doc->UpdateEditCommand(kCmdArrayCopy, &checked));
    EXPECT_FALSE(checked);
    running->running = kCmdArrayCopy;
    EXPECT_TRUE(doc->UpdateEditCommand(kCmdArrayCopy, &checked));
    EXPECT_TRUE(checked);

    // Cancel: nothing changes, the bar unlocks.
    ASSERT_TRUE(doc->OnCmdMsg(kCmdArrayCopy, 0));
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(seen.dx, 1.0);
    EXPECT_DOUBLE_EQ(seen.dy, 1.0);
    EXPECT_NEAR(seen.maxX, 240.0, 1e-9);
    EXPECT_NEAR(seen.maxY, 160.0, 1e-9);
    EXPECT_DOUBLE_EQ(seen.dpiX, 25.4);
    EXPECT_EQ(doc->m_elements.GetCount(), 1);
    EXPECT_EQ(doc->IsModified(), 0);
    ASSERT_EQ(frame_.locks.size(), 2u);
    EXPECT_EQ(frame_.locks[0], "点数、間隔を入力してください。");
    EXPECT_EQ(frame_.locks[1], "-");

    // OK: three columns in one undo step.
    answer = TRUE;
    ASSERT_TRUE(doc->OnCmdMsg(kCmdArrayCopy, 0));
    EXPECT_EQ(doc->m_elements.GetCount(), 3);
    EXPECT_EQ(doc->IsModified(), 1);
    EXPECT_EQ(frame_.locks.back(), "-");
    doc->OnEditUndo();
    EXPECT_EQ(doc->m_elements.GetCount(), 1);

    // Without a selection the command is not offered.
    doc->ClearSelection(FALSE);
    EXPECT_FALSE(doc->UpdateEditCommand(kCmdArrayCopy, nullptr));
}

TEST_F(DocFrameCommands, LineTypeGoesThroughItsDialogInOneStep) {
    auto doc = Doc(1);
    doc->m_nVectorMode = 1;
    auto* a = AddLine(*doc, 1, 1, 5, 5, 0, true);   // type 2, width 3
    auto* b = AddLine(*doc, 2, 2, 6, 6, 0, false);  // not selected
    struct Answer {
        BOOL ok;
        int type, width;
        bool changes;
    };
    std::vector<std::pair<int, int>> shown;
    Answer answer{};
    Answers().lineType = [&](int* type, int* width) {
        shown.emplace_back(*type, *width);
        *type = answer.type;
        *width = answer.width;
        return answer.ok;
    };
    struct Uninstall {
        ~Uninstall() { Answers().lineType = nullptr; }
    } uninstall;
    EXPECT_TRUE(doc->UpdateEditCommand(kCmdLineType, nullptr));
    const Answer answers[] = {
        {FALSE, 4, 5, false},  // cancel
        {TRUE, 2, 3, false},   // the same type and width on a uniform selection
        {TRUE, 4, 5, true},
    };
    for (const Answer& c : answers) {
        SCOPED_TRACE(c.type);
        answer = c;
        shown.clear();
        ASSERT_TRUE(doc->OnCmdMsg(kCmdLineType, 0));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], std::make_pair(2, 3));
        EXPECT_EQ(a->m_nLineType, c.changes ? 4 : 2);
        EXPECT_EQ(a->m_nWidthClass, c.changes ? 5 : 3);
        EXPECT_EQ(b->m_nLineType, 2);
        EXPECT_EQ(doc->CanEditUndo(), c.changes ? TRUE : FALSE);
    }
    doc->OnEditUndo();
    EXPECT_EQ(a->m_nLineType, 2);
    EXPECT_EQ(a->m_nWidthClass, 3);
    // Nothing selected: not offered.
    doc->ClearSelection(FALSE);
    EXPECT_FALSE(doc->UpdateEditCommand(kCmdLineType, nullptr));
}

TEST_F(DocFrameCommands, ResizeAllLocksTheBarAndTellsTheDialogTheAspect) {
    auto doc = Doc(1, 120, 80, 400);
    CResizeAllValues seen;
    Answers().resizeAll = [&](CResizeAllValues& v) {
        seen = v;
        return FALSE;
    };
    doc->OnCmdMsg(kCmdResizeAll, 0);
    EXPECT_TRUE(seen.keepAspect);
    EXPECT_NEAR(seen.aspect, 80.0 / 120.0, 1e-12);
    ASSERT_EQ(frame_.locks.size(), 2u);
    EXPECT_EQ(frame_.locks[0], "ダイアログからサイズ、解像度を選択してください。");
    EXPECT_EQ(frame_.locks[1], "-");
}

TEST_F(DocFrameCommands, FilterTestColourAndImageRotationCommands) {
    auto doc = Doc(1);
    // kCmdFilterSettings asks the main window for the filter-size dialog.
    EXPECT_TRUE(doc->UpdateEditCommand(kCmdFilterSettings, nullptr));
    ASSERT_TRUE(doc->OnCmdMsg(kCmdFilterSettings, 0));
    EXPECT_EQ(frame_.posted, std::vector<UINT>{kCmdFilterSize});
    // kCmdFigureColourMode switches the raster figure-colour mode and redraws; checked while on.
    const int updates = doc->m_nViewUpdates;
    for (int expect : {1, 0}) {
        SCOPED_TRACE(expect);
        ASSERT_TRUE(doc->OnCmdMsg(kCmdFigureColourMode, 0));
        EXPECT_EQ(AppSettings().m_nColorSettings[0], expect);
        BOOL checked = !expect;
        EXPECT_TRUE(doc->UpdateEditCommand(kCmdFigureColourMode, &checked));
        EXPECT_EQ(checked, expect);
    }
    EXPECT_EQ(doc->m_nViewUpdates, updates + 2);
    // kCmdImageRotate is taken and changes nothing.
    const auto before = Seen(doc->m_pLayers[0]);
    ASSERT_TRUE(doc->OnCmdMsg(kCmdImageRotate, 0));
    EXPECT_EQ(Seen(doc->m_pLayers[0]), before);
    EXPECT_EQ(doc->IsModified(), 0);
    EXPECT_FALSE(doc->CanEditUndo());
}

TEST_F(DocFrameCommands, CommandsAreAnnouncedToTheToolbarsBeforeTheyRun) {
    auto doc = Doc(1);
    doc->OnCmdMsg(kCmdRedisplay, 0);
    doc->OnCmdMsg(kCmdRotateLeft, 0);
    // An update request (code other than 0) is not a command on its way.
    doc->OnCmdMsg(kCmdSelectAll, 1);
    EXPECT_EQ(frame_.commands, (std::vector<UINT>{kCmdRedisplay, kCmdRotateLeft}));
    // Closing tells the layer box to follow whichever document is active now.
    doc->OnCloseDocument();
    EXPECT_EQ(frame_.layerRefreshes, 1);
}

// Select all in raster mode hands the main window the window selection tool; in vector
// mode the default selection restarts in the document and nothing is posted.
TEST_F(DocFrameCommands, RasterSelectAllPostsTheWindowSelectionTool) {
    auto doc = Doc(1);
    ASSERT_TRUE(doc->OnCmdMsg(kCmdSelectAll, 0));
    EXPECT_EQ(frame_.posted, std::vector<UINT>{kCmdSelectRect});
    EXPECT_EQ(doc->m_pLayers[0].HasSelection(), 1);
    frame_.posted.clear();
    doc->ClearSelection(FALSE);
    doc->m_nVectorMode = 1;
    ASSERT_TRUE(doc->OnCmdMsg(kCmdSelectAll, 0));
    EXPECT_TRUE(frame_.posted.empty());
}

TEST_F(DocFrameCommands, TheToolCursorShowsOnlyWhileAToolRuns) {
    auto doc = Doc(1);
    auto tool = std::make_unique<RunningTool>();
    RunningTool* running = tool.get();
    doc->SetCommandManager(std::move(tool));
    doc->SetCursorStd(kCursorCross);
    EXPECT_EQ(frame_.lastStandard, kCursorCross);
    EXPECT_EQ(doc->m_hCursor, &frame_.standard);
    // No tool runs: the view keeps its own cursor.
    EXPECT_FALSE(doc->ApplyToolCursor());
    EXPECT_EQ(frame_.cursorSets, 0);
    running->running = kCmdDefaultSelect;
    EXPECT_TRUE(doc->ApplyToolCursor());
    EXPECT_EQ(frame_.shown, &frame_.standard);
    // Already shown: not set again.
    EXPECT_TRUE(doc->ApplyToolCursor());
    EXPECT_EQ(frame_.cursorSets, 1);
    doc->SetCursorRes(3332);
    EXPECT_EQ(frame_.lastResource, 3332u);
    EXPECT_TRUE(doc->ApplyToolCursor());
    EXPECT_EQ(frame_.shown, &frame_.resource);
    // A cursor that does not load leaves none, and nothing is shown for it.
    doc->SetCursorRes(0);
    EXPECT_EQ(doc->m_hCursor, nullptr);
    EXPECT_FALSE(doc->ApplyToolCursor());

    // Headless, without a frame, nothing loads and nothing breaks.
    commandUi_.Ui().docFrame = nullptr;
    doc->SetCursorStd(kCursorArrow);
    EXPECT_EQ(doc->m_hCursor, nullptr);
    EXPECT_FALSE(doc->ApplyToolCursor());
}

TEST(PointMode, MenuKindsMapOntoTheStoredBitsAndInsertSteps) {
    CAppSettings settings = DefaultAppSettings();
    UINT& stored = settings.m_nPointKinds;
    // Each kind alone, as the menu sets it, and the stored bits it stands for; a foreign
    // stored bit above the five kinds survives.
    const struct {
        UINT id;
        UINT stored;
    } kinds[] = {{kCmdPointFree, 0x1},
                 {kCmdPointExisting, 0x2 | 0x8},
                 {kCmdPointIntersection, 0x4},
                 {kCmdPointOnElement, 0x10}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.id);
        stored = 0x40 | 0x1F;
        ASSERT_TRUE(RunPointModeCommand(settings, k.id));
        EXPECT_EQ(stored, 0x40u | k.stored);
        EXPECT_EQ(GetPointModeValue(settings), 1 << (k.id - kCmdPointFree));
        for (UINT other = kCmdPointFree; other <= kCmdPointModeStep; ++other)
            EXPECT_EQ(IsPointModeChecked(settings, other), other == k.id) << other;
    }
    // Insert: 4 gives 8, 2, 4, 8; 1 gives 2; several kinds (the stored default 15: free,
    // end, intersection, vertex) or none go to 2.
    const struct {
        UINT stored;
        std::vector<int> steps;
    } runs[] = {{0x4, {8, 2, 4, 8}}, {0x1, {2}}, {15, {2}}, {0, {2}}, {0x10, {2}}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.stored);
        stored = r.stored;
        for (int expect : r.steps) {
            ASSERT_TRUE(RunPointModeCommand(settings, kCmdPointModeStep));
            EXPECT_EQ(GetPointModeValue(settings), expect);
        }
    }
    // The step key never carries a check mark; other ids are not point-mode commands.
    EXPECT_FALSE(IsPointModeChecked(settings, kCmdPointModeStep));
    EXPECT_FALSE(RunPointModeCommand(settings, 33794));
    EXPECT_FALSE(RunPointModeCommand(settings, kCmdFramePointFree));
}

TEST_F(DocFrameCommands, TheMergedRasterGoesBesideTheTargetAndLeavesTheDocumentAlone) {
    auto doc = Doc(2, 64, 32, 200);
    CRasterLayer& l0 = doc->m_pLayers[0];
    l0.SelectWindow(CDPoint(0, 0), CDPoint(12, 32), FALSE);
    l0.UpdateSelectionFlag();
    const auto raster0 = Pixels(l0.m_hRaster), sel0 = Pixels(l0.m_hSelection);
    const auto raster1 = Pixels(doc->m_pLayers[1].m_hRaster);
    ASSERT_GT(Black(l0.m_hSelection), 0);
    ASSERT_TRUE(doc->WriteMergedRaster(Path("plan.dxf").c_str()));
    CRasterLayer back;
    ASSERT_EQ(back.LoadRaster(Path("plan.tif").c_str()), 1);
    // Both layers and the floating selection, in one page of the first layer's size.
    std::vector<unsigned char> merged = raster0;
    for (size_t i = 0; i < merged.size(); ++i) merged[i] |= sel0[i] | raster1[i];
    EXPECT_EQ(Pixels(back.m_hRaster), merged);
    EXPECT_EQ(Pixels(l0.m_hRaster), raster0);
    EXPECT_EQ(Pixels(l0.m_hSelection), sel0);
    EXPECT_EQ(Pixels(doc->m_pLayers[1].m_hRaster), raster1);
    EXPECT_EQ(doc->m_nLayerCount, 2);

    // A write-protected image is refused with the message and stays as it was.
    ASSERT_EQ(::chmod(Path("plan.tif").c_str(), 0444), 0);
    const auto size = std::filesystem::file_size(Path("plan.tif"));
    l0.SelectAll(1, 1);
    EXPECT_FALSE(doc->WriteMergedRaster(Path("plan.dxf").c_str()));
    ASSERT_FALSE(boxes_.calls.empty());
    EXPECT_EQ(boxes_.calls.back().id, kMsgWriteProtected);
    EXPECT_EQ(std::filesystem::file_size(Path("plan.tif")), size);
    ::chmod(Path("plan.tif").c_str(), 0644);
}
