#pragma once
// The popup panel of a group button, apart from its window: where it opens, how its
// buttons wrap, what its label says and when it opens and closes. The window follows
// CPopupGroupState: after every event it shows the group the state has open and (re)starts
// or stops its one delay timer as the state asks.
#include <string>
#include <vector>

#include "platform/types.h"

// Where the bar of a group button is.
enum class BarEdge { Top, Bottom, Left, Right, Floating };

struct PopupRect {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
};

inline constexpr int kPopupButtonsPerRow = 5;
inline constexpr int kPopupOpenDelayMs = 600;
inline constexpr int kPopupCloseDelayMs = 400;

// The top-left corner of a panel of size (w, h) opened from the group button `button`
// (screen coordinates) on a bar at `edge`; a floating bar's panel stays on `desktop`.
PopupRect PlacePopupPanel(BarEdge edge, const PopupRect& button, int w, int h,
                          const PopupRect& desktop);
// How many buttons each row of a panel of `count` buttons holds.
std::vector<int> PopupPanelRows(int count);
// The label under the panel for the button of `command` (0: none): the second line of the
// command's text, else its only line, else the group's name.
std::string PopupLabelText(UINT command, const std::string& groupName);

class CPopupGroupState {
public:
    // The group whose panel shows (0: none).
    UINT Open() const { return m_open; }
    // What the delay timer should do after the last event: start with this many
    // milliseconds (> 0), stop (0) or keep on as it is (-1). Reading it clears it.
    int TakeTimer();

    // The mouse went onto or off the button of `group`.
    void EnterButton(UINT group);
    void LeaveButton(UINT group);
    // The mouse went into or out of the open panel.
    void EnterPanel();
    void LeavePanel();
    // A right press on a group button opens its group at once.
    void RightPress(UINT group);
    // A left press on a group button runs its command: nothing opens from that rest.
    void LeftPress(UINT group);
    // A press anywhere outside the panel closes it at once.
    void PressOutside();
    // A command ran (from the panel, a menu or the keyboard): the panel closes, and the
    // group under the mouse stays shut until the mouse leaves its button.
    void CommandRan();
    // The delay ran out; `groupUnderMouse` is the group of the button under the cursor now.
    void Timeout(UINT groupUnderMouse);
    void Reset() { *this = CPopupGroupState(); }

private:
    enum class Pending { None, Show, Hide };
    void Start(Pending p, UINT group);
    void Cancel();
    UINT m_open = 0;
    UINT m_hover = 0;    // group button under the mouse
    UINT m_blocked = 0;  // not reopened until the mouse leaves its button
    Pending m_pending = Pending::None;
    UINT m_pendingGroup = 0;
    int m_timer = -1;
};
