#pragma once
// Replacing a file in one step. A writer fills a temporary file in the target's folder and
// hands it to ReplaceFileWith, which gives it the target's permissions, flushes it to the
// disk, renames it over the target and flushes the folder, so that a failure at any point
// leaves the old file as it was and a crash leaves either the old or the new file.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// A new empty file, private to the user, in the folder ("." when empty) whose name begins
// with prefix; empty on failure. The name carries the making process's id
// (prefix "~vq" pid "~" six characters), so that a later save into the folder can tell the
// files of a save that was killed from those of a save still running (TidyFolder, which
// runs here first).
CString MakeFolderTempFile(const char* folder, const char* prefix);

// The process id in a temporary file name made by MakeFolderTempFile, or 0 for any other
// name.
long OwnTempFileOwner(const char* name);

// Undoes the replacements of a group of files (CReplaceGroup) that a save left unfinished,
// killed or failed — a save whose journal no process holds locked, whatever process now
// has its id — by putting the old files back, then removes the temporary files of our own
// naming whose process has ended. Runs before every save into a folder and before an open.
void TidyFolder(const char* folder);

// Copies a file's bytes to a new file (replacing it) and flushes them to the disk; FALSE
// unless every byte was copied.
BOOL CopyFileContents(const char* from, const char* to);

// Writes bytes to path through a temporary file and ReplaceFileWith: FALSE, with the old
// file as it was and no temporary file left, when anything fails.
BOOL WriteFileReplacing(const char* path, const void* data, std::size_t size,
                        const char* tempPrefix = "VAR");

// Why a file could not be written, for a message: the text of the system's error number
// (errno) that a failed write left; 0 when the failure left none.
std::string WriteFailureReason(int error);

// The file a replacement of path should put in place: the file a link at path points to
// (so that the link keeps pointing at the new file), else path itself.
std::string ReplaceTargetOf(const char* path);

// Flushes a closed file's data to the disk.
BOOL SyncFile(const char* path);

// TRUE when the file exists and another holder has it (an advisory lock, flock).
BOOL IsFileHeldElsewhere(const char* path);

// Puts a finished temporary file at the target in one step and gives it the target's
// permissions (the usual ones for a new file). FALSE, with the target as it was, when the
// target is held elsewhere, when a failed save's old file still waits to go back there (a
// journal the tidy could not finish names it), or anything fails; the temporary file is
// then the caller's to remove.
BOOL ReplaceFileWith(const char* temp, const char* target);

// Several files put in place as one: while a group is open on this thread, ReplaceFileWith
// readies its file (permissions, flush, the held-elsewhere check) and records it instead
// of renaming it. Commit then keeps a second name for every old target, writes a journal
// of the renames beside the first target, renames, and removes the journal, the step that
// makes the new files the saved ones, and then the old files. A failed rename puts the old
// files back before the journal goes. Whatever stops a commit before the journal is gone —
// a kill, a rename or removal that fails — the next TidyFolder there puts the old files
// back, so the files of a group are never seen half old and half new, and a save that said
// it failed is never finished later. An old file that cannot be put back stays under its
// second name with the journal, which the next TidyFolder tries again and no tidy removes;
// ReportFailure names it. A group closed without Commit removes the temporary files it
// recorded.
class CReplaceGroup {
public:
    CReplaceGroup();
    ~CReplaceGroup();
    CReplaceGroup(const CReplaceGroup&) = delete;
    CReplaceGroup& operator=(const CReplaceGroup&) = delete;
    BOOL Commit();
    // After a failed Commit, tells the user: the cannot-save message, with a line for each
    // target whose old file could not be put back naming the file that holds it.
    void ReportFailure() const;

    struct Entry {
        std::string temp, target, backup;
    };

private:
    friend BOOL ReplaceFileWith(const char* temp, const char* target);
    BOOL RollBack(const std::string& journal);
    CReplaceGroup* m_outer;
    std::vector<Entry> m_entries;
    // Target and the second name that holds its old file, for each one not put back.
    std::vector<std::pair<std::string, std::string>> m_kept;
    bool m_done = false;
};

// The step that puts the file in place (tests and the user interface install their own);
// the default renames. An empty function restores the default.
using ReplaceFileFunc = std::function<BOOL(const char* from, const char* to)>;
void SetReplaceFileHook(ReplaceFileFunc hook);

// A step of a file being written: called after every block a writer hands to a file
// (CFile, the INI engine, the raster kit's streams, the DXF writer) and around the step
// that puts a finished file in place. Tests install a hook to stop a saving process at
// each step; there is none by default.
using FileWriteStepHook = void (*)();
void SetFileWriteStepHook(FileWriteStepHook hook);
void FileWriteStep();
