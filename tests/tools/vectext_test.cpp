// The text command ベクタ化－文字列 (kCmdVectorizeText) as a user runs it, with the program's own
// windows over a scripted dialog service: every character the trainable recogniser asks
// about in 文字単位認識, each string in 認識文字列, the recognition engine's lines in
// 文字認識イメージ; what is learnt reaches the pattern file, and with 削除 on the engine's
// recognised raster is left selected for the user to delete.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialogs/ocrchardlg.h"
#include "dialogs/ocrimageexdlg.h"
#include "dialogs/ocrstringdlg.h"
#include "document/dococr.h"
#include "document/icrfilelist.h"
#include "document/rasterlayer.h"
#include "elements/text.h"
#include "rastkit/rastkit.h"
#include "recognition/icr/icr.h"
#include "recognition/ocrengine.h"
#include "recogsession.h"
#include "settings/settings.h"
#include "support/fakebackend.h"

namespace toolharness {
namespace {

class VectorizeText : public RecogSession {
protected:
    void SetUp() override {
        RecogSession::SetUp();
        InstallOcrWindows();
        // An empty pattern file, trained into as the program does.
        patterns = (work.path / "train.icr").string();
        std::FILE* f = std::fopen(patterns.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ASSERT_TRUE(GetIcrFileList().Open(patterns.c_str()));
        GetIcrFileList().SetTraining(-1, 1);
        GetIcrFileList().RestoreTextAngles();
    }
    void TearDown() override {
        GetIcrFileList().Close(0);
        RecogSession::TearDown();
    }
    // Three glyphs of a character's size standing on y = 300: a block, a ring and a cross.
    void DrawGlyphs() {
        for (int y = 270; y < 300; ++y) {
            PutSpanTPicture(layer->m_hRaster, y, 200, 229, 1);
            const bool edge = y < 275 || y >= 295;
            PutSpanTPicture(layer->m_hRaster, y, 245, edge ? 274 : 249, 1);
            if (!edge) PutSpanTPicture(layer->m_hRaster, y, 270, 274, 1);
            const bool middle = y >= 282 && y < 288;
            PutSpanTPicture(layer->m_hRaster, y, middle ? 290 : 302, middle ? 319 : 307, 1);
        }
        layer->m_bRasterBlank = 0;
    }
    void SelectAll() {
        ASSERT_EQ(layer->SelectAll(0, TRUE), 1);
        layer->UpdateSelectionFlag();
        ASSERT_TRUE(layer->HasSelection());
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (int i = 0; i < doc.m_elements.GetCount(); ++i)
            if (doc.m_elements.GetAt(i)->GetType() == kVecText)
                out.emplace_back(static_cast<CVecText*>(doc.m_elements.GetAt(i))->m_strText.c_str());
        return out;
    }
    // 文字単位認識 answered: the character shown is checked (unless null), then replaced
    // by `typed` (nothing typed keeps it) and the dialog ended with `answer`.
    void Confirm(const char* shown, const std::string& typed, int answer = IDOK) {
        const std::string want = shown ? shown : "";
        const bool check = shown != nullptr;
        dialogs.ExpectModel(
            "文字単位認識",
            [=](CDialogModel& m) {
                auto& d = static_cast<CDlgOcrChar&>(m);
                if (check) {
                    EXPECT_EQ(std::string(d.m_strChar.c_str()), want);
                }
                // The angle is the recogniser's, not the user's to change.
                EXPECT_FALSE(d.Field(kFieldOcrAngle)->enabled);
                if (!typed.empty()) d.m_strChar = CString(typed.c_str());
            },
            answer);
    }
    // 認識文字列 answered with OK after the string shown is checked and corrected; it
    // shows the picture of the recognised area.
    void ReviewString(const std::string& shown, const std::string& corrected) {
        dialogs.ExpectModel("認識文字列", [this, shown, corrected](CDialogModel& m) {
            auto& d = static_cast<CDlgOcrString&>(m);
            EXPECT_EQ(std::string(d.m_strText.c_str()), shown);
            std::vector<BYTE> bits;
            std::unique_ptr<CDC> dc = win.DcOn(bits);
            d.PaintField(kFieldOcrPicture, dc.get(), RECT{0, 0, 200, 50}, 4.0);
            long pictureInk = 0;
            for (BYTE b : bits) pictureInk += b != 0xFF;
            EXPECT_GT(pictureInk, 0);
            d.m_strText = CString(corrected.c_str());
        });
    }
    // The codes of a set's patterns, each once.
    static std::set<std::string> Codes(const IcrPatternSet& set) {
        std::set<std::string> out;
        for (const IcrPattern& p : set.patterns) out.emplace(p.id, strnlen(p.id, sizeof p.id));
        return out;
    }

    std::string patterns;
    // What the test asks the recogniser itself reaches the sets of its list.
    IcrEngineScope icrSets{icrList.List().Engine()};
};

TEST_F(VectorizeText, EachCharacterIsConfirmedAcceptedCorrectedOrIgnoredAndWhatIsLearntIsSaved) {
    OcrUi().external = 0;
    DrawGlyphs();
    const long ink = Ink();
    SelectAll();
    // The empty pattern file knows no character: the user names the block and the ring
    // (each learnt at once, so the ring may be read as the block) and ignores the cross,
    // which then stands in no string.
    Confirm("", "A");
    Confirm(nullptr, "B");
    Confirm(nullptr, "", kFieldOcrIgnore);
    ReviewString("AB", "AB");
    doc.OnCmdMsg(kCmdVectorizeText, 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"AB"});
    EXPECT_EQ(Codes(*icrTrainingSet()), (std::set<std::string>{"A", "B"}));
    ASSERT_TRUE(doc.m_undo.Undo());
    EXPECT_EQ(Ink(), ink);

