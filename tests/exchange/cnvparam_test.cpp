// The conversion parameters and their .cnv files.
#include <cmath>
#include <functional>
#include "dxf_fixture.h"

#include "platform/msgbox.h"
#include "platform/numfmt.h"
#include "settings/settings.h"

using namespace dxftest;

namespace {

// Resets the process-wide record, path and dialog answerer around each test.
class CnvParamTest : public ::testing::Test {
protected:
    // SetCnvFileChooser hands back the chooser it replaces, and TearDown needs that value to
    // restore the process-wide state. Until a test calls AnswerDialogs, the installed chooser is
    // null.
    void SetUp() override { m_savedChooser = SetCnvFileChooser(nullptr); }
    void TearDown() override { SetCnvFileChooser(m_savedChooser); }
    // Every dialog answers with this path (empty: Cancel) and records its request.
    void AnswerDialogs(const std::string& path) {
        // The chooser captures this and writes into requests, so it must not stay installed after
        // the fixture is gone; TearDown swaps it out while the members still exist. The path is
        // captured by value, so callers may pass a temporary. A second call replaces the earlier
        // answer.
        SetCnvFileChooser([this, path](const CCnvFileDialogRequest& req, CString* chosen) {
            // Recorded before the Cancel check, so a cancelled dialog counts as a request too.
            requests.push_back(req);
            if (path.empty()) return FALSE;
            *chosen = CString(path);
            return TRUE;
        });
    }
    // Grows over the whole test: AnswerDialogs does not clear it, so a size check must count every
    // dialog shown so far.
    std::vector<CCnvFileDialogRequest> requests;
    TempDir dir;
    // The dialogs' open and save change the application's record; this hands it back.
    CAppSettingsScope settings;

private:
    CAppSettingsScope m_settings;
    CnvFileChooser m_savedChooser;
};

// A record with a distinct value in every stored field.
tagCnvParam Distinct() {
    tagCnvParam p{};
    p.resolution = 400.0;
    p.unit = 1;
    p.separateLayers = 1;
    for (int i = 0; i < 16; ++i) {
        // Seven decimals, one more than the file keeps, so that rounding shows: entry 0 is
        // 1.6234567 here and 1.623457 in the file.
        p.layerWidth[i] = 1.5 * (i + 1) + 0.1234567;
        // Runs 0 to 6 and then repeats, so entries 0, 7 and 14 are all 0.
        p.layerColor[i] = i % 7;
    }
    p.separateArcs = 1;
    // Differs from separateArcs, so exchanging the two keys would change the saved text.
    p.separateArrows = 0;
    p.vectorOnly = 1;
    p.useFilter = 1;
    // This width and the height below are exact in binary and fit in six decimals, so the round
    // trip can compare them with EXPECT_EQ. They differ, so a swap would show.
    p.filterWidth = 3.25;
    p.filterHeight = 4.5;
    p.convertMode = 1;
    p.smoothing = 7;
    p.maxLineWidth = 12.0;
    p.layerScheme = 3;
    p.enableLayerNames = 1;
    p.outputType = 2;
    p.polylineCut = 1;
    p.polylineCutCount = 50;
    p.outputRasterImage = 1;
    p.outputBlocks = 1;
    return p;
}

}  // namespace

