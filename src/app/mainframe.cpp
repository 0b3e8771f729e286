/*
 * Builds the main window and ties together the command rows, the document windows, the tools and
 * the bars. A menu item, a key or a routed id runs through RunCommand with a context naming the
 * active view and document, and refreshCommands then brings actions, status panes and toolbars up
 * to date. Document code reaches back through the hooks in m_commandUi and SettingsHooks, which
 * the constructor fills and the destructor takes down. Closing runs through closeEvent, where a
 * document window can still refuse, and the window's state is stored only after that.
 */
#include "app/mainframe.h"

#include <functional>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include "app/application.h"
#include "app/docframe.h"
#include "app/focusreturn.h"
#include "app/toolbarpage.h"
#include "app/toolbars.h"
#include "commands/rows.h"
#include "app/toolshell.h"
#include "dialogs/editdlg.h"
#include "dialogs/filedlg.h"
#include "dialogs/ocrchardlg.h"
#include "dialogs/settingsdlg.h"
#include "document/appcore.h"
#include "document/convdriver.h"
#include "document/docfile.h"
#include "document/dococr.h"
#include "document/icrfilelist.h"
#include "exchange/cnvparam.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/cmdmanager.h"
#include "ui/childframe.h"
#include "ui/cmdbarwidget.h"
#include "ui/dialogform.h"
#include "ui/filepreview.h"
#include "ui/fontform.h"
#include "ui/layerform.h"
#include "ui/outputhooks.h"
#include "ui/pagesetupdlg.h"
#include "ui/printing.h"
#include "ui/scanprogress.h"
#include "ui/tooldialogs.h"
#include "ui/viewwidget.h"
#include "view/toolbars.h"
#include "view/view.h"

