// Everything a user meets of the commands, written out as text and compared with the copy
// kept in data/commands.txt: the menu bar, the context menus, the pictures, the toolbars,
// the tools and their cursors, what the document and the command manager take, and the
// enabled and checked state of every command in a few documents. A change to any of it
// shows here as a diff; a deliberate one is written back with VQ_WRITE_COMMAND_DUMP=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "harness.h"
#include "platform/sanescanner.h"
#include "platform/scanner.h"
#include "rastkit/rastkit.h"
#include "support/sourcepaths.h"
#include "tools/framework/factory.h"
#include "view/frame.h"
#include "view/toolbars.h"

namespace toolharness {
namespace {

// Stands in for the main window in the command contexts. Its actions do nothing and its queries
// give fixed answers, so what a command's state takes from the host is the same on every run.
class QuietHost : public CFrameHost {
public:
    void FileNew() override {}
    void FileOpen() override {}
    void OpenRecentFile(int) override {}
    void FileClose() override {}
    void CloseAll() override {}
    void Print(BOOL) override {}
    void PrintSetup() override {}
    void PageSetup() override {}
    void BackupSave() override {}
    void BackupRestore() override {}
    BOOL CanBackupSave() override { return TRUE; }
    void Exit() override {}
    void CascadeWindows() override {}
    void TileWindows() override {}
    void About() override {}
    BOOL IsStatusBarVisible() const override { return TRUE; }
    void ToggleStatusBar() override {}
    void RefreshFrame() override {}
    // Odd ids count as visible and even ones as hidden: 3 gives 1, 4 gives 0. Changing the rule
    // changes the kept text for any command whose check mark follows a bar.
    BOOL IsBarVisible(UINT barId) const override { return barId % 2; }
    // The program's own scanner, as the main window has it.
    CScanning* Scanning() override { return &scanning; }
    // Must stay declared before scanning, which is built with its address: members are built in
    // this order and destroyed in reverse.
    CSaneScanner sane;
    CScanning scanning{&sane, nullptr, {}};
};

// Writes a node, then its children two spaces further in, so depth 2 starts with four spaces. A
// node whose command is 0 shows its title instead.
void DumpMenu(std::ostream& out, const CMenuNode& node, int depth) {
    out << std::string(depth * 2, ' ');
    if (node.separatorBefore) out << "--- ";
    if (node.command) {
        const CCommand* row = FindCommand(node.command);
        // An id without a row in the command table is written as "?", so a menu entry that lost
        // its command shows in the diff.
        out << node.command << ' ' << (row ? CommandText(*row) : "?");
        if (row && row->accel) out << " [" << row->accel << ']';
        if (row && row->checkable) out << " (check)";
    } else {
        out << node.title;
    }
    out << '\n';
    for (const CMenuNode& c : node.children) DumpMenu(out, c, depth + 1);
}

class CommandDump : public ToolSession {
protected:
    // Asks for each command's state without running it. An enabled, unchecked command 7 would read
    // "7 E-".
    void States(std::ostream& out, const char* what, const CCmdContext& ctx) {
        out << "# state: " << what << '\n';
        for (const CCommand& c : CommandTable()) {
            const CCmdState s = UpdateCommand(c.id, ctx);
            out << c.id << ' ' << (s.enabled ? 'E' : '-') << (s.checked ? 'C' : '-') << '\n';
        }
    }

