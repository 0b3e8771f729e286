#pragma once
// The export of a document to a drawing-exchange file (CQvelDoc::ExportDrawing, declared
// with the document): the route by the target's extension, the layer table, the paper
// size and the raster image written beside a DXF.
//
// The DXF our writer makes is the final file: no output converter runs after it, so a
// DWG target is refused by the writer and the .piw route answers that it is not built.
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
