#pragma once
// The panel of a group button: every command of the group as a button, in rows of five,
// with a label under them naming the button under the mouse. It opens after the mouse
// rests on the group button, closes a little after the mouse leaves both, at once on a
// click elsewhere, and switches at once to another group button the mouse moves onto.
// Choosing a button runs its command; the group button shows that command from then on.
#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "view/popupgroup.h"

class QAction;
class QLabel;
class QMainWindow;
class QToolButton;

class CPopupGroups : public QObject {
    Q_OBJECT
public:
    // action: the main window's action of a command (null when the command is not built).
    CPopupGroups(QMainWindow* frame, std::function<QAction*(UINT)> action);
    ~CPopupGroups() override;
    // The bars' button and picture size, used by the panel's buttons too.
    void SetButtonSize(QSize button, int picture);
    // A group button of a bar opens `group`.
    void AddButton(QToolButton* button, UINT group);
    // A command ran: an open panel closes, and its group does not open again from the
    // same rest of the mouse.
    void CommandRan();
    // Closes at once and forgets every pending delay (the bars are being rebuilt).
    void CloseNow();
    // Whether panels may open (not while the bars are being customised).
    std::function<bool()> enabled;
    // What tests look at: the panel window (null until a group first opened).
    QWidget* Panel() const { return m_panel; }
    UINT OpenGroup() const { return m_state.Open(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Sync();
    void Show(UINT group, QToolButton* source);
    void Hide();
    void SetLabel(UINT command);
    // The text the label shows while the pointer is over the command's button (0: the
    // group's name).
    QString LabelText(UINT command) const;
    UINT GroupUnderMouse() const;

    QMainWindow* m_frame;
    std::function<QAction*(UINT)> m_action;
    QSize m_buttonSize{24, 23};
    int m_picture = 16;
    CPopupGroupState m_state;
    QTimer m_timer;
    // A widget pointer: the filter still sees the panel while it is being destroyed.
    QPointer<QWidget> m_panel;
    QLabel* m_label = nullptr;
    UINT m_shown = 0;                  // the group the panel holds now
    QPointer<QToolButton> m_hover;     // group button under the mouse
    QPointer<QToolButton> m_source;    // group button that opened the panel
    // Watches the whole application for presses and Escape while a panel shows.
    QObject* m_pressFilter = nullptr;
    bool PressWhileShown(QEvent* event);
};
