/*
 * Builds the main window's toolbars from a button layout, keeps their boxes and group buttons
 * current, and lets the user rearrange them with the mouse. BuildBar turns layout entries into
 * bars and records them, with their boxes and group buttons, in hashes searched by id. While
 * customising, an event filter on the application feeds mouse events to customizeEvent, which
 * selects a button, tracks the drag and passes a finished move to Drop. Drop edits the layout,
 * then ApplyLayout discards the bars and builds new ones, so ids outlast a change but widget
 * pointers do not.
 */
#include "app/toolbars.h"

#include "app/popuppanel.h"

#include <algorithm>
#include <array>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QStatusBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>

#include "document/document.h"
#include "elements/drawtables.h"
#include "platform/ini.h"
#include "settings/settings.h"
#include "ui/dialogform.h"

namespace {

constexpr int kButtonW = 24, kButtonH = 23, kPictureSize = 16;
constexpr int kLargeButtonW = 32, kLargeButtonH = 31, kLargePictureSize = 24;
constexpr UINT kCommandBarId = 308;
constexpr char kProfileSection[] = "VQToolBar";
// Limits both reading and writing of the saved state, so a text too long to be read back whole is
// not stored.
constexpr int kStateMaxBytes = 16384;

// A COLORREF keeps red in its lowest byte: 0x0000FF gives (255, 0, 0), pure red.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A command's picture: our own drawing from the resources; a command without one shows
// the first letter of its name in a frame, so that no button is ever blank.
QIcon CommandIcon(UINT command, const QString& text) {
    const QString path =
        QStringLiteral(":/toolbar/") + QString::fromStdString(PictureFileName(command));
    if (QFile::exists(path)) return QIcon(path);
    QPixmap pm(kPictureSize, kPictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(60, 60, 60));
    // A one-pixel outline covers one pixel more than the given size, so 15 fills the 16-pixel
    // picture exactly.
    p.drawRect(0, 0, kPictureSize - 1, kPictureSize - 1);
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, text.left(1));
    return QIcon(pm);
}

// The owner-drawn items of the layer box: a colour swatch and the layer's name.
class CLayerItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // In a row 20 high, r is 16 high, the swatch is 16 x 16 with a one-pixel black border, and the
    // name starts 21 pixels from r's left edge. The colour comes from Qt::UserRole + 1, where
    // FillCombo puts it.
    void paint(QPainter* p, const QStyleOptionViewItem& opt,
               const QModelIndex& index) const override {
        p->save();
        p->fillRect(opt.rect, opt.palette.base());
        const QRect r = opt.rect.adjusted(2, 2, -2, -2);
        const QRect swatch(r.left(), r.top(), r.height(), r.height());
        p->fillRect(swatch, Qt::black);
        p->fillRect(swatch.adjusted(1, 1, -1, -1),
                    ToQColor(static_cast<COLORREF>(index.data(Qt::UserRole + 1).toUInt())));
        p->setPen(opt.palette.text().color());
        p->drawText(r.adjusted(r.height() + 5, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    index.data(Qt::DisplayRole).toString());
        PaintItemFrames(p, opt);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(opt, index).width(), 20);
    }
};

}  // namespace

QIcon ToolbarCommandIcon(UINT command, const QString& text) { return CommandIcon(command, text); }

// m_action takes its copy before the function is moved into the popups, because members are
// initialised in the order of their declaration; m_action must stay declared above m_popups.
CMainFrameBars::CMainFrameBars(QMainWindow* frame, CAppSettings& settings,
                               std::function<QAction*(UINT)> action)
    : QObject(frame),
      m_frame(frame),
      m_settings(settings),
      m_action(action),
      m_popups(new CPopupGroups(frame, std::move(action))) {
    // Asked through a function, so the popups follow the mode without being told of each change.
    m_popups->enabled = [this] { return !m_customizing; };
}

// The command bar is not in m_bars, so its id is handled apart. An unknown id gives null.
QToolBar* CMainFrameBars::Bar(UINT id) const {
    return id == kCommandBarId ? m_commandBar : m_bars.value(id);
}

BOOL CMainFrameBars::IsBarVisible(UINT id) const {
    const QToolBar* bar = Bar(id);
    return bar && bar->isVisible();
}

void CMainFrameBars::ToggleBar(UINT id) {
    if (QToolBar* bar = Bar(id)) bar->setVisible(!bar->isVisible());
}

