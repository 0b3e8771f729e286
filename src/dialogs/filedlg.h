#pragma once
// The rules of the raster-file dialogs (names, extensions, filter changes) and the reduced
// picture of a drawing that the open dialog shows beside its file list.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// Usable lengths of the extension list: an open dialog uses the first 17 entries, a save
// dialog all 18 (entry n belongs to filter n).
inline constexpr int kOpenListLength = 17;
inline constexpr int kSaveListLength = 18;
// Entry n (1..18) of the extension list, null outside it.
const char* FileListExtension(int n);
// The open dialogs' filter string (17 raster types and all files).
extern const char* const kOpenFilter;

// A "." with ".tiff" or at most three characters after the last one.
bool FileHasExtension(const CString& path);
// The first of the first `length` list entries the path ends with (no case), 1-based; 0: none.
int MatchFileList(const CString& path, int length);
// The name the file-name field shows after the user picks filter `index`.
CString NameForFilterChange(const CString& name, int index, int length);
// The open dialog's check of a chosen path under filter `index`: 0 when it may be opened,
// else the message (kMsgBadFileName bad name or missing file, kMsgBadExtension wrong extension).
UINT CheckOpenFileName(const CString& path, int index);

// Where the file dialogs start. `given` is the folder the dialog is asked to start in (the
// work folder, the folder of a proposed file), or a file whose folder that is; it wins when
// it is set and exists. An unset work folder reads as the root, which counts as not set.
// Otherwise: the folder the user last opened or saved a file in, or chose in a file dialog,
// in this session; else the folder of the active document's file; else the home folder.
CString FileDialogFolder(const CString& given);
// The work folder the output commands propose names in, ending with "/": the work folder
// of the settings when it is set (the root counts as not set) and exists; else the user's
// documents folder; else the home folder.
CString WorkFolderOrDefault(const CString& workFolder);
// Whether a name holds a wildcard ('*' or '?'): a pattern, never a file to write.
bool HasWildcard(const CString& path);
// A file opened or saved, or a path chosen in a file dialog: its folder (a folder: itself)
// is where the next dialog starts unless told otherwise. Paths that do not exist are left.
void RememberFileFolder(const CString& path);
// The folder remembered last in this session; empty before any.
CString LastFileFolder();
void ForgetFileFolders();

// A reduced picture: 0x00RRGGBB pixels, row by row from the top.
struct CPreviewImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};
// Pages the file offers to the preview (a TIFF's pages; 1 for any other file).
int PreviewPageCount(const char* path);
// The drawing of a file (page `page` of a TIFF) reduced into width x height, aspect kept,
// on the work-window background; ink is drawn in the colour-table's colour 0. FALSE
// (and the background alone) when the file is not a drawing the program reads.
BOOL MakeFilePreview(const char* path, int page, int width, int height, CPreviewImage* out);
