// The text command on a document: the selected raster's strings become text elements at
// their place, in one undo step; cancelling, skipping and failing leave nothing; the
// trainable recogniser learns the user's corrections; the external engine's lines are
// placed after its review.
#include "document/dococr.h"
#include "platform/cmdids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/document.h"
#include "document/icrfilelist.h"
#include "elements/fonttable.h"
#include "elements/text.h"
#include "icr_render.h"
#include "ocr_fixture.h"
#include "raster/reditctx.h"
#include "recognition/icr/icr.h"
#include "recognition/ocrarea.h"
#include "recognition/ocrresult.h"
#include "settings/textfont.h"

namespace {

constexpr double kDpi = 200.0;
constexpr double kDpmm = kDpi / 25.4;
constexpr int kColor = 5;

CQvelDoc* g_doc = nullptr;
CQvelDoc* ActiveForTest() { return g_doc; }

std::vector<CVecText*> Texts(const CVecList& list) {
    std::vector<CVecText*> out;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->GetType() == kVecText)
            out.push_back(static_cast<CVecText*>(list.GetAt(i)));
    return out;
}

class DocOcr : public ocrtest::OcrTest {
protected:
    void SetUp() override {
        ocrtest::OcrTest::SetUp();
        m_docBound.emplace(m_doc);
        OcrUi().external = 0;
        m_commandUi.Ui().activeDocument = ActiveForTest;
        SetLayerWorkFolder(m_root.c_str());
        AppSettings().m_TextConvert.m_dMinSize = 8 / kDpmm;
        AppSettings().m_TextConvert.m_dMaxSize = 80 / kDpmm;
        // An empty pattern set, switched to training as the program does at start-up.
        ocrtest::WriteAll(m_root + "train.icr", "");
        ASSERT_TRUE(GetIcrFileList().Open((m_root + "train.icr").c_str()));
        GetIcrFileList().SetTraining(-1, 1);
        GetIcrFileList().RestoreTextAngles();
        ASSERT_EQ(icrtest::TrainCharacters("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 36);

        m_doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
        m_doc.m_nLayerCount = 1;
        m_doc.m_nActiveLayer = 0;
        m_doc.m_dDpiX = m_doc.m_dDpiY = kDpi;
        m_doc.UpdateDotsPerMm();
        CRasterLayer& layer = m_doc.m_pLayers[0];
        ASSERT_EQ(layer.CreateRaster(400, 120, kDpi, kDpi), 1);
        layer.m_nColor = kColor;
        g_doc = &m_doc;
    }
    void TearDown() override {
        g_doc = nullptr;
        m_docBound.reset();
        m_owner.reset();
        GetIcrFileList().Close(0);
        SetLayerWorkFolder(nullptr);
        ocrtest::OcrTest::TearDown();
    }

    // "AB 12" drawn into the layer (the "1" two character sizes right of the "B") and
    // selected; returns the ink box of the "A".
    icrtest::Box DrawAB12() {
        const int base = 80;
        const QImage a = icrtest::Glyph(400, 120, "A", 30, base);
        const QImage b = icrtest::Glyph(400, 120, "B", 50, base);
        const icrtest::Box one0 = icrtest::InkOf(icrtest::Glyph(400, 120, "1", 0, base));
        const int p1 = icrtest::InkOf(b).r + 2 * 27 - one0.l;
        const QImage one = icrtest::Glyph(400, 120, "1", p1, base);
        const QImage two = icrtest::Glyph(400, 120, "2", p1 + 20, base);
        rastImage raster = m_doc.m_pLayers[0].m_hRaster;
        for (const QImage& img : {a, b, one, two})
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.constScanLine(y)[x] < 128) SetPixelTPicture(raster, x, y, 1);
        CRasterLayer& layer = m_doc.m_pLayers[0];
        layer.m_bRasterBlank = 0;
        EXPECT_EQ(layer.SelectAll(0, TRUE), 1);
        layer.UpdateSelectionFlag();
        EXPECT_TRUE(layer.HasSelection());
        return icrtest::InkOf(a);
    }
    // Pixels black in the raster or in the selection.
    long Ink() {
        CRasterLayer& l = m_doc.m_pLayers[0];
        long n = 0;
        for (int y = 0; y < TPictureRows(l.m_hRaster); ++y)
            for (int x = 0; x < TPictureColumns(l.m_hRaster); ++x)
                n += PixelIsBlackTPicture(l.m_hRaster, x, y) ||
                     (l.m_hSelection && PixelIsBlackTPicture(l.m_hSelection, x, y));
        return n;
    }

    // What the document commands show: nothing unless a test installs it. Bound first:
    // the pattern-file list and the recognition hooks below go into it.
    CCommandUiScope m_commandUi;
    // Clean kit hooks, and a pattern-file list of the test's own as the application's,
    // its recogniser bound for what the test asks the recogniser itself.
    RastKitScope m_kit;
    CIcrFileListScope m_icrList;
    IcrEngineScope m_icrBound{m_icrList.List().Engine()};
    std::unique_ptr<CQvelDoc> m_owner = std::make_unique<CQvelDoc>();
    CQvelDoc& m_doc = *m_owner;
    // The document's engines, bound until it goes: the test reads the run state and the
    // adapter its commands worked on.
    std::optional<CDocEngineScope> m_docBound;
    COcrHooksScope m_hooks;
};

TEST_F(DocOcr, RecognisedStringBecomesATextElementAtItsPlaceInOneUndoStep) {
    const icrtest::Box a = DrawAB12();
    const long ink = Ink();
    ASSERT_GT(ink, 0);
    std::vector<COcrStringReview> shown;
    OcrUi().stringReview = [&](COcrStringReview& r) {
        shown.push_back(r);
        return kOcrReviewAccept;
    };
    ASSERT_TRUE(m_doc.UpdateEditCommand(kCmdVectorizeText, nullptr));
    ASSERT_TRUE(m_doc.OnDocumentCommand(kCmdVectorizeText, 0));

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].index, 1);
    EXPECT_EQ(shown[0].count, 1);
    EXPECT_EQ(std::string(shown[0].text.c_str()), "AB 12");
    EXPECT_LT(shown[0].font.lfHeight, 0);
    const std::vector<CVecText*> texts = Texts(m_doc.m_elements);
    ASSERT_EQ(texts.size(), 1u);
    const CVecText& t = *texts[0];
    EXPECT_EQ(std::string(t.m_strText.c_str()), "AB 12");
    EXPECT_EQ(t.m_nColor, kColor);
    EXPECT_EQ(t.m_nLayer, 0);
    EXPECT_NEAR(t.m_ptDir.x, 1.0, 1e-9);
    EXPECT_NEAR(t.m_ptDir.y, 0.0, 1e-9);
    EXPECT_GT(t.m_dHeight, 0.0);
    EXPECT_GT(t.m_dWidth, 0.0);
    // The foot of the "A", moved back by h/11 and down by h/6 to the block's corner.
    const double h = t.m_dHeight;
    EXPECT_NEAR(t.m_ptPos.x, a.l / kDpmm - h / 11, 1.0 / kDpmm);
    EXPECT_NEAR(t.m_ptPos.y, a.b / kDpmm + h / 6, 1.0 / kDpmm);
    // The delete setting erased the recognised raster.
    EXPECT_EQ(Ink(), 0);
    EXPECT_EQ(OcrRunState().stop, 0);
    EXPECT_EQ(OcrRunState().target, nullptr);
    EXPECT_EQ(m_doc.m_pLayers[0].m_bBusy, 0u);

    // One step takes back the element and the erasure; redo brings both again.
    ASSERT_TRUE(m_doc.m_undo.Undo());
    EXPECT_TRUE(Texts(m_doc.m_elements).empty());
    EXPECT_EQ(Ink(), ink);
    ASSERT_TRUE(m_doc.m_undo.Redo());
    EXPECT_EQ(Texts(m_doc.m_elements).size(), 1u);
    EXPECT_EQ(Ink(), 0);
}

