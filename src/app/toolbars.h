#pragma once
// CMainFrameBars: the toolbars of the main window. Every button is the main window's own
// action for its command, so a button runs, enables and checks as its menu item does; a
// group button shows the command last used from its group and opens the whole group as a
// menu; the line-width, line-type and layer boxes show the current values and the active
// document's layers. The docking layout is kept in the settings between runs.
#include <QHash>
#include <QObject>
#include <functional>

#include "view/toolbars.h"

class QAction;
class QComboBox;
class QMainWindow;
class QMenu;
class QWidget;
class QToolBar;
class QToolButton;
class CQvelDoc;

class CMainFrameBars : public QObject {
    Q_OBJECT
public:
    // action: the main window's action of a command (null when the command is not built).
    CMainFrameBars(QMainWindow* frame, std::function<QAction*(UINT)> action);
    // Makes the bars in their first arrangement beside the command bar, then puts back the
    // layout of the previous run.
    void Create(QToolBar* commandBar);
    // The boxes follow the active document (null: none) and the current settings.
    void Refresh(CQvelDoc* doc);
    // A command is being run: group buttons of its groups show it from now on.
    void OnDocCommand(UINT command);
    // A toolbar (140 to 150) or the command bar (308).
    QToolBar* Bar(UINT id) const;
    BOOL IsBarVisible(UINT id) const;
    void ToggleBar(UINT id);
    // The docking layout into the settings.
    void SaveBarState();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The menu of a right click on a toolbar: one checked item per standard toolbar that
    // shows, in definition order; choosing one shows or hides that bar.
    QMenu* ContextMenu(QWidget* parent);
    QComboBox* Combo(UINT control) const { return m_combos.value(control); }
    QToolButton* GroupButton(UINT group) const { return m_groupButtons.value(group); }

private:
    void BuildBar(const CzqToolbarInfo& info);
    QComboBox* MakeCombo(UINT control, int height, QToolBar* bar);
    void ShowGroupCommand(UINT group);
    void FillCombo(UINT control, const CComboModel& model);

    QMainWindow* m_frame;
    std::function<QAction*(UINT)> m_action;
    QToolBar* m_commandBar = nullptr;
    QHash<UINT, QToolBar*> m_bars;
    QHash<UINT, QComboBox*> m_combos;
    QHash<UINT, QToolButton*> m_groupButtons;
    CToolbarGroups m_groups;
    CQvelDoc* m_doc = nullptr;
};
