#pragma once
// The tool factory: command ids to the tool that serves them and the cursor shown while it
// runs. The program's factory is read from the command rows (document/cmdrow.h), where each
// tool command names its maker and cursor, so a new tool is one row there and no switch.
#include <functional>
#include <map>
#include <memory>

#include "platform/types.h"

class VCKOperate;

class CToolFactory {
public:
    using Maker = std::function<std::unique_ptr<VCKOperate>()>;
    struct Row {
        Maker make;
        UINT cursor = 0;
    };

    // Adds or replaces the row of an id.
    void Add(int id, UINT cursor, Maker make);
    template <class T>
    void Add(int id, UINT cursor) {
        Add(id, cursor, [] { return std::unique_ptr<VCKOperate>(new T()); });
    }
    BOOL Has(int id) const { return m_rows.count(id) != 0; }
    // A new tool of the id with its cursor; null (cursor 0) for an id without a row.
    std::unique_ptr<VCKOperate> Make(int id, UINT* cursor) const;

    // The program's factory: the tools of the installed command rows, read once.
    static const CToolFactory& Standard();

private:
    std::map<int, Row> m_rows;
};
