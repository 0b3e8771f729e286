// The registration data of the drawing-file manager: the keys the link file gives and the
// request file written from the typed values.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <fstream>

#include "dialogs/qpxdata.h"
#include "platform/cp932.h"
#include "platform/ini.h"
#include "platform/msgbox.h"

namespace {

// The folder name carries the process id, so test processes running at the same time do not write
// over each other's files. scoped_ takes the address of boxes_ and must stay declared after it:
// members are built in declaration order and destroyed in reverse, so the recorder outlives the
// object that points to it.
class QpxTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "qpx_" + std::to_string(::getpid());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Link(const std::string& utf8Body) {
        const std::string path = dir_ + "/qPX-Link.ini";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a caller loads the path. A further call replaces the file of the one
        // before.
        std::ofstream(path) << vq::FromUtf8(utf8Body).str();
        return path;
    }
    std::string dir_;
    CMessageBoxRecorder boxes_;
    CScopedMessageBoxService scoped_{&boxes_};
};

TEST_F(QpxTest, KeysComeFromTheLinkFile) {
    CQpxForm f = LoadQpxForm(
        Link("[KEY]\r\nKeynum=3\r\nqPX01=図番\r\nqPX01L=4\r\nqPX02=入力年月日\r\nqPX02L=8\r\n"
             "qPX03=登録フラグ\r\nqPX03L=1\r\n")
            .c_str(),
        "20261215");
    EXPECT_EQ(f.keyNumText.str(), "3");
    ASSERT_EQ(f.keys.size(), 3u);
    EXPECT_EQ(vq::ToUtf8(f.keys[0].label.str()), "図番");
    EXPECT_EQ(f.keys[0].maxLength, 4);
    // The date passed as the second argument lands in the 入力年月日 key, while the 登録フラグ key starts at
    // 0.
    EXPECT_EQ(f.keys[1].value.str(), "20261215");
    EXPECT_EQ(f.keys[2].value.str(), "0");

    // Twenty asked for: fourteen shown, the number written as read; none: fourteen.
    EXPECT_EQ(LoadQpxForm(Link("[KEY]\r\nKeynum=20\r\n").c_str(), "").keys.size(), 14u);
    EXPECT_EQ(LoadQpxForm(Link("[KEY]\r\nKeynum=20\r\n").c_str(), "").keyNumText.str(), "20");
    const CQpxForm none = LoadQpxForm((dir_ + "/missing.ini").c_str(), "");
    EXPECT_EQ(none.keys.size(), 14u);
    EXPECT_EQ(none.keyNumText.str(), "14");
}

TEST_F(QpxTest, RequestFileTakesValuesUpToTheirLength) {
    CQpxForm f = LoadQpxForm(
        Link("[KEY]\r\nKeynum=3\r\nqPX01=図番\r\nqPX01L=4\r\nqPX02=名称\r\nqPX02L=4\r\n"
             "qPX03=登録フラグ\r\nqPX03L=1\r\n")
            .c_str(),
        "");
    const std::string request = dir_ + "/qPX-Regist.ini";
    f.keys[0].value = CString("ABCD");              // exactly the length: passes
    f.keys[1].value = vq::FromUtf8("名称X");         // 5 bytes: one too many
    f.keys[2].value = CString("1");
    // The result is the zero-based index of the refused key, here 1 for keys[1], and -1 when
    // nothing is refused. The file is written even so, with KeyNum and qPX01 but no qPX02.
    EXPECT_EQ(WriteQpxRequest(request.c_str(), f), 1);
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_EQ(boxes_.calls[0].text, "名称の長さが不正です。");
    CIniFile ini;
    ASSERT_TRUE(ini.Load(request.c_str()));
    EXPECT_EQ(ini.GetString("KEY", "KeyNum").str(), "3");
    EXPECT_EQ(vq::ToUtf8(ini.GetString("KEY", "qPX01").str()), "図番,ABCD");
    EXPECT_TRUE(ini.GetString("KEY", "qPX02").IsEmpty());

    f.keys[1].value = vq::FromUtf8("名称");
    EXPECT_EQ(WriteQpxRequest(request.c_str(), f), -1);
    ASSERT_TRUE(ini.Load(request.c_str()));
    // The flag goes out as 0 whatever was typed.
    EXPECT_EQ(vq::ToUtf8(ini.GetString("KEY", "qPX03").str()), "登録フラグ,0");
}

}  // namespace
