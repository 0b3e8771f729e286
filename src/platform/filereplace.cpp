#include "platform/filereplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/cfile.h"
#include "platform/filepath.h"

namespace {

ReplaceFileFunc& ReplaceHook() {
    static ReplaceFileFunc hook;
    return hook;
}

// The rename itself reaches the disk with the folder.
void SyncFolderOf(const char* path) {
    const std::string folder = PathFolder(path);
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

CString MakeFolderTempFile(const char* folder, const char* prefix) {
    std::string tmpl = folder && *folder ? std::string(folder) : std::string(".");
    if (tmpl.back() != '/') tmpl += '/';
    tmpl += prefix ? prefix : "";
    tmpl += "XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return CString();
    ::close(fd);
    return CString(tmpl);
}

std::string ReplaceTargetOf(const char* path) {
    std::string target = path ? path : "";
    struct stat st;
    if (!target.empty() && ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    return target;
}

BOOL SyncFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FALSE;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

BOOL IsFileHeldElsewhere(const char* path) {
    if (!path || !*path) return FALSE;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FALSE;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

BOOL ReplaceFileWith(const char* temp, const char* target) {
    if (!temp || !target) return FALSE;
    // The new file gets the old one's permissions, or the usual ones for a new file
    // (the temporary file was made private).
    struct stat st;
    mode_t mode;
    if (::stat(target, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(temp, mode);
    // A file that another program holds is not replaced.
    if (IsFileHeldElsewhere(target)) return FALSE;
    // Whatever was appended to the temporary file since it was written reaches the disk
    // before the file takes the target's place.
    if (!SyncFile(temp)) return FALSE;
    FileWriteStep();
    const BOOL ok = ReplaceHook() ? ReplaceHook()(temp, target) : CFile::Rename(temp, target);
    if (!ok) return FALSE;
    FileWriteStep();
    SyncFolderOf(target);
    return TRUE;
}

void SetReplaceFileHook(ReplaceFileFunc hook) { ReplaceHook() = std::move(hook); }

namespace {
FileWriteStepHook g_writeStepHook = nullptr;
}

void SetFileWriteStepHook(FileWriteStepHook hook) { g_writeStepHook = hook; }

void FileWriteStep() {
    if (g_writeStepHook) g_writeStepHook();
}