// The bars must exist under their object names before restoreState runs, because Qt matches the
// saved places to bars by those names.
void CMainFrameBars::Create(QToolBar* commandBar) {
    m_commandBar = commandBar;
    m_layout.Load();
    // The order counts: BuildBar puts a bar beside its neighbour only if that neighbour has been
    // built already.
    for (const CzqToolbarInfo& info : m_layout.Bars()) BuildBar(info);
    // The view-menu item of a bar that has nothing to show yet is left out with the bar.
    for (const CzqToolbarInfo& info : StandardToolbars()) {
        if (m_bars.contains(info.id)) continue;
        if (QAction* a = m_action(ToolbarToggleCommand(info.id))) a->setVisible(false);
    }
    // The layout is longer than a plain settings value may be.
    const std::string& ini = GetSettingsIniPath();
    // With no settings file the first arrangement simply stands.
    if (ini.empty()) return;
    const CString saved =
        vq::ProfileGetString(ini.c_str(), kProfileSection, "State", "", kStateMaxBytes);
    if (!saved.IsEmpty()) m_frame->restoreState(QByteArray::fromBase64(QByteArray(saved.c_str())));
}

// Lists only standard bars that were built; bars made by the user do not appear. The parent owns
// the menu unless the caller arranges otherwise, as BuildBar does.
QMenu* CMainFrameBars::ContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("toolbarMenu"));
    for (const CzqToolbarInfo& info : StandardToolbars()) {
        QToolBar* bar = m_bars.value(info.id);
        if (!bar) continue;
        QAction* a = menu->addAction(bar->windowTitle());
        a->setCheckable(true);
        a->setChecked(bar->isVisible());
        // The item keeps the id, not the bar, and ToggleBar looks the bar up when the item is
        // chosen.
        const UINT id = info.id;
        connect(a, &QAction::triggered, this, [this, id] { ToggleBar(id); });
    }
    return menu;
}

// Base64 turns 3 bytes into 4 characters, so a state of 12288 bytes gives 16384 characters and is
// refused. A refused state leaves the value stored earlier untouched.
void CMainFrameBars::SaveBarState() {
    const std::string& ini = GetSettingsIniPath();
    const QByteArray state = m_frame->saveState().toBase64();
    if (!ini.empty() && state.size() < kStateMaxBytes)
        vq::ProfileWriteString(ini.c_str(), kProfileSection, "State", state.constData());
}

// A bar with nothing to show is neither made nor entered in m_bars, and the rest of the class
// reads absence from m_bars as "no such bar".
void CMainFrameBars::BuildBar(const CzqToolbarInfo& info) {
    const std::vector<CzqButton> buttons = VisibleButtons(info, m_groups);
    if (buttons.empty()) return;
    const int picture = m_layout.m_bLarge ? kLargePictureSize : kPictureSize;
    const QSize buttonSize =
        m_layout.m_bLarge ? QSize(kLargeButtonW, kLargeButtonH) : QSize(kButtonW, kButtonH);
    auto* bar = new QToolBar(QString::fromUtf8(info.name), m_frame);
    // saveState and restoreState know the bar by this name, so it must be unique and the same in
    // every run.
    bar->setObjectName(QStringLiteral("toolbar%1").arg(info.id));
    bar->setIconSize(QSize(picture, picture));
    bar->setAllowedAreas(info.topBottomOnly ? Qt::TopToolBarArea | Qt::BottomToolBarArea
                                            : Qt::AllToolBarAreas);
    const Qt::ToolBarArea area =
        info.align == BarAlign::Left ? Qt::LeftToolBarArea : Qt::TopToolBarArea;
    // A bar beside another goes on its row; the others start a row of their own.
    const bool ownRow =
        info.besideId == 0 || info.besideId == info.id || !m_bars.contains(info.besideId);
    // The command bar counts as standing in the top area although it is not in m_bars. A row break
    // is added only where something already stands, so the first bar of an empty area gets none.
    bool areaUsed = area == Qt::TopToolBarArea && m_commandBar;
    for (QToolBar* other : m_bars) areaUsed = areaUsed || m_frame->toolBarArea(other) == area;
    if (ownRow && areaUsed) m_frame->addToolBarBreak(area);
    m_frame->addToolBar(area, bar);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& pos) {
        QMenu* menu = ContextMenu(bar);
        // A new menu is made for each right click, so its ticks are current; it deletes itself
        // when closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(bar->mapToGlobal(pos));
    });
    // Items must go in the order of the list: customizeEvent uses a button's place among the bar's
    // actions as its index in the layout. Command 0 is tested first and makes a separator; boxes
    // and groups come before plain commands.
    for (const CzqButton& b : buttons) {
        if (b.command == 0) {
            bar->addSeparator();
        } else if (ButtonControlKind(b.data) == kButtonCombo) {
            MakeCombo(b.command, ButtonControlHeight(b.data), bar);
        } else if (const UINT group = ButtonGroupId(b.data)) {
            auto* button = new QToolButton(bar);
            button->setObjectName(QStringLiteral("group%1").arg(group));
            button->setIconSize(QSize(picture, picture));
            bar->addWidget(button);
            // The hash allows several buttons for one group, as a group may stand on more than one
            // bar. The button must be entered before ShowGroupCommand, which finds the buttons to
            // fill through this hash.
            m_groupButtons.insert(group, button);
            ShowGroupCommand(group);
            // Resting on the button opens the whole group as a panel.
            m_popups->SetButtonSize(buttonSize, picture);
            m_popups->AddButton(button, group);
        } else if (QAction* a = m_action(b.command)) {
            a->setIcon(CommandIcon(b.command, a->text()));
            bar->addAction(a);
            // The bar makes the button's widget while adding the action, so it can be named and
            // sized only now.
            bar->widgetForAction(a)->setObjectName(QStringLiteral("button%1").arg(b.command));
            bar->widgetForAction(a)->setMinimumSize(buttonSize);
        }
    }
    m_bars.insert(info.id, bar);
}

