// The native document files: round trips of .rvx, .rvz and .rvd with .rvr, the version
// deciding the form, safe replacement of the target, and damaged files refused cleanly.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "docfile_fixture.h"
#include "platform/cfile.h"
#include "platform/strings.h"

namespace {

using dftest::DocFileTest;
using dftest::LayerShape;
using dftest::ReadBytes;
using dftest::WriteBytes;

// Spelled as bytes, so the name does not depend on the encoding of this source. The loader
// recognises the layer by it: the round trip expects m_nMainContourLayer to be the index of the
// layer so named.
const char kMainContour[] = "\x8e\xe5\x8b\xc8\x90\xfc\x83\x8c\x83\x43\x83\x84";  // 主曲線レイヤ

// Supplies the drawing and the comparison which the round trips share. BuildThree picks values
// that differ from layer to layer, so that exchanged fields show up.
class NativeFileTest : public DocFileTest {
protected:
    // Three layers of different content, names (one of 40 bytes, one empty, one the main
    // contour layer), colours, elements on two layers and the survey settings.
    void BuildThree(CQvelDoc& doc) {
        // Boxes of 341, 2100 and 36 pixels, so pages written in the wrong order give the wrong
        // counts. The second box ends in the last column and row, where a reader that loses the
        // edge would fail.
        Build(doc, {{120, 90, {{10, 10, 40, 20}}},
                    {120, 90, {{50, 60, 119, 89}}},
                    {120, 90, {{0, 0, 5, 5}}}});
        // 40 bytes is the longest name a file may carry; the corrupt-header test has 41 refused.
        doc.m_pLayers[0].SetName("0123456789012345678901234567890123456789");
        // Not kept as empty: after the reload this layer is called LAYER2, after its place counted
        // from one.
        doc.m_pLayers[1].SetName("");
        doc.m_pLayers[2].SetName(kMainContour);
        doc.m_pLayers[2].m_nColor = 12;
        AddLine(doc, 1, 2, 30, 4, 0);
        AddLine(doc, 5, 5, 6, 7.5, 2);
        doc.m_nScaleNum = 1;
        doc.m_nScaleDen = 500;
        // The .rvx form carries the survey fields and the .rvz form does not: the offset 1000
        // comes back as 0 from .rvz, by which TheVersionNotTheNameDecidesTheForm tells the forms
        // apart.
        doc.m_nSurveyOffsetX = 1000;
        doc.m_dSurveyOriginY = 210.5;
        doc.m_dSurveyAngle = 0.25;
        doc.m_bSurveyFlip = 1;
        doc.m_nGridX = 50;
        doc.m_bSurveyShown = 1;
    }
    // layersKept is false for .rvd files, whose layers are merged, so a line's former layer number
    // has no counterpart there. The count is asserted first because the loop indexes both lists by
    // it. Coordinates are compared exactly, so a form that rounded them would fail.
    void ExpectSameElements(const CQvelDoc& a, const CQvelDoc& b, bool layersKept) {
        ASSERT_EQ(a.m_elements.GetCount(), b.m_elements.GetCount());
        for (int i = 0; i < a.m_elements.GetCount(); ++i) {
            // The cast holds because the tests put nothing but CVecLine into these documents; the
            // type of the loaded one is asserted before its fields are read.
            auto* x = static_cast<const CVecLine*>(a.m_elements.GetAt(i));
            auto* y = static_cast<const CVecLine*>(b.m_elements.GetAt(i));
            ASSERT_EQ(y->GetType(), kVecLine);
            EXPECT_EQ(x->m_ptStart.x, y->m_ptStart.x);
            EXPECT_EQ(x->m_ptEnd.y, y->m_ptEnd.y);
            if (layersKept) {
                EXPECT_EQ(x->m_nLayer, y->m_nLayer);
                EXPECT_EQ(x->m_nColor, y->m_nColor);
            }
        }
    }
};

TEST_F(NativeFileTest, ThreeLayerRvxReloadsEqualAndIsAThreePageTiff) {
    const std::string path = Path("plan.rvx");
    CQvelDoc saved;
    BuildThree(saved);
    ASSERT_TRUE(saved.SaveRvx(path.c_str()));
    EXPECT_TRUE(Leftovers().empty());

    CQvelDoc doc;
    Fresh(doc);
    ASSERT_TRUE(doc.LoadRvx(path.c_str()));
    ASSERT_EQ(doc.m_nLayerCount, 3);
    EXPECT_STREQ(doc.m_pLayers[0].GetName(), "0123456789012345678901234567890123456789");
    EXPECT_STREQ(doc.m_pLayers[1].GetName(), "LAYER2");
    EXPECT_STREQ(doc.m_pLayers[2].GetName(), kMainContour);
    EXPECT_EQ(doc.m_nMainContourLayer, 2);
    EXPECT_EQ(doc.m_nIndexContourLayer, -1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.m_pLayers[i].m_nColor, saved.m_pLayers[i].m_nColor) << i;
        EXPECT_TRUE(dftest::SameImage(doc.m_pLayers[i].m_hRaster, saved.m_pLayers[i].m_hRaster))
            << i;
    }
    ExpectSameElements(saved, doc, true);
    EXPECT_EQ(doc.m_dDpiX, 400);
    EXPECT_EQ(doc.m_nScaleDen, 500);
    EXPECT_EQ(doc.m_nSurveyOffsetX, 1000);
    EXPECT_EQ(doc.m_dSurveyOriginY, 210.5);
    EXPECT_EQ(doc.m_dSurveyAngle, 0.25);
    EXPECT_EQ(doc.m_nGridX, 50);
    EXPECT_EQ(doc.m_bSurveyShown, 1);

