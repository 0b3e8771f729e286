#include "platform/filereplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cfile.h"
#include "platform/cp932.h"
#include "platform/filepath.h"
#include "platform/msgbox.h"
#include "platform/strings.h"

namespace {

constexpr char kOwnMark[] = "~vq";
// The journal of a group of replacements (CReplaceGroup) and the old files it keeps. While
// it is there the group is not done, and the tidy that finds it puts the old files back:
// the save removes it only once every new file is in place, and that removal is the step
// that makes the new files the saved ones. So the way a group ends never rests on a rename
// that may fail: a save that said it failed, whatever it could not move, and a save killed
// before its end are undone alike. Older builds renamed a journal to the second prefix to
// say it was being undone; such a journal is undone like any other.
constexpr char kJournalPrefix[] = "VQJ";
constexpr char kOldUndoPrefix[] = "VQU";
constexpr char kJournalMagic[] = "VQREPLACE1\n";

bool IsJournalName(const char* name) {
    return std::strncmp(name, kJournalPrefix, std::strlen(kJournalPrefix)) == 0 ||
           std::strncmp(name, kOldUndoPrefix, std::strlen(kOldUndoPrefix)) == 0;
}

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

// The group a thread's replacements join: each thread's own, opened and closed by the scope
// around a save, so that the writers below it need not be handed the group.
thread_local CReplaceGroup* g_openGroup = nullptr;

BOOL RenameStep(const char* from, const char* to) {
    return ReplaceHook() ? ReplaceHook()(from, to) : CFile::Rename(from, to);
}

bool ProcessIsGone(long pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Journal: the magic, the entry count, then per entry its temporary file, target and kept
// old file, each as a decimal length, ':' and the bytes, and "END" last: a journal
// without its end was cut short before any rename and means nothing.
std::string JournalText(const std::vector<CReplaceGroup::Entry>& entries) {
    std::string t = kJournalMagic;
    t += std::to_string(entries.size()) + "\n";
    for (const auto& e : entries)
        for (const std::string* f : {&e.temp, &e.target, &e.backup})
            t += std::to_string(f->size()) + ":" + *f + "\n";
    t += "END\n";
    return t;
}

bool ParseJournal(const std::string& t, std::vector<CReplaceGroup::Entry>* entries) {
    const std::size_t magic = std::strlen(kJournalMagic);
    if (t.compare(0, magic, kJournalMagic) != 0) return false;
    std::size_t at = magic;
    auto number = [&](char end, std::size_t* v) {
        std::size_t n = 0, digits = 0;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9' && digits < 9) {
            n = n * 10 + std::size_t(t[at++] - '0');
            ++digits;
        }
        if (digits == 0 || at >= t.size() || t[at] != end) return false;
        ++at;
        *v = n;
        return true;
    };
    std::size_t count = 0;
    if (!number('\n', &count) || count > 64) return false;
    for (std::size_t i = 0; i < count; ++i) {
        CReplaceGroup::Entry e;
        for (std::string* f : {&e.temp, &e.target, &e.backup}) {
            std::size_t n = 0;
            if (!number(':', &n) || n > 4096 || t.size() - at < n + 1 || t[at + n] != '\n')
                return false;
            *f = t.substr(at, n);
            at += n + 1;
        }
        if (e.temp.empty() || e.target.empty()) return false;
        entries->push_back(std::move(e));
    }
    return t.compare(at, std::string::npos, "END\n") == 0;
}

bool ReadWhole(const std::string& path, std::string* out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && out->size() < (1u << 20))
        out->append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return n == 0;
}

bool WriteWhole(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t at = 0; ok && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) at += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

std::string FolderOf(const std::string& path) {
    const std::string folder = PathFolder(path);
    return folder.empty() ? std::string(".") : folder;
}

