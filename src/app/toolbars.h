#pragma once
// CMainFrameBars: the toolbars of the main window. Every button is the main window's own
// action for its command, so a button runs, enables and checks as its menu item does; a
// group button shows the command last used from its group and opens the whole group as a
// panel of buttons; the line-width, line-type and layer boxes show the current values and the active
// document's layers. The docking layout is kept in the settings between runs.
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

#include "view/toolbarcustom.h"
#include "view/toolbars.h"

class QAction;
class QComboBox;
class QMainWindow;
class QMenu;
class QWidget;
class QToolBar;
class QToolButton;
class CQvelDoc;
class CDragFrame;
class CPopupGroups;

// What the mouse shows while customising: the pointer, the resize or the copy cursor.
enum class CustomizeCursor { Normal, Resize, Copy };

// A command's picture: our own drawing, or the first letter of its name in a frame.
QIcon ToolbarCommandIcon(UINT command, const QString& text);

class CMainFrameBars : public QObject {
    Q_OBJECT
public:
    // action: the main window's action of a command (null when the command is not built);
    // settings: the main window's, whose current line type and width the boxes show and set.
    CMainFrameBars(QMainWindow* frame, CAppSettings& settings,
                   std::function<QAction*(UINT)> action);
    ~CMainFrameBars() override;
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
    CPopupGroups* Popups() const { return m_popups; }

    // ---- customising ----
    // The buttons of the bars as they are now; ApplyLayout rebuilds the bars from it,
    // keeping where they are docked.
    CToolbarLayout& Layout() { return m_layout; }
    void ApplyLayout();
    // Customise mode: clicks on the bars (and on the page's preview bar) select buttons
    // instead of running them, and drags move, copy (Ctrl) or remove them.
    // The preview is an area of rows of bars; each row's property "vqPreviewStart" gives
    // the place of its first button among the preview's buttons.
    void SetCustomizing(bool on, QWidget* preview = nullptr);
    bool IsCustomizing() const { return m_customizing; }
    // The preview bar's buttons (its category's), in the preview's order.
    void SetPreviewButtons(const std::vector<CzqButton>& buttons) { m_previewButtons = buttons; }
    // A button was selected (shown in the page's description).
    std::function<void(const CzqButton&)> onSelected;
    // The name of a new user bar, asked with the proposed one; empty: none made.
    std::function<std::string(const std::string&)> askBarName;
    // The bar and index of the button under a global position (-1 when none); `insert`
    // gives the place a drop there would take instead.
    int ButtonAt(QToolBar* bar, const QPoint& global, bool insert) const;
    // Where a drag ended: the layout changes as the customisation rules say.
    void Drop(UINT sourceBar, int index, const CzqButton& button, const QPoint& global, bool copy);
    // What tests look at: the frame marking the selected button (null: none), the frame
    // following a drag (null or hidden: none) and the cursor shown.
    QWidget* SelectionMark() const { return m_mark; }
    QRect DragFrameRect() const;
    CustomizeCursor CursorShown() const { return m_cursor; }

private:
    void BuildBar(const CzqToolbarInfo& info);
    bool customizeEvent(QObject* watched, QEvent* event);
    UINT BarIdOf(QToolBar* bar) const;
    QToolBar* BarUnder(const QPoint& global) const;
    QComboBox* MakeCombo(UINT control, int height, QToolBar* bar);
    void ShowGroupCommand(UINT group);
    void FillCombo(UINT control, const CComboModel& model);

    QMainWindow* m_frame;
    CAppSettings& m_settings;
    std::function<QAction*(UINT)> m_action;
    QToolBar* m_commandBar = nullptr;
    QHash<UINT, QToolBar*> m_bars;
    QHash<UINT, QComboBox*> m_combos;
    QMultiHash<UINT, QToolButton*> m_groupButtons;
    CToolbarGroups m_groups;
    CPopupGroups* m_popups;  // owned by the frame
    CQvelDoc* m_doc = nullptr;
    CToolbarLayout m_layout;
    bool m_customizing = false;
    QPointer<QWidget> m_preview;
    bool IsPreview(const QToolBar* bar) const;
    std::vector<CzqButton> m_previewButtons;
    // The selected button: its bar (0: the preview), its place and what it is.
    struct Selection {
        UINT bar = 0;
        int index = -1;
        CzqButton button{0, 0};
        QPointer<QWidget> widget;
    } m_sel;
    void Select(QToolBar* bar, UINT id, int index, const CzqButton& button);
    // Selects a button of a bar again after the bars were rebuilt.
    void Reselect(UINT id, int index);
    void ClearSelection();
    CCustomizeDrag m_drag;
    QPointer<QWidget> m_mark;  // the frame on the selected button
    std::unique_ptr<CDragFrame> m_dragFrame;
    CustomizeCursor m_cursor = CustomizeCursor::Normal;
    void ShowCursor(CustomizeCursor cursor);
    void FloatBar(QToolBar* bar, const QPoint& global);
};
