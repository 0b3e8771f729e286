// The text tool on a generated raster: the frame the user draws gives the new text its
// position, direction and height; the dialog gives its string, size and font; "置換"
// erases the raster inside the frame in the same undo step, which undo brings back pixel
// for pixel. 文字の編集 changes a selected text where it stands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dialogs/fontdlg.h"
#include "dialogs/textedit.h"
#include "elements/fonttable.h"
#include "elements/text.h"
#include "harness.h"
#include "platform/cp932.h"
#include "rastkit/rastkit.h"
#include "settings/textfont.h"
#include "tools/dimensions/texttool.h"

namespace toolharness {
namespace {

const std::string kGothic = "ＭＳ ゴシック";

class TextTool : public ToolSession {
protected:
    VCKOpText* Tool() { return dynamic_cast<VCKOpText*>(mgr->GetCurrentOperation()); }
    // The frame by three clicks, the dialog played by `edit` and closed with `answer`.
    void PlaceText(POINT a, POINT b, POINT h, std::function<void(CDlgTextReplace&)> edit,
                   int answer) {
        dialogs.ExpectModel(
            "文字入力と置換",
            [edit](CDialogModel& m) { edit(dynamic_cast<CDlgTextReplace&>(m)); }, answer);
        MoveClick(a.x, a.y);
        MoveClick(b.x, b.y);
        MoveClick(h.x, h.y);
    }
    // What the user types into the dialog's text box (UTF-8, lines apart by LF).
    static void TypeText(CDlgTextReplace& d, const std::string& utf8) {
        d.OnTextEdited(kTextDlgText, utf8);
    }
    CVecText* LastText() {
        const int n = doc.m_elements.GetCount();
        if (n == 0) return nullptr;
        CVecElement* e = doc.m_elements.GetAt(n - 1);
        return e && e->GetType() == kVecText ? static_cast<CVecText*>(e) : nullptr;
    }
    static std::string Face(const CVecText* t) {
        return vq::ToUtf8(g_FontTable.GetAt(t->m_nFont).lfFaceName);
    }
};

TEST_F(TextTool, PlacedTextTakesStringHeightDirectionFontAndPosition) {
    doc.OnCmdMsg(kCmdText, 0);
    ASSERT_NE(Tool(), nullptr);
    EXPECT_STREQ(Tool()->GetPrompt(), "開始位置を指定");
    int previews = 0;
    PlaceText({100, 150}, {300, 150}, {300, 110},
              [&](CDlgTextReplace& d) {
                  EXPECT_EQ(StepName(), "Dialog");
                  TypeText(d, "図面名称");
                  // The tool follows the dialog while it is open.
                  EXPECT_EQ(vq::ToUtf8(Tool()->TextPreview().m_strText.str()), "図面名称");
                  ++previews;
              },
              kTextDlgPlace);
    EXPECT_EQ(previews, 1);
    CVecText* t = LastText();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(vq::ToUtf8(t->m_strText.str()), "図面名称");
    const CDPoint a = DocAt(100, 150), b = DocAt(300, 150), h = DocAt(300, 110);
    EXPECT_DOUBLE_EQ(t->m_ptPos.x, a.x);
    EXPECT_DOUBLE_EQ(t->m_ptPos.y, a.y);
    EXPECT_NEAR(t->m_ptDir.x, 1.0, 1e-12);
    EXPECT_NEAR(t->m_ptDir.y, 0.0, 1e-12);
    // One short line: the frame's 40 pixels give the height unless the text is wider than
    // the frame.
    const double frameHeight = std::fabs(h.y - b.y);
    EXPECT_GT(t->m_dHeight, 0.0);
    EXPECT_LE(t->m_dHeight, frameHeight + 1e-6);
    EXPECT_GT(t->m_dWidth, 0.0);
    EXPECT_LE(t->m_dWidth, std::fabs(b.x - a.x) * 1.05);
    EXPECT_EQ(Face(t), kGothic);
    EXPECT_EQ(t->m_nReserved, 0);
    EXPECT_EQ(doc.m_undo.GetRecord()->GetKind(), 25);
    EXPECT_EQ(StepName(), "Start");
}

TEST_F(TextTool, FrameDirectionGivesTheEscapement) {
    struct Case {
        POINT end;
        LONG escapement;
        POINT height;
    };
    // Baselines from (200, 150): right, up, left and down on the screen; each height point
    // lies on the side the normal points to.
    const Case cases[] = {
        {{300, 150}, 0, {300, 100}},
        {{200, 50}, 900, {150, 50}},
        {{100, 150}, 1800, {100, 200}},
        {{200, 250}, 2700, {250, 250}},
    };
    doc.OnCmdMsg(kCmdText, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escapement);
        PlaceText({200, 150}, c.end, c.height,
                  [&](CDlgTextReplace& d) {
                      EXPECT_EQ(Settings().m_TextLogFont.lfEscapement, c.escapement);
                      TypeText(d, "AB");
                  },
                  kTextDlgPlace);
        CVecText* t = LastText();
        ASSERT_NE(t, nullptr);
        const CDPoint a = DocAt(200, 150), e = DocAt(c.end.x, c.end.y);
        const double len = std::hypot(e.x - a.x, e.y - a.y);
        EXPECT_NEAR(t->m_ptDir.x, (e.x - a.x) / len, 1e-12);
        EXPECT_NEAR(t->m_ptDir.y, (e.y - a.y) / len, 1e-12);
    }
    EXPECT_EQ(doc.m_elements.GetCount(), 4);
}

TEST_F(TextTool, VerticalFaceAndFixedSizeFromTheDialog) {
    dialogs.chooseFont = [](LOGFONT* lf) {
        // The size list is hidden: the frame or the fixed size gives the height.
        EXPECT_FALSE(CDlgFont::SizeShown());
        const CString face = vq::FromUtf8("@" + kGothic);
        std::memset(lf->lfFaceName, 0, sizeof lf->lfFaceName);
        std::memcpy(lf->lfFaceName, face.c_str(), face.GetLength());
        lf->lfWeight = 700;
        return true;
    };
    doc.OnCmdMsg(kCmdText, 0);
    // A vertical text runs down the page: the baseline from top to bottom.
    PlaceText({200, 60}, {200, 260}, {250, 260},
              [&](CDlgTextReplace& d) {
                  TypeText(d, "縦書き");
                  d.m_bFixed = 1;
                  d.OnChanged(kTextDlgFixed);
                  d.m_dSize = 5.0;
                  d.OnTextEdited(kTextDlgSize, "5");
                  d.OnChanged(kTextDlgFont);
              },
              kTextDlgPlace);
    CVecText* t = LastText();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Face(t), "@" + kGothic);
    EXPECT_EQ(g_FontTable.GetAt(t->m_nFont).lfWeight, 700);
    EXPECT_DOUBLE_EQ(t->m_dHeight, 5.0);
    EXPECT_NEAR(t->m_ptDir.y, 1.0, 1e-12);
    EXPECT_EQ(Settings().m_bFixedTextSize, 1);
    EXPECT_DOUBLE_EQ(Settings().m_dFixedTextHeight, 5.0);
    // 5 mm takes fewer pixels here than the frame's 50.
    EXPECT_EQ(t->m_nReserved, 0);
}

