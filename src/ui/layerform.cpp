/*
 * Lets the user pick a layer from picture tiles, tick layers on or off, scroll the list and edit
 * the current layer's name and colour. Row, tick, scroll, colour and show/hide handlers change the
 * model and then call refresh(), which copies the model's state back into the widgets. The typed
 * name takes its own path through nameLeft(), which runs when the field is left, on Enter, before
 * a row click and before accepting. While painting, the tiles ask the form for thumbnail(), which
 * draws a layer on the first request and keeps the picture as long as the form lives.
 */
#include "ui/layerform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "dialogs/settingsdlg.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/drawtables.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtdc.h"
#include "platform/strings.h"

namespace {

// A COLORREF holds red in its lowest byte, then green, then blue, the reverse of the usual RGB hex
// order. For example 0x00FF8000 gives red 0, green 128, blue 255.
QColor ToQ(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// ---- rows ---------------------------------------------------------------------------------------

CLayerRowButton::CLayerRowButton(CLayerSettingsForm* form, int row)
    : QWidget(form), m_form(form), m_row(row) {
    setObjectName(QStringLiteral("layerRow%1").arg(row));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(96, 72);
}

QSize CLayerRowButton::sizeHint() const { return QSize(128, 96); }

// Reacts to the press itself, with whichever mouse button, and reports the tile's position on the
// page. The model turns that position into a layer.
void CLayerRowButton::mousePressEvent(QMouseEvent*) { emit clicked(m_row); }

void CLayerRowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const QPalette& pal = palette();
    p.fillRect(r, pal.button());
    // The model counts the current layer from 1 while tiles hold layers from 0, so with m_nCurrent
    // at 3 the tile holding layer 2 is drawn pressed. The first test keeps an empty tile, at -1,
    // from matching when m_nCurrent is 0.
    const bool current = m_nLayer >= 0 && m_nLayer == m_form->model().m_nCurrent - 1;
    // Pressed for the current layer, raised for the others.
    const QColor frame = pal.color(QPalette::Shadow), shadow = pal.color(QPalette::Dark),
                 light = pal.color(QPalette::Light);
    // QRect::right() and bottom() give the last pixel inside the widget, so a tile 128 wide has R
    // = 127 and lines drawn at R and B stay visible.
    const int R = r.right(), B = r.bottom();
    if (current) {
        p.setPen(frame);
        p.drawLine(0, 0, R, 0);
        p.drawLine(0, 0, 0, B);
        p.setPen(shadow);
        p.drawLine(1, 1, R - 1, 1);
        p.drawLine(1, 1, 1, B - 1);
        p.setPen(light);
        p.drawLine(0, B, R, B);
        p.drawLine(0, B - 1, R, B - 1);
        p.drawLine(R, 0, R, B);
        p.drawLine(R - 1, 0, R - 1, B);
    } else {
        p.setPen(light);
        p.drawLine(0, 0, R, 0);
        p.drawLine(0, 0, 0, B);
        p.setPen(shadow);
        p.drawLine(1, B - 1, R - 1, B - 1);
        p.drawLine(R - 1, 1, R - 1, B - 1);
        p.setPen(frame);
        p.drawLine(0, B, R, B);
        p.drawLine(R, 0, R, B);
    }
    if (m_nLayer < 0) return;
    // The margin of 5 pixels keeps the picture clear of the two-pixel frame: a 128 x 96 tile
    // leaves 118 x 86 for it.
    const QRect inner = r.adjusted(5, 5, -5, -5);
    p.fillRect(inner, ToQ(AppSettings().m_ColorTable.m_Background));
    const QImage& thumb = m_form->thumbnail(m_nLayer, inner.size());
    p.drawImage(inner.topLeft(), thumb);
}

// ---- the dialog ---------------------------------------------------------------------------------

CLayerSettingsForm::CLayerSettingsForm(CLayerSettingsModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setWindowTitle(U("ﾚｲﾔ設定"));
    auto* tiles = new QGridLayout;
    for (int n = 0; n < CLayerSettingsModel::kPage; ++n) {
        m_rows[n] = new CLayerRowButton(this, n);
        m_checks[n] = new QCheckBox(this);
        m_checks[n]->setObjectName(QStringLiteral("layerCheck%1").arg(n));
        auto* tile = new QVBoxLayout;
        tile->addWidget(m_rows[n], 1);
        tile->addWidget(m_checks[n]);
        // Tiles fill rows of four from the left, so n = 5 lands in row 1, column 1.
        tiles->addLayout(tile, n / 4, n % 4);
        connect(m_rows[n], &CLayerRowButton::clicked, this, [this](int row) {
            // The typed name must reach the model before ClickRow, which can make another layer
            // current. In the other order the text would be compared with, and given to, the wrong
            // layer.
            nameLeft();
            m_model.ClickRow(row);
            refresh();
        });
        // clicked comes from the user only, not from setChecked(), so refresh() can set the ticks
        // without coming back here. The new state is put in the row's entry before ClickCheck is
        // told which row changed.
        connect(m_checks[n], &QCheckBox::clicked, this, [this, n](bool on) {
            m_model.m_nRowCheck[n] = on ? 1 : 0;
            m_model.ClickCheck(n);
            refresh();
        });
    }
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("layerScroll"));
    m_scroll->setRange(0, std::max(m_model.m_nMaxTop, 0));
    // One step moves by four layers, a full row of tiles, and a page step by the whole set of
    // tiles.
    m_scroll->setSingleStep(4);
    m_scroll->setPageStep(CLayerSettingsModel::kPage);
    m_scroll->setEnabled(m_model.m_nMaxTop > 0);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        // refresh() sets the scroll bar's value, which emits this signal again. The flag stops
        // that echo from scrolling the model and starting a nested refresh.
        if (m_refreshing) return;
        m_model.VScroll(kScrollThumbPosition, v);
        refresh();
    });
    auto* list = new QHBoxLayout;
    list->addLayout(tiles, 1);
    list->addWidget(m_scroll);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("layerName"));
    m_name->installEventFilter(this);
    m_color = new QComboBox(this);
    m_color->setObjectName(QStringLiteral("layerColor"));
    const int h = fontMetrics().height() - 2;
    const std::vector<std::string> names = ColorItemNames();
    const std::vector<COLORREF> swatches = ColorItemSwatches(AppSettings().m_ColorTable);
    // Names and swatches are read by the same index, so swatches needs at least as many entries as
    // names. The entry's position is also the colour number exchanged with the model, so the order
    // must not change here alone.
    for (std::size_t i = 0; i < names.size(); ++i) {
        QPixmap pm(h * 2, h);
        pm.fill(ToQ(swatches[i]));
        QPainter pp(&pm);
        pp.setPen(Qt::black);
        // QPainter draws the right and bottom edge of a rectangle at x + width and y + height, so
        // one is taken off each to keep the border inside the pixmap.
        pp.drawRect(0, 0, pm.width() - 1, pm.height() - 1);
        m_color->addItem(QIcon(pm), QString::fromStdString(names[i]));
    }
    m_color->setIconSize(QSize(h * 2, h));
    // activated is sent for a user's choice only, so setCurrentIndex() in refresh() does not
    // change the model.
    connect(m_color, &QComboBox::activated, this, [this](int i) {
        m_model.ColorChanged(i);
        refresh();
    });
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* nameLabel = new QLabel(U("ﾚｲﾔ名(&E)："), this);
    nameLabel->setBuddy(m_name);
    auto* colorLabel = new QLabel(U("ﾚｲﾔ色(&L):"), this);
    colorLabel->setBuddy(m_color);
    form->addRow(nameLabel, m_name);
    form->addRow(colorLabel, m_color);
    connect(m_name, &QLineEdit::editingFinished, this, [this] { nameLeft(); });

    auto* showAll = new QPushButton(U("全表示(&D)"), this);
    auto* hideAll = new QPushButton(U("全非表示(&B)"), this);
    // Push buttons in a dialog become default buttons when they get the focus. Turning that off
    // here leaves Enter to the button marked as default below.
    showAll->setAutoDefault(false);
    hideAll->setAutoDefault(false);
    connect(showAll, &QPushButton::clicked, this, [this] {
        m_model.ShowAll(true);
        refresh();
    });
    connect(hideAll, &QPushButton::clicked, this, [this] {
        m_model.ShowAll(false);
        refresh();
    });
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(U("了解(&O)"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    m_cancel = buttons->addButton(U("ｷｬﾝｾﾙ(&C)"), QDialogButtonBox::RejectRole);
    m_cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLayerSettingsForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* side = new QHBoxLayout;
    side->addWidget(showAll);
    side->addWidget(hideAll);
    side->addStretch(1);
    side->addWidget(buttons);

    auto* top = new QVBoxLayout(this);
    top->addLayout(list, 1);
    top->addLayout(form);
    top->addLayout(side);
    // Fills the widgets for the first time, so it has to come after all those refresh() touches
    // have been made.
    refresh();
}

// Returns a reference into the hash, so use it before another call, which may insert a picture and
// move the entries. The picture is looked up by the layer number, counted from 0.
const QImage& CLayerSettingsForm::thumbnail(int layer, QSize size) {
    auto it = m_thumbs.find(layer);
    if (it != m_thumbs.end()) return *it;
    QImage image(size, QImage::Format_RGB32);
    image.fill(ToQ(AppSettings().m_ColorTable.m_Background));
    CQvelDoc& doc = m_model.Document();
    // Guidelines stay out of the pictures.
    int* guides = doc.GetShowGuideFlag();
    const int saved = guides ? *guides : 0;
    if (guides) *guides = 0;
    {
        // The inner block ends the device context, and with it the painting on the image, before
        // the image goes into the cache.
        CQtDC dc(&image);
        RECT rc{0, 0, size.width(), size.height()};
        doc.DrawPreview(&dc, &rc, layer);
    }
    if (guides) *guides = saved;
    return *m_thumbs.insert(layer, image);
}

void CLayerSettingsForm::refresh() {
    // Set for the whole update, because the scroll bar's handler checks it to tell the form's own
    // changes from the user's.
    m_refreshing = true;
    for (int n = 0; n < CLayerSettingsModel::kPage; ++n) {
        const int layer = m_model.m_nRowLayer[n];
        m_rows[n]->m_nLayer = layer;
        // An empty row keeps its place so the tiles do not move.
        QSizePolicy keep = m_rows[n]->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        m_rows[n]->setSizePolicy(keep);
        QSizePolicy keepCheck = m_checks[n]->sizePolicy();
        keepCheck.setRetainSizeWhenHidden(true);
        m_checks[n]->setSizePolicy(keepCheck);
        m_rows[n]->setVisible(layer >= 0);
        m_checks[n]->setVisible(layer >= 0);
        if (layer >= 0) {
            // Layers are shown counted from 1: layer 0 gets the text 表示(1).
            m_checks[n]->setText(U("表示(%1)").arg(layer + 1));
            m_checks[n]->setChecked(m_model.m_nRowCheck[n] != 0);
            m_rows[n]->update();
        }
    }
    m_scroll->setValue(m_model.m_nTop);
    if (!m_name->hasFocus() || m_name->text().isEmpty())
        m_name->setText(QString::fromUtf8(vq::ToUtf8(m_model.m_strName.str()).c_str()));
    m_color->setCurrentIndex(m_model.m_nColor);
    m_refreshing = false;
}

// Passes the typed name to the model if it differs from the stored one. When NameEdited refuses
// it, the field goes back to the model's name and takes the focus again. An unchanged name returns
// early, so repeated calls for one edit do no harm.
void CLayerSettingsForm::nameLeft() {
    // Leaving for Cancel drops the typed name with the rest.
    if (m_cancel->hasFocus() || m_cancel->isDown()) return;
    const CString typed = vq::FromUtf8(m_name->text().toStdString());
    if (typed == m_model.m_strName) return;
    if (!m_model.NameEdited(typed)) {
        m_name->setText(QString::fromUtf8(vq::ToUtf8(m_model.m_strName.str()).c_str()));
        m_name->setFocus();
    }
}

// Catches Enter before the line edit sees it. A name that is too long gets its message and stays
// in the field for correction; another one goes through nameLeft().
bool CLayerSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_name && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in the name field never closes the dialog.
            if (CheckLayerName(vq::FromUtf8(m_name->text().toStdString())) ==
                kMsgLayerNameTooLong) {
                MessageBoxId(kMsgLayerNameTooLong, MB_ICONWARNING);
                m_name->setFocus();
            } else {
                nameLeft();
            }
            // Returning true ends the key's journey here. Passed on, it would reach the dialog and
            // press the default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CLayerSettingsForm::accept() {
    // The default button can be triggered while the name field still holds unsent text, so that
    // text is handed over before the dialog closes.
    nameLeft();
    QDialog::accept();
}

// The form edits the caller's model directly, so changes are already in it for either result. The
// return value only tells the caller which way the dialog was closed.
int RunLayerSettingsForm(CLayerSettingsModel& model, QWidget* parent) {
    CLayerSettingsForm form(model, parent);
    return form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