namespace {

// Only hint 1 reaches the views, as 0x1; another hint arrives as 0. The rectangle is passed on
// unchanged.
void RedrawViews(CQvelDoc* doc, int hint, const CDRect* rect) {
    for (CQvelView* v : CQvelView::ViewsOf(doc)) v->OnUpdate(hint == 1 ? 0x1 : 0, rect);
}

// Qt stacks override cursors, so each TRUE needs one FALSE after it; a missing one leaves the wait
// cursor over the whole program.
void WaitCursor(BOOL on) {
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

}  // namespace

// Turns a stored placement into a Qt rectangle. Left 100, top 50, right 900 and bottom 650 give
// 800 by 600 at (100, 50). When either side is zero it returns false and leaves both outputs as
// they were.
bool PlacementGeometry(const CWindowPlacement& wp, QRect* normal, bool* maximized) {
    const RECT& r = wp.rcNormalPosition;
    const int w = std::abs(r.right - r.left), h = std::abs(r.bottom - r.top);
    if (w < 1 || h < 1) return false;
    *normal = QRect(r.left, r.top, w, h);
    *maximized = wp.showCmd == 3;
    // The value 3 tested above is the one currentPlacement writes for a maximized window.
    return true;
}

CMainFrame::CMainFrame(CAppSettings& settings, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_mdi(new QMdiArea(this)) {
    // The menus, toolbars and the documents' dispatch below all read the command rows.
    UseStandardCommands();
    setWindowTitle(QStringLiteral("Varnelquist"));
    setCentralWidget(m_mdi);
    m_mdi->setBackground(QBrush(QColor(128, 128, 128)));
    // The size for a run without a usable stored placement; restorePlacement below replaces it
    // otherwise.
    resize(1024, 768);
    // Comes before the menus, bars and panes, since those are built with m_settings or read it in
    // refreshCommands.
    loadSettings();
    // The trainable recogniser learns into the default pattern set for the whole run.
    GetIcrFileList().RestoreTextAngles();
    GetIcrFileList().LoadDefault();
    GetIcrFileList().SetTraining(-1, 1);
    buildMenus();
    buildStatusBar();
    buildToolServices();
    // Needs buildMenus and buildToolServices to have run: the first makes the actions the bars
    // look up by id, the second the command bar widget that Create takes.
    m_bars = new CMainFrameBars(this, m_settings, [this](UINT id) { return action(id); });
    m_bars->Create(m_cmdBarWidget);
    restorePlacement();
    CCommandUi& ui = m_commandUi.Ui();
    // Asked anew at each call, so document code gets the drawing active at that moment, or null
    // when none is open.
    ui.activeDocument = [this]() -> CQvelDoc* {
        CChildFrame* child = activeChild();
        return child ? child->document() : nullptr;
    };
    // The program has no framework's empty document of the start-up to pass over.
    ui.startupNewDone = TRUE;
    ui.recentFile = &AddToApplicationRecentFiles;
    // A redraw asked for by a document also refreshes the commands, so that enabled and checked
    // states follow the change that caused it.
    ui.redraw = [this](CQvelDoc* doc, int hint, const CDRect* rect) {
        RedrawViews(doc, hint, rect);
        refreshCommands();
    };
    ui.waitCursor = &WaitCursor;
    m_docFrame = std::make_unique<CQtDocFrame>(this);
    // The hook borrows the pointer; m_docFrame owns the object, and the destructor clears the hook
    // before that member goes.
    ui.docFrame = m_docFrame.get();
    installDialogs();
    m_scanProgress = std::make_unique<CQtScanProgress>(this);
    m_scanning.scanner = &m_sane;
    m_scanning.progress = m_scanProgress.get();
    m_convertProgress = std::make_unique<CQtProgressWindow>(
        this, Utf8(std::string(LoadStringId(kStrConvertTitle))),
        Utf8(std::string(LoadStringId(kStrConvertLabel))),
        Utf8(std::string(LoadStringId(kStrConvertStop))));
    ui.progressUi = m_convertProgress.get();
    ui.statusMessage = [this](const std::string& utf8) { SetPaneText(kPaneMessage, utf8); };
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &CMainFrame::onSubWindowActivated);
    // No member is needed: this window is its QObject parent and deletes it.
    new CFocusReturn(this);
    // Comes last, when the hooks and bars are in place, and gives the actions and panes their
    // state for a window without a drawing.
    refreshCommands();
}

// The body runs before the members are destroyed, and Qt deletes the child widgets only after
// those. Each link to something that goes early is therefore cut here by hand, in this order.
CMainFrame::~CMainFrame() {
    // The children go first, while the hooks that reach this window still work; a closed
    // one whose deletion is still pending too.
    for (CChildFrame* w : m_mdi->findChildren<CChildFrame*>()) delete w;
    // The widget outlives m_cmdBar, a member, so it has to let go of the bar first.
    if (m_cmdBarWidget) m_cmdBarWidget->setBar(nullptr);
    // viewCapture in this group captures this window, as does the activeDocument lambda cleared
    // next.
    m_commandUi.Ui().ocr = {};
    m_commandUi.Ui().activeDocument = nullptr;
    // What the members still do as they go reaches the views, not this window.
    m_commandUi.Ui().redraw = &RedrawViews;
    m_commandUi.Ui().statusMessage = nullptr;
    m_commandUi.Ui().docFrame = nullptr;
    // These hooks hold lambdas that capture this window, and the table itself is not a member, so
    // it is emptied here.
    SettingsHooks() = {};
    // What was learnt goes back to the pattern files when the program ends.
    GetIcrFileList().Close(-1);
}

void CMainFrame::loadSettings() {
    CAppSettings& settings = m_settings;
    // The name stays in a member buffer for the whole run, and closeEvent writes it back from
    // there.
    LoadFontSetting(settings, m_fontName, sizeof m_fontName);
    LoadDefaultSettings(settings);
    LoadLineWidthSettings(settings);
    LoadColors(settings);
    LoadDimensionStyle(settings);
    LoadHatchStyle(settings);
    LoadConvertSettings(settings);
    LoadTextConvertSettings(settings);
    LoadWorkDirectory(settings, nullptr);
    settings.m_bSettingsLoaded = TRUE;
    LoadParamFileName(settings);
    CCnvParamFile::LoadDefault(settings);
}

void CMainFrame::restorePlacement() {
    CWindowPlacement wp;
    QRect normal;
    bool maximized = false;
    if (!LoadWindowPos(&wp) || !PlacementGeometry(wp, &normal, &maximized)) return;
    // The normal rectangle goes in before the maximized state, so that a later restore has a size
    // and place to return to.
    setGeometry(normal);
    if (maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

CWindowPlacement CMainFrame::currentPlacement() const {
    CWindowPlacement wp;
    // While maximized or minimized, geometry() is not the rectangle the user would restore to, so
    // normalGeometry() is taken then.
    const QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    wp.flags = isMaximized() ? 2 : 0;
    wp.showCmd = isMaximized() ? 3 : 1;
    wp.ptMinPosition = POINT{-1, -1};
    wp.ptMaxPosition = POINT{-1, -1};
    // Right and bottom are left plus width and top plus height, not QRect::right() and bottom(),
    // which are one less. Left 10 and width 800 store right 810, and PlacementGeometry gets 810 -
    // 10 = 800 back, so the window does not shrink by a pixel at each start.
    wp.rcNormalPosition = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return wp;
}

// Works in two passes: first one action for each command row, entered in m_actions by id, then the
// menus, which only hang up those same actions. A state set once on an action thus shows wherever
// it appears.
void CMainFrame::buildMenus() {
    for (const CCommand& cmd : CommandTable()) {
        auto* act = new QAction(Utf8(CommandText(cmd)), this);
        // Buttons name the command by its short name; the menus keep the access key.
        act->setToolTip(Utf8(CommandShortName(cmd.id)));
        // The prompt of the command (its string-table entry before the short name) shows in
        // the message pane while the pointer rests on its menu item or its button.
        act->setStatusTip(Utf8(CommandPrompt(cmd.id)));
        // A command with a picture of its own shows it in the menus too, whether a toolbar
        // holds its button or not.
        const QString picture =
            QStringLiteral(":/toolbar/") + QString::fromStdString(PictureFileName(cmd.id));
        if (QFile::exists(picture)) act->setIcon(QIcon(picture));
        act->setCheckable(cmd.checkable);
        // One row can name several keys, parted by semicolons: an entry such as
        // "Ctrl+Y;Alt+Return" gives the action two shortcuts.
        if (cmd.accel) {
            QList<QKeySequence> keys;
            for (const QString& k : QString::fromLatin1(cmd.accel).split(QLatin1Char(';')))
                keys << QKeySequence(k);
            act->setShortcuts(keys);
            act->setShortcutContext(Qt::WindowShortcut);
        }
        // Copied so that the lambda below holds the plain number and not a reference to the row.
        const UINT id = cmd.id;
        connect(act, &QAction::triggered, this, [this, id] {
            if (m_bars) m_bars->OnDocCommand(id);
            // Built at the moment of the trigger, so the command meets the drawing active then.
            // The order is the one routeCommand keeps: bars told, command run, states refreshed.
            CCmdContext ctx = context();
            RunCommand(id, ctx);
            refreshCommands();
        });
        m_actions.insert(id, act);
        // Commands of no menu still answer their keys.
        if (cmd.group == MenuGroup::None) addAction(act);
    }
    // The submenus by their path below the menu bar ("設定(&S)/単位").
    QHash<QString, QMenu*> submenus;
    // Held in a std::function so that the lambda can call itself for nested entries. It refers to
    // locals of this method and must not be kept after it returns.
    std::function<void(QMenu*, const CMenuNode&, const QString&)> fill =
        [&](QMenu* menu, const CMenuNode& node, const QString& path) {
            for (const CMenuNode& entry : node.children) {
                if (entry.separatorBefore) menu->addSeparator();
                if (entry.command) {
                    menu->addAction(m_actions.value(entry.command));
                    continue;
                }
                const QString title = QString::fromUtf8(entry.title);
                QMenu* sub = menu->addMenu(title);
                // The full path is the key, so submenus with the same title under different menus
                // stay apart.
                submenus.insert(path + QLatin1Char('/') + title, sub);
                fill(sub, entry, path + QLatin1Char('/') + title);
            }
        };
    for (const CMenuNode& group : MenuBar()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(group.title));
        // States can change without a command having run, so they are brought up to date each time
        // a menu opens.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::refreshCommands);
        fill(menu, group, QString::fromUtf8(group.title));
        if (group.title == MenuGroupTitle(MenuGroup::Window)) m_windowMenu = menu;
    }
    // Found by its titles. If the submenu is renamed and this text is not, the lookup gives null
    // and the unit pane loses its pop-up menu.
    m_unitMenu = submenus.value(QString::fromUtf8(MenuGroupTitle(MenuGroup::Settings)) +
                                QStringLiteral("/単位"));
    // Belongs to the point mode pane, not to the menu bar. It shares the actions in m_actions, so
    // its check marks follow refreshCommands.
    m_pointMenu = new QMenu(this);
    for (UINT id : {kCmdFramePointFree, kCmdFramePointExisting, kCmdFramePointIntersection,
                    kCmdFramePointOnElement})
        if (QAction* act = m_actions.value(id)) m_pointMenu->addAction(act);
    if (m_windowMenu)
        connect(m_windowMenu, &QMenu::aboutToShow, this, &CMainFrame::refreshWindowList);
}

void CMainFrame::refreshWindowList() {
    // Deleting an action also takes it out of the menu, so the entries of the last opening need no
    // separate removal. The separator is in the list too and goes with them.
    qDeleteAll(m_windowList);
    m_windowList.clear();
    const QList<CChildFrame*> list = children();
    if (list.isEmpty()) return;
    m_windowList << m_windowMenu->addSeparator();
    CChildFrame* active = activeChild();
    for (int i = 0; i < list.size(); ++i) {
        CChildFrame* child = list[i];
        // Numbered as the keys choose them: 1 to 9 take their digit.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
        QString title = child->documentTitle();
        // Qt reads a single ampersand as the mark of an access key; "A&B" becomes "A&&B" and shows
        // as A&B.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* act = m_windowMenu->addAction(number + QLatin1Char(' ') + title);
        act->setCheckable(true);
        act->setChecked(child == active);
        connect(act, &QAction::triggered, this, [this, child] {
            // The entry can outlive the window it names. The pointer is only compared with the
            // open windows here, and used once it is found among them.
            if (!children().contains(child)) return;
            if (child->isMinimized()) child->showNormal();
            m_mdi->setActiveSubWindow(child);
        });
        m_windowList << act;
    }
}

void CMainFrame::buildStatusBar() {
    QStatusBar* bar = statusBar();
    for (UINT id : kStatusPanes) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("pane%1").arg(id));
        if (id == kPaneMessage) {
            // The stretch of 1 gives the message pane the width the other panes leave over.
            bar->addWidget(label, 1);
        } else {
            label->setFrameShape(QFrame::Panel);
            label->setFrameShadow(QFrame::Sunken);
            // A sample text plus 12 pixels sets the least width, so the panes do not jump as short
            // texts come and go.
            label->setMinimumWidth(
                label->fontMetrics().horizontalAdvance(QString::fromUtf8("選択ﾓｰﾄﾞ ベクタ")) + 12);
            // A QLabel has no signal for clicks; this window's eventFilter handles them. The
            // message pane gets no filter and so takes no clicks.
            label->installEventFilter(this);
            bar->addPermanentWidget(label);
        }
        m_panes.insert(id, label);
    }
}