    // Any TIFF reader sees the three layers as pages.
    const auto pages = dftest::ReadTiffPages(path);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].black, 31 * 11);
    EXPECT_EQ(pages[1].black, 70 * 30);
    EXPECT_EQ(pages[2].black, 36);
    EXPECT_TRUE(pages[1].px[89][119]);
    const auto bytes = ReadBytes(path);
    // 364 bytes is the fixed header, after which the layer names start. A TIFF header takes just
    // the first 8 bytes and points to the first page from offset 4, so the document's own fields
    // can sit between it and the pages, version at 8 and flags at 12, without disturbing other
    // readers.
    ASSERT_GE(bytes.size(), 364u);
    EXPECT_EQ(std::memcmp(bytes.data(), "II*\0", 4), 0);
    EXPECT_EQ(le::GetU32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 8), kRvxVersion);
    EXPECT_EQ(le::GetU32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 12),
              kRvFlagVectors | kRvFlagRaster);
}

// A one-page drawing read straight into a document that has no layer yet, or still the
// layers of another drawing, comes back whole and exports.
TEST_F(NativeFileTest, AOnePageDrawingReadsIntoAnyDocument) {
    const std::string path = Path("one.rvx");
    CQvelDoc saved;
    Build(saved, {{120, 90, {{10, 10, 40, 20}}}});
    AddLine(saved, 1, 2, 30, 4, 0);
    ASSERT_TRUE(saved.SaveRvx(path.c_str()));
    // 0 leaves the document as constructed, without Build or Fresh; 3 leaves foreign layers with
    // layer 2 active. An active index of 2 kept after the load would lie outside the single layer,
    // so it must return to 0.
    for (const int before : {0, 3}) {
        SCOPED_TRACE(before);
        CQvelDoc doc;
        if (before) {
            Build(doc, {{16, 16, {}}, {16, 16, {}}, {16, 16, {}}});
            doc.m_nActiveLayer = 2;
        }
        ASSERT_TRUE(doc.LoadRvx(path.c_str()));
        ASSERT_EQ(doc.m_nLayerCount, 1);
        EXPECT_EQ(doc.m_nActiveLayer, 0);
        EXPECT_TRUE(dftest::SameImage(doc.m_pLayers[0].m_hRaster, saved.m_pLayers[0].m_hRaster));
        ExpectSameElements(saved, doc, true);
        EXPECT_TRUE(doc.ExportDrawing(Path(before ? "one3.dxf" : "one0.dxf").c_str()));
    }
    EXPECT_TRUE(boxes_.calls.empty());
}

