/*
 * Works out where a group button's popup panel goes, how its buttons wrap and what its label
 * reads, and decides when the panel opens and closes. Mouse events feed CPopupGroupState, which
 * holds one open group and at most one pending delay. No clock runs here: the caller reads
 * TakeTimer after an event, runs the timer itself and calls Timeout when it fires.
 */
#include "view/popupgroup.h"

#include <algorithm>

#include "platform/strings.h"

PopupRect PlacePopupPanel(BarEdge edge, const PopupRect& button, int w, int h,
                          const PopupRect& desktop) {
    PopupRect r{button.x, button.Bottom(), w, h};
    switch (edge) {
        case BarEdge::Top:
            break;
        case BarEdge::Bottom:
            r.y = button.y - h;
            break;
        case BarEdge::Left:
            r.x = button.Right();
            r.y = button.y;
            break;
        case BarEdge::Right:
            r.x = button.x - w;
            r.y = button.y;
            break;
        case BarEdge::Floating:
            if (r.Right() > desktop.Right()) r.x = button.Right() - w;
            // With the desktop's bottom at 1000 and a button at y 950, 20 high, a panel 200 high
            // would end at 1170, so it goes above the button at y 750.
            if (r.Bottom() > desktop.Bottom()) r.y = button.y - h;
            // A bar floating half off the desktop still opens its panel on it.
            r.x = std::max(desktop.x, std::min(r.x, desktop.Right() - w));
            // The max is applied last, so a panel taller than the desktop keeps its top edge
            // visible rather than its bottom.
            r.y = std::max(desktop.y, std::min(r.y, desktop.Bottom() - h));
            break;
    }
    return r;
}

std::vector<int> PopupPanelRows(int count) {
    std::vector<int> rows;
    // Full rows come first: 12 buttons give 5, 5, 2. A count of zero or less gives no rows.
    for (int left = count; left > 0; left -= kPopupButtonsPerRow)
        rows.push_back(std::min(left, kPopupButtonsPerRow));
    return rows;
}

std::string PopupLabelText(UINT command, const std::string& groupName) {
    if (command == 0) return groupName;
    const std::string text(LoadStringId(command));
    if (text.empty()) return groupName;
    const size_t nl = text.find('\n');
    if (nl == std::string::npos) return text;
    // A text that ends in its first newline has an empty second part and falls back to the first
    // line.
    const std::string second = text.substr(nl + 1);
    return second.empty() ? text.substr(0, nl) : second;
}

int CPopupGroupState::TakeTimer() {
    const int t = m_timer;
    m_timer = -1;
    return t;
}

void CPopupGroupState::Start(Pending p, UINT group) {
    // The same delay asked again keeps running from its start.
    if (m_pending == p && m_pendingGroup == group) return;
    m_pending = p;
    m_pendingGroup = group;
    m_timer = p == Pending::Show ? kPopupOpenDelayMs : kPopupCloseDelayMs;
}

void CPopupGroupState::Cancel() {
    // With nothing pending the timer request is left alone, so an idle timer is not told to stop.
    if (m_pending == Pending::None) return;
    m_pending = Pending::None;
    m_pendingGroup = 0;
    m_timer = 0;
}

void CPopupGroupState::EnterButton(UINT group) {
    // The hover is noted even for a blocked group, because CommandRan blocks whichever group
    // m_hover holds.
    m_hover = group;
    if (group == 0 || group == m_blocked) return;
    if (m_open == group) {
        Cancel();
    } else if (m_open != 0) {
        // From one group straight onto another: the other group at once.
        Cancel();
        m_open = group;
    } else {
        Start(Pending::Show, group);
    }
}

void CPopupGroupState::LeaveButton(UINT group) {
    if (m_hover == group) m_hover = 0;
    if (m_blocked == group) m_blocked = 0;
    if (m_pending == Pending::Show && m_pendingGroup == group) Cancel();
    // If the mouse entered another group's button first, that group is already the open one and
    // this late leave starts no close delay.
    if (m_open != 0 && m_open == group) Start(Pending::Hide, group);
}

void CPopupGroupState::EnterPanel() {
    if (m_pending == Pending::Hide) Cancel();
}

void CPopupGroupState::LeavePanel() {
    // Going from the panel back onto its own button keeps it open; if this event comes before
    // EnterButton, EnterButton cancels the delay.
    if (m_open != 0 && m_hover != m_open) Start(Pending::Hide, m_open);
}

void CPopupGroupState::RightPress(UINT group) {
    if (group == 0) return;
    Cancel();
    m_blocked = 0;
    m_open = group;
}

void CPopupGroupState::LeftPress(UINT group) {
    if (m_pending == Pending::Show && m_pendingGroup == group) Cancel();
    m_blocked = group;
}

void CPopupGroupState::PressOutside() {
    Cancel();
    m_open = 0;
}

void CPopupGroupState::CommandRan() {
    Cancel();
    m_open = 0;
    m_blocked = m_hover;
}

void CPopupGroupState::Timeout(UINT groupUnderMouse) {
    const Pending p = m_pending;
    const UINT group = m_pendingGroup;
    m_pending = Pending::None;
    m_pendingGroup = 0;
    // A pending open needs the cursor still on the same button, while a pending close takes effect
    // wherever the cursor is.
    if (p == Pending::Show && group != 0 && groupUnderMouse == group && group != m_blocked)
        m_open = group;
    else if (p == Pending::Hide)
        m_open = 0;
}