bool OwnedByUs(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// A journal names only files of its own folder, and its temporary files are those of the
// process that wrote it: a journal put into a shared folder by someone else moves nothing
// of ours.
bool JournalEntriesAreOurs(const std::string& journal, long pid,
                           const std::vector<CReplaceGroup::Entry>& entries) {
    struct stat home;
    if (::stat(FolderOf(journal).c_str(), &home) != 0) return false;
    // The same folder, however its path is spelled.
    auto inHome = [&](const std::string& f) {
        struct stat st;
        return ::stat(FolderOf(f).c_str(), &st) == 0 && st.st_dev == home.st_dev &&
               st.st_ino == home.st_ino;
    };
    auto ownTemp = [&](const std::string& f) {
        return inHome(f) && OwnTempFileOwner(PathFileName(f).c_str()) == pid;
    };
    for (const auto& e : entries)
        if (!ownTemp(e.temp) || !inHome(e.target) || (!e.backup.empty() && !ownTemp(e.backup)))
            return false;
    return OwnedByUs(journal);
}

// Whether an entry of a group still has a file to move back: its temporary file is gone
// (it took its target's place and was not put back), and its old file still waits under
// its second name, or, with no old file, the new one is at the target.
bool StillToGoBack(const CReplaceGroup::Entry& e) {
    if (OwnedByUs(e.temp)) return false;
    return e.backup.empty() ? CFile::Exists(e.target.c_str()) : OwnedByUs(e.backup);
}

// The old files of a group put back: one put in place gets its old file back from its
// second name, or, with no old file, goes back to its temporary name. Every step can be
// repeated, so a roll-back cut short is finished by running it again. FALSE when an old
// file could not be put back (the others are).
bool PutOldFilesBack(const std::vector<CReplaceGroup::Entry>& entries) {
    bool all = true;
    for (std::size_t k = entries.size(); k-- > 0;) {
        const CReplaceGroup::Entry& e = entries[k];
        if (!StillToGoBack(e)) continue;
        const BOOL ok = e.backup.empty() ? RenameStep(e.target.c_str(), e.temp.c_str())
                                         : RenameStep(e.backup.c_str(), e.target.c_str());
        if (!ok) {
            all = false;
            continue;
        }
        SyncFolderOf(e.target.c_str());
        FileWriteStep();
    }
    return all;
}

// The journal first: once it is gone its temporary files and second names are only
// leftovers, which any later tidy may remove. FALSE while the journal is still there.
bool DropFinishedJournal(const std::string& journal,
                         const std::vector<CReplaceGroup::Entry>& entries) {
    if (!CFile::Remove(journal.c_str()) && CFile::Exists(journal.c_str())) return false;
    SyncFolderOf(journal.c_str());
    FileWriteStep();
    for (const auto& e : entries) {
        CFile::Remove(e.temp.c_str());
        if (!e.backup.empty()) CFile::Remove(e.backup.c_str());
    }
    return true;
}

// A journal is locked (flock) by the save that writes it from before its first byte until
// it is removed, so the lock, which dies with the process, tells a live save from a killed
// one; a process id may be taken again by another process after a restart or be another
// process's in another pid namespace. A killed or failed group whose journal is whole gets
// its old files back. A journal that cannot be finished stays, and the names of the files
// it needs go into keep, so that no tidy removes the only copy of a version, nor a
// temporary file whose absence would tell a later tidy that its target is ours to move.
void FinishJournal(const std::string& journal, long pid, std::vector<std::string>* keep) {
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string text;
    std::vector<CReplaceGroup::Entry> entries;
    const bool whole = ReadWhole(journal, &text) && ParseJournal(text, &entries);
    auto keepAll = [&] {
        for (const auto& e : entries) {
            keep->push_back(PathFileName(e.temp));
            if (!e.backup.empty()) keep->push_back(PathFileName(e.backup));
        }
        ::close(fd);
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return keepAll();  // the save is running
    // Removed while we waited for it, by its save that was done or by another tidy: the
    // files it names may be another save's by now.
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        return;
    }
    if (whole) {
        if (JournalEntriesAreOurs(journal, pid, entries)) {
            if (!PutOldFilesBack(entries) || !DropFinishedJournal(journal, entries))
                return keepAll();  // tried again later
            ::close(fd);
            return;
        }
    } else if (!ProcessIsGone(pid)) {
        // Not whole: a save killed before its first rename, or one that made the file and
        // has not locked it yet. Either way it moves nothing; only a gone writer's is dropped.
        ::close(fd);
        return;
    }
    CFile::Remove(journal.c_str());
    SyncFolderOf(journal.c_str());
    ::close(fd);
}

// The journal's lock and its text: FALSE when either cannot be had.
bool WriteLockedJournal(const std::string& path, const std::string& text, int* lockFd) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    *lockFd = fd;
    int r;
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) return false;
    return WriteWhole(path, text);
}

