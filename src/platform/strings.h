#pragma once
// The string table of the system's messages, command strings and pane texts. Texts are
// UTF-8 in source; LoadStringCp932 gives the byte form that CString holds.
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

// The UTF-8 text of an id; empty when the table has no such id.
std::string_view LoadStringId(UINT id);
BOOL HasStringId(UINT id);
// The same text in CP932; empty when the table has no such id.
CString LoadStringCp932(UINT id);
// Every id of the table, ascending.
std::vector<UINT> StringTableIds();
