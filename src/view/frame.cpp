/*
 * Turns command rows, document state and settings into what the main window shows, and carries
 * commands out. RunCommand looks up the row, asks UpdateCommand whether it is enabled, and only
 * then calls the row's own handler or, without one, the default for its route, which leads to the
 * view or the document. The menu bar and context menus are built from the same rows on each call,
 * so nothing is cached here. The pane functions derive text and click results from the document
 * and settings passed in; the conversion pane's click is the one that writes to the settings.
 */
#include "view/frame.h"

#include <algorithm>
#include <cstdio>

#include "document/dlgservice.h"
#include "document/docengines.h"
#include "document/document.h"
#include "platform/cmdids.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "view/view.h"

namespace {

// The route's own handlers: the view's command handler, or the document's, which offers the
// command to its command manager first.
void RouteRun(CCmdContext& c, const CCommand& cmd) {
    // Reached only for rows without a run handler of their own. A missing view or document makes
    // the command a silent no-op.
    switch (cmd.route) {
        case CmdRoute::View:
            if (c.view) c.view->OnCommand(cmd.id);
            break;
        case CmdRoute::Document:
            if (c.doc) c.doc->OnCmdMsg(cmd.id, 0);
            if (c.host) c.host->RefreshFrame();
            break;
        case CmdRoute::Tool:
            // The tool's start redraws what it needs; the frame follows the next update.
            if (c.doc) c.doc->OnCmdMsg(cmd.id, 0);
            break;
        // No default action exists for this route: such a row acts through its own run handler,
        // which RunCommand prefers.
        case CmdRoute::Frame:
            break;
    }
}

void RouteUpdate(const CCmdContext& c, const CCommand& cmd, CCmdState& s) {
    switch (cmd.route) {
        case CmdRoute::View:
            // Without a view, or when the view does not answer for the id, the command is
            // disabled, whatever the call left in the state.
            if (!c.view || !c.view->OnUpdateCommand(cmd.id, &s.enabled, &s.checked))
                s.enabled = FALSE;
            break;
        case CmdRoute::Document:
        case CmdRoute::Tool:
            s.enabled = c.doc && c.doc->UpdateEditCommand(cmd.id, &s.checked);
            break;
        // Leaves the state as CCmdState initialises it.
        case CmdRoute::Frame:
            break;
    }
}

}  // namespace

std::string StatusPaneText(UINT pane, const CQvelDoc* doc, const CAppSettings& settings) {
    switch (pane) {
        case kPaneMessage:
            return "ﾚﾃﾞｨ";
        case kPaneSelectMode:
            // With no document open the pane reads as raster mode.
            return doc && doc->m_nVectorMode ? "選択ﾓｰﾄﾞ ベクタ" : "選択ﾓｰﾄﾞ ラスタ";
        case kPaneConvertMode:
            return settings.m_ConvertSettings.m_nMode ? "変換ﾓｰﾄﾞ MAP" : "変換ﾓｰﾄﾞ CAD";
        case kPaneUnit: {
            static const char* const kUnits[5] = {"mm", "cm", "m", "inch", "pixel"};
            const int unit = settings.m_nDisplayUnit;
            // An index outside the table falls back to 0, so a stored unit of 7 shows "mm" instead
            // of reading past the array.
            const int u = unit >= 0 && unit < 5 ? unit : 0;
            return std::string("単位 ") + kUnits[u];
        }
        case kPanePointMode: {
            static const char* const kKinds[4] = {"自由点", "既存点", "交点", "要素上点"};
            std::string text = "ﾎﾟｲﾝﾄ";
            const int value = GetPointModeValue(settings);
            // The separator is a space before the first kind and "+" before later ones: value 5
            // has bits 0 and 2 set and gives "ﾎﾟｲﾝﾄ 自由点+交点".
            const char* sep = " ";
            for (int i = 0; i < 4; ++i)
                if (value & (1 << i)) {
                    text += sep;
                    text += kKinds[i];
                    sep = "+";
                }
            if (value == 0) text += " なし";
            return text;
        }
        case kPaneScale: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "尺度 %d/%d", doc ? doc->m_nScaleNum : 1,
                          doc ? doc->m_nScaleDen : 1);
            return buf;
        }
        default:
            return {};
    }
}