// The fixed character size the review switches on is the run's: the element takes its
// height, and it holds for the runs after, which show it switched on.
TEST_F(DocOcr, TheFixedSizeSwitchedInTheReviewSizesTheTextAndHoldsForTheNextRun) {
    DrawAB12();
    std::vector<COcrFixedCharSize> shown;
    OcrUi().stringReview = [&](COcrStringReview& r) {
        shown.push_back(r.fixedSize);
        r.fixedSize = COcrFixedCharSize{1, 4.0};
        return kOcrReviewAccept;
    };
    ASSERT_TRUE(m_doc.OnDocumentCommand(kCmdVectorizeText, 0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].on, 0);
    const std::vector<CVecText*> texts = Texts(m_doc.m_elements);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0]->m_dHeight, 4.0, 1e-9);
    EXPECT_EQ(AppSettings().m_OcrFixedCharSize.on, 1);
    EXPECT_EQ(AppSettings().m_OcrFixedCharSize.mm, 4.0);
    ASSERT_TRUE(m_doc.m_undo.Undo());
    ASSERT_EQ(m_doc.m_pLayers[0].SelectAll(0, TRUE), 1);
    ASSERT_TRUE(m_doc.OnDocumentCommand(kCmdVectorizeText, 0));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].on, 1);
    EXPECT_EQ(shown[1].mm, 4.0);
}

