// The text-recognition tool driven as a user drives it: the rectangle of the base line and
// the height point, its turned outline cut out of the bounds, the run through the
// recognition engine (a scripted one here) in one undo step.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "dialogs/ocrimagedlg.h"
#include "dialogs/ocrimageexdlg.h"
#include "document/dibdc.h"
#include "document/docengines.h"
#include "document/dococr.h"
#include "document/rasterlayer.h"
#include "elements/text.h"
#include "geometry/geometry.h"
#include "rastkit/rastkit.h"
#include "recognition/ocrengine.h"
#include "recogsession.h"
#include "settings/settings.h"
#include "support/fakebackend.h"
#include "tools/recognition/charrecog.h"

namespace toolharness {
namespace {

bool Near(const CDPoint& a, const CDPoint& b) { return std::hypot(a.x - b.x, a.y - b.y) < 1e-9; }

TEST(CharRecogGeometry, TheHeightPointFallsSquareOnTheTextSideOfTheBaseLine) {
    struct Case {
        const char* name;
        CDPoint p1, p2, p3, want;
    };
    // Document y points down: "above as seen" is smaller y.
    const Case cases[] = {
        {"left to right, above", {0, 10}, {20, 10}, {25, 4}, {20, 4}},
        {"left to right, below gives no height", {0, 10}, {20, 10}, {25, 16}, {20, 10}},
        {"right to left, below", {20, 10}, {0, 10}, {-3, 16}, {0, 16}},
        {"upwards as seen, to the left", {10, 20}, {10, 0}, {2, -5}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CDPoint got = VCKOpCharRecog::ProjectHeightPoint(c.p1, c.p2, c.p3);
        EXPECT_TRUE(Near(got, c.want)) << got.x << ", " << got.y;
    }
}

TEST(CharRecogGeometry, OnlyATurnedRectangleHasCornersToCut) {
    CDPoint tri[4][6];
    int counts[4] = {};
    // Turned by 30 degrees: four triangles, each the corner, two vertices, the corner.
    const double c = std::cos(kPi / 6), sn = std::sin(kPi / 6);
    const CDPoint turned[4] = {
        {0, 0}, {20 * c, -20 * sn}, {20 * c - 5 * sn, -20 * sn - 5 * c}, {-5 * sn, -5 * c}};
    double b[4] = {1e9, 1e9, -1e9, -1e9};
    for (const CDPoint& p : turned) {
        b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y);
        b[2] = std::max(b[2], p.x), b[3] = std::max(b[3], p.y);
    }
    ASSERT_EQ(VCKOpCharRecog::CornerTriangles(turned, b, tri, counts), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(counts[i], 4);
        EXPECT_TRUE(Near(tri[i][0], tri[i][3]));
    }
    // Outlines whose sides lie on the bounds: nothing is cut, and nothing of the caller's
    // rows is written, however often the outline meets the first corner (a vertical base
    // line with no height meets it six times).
    struct Flat {
        const char* name;
        CDPoint pts[4];
        double b[4];
    };
    const Flat flat[] = {
        {"upright", {{10, 20}, {10, 0}, {2, 0}, {2, 20}}, {2, 0, 10, 20}},
        {"vertical base line, no height", {{10, 20}, {10, 0}, {10, 0}, {10, 20}}, {10, 0, 10, 20}},
        {"horizontal base line, no height", {{0, 5}, {20, 5}, {20, 5}, {0, 5}}, {0, 5, 20, 5}},
    };
    for (const Flat& f : flat) {
        SCOPED_TRACE(f.name);
        for (auto& row : tri)
            for (CDPoint& p : row) p = CDPoint(-777, -777);
        EXPECT_EQ(VCKOpCharRecog::CornerTriangles(f.pts, f.b, tri, counts), 0);
        for (auto& row : tri)
            for (CDPoint& p : row) EXPECT_TRUE(Near(p, CDPoint(-777, -777)));
    }
}

class CharRecogTool : public RecogSession {
protected:
    void SetUp() override {
        RecogSession::SetUp();
        OcrUi().external = 1;
    }
    void PixelPoint(double x, double y) {
        VCKOperate* t = mgr->GetCurrentOperation();
        ASSERT_NE(t, nullptr);
        CDPoint p;
        doc.PixelToMm(CDPoint(x, y), &p);
        t->OnPoint(EventAt(p));
        t->Refresh(TRUE);
        Pump();
    }
    std::vector<CVecText*> Texts() {
        std::vector<CVecText*> out;
        for (int i = 0; i < doc.m_elements.GetCount(); ++i)
            if (doc.m_elements.GetAt(i)->GetType() == kVecText)
                out.push_back(static_cast<CVecText*>(doc.m_elements.GetAt(i)));
        return out;
    }
};

TEST_F(CharRecogTool,
       ARecognisedAreaIsReviewedBecomesTextLeftSelectedForDeletingAndUndoTakesItBack) {
    // A bar of "text" 40 pixels high on the base line y = 300, and ink elsewhere.
    rastGCRec pen{1, 40};
    G_LINE band{200, 280, 500, 280};
    ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &band), 1);
    G_LINE other{200, 600, 500, 600};
    ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &other), 1);
    layer->m_bRasterBlank = 0;
    const long ink = Ink();
    // Characters over the whole work image: all of the bar is recognised raster.
    fake->results.push_back(OcrFakeLines({"AB"}, 0, 0, 400, 400));
    // The engine's line is shown over the picture of the area and corrected there.
    std::string read;
    long pictureInk = -1;
    dialogs.ExpectModel("文字認識イメージ", [&](CDialogModel& m) {
        auto& d = static_cast<CDlgOcrImageEx&>(m);
        read = d.m_strText.c_str();
        std::vector<BYTE> bits;
        std::unique_ptr<CDC> dc = win.DcOn(bits);
        d.PaintField(kFieldOcrRaster, dc.get(), RECT{0, 0, 200, 100}, 4.0);
        pictureInk = 0;
        for (BYTE b : bits) pictureInk += b != 0xFF;
        d.m_strText = CString("AC");
        EXPECT_TRUE(d.OnChanged(kFieldOcrUpdateText));
    });

    doc.OnCmdMsg(kCmdCharRecog, 0);
    Pump();
    ASSERT_NE(dynamic_cast<VCKOpCharRecog*>(mgr->GetMainOperation()), nullptr);
    EXPECT_EQ(mgr->GetMainCursorId(), kCursorCharRecog);
    EXPECT_EQ(shell.status, "文字選択1点目を指定してください。");
    PixelPoint(180, 305);
    EXPECT_EQ(shell.status, "文字選択2点目を指定してください。");
    PixelPoint(180, 305);  // on the first point: stays
    EXPECT_EQ(shell.status, "文字選択2点目を指定してください。");
    PixelPoint(520, 305);
    EXPECT_EQ(shell.status, "文字認識範囲を指定してください。");
    // The right button goes back a step, a new second point forward again.
    RightClick(10, 10);
    EXPECT_EQ(shell.status, "文字選択2点目を指定してください。");
    PixelPoint(520, 305);
    PixelPoint(400, 250);

    EXPECT_EQ(shell.status, "文字選択1点目を指定してください。");
    EXPECT_NEAR(GetOcrEngine().GetSkewAngle(), 0.0, 1e-9);
    EXPECT_EQ(read, "AB");
    EXPECT_GT(pictureInk, 0);
    const std::vector<CVecText*> texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::string(texts[0]->m_strText.c_str()), "AC");
    // The recognised bar stays selected for the user to delete; the other ink is not in it.
    layer->UpdateSelectionFlag();
    ASSERT_TRUE(layer->HasSelection());
    EXPECT_TRUE(PixelIsBlackTPicture(layer->m_hSelection, 350, 280));
    EXPECT_FALSE(PixelIsBlackTPicture(layer->m_hSelection, 350, 600));
    EXPECT_EQ(Ink(), ink);
    EXPECT_EQ(doc.m_undo.GetRecord()->GetKind(), 9);

    ASSERT_TRUE(doc.m_undo.Undo());
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Ink(), ink);
}