QLabel* CMainFrame::pane(UINT id) const { return m_panes.value(id); }

// Fills m_toolServices, the set of borrowed pointers that addChild hands to each document's
// command manager. The shell and the bar widget come before the command line bar, which is
// constructed with both.
void CMainFrame::buildToolServices() {
    m_toolShell = new CQtToolShell(this);
    m_toolDialogs = std::make_unique<CQtToolDialogs>(this);
    m_cmdBarWidget = new CCmdBarWidget(this);
    addToolBar(Qt::TopToolBarArea, m_cmdBarWidget);
    m_cmdBar = std::make_unique<COpCmdLineBar>(m_cmdBarWidget, m_toolShell);
    m_cmdBarWidget->setBar(m_cmdBar.get());
    // Enter in the command bar takes the same way as any other routed command, so the bars and
    // states are refreshed after it.
    m_cmdBarWidget->onEnter = [this] { routeCommand(kCmdEnter); };
    m_toolServices.shell = m_toolShell;
    m_toolServices.dialogs = m_toolDialogs.get();
    m_toolServices.commandBar = m_cmdBar.get();
    m_toolServices.session = &m_toolSession;
    m_toolServices.settings = &m_settings;
    m_cmdBar->Rebuild(FALSE, nullptr);
}

void CMainFrame::routeCommand(UINT id) {
    if (m_bars) m_bars->OnDocCommand(id);
    CCmdContext ctx = context();
    // An id without a command row goes to the active document. An id that has a row but did not
    // run stops here, since FindCommand finds it, and is not offered to the document a second
    // time.
    if (!RunCommand(id, ctx) && !FindCommand(id) && ctx.doc) ctx.doc->OnCmdMsg(id, 0);
    refreshCommands();
}