TEST_F(DocOcr, StoppingSkippingOrRecognisingNothingLeavesTheDrawingAsItWas) {
    struct Case {
        const char* name;
        int answer;
        bool stopped;
    };
    const Case cases[] = {
        {"stop", kOcrReviewStop, true},
        {"skip every string", kOcrReviewSkip, true},
    };
    DrawAB12();
    const long ink = Ink();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int answer = c.answer;
        OcrUi().stringReview = [answer](COcrStringReview&) { return answer; };
        m_doc.OnVectorizeText();
        EXPECT_TRUE(Texts(m_doc.m_elements).empty());
        EXPECT_EQ(Ink(), ink);
        EXPECT_EQ(OcrRunState().stop, c.stopped ? 1 : 0);
        m_doc.m_pLayers[0].SelectAll(0, TRUE);
        m_doc.m_pLayers[0].UpdateSelectionFlag();
    }

    // A character cancelled in its confirmation: nothing reaches the strings, the
    // step is taken back and the layer deselected.
    OcrUi().stringReview = nullptr;
    OcrUi().confirmChar = [](COcrCharConfirm&) { return 0; };
    m_doc.OnVectorizeText();
    EXPECT_TRUE(Texts(m_doc.m_elements).empty());
    EXPECT_EQ(Ink(), ink);
    EXPECT_EQ(OcrRunState().stop, 0);
    EXPECT_FALSE(m_doc.m_pLayers[0].HasSelection());
}

TEST_F(DocOcr, CharactersAreConfirmedWithTheirPictureAndCorrectionsAreLearnt) {
    DrawAB12();
    std::vector<std::string> asked;
    bool pictured = true;
    OcrUi().confirmChar = [&](COcrCharConfirm& c) {
        asked.emplace_back(c.character.c_str());
        int own = 0;
        for (std::uint8_t v : c.picture) own += v == 2;
        pictured = pictured && c.picture.size() == 200u * 200u && own > 0 && c.mode == 2;
        return 1;
    };
    // The user corrects the "2" to "3".
    OcrUi().stringReview = [](COcrStringReview& r) {
        r.text = CString("AB 13");
        return kOcrReviewAccept;
    };
    m_doc.OnVectorizeText();
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "B", "1", "2"}));
    EXPECT_TRUE(pictured);
    ASSERT_EQ(Texts(m_doc.m_elements).size(), 1u);
    EXPECT_EQ(std::string(Texts(m_doc.m_elements)[0]->m_strText.c_str()), "AB 13");

    // The training set now reads the same glyph as the corrected character.
    ASSERT_TRUE(m_doc.m_undo.Undo());
    OcrUi().stringReview = nullptr;
    asked.clear();
    m_doc.m_pLayers[0].SelectAll(0, TRUE);
    m_doc.m_pLayers[0].UpdateSelectionFlag();
    m_doc.OnVectorizeText();
    const std::vector<CVecText*> texts = Texts(m_doc.m_elements);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::string(texts[0]->m_strText.c_str()), "AB 13");
}