// The width box is a plain combo; the others use CDelegateCombo. The delegates are children of
// their box and go with it when the bars are rebuilt.
QComboBox* CMainFrameBars::MakeCombo(UINT control, int height, QToolBar* bar) {
    QComboBox* box = control == kCtlLineWidth ? new QComboBox(bar) : new CDelegateCombo(bar);
    if (control == kCtlLayer) box->setItemDelegate(new CLayerItemDelegate(box));
    if (control == kCtlLineType) box->setItemDelegate(new CLineSampleDelegate(box));
    box->setObjectName(QStringLiteral("combo%1").arg(control));
    // The width comes from the layout, so a resize made while customising takes effect when
    // ApplyLayout makes the box again.
    const int width = m_layout.ControlWidth(control);
    // The boxes take a font a little smaller than the status bar's, as the bar's own.
    QFont f = m_frame->statusBar()->font();
    f.setPixelSize(12);
    box->setFont(f);
    box->setFixedWidth(width);
    if (height > 0) box->setMinimumHeight(height);
    bar->addWidget(box);
    m_combos.insert(control, box);
    // activated is sent only for a choice by the user, not for setCurrentIndex, so the Refresh at
    // the end cannot call this handler again. m_doc is read at the time of the choice, so the box
    // acts on the document last given to Refresh.
    connect(box, &QComboBox::activated, this, [this, control, box](int index) {
        const int value = box->itemData(index, Qt::UserRole).toInt();
        if (control == kCtlLayer)
            OnLayerPicked(m_doc, value);
        else if (control == kCtlLineType)
            OnLineTypePicked(m_doc, m_settings, value);
        else
            OnLineWidthPicked(m_doc, m_settings, value);
        // A refused layer change shows the active layer again.
        Refresh(m_doc);
    });
    return box;
}

// Brings one box in line with its model. The items are replaced only when their number, a text or
// a colour differs, which spares the box a refill on every refresh. A box that is on no bar is
// skipped.
void CMainFrameBars::FillCombo(UINT control, const CComboModel& model) {
    QComboBox* box = m_combos.value(control);
    if (!box) return;
    bool same = box->count() == static_cast<int>(model.items.size());
    for (int i = 0; same && i < box->count(); ++i) {
        const CComboItem& it = model.items[static_cast<size_t>(i)];
        same = box->itemText(i) == QString::fromStdString(it.text) &&
               box->itemData(i, Qt::UserRole + 1).toUInt() == it.color;
    }
    if (!same) {
        // Clearing and filling move the current index; blocking the signals keeps that from
        // looking like a change to listeners.
        const QSignalBlocker block(box);
        box->clear();
        for (const CComboItem& it : model.items) {
            // addItem stores the value under Qt::UserRole, where the handler in MakeCombo reads
            // it; the colour goes one role higher for the layer delegate.
            box->addItem(QString::fromStdString(it.text), it.value);
            box->setItemData(box->count() - 1, static_cast<uint>(it.color), Qt::UserRole + 1);
        }
    }
    if (box->currentIndex() != model.selection) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(model.selection);
    }
    // This overrides whatever was set before, so code that wants a box disabled while customising
    // must do it after Refresh.
    box->setEnabled(model.enabled);
}

