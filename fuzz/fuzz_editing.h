#pragma once
// The event codes of the editing fuzzer's input, shared with the seed writer. After the
// header byte and the drawing, each event is one of these codes (the byte modulo
// kOpCount) followed by its operands.
#include <cstdint>
#include <vector>

#include "platform/cmdids.h"
#include "commands/rows.h"
#include "view/frame.h"

namespace editfuzz {

enum class Op : std::uint8_t {
    Command,            // a registry command: two bytes, the index modulo the commands
    ClickElement,       // key bits, element index, point index
    ClickIntersection,  // two element indexes, intersection index
    ClickFree,          // key bits, x, y (client pixels)
    Drag,               // x, y, x, y
    Move,               // x, y
    Type,               // the entry (index into the typed texts, then its values)
    Enter,
    Escape,
    RightClick,  // x, y
    DoubleClick,  // x, y, element index, point index
    Undo,
    Redo,
    SelectAll,
    Deselect,
    Delete,
    Cut,
    Copy,
    Paste,
    Mode,    // which switch
    Option,  // control index, item
    Arrow,   // which Ctrl+arrow key
    Time,    // how long
    Count
};
inline constexpr int kOpCount = static_cast<int>(Op::Count);

// Sessions are cut after this many events, so that an input runs in milliseconds.
inline constexpr int kMaxEvents = 48;

// Commands a headless session cannot run: the scanner ones reach a device, and the batch
// conversion walks and writes whole folders the user names.
inline bool IsLeftOut(UINT id) {
    return id == static_cast<UINT>(kCmdNewScan) || id == static_cast<UINT>(kCmdSelectScanner) ||
           id == static_cast<UINT>(kCmdOutputBatch);
}

// The commands of the registry an event may start, in registry order.
inline const std::vector<UINT>& Commands() {
    static const std::vector<UINT> ids = [] {
        UseStandardCommands();
        std::vector<UINT> out;
        for (const CCommand& c : CommandTable())
            if (!IsLeftOut(c.id)) out.push_back(c.id);
        return out;
    }();
    return ids;
}

}  // namespace editfuzz
