/*
 * Checks the exact text of the error log and what happens at its levels, then how a guarded run
 * turns failures into status codes. An entry gives time, place, level, message and a hex dump, and
 * from the severe level up the abort callback is called after it. Callback, clock and file can be
 * replaced, so many tests install a counting callback that returns, where the default one throws.
 * Its counters are globals and must be reset before a test reads them.
 */
#include <cstdlib>
#include <ctime>
#include <vector>

#include "vectorize/vrtest.h"

namespace {

std::time_t FixedClock() { return 1700000000; }  // Tue Nov 14 22:13:20 2023 UTC

int g_calls = 0;
int g_lastLevel = -1;
// Returns to the log instead of throwing, so a test can go on past an abort-level entry and count
// the calls.
void CountingCallback(int level, const char*, const void*, unsigned) {
    ++g_calls;
    g_lastLevel = level;
}

class ErrorLog : public VrTest {
protected:
    // Fixes time zone and clock so that the time in an entry is the same on each machine. The old
    // TZ is copied, because setenv may make the pointer from getenv invalid.
    void SetUp() override {
        VrTest::SetUp();
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) oldTz_ = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
        vrSetErrorLogClock(FixedClock);
        g_calls = 0;
        g_lastLevel = -1;
    }
    void TearDown() override {
        // An unset TZ differs from an empty one, so hadTz_ decides whether the variable is set
        // back or removed.
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        VrTest::TearDown();
    }
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(ErrorLog, Level4EntryWritesExactTextAndHexDumpThenCallsTheCallback) {
    vrSetAbortCallback(CountingCallback);
    // The dump shows little-endian words: bytes 1, 2, 3, 4 print as 04030201. The last two bytes,
    // 9 and 10, are padded with zeros to 00000a09.
    const unsigned char data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    vrErrorLog("vrdbutil.c", 77, VR_LEVEL_SEVERE, VR_ERR_INTERNAL, "something odd", data,
               sizeof data);
    EXPECT_EQ(LogText(),
              "Tue Nov 14 22:13:20 2023 in vrdbutil.c, line 77 (severe warning level)\n"
              "     something odd\n"
              "     04030201 08070605 00000a09 \n");
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_lastLevel, VR_LEVEL_SEVERE);
    EXPECT_EQ(vrGetLastErrorCode(), VR_ERR_INTERNAL);
}

TEST_F(ErrorLog, LevelsBelowTwoAreIgnoredAndLevelThreeContinues) {
    vrSetAbortCallback(CountingCallback);
    vrErrorLog("a.c", 1, VR_LEVEL_INFO, 5, "quiet", nullptr, 0);
    EXPECT_EQ(LogText(), "");
    // A null message is replaced by a fixed text, and a warning is written without calling the
    // callback.
    vrErrorLog("a.c", 2, VR_LEVEL_WARNING, 5, nullptr, nullptr, 0);
    EXPECT_EQ(LogText(),
              "Tue Nov 14 22:13:20 2023 in a.c, line 2 (warning level)\n     Unspecified error\n");
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(vrGetLastErrorCode(), 0);  // stored only at the abort level
}

TEST_F(ErrorLog, LevelNamesOutOfRangeAreFatal) {
    vrSetAbortCallback(CountingCallback);
    const struct {
        int level;
        const char* name;
    } cases[] = {{VR_LEVEL_ADVISORY, "advisory"},
                 {VR_LEVEL_ERROR, "error"},
                 {VR_LEVEL_FATAL, "fatal error"},
                 {9, "fatal error"}};  // beyond the last level
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // The file is removed for each case, because two cases expect the same name and an entry
        // left by the first would satisfy the second.
        std::filesystem::remove(dir_ / "dav.err");
        vrErrorLog("x.c", 3, c.level, 1, "m", nullptr, 0);
        // The opening parenthesis matters: without it, "error level)" would also be found in
        // "fatal error level)".
        EXPECT_NE(LogText().find(std::string("(") + c.name + " level)"), std::string::npos)
            << c.level;
    }
}

TEST_F(ErrorLog, HexDumpIsCappedAt4096BytesEightWordsALine) {
    vrSetAbortCallback(CountingCallback);
    std::vector<unsigned char> big(5000, 0xab);
    vrErrorLog("x.c", 1, VR_LEVEL_WARNING, 1, "big", big.data(), static_cast<unsigned>(big.size()));
    const std::string text = LogText();
    std::string line = "     ";
    for (int i = 0; i < 8; ++i) line += "abababab ";
    line += "\n";
    std::string dump;
    // Eight words of 4 bytes make 32 bytes a line, and 4096 / 32 = 128 lines; the last 904 of the
    // 5000 bytes are left out.
    for (int i = 0; i < 128; ++i) dump += line;
    const std::size_t header = text.find("     big\n");
    ASSERT_NE(header, std::string::npos);
    // The message line is 9 characters long: five blanks, "big" and the newline. The dump must be
    // all that follows it.
    EXPECT_EQ(text.substr(header + 9), dump);
}

TEST_F(ErrorLog, DefaultCallbackRaisesInsteadOfEndingTheProcess) {
    try {
        vrErrorLog("x.c", 1, VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "no room", nullptr, 0);
        FAIL() << "returned";
    } catch (const VrAbort& e) {
        EXPECT_EQ(e.code(), VR_ERR_NO_MEMORY);
        EXPECT_EQ(e.level(), VR_LEVEL_FATAL);
        EXPECT_STREQ(e.what(), "no room");
    }
}

