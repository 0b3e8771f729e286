/*
 * Turns a dialog model into a Qt dialog: the constructor makes and connects a widget for each
 * field and lays the groups out in one or two columns. Values go to the widgets in showFields and
 * come back in readFields, both finding the widget in m_widgets by field id. The user's changes
 * run through edited, changed or tableEdited, which ask the model; confirm reads, lets the model
 * check and closes through done. While showFields writes, m_showing keeps the signals it causes
 * from passing for the user's. The model is held by reference and must outlive the form.
 */
#include "ui/dialogform.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QStylePainter>
#include <algorithm>
#include <climits>
#include <vector>

#include "elements/drawtables.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtdc.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "ui/wheelforward.h"

namespace {

QString U(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Twelve significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3. Very large
// or small values take the exponent form, such as 1e+15, which readFields can parse again.
QString Number(double v) { return QString::number(v, 'g', 12); }

QIcon Swatch(COLORREF c, int h) {
    QPixmap pm(h * 2, h);
    // A COLORREF keeps red in its low byte and blue in the third, the reverse of the usual RRGGBB
    // order: 0x0000FF is pure red here.
    pm.fill(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    QPainter p(&pm);
    p.setPen(Qt::black);
    // With a one-pixel pen drawRect covers one pixel more than the size it is given, so the
    // lessened size keeps the right and bottom edges inside the pixmap.
    p.drawRect(0, 0, pm.width() - 1, pm.height() - 1);
    return QIcon(pm);
}

// A text the user reads but never types (a file the dialog uses): too long for the field,
// it loses its middle rather than its start or its end, so that both the folder it
// begins with and the file name stay in sight; the whole text is the field's tip.
class CElidedField : public QLineEdit {
public:
    explicit CElidedField(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }
    // The whole text is kept apart from the shown one, since text() may hold the shortened form.
    // Code that needs the real value must take fullText, as readFields does.
    void setFullText(const QString& t) {
        m_full = t;
        setToolTip(t);
        elide();
    }
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLineEdit::resizeEvent(e);
        elide();
    }

private:
    void elide() {
        // The room for the text: the field less its frame and margins.
        const QMargins m = textMargins();
        const int room = contentsRect().width() - m.left() - m.right() - 8;
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(room, 0));
        if (text() != shown) setText(shown);
        // setText leaves the cursor at the end, which would scroll a text still too wide for the
        // field to its tail.
        setCursorPosition(0);
    }
    QString m_full;
};

// A picture the model paints through a device context, in screen pixels.
class CFieldPicture : public QFrame {
public:
    // The height is counted in text lines and the width in digits, at least 24, so the picture
    // grows with the dialog's font. The height then stays fixed, while the width follows the form.
    CFieldPicture(CDialogModel& model, int id, int lines, int chars, QWidget* parent)
        : QFrame(parent), m_model(model), m_id(id) {
        setFrameShape(QFrame::StyledPanel);
        setMinimumHeight(fontMetrics().height() * lines + 6);
        setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * std::max(24, chars));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // The model paints into an image as large as the inside of the frame, so its coordinates start
    // at 0,0 whatever the frame's width; the finished image is then put at the inner corner.
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        const QRect inner = contentsRect();
        QImage image(inner.size(), QImage::Format_RGB32);
        image.fill(palette().window().color());
        {
            // The device context lives in this block only, so it is done with the image before the
            // image is drawn.
            CQtDC dc(&image);
            const RECT rc{0, 0, inner.width(), inner.height()};
            // The last argument is the scale in pixels per millimetre: a screen of 96 dpi gives 96
            // / 25.4, about 3.78.
            m_model.PaintField(m_id, &dc, rc, physicalDpiX() / 25.4);
        }
        QPainter p(this);
        p.drawImage(inner.topLeft(), image);
    }

private:
    CDialogModel& m_model;
    int m_id;
};

// The editor of a table cell: Enter keeps the typed text and Esc drops it, and neither key
// reaches the dialog (whose default button or cancel they would otherwise press).
class CCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* editor = qobject_cast<QWidget*>(o);
        if (editor && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The commit comes before the close, as the typed text has to be taken over while
                // the editor still exists.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                return true;
            }
            if (key == Qt::Key_Escape) {
                emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }
};

}  // namespace