TEST_F(CnvParamTest, MissingKeysKeepSomeFieldsAndResetTheOthers) {
    // CNVTYPE=3 equals the layerScheme that Distinct() sets, so one list of expectations serves
    // both this file and the path that is never created.
    const std::string onlyType = dir.file("only_type.cnv");
    WriteFile(onlyType, "[CNVPARAM]\r\nCNVTYPE=3\r\n");
    for (const std::string& path : {onlyType, dir.file("missing.cnv")}) {
        SCOPED_TRACE(path);
        // Starts from nonzero values again for each path, because Load overwrites the record. A
        // field that is reset can then be told from one that is kept.
        tagCnvParam p = Distinct();
        CCnvParamFile::Load(path.c_str(), p);
        // Read with the field's own value as default: unchanged.
        EXPECT_EQ(p.layerScheme, 3);
        EXPECT_EQ(p.separateLayers, 1);
        EXPECT_EQ(p.enableLayerNames, 1);
        EXPECT_EQ(p.unit, 1);
        EXPECT_EQ(p.separateArcs, 1);
        EXPECT_EQ(p.vectorOnly, 1);
        EXPECT_EQ(p.useFilter, 1);
        EXPECT_EQ(p.convertMode, 1);
        EXPECT_EQ(p.smoothing, 7);
        // Fixed defaults.
        EXPECT_EQ(p.polylineCut, 0);
        // The fallback here is 2, not 0: the 50 from Distinct() is replaced although the key is
        // absent.
        EXPECT_EQ(p.polylineCutCount, 2);
        EXPECT_EQ(p.outputRasterImage, 0);
        EXPECT_EQ(p.outputBlocks, 0);
        EXPECT_EQ(p.outputType, 0);
        EXPECT_EQ(p.filterWidth, 0.0);
        EXPECT_EQ(p.filterHeight, 0.0);
        EXPECT_EQ(p.maxLineWidth, 0.0);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(p.layerWidth[i], 0.0);
            EXPECT_EQ(p.layerColor[i], 0);
        }
        EXPECT_EQ(p.resolution, 400.0);  // never stored, never loaded
    }
}

TEST_F(CnvParamTest, ValuesAreReadAsTheProfileCallsReadThem) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        // Returning double lets integer and real fields share one table; the small integers used
        // here convert exactly.
        std::function<double(const tagCnvParam&)> field;
        double want;
    };
    // The two 257 rows belong together: CNVUNIT keeps 257 - 256 = 1, while CNVSMOOTH keeps the
    // full number. Text after a leading number is ignored, and text without one reads as 0. Layer
    // keys count from 1, so LAYERWIDTH3 lands in element 2.
    const Case cases[] = {
        {"CNVPARAM", "CNVUNIT", "257", [](const tagCnvParam& p) { return p.unit; },
         1},  // low 8 bits
        {"CNVMULTI", "CNVSMOOTH", "257", [](const tagCnvParam& p) { return p.smoothing; }, 257},
        {"CNVPARAM", "POLYCUTNUM", "abc", [](const tagCnvParam& p) { return p.polylineCutCount; },
         0},
        {"CNVPARAM", "LAYERWIDTH3", "x1.5", [](const tagCnvParam& p) { return p.layerWidth[2]; },
         0.0},
        {"CNVPARAM", "LAYERWIDTH16", "7.25mm",
         [](const tagCnvParam& p) { return p.layerWidth[15]; }, 7.25},
        {"CNVPARAM", "LAYERCOL16", "-4", [](const tagCnvParam& p) { return p.layerColor[15]; }, -4},
        // Reals are read as strings of at most 29 characters: the 30th is lost.
        {"CNVMULTI", "MAXLINEWIDTH", "0.0000000000000000000000000019",
         [](const tagCnvParam& p) { return p.maxLineWidth; }, 1e-27},
        {"CNVSINGLE", "VECTONLY", "1", [](const tagCnvParam& p) { return p.vectorOnly; }, 1},
        {"CNVPARAM", "VECTONLY", "1", [](const tagCnvParam& p) { return p.vectorOnly; },
         0},  // wrong section
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Must be zeroed: vectorOnly falls back to its own value when its key is not found, so the
        // wrong-section row yields 0 only because it starts at 0.
        tagCnvParam p{};
        const std::string path = dir.file("case.cnv");
        WriteFile(path, std::string("[") + c.section + "]\r\n" + c.key + "=" + c.value + "\r\n");
        CCnvParamFile::Load(path.c_str(), p);
        // Compares relative to the size of the value. A fixed tolerance such as 1e-9 would accept
        // 1.9e-27 for 1e-27 and miss the lost character.
        EXPECT_DOUBLE_EQ(c.field(p), c.want);
    }
}

