/*
 * Keeps the user's arrangement of the toolbars, edits it, stores it in the settings ini file, and
 * supplies the drag geometry and button lists for customising. A layout starts from the standard
 * bars less what this build lacks, and Load replaces them only when the saved bars still yield a
 * button. Moving and removing end in Tidy, which can drop separators, so button indexes taken
 * before such an edit may no longer fit. The name pointers of user bars refer to strings in the
 * layout's own m_names, so bars and names have to be copied and replaced together.
 */
#include "view/toolbarcustom.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/cp932.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "view/frame.h"

namespace {

constexpr char kSection[] = "VQToolBar";
constexpr int kValueMax = 4096;

// Command 0 alone does not make a separator: an entry whose data gives a control kind is a box.
bool IsSeparator(const CzqButton& b) { return b.command == 0 && ButtonControlKind(b.data) == 0; }

// The defined buttons of a bar that exist in this build: unbuilt commands and groups
// without a built command are left out, with the separators they would leave doubled.
std::vector<CzqButton> BuiltButtons(const CzqToolbarInfo& bar) {
    std::vector<CzqButton> out;
    for (const CzqButton& b : bar.buttons) {
        // A group button is judged by its group's members, not by its own command: one built
        // member is enough to keep it.
        if (const UINT g = ButtonGroupId(b.data)) {
            if (BuiltGroupCommands(g).empty()) continue;
        } else if (!IsButtonBuilt(b)) {
            continue;
        }
        out.push_back(b);
    }
    return out;
}

bool SameButton(const CzqButton& a, const CzqButton& b) {
    // Groups match by id whatever command they carry, and a group does not match a plain button.
    // Outside groups, command 0 matches nothing, not even another 0.
    const UINT ga = ButtonGroupId(a.data), gb = ButtonGroupId(b.data);
    if (ga || gb) return ga == gb;
    return a.command != 0 && a.command == b.command;
}

}  // namespace

int DefaultControlWidth(UINT control) { return control == kCtlLineType ? 140 : 100; }

CToolbarLayout::CToolbarLayout() { Reset(); }

CToolbarLayout::CToolbarLayout(const CToolbarLayout& other) { *this = other; }

CToolbarLayout& CToolbarLayout::operator=(const CToolbarLayout& other) {
    // Copying onto itself has to stop here: clearing m_names below would destroy the very strings
    // the bars' names are read from.
    if (this == &other) return *this;
    m_bLarge = other.m_bLarge;
    m_bars = other.m_bars;
    m_widths = other.m_widths;
    m_names.clear();
    // The user bars' names live here: point them at our own copies.
    for (CzqToolbarInfo& b : m_bars)
        if (IsUserBar(b.id)) {
            // m_names is a deque, so adding a name leaves the earlier strings where they are and
            // the pointers already handed out stay valid.
            m_names.emplace_back(b.name);
            b.name = m_names.back().c_str();
        }
    return *this;
}

const CzqToolbarInfo* CToolbarLayout::Bar(UINT id) const {
    for (const CzqToolbarInfo& b : m_bars)
        if (b.id == id) return &b;
    return nullptr;
}

CzqToolbarInfo* CToolbarLayout::MutableBar(UINT id) {
    for (CzqToolbarInfo& b : m_bars)
        if (b.id == id) return &b;
    return nullptr;
}

// Drops separators at either end and all but the first of a run: with S for a separator, S A S S B
// S becomes A S B. A bar of separators alone ends up empty.
void CToolbarLayout::Tidy(CzqToolbarInfo& bar) {
    std::vector<CzqButton> out;
    for (const CzqButton& b : bar.buttons) {
        if (IsSeparator(b) && (out.empty() || IsSeparator(out.back()))) continue;
        out.push_back(b);
    }
    while (!out.empty() && IsSeparator(out.back())) out.pop_back();
    bar.buttons = std::move(out);
}