    // Read again, the learnt characters are shown as recognised and accepted as they
    // stand (and learnt once more); the string corrected in 認識文字列 renames the
    // newest pattern of the ring.
    SelectAll();
    Confirm("A", "");
    Confirm("B", "");
    Confirm(nullptr, "", kFieldOcrIgnore);
    ReviewString("AB", "AC");
    doc.OnCmdMsg(kCmdVectorizeText, 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"AC"});
    ASSERT_FALSE(icrTrainingSet()->patterns.empty());
    EXPECT_STREQ(icrTrainingSet()->patterns.front().id, "C");

    // The ring now reads as corrected. Cancelling a character cancels the run: nothing is
    // placed and the raster is back.
    ASSERT_TRUE(doc.m_undo.Undo());
    SelectAll();
    Confirm("A", "");
    Confirm("C", "", IDCANCEL);
    doc.OnCmdMsg(kCmdVectorizeText, 0);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Ink(), ink);

    // The program's end saves the set: the file holds what was learnt.
    GetIcrFileList().Close(-1);
    IcrPatternSet saved;
    ASSERT_EQ(icrLoadPatternFile(patterns.c_str(), 1, &saved), 0);
    EXPECT_EQ(Codes(saved), (std::set<std::string>{"A", "B", "C"}));
}

// The command asks about every character, however sure the recogniser is; the review
// run (the tool's) takes one at or above the confidence setting without asking when the
// confidence check is on.
TEST_F(VectorizeText, TheConfidenceCheckAcceptsSureCharactersOnlyInTheReviewRun) {
    struct Case {
        const char* name;
        bool review;
        int check;
        int confidence;
        bool asked;
    };
    const Case cases[] = {
        {"command, 95 %", false, 1, 95, true},
        {"review, 95 %", true, 1, 95, false},
        {"review, exactly 90 %", true, 1, 90, false},
        {"review, 89 %", true, 1, 89, true},
        {"review, check off", true, 0, 95, true},
    };
    const OcrGlyphDrawFunc draw = [](int, int, OcrGlyphRunFunc run) { run(90, 110, 100); };
    Settings().m_TextConvert.m_nConfidence = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().m_TextConvert.m_bConfidenceCheck = c.check;
        if (c.asked) Confirm("K", "");
        char code[8] = {'K'};
        double height = 30, angle = 0;
        int changed = -1;
        const int r = c.review ? OcrVerifyCharCallbackEx(1, code, 8, &height, &angle,
                                                         c.confidence, draw, draw, &changed)
                               : OcrVerifyCharCallback(1, code, 8, &height, &angle, c.confidence,
                                                       draw, draw, &changed);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(std::string(code), "K");
        // Accepted characters are learnt: a sure one as read, an asked one as confirmed.
        EXPECT_EQ(changed, 1);
        EXPECT_TRUE(dialogs.script.empty());
    }
}