TEST_F(TextTool, ManyLinesShareTheFrameAndLongTextsShrink) {
    doc.OnCmdMsg(kCmdText, 0);
    PlaceText({100, 150}, {300, 150}, {300, 90},
              [&](CDlgTextReplace& d) { TypeText(d, "A\nB\nC"); }, kTextDlgPlace);
    CVecText* three = LastText();
    ASSERT_NE(three, nullptr);
    // Stored with F0 C5 between the lines; each line a third of the frame's 60 pixels.
    EXPECT_EQ(three->m_strText.str(), "A\xF0\xC5" "B\xF0\xC5" "C");
    EXPECT_EQ(three->GetLineCount(), 3);
    EXPECT_EQ(view->LengthToDevice(three->m_dHeight), 20);

    PlaceText({100, 150}, {140, 150}, {140, 90},
              [&](CDlgTextReplace& d) { TypeText(d, "ABCDEFGHIJKLMNOP"); }, kTextDlgPlace);
    CVecText* longer = LastText();
    ASSERT_NE(longer, nullptr);
    EXPECT_LT(view->LengthToDevice(longer->m_dHeight), 60);
    EXPECT_LE(view->LengthToDevice(longer->m_dWidth), 41);
}

TEST_F(TextTool, TypedHeightAndStepsBack) {
    doc.OnCmdMsg(kCmdText, 0);
    MoveClick(100, 150);
    MoveClick(300, 150);
    ASSERT_EQ(StepName(), "Height");
    // A right click goes back to the baseline's end with the cursor on it.
    win.warps.clear();
    RightClick(250, 100);
    EXPECT_EQ(StepName(), "End");
    ASSERT_FALSE(win.warps.empty());
    POINT end{};
    view->DocToClient(Tool()->FramePoint(1), &end);
    EXPECT_EQ(win.warps.back().x, end.x + 1000);
    EXPECT_EQ(win.warps.back().y, end.y + 2000);
    MoveClick(300, 150);
    Type("0");
    EXPECT_EQ(StepName(), "Height");
    const CDPoint b = Tool()->FramePoint(1);
    dialogs.ExpectModel("文字入力と置換", [&](CDialogModel&) {
        // 5 above the baseline's end, at right angles.
        EXPECT_DOUBLE_EQ(Tool()->FramePoint(2).x, b.x);
        EXPECT_DOUBLE_EQ(Tool()->FramePoint(2).y, b.y - 5.0);
    }, IDCANCEL);
    Type("5");
    // Cancelled: nothing added, no undo step.
    EXPECT_EQ(doc.m_elements.GetCount(), 0);
    EXPECT_FALSE(doc.CanEditUndo());
    EXPECT_EQ(StepName(), "Start");
}