TEST_F(NativeFileTest, TheVersionNotTheNameDecidesTheForm) {
    struct Case {
        const char* savedAs;  // writer
        const char* name;     // file name it is given
        bool survey;          // the survey fields come back
    };
    // The first two rows give a file the other form's extension, the last is the plain case.
    // survey follows savedAs, not the name.
    const Case cases[] = {{"rvz", "a.rvx", false}, {"rvx", "b.rvz", true}, {"rvz", "c.rvz", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        CQvelDoc saved;
        BuildThree(saved);
        ASSERT_TRUE(std::strcmp(c.savedAs, "rvx") == 0 ? saved.SaveRvx(path.c_str())
                                                       : saved.SaveRvz(path.c_str()));
        CQvelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
        ASSERT_EQ(doc.m_nLayerCount, 3);
        EXPECT_TRUE(dftest::SameImage(doc.m_pLayers[1].m_hRaster, saved.m_pLayers[1].m_hRaster));
        ExpectSameElements(saved, doc, true);
        EXPECT_EQ(doc.m_nSurveyOffsetX, c.survey ? 1000 : 0);
        EXPECT_EQ(doc.GetPathName(), path.c_str());
    }
    EXPECT_TRUE(boxes_.calls.empty());
}

TEST_F(NativeFileTest, WithoutBlackPixelsThePagesAreWrittenButBlankLayersRead) {
    const std::string path = Path("blank.rvx");
    CQvelDoc saved;
    Build(saved, {{64, 40, {}}, {64, 40, {}}});
    ASSERT_TRUE(saved.SaveRvx(path.c_str()));
    EXPECT_EQ(dftest::ReadTiffPages(path).size(), 2u);
    // Flags 0: neither raster nor vectors are announced, though the two pages are there. The
    // vector returned by ReadBytes lives until the end of the full expression, which keeps the
    // pointer valid for GetU32.
    EXPECT_EQ(le::GetU32(reinterpret_cast<const std::uint8_t*>(ReadBytes(path).data()) + 12), 0u);

    CQvelDoc doc;
    Fresh(doc);
    ASSERT_TRUE(doc.LoadRvx(path.c_str()));
    ASSERT_EQ(doc.m_nLayerCount, 2);
    double w = 0, h = 0;
    doc.m_pLayers[1].GetSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(doc.m_pLayers[1].m_nColor, 3);
    EXPECT_STREQ(doc.m_pLayers[1].GetName(), "L2");
}

TEST_F(NativeFileTest, RvdAndItsRvrRoundTripWithTheLayersMerged) {
    const std::string path = Path("plan.rvd");
    CQvelDoc saved;
    // Three separate boxes of 100 pixels, so a merged count says which layers took part: 200 for
    // the two visible ones, 300 had the hidden one been drawn.
    Build(
        saved,
        {{100, 60, {{0, 0, 9, 9}}}, {100, 60, {{90, 50, 99, 59}}}, {100, 60, {{40, 20, 49, 29}}}});
    saved.m_pLayers[2].m_bVisible = 0;  // hidden layers stay out of the merged page
    AddLine(saved, 1, 1, 8, 9, 1);
    saved.m_nScaleDen = 20;
    ASSERT_TRUE(saved.SaveRvd(path.c_str()));
    EXPECT_TRUE(Leftovers().empty());
    const auto bytes = ReadBytes(path);
    // The .rvd names its companion at offset 8, as a zero-terminated name without a folder.
    EXPECT_STREQ(bytes.data() + 8, "plan.rvr");

    // The companion holds the merged page, then the other layers as pages.
    const auto pages = dftest::ReadTiffPages(Path("plan.rvr"));
    // Page 0 is the merged picture; the layers after the first follow unmerged. The hidden layer's
    // 100 pixels are thus still in the file, though not in page 0.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].black, 200);
    EXPECT_EQ(pages[1].black, 100);
    EXPECT_EQ(pages[2].black, 100);

    CQvelDoc doc;
    Fresh(doc);
    ASSERT_TRUE(doc.LoadRvd(path.c_str()));
    EXPECT_EQ(doc.m_nLayerCount, 1);
    EXPECT_STREQ(doc.m_pLayers[0].GetName(), "LAYER1");
    EXPECT_EQ(ltest::Black(doc.m_pLayers[0].m_hRaster), 200);
    EXPECT_TRUE(PixelIsBlackTPicture(doc.m_pLayers[0].m_hRaster, 99, 59));
    EXPECT_EQ(doc.m_nScaleDen, 20);
    ExpectSameElements(saved, doc, false);
}

TEST_F(NativeFileTest, OldestRvdWithoutRasterGivesABlankLayerOfItsSize) {
    // 296 bytes make up the whole file: four doubles at 264, 272, 280 and 288, the last ending at
    // 296. They give the two resolutions, then width and height in pixels. Everything else but the
    // version is zero, and the scale still has to come out as 1 to 1.
    std::vector<char> b(296, 0);
    auto* p = reinterpret_cast<std::uint8_t*>(b.data());
    le::PutU32(p, kRvdVersionOld);
    le::PutF64(p + 264, 300);
    le::PutF64(p + 272, 300);
    le::PutF64(p + 280, 77);
    le::PutF64(p + 288, 33);
    const std::string path = Path("old.rvd");
    WriteBytes(path, b);
    CQvelDoc doc;
    Fresh(doc);
    ASSERT_TRUE(doc.LoadRvd(path.c_str()));
    double w = 0, h = 0;
    doc.m_pLayers[0].GetSize(&w, &h);
    EXPECT_EQ(w, 77);
    EXPECT_EQ(h, 33);
    EXPECT_EQ(doc.m_nScaleNum, 1);
    EXPECT_EQ(doc.m_nScaleDen, 1);
    EXPECT_EQ(doc.m_dDpiX, 300);
}

TEST_F(NativeFileTest, RvdTargetWithoutExtensionWritesNothing) {
    CQvelDoc doc;
    Build(doc, {{30, 30, {{1, 1, 3, 3}}}});
    // Refused without a message box, unlike a failed replace, which reports kMsgCannotSave.
    EXPECT_FALSE(doc.SaveRvd(Path("plan").c_str()));
    EXPECT_TRUE(boxes_.calls.empty());
    EXPECT_FALSE(CFile::Exists(Path("plan").c_str()));
    EXPECT_TRUE(Leftovers().empty());
}

// A save that cannot put its file in place leaves the old files exactly as they were:
// the rename fails (the replace hook), or another program holds the target.
TEST_F(NativeFileTest, AFailedReplaceKeepsTheOldFiles) {
    enum Way { kRenameFails, kHeldElsewhere };
    struct Case {
        const char* name;
        Way way;
    };
    const Case cases[] = {{"a.rvx", kRenameFails},
                          {"b.rvz", kRenameFails},
                          {"c.rvd", kRenameFails},
                          {"d.rvx", kHeldElsewhere},
                          {"e.rvd", kHeldElsewhere}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        const std::string companion = path.substr(0, path.size() - 4) + ".rvr";
        const bool rvd = path.substr(path.size() - 4) == ".rvd";
        auto save = [&](CQvelDoc& d) {
            return rvd                  ? d.SaveRvd(path.c_str())
                   : path.back() == 'z' ? d.SaveRvz(path.c_str())
                                        : d.SaveRvx(path.c_str());
        };
        // The first save makes the old files; the second, with a different box, tries to overwrite
        // them. If the bytes are unchanged afterwards, the second attempt left nothing behind.
        CQvelDoc first;
        Build(first, {{50, 50, {{1, 1, 10, 10}}}});
        AddLine(first, 0, 0, 1, 1, 0);
        ASSERT_TRUE(save(first));
        const auto oldDoc = ReadBytes(path);
        const auto oldRaster = rvd ? ReadBytes(companion) : std::vector<char>();
        ASSERT_FALSE(oldDoc.empty());
        ASSERT_TRUE(!rvd || !oldRaster.empty());

        CQvelDoc second;
        Build(second, {{50, 50, {{20, 20, 49, 49}}}});
        boxes_.calls.clear();
        CFileHold holder;
        if (c.way == kRenameFails) {
            // Only the document file's own step fails; the .rvr step before it succeeds.
            SetReplaceFileHook([&](const char* from, const char* to) {
                // In the .rvd case the new raster is already in place when this returns FALSE, so
                // the check of the companion below shows that the save also puts the former .rvr
                // back.
                return path == to ? FALSE : CFile::Rename(from, to);
            });
        } else {
            ASSERT_TRUE(holder.Hold(path.c_str()));
        }
        EXPECT_FALSE(save(second));
        EXPECT_EQ(Ids(), std::vector<UINT>{kMsgCannotSave});
        EXPECT_EQ(ReadBytes(path), oldDoc);
        if (rvd) {
            EXPECT_EQ(ReadBytes(companion), oldRaster);
        }
        EXPECT_TRUE(Leftovers().empty());
        // Taken out before the round ends, because the lambda refers to path, a local of this
        // round.
        SetReplaceFileHook(nullptr);
    }
}

TEST_F(NativeFileTest, WriteProtectedTargetIsReported) {
    const std::string path = Path("ro.rvx");
    WriteBytes(path, {'x'});
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(CQvelDoc::IsWritable(path.c_str(), TRUE));
    EXPECT_EQ(Ids(), std::vector<UINT>{kMsgWriteProtected});
    // A name with no file behind it counts as writable, so a first save is not held up.
    EXPECT_TRUE(CQvelDoc::IsWritable(Path("missing.rvx").c_str(), TRUE));
    ::chmod(path.c_str(), 0644);
}

// ---- damaged files -------------------------------------------------------------------------

class DamagedFileTest : public NativeFileTest {
protected:
    // Makes one sound .rvx file per test and keeps its bytes; the tests damage copies of them. The
    // names L1 and L2 from Build are two bytes long, on which the offsets in
    // CorruptHeaderFieldsAreRefused depend.
    void SetUp() override {
        NativeFileTest::SetUp();
        CQvelDoc saved;
        Build(saved, {{70, 50, {{3, 3, 30, 40}}}, {70, 50, {{40, 10, 69, 49}}}});
        AddLine(saved, 1, 2, 3, 4, 1);
        good_ = Path("good.rvx");
        ASSERT_TRUE(saved.SaveRvx(good_.c_str()));
        bytes_ = ReadBytes(good_);
    }
    // Opens the bytes as a document: it must fail with one of the readers' messages and
    // leave no path bound and no file held.
    void ExpectRefused(const std::vector<char>& bytes, std::vector<UINT> allowed) {
        const std::string path = Path("bad.rvx");
        WriteBytes(path, bytes);
        boxes_.calls.clear();
        CQvelDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
        EXPECT_TRUE(doc.GetPathName().IsEmpty());
        EXPECT_FALSE(IsFileHeldElsewhere(path.c_str()));
        ASSERT_FALSE(boxes_.calls.empty());
        // The last box is the one judged; others may come before it without failing the test.
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), boxes_.calls.back().id), allowed.end())
            << "message " << boxes_.calls.back().id;
    }
    std::string good_;
    std::vector<char> bytes_;
};