TEST_F(VectorizeText, TheEnginesRasterStaysSelectedWithDeleteOnForTheUserToDelete) {
    OcrUi().external = 1;
    rastGCRec pen{1, 40};
    G_LINE band{200, 280, 500, 280};
    ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &band), 1);
    G_LINE other{200, 600, 500, 600};
    ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &other), 1);
    layer->m_bRasterBlank = 0;
    const long ink = Ink();
    struct Case {
        const char* name;
        bool all;  // everything selected, else a window round the first band
    };
    for (const Case c : {Case{"a window", false}, Case{"everything", true}}) {
        SCOPED_TRACE(c.name);
        if (c.all)
            SelectAll();
        else
            ASSERT_EQ(layer->SelectWindow(CDPoint(150, 240), CDPoint(550, 320), FALSE), 1);
        layer->UpdateSelectionFlag();
        fake->results.push_back(OcrFakeLines({"AB"}, 4, 6, 10, 20));
        std::string shown;
        dialogs.ExpectModel("文字認識イメージ", [&](CDialogModel& m) {
            shown = static_cast<CDlgOcrImageEx&>(m).m_strText.c_str();
        });
        doc.OnCmdMsg(kCmdVectorizeText, 0);
        EXPECT_EQ(shown, "AB");
        EXPECT_EQ(Texts(), std::vector<std::string>{"AB"});
        ASSERT_TRUE(layer->HasSelection());
        EXPECT_TRUE(PixelIsBlackTPicture(layer->m_hSelection, 350, 280));
        EXPECT_EQ(PixelIsBlackTPicture(layer->m_hSelection, 350, 600) != 0, c.all);
        EXPECT_EQ(Ink(), ink);

        // Delete takes the recognised raster away and leaves the rest; one undo brings it
        // back.
        doc.OnCmdMsg(kCmdDelete, 0);
        EXPECT_FALSE(PixelIsBlackTPicture(layer->m_hRaster, 350, 280));
        EXPECT_EQ(PixelIsBlackTPicture(layer->m_hRaster, 350, 600) == 0, c.all);
        EXPECT_LT(Ink(), ink);
        EXPECT_EQ(Texts(), std::vector<std::string>{"AB"});
        ASSERT_TRUE(doc.m_undo.Undo());
        EXPECT_EQ(Ink(), ink);
        EXPECT_EQ(Texts(), std::vector<std::string>{"AB"});
        doc.m_elements.RemoveAll();
        layer->DeselectAll();
        layer->UpdateSelectionFlag();
    }

    // With 削除 off the layer ends deselected.
    Settings().m_TextConvert.m_bDelete = 0;
    ASSERT_EQ(layer->SelectWindow(CDPoint(150, 560), CDPoint(550, 640), FALSE), 1);
    layer->UpdateSelectionFlag();
    fake->results.push_back(OcrFakeLines({"CD"}, 4, 6, 10, 20));
    dialogs.ExpectModel("文字認識イメージ", nullptr);
    doc.OnCmdMsg(kCmdVectorizeText, 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"CD"});
    layer->UpdateSelectionFlag();
    EXPECT_FALSE(layer->HasSelection());
    EXPECT_EQ(Ink(), ink);
}

}  // namespace
}  // namespace toolharness
