#pragma once
// The conversion output commands without their dialogs: a drawing converted into one
// exchange file (DXF, .piw or the text of its texts), and the batch conversion of raster
// or native files into a folder. Every file is written beside its target first and put in
// place whole, so a failure never leaves a partial file over an existing one.
#include <functional>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CQvelDoc;
struct CAppSettings;

// ---- output types -------------------------------------------------------------------------
// OUTTYPE: 0 R14 DXF, 1 R14 DWG, 2 R12J DXF, 3 R12J DWG, 4 .piw, 5 text.
inline constexpr int kOutputTypeCount = 6;
// The extension of an output type (".dxf", ".dwg", ".dxf", ".dwg", ".piw", ".txt"); ".dxf"
// outside the table.
const char* OutputTypeExtension(int type);
BOOL IsDwgOutputType(int type);
// The name the single output writes to: the type's extension appended when the name has
// no '.', or ends with none of the six extensions (no case).
CString CompleteOutputName(const CString& name, int type);

// ---- the text export ----------------------------------------------------------------------
// Lines of a text element's string (at most its first 255 bytes) split at CR LF, LF and
// the two-byte break F0 C5; one CR LF at the very end is no line of its own. A string
// ending in LF or F0 C5 has an empty last line.
int CountTextLines(const CString& text);
// Line `index` (from 0) of the string; empty outside the lines.
CString GetTextLine(const CString& text, int index);
// Every line of every text element, in list order, one line each with "\n" after it.
// 61449 when the document has no text element; kMsgCannotSave when the file cannot be written.
BOOL ExportTextFile(const CQvelDoc& doc, const char* path);

// ---- the active document lent for a while ------------------------------------------------
// Converted elements take the active document's active layer and colour, so the document
// being filled is made the active one while it is; the previous source comes back after.
class CActiveDocumentScope {
public:
    explicit CActiveDocumentScope(CQvelDoc* doc);
    ~CActiveDocumentScope();
    CActiveDocumentScope(const CActiveDocumentScope&) = delete;
    CActiveDocumentScope& operator=(const CActiveDocumentScope&) = delete;

private:
    std::function<CQvelDoc*()> m_prevSource;
    CQvelDoc* m_prevDoc;
};

// ---- single and batch conversion ---------------------------------------------------------
// The single output of a drawing (not the text type): a new document like the source
// receives its elements and, as the source's conversion parameters ask, its raster
// (vectorized there unless the raster itself is written); layer colours and polyline
// cuts by those parameters; exported with
// output mode 1. The source keeps everything but its selection. FALSE when nothing was
// written (the user has been told).
BOOL ConvertDrawingToFile(CQvelDoc& source, const char* target);
// One file of a batch: the source opened quietly, specks removed and every layer
// vectorized under the conversion parameters of `settings`, exported with output mode 2.
// FALSE when the source could not be read (kMsgCannotRead) or nothing was written.
BOOL BatchConvertFile(CAppSettings& settings, const char* source, const char* target);

// Whether a folder takes a new file (one is made and removed): FALSE after message
// kMsgBadOutputFolder.
BOOL CheckOutputFolder(const CString& folder);
// folder + "/" (when it has none) + the source's name with its last extension replaced by
// the output type's.
CString BatchTargetPath(const CString& folder, const CString& source, int outputType);

struct CBatchReport {
    std::vector<CString> written;  // output paths, in order
    std::vector<CString> failed;   // source paths that gave no file
    // Why each file of `failed` gave none (UTF-8), in the same order; empty when the run
    // was refused as a whole (the user has been told).
    std::vector<std::string> reasons;
    BOOL stopped = FALSE;          // the user stopped the run
};
// Told before each file (index from 0 of count); FALSE stops the run before that file.
using BatchProgressFunc = std::function<BOOL(int index, int count, const CString& source)>;
// The batch over the sources into the folder with the type's extension: one file after
// the other; a failed one is kept in the report with its reason and the run goes on.
// Nothing runs when the folder cannot take a file (kMsgBadOutputFolder) or the type is DWG
// (refused).
CBatchReport RunBatchConversion(const std::vector<CString>& sources, const CString& folder,
                                int outputType, const BatchProgressFunc& progress);
