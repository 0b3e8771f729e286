#pragma once
// The program's own clipboard format on the system clipboard, so that elements and
// raster cut or copied in one running instance can be pasted in another.
//
// Block layout (little-endian): "VQCLIP01", u32 kind (1 raster, 2 elements), u32 the
// writing process, u32 its serial, i32 paper width and height in mm; then for elements
// the list's stored block, for raster the cut buffer's TIFF file.
#include <vector>

#include "platform/types.h"

// The format name under which the block is offered.
inline constexpr const char* kClipboardFormat = "application/x-varnelquist-clip";

// The internal clipboard (g_clipboard, document.h: its kind with its list or the cut buffer) as a
// block; FALSE when it holds nothing or cannot be read.
BOOL EncodeClipboard(std::vector<unsigned char>* out);
// Replaces the internal clipboard with a block's contents; FALSE (nothing changed) for a
// block that is not one of ours or is damaged.
BOOL DecodeClipboard(const std::vector<unsigned char>& block);

// Offers the internal clipboard on the system clipboard, when the bound command services
// (CCommandUi) lend one.
void PublishClipboard();
// Takes a block of another instance from the system clipboard into the internal one.
// A block the internal clipboard holds already (our own last one, one taken before) or
// one older than it (left there when our last cut or copy could not be offered) is left
// alone.
void TakeClipboard();
// Whether the system clipboard holds a block of the program's format.
BOOL SystemClipboardHoldsOurs();