CChildFrame* CMainFrame::activeChild() const {
    // The cast passes null through, so an area without an active window gives null as well.
    return qobject_cast<CChildFrame*>(m_mdi->activeSubWindow());
}

// Good only while the active window stays open, since the child frame owns the document named
// here. Callers build one for each use and do not store it.
CCmdContext CMainFrame::context() {
    CCmdContext ctx;
    ctx.host = this;
    if (CChildFrame* child = activeChild()) {
        ctx.view = child->view();
        ctx.doc = child->document();
    }
    return ctx;
}

void CMainFrame::refreshCommands() {
    const CCmdContext ctx = context();
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* a = m_actions.value(kCmdRecentFirst + static_cast<UINT>(i));
        if (!a) continue;
        // The recent-file actions exist from the start and are shown as needed: with three files
        // in the list, indexes 0 to 2 are visible and the rest hidden.
        a->setVisible(i < RecentFiles().GetSize());
        if (i < RecentFiles().GetSize())
            a->setText(QString::fromLocal8Bit(RecentFiles().MenuText(i).c_str()));
    }
    for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
        const CCmdState s = UpdateCommand(it.key(), ctx);
        it.value()->setEnabled(s.enabled);
        if (it.value()->isCheckable()) it.value()->setChecked(s.checked);
    }
    for (UINT id : kStatusPanes) {
        // The message pane is filled here only when empty, so that a refresh does not wipe out a
        // tool's prompt or a status message. onSubWindowActivated replaces it outright.
        if (id == kPaneMessage && !m_panes[id]->text().isEmpty()) continue;
        SetPaneText(id, StatusPaneText(id, ctx.doc, m_settings));
        // A pane whose state is not in force (the point kinds with the point mode off)
        // reads greyed, as the key indicators of a status bar do when their key is off;
        // the pane keeps its width and still answers clicks.
        if (QLabel* l = m_panes.value(id); l && id != kPaneMessage) {
            QPalette pal = l->palette();
            // The colour comes from this window's palette, not the label's own, so that a pane
            // once greyed can get its normal colour back.
            pal.setColor(QPalette::WindowText,
                         palette().color(StatusPaneInForce(id, m_settings) ? QPalette::Active
                                                                           : QPalette::Disabled,
                                         QPalette::WindowText));
            l->setPalette(pal);
        }
    }
    if (m_bars) m_bars->Refresh(ctx.doc);
}