TEST_F(CharRecogTool, ABaseLineDrawnRightToLeftReadsUpsideDownAndNothingFoundLeavesNoStep) {
    rastGCRec pen{1, 40};
    G_LINE band{200, 330, 500, 330};
    ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &band), 1);
    layer->m_bRasterBlank = 0;
    const long ink = Ink();
    doc.m_undo.Reset();
    // The engine finds nothing.
    doc.OnCmdMsg(kCmdCharRecog, 0);
    Pump();
    PixelPoint(520, 305);
    PixelPoint(180, 305);
    PixelPoint(300, 360);
    EXPECT_NEAR(GetOcrEngine().GetSkewAngle(), 180.0, 1e-9);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Ink(), ink);
    EXPECT_EQ(doc.m_undo.GetRecord(), nullptr);
    layer->UpdateSelectionFlag();
    EXPECT_FALSE(layer->HasSelection());
}

// A vertical base line with the height point on the wrong side: a rectangle of no height,
// whose outline lies on its bounds; the run goes through with nothing cut and nothing found.
TEST_F(CharRecogTool, AVerticalBaseLineWithNoHeightRunsWithoutCutting) {
    rastGCRec pen{1, 20};
    G_LINE band{300, 200, 300, 500};
    ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &band), 1);
    layer->m_bRasterBlank = 0;
    const long ink = Ink();
    doc.m_undo.Reset();
    for (const bool engine : {true, false}) {
        SCOPED_TRACE(engine ? "engine" : "kit");
        OcrUi().external = engine ? 1 : 0;
        doc.OnCmdMsg(kCmdCharRecog, 0);
        Pump();
        PixelPoint(300, 520);
        PixelPoint(300, 180);
        PixelPoint(400, 350);  // right of an upward base line: no height
        EXPECT_EQ(shell.status, "文字選択1点目を指定してください。");
        EXPECT_TRUE(Texts().empty());
        EXPECT_EQ(Ink(), ink);
        EXPECT_EQ(doc.m_undo.GetRecord(), nullptr);
        layer->UpdateSelectionFlag();
        EXPECT_FALSE(layer->HasSelection());
    }
}