// The settings' line style map turns the line type into a pen style from 0 to 4; a number outside
// that range is drawn solid. The line runs at mid-height, 8 pixels in from both sides, and the
// painter gets its old pen back.
void PaintLineSample(QPainter* p, const QRect& rc, int lineType) {
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                           Qt::DashDotLine, Qt::DashDotDotLine};
    const int ps = AppSettings().m_LineStyleMap.PenStyle(lineType);
    p->save();
    p->setPen(QPen(Qt::black, 1, ps >= 0 && ps < 5 ? kStyles[ps] : Qt::SolidLine));
    const int y = (rc.top() + rc.bottom()) / 2;
    p->drawLine(rc.left() + 8, y, rc.right() - 8, y);
    p->restore();
}

// Draws three nested one-pixel frames: the outermost is blue for the selected item, the inner two
// are blue for the focused one. Where a state does not hold, its frame is drawn in the base colour
// instead of being left out, which covers whatever reached the rim.
void PaintItemFrames(QPainter* p, const QStyleOptionViewItem& opt) {
    const QColor blue(0, 0, 255);
    const QColor window = opt.palette.base().color();
    p->save();
    p->setBrush(Qt::NoBrush);
    p->setPen(opt.state & QStyle::State_Selected ? blue : window);
    p->drawRect(opt.rect.adjusted(0, 0, -1, -1));
    p->setPen(opt.state & QStyle::State_HasFocus ? blue : window);
    p->drawRect(opt.rect.adjusted(1, 1, -2, -2));
    p->drawRect(opt.rect.adjusted(2, 2, -3, -3));
    p->restore();
}

// The line type is the item's user data or, when it has none, the row number, so a plain list in
// line type order works as well. The frames go on last, over the sample.
void CLineSampleDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt,
                                const QModelIndex& index) const {
    p->fillRect(opt.rect, opt.palette.base());
    const QVariant type = index.data(Qt::UserRole);
    PaintLineSample(p, opt.rect.adjusted(2, 2, -2, -2),
                    type.isValid() ? type.toInt() : index.row());
    PaintItemFrames(p, opt);
}

// Only the height is replaced. The width still follows the item's text, although paint draws a
// sample in its place.
QSize CLineSampleDelegate::sizeHint(const QStyleOptionViewItem& opt,
                                    const QModelIndex& index) const {
    return QSize(QStyledItemDelegate::sizeHint(opt, index).width(), 20);
}

// Without a current item there is no sample to draw, and the standard painting takes over.
void CDelegateCombo::paintEvent(QPaintEvent* e) {
    if (currentIndex() < 0) {
        QComboBox::paintEvent(e);
        return;
    }
    // The frame and arrow of the platform, the item drawn as in the list.
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // With text and icon cleared, the style has no name to draw beneath the sample.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    QStyleOptionViewItem item;
    item.rect =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    item.palette = palette();
    // The state holds neither selection nor focus, so PaintItemFrames uses the base colour for its
    // frames and the closed box shows the sample without blue ones.
    item.state = isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
    item.font = font();
    itemDelegate()->paint(&p, item,
                          model()->index(currentIndex(), modelColumn(), rootModelIndex()));
}