void CMainFrame::SetPaneText(UINT id, const std::string& utf8) {
    if (QLabel* l = m_panes.value(id)) l->setText(Utf8(utf8));
}

void CMainFrame::onSubWindowActivated(QMdiSubWindow* window) {
    auto* child = qobject_cast<CChildFrame*>(window);
    // Activation can be signalled again for the window that is already current. Only the states
    // are refreshed then, so a view does not get a second OnActivateView(TRUE) without a FALSE
    // between.
    if (child == m_lastActive) {
        refreshCommands();
        return;
    }
    // The old view is told before the new one. The closing handler in addChild clears
    // m_lastActive, which keeps this call from reaching a view that has closed.
    if (m_lastActive) m_lastActive->view()->OnActivateView(FALSE);
    m_lastActive = child;
    if (child) {
        // The active document's layer goes to the raster engine.
        child->document()->ActivateLayerRaster();
        child->view()->OnActivateView(TRUE);
    }
    // With no drawing left, the running tool's prompt went with its document.
    SetPaneText(kPaneMessage,
                StatusPaneText(kPaneMessage, child ? child->document() : nullptr, m_settings));
    // The command bar is rebuilt for the new document, or for none when the last window has gone.
    if (m_cmdBar) m_cmdBar->Rebuild(FALSE, child ? child->document() : nullptr);
    refreshCommands();
}

// The area lists its windows in order of creation by default, so the numbers in the window menu do
// not change when another drawing is activated.
QList<CChildFrame*> CMainFrame::children() const {
    QList<CChildFrame*> list;
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        if (auto* child = qobject_cast<CChildFrame*>(w)) list << child;
    return list;
}

// Returns true also when the file was already open and its window is only brought forward.
// OpenRecentFile counts on this: it drops an entry when the result is false.
bool CMainFrame::openFile(const QString& path) {
    // Brought to an absolute path in the local 8-bit encoding, the form compared with the
    // documents' path names; a relative path from the command line would otherwise not match.
    const QByteArray local = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    for (CChildFrame* child : children()) {
        if (child->document()->GetPathName() == CString(local.constData())) {
            if (child->isMinimized()) child->showNormal();
            m_mdi->setActiveSubWindow(child);
            return true;
        }
    }
    std::unique_ptr<CViewedDoc> doc = OpenDocumentFile(path, m_toolServices.dialogs);
    if (!doc) return false;
    // However it was opened (dialog, recent list, command line, a drop), the next file
    // dialog starts beside it.
    RememberFileFolder(CString(local.constData()));
    addChild(std::move(doc));
    return true;
}

