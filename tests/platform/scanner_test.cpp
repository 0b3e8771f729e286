// The SANE scanner layer against SANE's file-reading and test backends: what arrives,
// at which resolution, and how a missing scanner, a failing one and a stop are told.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/sanescanner.h"
#include "platform/scanwire.h"
#include "support/saneconf.h"

namespace {

class SaneScanner : public ::testing::Test {
protected:
    std::string PagePath(int kind) const {
        return saneconf::Folder() + "/page" + std::to_string(kind) + ".pnm";
    }
    ScanResult Scan(const std::string& source, double dpi, CScanPage* page,
                    const ScanProgressFunc& progress = {}) {
        return scanner.Acquire(source, dpi, progress, page, &error);
    }
    CSaneScanner scanner;
    std::string error;
};

TEST_F(SaneScanner, FilePageArrivesPixelForPixelAtTheResolutionAskedFor) {
    saneconf::Configure({"pnm", "test"});
    const saneconf::Page want;
    const struct {
        int kind;
        double dpi;
    } cases[] = {{4, 200}, {5, 300}, {6, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE("P" + std::to_string(c.kind));
        ASSERT_TRUE(saneconf::WritePnm(PagePath(c.kind), want, c.kind));
        scanner.presets = {{"filename", PagePath(c.kind)}};
        CScanPage page;
        ASSERT_EQ(Scan("pnm:0", c.dpi, &page), ScanResult::Ok) << error;
        ASSERT_EQ(page.width, want.width);
        ASSERT_EQ(page.height, want.height);
        EXPECT_EQ(page.dpi, c.dpi);
        EXPECT_EQ(page.requestedDpi, static_cast<int>(c.dpi));
        int wrong = 0;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x) wrong += page.Black(x, y) != want.Black(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(SaneScanner, ListsTheConfiguredScannersAndScansTheFirstWhenNoneIsNamed) {
    saneconf::Configure({"pnm"});
    EXPECT_TRUE(scanner.IsAvailable());
    const std::vector<CScanSource> sources = scanner.Sources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].name, "pnm:0");
    EXPECT_NE(sources[0].label.find("pnm:0"), std::string::npos);
    saneconf::Page want;
    want.width = 64;
    want.height = 9;
    ASSERT_TRUE(saneconf::WritePnm(PagePath(4), want, 4));
    scanner.presets = {{"filename", PagePath(4)}};
    CScanPage page;
    ASSERT_EQ(Scan("", 100, &page), ScanResult::Ok) << error;
    EXPECT_EQ(page.width, 64);
    EXPECT_EQ(page.height, 9);
    EXPECT_TRUE(page.Black(0, 0));
    EXPECT_FALSE(page.Black(50, 2));
}

TEST_F(SaneScanner, NoScannerIsToldAsNoSource) {
    saneconf::Configure({});
    EXPECT_TRUE(scanner.IsAvailable());
    EXPECT_TRUE(scanner.Sources().empty());
    CScanPage page;
    EXPECT_EQ(Scan("", 200, &page), ScanResult::NoSource);
    EXPECT_FALSE(error.empty());
    // A chosen scanner that has gone is the same.
    saneconf::Configure({"pnm"});
    EXPECT_EQ(Scan("pnm:7", 200, &page), ScanResult::NoSource);
    EXPECT_NE(error.find("pnm:7"), std::string::npos);
}

// The file reader's failure switches make its read fail as a real scanner's would; one
// that ends the page early leaves a short page, which is no page either.
TEST_F(SaneScanner, ScannerFailuresDuringTheTransferAreReported) {
    saneconf::Configure({"pnm"});
    ASSERT_TRUE(saneconf::WritePnm(PagePath(5), saneconf::Page{}, 5));
    for (const char* failure :
         {"status-ioerror", "status-jammed", "status-coveropen", "status-nodocs", "status-eof"}) {
        SCOPED_TRACE(failure);
        scanner.presets = {{"filename", PagePath(5)}, {"status", "no"}, {failure, "yes"}};
        CScanPage page;
        EXPECT_EQ(Scan("pnm:0", 200, &page), ScanResult::Failed);
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(SaneScanner, StoppingFromTheProgressCancelsAndTheScannerStaysUsable) {
    saneconf::Configure({"pnm"});
    saneconf::Page big;
    big.width = 1200;
    big.height = 900;  // grey: about sixteen reads
    ASSERT_TRUE(saneconf::WritePnm(PagePath(5), big, 5));
    scanner.presets = {{"filename", PagePath(5)}};
    // The progress is also asked while nothing has come (-1), so that a window stays
    // alive; the stop comes at the third percent known.
    std::vector<int> seen;
    CScanPage page;
    EXPECT_EQ(Scan("pnm:0", 200, &page,
                   [&seen](int percent) {
                       if (percent >= 0) seen.push_back(percent);
                       return seen.size() < 3;
                   }),
              ScanResult::Cancelled);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_GT(seen[0], 0);
    EXPECT_LT(seen[0], seen[2]);
    EXPECT_LT(seen[2], 100);
    // The next scan runs to its end.
    seen.clear();
    EXPECT_EQ(Scan("pnm:0", 200, &page,
                   [&seen](int percent) {
                       seen.push_back(percent);
                       return true;
                   }),
              ScanResult::Ok)
        << error;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_EQ(page.height, 900);
}

// Scanner backends cancel their reading threads at any instruction, inside the memory
// allocator too, and may hang or crash: their library is never loaded into the program.
TEST_F(SaneScanner, TheScannerLibraryStaysOutOfTheProgram) {
    saneconf::Configure({"pnm", "test"});
    ASSERT_TRUE(saneconf::WritePnm(PagePath(4), saneconf::Page{}, 4));
    scanner.presets = {{"filename", PagePath(4)}};
    EXPECT_TRUE(scanner.IsAvailable());
    EXPECT_FALSE(scanner.Sources().empty());
    CScanPage page;
    ASSERT_EQ(Scan("pnm:0", 200, &page), ScanResult::Ok) << error;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) EXPECT_EQ(line.find("libsane"), std::string::npos) << line;
}

// What comes back from the scan program is checked before it is believed: a page whose
// rows do not make up its sides, a result out of range or a cut body is refused.
TEST(ScanWire, ResultsThatDoNotHoldTogetherAreRefused) {
    CScanPage good;
    good.width = 10;
    good.height = 3;
    good.dpi = 200;
    good.requestedDpi = 200;
    good.rows.assign(6, 0x5A);
    const std::vector<char> body = scanwire::EncodeScan(ScanResult::Ok, "", good);
    ScanResult r = ScanResult::Failed;
    std::string error;
    CScanPage back;
    ASSERT_TRUE(scanwire::DecodeScan(body, &r, &error, &back));
    EXPECT_EQ(r, ScanResult::Ok);
    EXPECT_EQ(back.width, 10);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rows, good.rows);

    CScanPage shortRows = good;
    shortRows.rows.pop_back();
    CScanPage negative = good;
    negative.width = -8;
    std::vector<char> badCode = body;
    badCode[0] = 9;
    const std::vector<std::vector<char>> bad = {
        scanwire::EncodeScan(ScanResult::Ok, "", shortRows),
        scanwire::EncodeScan(ScanResult::Ok, "", negative),
        badCode,
        std::vector<char>(body.begin(), body.end() - 1),
        {},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(scanwire::DecodeScan(bad[i], &r, &error, &back));
    }
}

}  // namespace
