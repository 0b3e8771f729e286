#include "app/toolbars.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStatusBar>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "document/document.h"
#include "elements/drawtables.h"
#include "platform/ini.h"
#include "settings/settings.h"

namespace {

constexpr int kButtonW = 24, kButtonH = 23, kPictureSize = 16;
constexpr int kLargeButtonW = 32, kLargeButtonH = 31, kLargePictureSize = 24;
constexpr UINT kCommandBarId = 308;
constexpr char kProfileSection[] = "VQToolBar";
constexpr int kStateMaxBytes = 16384;
// Resting on a group button opens its group after this long.
constexpr int kGroupOpenDelayMs = 600;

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
    p.drawRect(0, 0, kPictureSize - 1, kPictureSize - 1);
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, text.left(1));
    return QIcon(pm);
}

// The owner-drawn items of the layer and line-type boxes: a colour swatch and the layer's
// name, or a sample of the line type.
class CAttrItemDelegate : public QStyledItemDelegate {
public:
    CAttrItemDelegate(UINT control, QObject* parent)
        : QStyledItemDelegate(parent), m_control(control) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt,
               const QModelIndex& index) const override {
        p->save();
        const bool selected = opt.state & QStyle::State_Selected;
        p->fillRect(opt.rect, opt.palette.base());
        const QRect r = opt.rect.adjusted(2, 2, -2, -2);
        if (m_control == kCtlLayer) {
            const QRect swatch(r.left(), r.top(), r.height(), r.height());
            p->fillRect(swatch, Qt::black);
            p->fillRect(swatch.adjusted(1, 1, -1, -1),
                        ToQColor(static_cast<COLORREF>(index.data(Qt::UserRole + 1).toUInt())));
            p->setPen(opt.palette.text().color());
            p->drawText(r.adjusted(r.height() + 5, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        index.data(Qt::DisplayRole).toString());
        } else {
            static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                                   Qt::DashDotLine, Qt::DashDotDotLine};
            const int t = index.data(Qt::UserRole).toInt();
            const int ps = g_LineStyleMap.PenStyle(t);
            p->setPen(QPen(Qt::black, 1, ps >= 0 && ps < 5 ? kStyles[ps] : Qt::SolidLine));
            const int y = (r.top() + r.bottom()) / 2;
            p->drawLine(r.left() + 8, y, r.right() - 8, y);
        }
        // The selection frame in blue.
        p->setPen(selected ? QColor(0, 0, 255) : opt.palette.base().color());
        p->drawRect(opt.rect.adjusted(0, 0, -1, -1));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(opt, index).width(), 20);
    }

private:
    UINT m_control;
};

// The current item of a box drawn as its list items are.
class CAttrCombo : public QComboBox {
public:
    CAttrCombo(UINT control, QWidget* parent) : QComboBox(parent), m_control(control) {
        if (control != kCtlLineWidth) setItemDelegate(new CAttrItemDelegate(control, this));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (m_control == kCtlLineWidth || currentIndex() < 0) {
            QComboBox::paintEvent(e);
            return;
        }
        // The frame and arrow of the platform, the item drawn as in the list.
        QStylePainter p(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        opt.currentText.clear();
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        QStyleOptionViewItem item;
        item.rect =
            style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        item.palette = palette();
        item.state = isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
        item.font = font();
        itemDelegate()->paint(&p, item, model()->index(currentIndex(), 0));
    }

private:
    UINT m_control;
};

}  // namespace

QIcon ToolbarCommandIcon(UINT command, const QString& text) { return CommandIcon(command, text); }

CMainFrameBars::CMainFrameBars(QMainWindow* frame, std::function<QAction*(UINT)> action)
    : QObject(frame), m_frame(frame), m_action(std::move(action)) {}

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

void CMainFrameBars::Create(QToolBar* commandBar) {
    m_commandBar = commandBar;
    m_layout.Load();
    for (const CzqToolbarInfo& info : m_layout.Bars()) BuildBar(info);
    // The view-menu item of a bar that has nothing to show yet is left out with the bar.
    for (const CzqToolbarInfo& info : StandardToolbars()) {
        if (m_bars.contains(info.id)) continue;
        if (QAction* a = m_action(ToolbarToggleCommand(info.id))) a->setVisible(false);
    }
    // The layout is longer than a plain settings value may be.
    const std::string& ini = GetSettingsIniPath();
    if (ini.empty()) return;
    const CString saved =
        vq::ProfileGetString(ini.c_str(), kProfileSection, "State", "", kStateMaxBytes);
    if (!saved.IsEmpty()) m_frame->restoreState(QByteArray::fromBase64(QByteArray(saved.c_str())));
}