// Keeps the document without owning it, for the boxes' handlers and ApplyLayout. It must be called
// with another document or null before the old one is destroyed.
void CMainFrameBars::Refresh(CQvelDoc* doc) {
    m_doc = doc;
    FillCombo(kCtlLayer, LayerComboModel(doc, m_settings));
    FillCombo(kCtlLineType, LineTypeComboModel(m_settings));
    FillCombo(kCtlLineWidth, LineWidthComboModel(m_settings));
}

// Only the groups that MarkCommand returns are redrawn, which may be none or several.
void CMainFrameBars::OnDocCommand(UINT command) {
    for (UINT group : m_groups.MarkCommand(command)) ShowGroupCommand(group);
    m_popups->CommandRan();
}

// When the current command has no action the buttons keep what they showed. An icon already on the
// action is left alone; otherwise one is made before setDefaultAction gives the action to each
// button of the group.
void CMainFrameBars::ShowGroupCommand(UINT group) {
    QAction* a = m_action(m_groups.Current(group));
    if (!a) return;
    if (a->icon().isNull()) a->setIcon(CommandIcon(m_groups.Current(group), a->text()));
    for (QToolButton* button : m_groupButtons.values(group)) button->setDefaultAction(a);
}

// Installed on the application only while customising, so it then sees the events of every widget
// first. Returning true keeps an event from its widget, which is how a click selects a button
// without running its command.
bool CMainFrameBars::eventFilter(QObject* watched, QEvent* event) {
    if (m_customizing && customizeEvent(watched, event)) return true;
    return QObject::eventFilter(watched, event);
}

// ---- customising ------------------------------------------------------------------------------

namespace {

// The brush of the selection and drag frames: an 8 x 8 pattern of alternating black and
// white pixels, which shows on any background.
QBrush PatternBrush() {
    QImage img(8, 8, QImage::Format_RGB32);
    // Pixels whose x + y is even are black, the others white: (0, 0) is black, (1, 0) white.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) img.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    return QBrush(img);
}

// Two pixels of the pattern round the inside of a rectangle.
void PaintPatternFrame(QPainter& p, const QRect& r) {
    // QRect's bottom() and right() name the last pixel inside, so a two-pixel edge starts one
    // before it: with top 0 and height 23, bottom() is 22 and the edge covers rows 21 and 22.
    const QBrush b = PatternBrush();
    p.fillRect(QRect(r.left(), r.top(), r.width(), 2), b);
    p.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), b);
    p.fillRect(QRect(r.left(), r.top(), 2, r.height()), b);
    p.fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), b);
}

// The frame on the selected button: a child of the button that keeps its size and lets
// the mouse through to it.
class CSelectionMark : public QWidget {
public:
    explicit CSelectionMark(QWidget* button) : QWidget(button) {
        setObjectName(QStringLiteral("selectionMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(button->rect());
        button->installEventFilter(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        show();
        raise();
    }

protected:
    // Returns false so that the button still handles its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter p(this);
        PaintPatternFrame(p, rect());
    }
};

// A bar's button while the bars are arranged: enabled, not pressed and not raised under
// the mouse, whatever its command's state, so that every picture shows plainly.
void PaintPlainButton(QToolButton* button) {
    QStylePainter p(button);
    QStyleOptionToolButton opt;
    opt.initFrom(button);
    // initFrom copies the real state of the widget, so the unwanted flags are cleared after it,
    // and the enabled ones set.
    opt.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver |
                   QStyle::State_HasFocus);
    opt.state |= QStyle::State_Enabled | QStyle::State_Off;
    if (button->autoRaise()) opt.state |= QStyle::State_AutoRaise;
    // initFrom picks the disabled colours for a disabled button; without this its text would still
    // be grey.
    opt.palette.setCurrentColorGroup(QPalette::Active);
    opt.subControls = QStyle::SC_ToolButton;
    opt.activeSubControls = QStyle::SC_None;
    opt.features = QStyleOptionToolButton::None;
    if (button->menu()) opt.features |= QStyleOptionToolButton::HasMenu;
    if (button->popupMode() == QToolButton::MenuButtonPopup) {
        opt.subControls |= QStyle::SC_ToolButtonMenu;
        opt.features |= QStyleOptionToolButton::MenuButtonPopup;
    } else if (button->popupMode() == QToolButton::DelayedPopup) {
        opt.features |= QStyleOptionToolButton::PopupDelay;
    }
    opt.arrowType = button->arrowType();
    if (opt.arrowType != Qt::NoArrow) opt.features |= QStyleOptionToolButton::Arrow;
    opt.toolButtonStyle = button->toolButtonStyle();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    opt.text = button->text();
    opt.font = button->font();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);
}

