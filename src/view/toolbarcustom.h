#pragma once
// Customising the toolbars, as data: the buttons each bar holds now (the standard bars
// and bars the user made), the moves, copies and removals a drag makes, new user bars,
// the way back to the defined buttons, and the page that lists every button by category
// with its description. Qt-free: the Qt bars are rebuilt from the layout.
#include <deque>
#include <string>
#include <vector>

#include "platform/cmdids.h"
#include "view/toolbars.h"

// The ids of bars the user makes.
inline constexpr UINT kUserBarFirst = 200;
inline constexpr UINT kUserBarLast = 231;
// No box on a bar is made narrower than this by dragging its edge.
inline constexpr int kMinControlWidth = 36;

// The width a box of a bar takes when nobody has resized it.
int DefaultControlWidth(UINT control);

class CToolbarLayout {
public:
    // The standard bars with their defined buttons (those built).
    CToolbarLayout();
    CToolbarLayout(const CToolbarLayout& other);
    CToolbarLayout& operator=(const CToolbarLayout& other);

    const std::vector<CzqToolbarInfo>& Bars() const { return m_bars; }
    const CzqToolbarInfo* Bar(UINT id) const;
    static bool IsUserBar(UINT id) { return id >= kUserBarFirst && id <= kUserBarLast; }

    // A button dropped on its own bar at `to` (0 .. count): it takes that place. `gap`
    // asks for a separator between it and the neighbour it was dragged a little beyond; a
    // separator it was dragged beyond goes. FALSE when nothing changed.
    bool MoveWithin(UINT bar, int from, int to, bool gap);
    // A button copied onto a bar at `to` (clamped to 0 .. count); refused (FALSE) when that
    // bar already holds the command or, for a group button, the group.
    bool CopyTo(const CzqButton& button, UINT bar, int to);
    // A button dragged from one bar to another: copied (copy) or moved. Controls exist
    // once, so they only move. FALSE when refused (the target holds it already).
    bool Transfer(UINT from, int index, UINT to, int at, bool copy);
    // Takes a button off its bar; doubled or end separators go with it, and a bar left
    // empty is removed. TRUE when the bar was removed.
    bool Remove(UINT bar, int index);
    // The proposed name of the next user bar ("TavToolbar<id>"); empty when no id is free.
    std::string NextUserBarName() const;
    // A new empty user bar; 0 (after telling the user about a taken name) when refused.
    UINT NewUserBar(const std::string& nameUtf8);
    // Standard bars get their defined buttons back, boxes their widths; user bars go.
    void Reset();
    // The width of a box on its bar, and a new one from a drag of its right edge (never
    // below kMinControlWidth). FALSE when the width stays.
    int ControlWidth(UINT control) const;
    bool ResizeControl(UINT control, int width);

    bool m_bLarge = false;

    // Kept in the settings between runs: the buttons of every bar, the user bars and the
    // button size. Load keeps the defined layout when nothing (or nothing readable) is kept.
    void Save() const;
    void Load();

private:
    CzqToolbarInfo* MutableBar(UINT id);
    void Tidy(CzqToolbarInfo& bar);
    std::vector<CzqToolbarInfo> m_bars;
    std::deque<std::string> m_names;             // the user bars' names
    std::vector<std::pair<UINT, int>> m_widths;  // boxes resized by the user
};

// The mouse on the bars while customising: a press selects a button and starts a drag
// that moves it, or, on the right edge of a box, one that resizes the box. Screen
// coordinates throughout.
class CCustomizeDrag {
public:
    enum State { Idle, Moving, Resizing };
    // Whether a point lies on the edge of a selected box that a drag resizes: within 5
    // pixels left of its right side.
    static bool OnResizeEdge(const RECT& selection, POINT p);
    // A press on the selected button (or box: resizable) starts a drag.
    void Begin(const RECT& selection, POINT press, bool resizable);
    State state() const { return m_state; }
    const RECT& Selection() const { return m_selection; }
    // The frame that follows the mouse: the selection moved by the travel, or when
    // resizing, the selection with its right side at the mouse once the mouse is more
    // than 20 pixels right of its left side. FALSE when no frame shows (it would lie on
    // the selection).
    bool Frame(POINT mouse, RECT* frame);
    // A travel of more than 2 pixels either way makes a move of a drag.
    bool Travelled(POINT mouse) const;
    // The resized box's width at the release: the selection's width plus the travel.
    int ResizedWidth(POINT release) const;
    void End() { m_state = Idle; }

private:
    State m_state = Idle;
    RECT m_selection;
    POINT m_press;
    RECT m_frame;
};

// The page: categories in a tree, the buttons of the chosen one, descriptions.
struct CToolbarCategory {
    std::string name;  // UTF-8
    int value;         // standard bar position + 1, or minus the group id
    int parent;        // index of the parent category, -1 at the top
    std::vector<CzqButton> buttons;
};

// One category per standard bar with a child per group button on it ("<group> ｸﾞﾙｰﾌﾟ"),
// and last the popup groups themselves.
std::vector<CToolbarCategory> ToolbarCategories();
// What the page shows for a selected button: the command's description, or for a group
// button "<group> ﾎﾟｯﾌﾟｱｯﾌﾟｸﾞﾙｰﾌﾟ".
std::string ButtonDescription(const CzqButton& button);
