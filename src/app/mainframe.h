#pragma once
// CMainFrame: the program's main window. An MDI area holds one child window per open
// document; the menu bar is built from the command table; the status bar shows the five
// panes of the active document; the window's placement is kept in the settings. The
// title is the product's; a maximized child adds its document as " - [name]".
#include <memory>

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include "app/toolbarpage.h"
#include "document/backup.h"
#include "document/convdriver.h"
#include "platform/sanescanner.h"
#include "platform/scanner.h"
#include "settings/settings.h"
#include "tools/framework/services.h"
#include "tools/framework/toolsession.h"
#include "view/frame.h"
#include "view/view.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class CChildFrame;
class CCmdBarWidget;
class CMainFrameBars;
class CQtDocFrame;
class COpCmdLineBar;
class CQtToolDialogs;
class CQtToolShell;
class CQtScanProgress;
class CQtProgressWindow;
class CViewedDoc;

// The window geometry a saved placement gives: the normal rectangle and whether the
// window opens maximized. FALSE for a malformed or empty one.
bool PlacementGeometry(const CWindowPlacement& wp, QRect* normal, bool* maximized);

class CMainFrame : public QMainWindow, public CFrameHost, public CStatusPanes, public CBackupHost {
    Q_OBJECT
public:
    // Loads the settings into the record given (the application's), which the window shows and
    // its commands change for its whole life, and the saved placement.
    explicit CMainFrame(CAppSettings& settings, QWidget* parent = nullptr);
    ~CMainFrame() override;

    QMdiArea* mdiArea() const { return m_mdi; }
    // Opens a file in its own child window, maximized; false (after the reader's message)
    // when it cannot be opened. A file already open has its window brought forward.
    bool openFile(const QString& path);
    // The child windows in their order.
    QList<CChildFrame*> children() const;
    CChildFrame* activeChild() const;
    CCmdContext context();
    QAction* action(UINT id) const { return m_actions.value(id); }
    QLabel* pane(UINT id) const;
    // Updates every action, the panes and the title from the active document.
    void refreshCommands();
    // The window's placement as it would be saved now.
    CWindowPlacement currentPlacement() const;
    // A command as a posted one arrives: through the command table, else to the active
    // document (which offers it to its tools first).
    void routeCommand(UINT id);
    CCmdBarWidget* commandBar() const { return m_cmdBarWidget; }
    const CToolServices& toolServices() const { return m_toolServices; }

    // CFrameHost
    void FileNew() override;
    void FileOpen() override;
    void OpenRecentFile(int index) override;
    void FileClose() override;
    void CloseAll() override;
    void Print(BOOL preview) override;
    void PrintSetup() override;
    void PageSetup() override;
    void BackupSave() override;
    void BackupRestore() override;
    BOOL CanBackupSave() override;
    void Exit() override;
    void CascadeWindows() override;
    void TileWindows() override;
    void About() override;
    BOOL IsStatusBarVisible() const override;
    void ToggleStatusBar() override;
    void RefreshFrame() override;
    CDialogService* Dialogs() override;
    // Replaces the dialogs of the windows and of the drawings opened from now on (null:
    // the program's own forms); tests hand in one that answers for the user.
    void setDialogService(CDialogService* dialogs);
    void CustomizeToolbars() override;
    CAppSettings& Settings() override { return m_settings; }
    CScanning* Scanning() override { return &m_scanning; }
    BOOL IsBarVisible(UINT barId) const override;
    void ToggleBar(UINT barId) override;
    CMainFrameBars* bars() const { return m_bars; }
    CToolbarPage* toolbarPage() const { return m_toolbarPage; }

    // CStatusPanes
    void SetPaneText(UINT pane, const std::string& utf8) override;

    // CBackupHost
    std::vector<CQvelDoc*> OpenDocuments() override;
    std::unique_ptr<CQvelDoc> MakeDocument() override;
    void ShowDocument(std::unique_ptr<CQvelDoc> doc) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void loadSettings();
    void buildMenus();
    void buildStatusBar();
    void restorePlacement();
    // The settings dialogs' hooks into the windows.
    void installDialogs();
    void onSubWindowActivated(QMdiSubWindow* window);
    void addChild(std::unique_ptr<CViewedDoc> doc);
    void buildToolServices();
    // The Window menu's list of the open drawings, rebuilt as the menu opens.
    void refreshWindowList();
    // Where the open dialog starts: the working directory when it is set, else the folder
    // last used in this session (FileDialogFolder).
    QString openDirectory() const;

    // The print and paint switches of this window's views, and what the document commands
    // show through this window, both bound for the window's life.
    CViewFlagsScope m_viewFlags;
    CCommandUiScope m_commandUi;
    CAppSettings& m_settings;
    QMdiArea* m_mdi;
    QHash<UINT, QAction*> m_actions;
    QHash<UINT, QLabel*> m_panes;
    QMenu* m_unitMenu = nullptr;
    // The point-mode pane's menu: the frame's point kinds.
    QMenu* m_pointMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowList;
    CChildFrame* m_lastActive = nullptr;
    int m_windowCounter = 0;
    int m_untitledCounter = 0;
    char m_fontName[64] = {};
    // What the tools of every document talk through.
    CQtToolShell* m_toolShell = nullptr;
    std::unique_ptr<CQtToolDialogs> m_toolDialogs;
    CCmdBarWidget* m_cmdBarWidget = nullptr;
    std::unique_ptr<COpCmdLineBar> m_cmdBar;
    CToolServices m_toolServices;
    // What the tools keep between runs, shared by every document.
    CToolSession m_toolSession;
    CMainFrameBars* m_bars = nullptr;
    std::unique_ptr<CQtDocFrame> m_docFrame;
    std::unique_ptr<CQtScanProgress> m_scanProgress;
    CSaneScanner m_sane;
    CScanning m_scanning;
    std::unique_ptr<CQtProgressWindow> m_convertProgress;
    QPointer<CToolbarPage> m_toolbarPage;
};