// What a user does between the clicks: undo the last run, select all and deselect while the
// tool waits for its height point. The run that follows still recognises its own area and
// is one undo step.
TEST_F(CharRecogTool, UndoSelectAllAndDeselectWhileTheToolWaitsLeaveTheNextRunWhole) {
    rastGCRec pen{1, 40};
    G_LINE band{200, 280, 500, 280};
    ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &band), 1);
    layer->m_bRasterBlank = 0;
    const long ink = Ink();
    OcrUi().resultReview = [](COcrEngine&) { return true; };
    fake->results.push_back(OcrFakeLines({"AB"}, 4, 6, 10, 20));
    fake->results.push_back(OcrFakeLines({"CD"}, 4, 6, 10, 20));
    doc.OnCmdMsg(kCmdCharRecog, 0);
    Pump();
    PixelPoint(180, 305);
    PixelPoint(520, 305);
    PixelPoint(400, 250);
    ASSERT_EQ(Texts().size(), 1u);

    PixelPoint(180, 305);
    PixelPoint(520, 305);
    doc.OnCmdMsg(kCmdUndo, 0);
    Pump();
    EXPECT_TRUE(Texts().empty());
    doc.OnCmdMsg(kCmdSelectAll, 0);
    Pump();
    doc.OnCmdMsg(kCmdDeselectAll, 0);
    Pump();
    EXPECT_EQ(Ink(), ink);
    PixelPoint(400, 250);
    const std::vector<CVecText*> texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::string(texts[0]->m_strText.c_str()), "CD");
    EXPECT_EQ(Ink(), ink);
    ASSERT_TRUE(doc.m_undo.Undo());
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Ink(), ink);
}