// With an empty pattern file nothing matches: every character stands as "?", and no
// character that nobody read, or that was left without a code, goes into the set.
TEST_F(DocOcr, AnEmptyPatternSetLearnsNothingUnconfirmed) {
    struct Case {
        const char* name;
        bool window;  // a confirmation window that accepts the character as it stands
    };
    for (const Case& c : {Case{"no confirmation window", false}, Case{"accepted as empty", true}}) {
        SCOPED_TRACE(c.name);
        GetIcrFileList().Close(0);
        const std::string empty = m_root + "empty.icr";
        ocrtest::WriteAll(empty, "");
        ASSERT_TRUE(GetIcrFileList().Open(empty.c_str()));
        GetIcrFileList().SetTraining(-1, 1);
        ASSERT_NE(icrTrainingSet(), nullptr);
        ASSERT_TRUE(icrTrainingSet()->patterns.empty());
        if (c.window)
            OcrUi().confirmChar = [](COcrCharConfirm& cc) {
                cc.character = CString("");
                return 1;
            };
        else
            OcrUi().confirmChar = nullptr;
        DrawAB12();
        for (int run = 0; run < 2; ++run) {
            m_doc.OnVectorizeText();
            const std::vector<CVecText*> texts = Texts(m_doc.m_elements);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(std::string(texts[0]->m_strText.c_str()), "?? ??");
            EXPECT_TRUE(icrTrainingSet()->patterns.empty());
            ASSERT_TRUE(m_doc.m_undo.Undo());
            m_doc.m_pLayers[0].SelectAll(0, TRUE);
            m_doc.m_pLayers[0].UpdateSelectionFlag();
        }
        // Saving the set leaves the file as empty as it was.
        GetIcrFileList().Close(-1);
        EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    }
}

TEST_F(DocOcr, TrainingAStringShowsItsPatternsForRenaming) {
    std::vector<std::string> shown;
    OcrUi().confirmChar = [&](COcrCharConfirm& c) {
        shown.emplace_back(c.character.c_str());
        int own = 0;
        for (std::uint8_t v : c.picture) own += v == 2;
        EXPECT_GT(own, 0);
        EXPECT_EQ(c.mode, 0);
        c.character = CString("Q");
        return 1;
    };
    const double angles[] = {0.0};
    EXPECT_EQ(OcrTrainString(CString("A"), 1, angles), 1);
    EXPECT_EQ(shown, std::vector<std::string>{"A"});

    OcrUi().confirmChar = nullptr;
    DrawAB12();
    m_doc.OnVectorizeText();
    const std::vector<CVecText*> texts = Texts(m_doc.m_elements);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::string(texts[0]->m_strText.c_str()), "QB 12");
}

TEST_F(DocOcr, TheExternalEngineLinesArePlacedAfterItsReview) {
    OcrUi().external = 1;
    DrawAB12();
    const long ink = Ink();
    double bounds[4] = {};
    ASSERT_TRUE(m_doc.m_pLayers[0].GetSelectionBounds(bounds));
    const RECT area = OcrSelectionArea(bounds, 400, 120, false);
    m_fake->results.push_back(OcrFakeLines({"AB"}, 4, 6, 10, 20));
    int reviewed = 0;
    OcrUi().resultReview = [&](COcrEngine& e) {
        ++reviewed;
        return e.GetResult().GetLineCount() == 1;
    };
    m_doc.OnVectorizeText();
    EXPECT_EQ(reviewed, 1);
    const std::vector<CVecText*> texts = Texts(m_doc.m_elements);
    ASSERT_EQ(texts.size(), 1u);
    const CVecText& t = *texts[0];
    EXPECT_NE(std::string(t.m_strText.c_str()).find("B"), std::string::npos);
    // The left-bottom corner of the first character box, back in layer pixels.
    EXPECT_NEAR(t.m_ptPos.x, (area.left + 4) / kDpmm, 1.0 / kDpmm);
    EXPECT_NEAR(t.m_ptPos.y, (area.top + 26) / kDpmm, 1.0 / kDpmm);
    EXPECT_NEAR(t.m_dHeight, 20 / kDpmm, 1e-6);
    EXPECT_EQ(t.m_nColor, kColor);
    ASSERT_TRUE(m_doc.m_undo.Undo());
    EXPECT_TRUE(Texts(m_doc.m_elements).empty());
    EXPECT_EQ(Ink(), ink);

    // Declined in the review: nothing placed, the run counts as cancelled.
    m_fake->results.push_back(OcrFakeLines({"AB"}, 4, 6, 10, 20));
    OcrUi().resultReview = [](COcrEngine&) { return false; };
    m_doc.OnVectorizeText();
    EXPECT_TRUE(Texts(m_doc.m_elements).empty());
    EXPECT_EQ(OcrRunState().stop, 1);
    EXPECT_EQ(Ink(), ink);
}

