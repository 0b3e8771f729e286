#pragma once
// The vectorizer's error log "dav.err", its abort callback and the conversion-run
// boundary that turns an abort into a raster edit status.
//
// A fatal entry never ends the process: the default abort callback raises VrAbort, and
// the conversion run catches it at its boundary (vrRunGuarded) and reports R2V_ABORTED
// (24), or R2V_NO_MEMORY (27) when the abort came from exhausted memory, so the user keeps the open drawing.
#include <ctime>
#include <exception>
#include <functional>
#include <string>

#include "vectorize/core/vrstatus.h"

// Callback shape of both the abort and the signal callback.
using VrAbortCallback = void (*)(int level, const char* message, const void* data, unsigned length);

// Codes the callers pass.
constexpr int VR_ERR_RASTER_FILE = 2;
constexpr int VR_ERR_NO_MEMORY = 6;
constexpr int VR_ERR_INTERNAL = 7;

// Levels of entries (the names the log writes).
constexpr int VR_LEVEL_DEBUG = 0;
constexpr int VR_LEVEL_INFO = 1;
constexpr int VR_LEVEL_ADVISORY = 2;
constexpr int VR_LEVEL_WARNING = 3;
constexpr int VR_LEVEL_SEVERE = 4;
constexpr int VR_LEVEL_ERROR = 5;
constexpr int VR_LEVEL_FATAL = 6;

constexpr int VR_LOG_LEVEL = VR_LEVEL_ADVISORY;  // entries below are not written
constexpr int VR_ABORT_LEVEL = VR_LEVEL_SEVERE;  // entries at or above call the abort callback

// Codes of internal errors (Err_Rtn).
constexpr unsigned VR_IERR_CHECKER = 57;   // a default case of the consistency checker
constexpr unsigned VR_IERR_DATABASE = 58;  // a record's references or lists found broken
constexpr unsigned VR_IERR_JUNCTION = 59;  // junction processing found an impossible state
constexpr unsigned VR_IERR_COMBINE = 213;  // two records to combine that do not meet

// Raised by the default abort callback and by Err_Rtn; carries the stored error code.
class VrAbort : public std::exception {
public:
    VrAbort(int level, int code, std::string message)
        : m_level(level), m_code(code), m_message(std::move(message)) {}
    int level() const { return m_level; }
    int code() const { return m_code; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    int m_level;
    int m_code;
    std::string m_message;
};

void vrErrorLog(const char* sourceFile, int line, int level, int code, const char* message,
                const void* data, unsigned length);
VrAbortCallback vrSetAbortCallback(VrAbortCallback callback);
VrAbortCallback vrSetSignalCallback(VrAbortCallback callback);
// The default of both callbacks: raises VrAbort with the stored error code.
void vrDefaultAbortCallback(int level, const char* message, const void* data, unsigned length);

int vrGetLastErrorCode();
void vrClearLastErrorCode();

// Fatal internal error: logs "<text> : Internal Error <code>" at level 6 with code 7.
// Never returns: when an installed callback returns, VrAbort is raised all the same.
[[noreturn]] void Err_Rtn(const char* text, unsigned code);
[[noreturn]] void Err_Rtn_code57(const char* text);

// Where entries go ("dav.err" in the current directory unless changed).
void vrSetErrorLogFile(const std::string& path);
const std::string& vrGetErrorLogFile();
// The clock stamped on entries (null restores the system clock).
void vrSetErrorLogClock(std::time_t (*clock)());

// Runs one conversion. An abort anywhere inside (VrAbort, or std::bad_alloc from a
// container) ends the body; the result is then 27 for exhausted memory and 24 for any
// other failure. Whatever the outcome, the callbacks in force before are restored and
// the current-database context is cleared; after an abort, database memory taken
// during the run is released when none was in use before it.
int vrRunGuarded(const std::function<int()>& body);

// The source name callers pass: the file name without its folders.
constexpr const char* vrSourceName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

#define VR_ERROR_LOG(level, code, message, data, length) \
    vrErrorLog(vrSourceName(__FILE__), __LINE__, (level), (code), (message), (data), (length))