TEST_F(TextTool, ProjectionStaysOnTheNormalSide) {
    const CDPoint a(10, 0), b(0, 0);
    // Above a rightward baseline (y grows downwards) the height point projects onto the
    // perpendicular; below it falls back onto the baseline's end.
    const CDPoint above = ProjectOnNormalRay(a, b, CDPoint(13, -4));
    EXPECT_DOUBLE_EQ(above.x, 10);
    EXPECT_DOUBLE_EQ(above.y, -4);
    const CDPoint below = ProjectOnNormalRay(a, b, CDPoint(13, 4));
    EXPECT_DOUBLE_EQ(below.x, 10);
    EXPECT_DOUBLE_EQ(below.y, 0);
}

class TextReplace : public TextTool {
protected:
    void SetUp() override {
        TextTool::SetUp();
        layer = doc.ActiveLayer();
        ASSERT_NE(layer, nullptr);
        // Scanned lettering: a bar of rows 80..120 over columns 100..300.
        rastGCRec pen{1, 41};
        const G_LINE stroke{100, 100, 300, 100};
        ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &stroke), 1);
        layer->m_bRasterBlank = 0;
        win.dirty = true;
        Pump();
    }
    std::vector<int> Pixels() {
        std::vector<int> bits;
        for (int y = 60; y <= 140; ++y)
            for (int x = 80; x <= 320; ++x)
                bits.push_back(PixelIsBlackTPicture(layer->m_hRaster, x, y) != 0);
        return bits;
    }
    static int Black(const std::vector<int>& bits) {
        int n = 0;
        for (int b : bits) n += b;
        return n;
    }
    CRasterLayer* layer = nullptr;
};

