#pragma once
// The document's files: the native forms (.rvx, .rvz, .rvd with .rvr), the open and
// save by extension, the hold on an open document's files, multi-page TIFF pages, and
// the process-wide switches and replaceable steps of those paths.
//
// Everything here is free of CQvelDoc so that document.h can include it; the
// document's own operations are declared in document.h.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/dib.h"
#include "platform/filereplace.h"
#include "platform/types.h"

class CDialogService;

// ---- version stamps and header sizes -------------------------------------------------------
inline constexpr DWORD kRvxVersion = 20031125;      // written as .rvx
inline constexpr DWORD kRvxVersionOld = 20001005;   // read as .rvx
inline constexpr DWORD kRvzVersionLong = 20001020;  // read as .rvz, full header
inline constexpr DWORD kRvzVersion = 19990901;      // written as .rvz
inline constexpr DWORD kRvdVersion = 19980918;
inline constexpr DWORD kRvdVersionOld = 19960716;
inline constexpr int kRvxHeaderSize = 364;
inline constexpr int kRvzHeaderSize = 316;
inline constexpr int kRvdHeaderSize = 304;
inline constexpr int kRvdOldHeaderSize = 296;
inline constexpr int kRvdNameBytes = 256;

// Header flag bits.
inline constexpr DWORD kRvFlagVectors = 1;  // the element list is not empty
inline constexpr DWORD kRvFlagRaster = 2;   // some layer raster is not blank
inline constexpr DWORD kRvFlagPoints = 4;   // the point list is not empty (.rvx only)

// The three values of the modified state.
inline constexpr int kDocSaved = 0;
inline constexpr int kDocModified = 1;
inline constexpr int kDocRasterOnly = 2;  // saved as a raster file while elements exist

// ---- the switch of the new-document and open paths ---------------------------------------
// CCommandUi::newDocMode (convdriver.h) of the bound command services: 1 while a conversion
// or hand-over makes or opens documents quietly; 2 while a scan makes its drawing. The
// documents' own switches (the temporary save or restore at work, the open's failure
// report) are members of CQvelDoc.
struct CCommandUi;
int NewDocMode();
// Sets the mode of the services bound when the scope is made for the scope's length and
// puts the one before back at its end.
class CNewDocModeScope {
public:
    explicit CNewDocModeScope(int mode);
    ~CNewDocModeScope();
    CNewDocModeScope(const CNewDocModeScope&) = delete;
    CNewDocModeScope& operator=(const CNewDocModeScope&) = delete;

private:
    CCommandUi& m_ui;
    int m_saved;
};

// ---- replaceable steps (tests and the user interface install their own) -------------------

// What the file-save dialog of Save As is shown with: the proposed name, the filter
// string and the preselected filter (1 to 18, 0 for the dialog's default).
struct CSaveAsDialogRequest {
    CString proposed;
    const char* filter = nullptr;
    int filterIndex = 0;
};

// Reports a path to the recent-file hook of the bound command services (CCommandUi::
// recentFile); nothing without one.
using RecentFileFunc = std::function<void(const char* path)>;
void AddToRecentFileList(const char* path);

// ---- file names --------------------------------------------------------------------------
// The extension of the file name (the text from its last ".", the dot included), empty
// when the name has none. Dots in folder names do not count.
CString GetFileExtension(const char* path);
// The path with the file name's extension (from its last ".") replaced by ext; ext
// appended when the name has none.
CString ReplaceExtension(const char* path, const char* ext);
// The file name and extension after the last folder separator.
CString GetFileTitlePart(const char* path);

// The Save As extension table, index 1 to 18, and the Save As filter string.
inline constexpr int kSaveAsExtensionCount = 18;
const char* SaveAsExtension(int index);
int FindSaveAsExtension(const char* ext);  // 1 to 18, 0 when not in the table
extern const char* const kSaveAsFilter;

// ---- the hold on a document's files ---------------------------------------------------------
// A file held open for reading with a shared advisory lock (flock): another program that
// tests whether it can have the file alone, or that wants to put a new file in its place,
// sees it as in use.
class CFileHold {
public:
    CFileHold() = default;
    ~CFileHold() { Close(); }
    CFileHold(const CFileHold&) = delete;
    CFileHold& operator=(const CFileHold&) = delete;

    // FALSE when the file cannot be opened or another holds it.
    BOOL Hold(const char* path);
    void Close();
    BOOL IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// ---- multi-page TIFF ----------------------------------------------------------------------
void SwapBytes32(void* value);
void SwapBytes16(void* value);
// TRUE when the TIFF file's first IFD links to another; a short or unreadable file is
// not multi-page.
BOOL IsMultiPageTiff(const CString& path);
// Pages of a TIFF file (0 when it is not one).
int GetTiffPageCount(const char* path);

// ---- file replacement ---------------------------------------------------------------------
// Temporary files, putting them in place and the replace hook: platform/filereplace.h.

// ---- pages of the document's layers ---------------------------------------------------------
class CRasterLayer;

// A bottom-up 1-bit DIB: entry 0 of the palette white, entry 1 black (a set bit is black).
struct CLayerDib {
    BITMAPINFO1 info;
    std::vector<BYTE> bits;
};

// The layer's raster alone, at its own size. FALSE when it has none.
BOOL RenderLayerDib(const CRasterLayer& layer, double xDpi, double yDpi, CLayerDib* out);
// The visible layers merged at the size of layer `base`, each from its top left corner;
// withSelections adds the ink of their floating selections.
BOOL RenderMergedDib(const CRasterLayer* layers, int count, int base, double xDpi, double yDpi,
                     CLayerDib* out, BOOL withSelections = FALSE);

// The layer reads page `page` (from 0) of a raster file, the format detected. A file
// whose rows are damaged does not count as read. 1 on success. `threads` (as the
// conversion counts them, 0 one per core) may share the reading of a large page.
int LoadLayerPage(CRasterLayer& layer, const char* path, int page, int threads = 1);

// ---- the memory an open plans for ---------------------------------------------------------
// The bytes a layer of the given size takes before any content: the tile tables of its
// picture, selection and two work images and of an undo log as large.
long long LayerOpenBytes(double width, double height);
// TRUE when `layers` layers of the given size fit the open budget of `budgetMb`
// megabytes; a file declaring more is refused before anything is allocated for it.
BOOL FitsOpenBudget(long long budgetMb, int layers, double width, double height);
// The size (columns, rows) a raster file's page declares, from its header alone; FALSE
// when the file cannot be read as a raster.
BOOL ReadDeclaredPageSize(const char* path, int page, double* width, double* height);

// Appends a 1-bit DIB as the last page of an existing TIFF file (Group 4, one strip).
// libtiff's messages about the file are counted into `messages` when given.
BOOL AppendTiffPage(const char* path, const CLayerDib& dib, double xDpi, double yDpi,
                    int* messages = nullptr);
// Puts a page into an existing TIFF file where the user says through the dialog service
// (a page it replaces, or after the last), working on a copy that then replaces the file in one
// step. 1 done, 0 nothing chosen, -1 failed (the file as it was).
int PutPageIntoTiff(const char* target, const CLayerDib& dib, double xDpi, double yDpi,
                    CDialogService* dialogs);