// Each line the engine finds becomes its own element on its own foot, at the height most of
// its characters share, wherever it lies in the area: a leading dash gives it neither its
// foot nor its height. With 削除 on the recognised raster stays selected for deleting.
TEST_F(DocOcr, EachEngineLineIsPlacedOnItsOwnFootAtItsHeight) {
    OcrUi().external = 1;
    AppSettings().m_TextConvert.m_bDelete = 1;
    struct Char {
        char code;
        int l, t, r, b;  // layer pixels
    };
    const std::vector<std::vector<Char>> lines = {
        {{'-', 40, 28, 50, 32}, {'B', 52, 20, 70, 40}, {'C', 72, 20, 90, 40}},
        {{'1', 200, 66, 216, 90}, {'2', 220, 66, 236, 90}},
    };
    CRasterLayer& layer = m_doc.m_pLayers[0];
    for (const auto& line : lines)
        for (const Char& c : line) FillRectangleTPicture(layer.m_hRaster, c.l, c.t, c.r - 1, c.b - 1, 1);
    FillRectangleTPicture(layer.m_hRaster, 10, 104, 389, 105, 1);  // a table rule under them
    layer.m_bRasterBlank = 0;
    ASSERT_EQ(layer.SelectAll(0, TRUE), 1);
    const long ink = Ink();
    double bounds[4] = {};
    ASSERT_TRUE(layer.GetSelectionBounds(bounds));
    const RECT area = OcrSelectionArea(bounds, 400, 120, false);
    // The engine reports the boxes in the work image, the area's window.
    std::vector<OcrEngineRecord> block;
    for (const auto& line : lines) {
        for (const Char& c : line)
            block.push_back(MakeOcrRecord(static_cast<std::uint16_t>(c.code), c.l - area.left,
                                          c.t - area.top, c.r - area.left, c.b - area.top));
        block.push_back(MakeOcrRecord(kOcrCodeLineBreak, 0, 0, 0, 0));
    }
    block.push_back(MakeOcrRecord(kOcrCodeEnd, 0, 0, 0, 0));
    m_fake->results.push_back(block);
    OcrUi().resultReview = [](COcrEngine&) { return true; };
    m_doc.OnVectorizeText();

    const std::vector<CVecText*> texts = Texts(m_doc.m_elements);
    ASSERT_EQ(texts.size(), 2u);
    struct Want {
        const char* text;
        double x, foot, height;
    };
    const Want want[] = {{"-BC", 40, 40, 20}, {"12", 200, 90, 24}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(want[i].text);
        const CVecText& t = *texts[static_cast<std::size_t>(i)];
        EXPECT_EQ(std::string(t.m_strText.c_str()), want[i].text);
        EXPECT_NEAR(t.m_ptPos.x, want[i].x / kDpmm, 0.5 / kDpmm);
        EXPECT_NEAR(t.m_ptPos.y, want[i].foot / kDpmm, 0.5 / kDpmm);
        EXPECT_NEAR(t.m_dHeight, want[i].height / kDpmm, 1e-6);
        EXPECT_NEAR(t.m_ptDir.x, 1.0, 1e-9);
    }
    layer.UpdateSelectionFlag();
    ASSERT_TRUE(layer.HasSelection());
    for (const auto& line : lines)
        for (const Char& c : line)
            EXPECT_TRUE(PixelIsBlackTPicture(layer.m_hSelection, (c.l + c.r) / 2, (c.t + c.b) / 2))
                << c.code;
    EXPECT_EQ(Ink(), ink);
    // One undo takes the texts back and the whole area as it was.
    ASSERT_TRUE(m_doc.m_undo.Undo());
    EXPECT_TRUE(Texts(m_doc.m_elements).empty());
    EXPECT_EQ(Ink(), ink);
}

