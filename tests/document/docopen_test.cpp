// Open and save by extension: raster files, multi-page TIFF read whole or by page and
// written with layers kept or into a chosen page, the file holds, Save and Save As with
// the extension table, the close prompt and the modified state.
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "docfile_fixture.h"
#include "platform/cfile.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "support/answerdialogs.h"
#include "support/childrun.h"

namespace {

using dftest::DocFileTest;
using dftest::LayerShape;

class OpenSaveTest : public DocFileTest {
protected:
    // Handed to documents by pointer through SetDialogs. As a fixture member it outlives the
    // documents that the test bodies create; a test sets the callbacks it needs.
    CAnswerDialogs answers_;
};

TEST_F(OpenSaveTest, RasterSavesReloadAndSetTheModifiedState) {
    struct Case {
        const char* name;
        bool elements;
        int state;       // after the save
        bool pathBound;  // the document takes the saved path
    };
    // The image formats do not keep the elements, so a document with a line ends as kDocRasterOnly
    // rather than kDocSaved; .rvx holds both. The .bmp save writes a copy: the document keeps
    // old.rvx and takes no hold on the new file.
    const Case cases[] = {{"a.tif", false, kDocSaved, true},
                          {"b.TIFF", true, kDocRasterOnly, true},
                          {"c.bmp", false, kDocSaved, false},
                          {"d.pcx", true, kDocRasterOnly, true},
                          {"e.rvx", true, kDocSaved, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        CQvelDoc doc;
        Build(doc, {{96, 64, {{4, 4, 20, 30}, {80, 60, 95, 63}}}});
        doc.SetPathName(Path("old.rvx").c_str(), FALSE);
        if (c.elements) AddLine(doc, 30, 1, 30, 10, 0);  // drawn off the boxes
        doc.SetModifiedFlag(kDocModified);
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
        EXPECT_EQ(doc.IsModified(), c.state);
        EXPECT_EQ(doc.GetPathName(), (c.pathBound ? path : Path("old.rvx")).c_str());
        // The saving document holds its file; another would open it write-protected.
        EXPECT_EQ(IsFileHeldElsewhere(path.c_str()), c.pathBound ? TRUE : FALSE);
        // Given up before the reopening, since this document's hold would otherwise make the file
        // look in use.
        doc.UnlockFiles();

        CQvelDoc back;
        ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
        ASSERT_EQ(back.m_nLayerCount, 1);
        double w = 0, h = 0;
        back.m_pLayers[0].GetSize(&w, &h);
        EXPECT_EQ(w, 96);
        EXPECT_EQ(h, 64);
        EXPECT_TRUE(PixelIsBlackTPicture(back.m_pLayers[0].m_hRaster, 4, 30));
        EXPECT_TRUE(PixelIsBlackTPicture(back.m_pLayers[0].m_hRaster, 95, 63));
        EXPECT_FALSE(PixelIsBlackTPicture(back.m_pLayers[0].m_hRaster, 50, 40));
        if (std::string(c.name) != "e.rvx") {
            EXPECT_STREQ(back.m_pLayers[0].GetName(), "LAYER1");
        }
    }
    EXPECT_EQ(Ids(), std::vector<UINT>{});
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(OpenSaveTest, OpenedRasterGivesPaperAndOrientation) {
    struct Case {
        int w, h;
        double dpi;
        int paper, orientation;
        CPaperSize size;
    };
    // 2339 pixels at 200 dpi are 2339 / 200 * 25.4 = 297.05 mm and 1654 are 210.06 mm, so the
    // match with A4 has to allow for rounding. The square gives 127 mm a side and falls to the
    // custom paper. For the portrait scan the size stays 297 by 210 and the orientation alone
    // changes.
    const Case cases[] = {{2339, 1654, 200, 1, 1, {297, 210}},  // landscape A4
                          {1654, 2339, 200, 1, 0, {297, 210}},  // portrait: sides exchanged
                          {1000, 1000, 200, kPaperCustom, 1, {127, 127}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        CQvelDoc doc;
        Build(doc, {{c.w, c.h, {{0, 0, 3, 3}}}});
        doc.m_dDpiX = doc.m_dDpiY = c.dpi;
        ASSERT_EQ(rastSetImageDPI(doc.m_pLayers[0].m_hRaster, c.dpi, c.dpi), 1);
        const std::string path =
            Path(("scan" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".tif").c_str());
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
        CQvelDoc back;
        ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
        EXPECT_EQ(back.m_dDpiX, c.dpi);
        EXPECT_EQ(back.m_nPaper, c.paper);
        EXPECT_EQ(back.m_nOrientation, c.orientation);
        EXPECT_EQ(back.m_sizePaper, c.size);
        EXPECT_EQ(back.m_bSurveyFlip, 1);  // survey reset after a file without survey settings
    }
}

TEST_F(OpenSaveTest, UnreadableRasterFailsTheOpenWithoutBindingThePath) {
    const std::string path = Path("junk.tif");
    dftest::WriteBytes(path, std::vector<char>(300, 'z'));
    CQvelDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
    EXPECT_EQ(Ids(), std::vector<UINT>{kMsgCannotReadRaster});
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    EXPECT_FALSE(IsFileHeldElsewhere(path.c_str()));
    // The user's file is untouched.
    EXPECT_EQ(dftest::ReadBytes(path), std::vector<char>(300, 'z'));
}

TEST_F(OpenSaveTest, MultiPageTiffIsReadWholeOrByAChosenPage) {
    const std::string path = Path("three.tif");
    dftest::WriteTiffPages(
        path, {{40, 30, {{0, 0, 39, 29}}}, {20, 10, {{0, 0, 19, 9}}}, {40, 30, {{5, 5, 5, 5}}}});
    ASSERT_TRUE(IsMultiPageTiff(path.c_str()));

    {  // quietly, during a conversion: every page a layer, centred on the largest
        CQvelDoc doc;
        {
            // In this mode the question about reading all pages is not put; the inner braces end
            // the mode right after the open.
            const CNewDocModeScope quiet(1);
            ASSERT_TRUE(doc.OnOpenDocument(path.c_str())) << ::testing::PrintToString(Ids());
        }
        EXPECT_TRUE(boxes_.calls.empty());
        ASSERT_EQ(doc.m_nLayerCount, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(doc.m_pLayers[i].m_nColor, 2 * i);
            double w = 0, h = 0;
            doc.m_pLayers[i].GetSize(&w, &h);
            EXPECT_EQ(w, 40);
            EXPECT_EQ(h, 30);
        }
        EXPECT_EQ(ltest::Black(doc.m_pLayers[1].m_hRaster), 200);
        // Centring puts the 20 by 10 page at ((40 - 20) / 2, (30 - 10) / 2) = (10, 10); its 200
        // pixels show that nothing was scaled or cut off.
        EXPECT_TRUE(PixelIsBlackTPicture(doc.m_pLayers[1].m_hRaster, 10, 10));
        EXPECT_FALSE(PixelIsBlackTPicture(doc.m_pLayers[1].m_hRaster, 9, 9));
        EXPECT_STREQ(doc.m_pLayers[2].GetName(), "LAYER3");
    }
    {  // No to reading all: the chooser's page
        int askedPages = 0;
        // Page numbers of the chooser start at 0, so 1 is the second page, the one with 200 black
        // pixels.
        answers_.openPage = [&](const char*, int pages) {
            askedPages = pages;
            return 1;
        };
        boxes_.answers = {IDNO};
        CQvelDoc doc;
        doc.SetDialogs(&answers_);
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
        EXPECT_EQ(Ids(), std::vector<UINT>{kMsgReadAllPagesPrompt});
        EXPECT_EQ(askedPages, 3);
        ASSERT_EQ(doc.m_nLayerCount, 1);
        EXPECT_EQ(ltest::Black(doc.m_pLayers[0].m_hRaster), 200);
    }
    {  // no page chosen: no document
        // Takes the place of the callback above, whose reference to askedPages ended with that
        // block. -1 stands for a cancelled choice: the open returns FALSE, yet
        // m_bOpenFailureReported stays 0.
        answers_.openPage = [](const char*, int) { return -1; };
        boxes_.answers = {IDNO};
        CQvelDoc doc;
        doc.SetDialogs(&answers_);
        EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
        EXPECT_EQ(doc.m_bOpenFailureReported, 0);
        EXPECT_TRUE(doc.GetPathName().IsEmpty());
    }
}

TEST_F(OpenSaveTest, MultiPageReadingStopsAt64LayersAndFailsOnABadPage) {
    const std::string many = Path("many.tif");
    dftest::WriteTiffPages(many, std::vector<LayerShape>(66, LayerShape{8, 8, {{1, 1, 2, 2}}}));
    const CNewDocModeScope quiet(1);
    CQvelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(many.c_str()));
    // Pages beyond the limit are left out with one message and the open still succeeds, unlike a
    // page that cannot be read, which fails the whole open even after a good first page.
    EXPECT_EQ(doc.m_nLayerCount, kMaxLayers);
    EXPECT_EQ(Ids(), std::vector<UINT>{kMsgTooManyLayers});

    // The second page's strip lies past the end of the file.
    const std::string bad = Path("bad.tif");
    dftest::WriteTiffPages(bad, {{16, 8, {{0, 0, 3, 3}}}, {16, 8, {{0, 0, 3, 3}}}});
    auto bytes = dftest::ReadBytes(bad);
    auto* b = reinterpret_cast<std::uint8_t*>(bytes.data());
    // A directory is a 2-byte entry count, 12 bytes per entry, then the 4-byte offset of the next
    // directory. With the first directory at d and n entries, the link to the second page is read
    // at d + 2 + 12 * n; 0 would mean that no page follows.
    const std::uint32_t second =
        le::GetU32(b + le::GetU32(b + 4) + 2 + 12 * le::GetU16(b + le::GetU32(b + 4)));
    ASSERT_GT(second, 0u);
    for (int e = 0; e < le::GetU16(b + second); ++e) {
        std::uint8_t* entry = b + second + 2 + 12 * e;
        // An entry has its tag at 0 and its value at 8. With a single strip per page the value is
        // the strip's offset itself, so writing it redirects the page's pixels.
        if (le::GetU16(entry) == TIFFTAG_STRIPOFFSETS) le::PutU32(entry + 8, 0x00ffffff);
    }
    dftest::WriteBytes(bad, bytes);
    boxes_.calls.clear();
    CQvelDoc broken;
    EXPECT_FALSE(broken.OnOpenDocument(bad.c_str()));
    EXPECT_EQ(Ids(), std::vector<UINT>{kMsgCannotReadRaster});
    EXPECT_TRUE(broken.GetPathName().IsEmpty());
}

TEST_F(OpenSaveTest, TiffSaveKeepsLayersAsPagesOrMergesThem) {
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        CQvelDoc doc;
        // Two separate boxes of 100 pixels: kept layers give two pages of 100, a merge gives one
        // page of 200.
        Build(doc, {{50, 40, {{0, 0, 9, 9}}}, {50, 40, {{40, 30, 49, 39}}}});
        doc.m_nActiveLayer = 1;
        boxes_.calls.clear();
        boxes_.answers = {answer};
        const std::string path = Path(answer == IDYES ? "kept.tif" : "merged.tif");
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
        EXPECT_EQ(Ids(), std::vector<UINT>{kMsgKeepLayersPrompt});
        EXPECT_EQ(doc.m_nActiveLayer, 1);
        const auto pages = dftest::ReadTiffPages(path);
        if (answer == IDYES) {
            ASSERT_EQ(pages.size(), 2u);
            EXPECT_EQ(pages[0].black, 100);
            EXPECT_TRUE(pages[1].px[39][49]);
            EXPECT_EQ(pages[1].black, 100);
        } else {
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].black, 200);
        }
    }
}

