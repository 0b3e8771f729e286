// The transcript switched on by GTXTRACE.
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

#include "redit_fixture.h"

namespace rtest {
namespace {

// The fixture gives each test its own transcript path but leaves GTXTRACE unset, so that each test
// decides whether the variable is there before or after its first command.
class Trace : public ReditTest {
protected:
    void SetUp() override {
        ReditTest::SetUp();
        // Process id and test name keep tests that run side by side from sharing a transcript.
        path_ = ::testing::TempDir() + "redit_trace_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::remove(path_.c_str());
        // The switch is the process's: a test before may have turned it off for good.
        reditTraceReset();
    }
    void TearDown() override {
        unsetenv("GTXTRACE");
        std::remove(path_.c_str());
        ReditTest::TearDown();
    }
    // A file that was never created reads as an empty string, which the switched-off test relies
    // on.
    std::string read() {
        std::ifstream in(path_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    }
    std::string path_;
};

TEST_F(Trace, EveryCallIsWrittenAsSourceText) {
    // Must precede the first command, since that call settles whether tracing is on.
    setenv("GTXTRACE", path_.c_str(), 1);
    // The fractional 640.5 shows that extents keep their fraction, while a whole value such as 0
    // is written without a decimal point.
    reditZoom z{{0, 0, 640.5, 480}, 480, 640, 0, 0};
    ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), redit::kOk);
    reditLoad load{};
    // The backslash and the quotes must come out escaped again for the transcript to be valid
    // source text.
    std::snprintf(load.fn, sizeof load.fn, "%s", "C:\\scan \"1\".tif");
    RasterEditIgnoringStatus(REDIT_LOAD, &load);
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);
    RasterEditIgnoringStatus(200, nullptr);
    RasterEditIgnoringStatus(REDIT_STROKE_WIDTH, nullptr);

    const std::string t = read();
    // Five commands were issued, and each one, unknown numbers included, adds one pair of memory
    // lines.
    EXPECT_EQ(count(t, "/* Memory in use: "), 5);
    EXPECT_EQ(count(t, "/* Most memory used: "), 5);
    EXPECT_NE(t.find("    G_EXTENTS_XMIN(&REDIT_ZOOM_VIEWPORT(&aHandleZoom)) = 0;\n"),
              std::string::npos);
    EXPECT_NE(t.find("    G_EXTENTS_XMAX(&REDIT_ZOOM_VIEWPORT(&aHandleZoom)) = 640.5;\n"),
              std::string::npos);
    EXPECT_NE(t.find("    REDIT_ZOOM_CANVAS_NCOLS(&aHandleZoom) = 640;\n"), std::string::npos);
    EXPECT_NE(t.find("    RasterEdit(REDIT_ZOOM, &aHandleZoom);\n"), std::string::npos);
    EXPECT_NE(t.find("    strcpy(REDIT_LOAD_FN(&aHandleLoad), \"C:\\\\scan \\\"1\\\".tif\");\n"),
              std::string::npos);
    EXPECT_NE(t.find("    RasterEdit(REDIT_LOAD, &aHandleLoad);\n"), std::string::npos);
    EXPECT_NE(t.find("    RasterEdit(REDIT_ADD, NULL);\n"), std::string::npos);
    EXPECT_NE(t.find("    Unknown command = 200;\n"), std::string::npos);
    // REDIT_STROKE_WIDTH has a name in the code but is transcribed by its number, like the made-up
    // 200.
    EXPECT_NE(t.find("    Unknown command = 95;\n"), std::string::npos);
    // The zoom's lines come before its call, the calls in order.
    EXPECT_LT(t.find("REDIT_ZOOM_CANVAS_OFFSY"), t.find("RasterEdit(REDIT_ZOOM"));
    EXPECT_LT(t.find("RasterEdit(REDIT_ZOOM"), t.find("RasterEdit(REDIT_LOAD"));
}

TEST_F(Trace, TheFirstCallWithoutTheVariableSwitchesTracingOffForGood) {
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);
    // Setting the variable now comes too late: the call above has already fixed the switch at off,
    // and only reditTraceReset() would make it look again.
    setenv("GTXTRACE", path_.c_str(), 1);
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);
    EXPECT_TRUE(read().empty());
}

TEST_F(Trace, NestedCommandsAreTranscribedToo) {
    create(64, 32);
    setenv("GTXTRACE", path_.c_str(), 1);
    // Any command run while the variable was still unset would have switched tracing off, so the
    // reset has to follow both create() and setenv().
    reditTraceReset();
    reditSpeckle s{4, 4, 1};
    ASSERT_EQ(RasterEdit(REDIT_SPECKLE, &s), redit::kOk);
    const std::string t = read();
    EXPECT_NE(t.find("REDIT_SPECKLE_MODE(&aHandleSpeckle) = 1;"), std::string::npos);
    // The outer command is written before the ones it issues, so the transcript reads speckle,
    // then pick cut, then add.
    EXPECT_LT(t.find("RasterEdit(REDIT_SPECKLE,"), t.find("RasterEdit(REDIT_PICK_CUT, NULL);"));
    EXPECT_LT(t.find("RasterEdit(REDIT_PICK_CUT, NULL);"), t.find("RasterEdit(REDIT_ADD, NULL);"));
}

}  // namespace
}  // namespace rtest