TEST_F(ErrorLog, ErrRtnLogsInternalErrorAndNeverReturnsEvenWhenTheCallbackDoes) {
    vrSetAbortCallback(CountingCallback);
    // The low 16 bits of 0x10003A are 0x3A, which is 58, the number in the message. The callback
    // returns, so the exception comes from Err_Rtn itself.
    EXPECT_THROW(Err_Rtn("Error: something", 0x10003A), VrAbort);  // code taken as 16 bits
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(LogText(),
              "Tue Nov 14 22:13:20 2023 in vrerrrtn, line 51 (fatal error level)\n"
              "     Error: something : Internal Error 58\n");
    EXPECT_EQ(vrGetLastErrorCode(), VR_ERR_INTERNAL);
}

TEST_F(ErrorLog, UnopenableFileLosesTheEntryButStillAborts) {
    // The directory does not exist, so opening fails for both entries, yet the complaint appears
    // on stderr once. Only the level 4 entry calls the callback.
    vrSetErrorLogFile((dir_ / "missing" / "dav.err").string());
    vrSetAbortCallback(CountingCallback);
    testing::internal::CaptureStderr();
    vrErrorLog("x.c", 1, 3, 1, "a", nullptr, 0);
    vrErrorLog("x.c", 1, 4, 1, "b", nullptr, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "DAVerror: Error log file " + (dir_ / "missing" / "dav.err").string() +
                       " cannot be opened.\n");
    EXPECT_EQ(g_calls, 1);
}

TEST_F(ErrorLog, SetCallbacksReturnThePreviousOnes) {
    EXPECT_EQ(vrSetAbortCallback(CountingCallback), &vrDefaultAbortCallback);
    // Null is accepted and switches the callback off, so the level 4 entry below returns to the
    // caller.
    EXPECT_EQ(vrSetAbortCallback(nullptr), &CountingCallback);
    EXPECT_EQ(vrSetSignalCallback(CountingCallback), &vrDefaultAbortCallback);
    vrErrorLog("x.c", 1, 4, 1, "no callback at all", nullptr, 0);  // returns
    EXPECT_EQ(g_calls, 0);  // the signal callback is never called by the log
}

// ---- The run boundary ------------------------------------------------------------------

class RunBoundary : public VrTest {};

TEST_F(RunBoundary, MapsAbortsToStatusesAndRestoresCallbacks) {
    g_calls = 0;
    vrSetAbortCallback(CountingCallback);
    // A returned value passes through unchanged. Lack of memory gives R2V_NO_MEMORY, whether
    // logged or thrown as bad_alloc, and the other aborts give R2V_ABORTED.
    const struct {
        std::function<int()> body;
        int status;
    } cases[] = {
        {[] { return 0; }, 0},
        {[] { return 20; }, 20},
        {[]() -> int { Err_Rtn("Error: impossible", VR_IERR_DATABASE); }, R2V_ABORTED},
        {[] {
             VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "x - out of memory", nullptr, 0);
             return 0;
         },
         R2V_NO_MEMORY},
        {[] {
             VR_ERROR_LOG(VR_LEVEL_SEVERE, VR_ERR_RASTER_FILE, "bad raster", nullptr, 0);
             return 0;
         },
         R2V_ABORTED},
        {[]() -> int { throw std::bad_alloc(); }, R2V_NO_MEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(vrRunGuarded(c.body), c.status);
        // Setting the callback is the way to read the current one; setting the same one again
        // leaves things as they were for the next case.
        EXPECT_EQ(vrSetAbortCallback(CountingCallback), &CountingCallback);
    }
    EXPECT_EQ(g_calls, 0);  // the run's own callback was in force inside
}

TEST_F(RunBoundary, AbortReleasesTheRunsDatabasesAndContext) {
    const int status = vrRunGuarded([] {
        VrDatabasePairPtr pair(vrCreateVrDatabasePair());
        pair->first = vrCreateVrDatabaseHandle();
        V_Set_current_object(V_Create_record(VR_OBJECT));
        vrDbAddObject(V_Get_current_object(), pair->first);
        V_Link_record(V_Create_record(VR_BLOB));
        // No database leads to this record or its regres, so the live count reaches zero only if
        // the run boundary releases them itself.
        VrRecord* stray = V_Create_record(VR_LINK);  // held by nothing
        stray->link.reg = V_Create_regres();
        V_Begin_scan(VR_MASK_BLOBS, 0);
        V_Next_record();
        V_Remove_topo_references(stray, stray);  // not a blob: internal error
        return 0;
    });
    EXPECT_EQ(status, R2V_ABORTED);
    EXPECT_EQ(vrDbLiveBlocks(), 0u);
    EXPECT_EQ(V_Get_current_object(), nullptr);
    EXPECT_EQ(V_Get_scan_object(), nullptr);
    EXPECT_EQ(V_Get_root_object()->next, nullptr);
}

TEST_F(RunBoundary, KeepsBlocksThatWereInUseBeforeTheRun) {
    VrRecord* outside = V_Create_record(VR_BLOB);
    EXPECT_EQ(vrRunGuarded([]() -> int {
                  V_Create_record(VR_NODE);
                  Err_Rtn("x", 1);
              }),
              R2V_ABORTED);
    outside->junc.width = 10;  // still valid memory
    EXPECT_EQ(vrDbLiveBlocks(), 2u);
    // Neither record belongs to a database, so the test has to release them itself.
    vrDbReleaseAll();
}

}  // namespace