TEST_F(OpenSaveTest, SaveOfAChosenPageReplacesOnlyThatPage) {
    const std::string path = Path("book.tif");
    // 1, 2 and 3 black pixels mark the pages, so the counts alone tell which page was replaced.
    dftest::WriteTiffPages(
        path, {{30, 20, {{0, 0, 0, 0}}}, {30, 20, {{0, 0, 1, 0}}}, {30, 20, {{0, 0, 2, 0}}}});
    answers_.openPage = [](const char*, int) { return 1; };
    boxes_.answers = {IDNO};
    CQvelDoc doc;
    doc.SetDialogs(&answers_);
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    ASSERT_EQ(FillRectangleTPicture(doc.m_pLayers[0].m_hRaster, 10, 10, 19, 19, 1), 1);
    // The rectangle was drawn straight into the raster, so the layer's blank mark has to be
    // cleared by hand.
    doc.m_pLayers[0].m_bRasterBlank = 0;

    struct Case {
        int where;                // the save chooser's answer
        std::vector<long> black;  // per page after the save
    };
    // The cases build on each other. Page 1 had 2 black pixels and gets 100 more, hence 102; 3,
    // one past the last page, appends a fourth; -1 cancels and leaves the four pages of the case
    // before.
    const Case cases[] = {{1, {1, 102, 3}}, {3, {1, 102, 3, 102}}, {-1, {1, 102, 3, 102}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // An answer beyond what the chooser offers turns into a cancel, so a wrong page count
        // fails the check on the next line.
        answers_.savePage = [&](const char*, int pages) { return c.where <= pages ? c.where : -1; };
        EXPECT_EQ(doc.OnFileSave(), c.where >= 0 ? TRUE : FALSE);
        const auto pages = dftest::ReadTiffPages(path);
        std::vector<long> black;
        for (const auto& p : pages) black.push_back(p.black);
        EXPECT_EQ(black, c.black);
    }
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(OpenSaveTest, OpenDocumentHoldsItsFilesAndReadOnlyWhenHeldElsewhere) {
    const std::string path = Path("plan.rvd");
    CQvelDoc saved;
    Build(saved, {{30, 30, {{1, 1, 5, 5}}}});
    ASSERT_TRUE(saved.SaveRvd(path.c_str()));
    {
        CQvelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
        EXPECT_TRUE(IsFileHeldElsewhere(path.c_str()));
        EXPECT_TRUE(IsFileHeldElsewhere(Path("plan.rvr").c_str()));

        // A second open finds the companion in use and asks; No opens nothing.
        boxes_.answers = {IDNO};
        CQvelDoc second;
        EXPECT_FALSE(second.OnOpenDocument(path.c_str()));
        ASSERT_EQ(Ids(), std::vector<UINT>{0});
        EXPECT_NE(boxes_.calls[0].text.find("plan.rvd "), std::string::npos);

        // Yes opens it write-protected, holding nothing; Save then asks for a new name.
        boxes_.answers = {IDYES};
        CQvelDoc third;
        ASSERT_TRUE(third.OnOpenDocument(path.c_str()));
        EXPECT_EQ(third.m_bReadOnly, 1);
        bool asked = false;
        third.SetDialogs(&answers_);
        // Cancels the dialog; being called at all shows that Save did not simply write under the
        // document's own name.
        answers_.saveAs = [&](const CSaveAsDialogRequest&, CString*, int*) {
            asked = true;
            return FALSE;
        };
        EXPECT_FALSE(third.OnFileSave());
        EXPECT_TRUE(asked);
        // third is still alive here, so both files being free afterwards shows that the
        // write-protected document took no hold of its own.
        doc.UnlockFiles();
        EXPECT_FALSE(IsFileHeldElsewhere(path.c_str()));
        EXPECT_FALSE(IsFileHeldElsewhere(Path("plan.rvr").c_str()));
    }
}

TEST_F(OpenSaveTest, SaveAsProposesAndCompletesExtensions) {
    struct Case {
        const char* docPath;   // "" for a new document
        int force;             // convert-to-native flag
        const char* proposed;  // expected in the dialog
        int preselected;
        const char* chosen;
        int filter;
        const char* written;
    };
    const std::string d = dir_.string() + "/";
    // The proposal for a document without a path is put in this folder, which makes the expected
    // *.tif path predictable.
    AppSettings().m_strWorkDirectory = dir_.string().c_str();
    // A known extension is kept even under another filter: keep.tiff under filter 3. x.y gets .rvx
    // because .y does not count as an extension, and out gets the .g4 of filter 8. With force set,
    // plan.TIF is proposed as plan.rvx under filter 3.
    const Case cases[] = {
        {"plan.TIF", 0, "plan.TIF", 1, "out", 8, "out.g4"},
        {"plan.TIF", 1, "plan.rvx", 3, "keep.tiff", 3, "keep.tiff"},
        {"", 0, "*.tif", 1, "a.b.tif", 5, "a.b.tif"},
        {"", 0, "*.tif", 1, "x.y", 3, "x.y.rvx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        CQvelDoc doc;
        Build(doc, {{30, 30, {{1, 1, 5, 5}}}});
        if (*c.docPath) doc.SetPathName((d + c.docPath).c_str(), FALSE);
        doc.m_bForceRvxSaveAs = c.force;
        CSaveAsDialogRequest seen;
        doc.SetDialogs(&answers_);
        answers_.saveAs = [&](const CSaveAsDialogRequest& r, CString* path, int* filter) {
            seen = r;
            *path = (d + c.chosen).c_str();
            *filter = c.filter;
            return TRUE;
        };
        ASSERT_TRUE(doc.OnFileSaveAs());
        EXPECT_EQ(seen.proposed, (d + c.proposed).c_str());
        EXPECT_EQ(seen.filterIndex, c.preselected);
        EXPECT_TRUE(CFile::Exists((d + c.written).c_str()));
        EXPECT_EQ(doc.GetPathName(), (d + c.written).c_str());
    }
}

// Save As asks before replacing any existing file, TIFFs included, and checks the name
// with the extension the filter adds; No or a refusal brings the dialog back.
TEST_F(OpenSaveTest, SaveAsAsksBeforeReplacingTheFinalPath) {
    struct Case {
        const char* existing;
        const char* chosen;
        int filter;
        std::vector<int> answers;  // to the replacement question(s)
        int dialogs;               // times the dialog was shown
        bool written;
    };
    const Case cases[] = {
        {"drawing.rvx", "drawing.rvx", 3, {IDYES}, 1, true},
        {"drawing.tif", "drawing.tif", 1, {IDNO}, 2, false},
        {"drawing.tif", "drawing", 1, {IDNO}, 2, false},  // "drawing" gets ".tif" first
        {"drawing.tif", "drawing", 3, {}, 1, true},       // drawing.rvx does not exist
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + "/" + std::to_string(c.filter));
        // Emptied for each case: the first one writes drawing.rvx, and the last depends on that
        // file not being there.
        std::filesystem::remove_all(dir_ / "out");
        std::filesystem::create_directories(dir_ / "out");
        const std::string d = (dir_ / "out").string() + "/";
        dftest::WriteBytes(d + c.existing, {'x'});
        CQvelDoc doc;
        Build(doc, {{30, 30, {{1, 1, 5, 5}}}});
        int shown = 0;
        doc.SetDialogs(&answers_);
        answers_.saveAs = [&](const CSaveAsDialogRequest&, CString* path, int* filter) {
            // Declining the replacement brings the dialog back, so the second call has to cancel
            // for OnFileSaveAs to return.
            if (++shown > 1) return FALSE;  // the second time the user cancels
            *path = (d + c.chosen).c_str();
            *filter = c.filter;
            return TRUE;
        };
        boxes_.calls.clear();
        boxes_.answers = std::deque<int>(c.answers.begin(), c.answers.end());
        EXPECT_EQ(doc.OnFileSaveAs(), c.written ? TRUE : FALSE);
        EXPECT_EQ(shown, c.dialogs);
        // As many boxes as scripted answers: the question comes once for an existing target and
        // not at all where the final name is free.
        ASSERT_EQ(boxes_.calls.size(), c.answers.size());
        for (const auto& call : boxes_.calls) {
            EXPECT_EQ(call.caption, LoadStringId(kStrSaveAsCaption));
            EXPECT_NE(call.text.find(LoadStringId(kMsgExistsReplace)), std::string::npos);
        }
        if (!c.written) {
            EXPECT_EQ(dftest::ReadBytes(d + c.existing).size(), 1u);
        }
    }
}

TEST_F(OpenSaveTest, SaveAsRefusesAWriteProtectedSelfAndAHeldFile) {
    const std::string self = Path("self.rvx"), held = Path("held.rvx");
    dftest::WriteBytes(self, {'x'});
    dftest::WriteBytes(held, {'x'});
    CQvelDoc other;
    other.LockFiles(held.c_str());
    CQvelDoc doc;
    Build(doc, {{30, 30, {}}});
    doc.SetPathName(self.c_str(), FALSE);
    doc.m_bReadOnly = 1;
    // self is the document's own path while it is write-protected, held belongs to other. Each is
    // refused with an error box that contains its string, and a single box means the question
    // about replacing is not reached.
    for (const auto& [path, id] : {std::pair{self, 50209u}, std::pair{held, 50211u}}) {
        SCOPED_TRACE(path);
        boxes_.calls.clear();
        EXPECT_FALSE(doc.MayReplace(path.c_str()));
        ASSERT_EQ(boxes_.calls.size(), 1u);
        EXPECT_NE(boxes_.calls[0].text.find(LoadStringId(id)), std::string::npos);
        EXPECT_EQ(boxes_.calls[0].flags & MB_ICONMASK, MB_ICONERROR);
    }
    other.UnlockFiles();
}

TEST_F(OpenSaveTest, SaveOfADeletedFileAsksForAName) {
    CQvelDoc doc;
    Build(doc, {{30, 30, {}}});
    // The document has a path but no such file was made, which is the state after a deletion.
    doc.SetPathName(Path("gone.rvx").c_str(), FALSE);
    int asked = 0;
    doc.SetDialogs(&answers_);
    answers_.saveAs = [&](const CSaveAsDialogRequest&, CString*, int*) { return ++asked, FALSE; };
    EXPECT_FALSE(doc.OnFileSave());
    EXPECT_EQ(asked, 1);
    // With the file there, Save writes it without asking.
    dftest::WriteBytes(Path("gone.rvx"), {'x'});
    EXPECT_TRUE(doc.OnFileSave());
    EXPECT_EQ(asked, 1);
    EXPECT_GT(dftest::ReadBytes(Path("gone.rvx")).size(), 364u);
    EXPECT_EQ(doc.m_bOpenFailureReported, 0);
}

TEST_F(OpenSaveTest, ClosePromptAsksAboutVectorsUntilSavedOrDeclined) {
    CQvelDoc doc;
    Build(doc, {{30, 30, {{1, 1, 5, 5}}}});
    AddLine(doc, 1, 1, 2, 2, 0);
    doc.SetTitle("plan.tif");
    doc.SetModifiedFlag(kDocRasterOnly);

    // Yes, then the file dialog is cancelled: asked again; Cancel keeps the document open.
    std::vector<int> forced;
    doc.SetDialogs(&answers_);
    answers_.saveAs = [&](const CSaveAsDialogRequest& r, CString*, int*) {
        forced.push_back(r.filterIndex);
        return FALSE;
    };
    // Yes opens the file dialog, whose cancel leads back to the question; the second answer ends
    // it. The document stays unsaved, and SaveModified returns FALSE to stop the close.
    boxes_.answers = {IDYES, IDCANCEL};
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_EQ(Ids(), (std::vector<UINT>{0, 0}));
    // One entry: the dialog came once, with filter 3 preselected, although the title ends in .tif.
    EXPECT_EQ(forced, std::vector<int>{3});
    EXPECT_EQ(boxes_.calls[0].text.rfind("plan.tif 図面は\n", 0), 0u);
    EXPECT_NE(boxes_.calls[0].text.find(LoadStringId(kMsgSaveVectorsPrompt)), std::string::npos);

    // Yes and a name: saved as .rvx, the state is 0 and the document may close.
    const std::string target = Path("plan.rvx");
    doc.SetDialogs(&answers_);
    // The target does not exist, so no replacement question follows and the single scripted answer
    // is enough. The filter is left as proposed, the name having its extension already.
    answers_.saveAs = [&](const CSaveAsDialogRequest&, CString* path, int*) {
        *path = target.c_str();
        return TRUE;
    };
    boxes_.calls.clear();
    boxes_.answers = {IDYES};
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(doc.IsModified(), kDocSaved);
    EXPECT_TRUE(CFile::Exists(target.c_str()));

    // A plain modification asks the other question; No closes without saving.
    doc.SetModifiedFlag(kDocModified);
    boxes_.calls.clear();
    boxes_.answers = {IDNO};
    EXPECT_TRUE(doc.SaveModified());
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_NE(boxes_.calls[0].text.find(LoadStringId(kMsgSaveChangesPrompt)), std::string::npos);
}

// A TIFF whose page chain loops: the save into it is refused at once, the file stays and no
// temporary file is left (libtiff, asked to add a page, walks such a loop for ever).
TEST_F(OpenSaveTest, ASaveIntoATiffWhosePagesLoopIsRefused) {
    struct Case {
        const char* what;
        int pages;
        int loopTo;  // the page the last page's link points back to
    };
    // loopTo counts from 0: in the second case directory 2 points to directory 1, so the loop does
    // not contain the first page and a check against the first page alone would miss it.
    const Case cases[] = {{"a page linked to itself", 1, 0},
                          {"the third page linked to the second", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("loop.tif");
        std::vector<LayerShape> pages(static_cast<std::size_t>(c.pages), {30, 20, {{0, 0, 3, 3}}});
        dftest::WriteTiffPages(path, pages);
        std::vector<char> bytes = dftest::ReadBytes(path);
        // Copies through memcpy because a directory field need not be aligned; the native byte
        // order fits, since libtiff writes in the order of the machine by default.
        auto u32 = [&](std::size_t at) {
            std::uint32_t v;
            std::memcpy(&v, &bytes[at], 4);
            return v;
        };
        // Collects the directory offsets by following the links from offset 4. When the walk meets
        // a 0 link, link holds the position of the last page's link field, which is what gets
        // overwritten.
        std::vector<std::uint32_t> ifds = {u32(4)};
        std::uint32_t link = 0;
        for (;;) {
            std::uint16_t n;
            std::memcpy(&n, &bytes[ifds.back()], 2);
            link = ifds.back() + 2 + 12u * n;
            if (u32(link) == 0) break;
            ifds.push_back(u32(link));
        }
        ASSERT_EQ(ifds.size(), static_cast<std::size_t>(c.pages));
        std::memcpy(&bytes[link], &ifds[static_cast<std::size_t>(c.loopTo)], 4);
        dftest::WriteBytes(path, bytes);

        boxes_.calls.clear();
        // Run apart from the test itself, so a save caught in the loop is reported through o.ended
        // instead of stalling the suite. The message ids come back in the outcome, so o.ids is
        // checked and not Ids().
        const childrun::Outcome o = childrun::Run(
            [&] {
                CQvelDoc doc;
                Build(doc, {{30, 20, {{5, 5, 9, 9}}}});
                return doc.OnSaveDocument(path.c_str()) != FALSE;
            },
            boxes_, {}, 30);
        EXPECT_TRUE(o.ended) << "the save did not end";
        EXPECT_FALSE(o.result);
        EXPECT_EQ(o.ids, std::vector<UINT>{kMsgCannotSave});
        EXPECT_EQ(dftest::ReadBytes(path), bytes);
        EXPECT_TRUE(Leftovers().empty());
    }
}

// Messages that reach libtiff's process-wide handlers.
std::atomic<int> g_processWideTiffMessages{0};
// The count is atomic because libtiff may call the handler from both writing threads at once.
void CountProcessWide(const char*, const char*, va_list) { ++g_processWideTiffMessages; }

// Two documents add pages at once on two threads, one to a damaged file: libtiff's
// messages about each file reach that file's own count and nothing else, and the handlers
// the process had stay in place throughout.
TEST_F(OpenSaveTest, PagesAddedOnTwoThreadsCountOnlyTheirOwnFilesMessages) {
    CLayerDib dib;
    BITMAPINFOHEADER& bh = dib.info.bmiHeader;
    bh.biSize = sizeof bh;
    bh.biWidth = 24;
    bh.biHeight = 16;
    bh.biPlanes = 1;
    bh.biBitCount = 1;
    // Entry 1 is white, so a set bit is paper and the fill with 0xFF starts from a blank page.
    dib.info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    dib.bits.assign(static_cast<std::size_t>(DibRowStride(24, 1)) * 16, 0xFF);
    // 0x0F clears the four high bits, the leftmost pixels. A positive height stores the rows from
    // the bottom up, so the first byte belongs to the bottom row.
    dib.bits[0] = 0x0F;  // four black pixels in the bottom row

    const std::string good = Path("good.tif"), damaged = Path("damaged.tif");
    dftest::WriteTiffPages(good, {{30, 20, {{0, 0, 3, 3}}}});
    // A header of neither byte order.
    const std::vector<char> bad = {'X', 'X', '*', '\0', 'n', 'o', ' ', 'I', 'F', 'D'};
    dftest::WriteBytes(damaged, bad);

    g_processWideTiffMessages = 0;
    // Installed for the whole run: a message that got past the per-file count would land here.
    const TIFFErrorHandler before = TIFFSetErrorHandler(CountProcessWide);
    const TIFFErrorHandler beforeWarning = TIFFSetWarningHandler(CountProcessWide);
    constexpr int kRounds = 25;
    // Each list starts with the opposite of the expected result, so a round that stored nothing
    // fails. BOOL is an int and each thread writes its own lists, so the threads share no element.
    std::vector<BOOL> goodOk(kRounds, FALSE), damagedOk(kRounds, TRUE);
    std::vector<int> goodMessages(kRounds, -1), damagedMessages(kRounds, -1);
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i)
            goodOk[i] = AppendTiffPage(good.c_str(), dib, 200, 200, &goodMessages[i]);
    });
    std::thread spoiler([&] {
        for (int i = 0; i < kRounds; ++i)
            damagedOk[i] = AppendTiffPage(damaged.c_str(), dib, 200, 200, &damagedMessages[i]);
    });
    // Both threads must be finished before their lists are read and the handlers are changed.
    writer.join();
    spoiler.join();
    // Setting a handler returns the one in force until then, so this line restores the old one and
    // checks that it had not been exchanged.
    EXPECT_EQ(TIFFSetErrorHandler(before), CountProcessWide);
    EXPECT_EQ(TIFFSetWarningHandler(beforeWarning), CountProcessWide);
    EXPECT_EQ(g_processWideTiffMessages, 0);

    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(goodOk[i]);
        EXPECT_EQ(goodMessages[i], 0);
        EXPECT_FALSE(damagedOk[i]);
        EXPECT_GT(damagedMessages[i], 0);
    }
    const std::vector<dftest::TiffPage> pages = dftest::ReadTiffPages(good);
    // The original page plus one per round: 26. The last has the dib's width of 24, not the 30 of
    // the original.
    ASSERT_EQ(pages.size(), 1u + kRounds);
    EXPECT_EQ(pages.back().w, 24u);
    EXPECT_EQ(pages.back().black, 4);
    EXPECT_EQ(dftest::ReadBytes(damaged), bad);
}

}  // namespace