TEST_F(CnvParamTest, SaveWritesEveryKeyInOrderAndLoadReproducesTheRecord) {
    const tagCnvParam saved = Distinct();
    const std::string path = dir.file("round.cnv");
    ASSERT_TRUE(CCnvParamFile::Save(path.c_str(), saved));

    // The whole text is compared, so adding, renaming or reordering a key in Save means changing
    // this string as well.
    std::string want = "[CNVPARAM]\r\nSEPLAYER=1\r\nCNVTYPE=3\r\nENABLELAYER=1\r\nCNVUNIT=1\r\n";
    for (int n = 1; n <= 16; ++n)
        want += vq::FormatC("LAYERWIDTH%d=%f\r\n", n, saved.layerWidth[n - 1]);
    for (int n = 1; n <= 16; ++n)
        want += vq::FormatC("LAYERCOL%d=%d\r\n", n, saved.layerColor[n - 1]);
    want +=
        "SEPARC=1\r\nSEPARROW=0\r\nPOLYCUT=1\r\nPOLYCUTNUM=50\r\nOUTRASTIMAGE=1\r\nOUTBLOCK=1\r\n";
    want += "[CNVSINGLE]\r\nVECTONLY=1\r\n";
    want +=
        "[CNVMULTI]\r\nUSEFILLTER=1\r\nFILLTERHEIGHT=4.500000\r\nFILLTERWIDTH=3.250000\r\nCNVMODE="
        "1\r\n"
        "CNVSMOOTH=7\r\nMAXLINEWIDTH=12.000000\r\nOUTTYPE=2\r\n";
    EXPECT_EQ(ReadFile(path), want);
    // A literal check of the rounding, independent of the FormatC call that built the expected
    // text.
    EXPECT_NE(ReadFile(path).find("LAYERWIDTH1=1.623457\r\n"), std::string::npos);

    // Starts at zero, so a nonzero field can match only if Load took it from the file; resolution
    // stays 0 although the saved record held 400.
    tagCnvParam p{};
    CCnvParamFile::Load(path.c_str(), p);
    EXPECT_EQ(p.resolution, 0.0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_DOUBLE_EQ(p.layerWidth[i],
                         std::round(saved.layerWidth[i] * 1e6) / 1e6);  // six decimals
        EXPECT_EQ(p.layerColor[i], saved.layerColor[i]);
    }
    EXPECT_EQ(p.unit, saved.unit);
    EXPECT_EQ(p.separateLayers, saved.separateLayers);
    EXPECT_EQ(p.separateArcs, saved.separateArcs);
    EXPECT_EQ(p.separateArrows, saved.separateArrows);
    EXPECT_EQ(p.vectorOnly, saved.vectorOnly);
    EXPECT_EQ(p.useFilter, saved.useFilter);
    EXPECT_EQ(p.filterWidth, saved.filterWidth);
    EXPECT_EQ(p.filterHeight, saved.filterHeight);
    EXPECT_EQ(p.convertMode, saved.convertMode);
    EXPECT_EQ(p.smoothing, saved.smoothing);
    EXPECT_EQ(p.maxLineWidth, saved.maxLineWidth);
    EXPECT_EQ(p.layerScheme, saved.layerScheme);
    EXPECT_EQ(p.enableLayerNames, saved.enableLayerNames);
    EXPECT_EQ(p.outputType, saved.outputType);
    EXPECT_EQ(p.polylineCut, saved.polylineCut);
    EXPECT_EQ(p.polylineCutCount, saved.polylineCutCount);
    EXPECT_EQ(p.outputRasterImage, saved.outputRasterImage);
    EXPECT_EQ(p.outputBlocks, saved.outputBlocks);
}

TEST_F(CnvParamTest, SaveKeepsOtherContentOfAnExistingFile) {
    const std::string path = dir.file("kept.cnv");
    // CNVPARAM already holds one key with another value, so Save must both replace a line and add
    // the missing ones.
    WriteFile(path, "; comment\r\n[OTHER]\r\nX=1\r\n[CNVPARAM]\r\nCNVTYPE=9\r\n");
    const tagCnvParam params = Distinct();
    ASSERT_TRUE(CCnvParamFile::Save(path.c_str(), params));
    const std::string text = ReadFile(path);
    // A prefix match: rfind from position 0 gives 0 only if the text starts this way. CNVTYPE
    // changes from 9 to 3 in its old place, ahead of SEPLAYER, which comes first in a new file.
    EXPECT_EQ(text.rfind("; comment\r\n[OTHER]\r\nX=1\r\n[CNVPARAM]\r\nCNVTYPE=3\r\n", 0), 0u);
    // Save does not create missing folders; it returns false.
    EXPECT_FALSE(CCnvParamFile::Save(dir.file("no/such/folder/x.cnv").c_str(), params));
}