UINT OnStatusPaneDoubleClick(UINT pane, const CQvelDoc* doc, CAppSettings& settings) {
    switch (pane) {
        case kPaneSelectMode:
            if (!doc) return 0;
            return doc->m_nVectorMode ? kCmdRasterSelectMode : kCmdVectorSelectMode;
        case kPaneConvertMode:
            // The switch is complete here, so the result is 0 and the caller has no command to
            // post. Any nonzero mode becomes 0.
            settings.m_ConvertSettings.m_nMode = !settings.m_ConvertSettings.m_nMode;
            return 0;
        case kPaneScale:
            return kCmdScaleSetting;
        default:
            return 0;
    }
}

RECT ChildRestoreRect(int* counter, SIZE client, int d) {
    *counter += 1;
    while (*counter > 4) *counter -= 4;
    // The wrapped value, 1 to 4, is also what stays in the caller's counter: a counter of 4
    // becomes 5 and then 1.
    const int s = *counter;
    // Position and far corner move together, so each slot has the same size. For an 800 x 600
    // client and d = 30, slot 1 is (0, 0, 709, 509) and slot 4 is (90, 90, 799, 599).
    return RECT{(s - 1) * d, (s - 1) * d, client.cx - d * (4 - s) - 1, client.cy - d * (4 - s) - 1};
}

std::vector<UINT> ContextMenuCommands(UINT menuId) {
    std::vector<const CCommand*> rows;
    for (const CCommand& c : CommandTable())
        if (c.context.menus & ContextBit(menuId)) rows.push_back(&c);
    // Sorts by section, then by order within it; being stable, it keeps rows with equal places in
    // table order.
    std::stable_sort(rows.begin(), rows.end(), [](const CCommand* a, const CCommand* b) {
        return std::pair(a->context.section, a->context.order) <
               std::pair(b->context.section, b->context.order);
    });
    std::vector<UINT> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Needs the sorted rows: a 0 goes in only where the section changes, so the list never
        // starts or ends with a separator.
        if (i > 0 && rows[i]->context.section != rows[i - 1]->context.section) ids.push_back(0);
        ids.push_back(rows[i]->id);
    }
    return ids;
}

std::vector<CMenuNode> MenuBar() {
    std::vector<CMenuNode> bar;
    // Finds the submenu with this title or appends it, so rows sharing a path share one menu.
    // Entries with a command id are skipped, as only menus can be descended into. The returned
    // reference lasts until that children vector grows again.
    auto child = [](CMenuNode& menu, const std::string& title) -> CMenuNode& {
        for (CMenuNode& n : menu.children)
            if (!n.command && n.title == title) return n;
        CMenuNode n;
        n.title = title;
        menu.children.push_back(std::move(n));
        return menu.children.back();
    };
    for (const CCommand& cmd : CommandTable()) {
        // Rows of no group are dropped before a title is asked for, since their title would be
        // empty.
        if (cmd.group == MenuGroup::None) continue;
        const std::string title = MenuGroupTitle(cmd.group);
        // Menus are matched by title, so groups must keep distinct titles to stay separate.
        auto top = std::find_if(bar.begin(), bar.end(),
                                [&](const CMenuNode& n) { return n.title == title; });
        if (top == bar.end()) {
            bar.push_back(CMenuNode{title, 0, FALSE, {}});
            top = bar.end() - 1;
        }
        // Taken afresh for each row, because adding a group's menu may reallocate the bar.
        CMenuNode* menu = &*top;
        if (cmd.submenu) {
            const std::string path = cmd.submenu;
            // Descends one level per path part: "寸法形状線(&D)|通常寸法(&N)" goes through two menus. On
            // the last part the separator is not found, and substr clips the oversized length to
            // the end of the string.
            for (std::size_t from = 0;;) {
                const std::size_t to = path.find(kSubmenuSeparator, from);
                menu = &child(*menu, path.substr(from, to - from));
                if (to == std::string::npos) break;
                from = to + 1;
            }
        }
        // A separator never opens a menu.
        menu->children.push_back(
            CMenuNode{"", cmd.id, cmd.separatorBefore && !menu->children.empty(), {}});
    }
    return bar;
}