    // The fixed tables come first, then the states, each taken from the document as the step
    // before left it. Moving a step changes the text of those after it.
    std::string Dump() {
        std::ostringstream out;
        out << "# menu bar\n";
        for (const CMenuNode& m : MenuBar()) DumpMenu(out, m, 0);
        out << "# context menus\n";
        for (UINT menu : kContextMenus) {
            out << menu << ':';
            for (UINT id : ContextMenuCommands(menu)) out << ' ' << id;
            out << '\n';
        }
        out << "# rows\n";
        for (const CCommand& c : CommandTable()) {
            // A null accel is written as empty text, because streaming a null character pointer is
            // undefined.
            out << c.id << " group=" << MenuGroupTitle(c.group)
                << " route=" << static_cast<int>(c.route) << " name=" << CommandShortName(c.id)
                << " picture=" << FindImage(c.id) << " file=" << PictureFileName(c.id)
                << " accel=" << (c.accel ? c.accel : "") << '\n';
        }
        out << "# pictures\n";
        for (UINT id : PictureCommands()) out << id << ' ' << FindImage(id) << '\n';
        out << "# toolbars\n";
        const CToolbarGroups groups;
        for (const CzqToolbarInfo& tb : StandardToolbars()) {
            out << tb.id << ' ' << tb.name << " toggle=" << ToolbarToggleCommand(tb.id) << ':';
            for (const CzqButton& b : VisibleButtons(tb, groups))
                out << ' ' << b.command << '/' << b.data;
            out << '\n';
        }
        for (const CzqToolbarInfo& g : PopupGroups()) {
            out << g.id << ' ' << g.name << ':';
            for (UINT id : BuiltGroupCommands(g.id)) out << ' ' << id;
            out << '\n';
        }
        out << "# tools, the document's own commands, the manager's own\n";
        // Tries every nonzero 16-bit id rather than the table's rows, so an id that only the
        // factory or the manager knows is listed too.
        for (UINT id = 1; id < 65536; ++id) {
            // Reset for each id, so a cursor from an earlier tool cannot be printed for a later
            // one.
            UINT cursor = 0;
            const bool tool = CToolFactory::Standard().Make(static_cast<int>(id), &cursor) != nullptr;
            const bool own = COpCmdManager::IsOwnCommand(static_cast<int>(id));
            const CCommand* row = FindCommand(id);
            const bool docCmd = row && row->docRun;
            if (!tool && !own && !docCmd) continue;
            out << id << (tool ? " tool cursor=" + std::to_string(cursor) : std::string())
                << (docCmd ? " document" : "") << (own ? " manager" : "") << '\n';
        }

        QuietHost host;
        // Only the host is set here, which is how a command sees the program with nothing open.
        CCmdContext none;
        none.host = &host;
        States(out, "no document", none);
        // Holds pointers to the live view and document, so this one context serves all the states
        // below.
        CCmdContext ctx;
        ctx.host = &host;
        ctx.view = view.get();
        ctx.doc = &doc;
        States(out, "blank raster", ctx);
        CRasterLayer* layer = doc.ActiveLayer();
        rastGCRec pen{1, 3};
        const G_LINE l{100, 100, 200, 100};
        EXPECT_EQ(rastLine(layer->m_hRaster, &pen, &l), 1);
        // rastLine gets the raster alone, not the layer, so the layer's blank flag has to be
        // cleared by hand.
        layer->m_bRasterBlank = 0;
        States(out, "raster with ink", ctx);
        doc.OnCmdMsg(kCmdSelectAll, 0);
        Pump();
        States(out, "raster selected", ctx);
        // Drops the raster selection so that it does not carry over into the vector states.
        doc.OnCmdMsg(kCmdDeselectAll, 0);
        AddLine(10, 10, 50, 10);
        AddLine(50, 10, 50, 60);
        doc.m_nVectorMode = 1;
        States(out, "vector", ctx);
        doc.OnCmdMsg(kCmdSelectAll, 0);
        Pump();
        States(out, "vector selected", ctx);
        // No deselect comes first: the tool is started with the two lines selected.
        doc.OnCmdMsg(kCmdLine, 0);
        Pump();
        States(out, "line tool", ctx);
        return out.str();
    }
};

TEST_F(CommandDump, WhatTheUserMeetsIsAsKept) {
    const std::string path = std::string(vqtest::TestDataDir()) + "/commands.txt";
    const std::string now = Dump();
    // Any value turns writing on, even "0", since only the variable's presence is tested. This run
    // compares nothing.
    if (std::getenv("VQ_WRITE_COMMAND_DUMP")) {
        // Binary here and in the read below keeps line ends untranslated, so the texts compare
        // byte for byte on every platform.
        std::ofstream(path, std::ios::binary) << now;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream kept;
    kept << in.rdbuf();
    if (kept.str() == now) return;
    // Name the first line that differs; the whole diff is one run with the variable away.
    std::istringstream a(kept.str()), b(now);
    std::string la, lb;
    for (int line = 1;; ++line) {
        // Both texts advance on every pass, which keeps the line number true for each.
        const bool ea = !std::getline(a, la), eb = !std::getline(b, lb);
        if (ea && eb) break;
        if (ea || eb || la != lb) {
            ADD_FAILURE() << "line " << line << ": kept \"" << la << "\", now \"" << lb << '"';
            break;
        }
    }
}

}  // namespace
}  // namespace toolharness