TEST_F(TextReplace, ReplaceErasesTheRasterInTheFrameAndUndoBringsItBack) {
    const std::vector<int> before = Pixels();
    ASSERT_GT(Black(before), 4000);
    doc.OnCmdMsg(kCmdText, 0);
    // A frame over the left half of the bar.
    PlaceText(AtPixel(90, 125), AtPixel(200, 125), AtPixel(200, 70),
              [&](CDlgTextReplace& d) { TypeText(d, "ABC"); }, kTextDlgReplace);
    ASSERT_NE(LastText(), nullptr);
    EXPECT_EQ(doc.m_undo.GetRecord()->GetKind(), 28);
    const std::vector<int> after = Pixels();
    int leftBlack = 0, rightBlack = 0;
    for (int y = 85; y <= 115; ++y) {
        leftBlack += PixelIsBlackTPicture(layer->m_hRaster, 150, y) != 0;
        rightBlack += PixelIsBlackTPicture(layer->m_hRaster, 260, y) != 0;
    }
    EXPECT_EQ(leftBlack, 0);
    EXPECT_EQ(rightBlack, 31);
    EXPECT_LT(Black(after), Black(before));

    doc.OnEditUndo();
    EXPECT_EQ(doc.m_elements.GetCount(), 0);
    EXPECT_EQ(Pixels(), before);
    doc.OnEditRedo();
    EXPECT_EQ(doc.m_elements.GetCount(), 1);
    EXPECT_EQ(Pixels(), after);
}

TEST_F(TextReplace, ReplaceOverBlankRasterPlacesLikeInput) {
    const std::vector<int> before = Pixels();
    doc.OnCmdMsg(kCmdText, 0);
    PlaceText(AtPixel(10, 250), AtPixel(80, 250), AtPixel(80, 200),
              [&](CDlgTextReplace& d) { TypeText(d, "XY"); }, IDOK);
    ASSERT_NE(LastText(), nullptr);
    EXPECT_EQ(doc.m_undo.GetRecord()->GetKind(), 25);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(TextTool, EditTextInTheViewChangesStringAndFontInOneUndoStep) {
    auto* t = new CVecText;
    t->m_ptPos = CDPoint(20, 60);
    t->m_ptDir = CDPoint(1, 0);
    t->m_dHeight = 5.0;
    t->m_strText = vq::FromUtf8("旧名称");
    t->m_nFont = g_FontTable.AddFont(Settings().m_TextLogFont);
    ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(t)), 0);
    const int index = doc.m_elements.GetCount() - 1;
    ASSERT_TRUE(doc.m_elements.Select(index, &doc.m_selInfo));
    BOOL enabled = FALSE, checked = FALSE;
    ASSERT_TRUE(view->OnUpdateCommand(kCmdEditText, &enabled, &checked));
    ASSERT_TRUE(enabled);
    const double width = t->m_dWidth;
    dialogs.ExpectModel("文字編集", [&](CDialogModel& m) {
        auto& d = dynamic_cast<CDlgTextEdit&>(m);
        EXPECT_EQ(vq::ToUtf8(d.m_strText.str()), "旧名称");
        EXPECT_TRUE(m.Field(kTextDlgText)->enabled);
        d.OnTextEdited(kTextDlgText, "新しい名称\n第二行");
    });
    view->OnCommand(kCmdEditText);
    EXPECT_EQ(vq::ToUtf8(TextFromInternal(t->m_strText).str()), "新しい名称\r\n第二行");
    EXPECT_NE(t->m_strText.str().find("\xF0\xC5"), std::string::npos);
    EXPECT_NE(t->m_dWidth, width);
    EXPECT_EQ(doc.m_undo.GetRecord()->GetKind(), 33);
    doc.OnEditUndo();
    auto* back = static_cast<CVecText*>(doc.m_elements.GetAt(index));
    EXPECT_EQ(vq::ToUtf8(back->m_strText.str()), "旧名称");
}

}  // namespace
}  // namespace toolharness