QCursor CursorShape(CustomizeCursor cursor) {
    // Our own drawings; the hot spot of the resize cursor is its middle, of the copy
    // cursor its arrow's tip.
    if (cursor == CustomizeCursor::Resize)
        return QCursor(QIcon(QStringLiteral(":/cursors/resize.svg")).pixmap(32, 32), 16, 16);
    return QCursor(QIcon(QStringLiteral(":/cursors/copy.svg")).pixmap(32, 32), 1, 1);
}

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// A RECT's right and bottom lie one past the last pixel: a button 24 wide at 100 runs from 100 to
// 124, where QRect::right() would say 123.
RECT ToRECT(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

// The frame that follows a drag across the screen, over any window: four thin windows
// filled with the pattern, which the mouse passes through.
class CDragFrame {
public:
    CDragFrame() {
        for (auto& edge : m_edges) edge = std::make_unique<Edge>();
    }
    void Show(const QRect& r) {
        // Below 4 pixels two opposite edges would overlap and the side edges would get a negative
        // height, so nothing is shown.
        if (r.width() < 4 || r.height() < 4) return Hide();
        m_rect = r;
        // For a 24 x 23 rectangle at (100, 50) the top edge covers rows 50 and 51, the bottom edge
        // rows 71 and 72, and the sides the 19 rows between, so no two windows overlap.
        m_edges[0]->setGeometry(r.left(), r.top(), r.width(), 2);
        m_edges[1]->setGeometry(r.left(), r.bottom() - 1, r.width(), 2);
        m_edges[2]->setGeometry(r.left(), r.top() + 2, 2, r.height() - 4);
        m_edges[3]->setGeometry(r.right() - 1, r.top() + 2, 2, r.height() - 4);
        for (auto& edge : m_edges) edge->show();
    }
    void Hide() {
        // Cleared so that DragFrameRect gives a null rectangle whenever no frame is on screen.
        m_rect = QRect();
        for (auto& edge : m_edges) edge->hide();
    }
    QRect Rect() const { return m_rect; }

private:
    class Edge : public QWidget {
    public:
        Edge()
            : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                   Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
            // Without this, showing an edge could take activation from the window in use.
            setAttribute(Qt::WA_ShowWithoutActivating);
            setObjectName(QStringLiteral("dragFrame"));
        }

    protected:
        void paintEvent(QPaintEvent* /*event*/) override {
            QPainter p(this);
            // The pattern lined up with the screen, so that the four edges meet.
            p.setBrushOrigin(-mapToGlobal(QPoint(0, 0)));
            p.fillRect(rect(), PatternBrush());
        }
    };
    std::array<std::unique_ptr<Edge>, 4> m_edges;
    QRect m_rect;
};

// Stands below CDragFrame because destroying m_dragFrame needs the complete class. The override
// cursor belongs to the whole application and would outlive this object if it were not taken back.
CMainFrameBars::~CMainFrameBars() {
    if (m_cursor != CustomizeCursor::Normal) QGuiApplication::restoreOverrideCursor();
}

QRect CMainFrameBars::DragFrameRect() const { return m_dragFrame ? m_dragFrame->Rect() : QRect(); }

// Rebuilds all bars from m_layout in a fixed order: the state is saved while the old bars still
// carry their names, the old bars are detached, the new ones built, then places and visibility put
// back. Pointers to bars, boxes or buttons taken before the call must not be used after it.
void CMainFrameBars::ApplyLayout() {
    ClearSelection();
    const QByteArray state = m_frame->saveState();
    // Bars the user has hidden stay hidden; bars new to the layout show.
    QSet<UINT> hidden;
    // isHidden tells of a bar hidden explicitly, whereas isVisible would also be false for every
    // bar while the main window itself is not shown.
    for (auto it = m_bars.cbegin(); it != m_bars.cend(); ++it)
        if (it.value()->isHidden()) hidden.insert(it.key());
    // The bars go later: the event that asked for the change may still be in one of them.
    for (QToolBar* bar : m_bars) {
        bar->hide();
        // Until deleteLater takes effect, old and new bars exist together; without its name an old
        // bar cannot be taken for the new one.
        bar->setObjectName(QString());
        m_frame->removeToolBar(bar);
        bar->setParent(nullptr);
        bar->deleteLater();
    }
    // Emptied before building, since BuildBar looks for neighbours in m_bars and adds to
    // m_groupButtons without replacing anything.
    m_bars.clear();
    m_combos.clear();
    m_groupButtons.clear();
    m_popups->CloseNow();
    for (const CzqToolbarInfo& info : m_layout.Bars()) BuildBar(info);
    m_frame->restoreState(state);
    // Comes after restoreState, which sets visibility too. A bar not in the hidden set is shown,
    // including one just made.
    for (auto it = m_bars.cbegin(); it != m_bars.cend(); ++it)
        it.value()->setVisible(!hidden.contains(it.key()));
    for (const CzqToolbarInfo& info : StandardToolbars())
        if (QAction* a = m_action(ToolbarToggleCommand(info.id)))
            a->setVisible(m_bars.contains(info.id));
    // The new boxes are empty until this fills them. It also enables them from their models, so
    // the disabling below has to follow it.
    Refresh(m_doc);
    // The boxes take no input while their bars are being arranged.
    for (QComboBox* box : m_combos) box->setEnabled(!m_customizing && box->isEnabled());
}