// The trainable recogniser's road: all strings of the run at once in 文字認識イメージ over
// the picture of the area, one corrected through 認識文字変更; the strings become text
// elements along the base line, the recognised raster is erased, and one undo brings it
// all back. Cancel there takes the whole run back.
class CharRecogKit : public CharRecogTool {
protected:
    void SetUp() override {
        CharRecogTool::SetUp();
        OcrUi().external = 0;
        // Two lines of four blocks of 30 x 30 pixels, a character's size; the lower one
        // stands on y = 300.
        for (int line = 0; line < 2; ++line)
            for (int i = 0; i < 4; ++i)
                for (int y = 230 + 40 * line; y < 260 + 40 * line; ++y)
                    PutSpanTPicture(layer->m_hRaster, y, 200 + 45 * i, 229 + 45 * i, 1);
        layer->m_bRasterBlank = 0;
        ink = Ink();
        doc.m_undo.Reset();
        win.dirty = true;
        Pump();
    }
    void Frame() {
        doc.OnCmdMsg(kCmdCharRecog, 0);
        Pump();
        // The base line runs a few pixels under the characters' feet: a character the
        // rectangle's outline cuts is not text.
        PixelPoint(190, 306);
        PixelPoint(400, 306);
        PixelPoint(300, 215);
    }
    long ink = 0;
};

TEST_F(CharRecogKit, AllStringsAreReviewedAtOnceAndACorrectedOneBecomesItsText) {
    int count = 0, pictureInk = 0;
    std::string counter, shown;
    bool inside = true;
    dialogs.ExpectModel("文字認識イメージ", [&](CDialogModel& m) {
        auto& d = static_cast<CDlgOcrImage&>(m);
        count = d.Count();
        counter = d.m_strCounter.c_str();
        const COcrPicture& pic = d.Picture();
        for (COLORREF c : pic.pixels) pictureInk += c != RGB(255, 255, 255);
        for (int i = 0; i < d.Count(); ++i) {
            const POINT p = d.Position(i);
            inside = inside && p.x >= 0 && p.y >= 0 && p.x < pic.width && p.y < pic.height;
        }
        d.m_nChar = 1;
        d.OnChanged(kFieldOcrImageChars);
        shown = d.Text(1).c_str();
        d.OnChanged(kFieldOcrImageEdit);
    });
    dialogs.ExpectModel("認識文字変更", [](CDialogModel& m) {
        static_cast<CDlgOcrCharEdit&>(m).m_strText = CString("TEXT");
    });
    Frame();
    EXPECT_EQ(OcrRunState().toolReview, nullptr);  // the review went with its run
    EXPECT_EQ(count, 2);
    EXPECT_EQ(counter, "1/2");
    EXPECT_GT(pictureInk, 0);
    EXPECT_TRUE(inside);
    EXPECT_EQ(shown, "????");
    std::vector<CVecText*> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    std::sort(texts.begin(), texts.end(),
              [](const CVecText* a, const CVecText* b) { return a->m_ptPos.y < b->m_ptPos.y; });
    EXPECT_EQ(std::string(texts[0]->m_strText.c_str()), "????");
    EXPECT_EQ(std::string(texts[1]->m_strText.c_str()), "TEXT");
    EXPECT_NEAR(texts[1]->m_ptDir.x, 1.0, 1e-9);
    // The lower string's element stands where its blocks stood.
    CDPoint foot;
    doc.PixelToMm(CDPoint(200, 300), &foot);
    EXPECT_NEAR(texts[1]->m_ptPos.x, foot.x, 1.0);
    EXPECT_NEAR(texts[1]->m_ptPos.y, foot.y, 1.5);
    EXPECT_LT(Ink(), ink);
    layer->UpdateSelectionFlag();
    EXPECT_FALSE(layer->HasSelection());
    EXPECT_EQ(doc.Engines().display.captured, nullptr);
    ASSERT_TRUE(doc.m_undo.Undo());
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Ink(), ink);
}

