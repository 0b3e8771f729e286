#pragma once
// The export of a document to a drawing-exchange file (CQvelDoc::ExportDrawing, declared
// with the document): the route by the target's extension, the layer table, the paper
// size and the raster image written beside a DXF.
//
// The DXF our writer makes is the final file: no output converter runs after it, so a
// DWG target is refused by the writer and the .piw route answers that it is not built.
#include <string>
#include <vector>

#include "exchange/dxfwriter.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CQvelDoc;

// The layer table of the writers: one record per document layer, in layer order, with
// the layer's visibility, colour index / 2 and name.
std::vector<tagCnvLayerItem> MakeCnvLayerTable(const CQvelDoc& doc);

// The TIFF that goes beside a DXF target: its folder and name with the extension ".tif".
CString ExportImagePath(const char* target);

// Whether two paths name one file (the same file through links, or the same path when
// neither exists yet).
BOOL IsSameFile(const char* a, const char* b);
// An output never takes the place of the drawing's own file: FALSE, after saying so
// (kMsgOutputIsSource), when path is source.
BOOL MayOutputTo(const char* path, const char* source);
// An existing file beside the output (the raster image) is replaced only when the user
// agrees, with the Save As question; a refusal is reported (kMsgOutputNotReplaced). TRUE when
// path does not exist.
BOOL MayReplaceOutput(const char* path);
// Formats a string-table message with one or two texts (CP932) into UTF-8.
std::string OutputMessage(UINT id, const CString& a, const CString& b = CString());