// m_preview becomes null by itself if the preview is destroyed, and no bar counts as a preview bar
// then.
bool CMainFrameBars::IsPreview(const QToolBar* bar) const {
    return bar && m_preview && m_preview->isAncestorOf(bar);
}

// Entering and leaving both end a drag, drop the selection and restore the pointer, so neither
// mode inherits a half-finished action from the other.
void CMainFrameBars::SetCustomizing(bool on, QWidget* preview) {
    m_customizing = on;
    m_popups->CloseNow();
    m_preview = on ? preview : nullptr;
    m_drag.End();
    ClearSelection();
    if (m_dragFrame) m_dragFrame->Hide();
    ShowCursor(CustomizeCursor::Normal);
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    // The boxes take no input while their bars are being arranged.
    for (QComboBox* box : m_combos) box->setEnabled(!on);
    // Puts back the enabled states of the models, since the line above enables every box alike.
    if (!on) Refresh(m_doc);
    // The buttons show plainly while customising, their commands' states again after.
    for (QToolBar* bar : m_bars)
        for (QToolButton* b : bar->findChildren<QToolButton*>()) b->update();
}

// Gives 0 for a bar that is not in m_bars, which includes the command bar and the preview rows;
// callers use 0 as "not one of the layout's bars".
UINT CMainFrameBars::BarIdOf(QToolBar* bar) const { return m_bars.key(bar, 0); }

// Climbs from the innermost widget under the point, so a position over a button or inside a box
// still finds its bar.
QToolBar* CMainFrameBars::BarUnder(const QPoint& global) const {
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget()) {
        auto* bar = qobject_cast<QToolBar*>(w);
        if (bar && (IsPreview(bar) || BarIdOf(bar))) return bar;
    }
    return nullptr;
}

// Without insert the point must lie on the button; with insert only its place along the bar
// counts, and each button's centre divides before from after. With three buttons 24 wide starting
// at 0, x = 30 gives 1 in both modes, x = 40 gives 1 or, with insert, 2, and x = 200 gives -1 or,
// with insert, 3.
int CMainFrameBars::ButtonAt(QToolBar* bar, const QPoint& global, bool insert) const {
    if (!bar) return -1;
    const QPoint p = bar->mapFromGlobal(global);
    const QList<QAction*> actions = bar->actions();
    const bool vertical = bar->orientation() == Qt::Vertical;
    for (int i = 0; i < actions.size(); ++i) {
        QWidget* w = bar->widgetForAction(actions[i]);
        if (!w) continue;
        const QRect r = w->geometry();
        if (!insert) {
            if (r.contains(p)) return i;
            continue;
        }
        const int centre = vertical ? r.center().y() : r.center().x();
        if ((vertical ? p.y() : p.x()) < centre) return i;
    }
    return insert ? static_cast<int>(actions.size()) : -1;
}

// Keeps at most one entry on the application's stack of override cursors: it is pushed on leaving
// Normal, changed between the others and popped on return. Setting a new one each time would leave
// entries that a single restore could not remove.
void CMainFrameBars::ShowCursor(CustomizeCursor cursor) {
    if (cursor == m_cursor) return;
    if (m_cursor == CustomizeCursor::Normal)
        QGuiApplication::setOverrideCursor(CursorShape(cursor));
    else if (cursor == CustomizeCursor::Normal)
        QGuiApplication::restoreOverrideCursor();
    else
        QGuiApplication::changeOverrideCursor(CursorShape(cursor));
    m_cursor = cursor;
}

void CMainFrameBars::ClearSelection() {
    // The mark may already have gone with its button; m_mark is null then, and deleting null does
    // nothing.
    delete m_mark.data();
    m_sel = Selection();
}