// Takes ownership of the document and gives it a window; new, opened and handed-over documents all
// come through here. The dialogs and the command manager are set before the move, after which the
// local pointer is empty.
void CMainFrame::addChild(std::unique_ptr<CViewedDoc> doc) {
    doc->SetDialogs(m_toolServices.dialogs);
    // The manager is given plain pointers to its document and to m_toolServices. The window's
    // destructor deletes the children first, so the services are still there while the managers
    // go.
    doc->SetCommandManager(std::make_unique<COpCmdManager>(doc.get(), &m_toolServices));
    auto* child = new CChildFrame(std::move(doc));
    m_mdi->addSubWindow(child);
    connect(child, &CChildFrame::stateChanged, this, &CMainFrame::refreshCommands);
    connect(child, &CChildFrame::closing, this, [this](CChildFrame* gone) {
        // Cleared at once, before another activation can use it, while the refresh waits for the
        // event loop, when the closing has finished.
        if (m_lastActive == gone) m_lastActive = nullptr;
        QTimer::singleShot(0, this, &CMainFrame::refreshCommands);
    });
    // Every document window opens maximized; restored, it takes its cascade slot.
    const int d = style()->pixelMetric(QStyle::PM_TitleBarHeight) +
                  2 * style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    // The step d is a title bar and two frame widths: 24 and 4 pixels give 24 + 2 * 4 = 32.
    const RECT r = ChildRestoreRect(
        &m_windowCounter, SIZE{m_mdi->viewport()->width(), m_mdi->viewport()->height()}, d);
    // Set before showMaximized, so that this is the rectangle the window returns to when restored.
    child->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    child->showMaximized();
    // Runs after the window has been placed and shown, not on a view that has no window yet.
    child->view()->OnInitialUpdate();
    m_mdi->setActiveSubWindow(child);
    refreshCommands();
}

std::vector<CQvelDoc*> CMainFrame::OpenDocuments() {
    std::vector<CQvelDoc*> docs;
    for (CChildFrame* child : children()) docs.push_back(child->document());
    return docs;
}

// The document has its dialogs but no window or command manager so far; ShowDocument gives it both
// through addChild.
std::unique_ptr<CQvelDoc> CMainFrame::MakeDocument() {
    auto doc = std::make_unique<CViewedDoc>();
    doc->SetDialogs(m_toolServices.dialogs);
    return doc;
}

// Takes ownership. The cast is not checked at run time, so a document of another class must not be
// passed in.
void CMainFrame::ShowDocument(std::unique_ptr<CQvelDoc> doc) {
    // Every document this window makes is a CViewedDoc (MakeDocument).
    addChild(std::unique_ptr<CViewedDoc>(static_cast<CViewedDoc*>(doc.release())));
}

void CMainFrame::OpenRecentFile(int index) {
    if (index < 0 || index >= RecentFiles().GetSize()) return;
    // Held as a copy, so the path stays good whatever the open does to the list.
    const std::string path = RecentFiles()[index];
    // A file that has gone is told by the open and leaves the list.
    if (!openFile(QString::fromLocal8Bit(path.c_str()))) RecentFiles().Remove(index);
    refreshCommands();
}

void CMainFrame::PageSetup() {
    CChildFrame* child = activeChild();
    CQvelDoc* doc = child ? child->document() : nullptr;
    CPageSetupValues values =
        PageSetupToDialog(PageSetupSource(m_settings, doc), m_settings.m_nDisplayUnit == 3);
    CDlgPageNew dlg(values, this);
    const int result = dlg.exec();
    // Both buttons apply the values; Save also sets the last argument of ApplyPageSetup. Another
    // result leaves settings and document as they are.
    if (result != CDlgPageNew::Ok && result != CDlgPageNew::Save) return;
    ApplyPageSetup(m_settings, doc, PageSetupFromDialog(dlg.values()),
                   result == CDlgPageNew::Save);
    refreshCommands();
}

void CMainFrame::BackupSave() {
    OnBackupSave(*this);
    refreshCommands();
}

void CMainFrame::BackupRestore() {
    OnBackupRestore(*this);
    refreshCommands();
}

// The leading colons pick the free function; the plain name would find this member, which takes no
// argument.
BOOL CMainFrame::CanBackupSave() { return ::CanBackupSave(*this); }

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Any list of URLs is let in here; dropEvent picks out the local files and does nothing when
    // there are none.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    activateWindow();
    // Opened after the drop has ended, so that the source is not kept waiting on a
    // message box of the open path.
    QTimer::singleShot(0, this, [this, files] {
        // The list was captured by value, since the drop event and its data are gone when the
        // timer fires.
        for (const QString& f : files) openFile(f);
    });
}