// Whether a roll-back that the tidy could not finish still has to move the file at target:
// a whole journal of ours that no save holds names it, and its old file (or, with none, the
// failed save's new file) is still to go back. A new file put there now would be the one
// that roll-back overwrites or removes once its renames work again.
bool AwaitsRollBack(const std::string& target) {
    const std::string dir = FolderOf(target), name = PathFileName(target);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::vector<std::pair<std::string, long>> journals;
    while (const dirent* e = ::readdir(d)) {
        const long pid = OwnTempFileOwner(e->d_name);
        if (pid != 0 && IsJournalName(e->d_name))
            journals.push_back({dir + "/" + e->d_name, pid});
    }
    ::closedir(d);
    for (const auto& [journal, pid] : journals) {
        if (!OwnedByUs(journal)) continue;
        const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // A save that holds its journal is running, and ends one way or the other itself.
        const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        std::string text;
        std::vector<CReplaceGroup::Entry> entries;
        const bool whole = unheld && ReadWhole(journal, &text) && ParseJournal(text, &entries) &&
                           JournalEntriesAreOurs(journal, pid, entries);
        ::close(fd);
        if (!whole) continue;
        for (const auto& e : entries)
            if (PathFileName(e.target) == name && StillToGoBack(e)) return true;
    }
    return false;
}

}  // namespace

void TidyFolder(const char* folder) {
    const std::string dir = folder && *folder ? std::string(folder) : std::string(".");
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    struct Journal {
        std::string path;
        long pid;
    };
    std::vector<Journal> journals;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const long pid = OwnTempFileOwner(e->d_name);
        if (pid == 0) continue;
        const bool journal = IsJournalName(e->d_name);
        // A journal's own lock says whether its save runs (FinishJournal); a stray temporary
        // file is left while a process of its id lives, which at worst keeps it a while.
        if (!journal && !ProcessIsGone(pid)) continue;
        const std::string path = dir + (dir.back() == '/' ? "" : "/") + e->d_name;
        // Only our own files: a folder may be shared with other users.
        if (!OwnedByUs(path)) continue;
        if (journal)
            journals.push_back({path, pid});
        else
            stale.push_back(path);
    }
    ::closedir(d);
    // Journals first: the files they name are theirs to put in place or back, and those of
    // a journal left unfinished are kept.
    std::vector<std::string> keep;
    for (const auto& j : journals) FinishJournal(j.path, j.pid, &keep);
    for (const auto& f : stale)
        if (std::find(keep.begin(), keep.end(), PathFileName(f)) == keep.end())
            CFile::Remove(f.c_str());
}

CString MakeFolderTempFile(const char* folder, const char* prefix) {
    const std::string dir = folder && *folder ? std::string(folder) : std::string(".");
    TidyFolder(dir.c_str());
    std::string tmpl = dir;
    if (tmpl.back() != '/') tmpl += '/';
    tmpl += prefix ? prefix : "";
    tmpl += kOwnMark;
    tmpl += std::to_string(static_cast<long>(::getpid()));
    tmpl += "~XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return CString();
    ::close(fd);
    return CString(tmpl);
}