// Makes the widgets in the model's field order, then the buttons, fills everything through
// showFields, places the blocks and sets the focus. The handlers copy the field's id and look the
// field or widget up by it when they run.
CDialogForm::CDialogForm(CDialogModel& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setWindowTitle(U(model.Title()));
    auto* top = new QVBoxLayout(this);
    QHash<QString, QFormLayout*> groups;
    QFormLayout* loose = nullptr;
    // The frames and the fields outside them, in the order they first appear; they are
    // placed once all are made, in one column or, when that is taller than the screen, in
    // columns side by side.
    std::vector<QWidget*> blocks;
    // Gives the form layout for a group and makes its frame at the first request; fields without a
    // group share one holder without a frame. Fields of one group thus stand together even if the
    // model lists them apart, at the place of the first of them.
    auto formFor = [&](const std::string& group) {
        if (group.empty()) {
            if (!loose) {
                auto* holder = new QWidget(this);
                loose = new QFormLayout(holder);
                loose->setContentsMargins(0, 0, 0, 0);
                loose->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
                blocks.push_back(holder);
            }
            return loose;
        }
        const QString g = U(group);
        if (!groups.contains(g)) {
            auto* box = new QGroupBox(g, this);
            auto* form = new QFormLayout(box);
            form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            blocks.push_back(box);
            groups.insert(g, form);
        }
        return groups.value(g);
    };
    const int swatchH = fontMetrics().height() - 2;
    for (const CDlgField& f : m_model.Fields()) {
        QFormLayout* form = formFor(f.group);
        QWidget* w = nullptr;
        switch (f.kind) {
            case CDlgField::Text:
                if (f.lines > 1) {
                    auto* edit = new QPlainTextEdit(this);
                    edit->setMinimumHeight(fontMetrics().lineSpacing() * f.lines + 10);
                    edit->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
                    // Tab goes on to the next field instead of putting a tab character into the
                    // text.
                    edit->setTabChangesFocus(true);
                    connect(edit, &QPlainTextEdit::textChanged, this, [this, id = f.id, edit] {
                        // textChanged is also sent when showFields sets the text, unlike
                        // textEdited of the single line, so the filling has to be told from typing
                        // here.
                        if (!m_showing) edited(id, edit->toPlainText());
                    });
                    w = edit;
                    break;
                }
                [[fallthrough]];
            case CDlgField::Real:
            case CDlgField::Integer: {
                // Only a read-only text is shortened in the middle. A read-only number gets the
                // plain edit, so its digits are not elided.
                auto* edit = f.kind == CDlgField::Text && f.readOnly ? new CElidedField(this)
                                                                     : new QLineEdit(this);
                edit->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                      std::max(12, f.chars));
                edit->setReadOnly(f.readOnly);
                // textEdited reports the user's typing but not setText, so neither showFields nor
                // the undoing of a refused edit comes back here.
                connect(edit, &QLineEdit::textEdited, this,
                        [this, id = f.id](const QString& t) { edited(id, t); });
                w = edit;
                break;
            }
            case CDlgField::Table: {
                auto* table = new QTableWidget(this);
                table->setItemDelegate(new CCellDelegate(table));
                table->setSelectionBehavior(QAbstractItemView::SelectRows);
                table->setSelectionMode(QAbstractItemView::SingleSelection);
                // A single click just selects the row; editing a cell takes a double click or the
                // platform's edit key.
                table->setEditTriggers(QAbstractItemView::DoubleClicked |
                                       QAbstractItemView::EditKeyPressed);
                table->verticalHeader()->hide();
                table->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 36);
                if (f.table) {
                    const CDlgTable& t = *f.table;
                    table->setColumnCount(static_cast<int>(t.columns.size()));
                    QStringList heads;
                    for (const std::string& c : t.columns) heads << U(c);
                    table->setHorizontalHeaderLabels(heads);
                    for (int c = 0; c < table->columnCount(); ++c) {
                        const std::size_t k = static_cast<std::size_t>(c);
                        // A column without a width, or with 0, shares the space that is left. With
                        // widths of {60} and two columns, the first is fixed at 60 pixels and the
                        // second stretches.
                        const int width = k < t.widths.size() ? t.widths[k] : 0;
                        if (width > 0) {
                            table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
                            table->setColumnWidth(c, width);
                        } else {
                            table->horizontalHeader()->setSectionResizeMode(c,
                                                                            QHeaderView::Stretch);
                        }
                    }
                }
                // The rows the field asks for show whole, below the heading with its texts.
                const int rows = std::max(f.lines, 1);
                table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                                        rows * table->verticalHeader()->defaultSectionSize() +
                                        2 * table->frameWidth());
                // itemChanged comes for cells filled by showTable too; tableEdited drops those by
                // m_showing.
                connect(table, &QTableWidget::itemChanged, this,
                        [this, id = f.id](QTableWidgetItem* item) { tableEdited(id, item); });
                w = table;
                break;
            }
            case CDlgField::Picture:
                w = new CFieldPicture(m_model, f.id, f.lines, f.chars, this);
                break;
            case CDlgField::Button: {
                auto* button = new QPushButton(U(f.label), this);
                // Push buttons in a QDialog are auto-default, so without this Enter could press a
                // field's button instead of OK.
                button->setAutoDefault(false);
                // A button with a close code ends the dialog: with closeReads the fields are read
                // and checked first, without it they are left unread. A button without a code is
                // reported to the model like any other change.
                if (f.closeCode && f.closeReads)
                    connect(button, &QPushButton::clicked, this,
                            [this, code = f.closeCode] { confirm(code); });
                else if (f.closeCode)
                    connect(button, &QPushButton::clicked, this,
                            [this, code = f.closeCode] { done(code); });
                else
                    connect(button, &QPushButton::clicked, this,
                            [this, id = f.id] { changed(id); });
                w = button;
                break;
            }
            case CDlgField::Check: {
                auto* box = new QCheckBox(U(f.label), this);
                connect(box, &QCheckBox::clicked, this, [this, id = f.id] { changed(id); });
                w = box;
                break;
            }
            case CDlgField::Choice: {
                auto* combo = f.lineSamples ? new CDelegateCombo(this) : new QComboBox(this);
                if (f.lineSamples) {
                    combo->setItemDelegate(new CLineSampleDelegate(combo));
                    // Wide enough that the patterns tell apart.
                    combo->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14);
                }
                for (std::size_t i = 0; i < f.items.size(); ++i) {
                    // The index goes along as user data, where CLineSampleDelegate::paint finds it
                    // as the line type.
                    if (f.lineSamples) {
                        // The name stays for the accessible text; the sample is drawn.
                        combo->addItem(U(f.items[i]), static_cast<int>(i));
                        combo->setItemData(combo->count() - 1, U(f.items[i]), Qt::ToolTipRole);
                    } else if (i < f.swatches.size())
                        combo->addItem(Swatch(f.swatches[i], swatchH), U(f.items[i]));
                    else
                        combo->addItem(U(f.items[i]));
                }
                // The same size as the pixmap made by Swatch, twice as wide as high, so the
                // colours are not scaled down.
                if (!f.swatches.empty()) combo->setIconSize(QSize(swatchH * 2, swatchH));
                connect(combo, &QComboBox::activated, this, [this, id = f.id] { changed(id); });
                w = combo;
                break;
            }
            case CDlgField::Radio: {
                auto* holder = new QWidget(this);
                // Up to four buttons stand in one row; more go into a grid six wide. The eighth
                // button, index 7, comes to row 1, column 1.
                auto* lay = f.items.size() > 4 ? static_cast<QLayout*>(new QGridLayout(holder))
                                               : new QHBoxLayout(holder);
                lay->setContentsMargins(0, 0, 0, 0);
                auto* group = new QButtonGroup(holder);
                for (std::size_t i = 0; i < f.items.size(); ++i) {
                    auto* r = new QRadioButton(U(f.items[i]), holder);
                    // The button's id is its item's index, so checkedId gives the model's value
                    // directly.
                    group->addButton(r, static_cast<int>(i));
                    if (auto* grid = qobject_cast<QGridLayout*>(lay))
                        grid->addWidget(r, static_cast<int>(i) / 6, static_cast<int>(i) % 6);
                    else
                        lay->addWidget(r);
                }
                connect(group, &QButtonGroup::idClicked, this, [this, id = f.id] { changed(id); });
                w = holder;
                break;
            }
        }
        w->setObjectName(QStringLiteral("field%1").arg(f.id));
        // The input widget itself is kept, not the row that may hold it with its unit, because
        // showFields and readFields cast it according to the field's kind.
        m_widgets.insert(f.id, w);
        QWidget* row = w;
        if (!f.unit.empty()) {
            row = new QWidget(this);
            auto* lay = new QHBoxLayout(row);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->addWidget(w, 1);
            auto* unit = new QLabel(U(f.unit), row);
            lay->addWidget(unit);
            m_units.insert(f.id, unit);
        }
        // Checks and buttons carry their label themselves. A radio group, table or text without a
        // label takes the whole width as well, while numbers, lists and pictures keep the label
        // column even when the label is empty.
        if (f.kind == CDlgField::Check || f.kind == CDlgField::Button ||
            ((f.kind == CDlgField::Radio || f.kind == CDlgField::Table ||
              f.kind == CDlgField::Text) &&
             f.label.empty())) {
            form->addRow(row);
        } else {
            auto* label = new QLabel(U(f.label), this);
            // As the label's buddy, the field gets the focus when a mnemonic marked with & in the
            // label is pressed.
            label->setBuddy(w);
            m_labels.insert(f.id, label);
            form->addRow(label, row);
        }
    }
    auto* buttons = new QDialogButtonBox(this);
    if (m_model.HasOk()) {
        QPushButton* ok = buttons->addButton(U(m_model.OkText()), QDialogButtonBox::AcceptRole);
        ok->setDefault(true);
        ok->setEnabled(m_model.CanConfirm());
    }
    buttons->addButton(U(m_model.CancelText()), QDialogButtonBox::RejectRole);
    if (m_model.HasSave()) {
        QPushButton* save =
            buttons->addButton(QString::fromUtf8("保存(&S)"), QDialogButtonBox::ApplyRole);
        // A button with ApplyRole sends neither accepted nor rejected, so it needs a connection of
        // its own.
        connect(save, &QPushButton::clicked, this, [this] { confirm(kDlgSave); });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { confirm(IDOK); });
    // Cancelling goes straight to done: nothing is read from the fields and the model is not
    // asked.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(IDCANCEL); });
    // The fields shown first: the hidden ones take no room.
    showFields();
    placeBlocks(top, blocks, buttons);
    ForwardWheelToView(this, m_model.WheelView());
    // The first usable field starts with the focus (a radio group's chosen button).
    for (const CDlgField& f : m_model.Fields()) {
        QWidget* w = m_widgets.value(f.id);
        if (!f.enabled || !f.visible || !w) continue;
        if (f.kind == CDlgField::Button || f.kind == CDlgField::Picture || f.readOnly) continue;
        if (f.kind == CDlgField::Radio) {
            if (QAbstractButton* b = w->findChild<QButtonGroup*>()->checkedButton()) w = b;
        }
        w->setFocus();
        break;
    }
}

