/*
 * Maps command ids to tool makers and cursors; the standard table is filled once from the command
 * rows and shared afterwards.
 */
#include "tools/framework/factory.h"

#include "document/cmdrow.h"
#include "tools/framework/operate.h"

void CToolFactory::Add(int id, UINT cursor, Maker make) {
    m_rows[id] = Row{std::move(make), cursor};
}

std::unique_ptr<VCKOperate> CToolFactory::Make(int id, UINT* cursor) const {
    *cursor = 0;
    auto it = m_rows.find(id);
    // Has can be true for a row whose maker is empty, yet no tool comes of it.
    if (it == m_rows.end() || !it->second.make) return nullptr;
    std::unique_ptr<VCKOperate> tool = it->second.make();
    if (tool) *cursor = it->second.cursor;
    return tool;
}

const CToolFactory& CToolFactory::Standard() {
    static const CToolFactory table = [] {
        CToolFactory f;
        for (const CCommand& c : CommandTable())
            if (c.make) f.Add(static_cast<int>(c.id), c.cursor, c.make);
        return f;
    }();
    return table;
}