// The old selection goes first, so a failure leaves nothing selected; customizeEvent checks for
// that before starting a drag. An id of 0 stands for the preview.
void CMainFrameBars::Select(QToolBar* bar, UINT id, int index, const CzqButton& button) {
    ClearSelection();
    const QList<QAction*> actions = bar->actions();
    QWidget* w =
        index >= 0 && index < actions.size() ? bar->widgetForAction(actions[index]) : nullptr;
    if (!w) return;
    m_sel = {id, index, button, w};
    m_mark = new CSelectionMark(w);
    if (onSelected) onSelected(button);
}

// Looks up bar and layout entry afresh by id, because the widgets known before a rebuild are no
// longer in use. If either is missing or the index is out of range, nothing is selected.
void CMainFrameBars::Reselect(UINT id, int index) {
    QToolBar* bar = m_bars.value(id);
    const CzqToolbarInfo* info = m_layout.Bar(id);
    if (!bar || !info || index < 0 || index >= static_cast<int>(info->buttons.size())) return;
    Select(bar, id, index, info->buttons[static_cast<std::size_t>(index)]);
}

void CMainFrameBars::FloatBar(QToolBar* bar, const QPoint& global) {
    if (!bar) return;
    // A window of its own, as a bar the user pulls off its dock; the window's layout keeps
    // its place, so it docks again when dragged back and its place is kept between runs.
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar->adjustSize();
    bar->move(global);
    // Changing the window flags hides a widget, so it must be shown again.
    bar->show();
}

// What happens depends on the place: the same bar moves the button, another bar receives it, the
// preview changes nothing, and empty space makes a new bar or removes the button. A sourceBar of 0
// means the button came from the preview, so it can only be copied.
void CMainFrameBars::Drop(UINT sourceBar, int index, const CzqButton& button, const QPoint& global,
                          bool copy) {
    QToolBar* target = BarUnder(global);
    const UINT targetId = target && !IsPreview(target) ? BarIdOf(target) : 0;
    bool changed = false;
    UINT selectBar = 0, floated = 0;
    int selectIndex = -1;
    if (targetId && targetId == sourceBar) {
        // Within its own bar: onto itself nothing happens; a little beyond a neighbour
        // puts a separator between.
        const int over = ButtonAt(target, global, false);
        if (over == index) return;
        // A place equal to index or index + 1 is the gap on either side of the button, so the
        // order would not change and a separator is asked for instead. With buttons 24 wide,
        // dragging button 1 to x = 52 lands on button 2 but before its centre at 59: the place is
        // 2, which is index + 1.
        const int to = ButtonAt(target, global, true);
        changed = m_layout.MoveWithin(sourceBar, index, to, to == index || to == index + 1);
    } else if (targetId) {
        // Onto another bar: the copy (or the moved button) is selected there.
        const int to = ButtonAt(target, global, true);
        // Counted before the change: once a button has been added, the old count is the index of
        // the last one, so the clamp still points at a button.
        const int count = static_cast<int>(m_layout.Bar(targetId)->buttons.size());
        changed = sourceBar ? m_layout.Transfer(sourceBar, index, targetId, to, copy)
                            : m_layout.CopyTo(button, targetId, to);
        selectBar = targetId;
        selectIndex = std::clamp(to, 0, count);
    } else if (IsPreview(target)) {
        return;
    } else if (!sourceBar || copy) {
        // On empty space: a bar of its own, named by the user, floating where it was let go.
        const std::string proposed = m_layout.NextUserBarName();
        // With no name to propose or nobody to ask, the drop is abandoned before the layout is
        // touched.
        if (proposed.empty() || !askBarName) return;
        const std::string name = askBarName(proposed);
        const UINT id = m_layout.NewUserBar(name);
        if (!id) return;
        changed = m_layout.CopyTo(button, id, 0);
        selectBar = floated = id;
        selectIndex = 0;
    } else {
        // A button dragged off its bar without Ctrl is taken out of the layout.
        m_layout.Remove(sourceBar, index);
        changed = true;
    }
    if (!changed) return;
    // target is out of use after this call, so the next steps find their bars by id. A new bar is
    // floated before its button is selected.
    ApplyLayout();
    if (floated) FloatBar(m_bars.value(floated), global);
    if (selectBar) Reselect(selectBar, selectIndex);
}