// Gives 1 if the blocks fit below each other, else 2, and never more. Two blocks of 300 with
// spacing 6 and 60 fixed need 60 + 306 + 306 = 672: one column in a room of 700, two in 600. A
// single block cannot be split and stays in one column.
int FormColumns(const std::vector<int>& heights, int spacing, int fixed, int room) {
    int total = fixed;
    for (int h : heights) total += h + spacing;
    if (total <= room || heights.size() < 2) return 1;
    return 2;
}

// Finds how many leading blocks go into the first column so that the taller column is as low as
// possible, keeping their order. For 100, 200, 150 a split after one gives max(100, 350) = 350 and
// after two max(300, 150) = 300, so the answer is 2. On a tie the earlier split stays. With two or
// more blocks neither column is empty.
std::size_t FormColumnSplit(const std::vector<int>& heights) {
    long long all = 0;
    for (int h : heights) all += h;
    std::size_t best = 1;
    long long bestTaller = all, above = 0;
    for (std::size_t k = 1; k < heights.size(); ++k) {
        above += heights[k - 1];
        const long long taller = std::max(above, all - above);
        if (taller < bestTaller) {
            bestTaller = taller;
            best = k;
        }
    }
    return best;
}

// Works from the size hints, so the fields must be filled and hidden as wanted beforehand. The
// buttons are added last, below one or both columns.
void CDialogForm::placeBlocks(QVBoxLayout* top, const std::vector<QWidget*>& blocks,
                              QWidget* buttons) {
    std::vector<int> heights;
    for (QWidget* b : blocks) heights.push_back(b->sizeHint().height());
    const QMargins m = top->contentsMargins();
    // A layout may report a negative spacing when it leaves the distance to the style; counted as
    // it is, that would make the total too small.
    const int spacing = std::max(top->spacing(), 0);
    const int fixed = m.top() + m.bottom() + buttons->sizeHint().height();
    // The screen's room below a title bar.
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without a known screen the room is unlimited, which leads to one column.
    const int room = where ? where->availableGeometry().height() - kTitleRoom : INT_MAX;
    if (FormColumns(heights, spacing, fixed, room) == 1) {
        for (QWidget* b : blocks) top->addWidget(b);
    } else {
        const std::size_t split = FormColumnSplit(heights);
        auto* row = new QHBoxLayout;
        // The two ranges are half-open, from 0 to split and from split to the end, so no block is
        // left out or placed twice.
        for (const auto& [from, to] : {std::pair{std::size_t{0}, split},
                                       std::pair{split, blocks.size()}}) {
            auto* column = new QVBoxLayout;
            for (std::size_t i = from; i < to; ++i) column->addWidget(blocks[i]);
            // The stretch takes up the spare height of the shorter column, so its blocks stay at
            // the top.
            column->addStretch(1);
            row->addLayout(column, 1);
        }
        top->addLayout(row);
    }
    top->addStretch(1);
    top->addWidget(buttons);
}