QMenu* CMainFrameBars::ContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("toolbarMenu"));
    for (const CzqToolbarInfo& info : StandardToolbars()) {
        QToolBar* bar = m_bars.value(info.id);
        if (!bar) continue;
        QAction* a = menu->addAction(bar->windowTitle());
        a->setCheckable(true);
        a->setChecked(bar->isVisible());
        const UINT id = info.id;
        connect(a, &QAction::triggered, this, [this, id] { ToggleBar(id); });
    }
    return menu;
}

void CMainFrameBars::SaveBarState() {
    const std::string& ini = GetSettingsIniPath();
    const QByteArray state = m_frame->saveState().toBase64();
    if (!ini.empty() && state.size() < kStateMaxBytes)
        vq::ProfileWriteString(ini.c_str(), kProfileSection, "State", state.constData());
}

void CMainFrameBars::BuildBar(const CzqToolbarInfo& info) {
    const std::vector<CzqButton> buttons = VisibleButtons(info, m_groups);
    if (buttons.empty()) return;
    const int picture = m_layout.m_bLarge ? kLargePictureSize : kPictureSize;
    const QSize buttonSize =
        m_layout.m_bLarge ? QSize(kLargeButtonW, kLargeButtonH) : QSize(kButtonW, kButtonH);
    auto* bar = new QToolBar(QString::fromUtf8(info.name), m_frame);
    bar->setObjectName(QStringLiteral("toolbar%1").arg(info.id));
    bar->setIconSize(QSize(picture, picture));
    bar->setAllowedAreas(info.topBottomOnly ? Qt::TopToolBarArea | Qt::BottomToolBarArea
                                            : Qt::AllToolBarAreas);
    const Qt::ToolBarArea area =
        info.align == BarAlign::Left ? Qt::LeftToolBarArea : Qt::TopToolBarArea;
    // A bar beside another goes on its row; the others start a row of their own.
    const bool ownRow =
        info.besideId == 0 || info.besideId == info.id || !m_bars.contains(info.besideId);
    bool areaUsed = area == Qt::TopToolBarArea && m_commandBar;
    for (QToolBar* other : m_bars) areaUsed = areaUsed || m_frame->toolBarArea(other) == area;
    if (ownRow && areaUsed) m_frame->addToolBarBreak(area);
    m_frame->addToolBar(area, bar);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& pos) {
        QMenu* menu = ContextMenu(bar);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(bar->mapToGlobal(pos));
    });
    for (const CzqButton& b : buttons) {
        if (b.command == 0) {
            bar->addSeparator();
        } else if (ButtonControlKind(b.data) == kButtonCombo) {
            MakeCombo(b.command, ButtonControlHeight(b.data), bar);
        } else if (const UINT group = ButtonGroupId(b.data)) {
            auto* button = new QToolButton(bar);
            button->setObjectName(QStringLiteral("group%1").arg(group));
            button->setPopupMode(QToolButton::MenuButtonPopup);
            button->setIconSize(QSize(picture, picture));
            auto* menu = new QMenu(button);
            menu->setTitle(QString::fromUtf8(FindPopupGroup(group)->name));
            for (UINT cmd : BuiltGroupCommands(group))
                if (QAction* a = m_action(cmd)) {
                    if (a->icon().isNull()) a->setIcon(CommandIcon(cmd, a->text()));
                    menu->addAction(a);
                }
            button->setMenu(menu);
            bar->addWidget(button);
            m_groupButtons.insert(group, button);
            ShowGroupCommand(group);
            // Resting on the button opens the whole group.
            auto* timer = new QTimer(button);
            timer->setSingleShot(true);
            timer->setInterval(kGroupOpenDelayMs);
            connect(timer, &QTimer::timeout, button, [button] {
                if (button->underMouse() && !button->isDown()) button->showMenu();
            });
            button->installEventFilter(this);
            button->setProperty("vqHoverTimer", QVariant::fromValue<QObject*>(timer));
        } else if (QAction* a = m_action(b.command)) {
            a->setIcon(CommandIcon(b.command, a->text()));
            bar->addAction(a);
            bar->widgetForAction(a)->setObjectName(QStringLiteral("button%1").arg(b.command));
            bar->widgetForAction(a)->setMinimumSize(buttonSize);
        }
    }
    m_bars.insert(info.id, bar);
}