TEST_F(CnvParamTest, SaveAsAddsTheExtensionAndBecomesTheCurrentFile) {
    AppSettings().m_strParamFileName = CString(dir.file("default.cnv"));
    AnswerDialogs(dir.file("abc"));
    AppSettings().m_CnvParam = Distinct();
    EXPECT_TRUE(CCnvParamFile::SaveAs());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].initialPath, CString(dir.file("default.cnv")));
    EXPECT_EQ(AppSettings().m_strParamFileName, CString(dir.file("abc.cnv")));
    EXPECT_NE(ReadFile(dir.file("abc.cnv")).find("CNVTYPE=3"), std::string::npos);

    // A file that cannot be written is told and never becomes the current file.
    CMessageBoxRecorder boxes;
    // Declared after the recorder it points to, so it is destroyed first.
    CScopedMessageBoxService scope(&boxes);
    AnswerDialogs(dir.file("no/such/folder/x"));
    EXPECT_FALSE(CCnvParamFile::SaveAs());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].id, 50016u);
    EXPECT_EQ(AppSettings().m_strParamFileName, CString(dir.file("abc.cnv")));

    // A name with an extension is kept as typed.
    EXPECT_EQ(CCnvParamFile::WithCnvExtension("/a.b/name"), CString("/a.b/name.cnv"));
    // Only the last path part decides: the dot in /a.b/name belongs to the folder, so .cnv is
    // added there, while .ini is left alone.
    EXPECT_EQ(CCnvParamFile::WithCnvExtension("/a/name.ini"), CString("/a/name.ini"));
}

TEST_F(CnvParamTest, OpenAndLoadReadsTheChosenFileOrReportsIt) {
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scope(&boxes);
    const CString before = CString(dir.file("default.cnv"));
    AppSettings().m_strParamFileName = before;

    AnswerDialogs("");  // Cancel
    EXPECT_FALSE(CCnvParamFile::OpenAndLoad());
    // Cancel and a failed read both return false; only the message box tells them apart.
    EXPECT_TRUE(boxes.calls.empty());

    AnswerDialogs(dir.file("absent.cnv"));
    EXPECT_FALSE(CCnvParamFile::OpenAndLoad());
    ASSERT_EQ(boxes.calls.size(), 1u);
    // Load accepts a missing file silently, but OpenAndLoad reports it, with a different id from
    // the 50016 of a failed save.
    EXPECT_EQ(boxes.calls[0].id, 50015u);
    EXPECT_EQ(AppSettings().m_strParamFileName, before);

    const std::string other = dir.file("other.cnv");
    // The keys stand in the reverse of the order Save uses, since they are found by name.
    WriteFile(other, "[CNVPARAM]\r\nOUTBLOCK=1\r\nCNVTYPE=2\r\n");
    AnswerDialogs(other);
    EXPECT_TRUE(CCnvParamFile::OpenAndLoad());
    EXPECT_EQ(AppSettings().m_CnvParam.outputBlocks, 1);
    EXPECT_EQ(AppSettings().m_CnvParam.layerScheme, 2);
    EXPECT_EQ(AppSettings().m_strParamFileName, CString(other));

    // LoadDefault reads whatever file is current in the settings it is handed.
    CAppSettings mine = DefaultAppSettings();
    // A separate settings object: the path is taken from it and the record is loaded into it, not
    // into AppSettings().
    mine.m_strParamFileName = CString(other);
    CCnvParamFile::LoadDefault(mine);
    EXPECT_EQ(mine.m_CnvParam.layerScheme, 2);
}
