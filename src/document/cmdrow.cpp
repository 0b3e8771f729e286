#include "document/cmdrow.h"

#include <algorithm>

namespace {
// Process-wide: the program installs its one command table at start, and the menus,
// toolbars and every document's dispatch read the same rows.
const std::vector<CCommand>* g_rows = nullptr;
}  // namespace

const std::vector<CCommand>& CommandTable() {
    static const std::vector<CCommand> none;
    return g_rows ? *g_rows : none;
}

void InstallCommandTable(const std::vector<CCommand>* rows) { g_rows = rows; }

const CCommand* FindCommand(UINT id) {
    const auto& t = CommandTable();
    auto it = std::find_if(t.begin(), t.end(), [id](const CCommand& c) { return c.id == id; });
    return it == t.end() ? nullptr : &*it;
}
