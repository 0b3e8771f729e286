#pragma once
// The main window's toolbars as data: the eleven standard bars and ten popup groups with
// their buttons, the command-to-picture table, which command each group button shows (the
// last one used from its group) and the contents and selection of the layer, line-type and
// line-width boxes. Qt-free: the Qt toolbars show what these decide.
#include <string>
#include <vector>

#include "platform/cmdids.h"
#include "platform/dc.h"
#include "platform/types.h"
#include "settings/appsettings.h"

class CQvelDoc;

// Button data word: control kind in bits 0-3, group button flag 0x40 with the group id in
// the top byte, combo styles and the wanted control height above.
inline constexpr UINT kButtonKindMask = 0x0F;
inline constexpr UINT kButtonCombo = 1;
inline constexpr UINT kButtonGroup = 0x40;
inline constexpr UINT GroupButtonData(UINT group) { return (group << 24) | kButtonGroup; }
inline constexpr UINT ButtonGroupId(UINT data) { return (data & kButtonGroup) ? (data >> 24) : 0; }
inline constexpr UINT ButtonControlKind(UINT data) { return data & kButtonKindMask; }
// The height a control asks for; 0 when the word names none.
inline constexpr int ButtonControlHeight(UINT data) {
    return data > 0xFFFF && ButtonControlKind(data) ? static_cast<int>(data >> 16) : 0;
}

struct CzqButton {
    UINT command;  // 0: separator
    UINT data;
};

enum class BarAlign { Top, Left };

struct CzqToolbarInfo {
    UINT id;
    const char* name;  // UTF-8
    BarAlign align;
    BOOL topBottomOnly;  // may dock on the top or bottom edge only
    UINT besideId;       // 0: a row of its own; its own id: the first of its row
    std::vector<CzqButton> buttons;
};

// The standard toolbars (140 to 150) and the popup groups (161 to 170), in definition order.
const std::vector<CzqToolbarInfo>& StandardToolbars();
const std::vector<CzqToolbarInfo>& PopupGroups();
const CzqToolbarInfo* FindToolbarInfo(UINT id);
const CzqToolbarInfo* FindPopupGroup(UINT id);

// The view-menu command that shows and hides a bar, and back; 0 when none.
UINT ToolbarToggleCommand(UINT barId);
UINT ToolbarOfToggleCommand(UINT command);

// The picture of a command: its place in the pictures of the bars (0 when it has none; 8
// for a separator, the width separators get). The table is sorted once on first use.
UINT FindImage(UINT command);
// Every command that has a picture, in picture order.
const std::vector<UINT>& PictureCommands();
// The file of a command's picture, relative to the picture folder ("33851.svg").
std::string PictureFileName(UINT command);

// Whether a button shows: a control always, a separator or a command only when the
// command table holds the command.
BOOL IsButtonBuilt(const CzqButton& button);
// The buttons of a bar as they show: commands not built are left out, a group button
// shows its group's current command (absent when its group has no built command), and
// separators that would stand at an end or next to each other are dropped.
class CToolbarGroups;
std::vector<CzqButton> VisibleButtons(const CzqToolbarInfo& bar, const CToolbarGroups& groups);
// The commands of a popup group that are built, in order.
std::vector<UINT> BuiltGroupCommands(UINT group);

// Which command each group button shows and runs: at first the command of its entry (or
// the first built one of its group), then the command last run from its group.
class CToolbarGroups {
public:
    CToolbarGroups();
    // The command a group button of this group shows; 0 when the group has none built.
    UINT Current(UINT group) const;
    // A command was run: every group holding it shows it from now on. Returns the groups
    // that changed.
    std::vector<UINT> MarkCommand(UINT command);
    void Reset();

private:
    std::vector<std::pair<UINT, UINT>> m_current;  // group, command
};

// ---- attribute boxes ---------------------------------------------------------------------

struct CComboItem {
    int value;         // layer index, line type, line-width class
    std::string text;  // UTF-8: layer name, "W01"
    COLORREF color = 0;
};

struct CComboModel {
    std::vector<CComboItem> items;
    int selection = -1;
    BOOL enabled = FALSE;
};

// The layers of a document (null: none, the box empty and disabled), its active layer
// selected, in the colours of the settings' colour table.
CComboModel LayerComboModel(const CQvelDoc* doc, const CAppSettings& settings);
// The five line types, the settings' current one selected.
CComboModel LineTypeComboModel(const CAppSettings& settings);
// One item per line-width class, W01 to W16, the settings' current one selected.
CComboModel LineWidthComboModel(const CAppSettings& settings);
// The user picked an item: the active layer, the current line type or width changes.
// Picking a layer may be refused by the document; the layer box then shows the active
// layer again from LayerComboModel. A picked line type or width also goes to the selected
// elements of the active document (null: none), in one undo step.
void OnLayerPicked(CQvelDoc* doc, int index);
void OnLineTypePicked(CQvelDoc* doc, CAppSettings& settings, int lineType);
void OnLineWidthPicked(CQvelDoc* doc, CAppSettings& settings, int widthClass);