long OwnTempFileOwner(const char* name) {
    const std::string_view n = name ? name : "";
    // ... "~vq" digits "~" six characters
    if (n.size() < 11 || n[n.size() - 7] != '~') return 0;
    const std::size_t mark = n.rfind(kOwnMark, n.size() - 8);
    if (mark == std::string_view::npos) return 0;
    const std::string_view digits = n.substr(mark + 3, n.size() - 7 - (mark + 3));
    if (digits.empty() || digits.size() > 9) return 0;
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    for (char c : n.substr(n.size() - 6))
        if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
    return pid;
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
    // Nor one whose old version a failed save could not put back yet: the tidy before this
    // save tried, and will again before the next one.
    if (AwaitsRollBack(target)) {
        errno = EBUSY;
        return FALSE;
    }
    // Whatever was appended to the temporary file since it was written reaches the disk
    // before the file takes the target's place.
    if (!SyncFile(temp)) return FALSE;
    if (CReplaceGroup* group = g_openGroup) {
        group->m_entries.push_back({temp, target, std::string()});
        return TRUE;
    }
    FileWriteStep();
    const BOOL ok = RenameStep(temp, target);
    if (!ok) return FALSE;
    FileWriteStep();
    SyncFolderOf(target);
    return TRUE;
}

void SetReplaceFileHook(ReplaceFileFunc hook) { ReplaceHook() = std::move(hook); }

namespace {
// The kill-save tests' step counter, reached from every writer of every file format; there is
// none in the program.
FileWriteStepHook g_writeStepHook = nullptr;
}

void SetFileWriteStepHook(FileWriteStepHook hook) { g_writeStepHook = hook; }

void FileWriteStep() {
    if (g_writeStepHook) g_writeStepHook();
}

BOOL CopyFileContents(const char* from, const char* to) {
    CFile in, out;
    if (!in.Open(from, CFile::modeRead) || !out.Open(to, CFile::modeCreate | CFile::modeWrite))
        return FALSE;
    std::vector<char> buf(1 << 16);
    long long copied = 0;
    for (;;) {
        const UINT n = in.Read(buf.data(), static_cast<UINT>(buf.size()));
        if (n == 0) break;
        if (!out.Write(buf.data(), n)) return FALSE;
        copied += n;
    }
    // A read error also ends the loop: only a copy of every byte counts.
    if (copied != in.GetLength()) return FALSE;
    return out.Sync() && out.Close();
}

BOOL WriteFileReplacing(const char* path, const void* data, std::size_t size,
                        const char* tempPrefix) {
    if (!path || !*path || size > 0xFFFFFFFFu) return FALSE;
    const std::string target = ReplaceTargetOf(path);
    const CString temp = MakeFolderTempFile(PathFolder(target).c_str(), tempPrefix);
    if (temp.IsEmpty()) return FALSE;
    CFile f;
    bool ok = f.Open(temp, CFile::modeCreate | CFile::modeWrite) &&
              f.Write(data, static_cast<UINT>(size)) && f.Sync();
    ok = f.Close() && ok;
    ok = ok && ReplaceFileWith(temp, target.c_str());
    if (!ok) {
        // The caller tells the reason of the step that failed, not of the clean-up.
        const int error = errno;
        CFile::Remove(temp);
        errno = error;
    }
    return ok ? TRUE : FALSE;
}

std::string WriteFailureReason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return std::string(LoadStringId(kStrNoSpace));
        case EROFS:
            return std::string(LoadStringId(kStrReadOnlyFileSystem));
        case EACCES:
        case EPERM:
            return std::string(LoadStringId(kStrNotPermitted));
        case ENOENT:
        case ENOTDIR:
            return std::string(LoadStringId(kStrNoFolder));
        case 0:
            return std::string(LoadStringId(kStrWriteError));
        default: {
            const std::string format(LoadStringId(kStrWriteErrorNumber));
            std::vector<char> text(format.size() + 16);
            std::snprintf(text.data(), text.size(), format.c_str(), error);
            return text.data();
        }
    }
}

// ---- groups of replacements ----------------------------------------------------------------

CReplaceGroup::CReplaceGroup() : m_outer(g_openGroup) { g_openGroup = this; }