void CMainFrame::FileNew() {
    auto doc = std::make_unique<CViewedDoc>();
    doc->SetDialogs(m_toolServices.dialogs);
    // Leaves before the counter is raised, so a failed attempt uses up no number: the first
    // drawing that succeeds is Varnquis1.
    if (!doc->OnNewDocument()) return;
    // An untitled drawing is named as the document strings give it, numbered from 1.
    doc->SetTitle(("Varnquis" + std::to_string(++m_untitledCounter)).c_str());
    addChild(std::move(doc));
}

QString CMainFrame::openDirectory() const {
    return QString::fromLocal8Bit(FileDialogFolder(m_settings.m_strWorkDirectory).c_str());
}

void CMainFrame::FileOpen() {
    const QStringList files = RunOpenDialog(this, openDirectory());
    for (const QString& f : files) openFile(f);
}

void CMainFrame::FileClose() {
    if (QMdiSubWindow* w = m_mdi->activeSubWindow()) w->close();
}

void CMainFrame::CloseAll() {
    // The list is a copy, so windows can leave the area while the loop runs.
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        if (!w->close()) return;  // the user kept this one: stop here
}

void CMainFrame::Print(BOOL preview) {
    CChildFrame* child = activeChild();
    if (!child) {
        // A preview that cannot start must lower the flag too, as the end of the preview branch
        // does.
        ViewFlags().m_bPrintPreview = FALSE;
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    UseDefaultPaper(&printer);
    // Comes after the default paper, so that what the document sets replaces it.
    SetupPrinterForDocument(&printer, child->document());
    CQvelView* view = child->view();
    if (preview) {
        QPrintPreviewDialog dlg(&printer, this);
        dlg.setWindowTitle(QString::fromUtf8("印刷プレビュー"));
        // The preview emits this each time it needs the pages again, with the printer to draw on,
        // so the lambda paints to the one it is given.
        connect(&dlg, &QPrintPreviewDialog::paintRequested, this,
                [view](QPrinter* p) { PrintView(view, p); });
        dlg.exec();
        ViewFlags().m_bPrintPreview = FALSE;
    } else {
        QPrintDialog dlg(&printer, this);
        // A drawing prints as one page, so the dialog's page range is held to 1.
        dlg.setMinMax(1, 1);
        // Read before the dialog runs, because the dialog writes its own choice into the same
        // printer.
        const QPageSize paper = printer.pageLayout().pageSize();
        if (dlg.exec() == QDialog::Accepted) {
            // The dialog knows only its own list of papers: a drawing's paper of another
            // size (a scanned sheet's) comes back as the dialog's default (Letter), and the
            // page would not be the one the preview shows.
            if (paper.id() == QPageSize::Custom && printer.pageLayout().pageSize() != paper)
                printer.setPageSize(paper);
            PrintView(view, &printer);
        }
    }
    // The view is repainted after both branches, whether or not something was printed.
    child->viewWidget()->Invalidate(nullptr);
}

void CMainFrame::PrintSetup() {
    QPrinter printer(QPrinter::HighResolution);
    UseDefaultPaper(&printer);
    if (CChildFrame* child = activeChild()) SetupPrinterForDocument(&printer, child->document());
    QPageSetupDialog dlg(&printer, this);
    dlg.exec();
}

// Goes through closeEvent, so an open drawing can still keep the program running.
void CMainFrame::Exit() { close(); }

void CMainFrame::CascadeWindows() { m_mdi->cascadeSubWindows(); }

void CMainFrame::TileWindows() { m_mdi->tileSubWindows(); }

void CMainFrame::About() {
    QMessageBox::about(this, QString::fromUtf8("バージョン情報"),
                       QString::fromUtf8("Varnelquist バージョン ") + QStringLiteral(VQ_VERSION) +
                           QString::fromUtf8("\nスキャン図面のベクタ変換と編集"));
}

BOOL CMainFrame::IsStatusBarVisible() const { return statusBar()->isVisible(); }

BOOL CMainFrame::IsBarVisible(UINT barId) const { return m_bars->IsBarVisible(barId); }

void CMainFrame::ToggleBar(UINT barId) { m_bars->ToggleBar(barId); }

void CMainFrame::ToggleStatusBar() { statusBar()->setVisible(!statusBar()->isVisible()); }

CDialogService* CMainFrame::Dialogs() { return m_toolServices.dialogs; }

// Null goes back to the window's own dialogs. Documents made from now on get the new service;
// those already open are not given it through SetDialogs.
void CMainFrame::setDialogService(CDialogService* dialogs) {
    m_toolServices.dialogs = dialogs ? dialogs : m_toolDialogs.get();
}

void CMainFrame::CustomizeToolbars() {
    // A second call brings the open page forward, so that two pages never work on the same bars.
    if (m_toolbarPage) {
        m_toolbarPage->raise();
        m_toolbarPage->activateWindow();
        return;
    }
    // Not modal: the bars of this window take the drags while the page is open.
    m_toolbarPage = new CToolbarPage(m_bars, this);
    // The page deletes itself when closed; the test above relies on m_toolbarPage reading null
    // after that.
    m_toolbarPage->setAttribute(Qt::WA_DeleteOnClose);
    m_toolbarPage->show();
}

// Installs the hooks through which settings, output and recognition code reach this window. Most
// capture this, so the destructor empties the two tables filled here.
void CMainFrame::installDialogs() {
    CSettingsHooks& hooks = SettingsHooks();
    auto repaintAll = [this] {
        for (QMdiSubWindow* w : m_mdi->subWindowList())
            if (auto* child = qobject_cast<CChildFrame*>(w))
                child->viewWidget()->Invalidate(nullptr);
    };
    hooks.redrawAll = repaintAll;
    hooks.redrawActiveViews = [this] {
        if (CChildFrame* child = activeChild()) child->viewWidget()->Invalidate(nullptr);
    };
    hooks.refreshFrame = [this] { refreshCommands(); };
    // A changed filter size takes effect at once in a running filter selection.
    hooks.reapplyFilter = [this] {
        if (CChildFrame* child = activeChild()) {
            // The running filter is ended before the views are updated, so they draw the document
            // as it stands afterwards.
            child->document()->EndFilterForFrameCommand();
            child->document()->UpdateAllViews();
        }
    };
    InstallOutputHooks(this);
    // The recognition runs show their strings, characters and results to the user, over a
    // picture of the view: the layer being read cannot draw itself meanwhile.
    InstallOcrWindows();
    m_commandUi.Ui().ocr.viewCapture = [this](CCapturedView* captured) {
        CChildFrame* child = activeChild();
        // Without an open drawing the answer is false and the picture is left untouched.
        return child && CaptureWindowBitmap(child->view(), captured) != FALSE;
    };
}

void CMainFrame::RefreshFrame() {
    if (CChildFrame* child = activeChild()) child->refreshTitle();
    refreshCommands();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    for (QMdiSubWindow* w : m_mdi->subWindowList()) {
        // The first window that refuses keeps the program open. Those closed before it stay
        // closed, and no window state has been stored yet.
        if (!w->close()) {
            event->ignore();
            return;
        }
    }
    if (isMinimized()) showNormal();
    // Stored only once every document window has closed, and before the base class handles the
    // event, while the bars and geometry are still as the user left them.
    SaveWindowPos(currentPlacement());
    m_bars->SaveBarState();
    SaveFontSetting(m_fontName);
    QMainWindow::closeEvent(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // Finds the pane by its label. A watched object that is no pane, or no label at all, gives the
    // default 0xFFFFFFFF and goes to the base class.
    const UINT id = m_panes.key(qobject_cast<QLabel*>(watched), 0xFFFFFFFFu);
    if (id == 0xFFFFFFFFu) return QMainWindow::eventFilter(watched, event);
    QMenu* paneMenu = id == kPaneUnit ? m_unitMenu : id == kPanePointMode ? m_pointMenu : nullptr;
    if (event->type() == QEvent::MouseButtonPress && paneMenu) {
        // Brings the check marks of the shared actions up to date before the menu opens.
        refreshCommands();
        paneMenu->popup(m_panes[id]->mapToGlobal(QPoint(0, 0)));
        // The press is used up here, so the label does not handle it as well.
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        CCmdContext ctx = context();
        const UINT cmd = OnStatusPaneDoubleClick(id, ctx.doc, m_settings);
        if (cmd) {
            // The command runs later, as a posted command would.
            QTimer::singleShot(0, this, [this, cmd] { routeCommand(cmd); });
        }
        // Done even when no command came back, since the double-click handler is given the
        // settings and may have changed one itself.
        refreshCommands();
    }
    return QMainWindow::eventFilter(watched, event);
}
