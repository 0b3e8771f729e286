#pragma once
// The command row: everything the program knows of one command in one place, from what
// the user sees (texts, menu place, key, picture, context menus) to how it is carried out
// and when it is enabled. The rows are written once, in commands/ (the layer that sees the
// frame, the view, the document and the tools alike), and installed at start; the menus,
// toolbars, context menus, the tool factory and the document's dispatch below read them
// from here. Qt-free.
#include <memory>
#include <vector>

#include "platform/cmdids.h"
#include "platform/types.h"

class CFrameHost;
class COpCmdManager;
class CQvelDoc;
class CQvelView;
class VCKOperate;

// What a command runs in: the main window, the active view and its document.
struct CCmdContext {
    CFrameHost* host = nullptr;
    CQvelView* view = nullptr;  // the active view
    CQvelDoc* doc = nullptr;    // its document
};

struct CCmdState {
    BOOL enabled = TRUE;
    BOOL checked = FALSE;
};

enum class MenuGroup {
    None,
    File,
    Edit,
    View,
    Raster,
    Vector,
    Draw,
    Modify,
    Settings,
    Window,
    Help
};

// Who carries a command out: the main window, the active view, the active document
// (which offers it to its command manager first) or a tool the command manager starts.
enum class CmdRoute { Frame, View, Document, Tool };

// The rules the command manager answers a command's state by, after the running tool has
// had its say. Each checks the command while it runs, unless it says otherwise.
enum class EnableRule {
    None,             // none of the manager's: the document's rule answers
    Always,           // enabled
    Never,            // disabled
    SelectionTool,    // raster mode: ink on the active layer; vector mode: the object and
                      // cross selections, with an element in the list
    Transform,        // a selection to transform; a running main tool of a disabled
                      // command gives way to the default selection
    RasterErase,      // running as the temporary tool, or ink in raster mode
    Elements,         // an element other than a guideline in the list
    RasterInk,        // ink on the active layer
    RasterModeInk,    // raster mode and ink on the active layer
    RasterSelection,  // a raster selection on the active layer; a running main tool of
                      // the command gives way to the default selection without one
    VectorSelection,  // a selected element
    SurveyRaster,     // survey coordinates, raster mode and ink on the active layer
    FilterMode,       // enabled, checked while the size filter is on
    VectorMode,       // enabled, checked in vector selection mode
    RasterMode        // enabled, checked in raster selection mode
};

// The context menus, by the ids the shell tracks them under: the view's four, by selection
// mode and state, and the polyline edit tool's.
inline constexpr UINT kMenuRasterEdit = 103;
inline constexpr UINT kMenuVectorEdit = 104;
inline constexpr UINT kMenuSelectedRaster = 105;
inline constexpr UINT kMenuSelectedVector = 106;
inline constexpr UINT kMenuPolylineEdit = 109;
inline constexpr UINT kContextMenus[] = {kMenuRasterEdit, kMenuVectorEdit, kMenuSelectedRaster,
                                         kMenuSelectedVector, kMenuPolylineEdit};
// A set of context menus: one bit per menu.
constexpr UINT ContextBit(UINT menu) { return 1u << (menu - kMenuRasterEdit); }
inline constexpr UINT kInRasterEdit = ContextBit(kMenuRasterEdit);
inline constexpr UINT kInVectorEdit = ContextBit(kMenuVectorEdit);
inline constexpr UINT kInSelectedRaster = ContextBit(kMenuSelectedRaster);
inline constexpr UINT kInSelectedVector = ContextBit(kMenuSelectedVector);
inline constexpr UINT kInPolylineEdit = ContextBit(kMenuPolylineEdit);
inline constexpr UINT kInViewMenus =
    kInRasterEdit | kInVectorEdit | kInSelectedRaster | kInSelectedVector;

// Where a command stands in the context menus: the menus that hold it, and its place in
// them. Every menu orders its items by (section, order); a separator stands between two
// sections, so the sections are shared by all menus (the zoom commands are section 3 in
// each of the view's menus).
struct CContextPlace {
    UINT menus = 0;
    int section = 0;
    int order = 0;
};

struct CCommand {
    UINT id = 0;
    // ---- what the user sees. The string table entry of the id gives the prompt and the
    // short name; the text is the menu item's, with its access key.
    MenuGroup group = MenuGroup::None;
    // Submenu of the group the item sits in (UTF-8), null for the group itself; a submenu
    // inside a submenu is named by the path of their titles apart by kSubmenuSeparator.
    const char* submenu = nullptr;
    const char* text = nullptr;
    // Key sequence in the portable form ("Ctrl+W", "PgUp"), several separated by ';'.
    const char* accel = nullptr;
    BOOL checkable = FALSE;
    // Starts a separator before the item.
    BOOL separatorBefore = FALSE;
    // The place of the command's picture in the toolbars' pictures; -1: none.
    int picture = -1;
    CContextPlace context = {};
    // The bar of the main window the command shows and hides (a toolbar 140 to 150, the
    // command bar 308); 0: none.
    UINT bar = 0;
    // ---- how it runs. Without a run (update), the route's own: the view's command
    // handler (update handler) of the id, or the document's dispatch, which offers the
    // command to its command manager and then to the row's document handler (rule).
    CmdRoute route = CmdRoute::Frame;
    void (*run)(CCmdContext& ctx, const CCommand& cmd) = nullptr;
    // Null with the frame's route: always enabled.
    void (*update)(const CCmdContext& ctx, const CCommand& cmd, CCmdState& state) = nullptr;
    // The document's own handler and its rule (enabled; the check mark through checked), for
    // whoever sends the command to a document. A row with the one has the other.
    void (*docRun)(CQvelDoc& doc, const CCommand& cmd) = nullptr;
    BOOL (*docUpdate)(const CQvelDoc& doc, const CCommand& cmd, BOOL* checked) = nullptr;
    // The command manager's own handling, before the document's: FALSE when it leaves the
    // command to what follows.
    BOOL (*own)(COpCmdManager& manager, const CCommand& cmd) = nullptr;
    // The manager's rule of the command's state, before the document's.
    EnableRule enable = EnableRule::None;
    // The tool of a tool command, made new for each run, and the cursor shown while it runs.
    std::unique_ptr<VCKOperate> (*make)() = nullptr;
    UINT cursor = 0;
};

// The program's rows in menu order; empty until they are installed.
const std::vector<CCommand>& CommandTable();
// Installs the rows (kept, not copied); null: none.
void InstallCommandTable(const std::vector<CCommand>* rows);
// The row of an id; null when there is none.
const CCommand* FindCommand(UINT id);