// Goes back to the standard bars and default box widths, which also discards the user bars; the
// button size in m_bLarge is not touched.
void CToolbarLayout::Reset() {
    m_bars.clear();
    m_names.clear();
    m_widths.clear();
    for (const CzqToolbarInfo& def : StandardToolbars()) {
        CzqToolbarInfo bar = def;
        bar.buttons = BuiltButtons(def);
        Tidy(bar);
        m_bars.push_back(std::move(bar));
    }
}

int CToolbarLayout::ControlWidth(UINT control) const {
    for (const auto& [c, w] : m_widths)
        if (c == control) return w;
    return DefaultControlWidth(control);
}

bool CToolbarLayout::ResizeControl(UINT control, int width) {
    // The minimum is applied before the comparison, so dragging a box that is already at the
    // minimum still narrower reports no change. Only widths set here enter m_widths; the other
    // boxes keep following DefaultControlWidth.
    width = std::max(width, kMinControlWidth);
    if (width == ControlWidth(control)) return false;
    for (auto& [c, w] : m_widths)
        if (c == control) {
            w = width;
            return true;
        }
    m_widths.emplace_back(control, width);
    return true;
}

bool CToolbarLayout::MoveWithin(UINT id, int from, int to, bool gap) {
    CzqToolbarInfo* bar = MutableBar(id);
    if (!bar) return false;
    auto& v = bar->buttons;
    const int n = static_cast<int>(v.size());
    if (from < 0 || from >= n) return false;
    // `to` is an insertion point before the removal, from 0 to n, so both `from` and `from + 1`
    // mean the button's present place.
    to = std::clamp(to, 0, n);
    const std::vector<CzqButton> before = v;
    if (to == from || to == from + 1) {
        // Dragged a little: beyond a separator it goes, beyond a button one comes.
        const int side = gap ? (to == from ? from - 1 : from + 1) : -1;
        // The neighbour on the side of the drag decides. In A S B, dragging B a little left (from
        // 2, to 2) looks at index 1 and removes the separator. At either end of the bar, or
        // without `gap`, nothing happens.
        if (side >= 0 && side < n && IsSeparator(v[static_cast<std::size_t>(side)])) {
            v.erase(v.begin() + side);
        } else if (gap && side >= 0 && side < n) {
            // In A B, dragging B a little left (from 1, to 1) puts the separator at 1 and gives A
            // S B; dragging A a little right gives the same.
            v.insert(v.begin() + (side < from ? from : from + 1), CzqButton{0, 0});
        }
    } else {
        const CzqButton moved = v[static_cast<std::size_t>(from)];
        v.erase(v.begin() + from);
        // Removing the button shifts later places down by one: from 1 to insertion point 4, it is
        // put back at index 3.
        if (to > from) --to;
        v.insert(v.begin() + to, moved);
    }
    Tidy(*bar);
    // The comparison comes after Tidy, so an edit that Tidy undoes, such as a separator put next
    // to another, counts as no change.
    return v.size() != before.size() ||
           !std::equal(v.begin(), v.end(), before.begin(),
                       [](const CzqButton& a, const CzqButton& b) {
                           return a.command == b.command && a.data == b.data;
                       });
}

bool CToolbarLayout::CopyTo(const CzqButton& button, UINT id, int to) {
    CzqToolbarInfo* bar = MutableBar(id);
    if (!bar || IsSeparator(button)) return false;
    // A bar holds a command or group only once, so a second one is refused and the bar stays as it
    // was.
    for (const CzqButton& b : bar->buttons)
        if (SameButton(b, button)) return false;
    to = std::clamp(to, 0, static_cast<int>(bar->buttons.size()));
    bar->buttons.insert(bar->buttons.begin() + to, button);
    return true;
}

