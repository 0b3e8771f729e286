#pragma once
// Replacing a file in one step. A writer fills a temporary file in the target's folder and
// hands it to ReplaceFileWith, which gives it the target's permissions, flushes it to the
// disk, renames it over the target and flushes the folder, so that a failure at any point
// leaves the old file as it was and a crash leaves either the old or the new file.
#include <functional>
#include <string>

#include "platform/cstring.h"
#include "platform/types.h"

// A new empty file, private to the user, in the folder ("." when empty) whose name begins
// with prefix; empty on failure.
CString MakeFolderTempFile(const char* folder, const char* prefix);

// The file a replacement of path should put in place: the file a link at path points to
// (so that the link keeps pointing at the new file), else path itself.
std::string ReplaceTargetOf(const char* path);

// Flushes a closed file's data to the disk.
BOOL SyncFile(const char* path);

// TRUE when the file exists and another holder has it (an advisory lock, flock).
BOOL IsFileHeldElsewhere(const char* path);

// Puts a finished temporary file at the target in one step and gives it the target's
// permissions (the usual ones for a new file). FALSE, with the target as it was, when the
// target is held elsewhere or anything fails; the temporary file is then the caller's to
// remove.
BOOL ReplaceFileWith(const char* temp, const char* target);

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