// Recognised texts start from the program's text font, never from a font of zeros.
TEST_F(DocOcr, RecognisedTextsTakeTheProgramTextFont) {
    AppSettings().m_TextLogFont = DefaultTextLogFont();
    AppSettings().m_TextLogFont.lfWeight = 700;
    auto face = [](const CVecText& t) {
        return std::string(g_FontTable.GetAt(t.m_nFont).lfFaceName);
    };
    const std::string gothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
    DrawAB12();
    OcrUi().stringReview = [](COcrStringReview&) { return kOcrReviewAccept; };
    ASSERT_TRUE(m_doc.OnDocumentCommand(kCmdVectorizeText, 0));
    std::vector<CVecText*> texts = Texts(m_doc.m_elements);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(face(*texts[0]), gothic);
    EXPECT_EQ(g_FontTable.GetAt(texts[0]->m_nFont).lfWeight, 700);
    EXPECT_EQ(g_FontTable.GetAt(texts[0]->m_nFont).lfOutPrecision, 7);
    ASSERT_TRUE(m_doc.m_undo.Undo());

    OcrUi().external = 1;
    m_fake->results.push_back(OcrFakeLines({"AB"}, 4, 6, 10, 20));
    OcrUi().resultReview = [](COcrEngine&) { return true; };
    m_doc.OnVectorizeText();
    texts = Texts(m_doc.m_elements);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(face(*texts[0]), gothic);
    EXPECT_EQ(g_FontTable.GetAt(texts[0]->m_nFont).lfWeight, 700);
    AppSettings().m_TextLogFont = DefaultTextLogFont();
}

// What a run keeps after it ends (the resolution, the stop flag, the engine's result) is
// the document's own: another document binds a recogniser of its own, and the first finds
// its run as it left it when it is bound again.
TEST_F(DocOcr, EachDocumentKeepsWhatItsOwnRunLeft) {
    OcrUi().external = 1;
    DrawAB12();
    m_fake->results.push_back(OcrFakeLines({"AB"}, 4, 6, 10, 20));
    OcrUi().resultReview = [](COcrEngine&) { return false; };
    ASSERT_TRUE(m_doc.OnDocumentCommand(kCmdVectorizeText, 0));
    ASSERT_EQ(OcrRunState().stop, 1);
    ASSERT_EQ(GetOcrEngine().GetResult().GetLineCount(), 1);
    const std::string read = GetOcrEngine().GetResult().GetLineText(0, nullptr);
    GetOcrEngine().SetSkewAngle(12.0);
    {
        CQvelDoc other;
        const CDocEngineScope bound(other);
        EXPECT_NE(&GetOcrEngine(), &m_doc.Engines().recognition.Adapter());
        EXPECT_EQ(OcrRunState().stop, 0);
        EXPECT_EQ(GetOcrEngine().GetResult().GetLineCount(), 0);
        EXPECT_EQ(GetOcrEngine().GetSkewAngle(), 0.0);
        GetOcrEngine().SetSkewAngle(-5.0);
    }
    EXPECT_EQ(OcrRunState().stop, 1);
    EXPECT_EQ(GetOcrEngine().GetSkewAngle(), 12.0);
    ASSERT_EQ(GetOcrEngine().GetResult().GetLineCount(), 1);
    EXPECT_EQ(GetOcrEngine().GetResult().GetLineText(0, nullptr), read);
}

}  // namespace