bool CToolbarLayout::Transfer(UINT from, int index, UINT to, int at, bool copy) {
    const CzqToolbarInfo* src = Bar(from);
    if (!src || from == to || index < 0 || index >= static_cast<int>(src->buttons.size()))
        return false;
    const CzqButton button = src->buttons[static_cast<std::size_t>(index)];
    // Boxes can be moved to another bar but not copied.
    if (copy && ButtonControlKind(button.data) != 0) return false;
    // The copy goes first: when the target bar refuses the button, the source still has it.
    if (!CopyTo(button, to, at)) return false;
    if (!copy) Remove(from, index);
    return true;
}

// True means that the bar itself has gone with its last button, not merely that a button was
// removed. Pointers and references into m_bars are then stale.
bool CToolbarLayout::Remove(UINT id, int index) {
    CzqToolbarInfo* bar = MutableBar(id);
    if (!bar || index < 0 || index >= static_cast<int>(bar->buttons.size())) return false;
    bar->buttons.erase(bar->buttons.begin() + index);
    Tidy(*bar);
    if (!bar->buttons.empty()) return false;
    m_bars.erase(m_bars.begin() + (bar - m_bars.data()));
    return true;
}

std::string CToolbarLayout::NextUserBarName() const {
    for (UINT id = kUserBarFirst; id <= kUserBarLast; ++id)
        if (!Bar(id)) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "TavToolbar%lu", static_cast<unsigned long>(id));
            return buf;
        }
    return {};
}

UINT CToolbarLayout::NewUserBar(const std::string& name) {
    if (name.empty()) return 0;
    // The lowest free id is taken, so the id of a user bar that has gone is used again. The result
    // is 0 when the name is empty or taken, or when no id is free.
    UINT id = kUserBarFirst;
    while (id <= kUserBarLast && Bar(id)) ++id;
    if (id > kUserBarLast) return 0;
    for (const CzqToolbarInfo& b : m_bars)
        if (name == b.name) {
            MessageBoxUtf8("ツールバーの名前が重複しています", MB_OK);
            return 0;
        }
    m_names.push_back(name);
    // The bar starts without buttons, and Load drops empty bars, so it comes back in a later run
    // only if it was given a button before Save.
    m_bars.push_back({id, m_names.back().c_str(), BarAlign::Top, FALSE, 0, {}});
    return id;
}

// ---- kept between runs ----------------------------------------------------------------------
// "Bars" lists the bars in order as id[:name]; "Buttons<id>" the buttons as command:data in
// hexadecimal; "Large" the button size; "Widths" the resized boxes as control:width.

void CToolbarLayout::Save() const {
    const std::string& ini = GetSettingsIniPath();
    if (ini.empty()) return;
    std::ostringstream bars;
    for (const CzqToolbarInfo& b : m_bars) {
        if (bars.tellp() > 0) bars << ',';
        bars << b.id;
        if (IsUserBar(b.id)) bars << ':' << vq::FromUtf8(b.name).str();
        std::ostringstream buttons;
        for (const CzqButton& k : b.buttons) {
            if (buttons.tellp() > 0) buttons << ',';
            buttons << std::hex << k.command << ':' << k.data;
        }
        const std::string key = "Buttons" + std::to_string(b.id);
        // The key of a bar that has been removed is not erased, but Load reads only the keys of
        // ids listed in "Bars".
        vq::ProfileWriteString(ini.c_str(), kSection, key.c_str(), buttons.str().c_str());
    }
    vq::ProfileWriteString(ini.c_str(), kSection, "Bars", bars.str().c_str());
    vq::ProfileWriteString(ini.c_str(), kSection, "Large", m_bLarge ? "1" : "0");
    std::ostringstream widths;
    for (const auto& [c, w] : m_widths) {
        if (widths.tellp() > 0) widths << ',';
        widths << c << ':' << w;
    }
    vq::ProfileWriteString(ini.c_str(), kSection, "Widths", widths.str().c_str());
}