// Brings the widgets in line with the model: values, texts, lists, enabling and visibility. It
// also runs after a refused change, where it puts the model's number back in place of a text that
// could not be read.
void CDialogForm::showFields() {
    m_showing = true;
    for (const CDlgField& f : m_model.Fields()) {
        QWidget* w = m_widgets.value(f.id);
        if (!w) continue;
        switch (f.kind) {
            case CDlgField::Real:
                static_cast<QLineEdit*>(w)->setText(Number(*f.real));
                // For the number fields this is the text edited goes back to when the model
                // refuses a keystroke.
                m_lastText.insert(f.id, Number(*f.real));
                break;
            case CDlgField::Integer:
                static_cast<QLineEdit*>(w)->setText(QString::number(*f.integer));
                m_lastText.insert(f.id, QString::number(*f.integer));
                break;
            case CDlgField::Text:
                if (auto* many = qobject_cast<QPlainTextEdit*>(w)) {
                    // The model keeps its lines apart by CR LF.
                    QString t = U(vq::ToUtf8(f.text->str()));
                    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                    // An equal text is not set again, as setPlainText would move the cursor and
                    // drop the undo history.
                    if (many->toPlainText() != t) many->setPlainText(t);
                } else if (auto* elided = dynamic_cast<CElidedField*>(w)) {
                    elided->setFullText(U(vq::ToUtf8(f.text->str())));
                } else {
                    static_cast<QLineEdit*>(w)->setText(U(vq::ToUtf8(f.text->str())));
                }
                break;
            case CDlgField::Table:
                if (f.table) showTable(static_cast<QTableWidget*>(w), *f.table);
                break;
            case CDlgField::Check:
                static_cast<QCheckBox*>(w)->setChecked(*f.integer != 0);
                static_cast<QCheckBox*>(w)->setText(U(f.label));
                break;
            case CDlgField::Choice: {
                auto* combo = static_cast<QComboBox*>(w);
                // A list of texts the model may fill again (the lines of a result).
                if (!f.lineSamples && f.swatches.empty()) {
                    // The list is refilled only if its length or a text differs: shown A, B
                    // against new A, C stops at index 1 and fills anew. Clearing loses the current
                    // item, which is set again from the model below.
                    bool same = combo->count() == static_cast<int>(f.items.size());
                    for (int i = 0; same && i < combo->count(); ++i)
                        same = combo->itemText(i) == U(f.items[static_cast<std::size_t>(i)]);
                    if (!same) {
                        combo->clear();
                        for (const std::string& item : f.items) combo->addItem(U(item));
                    }
                }
                combo->setCurrentIndex(*f.integer);
                break;
            }
            case CDlgField::Button:
                break;
            case CDlgField::Picture:
                // A picture holds no value; it asks the model to paint when it is next drawn.
                w->update();
                break;
            case CDlgField::Radio: {
                auto* group = w->findChild<QButtonGroup*>();
                // A value without a button, such as -1, leaves the marks as they are.
                if (QAbstractButton* b = group->button(*f.integer)) b->setChecked(true);
                break;
            }
        }
        w->setEnabled(f.enabled);
        w->setVisible(f.visible);
        if (QLabel* l = m_labels.value(f.id)) {
            l->setText(U(f.label));
            l->setVisible(f.visible);
            l->setEnabled(f.enabled);
        }
        // Label and unit are widgets of their own, so hiding the field alone would leave them
        // standing.
        if (QLabel* u = m_units.value(f.id)) u->setVisible(f.visible);
    }
    m_showing = false;
}