TEST_F(DamagedFileTest, EveryTruncationIsRefused) {
    // Every length below 420 is tried, from the empty file through the 364-byte header and the
    // names to the start of the vectors. Beyond that, steps of 7 keep the run short, and the file
    // lacking just its last byte is added at the end.
    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n < 420 && n < bytes_.size(); ++n) cuts.push_back(n);
    for (std::size_t n = 420; n < bytes_.size(); n += 7) cuts.push_back(n);
    cuts.push_back(bytes_.size() - 1);
    for (std::size_t n : cuts) {
        SCOPED_TRACE(n);
        ExpectRefused(std::vector<char>(bytes_.begin(), bytes_.begin() + static_cast<long>(n)),
                      {kMsgBadRvxHeader, kMsgCannotReadRaster, kMsgCannotReadVectors});
    }
}

TEST_F(DamagedFileTest, CorruptHeaderFieldsAreRefused) {
    struct Case {
        const char* what;
        std::size_t offset;
        int size;  // 2, 4 or 8 (double)
        double value;
        std::vector<UINT> messages;
    };
    const std::size_t names = 364;
    // The NaN row matters because NaN compares false with every number, so a test for dpi <= 0
    // alone would let it pass. The row with 3 layers for 2 pages may fail at either of two stages,
    // hence its two messages.
    const Case cases[] = {
        {"no layers", 56, 4, 0, {kMsgBadRvxHeader}},
        {"65 layers", 56, 4, 65, {kMsgBadRvxHeader}},
        {"negative count", 56, 4, -1, {kMsgBadRvxHeader}},
        {"more layers than pages", 56, 4, 3, {kMsgBadRvxHeader, kMsgCannotReadVectors}},
        {"zero dpi", 16, 8, 0, {kMsgBadRvxHeader}},
        {"negative dpi", 24, 8, -200, {kMsgBadRvxHeader}},
        {"not a number dpi", 16, 8, std::nan(""), {kMsgBadRvxHeader}},
        {"first page inside the header", 4, 4, 100, {kMsgBadRvxHeader}},
        {"first page past the end", 4, 4, 1e9, {kMsgBadRvxHeader}},
        {"name longer than 40", names, 2, 41, {kMsgBadRvxHeader}},
        {"name longer than the file", names, 2, 65535, {kMsgBadRvxHeader}},
        {"unknown version", 8, 4, 12345, {kMsgBadRvxHeader}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> b = bytes_;
        auto* p = reinterpret_cast<std::uint8_t*>(b.data()) + c.offset;
        // A negative double converted straight to an unsigned type is undefined, so the 4-byte
        // path goes through int64_t: -1 becomes 0xFFFFFFFF.
        if (c.size == 2)
            le::PutU16(p, static_cast<std::uint16_t>(c.value));
        else if (c.size == 4)
            le::PutU32(p, static_cast<std::uint32_t>(static_cast<std::int64_t>(c.value)));
        else
            le::PutF64(p, c.value);
        ExpectRefused(b, c.messages);
    }
    // A damaged vector block stops the read before the raster.
    std::vector<char> b = bytes_;
    // The names end here: each has a 2-byte length and 2 characters, so 364 + 2 * 4 = 372. The
    // write below goes to 372 + 44 = 416.
    const std::size_t vectors = 364 + 2 * (2 + 2);
    le::PutU32(reinterpret_cast<std::uint8_t*>(b.data()) + vectors + 4 + 8 + 32, 0x7fffffff);
    ExpectRefused(b, {kMsgCannotReadVectors});
}

TEST_F(DamagedFileTest, AMissingFileIsRefusedAsMissing) {
    // Native and raster files alike: one message, which says the file is not there.
    for (const char* name : {"none.rvx", "none.rvd", "none.tif"}) {
        SCOPED_TRACE(name);
        boxes_.calls.clear();
        CQvelDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(Path(name).c_str()));
        // Exactly one box: no reader may add a message of its own about the same file.
        ASSERT_EQ(boxes_.calls.size(), 1u);
        EXPECT_EQ(boxes_.calls[0].flags & MB_ICONMASK, MB_ICONERROR);
        EXPECT_EQ(boxes_.calls[0].text, "ファイルが見つかりません\n" + Path(name));
        EXPECT_TRUE(doc.GetPathName().IsEmpty());
    }
}

}  // namespace
