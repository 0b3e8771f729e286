#pragma once
// The program's command rows (document/cmdrow.h): one row per command, each holding all
// there is to know of it. The layer above the tools writes them, since a row names the
// frame's, the view's, the document's and the tools' handlers alike.
#include <vector>

#include "document/cmdrow.h"

const std::vector<CCommand>& StandardCommands();
// Installs the rows for the menus, toolbars, context menus and dispatch below to read.
void UseStandardCommands();