// Returns true for events it has dealt with, which then never reach the widget, and false for
// those that should act as usual. A press selects and begins a drag, moves update the frame and
// cursor, and the release applies the result.
bool CMainFrameBars::customizeEvent(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::Paint) {
        auto* button = qobject_cast<QToolButton*>(watched);
        auto* bar = button ? qobject_cast<QToolBar*>(button->parentWidget()) : nullptr;
        if (!bar || !(IsPreview(bar) || BarIdOf(bar))) return false;
        PaintPlainButton(button);
        return true;
    }
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove &&
        t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    const POINT at{global.x(), global.y()};
    // Qt sends a double click in place of the second press, so it has to be treated as one;
    // otherwise it would reach the button.
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
        QToolBar* bar = nullptr;
        for (QWidget* p = w; p && !bar; p = p->parentWidget()) {
            auto* b = qobject_cast<QToolBar*>(p);
            if (b && (IsPreview(b) || BarIdOf(b))) bar = b;
        }
        // Other mouse buttons pass through, so a right click still opens the bar's menu.
        if (!bar || me->button() != Qt::LeftButton) return false;
        const int index = ButtonAt(bar, global, false);
        // The bar's own handle and empty space still move the bar.
        if (index < 0) return false;
        const UINT id = IsPreview(bar) ? 0 : BarIdOf(bar);
        CzqButton button{0, 0};
        if (id) {
            const CzqToolbarInfo* info = m_layout.Bar(id);
            // An index without an entry is still swallowed, so the press cannot run a command.
            if (!info || index >= static_cast<int>(info->buttons.size())) return true;
            button = info->buttons[static_cast<std::size_t>(index)];
        } else {
            // Each preview row holds a part of one long list: in a row starting at 10, the button
            // at index 3 is number 13.
            const int first = bar->property("vqPreviewStart").toInt() + index;
            if (first >= static_cast<int>(m_previewButtons.size())) return true;
            button = m_previewButtons[static_cast<std::size_t>(first)];
        }
        // A separator cannot be selected or dragged.
        if (button.command == 0 && ButtonControlKind(button.data) == 0) return true;
        Select(bar, id, index, button);
        if (!m_sel.widget) return true;
        // A press on the right edge of a box resizes it; anywhere else it moves the button.
        m_drag.Begin(ToRECT(GlobalRect(m_sel.widget)), at,
                     id && ButtonControlKind(button.data) != 0);
        ShowCursor(m_drag.state() == CCustomizeDrag::Resizing ? CustomizeCursor::Resize
                                                              : CustomizeCursor::Normal);
        return true;
    }
    if (t == QEvent::MouseMove) {
        if (m_drag.state() == CCustomizeDrag::Idle) {
            // Resting on the right edge of the selected box offers to resize it.
            const bool edge = m_sel.widget && m_sel.bar &&
                              ButtonControlKind(m_sel.button.data) != 0 &&
                              CCustomizeDrag::OnResizeEdge(ToRECT(GlobalRect(m_sel.widget)), at);
            ShowCursor(edge ? CustomizeCursor::Resize : CustomizeCursor::Normal);
            // Not swallowed, as no drag is under way and widgets may need the move.
            return false;
        }
        // Made at the first move of a drag and kept for later ones.
        if (!m_dragFrame) m_dragFrame = std::make_unique<CDragFrame>();
        RECT f;
        if (m_drag.Frame(at, &f))
            m_dragFrame->Show(QRect(QPoint(f.left, f.top), QSize(f.Width(), f.Height())));
        else
            m_dragFrame->Hide();
        if (m_drag.state() == CCustomizeDrag::Moving) {
            // A button from the preview is always a copy; Ctrl copies one from a bar.
            const bool copy = !m_sel.bar || (me->modifiers() & Qt::ControlModifier);
            ShowCursor(copy ? CustomizeCursor::Copy : CustomizeCursor::Normal);
        }
        return true;
    }
    // Released.
    if (m_drag.state() == CCustomizeDrag::Idle) return false;
    // Copies are needed: End resets the drag, and ApplyLayout clears m_sel, while the code below
    // still needs both.
    const CCustomizeDrag drag = m_drag;
    const Selection sel = m_sel;
    m_drag.End();
    if (m_dragFrame) m_dragFrame->Hide();
    ShowCursor(CustomizeCursor::Normal);
    if (drag.state() == CCustomizeDrag::Resizing) {
        // The bars are rebuilt only if the width really changed; the box is selected again either
        // way.
        if (m_layout.ResizeControl(sel.button.command, drag.ResizedWidth(at))) ApplyLayout();
        Reselect(sel.bar, sel.index);
        return true;
    }
    // A travel of more than 2 pixels is a drag.
    if (!drag.Travelled(at)) return true;
    // Ctrl is read at the release, so pressing or letting go of it during the drag still decides
    // between copy and move.
    const bool copy = (me->modifiers() & Qt::ControlModifier) != 0;
    Drop(sel.bar, sel.index, sel.button, global, copy);
    return true;
}