std::string CommandText(const CCommand& cmd) {
    // The row's text carries the access key the menus answer; the string table's short
    // name is the button's tip and names only a row without a text of its own.
    if (cmd.text && *cmd.text) return cmd.text;
    return CommandShortName(cmd.id);
}

std::string CommandShortName(UINT id) {
    const std::string_view s = LoadStringId(id);
    const auto nl = s.find('\n');
    // A newline with nothing after it does not count as a name and falls through to the row's
    // text.
    if (nl != std::string_view::npos && nl + 1 < s.size()) return std::string(s.substr(nl + 1));
    // An entry without a newline may be only the status prompt: the row names the command.
    const CCommand* cmd = FindCommand(id);
    if (!cmd || !cmd->text || !*cmd->text) return std::string(s.substr(0, nl));
    std::string text = cmd->text;
    // The menu text read as a name: without its access key "(&N)", a lone "&" or the dots
    // that announce a dialog.
    const auto key = text.find("(&");
    // Must come before the lone "&" is erased, since the key is found by its "(&". For example
    // "開く(&O)..." becomes "開く...", and dropping the dots leaves "開く".
    if (key != std::string::npos && text.find(')', key) != std::string::npos)
        text.erase(key, text.find(')', key) - key + 1);
    std::erase(text, '&');
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string CommandPrompt(UINT id) {
    const std::string_view s = LoadStringId(id);
    // With no newline, find gives npos and the whole entry is the prompt.
    return std::string(s.substr(0, s.find('\n')));
}

BOOL StatusPaneInForce(UINT pane, const CAppSettings& settings) {
    return pane != kPanePointMode || settings.m_nPointMode != 0;
}

const char* MenuGroupTitle(MenuGroup group) {
    switch (group) {
        case MenuGroup::File:
            return "ファイル(&F)";
        case MenuGroup::Edit:
            return "編集(&E)";
        case MenuGroup::View:
            return "表示(&V)";
        case MenuGroup::Raster:
            return "ラスタ(&R)";
        case MenuGroup::Vector:
            return "ベクタ(&C)";
        case MenuGroup::Draw:
            return "描画(&D)";
        case MenuGroup::Modify:
            return "変形(&H)";
        case MenuGroup::Settings:
            return "設定(&O)";
        case MenuGroup::Window:
            return "ウィンドウ(&W)";
        case MenuGroup::Help:
            return "ヘルプ(&H)";
        default:
            return "";
    }
}

CCmdState UpdateCommand(UINT id, const CCmdContext& ctx) {
    // Bound until the function returns, so that the update handlers query this document's engines.
    CDocEngineScopeIf bound(ctx.doc ? &ctx.doc->Engines() : nullptr);
    CCmdState s;
    const CCommand* cmd = FindCommand(id);
    // An unknown id is reported as disabled, which also makes RunCommand refuse it.
    if (!cmd) {
        s.enabled = FALSE;
        return s;
    }
    // A row's own update replaces the route's rule entirely; the two are not combined.
    if (cmd->update)
        cmd->update(ctx, *cmd, s);
    else
        RouteUpdate(ctx, *cmd, s);
    return s;
}

int RunHostDialog(const CCmdContext& ctx, CDialogModel& model) {
    CDialogService* dialogs = ctx.host ? ctx.host->Dialogs() : nullptr;
    // A missing host and a host without a service both answer as if the user had cancelled, so
    // callers need no separate check.
    return dialogs ? dialogs->Run(model) : IDCANCEL;
}

BOOL RunCommand(UINT id, CCmdContext& ctx) {
    const CCommand* cmd = FindCommand(id);
    // A command with a drawing open works on that drawing's engines, whichever route it
    // takes (a layer command reaches the raster through the document, say).
    CDocEngineScopeIf bound(ctx.doc ? &ctx.doc->Engines() : nullptr);
    // The state is worked out again at the moment of running, so a menu or button drawn earlier
    // cannot start a command that has since become disabled.
    if (!cmd || !UpdateCommand(id, ctx).enabled) return FALSE;
    if (cmd->run)
        cmd->run(ctx, *cmd);
    else
        RouteRun(ctx, *cmd);
    // Says that a handler was called, not that it succeeded, since neither kind of handler reports
    // a result.
    return TRUE;
}
