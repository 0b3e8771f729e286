/*
 * Opens and closes the panel of commands that belongs to a group button on a bar. Events of the
 * group buttons and the panel, and the end of the delay, are reported to m_state, which decides
 * what should be open; Sync then brings the timer and the window into line with it. A handler that
 * changes m_state therefore has to call Sync afterwards, while CloseNow stops the timer and hides
 * the panel itself. Show refills one reused window at each opening, and m_shown holds the group on
 * screen, 0 when none is.
 */
#include "app/popuppanel.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "app/toolbars.h"
#include "platform/strings.h"
#include "view/toolbars.h"

namespace {

// The panel's border and the gap around its buttons, in pixels.
constexpr int kFrameLine = 1, kBorder = 2;

// A null object and one without the property both give 0, which stands for "no group" throughout.
UINT GroupOf(const QObject* o) { return o ? o->property("vqGroup").toUInt() : 0; }

PopupRect ToRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Lets the application-wide filter be an object apart from CPopupGroups, whose own eventFilter
// handles just the buttons and the panel it was installed on.
class CEventHook : public QObject {
public:
    CEventHook(QObject* parent, std::function<bool(QEvent*)> f)
        : QObject(parent), m_f(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* event) override { return m_f(event); }

private:
    std::function<bool(QEvent*)> m_f;
};

}  // namespace

CPopupGroups::CPopupGroups(QMainWindow* frame, std::function<QAction*(UINT)> action)
    : QObject(frame), m_frame(frame), m_action(std::move(action)) {
    // Created once as a child of this object; Show installs it on the application and Hide takes
    // it off again.
    m_pressFilter = new CEventHook(this, [this](QEvent* e) { return PressWhileShown(e); });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The state hears which group the mouse is over at the moment the delay ends, not the one
        // that started it.
        m_state.Timeout(GroupUnderMouse());
        Sync();
    });
}

CPopupGroups::~CPopupGroups() {
    qApp->removeEventFilter(m_pressFilter);
    // The panel is a child of the main window, which may have deleted it already; the QPointer is
    // null then and the delete does nothing.
    delete m_panel;
}

// The sizes are read when Show builds the buttons, so a panel already on screen keeps its old ones
// until the next opening.
void CPopupGroups::SetButtonSize(QSize button, int picture) {
    m_buttonSize = button;
    m_picture = picture;
}

void CPopupGroups::AddButton(QToolButton* button, UINT group) {
    // The property is what eventFilter and GroupUnderMouse recognise a group button by; without it
    // the installed filter would ignore the button.
    button->setProperty("vqGroup", group);
    button->installEventFilter(this);
}

void CPopupGroups::CommandRan() {
    m_state.CommandRan();
    Sync();
}

void CPopupGroups::CloseNow() {
    // The running timer goes first, so that no timeout left over from before can reach the state
    // after its reset.
    m_timer.stop();
    m_state.Reset();
    Hide();
}

UINT CPopupGroups::GroupUnderMouse() const {
    // Climbs from the widget under the pointer through its parents, so a child widget of a group
    // button counts as the button. The panel's buttons carry vqCommand and no vqGroup, so they do
    // not count as a group here.
    for (const QWidget* w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget())
        if (const UINT g = GroupOf(w)) return g;
    return 0;
}

// Carries out what m_state has decided. A positive timer value restarts the delay with that many
// milliseconds, 0 cancels it, and a negative one leaves a running delay alone.
void CPopupGroups::Sync() {
    const int t = m_state.TakeTimer();
    if (t > 0)
        m_timer.start(t);
    else if (t == 0)
        m_timer.stop();
    const UINT open = m_state.Open();
    if (open == m_shown) return;
    // The old panel is taken down before the new one is filled, also when the mouse goes straight
    // from one group to another; Hide clears m_shown, and Show sets it again if it succeeds.
    Hide();
    if (open != 0) Show(open, m_hover ? m_hover.data() : m_source.data());
}

// Reads the group from m_shown, so Show has to set that before it measures or sets a label.
QString CPopupGroups::LabelText(UINT command) const {
    const CzqToolbarInfo* g = FindPopupGroup(m_shown);
    QString text = QString::fromStdString(PopupLabelText(command, g ? g->name : ""));
    // A command without a text of its own in the string table is named as its menu item.
    QAction* a = command && LoadStringId(command).empty() ? m_action(command) : nullptr;
    // Drops a mnemonic in brackets at the end, then a remaining ampersand: "Line(&L)" becomes
    // "Line", and "&Line" becomes "Line" too.
    if (a && !a->text().isEmpty())
        text = QString(a->text()).remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))).remove(
            QLatin1Char('&'));
    return text;
}

void CPopupGroups::SetLabel(UINT command) {
    if (m_label) m_label->setText(LabelText(command));
}