void CToolbarLayout::Load() {
    // The standard layout is set up first, so each early return below leaves a usable one.
    Reset();
    const std::string& ini = GetSettingsIniPath();
    if (ini.empty()) return;
    m_bLarge = vq::ProfileGetString(ini.c_str(), kSection, "Large", "0", 8) == "1";
    std::istringstream widths(
        vq::ProfileGetString(ini.c_str(), kSection, "Widths", "", kValueMax).str());
    std::string w;
    while (std::getline(widths, w, ',')) {
        const auto colon = w.find(':');
        if (colon == std::string::npos) continue;
        const UINT control =
            static_cast<UINT>(std::strtoul(w.substr(0, colon).c_str(), nullptr, 10));
        // A width beyond any screen is a damaged entry: the box keeps its own.
        const long width = std::strtol(w.substr(colon + 1).c_str(), nullptr, 10);
        // ResizeControl raises small widths to the minimum, so a saved 1 is accepted and becomes
        // kMinControlWidth.
        if (width > 0 && width <= 4096) ResizeControl(control, static_cast<int>(width));
    }
    const std::string list =
        vq::ProfileGetString(ini.c_str(), kSection, "Bars", "", kValueMax).str();
    if (list.empty()) return;
    std::vector<CzqToolbarInfo> bars;
    std::deque<std::string> names;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto colon = item.find(':');
        const UINT id = static_cast<UINT>(std::strtoul(item.substr(0, colon).c_str(), nullptr, 10));
        CzqToolbarInfo bar;
        if (IsUserBar(id) && colon != std::string::npos) {
            names.push_back(vq::ToUtf8(item.substr(colon + 1)));
            bar = {id, names.back().c_str(), BarAlign::Top, FALSE, 0, {}};
        } else if (const CzqToolbarInfo* def = FindToolbarInfo(id)) {
            bar = *def;
        } else {
            continue;  // a bar this build does not know
        }
        // A standard bar takes its name and other properties from the build but its buttons from
        // the ini file alone; with no saved buttons it is dropped below.
        bar.buttons.clear();
        const std::string key = "Buttons" + std::to_string(id);
        std::istringstream bin(
            vq::ProfileGetString(ini.c_str(), kSection, key.c_str(), "", kValueMax).str());
        std::string b;
        while (std::getline(bin, b, ',')) {
            const auto c = b.find(':');
            if (c == std::string::npos) continue;
            // Both halves are hexadecimal, unlike the decimal ids in "Bars": 1f4:0 is command 500
            // with data 0.
            CzqButton k{static_cast<UINT>(std::strtoul(b.substr(0, c).c_str(), nullptr, 16)),
                        static_cast<UINT>(std::strtoul(b.substr(c + 1).c_str(), nullptr, 16))};
            // Separators and boxes are let through before the command lookup, which is meant for
            // plain buttons; a group needs at least one built member.
            const bool known =
                IsSeparator(k) || ButtonControlKind(k.data) != 0 ||
                (ButtonGroupId(k.data) ? !BuiltGroupCommands(ButtonGroupId(k.data)).empty()
                                       : FindCommand(k.command) != nullptr);
            if (known) bar.buttons.push_back(k);
        }
        // Entries skipped above can leave separators side by side or at the ends.
        Tidy(bar);
        if (!bar.buttons.empty()) bars.push_back(std::move(bar));
    }
    // When no saved bar keeps a button, the standard bars from Reset stay. Otherwise the saved
    // list replaces them all, so a standard bar missing from it stays hidden.
    if (bars.empty()) return;
    m_bars = std::move(bars);
    m_names = std::move(names);
    // The deque kept its elements in place: the names still point at them.
}

// ---- the mouse while customising -------------------------------------------------------------

bool CCustomizeDrag::OnResizeEdge(const RECT& sel, POINT p) {
    // The grip is the last few pixels inside the right edge, with the edge itself included; the
    // bottom row is not.
    return p.x >= sel.right - 5 && p.x <= sel.right && p.y >= sel.top && p.y < sel.bottom;
}

void CCustomizeDrag::Begin(const RECT& selection, POINT press, bool resizable) {
    m_selection = selection;
    m_press = press;
    m_frame = selection;
    m_state = resizable && OnResizeEdge(selection, press) ? Resizing : Moving;
}