QComboBox* CMainFrameBars::MakeCombo(UINT control, int height, QToolBar* bar) {
    auto* box = new CAttrCombo(control, bar);
    box->setObjectName(QStringLiteral("combo%1").arg(control));
    const int width = control == kCtlLineType ? 140 : 100;
    // The boxes take a font a little smaller than the status bar's, as the bar's own.
    QFont f = m_frame->statusBar()->font();
    f.setPixelSize(12);
    box->setFont(f);
    box->setFixedWidth(width);
    if (height > 0) box->setMinimumHeight(height);
    bar->addWidget(box);
    m_combos.insert(control, box);
    connect(box, &QComboBox::activated, this, [this, control, box](int index) {
        const int value = box->itemData(index, Qt::UserRole).toInt();
        if (control == kCtlLayer)
            OnLayerPicked(m_doc, value);
        else if (control == kCtlLineType)
            OnLineTypePicked(m_doc, value);
        else
            OnLineWidthPicked(m_doc, value);
        // A refused layer change shows the active layer again.
        Refresh(m_doc);
    });
    return box;
}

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
        const QSignalBlocker block(box);
        box->clear();
        for (const CComboItem& it : model.items) {
            box->addItem(QString::fromStdString(it.text), it.value);
            box->setItemData(box->count() - 1, static_cast<uint>(it.color), Qt::UserRole + 1);
        }
    }
    if (box->currentIndex() != model.selection) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(model.selection);
    }
    box->setEnabled(model.enabled);
}

void CMainFrameBars::Refresh(CQvelDoc* doc) {
    m_doc = doc;
    FillCombo(kCtlLayer, LayerComboModel(doc));
    FillCombo(kCtlLineType, LineTypeComboModel());
    FillCombo(kCtlLineWidth, LineWidthComboModel());
}

void CMainFrameBars::OnDocCommand(UINT command) {
    for (UINT group : m_groups.MarkCommand(command)) ShowGroupCommand(group);
}

void CMainFrameBars::ShowGroupCommand(UINT group) {
    QAction* a = m_action(m_groups.Current(group));
    if (!a) return;
    if (a->icon().isNull()) a->setIcon(CommandIcon(m_groups.Current(group), a->text()));
    for (QToolButton* button : m_groupButtons.values(group)) {
        // setDefaultAction keeps the group's menu: the button runs and shows the command.
        QMenu* menu = button->menu();
        button->setDefaultAction(a);
        button->setMenu(menu);
    }
}

bool CMainFrameBars::eventFilter(QObject* watched, QEvent* event) {
    if (m_customizing && customizeEvent(watched, event)) return true;
    const QEvent::Type type = event->type();
    const bool hover =
        type == QEvent::Enter || type == QEvent::Leave || type == QEvent::MouseButtonPress;
    // The group button's own timer, looked up among its children: they are gone before
    // the button sends its last events.
    auto* timer =
        hover && qobject_cast<QToolButton*>(watched) && watched->property("vqHoverTimer").isValid()
            ? watched->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly)
            : nullptr;
    if (timer) {
        if (event->type() == QEvent::Enter)
            timer->start();
        else if (event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonPress)
            timer->stop();
    }
    return QObject::eventFilter(watched, event);
}

// ---- customising ------------------------------------------------------------------------------

void CMainFrameBars::ApplyLayout() {
    if (m_mark) m_mark->hide();
    const QByteArray state = m_frame->saveState();
    // The bars go later: the event that asked for the change may still be in one of them.
    for (QToolBar* bar : m_bars) {
        bar->hide();
        bar->setObjectName(QString());
        m_frame->removeToolBar(bar);
        bar->setParent(nullptr);
        bar->deleteLater();
    }
    m_bars.clear();
    m_combos.clear();
    m_groupButtons.clear();
    for (const CzqToolbarInfo& info : m_layout.Bars()) BuildBar(info);
    m_frame->restoreState(state);
    for (QToolBar* bar : m_bars) bar->show();
    for (const CzqToolbarInfo& info : StandardToolbars())
        if (QAction* a = m_action(ToolbarToggleCommand(info.id)))
            a->setVisible(m_bars.contains(info.id));
    for (QComboBox* box : m_combos) box->setEnabled(!m_customizing);
    Refresh(m_doc);
    if (m_customizing)
        for (QComboBox* box : m_combos) box->setEnabled(false);
}

bool CMainFrameBars::IsPreview(const QToolBar* bar) const {
    return bar && m_preview && m_preview->isAncestorOf(bar);
}

void CMainFrameBars::SetCustomizing(bool on, QWidget* preview) {
    m_customizing = on;
    m_preview = on ? preview : nullptr;
    m_drag = Drag();
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    if (m_mark) m_mark->hide();
    if (m_frameBand) m_frameBand->hide();
    // The boxes take no input while their bars are being arranged.
    for (QComboBox* box : m_combos) box->setEnabled(!on);
    if (!on) Refresh(m_doc);
}

