// Write and copy failures that must not pass for success: the temporary files of a save
// are put over the user's file only when they are complete.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/docfile.h"
#include "document/tiffwriter.h"
#include "platform/msgbox.h"

namespace {

namespace fs = std::filesystem;

class WriteFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("vq_review_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    CMessageBoxRecorder boxes_;
    CScopedMessageBoxService scoped_{&boxes_};
};

// A full disk often shows only when the last buffered bytes are written out; the page
// writer must notice it then too.
TEST_F(WriteFailureTest, PageWriterReportsAFullDisk) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const int w = 40, h = 30;
    BITMAPINFO1 info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 1;
    const DWORD stride = DibRowStride(w, 1);
    info.bmiHeader.biSizeImage = stride * h;
    info.bmiColors[0] = RGBQUAD{255, 255, 255, 0};
    info.bmiColors[1] = RGBQUAD{0, 0, 0, 0};
    std::vector<BYTE> bits(static_cast<std::size_t>(stride) * h, 0);
    for (int y = 5; y < 20; ++y) bits[static_cast<std::size_t>(y) * stride + 1] = 0xF0;

    for (const int compression : {kTiffCompressionNone, kTiffCompressionG4}) {
        SCOPED_TRACE(compression);
        boxes_.calls.clear();
        EXPECT_FALSE(WriteTiffFile("/dev/full", info, bits.data(), 200, 200, compression, FALSE));
        ASSERT_EQ(boxes_.calls.size(), 1u);
        EXPECT_EQ(boxes_.calls[0].id, 50016u);
    }

    // The same page on a real disk is written.
    boxes_.calls.clear();
    const std::string ok = (dir_ / "page.tif").string();
    EXPECT_TRUE(
        WriteTiffFile(ok.c_str(), info, bits.data(), 200, 200, kTiffCompressionNone, FALSE));
    EXPECT_TRUE(boxes_.calls.empty());
    EXPECT_GT(fs::file_size(ok), static_cast<std::uintmax_t>(stride) * h);
}

// The copy that a page insertion works on, and the backup of a companion file, must
// hold every byte: a source that cannot be read is a failed copy, not a short one.
TEST_F(WriteFailureTest, CopyOfAnUnreadableSourceFails) {
    const std::string to = (dir_ / "copy").string();

    const fs::path folder = dir_ / "folder";
    fs::create_directory(folder);
    std::ofstream(folder / "inside") << "x";
    EXPECT_FALSE(CopyFileContents(folder.string().c_str(), to.c_str()));
    EXPECT_FALSE(CopyFileContents((dir_ / "missing").string().c_str(), to.c_str()));

    // A readable file of more than one buffer is copied whole.
    const std::string from = (dir_ / "from").string();
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    std::ofstream(from, std::ios::binary) << bytes;
    ASSERT_TRUE(CopyFileContents(from.c_str(), to.c_str()));
    std::ifstream in(to, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, bytes);
}

}  // namespace