// Copies the widgets into the model field by field and stops at the first number it cannot parse,
// after telling the user. The fields ahead of that one are already stored by then. Ranges are not
// looked at here.
bool CDialogForm::readFields() {
    for (CDlgField& f : m_model.Fields()) {
        QWidget* w = m_widgets.value(f.id);
        if (!w) continue;
        switch (f.kind) {
            case CDlgField::Real:
            case CDlgField::Integer: {
                // A hidden number is not parsed and keeps its model value; a bad text the user
                // cannot see would otherwise block the dialog.
                if (!f.visible) break;
                auto* edit = static_cast<QLineEdit*>(w);
                bool ok = false;
                const QString t = edit->text().trimmed();
                if (f.kind == CDlgField::Real) {
                    const double v = t.toDouble(&ok);
                    if (ok) *f.real = v;
                } else {
                    // The whole text must be an integer: blanks around it are dropped, but 1.5 or
                    // an empty field is refused.
                    const int v = t.toInt(&ok);
                    if (ok) *f.integer = v;
                }
                if (!ok) {
                    fail({f.id, 0,
                          f.kind == CDlgField::Real ? "数値を入力してください。"
                                                    : "整数を入力してください。",
                          MB_ICONWARNING});
                    return false;
                }
                break;
            }
            case CDlgField::Text:
                // The line ends are turned back to the CR LF of the model, the reverse of
                // showFields. A shortened field gives its full text, or the ellipsis would end up
                // in the model.
                if (auto* many = qobject_cast<QPlainTextEdit*>(w))
                    *f.text = vq::FromUtf8(many->toPlainText()
                                               .replace(QLatin1Char('\n'), QStringLiteral("\r\n"))
                                               .toStdString());
                else if (auto* elided = dynamic_cast<CElidedField*>(w))
                    *f.text = vq::FromUtf8(elided->fullText().toStdString());
                else
                    *f.text = vq::FromUtf8(static_cast<QLineEdit*>(w)->text().toStdString());
                break;
            case CDlgField::Table:  // the cells go into the model as they are edited
                break;
            case CDlgField::Check:
                *f.integer = static_cast<QCheckBox*>(w)->isChecked() ? 1 : 0;
                break;
            case CDlgField::Choice:
                *f.integer = static_cast<QComboBox*>(w)->currentIndex();
                break;
            // checkedId is -1 while no button is chosen.
            case CDlgField::Radio:
                *f.integer = w->findChild<QButtonGroup*>()->checkedId();
                break;
            case CDlgField::Button:
            case CDlgField::Picture:
                break;
        }
    }
    return true;
}