void CPopupGroups::Show(UINT group, QToolButton* source) {
    const CzqToolbarInfo* info = FindPopupGroup(group);
    if (!source || !info || !source->isVisible()) {
        // With no visible button to open from, the state is reset so that it does not go on
        // counting a panel as open; m_shown stays 0 from the Hide in Sync.
        m_state.Reset();
        return;
    }
    if (!m_panel) {
        // One window for every group, never activated: the keyboard stays where it was.
        auto* panel = new QFrame(m_frame, Qt::Tool | Qt::FramelessWindowHint |
                                              Qt::X11BypassWindowManagerHint |
                                              Qt::WindowStaysOnTopHint |
                                              Qt::WindowDoesNotAcceptFocus);
        panel->setObjectName(QStringLiteral("popupPanel"));
        panel->setWindowTitle(QStringLiteral("Popup"));
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(kFrameLine);
        panel->installEventFilter(this);
        m_panel = panel;
    }
    // The previous group's buttons and label go; none of them is in an event just now.
    const QList<QWidget*> old = m_panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The label is among the direct children deleted here, so m_label must be cleared at once:
    // SetLabel tests it for null.
    qDeleteAll(old);
    m_label = nullptr;
    m_shown = group;
    QToolTip::hideText();
    m_source = source;

    const std::vector<UINT> commands = BuiltGroupCommands(group);
    const int bw = m_buttonSize.width(), bh = m_buttonSize.height();
    const std::vector<int> rows = PopupPanelRows(static_cast<int>(commands.size()));
    // The first row is taken as the full width of the button block.
    const int cols = rows.empty() ? 0 : rows.front();
    // The label names each button in turn: the panel is as wide as the longest name needs
    // (a few arc names are wider than their row of buttons); the buttons keep their places
    // from the panel's left edge, where a user's hand has learnt them.
    m_label = new QLabel(m_panel);
    m_label->setObjectName(QStringLiteral("popupLabel"));
    m_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_label->setAlignment(Qt::AlignCenter);
    const QFontMetrics metrics = m_label->fontMetrics();
    int widest = metrics.horizontalAdvance(LabelText(0));
    for (UINT cmd : commands) widest = std::max(widest, metrics.horizontalAdvance(LabelText(cmd)));
    // With five columns of the default width 24 this is 5 * 24 + 4 + 2 = 126 pixels; a longer name
    // widens the panel, not the buttons.
    const int blockW = cols * bw + 2 * kBorder + 2;
    const int innerW = std::max(blockW, widest + 2 * m_label->frameWidth() + 12);
    const int origin = kFrameLine + kBorder;
    for (size_t i = 0; i < commands.size(); ++i) {
        const UINT cmd = commands[i];
        // A command without an action still gets its place, as a disabled button. The enabled and
        // checked states are copied at opening and are not followed while the panel stays up.
        QAction* a = m_action(cmd);
        auto* b = new QToolButton(m_panel);
        b->setObjectName(QStringLiteral("popup%1").arg(cmd));
        b->setAutoRaise(true);
        b->setIconSize(QSize(m_picture, m_picture));
        b->setIcon(ToolbarCommandIcon(cmd, a ? a->text() : QString()));
        b->setEnabled(a && a->isEnabled());
        b->setCheckable(a && a->isCheckable());
        b->setChecked(a && a->isChecked());
        b->setProperty("vqCommand", cmd);
        // With five buttons to a row, index 7 falls in row 1, column 2; at the default size of 24
        // by 23 its corner is at 3 + 48 = 51 and 3 + 23 = 26.
        const int row = static_cast<int>(i) / kPopupButtonsPerRow;
        const int col = static_cast<int>(i) % kPopupButtonsPerRow;
        b->setGeometry(origin + col * bw, origin + row * bh, bw, bh);
        b->installEventFilter(this);
        connect(b, &QToolButton::clicked, this, [this, cmd] {
            // Closed before the command runs: a tool's dialog must not open under the panel.
            m_state.CommandRan();
            Sync();
            // The trigger waits for the event loop, so the click has been fully handled before the
            // command runs. The action is looked up again at that time, and the call is dropped if
            // this object is gone by then.
            QTimer::singleShot(0, this, [this, cmd] {
                if (QAction* act = m_action(cmd)) act->trigger();
            });
        });
    }
    // The buttons' block and its border, then the label under it.
    const int innerH = static_cast<int>(rows.size()) * bh + 2 * kBorder;
    // Measured on one full-width character instead of the current text, so the height stays the
    // same whichever name the label shows.
    const int textH = metrics.boundingRect(QStringLiteral("国")).height();
    m_label->setGeometry(kFrameLine + kBorder, kFrameLine + innerH + 2, innerW - 4, textH + 3);
    SetLabel(0);
    // Two rows of 23 give innerH = 50; with a text height of 12 the label runs from 53 to 68 and
    // the panel is 69 high, which leaves one pixel for the frame line.
    const QSize size(innerW + 2 * kFrameLine, innerH + textH + 5 + 2 * kFrameLine);

    const auto* bar = qobject_cast<const QToolBar*>(source->parentWidget());
    // A button that is not directly on a tool bar is placed as if its bar were floating.
    BarEdge edge = BarEdge::Floating;
    if (bar && !bar->isFloating()) {
        switch (m_frame->toolBarArea(bar)) {
            case Qt::BottomToolBarArea: edge = BarEdge::Bottom; break;
            case Qt::LeftToolBarArea: edge = BarEdge::Left; break;
            case Qt::RightToolBarArea: edge = BarEdge::Right; break;
            default: edge = BarEdge::Top; break;
        }
    }
    const QRect button(source->mapToGlobal(QPoint(0, 0)), source->size());
    const QScreen* screen = source->screen();
    // Without a screen, a very large area stands in for the desktop.
    const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    const PopupRect r =
        PlacePopupPanel(edge, ToRect(button), size.width(), size.height(), ToRect(desk));
    m_panel->setGeometry(r.x, r.y, r.w, r.h);
    for (QWidget* w : m_panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->show();
    m_panel->show();
    m_panel->raise();
    // The filter sees every event of the application, so it is installed just while a panel shows;
    // Hide removes it.
    qApp->removeEventFilter(m_pressFilter);
    qApp->installEventFilter(m_pressFilter);
}

void CPopupGroups::Hide() {
    qApp->removeEventFilter(m_pressFilter);
    if (m_panel) m_panel->hide();
    // Clears the pressed look of the group button, then forgets the button.
    if (m_source) m_source->setDown(false);
    m_shown = 0;
    m_source = nullptr;
}

// Works on global coordinates, since the press may be aimed at any window of the program. A press
// on the group button counts as outside as well, unless the panel covers that spot.
bool CPopupGroups::PressWhileShown(QEvent* event) {
    // A press elsewhere or Escape closes the panel at once; the press still goes where it
    // was aimed.
    const QEvent::Type type = event->type();
    if (!m_shown || (type != QEvent::MouseButtonPress && type != QEvent::KeyPress)) return false;
    bool close = false;
    if (type == QEvent::KeyPress)
        close = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    else if (m_panel)
        close = !m_panel->geometry().contains(
            static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    if (!close) return false;
    m_state.PressOutside();
    Sync();
    // Escape is swallowed, so it does not also cancel something in the window that has the focus;
    // a mouse press is passed on.
    return type == QEvent::KeyPress;
}

// Serves three kinds of object in turn: the panel, its command buttons (vqCommand) and the group
// buttons on the bars (vqGroup). The first two are left before the enabled check, which holds for
// group buttons alone.
bool CPopupGroups::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (m_panel && watched == m_panel) {
        if (type == QEvent::Enter) m_state.EnterPanel();
        if (type == QEvent::Leave) m_state.LeavePanel();
        if (type == QEvent::Enter || type == QEvent::Leave) Sync();
        return false;
    }
    if (const UINT cmd = watched->property("vqCommand").toUInt()) {
        if (type == QEvent::Enter) SetLabel(cmd);
        // Between two buttons the label falls back to the group's name until the next Enter sets
        // it.
        if (type == QEvent::Leave) SetLabel(0);
        return false;
    }
    const UINT group = watched->property("vqGroup").toUInt();
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!group || !button || (enabled && !enabled())) return false;
    switch (type) {
        case QEvent::Enter:
            m_hover = button;
            m_state.EnterButton(group);
            break;
        case QEvent::Leave:
            // Cleared only while it still names this button, so a leave cannot wipe out another
            // button entered since.
            if (m_hover == button) m_hover = nullptr;
            m_state.LeaveButton(group);
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                // Set here too, so that Show has a button to open from even if no Enter came
                // before the press.
                m_hover = button;
                m_state.RightPress(group);
                // This case returns early and would miss the Sync at the end; returning true keeps
                // the right press from the button.
                Sync();
                return true;
            }
            m_state.LeftPress(group);
            break;
        case QEvent::ContextMenu:
            // The right press opened the group; the bar's own menu stays shut.
            return true;
        case QEvent::ToolTip:
            // The open panel names its buttons in its own label; the button's tip would
            // lie over the panel's rows where the hand is going.
            return m_shown != 0;
        case QEvent::MouseButtonRelease:
            // Swallowed to match the press, which the button never saw.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;
            return false;
        default:
            return false;
    }
    // Reached by enter, leave and left press, which have changed the state; the event itself still
    // goes on to the button.
    Sync();
    return false;
}