CReplaceGroup::~CReplaceGroup() {
    g_openGroup = m_outer;
    if (!m_done)
        for (const auto& e : m_entries) CFile::Remove(e.temp.c_str());
}

BOOL CReplaceGroup::Commit() {
    g_openGroup = m_outer;
    m_done = true;
    m_kept.clear();
    if (m_entries.empty()) return TRUE;
    auto dropAll = [&] {
        for (const auto& e : m_entries) {
            CFile::Remove(e.temp.c_str());
            if (!e.backup.empty()) CFile::Remove(e.backup.c_str());
        }
        return FALSE;
    };
    // One file needs no journal: its rename alone is the step.
    if (m_entries.size() == 1) {
        const Entry& e = m_entries.front();
        FileWriteStep();
        if (!RenameStep(e.temp.c_str(), e.target.c_str())) return dropAll();
        FileWriteStep();
        SyncFolderOf(e.target.c_str());
        return TRUE;
    }
    // Every old target keeps a second name until the new files are all in place.
    for (auto& e : m_entries) {
        if (!CFile::Exists(e.target.c_str())) continue;
        e.backup = MakeFolderTempFile(PathFolder(e.target).c_str(), "VQK").str();
        if (e.backup.empty()) return dropAll();
        CFile::Remove(e.backup.c_str());
        // A second link costs nothing; a copy where the file system has none.
        if (::link(e.target.c_str(), e.backup.c_str()) != 0 &&
            !CopyFileContents(e.target.c_str(), e.backup.c_str()))
            return dropAll();
    }
    const std::string journal =
        MakeFolderTempFile(PathFolder(m_entries.front().target).c_str(), kJournalPrefix).str();
    if (journal.empty()) return dropAll();
    // Held until the journal is gone, whichever way the commit ends.
    struct Lock {
        int fd = -1;
        ~Lock() {
            if (fd >= 0) ::close(fd);
        }
    } lock;
    if (!WriteLockedJournal(journal, JournalText(m_entries), &lock.fd)) {
        CFile::Remove(journal.c_str());
        return dropAll();
    }
    SyncFolderOf(journal.c_str());
    FileWriteStep();
    for (const Entry& e : m_entries) {
        FileWriteStep();
        if (!RenameStep(e.temp.c_str(), e.target.c_str())) return RollBack(journal);
        FileWriteStep();
    }
    // The new files reach the disk as theirs before the journal's removal makes them the
    // saved ones; a journal that cannot be removed undoes them.
    for (const auto& e : m_entries) SyncFolderOf(e.target.c_str());
    if (!DropFinishedJournal(journal, m_entries)) return RollBack(journal);
    return TRUE;
}

// The journal stays until every old file is back, so that a kill during the roll-back, or an
// old file that cannot go back, leaves the roll-back to the next tidy, which finishes it
// the same way. The old versions that are not at their own names are where ReportFailure
// sends the user until then.
BOOL CReplaceGroup::RollBack(const std::string& journal) {
    if (PutOldFilesBack(m_entries) && DropFinishedJournal(journal, m_entries)) return FALSE;
    for (const Entry& e : m_entries)
        if (!e.backup.empty() && StillToGoBack(e))
            m_kept.push_back({e.target, e.backup});
    return FALSE;
}

void CReplaceGroup::ReportFailure() const {
    MessageBoxRequest r;
    r.id = kMsgCannotSave;
    r.flags = MB_ICONERROR;
    r.text = LoadStringId(kMsgCannotSave);
    const std::string format(LoadStringId(kMsgOldFileKept));
    for (const auto& [target, backup] : m_kept) {
        const std::string t = vq::ToUtf8(target), b = vq::ToUtf8(backup);
        std::vector<char> line(format.size() + t.size() + b.size() + 1);
        std::snprintf(line.data(), line.size(), format.c_str(), t.c_str(), b.c_str());
        r.text += "\n";
        r.text += line.data();
    }
    GetMessageBoxService().Show(r);
}