// Asks the model about the text as it stands after a keystroke. A refused keystroke in a number
// field is undone from m_lastText, which otherwise takes the new text. Setting boxes and lists
// from here sends neither clicked nor activated, so changed is not called.
void CDialogForm::edited(int id, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(m_widgets.value(id));
    if (!m_model.OnTextEdited(id, text.toStdString()) && edit) {
        const int cursor = edit->cursorPosition();
        edit->setText(m_lastText.value(id));
        // The text put back may be shorter: from 12x with the cursor at 3 it returns to 12, and
        // the cursor is held at 2.
        edit->setCursorPosition(std::min(cursor, static_cast<int>(edit->text().size())));
        return;
    }
    m_lastText.insert(id, text);
    // Typing may tick a box or turn a list of the model; the edit itself is left alone
    // while it is typed in.
    for (const CDlgField& f : m_model.Fields()) {
        if (f.kind == CDlgField::Picture) {
            if (QWidget* w = m_widgets.value(f.id)) w->update();
        } else if (f.kind == CDlgField::Check) {
            if (auto* box = qobject_cast<QCheckBox*>(m_widgets.value(f.id)))
                box->setChecked(*f.integer != 0);
        } else if (f.kind == CDlgField::Choice) {
            if (auto* combo = qobject_cast<QComboBox*>(m_widgets.value(f.id)))
                combo->setCurrentIndex(*f.integer);
        }
    }
}

// A message id goes before a text, and with neither nothing is said. The box comes first, so the
// focus is set after it has closed.
void CDialogForm::fail(const CDlgFailure& f) {
    // A dialog may refuse to close without a word (the field only takes the focus), or
    // after a question the user said no to.
    if (f.id)
        MessageBoxId(f.id, f.icon);
    else if (!f.text.empty())
        MessageBoxUtf8(f.text, f.icon);
    if (QWidget* w = m_widgets.value(f.field)) {
        w->setFocus();
        // The refused entry is selected, so that typing replaces it.
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    }
}

// Takes the form's state into the model, lets the model react to the field that changed and shows
// the outcome. The showFields at the end runs whether or not the change was taken.
void CDialogForm::changed(int id) {
    if (m_showing) return;
    // Choices, radios and checks take effect at once; the typed numbers go along, as the
    // rules of the change may need them (a refused value keeps the old choice).
    QHash<int, int> choices;
    // Noted before readFields, which may already have stored the new selections by the time it
    // meets a number it cannot read.
    for (const CDlgField& f : m_model.Fields())
        if (f.kind == CDlgField::Choice || f.kind == CDlgField::Radio)
            choices.insert(f.id, *f.integer);
    const bool read = readFields();
    if (!read) {
        for (CDlgField& f : m_model.Fields())
            if (choices.contains(f.id)) *f.integer = choices.value(f.id);
    } else if (!m_model.OnChanged(id)) {
        // When OnChanged returns false, Confirm is asked for the reason; if it has none, no
        // message appears.
        if (const CDlgFailure f = m_model.Confirm(IDOK)) fail(f);
    }
    showFields();
}

// Closes only when the fields can be read and the model finds no fault for this code. In the other
// cases the dialog stays open, with the user already told by readFields or fail.
void CDialogForm::confirm(int code) {
    if (!readFields()) return;
    if (const CDlgFailure f = m_model.Confirm(code)) {
        fail(f);
        return;
    }
    done(code);
}

