#pragma once
// What the main window shows of the documents: the five status panes and their clicks,
// the process-wide switches of the Options commands, and the menu bar and context menus as
// the command rows (document/cmdrow.h) give them. Qt-free: the Qt main window implements CFrameHost and
// shows what these functions decide.
#include <string>
#include <vector>

#include "document/cmdrow.h"
#include "platform/cmdids.h"
#include "platform/dc.h"
#include "platform/types.h"
#include "settings/appsettings.h"

class CDialogModel;
class CDialogService;
class CQvelDoc;
class CQvelView;
struct CScanning;

// The status panes, by id; pane 0 carries messages and prompts.
inline constexpr UINT kPaneMessage = 0;
inline constexpr UINT kPaneSelectMode = 59144;
inline constexpr UINT kPaneConvertMode = 59145;
inline constexpr UINT kPaneUnit = 59146;
inline constexpr UINT kPaneScale = 59143;
// The point mode: the kinds a picked point snaps to; a click offers 33040-33043 as the
// unit pane offers the units.
inline constexpr UINT kPanePointMode = 59147;
inline constexpr UINT kStatusPanes[6] = {kPaneMessage, kPaneSelectMode, kPaneConvertMode,
                                         kPaneUnit,    kPanePointMode,  kPaneScale};

// The text of a status pane (UTF-8) for the active document (null: none), under the settings
// the frame shows.
std::string StatusPaneText(UINT pane, const CQvelDoc* doc, const CAppSettings& settings);
// Whether what a pane shows is in force: the point-mode pane's kinds catch clicks only while
// the point mode is on, and the window shows the pane greyed otherwise.
BOOL StatusPaneInForce(UINT pane, const CAppSettings& settings);

// The status bar as the tools and the document see it.
class CStatusPanes {
public:
    virtual ~CStatusPanes() = default;
    virtual void SetPaneText(UINT pane, const std::string& utf8) = 0;
};

// What a double click on a pane does: the command to post (0: none); the conversion
// pane switches the conversion mode of the settings itself.
UINT OnStatusPaneDoubleClick(UINT pane, const CQvelDoc* doc, CAppSettings& settings);

// The restore rectangle of a new document window in an MDI client area of the given
// size: the counter (the application's window counter) steps through four cascade slots,
// each offset by d (a frame plus a caption) from the one before.
RECT ChildRestoreRect(int* counter, SIZE client, int d);

// ---- commands -----------------------------------------------------------------------------------

// What the commands ask of the main window.
class CFrameHost {
public:
    virtual ~CFrameHost() = default;
    // A new empty drawing in its own window (the new-drawing dialog first).
    virtual void FileNew() = 0;
    virtual void FileOpen() = 0;
    // Opens entry n (from 0) of the recent-file list; a file that cannot be opened leaves
    // the list.
    virtual void OpenRecentFile(int index) = 0;
    virtual void FileClose() = 0;
    virtual void CloseAll() = 0;
    virtual void Print(BOOL preview) = 0;
    virtual void PrintSetup() = 0;
    virtual void PageSetup() = 0;
    // The temporary save and restore of every open drawing, and their enabled rules.
    virtual void BackupSave() = 0;
    virtual void BackupRestore() = 0;
    virtual BOOL CanBackupSave() = 0;
    virtual void Exit() = 0;
    virtual void CascadeWindows() = 0;
    virtual void TileWindows() = 0;
    virtual void About() = 0;
    virtual BOOL IsStatusBarVisible() const = 0;
    virtual void ToggleStatusBar() = 0;
    // The main window's title and panes follow the document's state.
    virtual void RefreshFrame() = 0;
    // The dialog service the commands show their dialogs through; null: every dialog is
    // cancelled.
    virtual CDialogService* Dialogs() { return nullptr; }
    // A toolbar (140 to 150) or the command bar (308) of the main window: shown and hidden
    // by the view menu.
    virtual BOOL IsBarVisible(UINT /*barId*/) const { return FALSE; }
    virtual void ToggleBar(UINT /*barId*/) {}
    // Opens the toolbar customisation page.
    virtual void CustomizeToolbars() {}
    // The settings the frame shows and its commands change: the application's record, which
    // the application hands its main window.
    virtual CAppSettings& Settings() { return AppSettings(); }
    // What the scan commands scan with; null: the window has no scanner.
    virtual CScanning* Scanning() { return nullptr; }
};

// Between the titles of a nested submenu's path ("寸法形状線(&D)|通常寸法(&N)").
inline constexpr char kSubmenuSeparator = '|';

// One entry of the menu bar: a group's menu, a submenu or a command.
struct CMenuNode {
    std::string title;  // the menu's or submenu's title (UTF-8); empty for a command
    UINT command = 0;   // the command of an item; 0 for a menu
    BOOL separatorBefore = FALSE;
    std::vector<CMenuNode> children;  // the entries of a menu, in order
};
// The menu bar as the rows of CommandTable give it: one menu per group in the order the
// groups first appear, each submenu where its first row is. Commands of no group are not in it.
std::vector<CMenuNode> MenuBar();
// The menu text of a command: its row's text with the access key, else its short name.
std::string CommandText(const CCommand& cmd);
// The short name that tips and labels show: the part after the newline of the command's
// string-table entry (the whole entry when it has none), else its menu text without the
// access key and the dots.
std::string CommandShortName(UINT id);
// The prompt the message pane shows while the pointer rests on the command's menu item or
// button: its string-table entry before the newline; empty when the table has none.
std::string CommandPrompt(UINT id);
// Group titles as the menu bar shows them.
const char* MenuGroupTitle(MenuGroup group);
// The commands of a context menu (kMenuRasterEdit …) in order, 0 for a separator: the rows
// that name the menu, by their place.
std::vector<UINT> ContextMenuCommands(UINT menuId);
// Runs a command through the table; FALSE when it does not exist or is disabled.
BOOL RunCommand(UINT id, CCmdContext& ctx);
CCmdState UpdateCommand(UINT id, const CCmdContext& ctx);
// A dialog model shown through the host's dialog service; IDCANCEL without one.
int RunHostDialog(const CCmdContext& ctx, CDialogModel& model);