bool CCustomizeDrag::Frame(POINT mouse, RECT* frame) {
    if (m_state == Moving) {
        const LONG dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        // The offset is taken from the press point and the original selection, not from the last
        // frame, so repeated calls do not add up.
        m_frame = {m_selection.left + dx, m_selection.top + dy, m_selection.right + dx,
                   m_selection.bottom + dy};
    } else if (m_state == Resizing && mouse.x > m_selection.left + 20) {
        // While the mouse is within 20 pixels of the left edge or beyond it, this branch is
        // skipped and the frame keeps its last width.
        m_frame = m_selection;
        m_frame.right = mouse.x;
    }
    if (frame) *frame = m_frame;
    // False also when the frame is back on the selection, as there is then nothing to show apart
    // from it.
    return m_state != Idle && !(m_frame == m_selection);
}

bool CCustomizeDrag::Travelled(POINT mouse) const {
    // A shake of up to 2 pixels on both axes still counts as a click; 3 on either axis is a drag.
    return std::abs(mouse.x - m_press.x) > 2 || std::abs(mouse.y - m_press.y) > 2;
}

int CCustomizeDrag::ResizedWidth(POINT release) const {
    // The width changes by the distance moved, not to the mouse position: a box 100 wide, gripped
    // 3 pixels inside its edge and released 20 further right, becomes 120 if the minimum allows.
    return std::max<int>(kMinControlWidth, m_selection.Width() + (release.x - m_press.x));
}

// ---- the page -------------------------------------------------------------------------------

std::vector<CToolbarCategory> ToolbarCategories() {
    std::vector<CToolbarCategory> out;
    int position = 0;
    for (const CzqToolbarInfo& def : StandardToolbars()) {
        // Bars without built buttons are counted too, so a position stays tied to the standard
        // table: if the second bar is skipped, the third still gets 3.
        ++position;
        const std::vector<CzqButton> buttons = BuiltButtons(def);
        if (buttons.empty()) continue;
        // The index has to be taken before the push: it is where this bar's entry lands, and the
        // group entries that follow name it as their parent.
        const int parent = static_cast<int>(out.size());
        out.push_back({def.name, position, -1, buttons});
        for (const CzqButton& b : buttons)
            if (const UINT g = ButtonGroupId(b.data)) {
                std::vector<CzqButton> members;
                for (UINT cmd : BuiltGroupCommands(g)) members.push_back({cmd, 0});
                // The negated group id keeps group entries apart from the bars, whose positions
                // are positive, and from the closing list of groups, which has 0.
                out.push_back({std::string(FindPopupGroup(g)->name) + " ｸﾞﾙｰﾌﾟ",
                               -static_cast<int>(g), parent, members});
            }
    }
    CToolbarCategory groups{"ﾎﾟｯﾌﾟｱｯﾌﾟｸﾞﾙｰﾌﾟ", 0, -1, {}};
    for (const CzqToolbarInfo& g : PopupGroups())
        if (!BuiltGroupCommands(g.id).empty())
            groups.buttons.push_back({BuiltGroupCommands(g.id).front(), GroupButtonData(g.id)});
    out.push_back(std::move(groups));
    return out;
}

std::string ButtonDescription(const CzqButton& button) {
    if (const UINT g = ButtonGroupId(button.data))
        if (const CzqToolbarInfo* info = FindPopupGroup(g))
            return std::string(info->name) + " ﾎﾟｯﾌﾟｱｯﾌﾟｸﾞﾙｰﾌﾟ";
    if (button.command == 0) return {};
    // The status prompt of the string table, else the command's short name.
    const std::string_view s = LoadStringId(button.command);
    // Only the first line is wanted here; without a newline, find gives npos and substr returns
    // the whole text.
    if (!s.empty()) return std::string(s.substr(0, s.find('\n')));
    if (FindCommand(button.command)) return CommandShortName(button.command);
    return {};
}