UINT CMainFrameBars::BarIdOf(QToolBar* bar) const { return m_bars.key(bar, 0); }

QToolBar* CMainFrameBars::BarUnder(const QPoint& global) const {
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget()) {
        auto* bar = qobject_cast<QToolBar*>(w);
        if (bar && (IsPreview(bar) || BarIdOf(bar))) return bar;
    }
    return nullptr;
}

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

void CMainFrameBars::Drop(UINT sourceBar, int index, const CzqButton& button, const QPoint& global,
                          bool copy) {
    QToolBar* target = BarUnder(global);
    const UINT targetId = target && !IsPreview(target) ? BarIdOf(target) : 0;
    bool changed = false;
    if (targetId && targetId == sourceBar) {
        // Within its own bar: onto itself nothing happens; a little beyond a neighbour
        // puts a separator between.
        const int over = ButtonAt(target, global, false);
        if (over == index) return;
        const int to = ButtonAt(target, global, true);
        changed = m_layout.MoveWithin(sourceBar, index, to, to == index || to == index + 1);
    } else if (targetId) {
        const int to = ButtonAt(target, global, true);
        changed = sourceBar ? m_layout.Transfer(sourceBar, index, targetId, to, copy)
                            : m_layout.CopyTo(button, targetId, to);
    } else if (IsPreview(target)) {
        return;
    } else if (!sourceBar || copy) {
        // On empty space: a bar of its own, named by the user.
        const std::string proposed = m_layout.NextUserBarName();
        if (proposed.empty() || !askBarName) return;
        const std::string name = askBarName(proposed);
        const UINT id = m_layout.NewUserBar(name);
        if (!id) return;
        changed = m_layout.CopyTo(button, id, 0);
    } else {
        m_layout.Remove(sourceBar, index);
        changed = true;
    }
    if (changed) ApplyLayout();
}

bool CMainFrameBars::customizeEvent(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove &&
        t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
        QToolBar* bar = nullptr;
        for (QWidget* p = w; p && !bar; p = p->parentWidget()) {
            auto* b = qobject_cast<QToolBar*>(p);
            if (b && (IsPreview(b) || BarIdOf(b))) bar = b;
        }
        if (!bar || me->button() != Qt::LeftButton) return false;
        const int index = ButtonAt(bar, global, false);
        // The bar's own handle and empty space still move the bar.
        if (index < 0) return false;
        const UINT id = IsPreview(bar) ? 0 : BarIdOf(bar);
        CzqButton button{0, 0};
        if (id) {
            const CzqToolbarInfo* info = m_layout.Bar(id);
            if (!info || index >= static_cast<int>(info->buttons.size())) return true;
            button = info->buttons[static_cast<std::size_t>(index)];
        } else {
            const int at = bar->property("vqPreviewStart").toInt() + index;
            if (at >= static_cast<int>(m_previewButtons.size())) return true;
            button = m_previewButtons[static_cast<std::size_t>(at)];
        }
        if (button.command == 0 && ButtonControlKind(button.data) == 0) return true;
        m_drag = {true, id, index, button, global};
        // The selected button carries a frame.
        QWidget* bw = bar->widgetForAction(bar->actions().at(index));
        if (!m_mark) m_mark = new QRubberBand(QRubberBand::Rectangle, m_frame);
        m_mark->setParent(bar);
        m_mark->setGeometry(bw->geometry().adjusted(-1, -1, 1, 1));
        m_mark->show();
        if (onSelected) onSelected(button);
        return true;
    }
    if (!m_drag.active) return false;
    if (t == QEvent::MouseMove) {
        if (!m_frameBand) m_frameBand = new QRubberBand(QRubberBand::Rectangle, m_frame);
        const QPoint d = global - m_drag.press;
        if (std::abs(d.x()) > 2 || std::abs(d.y()) > 2) {
            m_frameBand->setGeometry(
                QRect(m_frame->mapFromGlobal(global) - QPoint(kButtonW / 2, kButtonH / 2),
                      QSize(kButtonW, kButtonH)));
            m_frameBand->raise();
            m_frameBand->show();
        }
        return true;
    }
    // Released: a travel of more than 2 pixels is a drag.
    const Drag drag = m_drag;
    m_drag = Drag();
    if (m_frameBand) m_frameBand->hide();
    const QPoint d = global - drag.press;
    if (std::abs(d.x()) <= 2 && std::abs(d.y()) <= 2) return true;
    const bool copy = (me->modifiers() & Qt::ControlModifier) != 0;
    Drop(drag.bar, drag.index, drag.button, global, copy);
    return true;
}