// The review frames each string round its ink as the picture shows it, from the first
// character's to the last one's, not round the string as the display font draws it.
TEST_F(CharRecogKit, TheReviewFramesEachStringFromItsFirstToItsLastCharactersInk) {
    std::vector<std::array<double, 4>> frames, inks;
    dialogs.ExpectModel("文字認識イメージ", [&](CDialogModel& m) {
        auto& d = static_cast<CDlgOcrImage&>(m);
        const COcrPicture& pic = d.Picture();
        // The picture's ink, band by band of rows: one band a line.
        std::vector<int> rowInk(static_cast<std::size_t>(pic.height), 0);
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x)
                rowInk[static_cast<std::size_t>(y)] +=
                    pic.pixels[static_cast<std::size_t>(y * pic.width + x)] != RGB(255, 255, 255);
        for (int y = 0; y < pic.height; ++y) {
            if (!rowInk[static_cast<std::size_t>(y)] ||
                (y > 0 && rowInk[static_cast<std::size_t>(y - 1)]))
                continue;
            std::array<double, 4> box{1e9, double(y), -1e9, double(y)};
            for (int v = y; v < pic.height && rowInk[static_cast<std::size_t>(v)]; ++v) {
                box[3] = v + 1;
                for (int x = 0; x < pic.width; ++x)
                    if (pic.pixels[static_cast<std::size_t>(v * pic.width + x)] !=
                        RGB(255, 255, 255)) {
                        box[0] = std::min(box[0], double(x));
                        box[2] = std::max(box[2], double(x + 1));
                    }
            }
            inks.push_back(box);
        }
        for (int i = 0; i < d.Count(); ++i) {
            d.m_nChar = i;
            double box[4] = {};
            const bool framed =
                MeasureOnScreenDC([&](CDibSectionDC& dc) { return d.FrameBox(&dc, box); });
            ASSERT_TRUE(framed);
            frames.push_back({box[0], box[1], box[2], box[3]});
        }
    });
    Frame();
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(inks.size(), 2u);
    std::sort(frames.begin(), frames.end(), [](auto& a, auto& b) { return a[1] < b[1]; });
    for (std::size_t i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(frames[i][static_cast<std::size_t>(k)],
                        inks[i][static_cast<std::size_t>(k)], 1.5)
                << "string " << i << " edge " << k;
}

TEST_F(CharRecogKit, EachCharacterIsConfirmedWithItsAngleLockedBeforeTheReview) {
    int asked = 0, lockedMode = 0;
    OcrUi().confirmChar = [&](COcrCharConfirm& c) {
        ++asked;
        lockedMode = c.mode;
        c.character = CString("A");
        return 1;
    };
    std::vector<std::string> shown;
    dialogs.ExpectModel("文字認識イメージ", [&](CDialogModel& m) {
        auto& d = static_cast<CDlgOcrImage&>(m);
        for (int i = 0; i < d.Count(); ++i) shown.push_back(d.Text(i).c_str());
    });
    Frame();
    EXPECT_EQ(asked, 8);
    EXPECT_EQ(lockedMode, 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"AAAA", "AAAA"}));
    EXPECT_EQ(Texts().size(), 2u);
}

// Every run ends with nothing selected, whatever 削除 says, except the external engine's
// with 削除 on: that one leaves the raster it recognised selected for the user to delete.
TEST_F(CharRecogKit, OnlyTheEngineWithDeleteOnLeavesTheRecognisedRasterSelected) {
    struct Case {
        bool engine;
        int del;
        bool selected;
        bool erased;
    };
    const Case cases[] = {
        {false, 1, false, true},
        {false, 0, false, false},
        {true, 1, true, false},
        {true, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.engine ? "engine" : "kit") << ", 削除 " << c.del);
        OcrUi().external = c.engine ? 1 : 0;
        Settings().m_TextConvert.m_bDelete = c.del;
        if (c.engine) fake->results.push_back(OcrFakeLines({"AB"}, 0, 0, 400, 400));
        dialogs.ExpectModel("文字認識イメージ", [](CDialogModel&) {});
        Frame();
        EXPECT_FALSE(Texts().empty());
        EXPECT_EQ(Ink() < ink, c.erased);
        layer->UpdateSelectionFlag();
        EXPECT_EQ(layer->HasSelection() != 0, c.selected);
        ASSERT_TRUE(doc.m_undo.Undo());
        layer->DeselectAll();
        ASSERT_TRUE(Texts().empty());
        ASSERT_EQ(Ink(), ink);
    }
}

TEST_F(CharRecogKit, CancelInTheReviewTakesTheRunBack) {
    dialogs.ExpectModel("文字認識イメージ", [](CDialogModel&) {}, IDCANCEL);
    Frame();
    EXPECT_EQ(OcrRunState().stop, 1);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Ink(), ink);
    layer->UpdateSelectionFlag();
    EXPECT_FALSE(layer->HasSelection());
    EXPECT_EQ(shell.status, "文字選択1点目を指定してください。");
}

}  // namespace
}  // namespace toolharness
