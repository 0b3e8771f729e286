#pragma once
// What a tool asks of the program around it, apart from the document and the view: the
// shell (status pane, message line, context menus, message boxes, wait cursor,
// clipboard, timers and clock, key state, posted commands, cursors) and the dialog
// service, the one the document and the frame's commands are handed as well. The Qt
// application implements both over its main window; tests implement them with doubles
// that record and answer from a script. They are handed to the command manager, never
// reached through globals.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/cmdrow.h"
#include "document/dlgservice.h"
#include "platform/dib.h"
#include "platform/msgbox.h"
#include "platform/types.h"

class COpCmdLineBar;
class CQvelDoc;
class CVecElement;
struct CDPoint;
struct CAppSettings;
struct CDocEngines;
struct CToolSession;

// Virtual-key codes the key-state query understands.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_ESCAPE = 0x1B;


class CToolShell {
public:
    virtual ~CToolShell() = default;
    // Pane 0 of the status bar (UTF-8).
    virtual void SetStatusText(const std::string& utf8) = 0;
    // The main window's message line (UTF-8); empty clears it.
    virtual void SetMessageLine(const std::string& utf8) = 0;
    // Tracks a context menu (kMenuRasterEdit …) at a screen point; the chosen command is
    // posted.
    virtual void TrackContextMenu(UINT menuId, POINT screen) = 0;
    virtual int MessageBox(UINT id, UINT flags) { return MessageBoxId(id, flags); }
    virtual void SetWaitCursor(BOOL on) = 0;
    // The system's warning sound.
    virtual void Beep() {}
    // Puts a device-independent bitmap on the system clipboard; FALSE when it cannot.
    virtual BOOL SetClipboardDib(const CPackedDib& dib) = 0;
    // A one-shot or repeating timer that calls fire; its id (never 0).
    virtual UINT StartTimer(UINT milliseconds, BOOL repeat, std::function<void()> fire) = 0;
    virtual void KillTimer(UINT id) = 0;
    // Milliseconds since some fixed moment; the system's double-click time.
    virtual DWORD GetTickCount() const = 0;
    virtual UINT GetDoubleClickTime() const = 0;
    // Whether a key or the left mouse button is held now (VK_ codes above).
    virtual BOOL IsKeyDown(int vk) const = 0;
    // Sends a command to the active document later, after the current event.
    virtual void PostCommand(UINT id) = 0;
    // The cursor resource of an id, as the view window takes it; null for none.
    virtual void* LoadCursor(UINT id) = 0;
    // Every open document of the program.
    virtual std::vector<CQvelDoc*> OpenDocuments() { return {}; }
};

// The snapper a tool's tracking uses. It returns the snap result of the mode bits at the
// point and writes the snapped point; layerVisible has 64 entries; searchArea is the
// point search-area setting (0 wide, 1 normal, 2 narrow).
using ElementSnapFunc = int (*)(CQvelDoc* doc, int mode, const CDPoint& p, CDPoint* out,
                                const BYTE* layerVisible, int showGuides, CVecElement* extra,
                                int searchArea);

// What the command manager hands its tools. Any member may be null: a tool then goes
// without (no status text, no dialog, no command bar).
struct CToolServices {
    CToolShell* shell = nullptr;
    CDialogService* dialogs = nullptr;
    COpCmdLineBar* commandBar = nullptr;
    // The tools' state between runs (tools/framework/toolsession.h); null: the manager's own.
    CToolSession* session = nullptr;
    // The engines the tools' raster, conversion and display work runs on; null: the
    // manager's document's. The manager binds them for the length of each call into it.
    CDocEngines* engines = nullptr;
    // The settings the tools read and change (line type, fonts, units, point mode …);
    // null: the application's.
    CAppSettings* settings = nullptr;
    // How the tools snap to elements; null: the element list's own snapping.
    ElementSnapFunc snapper = nullptr;
};
