/*
 * Appends errors to a log file and turns those at the abort level or above into a VrAbort
 * exception. The callback signature has no error code, so vrErrorLog stores the code in the run
 * state's log part, where vrDefaultAbortCallback picks it up for the exception. vrRunGuarded
 * installs that callback, runs a body, maps what it throws to a status and then cleans up the
 * database state. Err_Rtn takes the same path but never returns, whatever callback is installed.
 */
#include "vectorize/core/vrerrrtn.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrrunstate.h"

namespace {

const char kModuleName[] = "dav";
constexpr unsigned kMaxDumpBytes = 4096;

// Indexed by level, so the order must follow the VR_LEVEL_ values.
const char* const kLevelNames[] = {"debug",          "info",  "advisory",   "warning",
                                   "severe warning", "error", "fatal error"};

VrErrorLogState& State() { return vrRunState().log; }

const char* LevelName(int level) {
    // A level outside the range is reported as fatal, which also keeps the index inside the table.
    if (level < VR_LEVEL_DEBUG || level > VR_LEVEL_FATAL) level = VR_LEVEL_FATAL;
    return kLevelNames[level];
}

// The 24 characters of asctime's form ("Wed Jun 30 21:49:08 1993"), written without
// the C library's locale or its shared buffer.
void FormatStamp(std::time_t t, char out[32]) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    localtime_r(&t, &tm);
    // The double remainder keeps the index in range even for a negative field: -1 gives (-1 + 7) %
    // 7 = 6, "Sat".
    std::snprintf(out, 32, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[(tm.tm_wday % 7 + 7) % 7],
                  months[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  1900 + tm.tm_year);
}

// Prints little-endian 32-bit words, eight to a row, and cuts the data at kMaxDumpBytes. A partial
// last word is padded with zeros: the bytes 01 02 03 04 05 make (5 + 3) / 4 = 2 words, "04030201
// 00000005".
void WriteHexDump(std::FILE* f, const void* data, unsigned length) {
    const unsigned n = length < kMaxDumpBytes ? length : kMaxDumpBytes;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const unsigned words = (n + 3) / 4;
    for (unsigned w = 0; w < words; ++w) {
        unsigned long value = 0;
        for (unsigned b = 0; b < 4; ++b) {
            const unsigned i = 4 * w + b;
            if (i < n) value |= static_cast<unsigned long>(bytes[i]) << (8 * b);
        }
        if (w % 8 == 0) std::fputs("     ", f);
        std::fprintf(f, "%08lx ", value);
        if (w % 8 == 7 || w + 1 == words) std::fputc('\n', f);
    }
}

}  // namespace

void vrDefaultAbortCallback(int level, const char* message, const void*, unsigned) {
    throw VrAbort(level, State().lastErrorCode, message ? message : "Unspecified error");
}

void vrErrorLog(const char* sourceFile, int line, int level, int code, const char* message,
                const void* data, unsigned length) {
    // This return also skips the abort test below, so a level under VR_LOG_LEVEL never reaches the
    // callback.
    if (level < VR_LOG_LEVEL) return;
    VrErrorLogState& s = State();
    const std::time_t now = s.clock ? s.clock() : std::time(nullptr);

    // The threads of one run share the file; an entry is written whole.
    static std::mutex fileMutex;
    std::unique_lock fileLock(fileMutex);
    std::FILE* f = std::fopen(s.file.c_str(), "a");
    if (!f) {
        // The flag limits the notice to one per log state; a log that cannot be opened does not
        // stop the abort handling below.
        if (!s.openNoticeShown) {
            std::string upper = kModuleName;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            std::fprintf(stderr, "%serror: Error log file %s cannot be opened.\n", upper.c_str(),
                         s.file.c_str());
            s.openNoticeShown = true;
        }
    } else {
        char stamp[32];
        FormatStamp(now, stamp);
        std::fprintf(f, "%.24s in %s, line %ld (%s level)\n", stamp, sourceFile ? sourceFile : "",
                     static_cast<long>(line), LevelName(level));
        std::fprintf(f, "     %s\n", message ? message : "Unspecified error");
        if (data) WriteHexDump(f, data, length);
        std::fclose(f);
    }
    // Released before the callback, which may throw or log again; the mutex is not recursive.
    fileLock.unlock();

    if (level >= VR_ABORT_LEVEL) {
        // Must be set before the call, because the default callback reads it while throwing. With
        // no callback set, control returns to the caller even at a fatal level.
        s.lastErrorCode = code;
        if (s.abortCallback) s.abortCallback(level, message, data, length);
    }
}

VrAbortCallback vrSetAbortCallback(VrAbortCallback callback) {
    VrAbortCallback previous = State().abortCallback;
    State().abortCallback = callback;
    return previous;
}

VrAbortCallback vrSetSignalCallback(VrAbortCallback callback) {
    VrAbortCallback previous = State().signalCallback;
    State().signalCallback = callback;
    return previous;
}

int vrGetLastErrorCode() { return State().lastErrorCode; }
void vrClearLastErrorCode() { State().lastErrorCode = 0; }

void Err_Rtn(const char* text, unsigned code) {
    char message[200];
    // Only the low 16 bits of the code are shown, so 65537 prints as 1; the logged code is
    // VR_ERR_INTERNAL in every case.
    std::snprintf(message, sizeof message, "%s : Internal Error %d", text ? text : "",
                  static_cast<int>(static_cast<unsigned short>(code)));
    vrErrorLog("vrerrrtn", 51, VR_LEVEL_FATAL, VR_ERR_INTERNAL, message, nullptr, 0);
    // An installed callback returned: the internal state is still impossible, so leave
    // the run all the same rather than the process.
    throw VrAbort(VR_LEVEL_FATAL, VR_ERR_INTERNAL, message);
}

void Err_Rtn_code57(const char* text) { Err_Rtn(text, VR_IERR_CHECKER); }

void vrSetErrorLogFile(const std::string& path) { State().file = path; }
const std::string& vrGetErrorLogFile() { return State().file; }
void vrSetErrorLogClock(std::time_t (*clock)()) { State().clock = clock; }

int vrRunGuarded(const std::function<int()>& body) {
    const VrAbortCallback previousAbort = vrSetAbortCallback(vrDefaultAbortCallback);
    const VrAbortCallback previousSignal = vrSetSignalCallback(vrDefaultAbortCallback);
    vrClearLastErrorCode();
    // Taken before the body runs: blocks already live then belong to someone else, and dropping
    // every block after an abort would free those too.
    const bool memoryFreeBefore = vrDbLiveBlocks() == 0;

    int status;
    bool aborted = true;
    try {
        status = body();
        // Reached only when the body returns, so an error status it returns itself does not count
        // as an abort.
        aborted = false;
    } catch (const VrAbort& e) {
        status = e.code() == VR_ERR_NO_MEMORY ? R2V_NO_MEMORY : R2V_ABORTED;
    } catch (const std::bad_alloc&) {
        status = R2V_NO_MEMORY;
    } catch (const std::exception&) {
        status = R2V_ABORTED;
    }

    // Cleared before the blocks go, so that the context keeps no pointers into released memory.
    vrRunState().database = VrDatabaseContext{};
    if (aborted && memoryFreeBefore) vrDbReleaseAll();
    vrDbReleaseFreeMemory();
    vrSetAbortCallback(previousAbort);
    vrSetSignalCallback(previousSignal);
    return status;
}