// Makes the rows match the cells; rows beyond them are dropped. The columns were fixed by the
// constructor, so cells further right than those are not shown.
void CDialogForm::showTable(QTableWidget* table, const CDlgTable& t) {
    const int rows = static_cast<int>(t.cells.size());
    table->setRowCount(rows);
    const Qt::Alignment align =
        (t.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    for (int r = 0; r < rows; ++r) {
        const auto& row = t.cells[static_cast<std::size_t>(r)];
        for (int c = 0; c < table->columnCount(); ++c) {
            const std::size_t k = static_cast<std::size_t>(c);
            QTableWidgetItem* item = table->item(r, c);
            // An item is made once, with its alignment and flags, and used again later; after that
            // only text and tick follow the model.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(align);
                Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
                if (k < t.editable.size() && t.editable[k]) flags |= Qt::ItemIsEditable;
                if (c == 0 && t.checks) flags |= Qt::ItemIsUserCheckable;
                item->setFlags(flags);
                table->setItem(r, c, item);
            }
            // A row shorter than the table shows blanks, and in the same way a row without an
            // entry in checked shows no tick.
            const QString text = k < row.size() ? U(row[k]) : QString();
            if (item->text() != text) item->setText(text);
            if (c == 0 && t.checks) {
                const bool on = static_cast<std::size_t>(r) < t.checked.size() &&
                                t.checked[static_cast<std::size_t>(r)];
                item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            }
        }
    }
}

// Stores an edited cell or tick in the model at once, which is why readFields passes tables over.
// The cell's position is the index into cells, so the rows must stand in the model's order.
void CDialogForm::tableEdited(int id, QTableWidgetItem* item) {
    if (m_showing || !item) return;
    CDlgField* f = m_model.Field(id);
    if (!f || !f->table) return;
    CDlgTable& t = *f->table;
    const std::size_t r = static_cast<std::size_t>(item->row());
    const std::size_t c = static_cast<std::size_t>(item->column());
    if (r >= t.cells.size()) return;
    // checked may be shorter than cells. It is filled up with 0 first, since both the tick and the
    // edit below write to it by row.
    if (t.checked.size() < t.cells.size()) t.checked.resize(t.cells.size(), 0);
    if (c == 0 && t.checks) t.checked[r] = item->checkState() == Qt::Checked ? 1 : 0;
    auto& row = t.cells[r];
    if (row.size() <= c) row.resize(c + 1);
    const std::string text = item->text().toStdString();
    // itemChanged comes for a tick as well, so the text is compared to tell whether the cell
    // itself was edited.
    if (c < t.editable.size() && t.editable[c] && text != row[c]) {
        row[c] = text;
        // Editing a cell ticks its row where the table asks for it: an unticked row goes from 0 to
        // 1 in the model, and the box follows with the next showFields.
        if (t.checkEdited) t.checked[r] = 1;
    }
    // Here true from the model means that the whole form is to be shown again.
    if (m_model.OnChanged(id)) showFields();
}

// Moves the window to its saved place the first time it is shown; m_placed keeps a later showing
// from moving it again. Without a saved place the window stays where the platform put it.
void CDialogForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_placed || !m_model.KeepsPosition()) return;
    m_placed = true;
    POINT at;
    if (!LoadDialogPos(&at)) return;
    // Kept on the screen: moved left or up as far as the whole window needs.
    const QRect desk = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    const QSize size = frameGeometry().size();
    int x = std::max(0, static_cast<int>(at.x)), y = std::max(0, static_cast<int>(at.y));
    // On a desk 1920 wide starting at 0, a window of 400 saved at 1800 is moved to 1520. The left
    // edge is applied last, so a window wider than the desk keeps its left side in view; the top
    // works likewise.
    x = std::max(desk.left(), std::min(x, desk.left() + desk.width() - size.width()));
    y = std::max(desk.top(), std::min(y, desk.top() + desk.height() - size.height()));
    move(x, y);
}

// QDialog's own accept and reject end here too, so the position is kept whichever way the dialog
// closes.
void CDialogForm::done(int code) {
    // Must come before QDialog::done, which hides the window and would make isVisible false. pos
    // counts from the window frame as move does, so the window does not creep from one use to the
    // next.
    if (m_model.KeepsPosition() && isVisible()) SaveDialogPos(pos().x(), pos().y());
    QDialog::done(code);
}

// Shows the form modally and returns the code given to done. The values the user entered are in
// the model, which the caller owns.
int RunDialogForm(CDialogModel& model, QWidget* parent) {
    CDialogForm form(model, parent);
    return form.exec();
}
