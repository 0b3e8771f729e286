/*
 * Shows the eraser editor's model in a modeless tool window and hands the user's input back to it.
 * Mouse, scroll, size, text and key events become calls on the model, and Refresh copies the
 * model's state into the widgets, so the widgets decide nothing themselves. The form registers
 * with the model when built and must be detached before the model goes; from then on its handlers
 * find a null model and do nothing. CEraserWindowHold, returned to the opener, ends that link and
 * the window when it is destroyed.
 */
#include "ui/eraserform.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/tooldialogs.h"

namespace {

// The cells start two pixels inside the frame (client point 10 in a frame at 8).
constexpr int kInset = kEraserCellOrigin - CEraserCells::kFrameOffset;

}  // namespace

// ---- the cells ----------------------------------------------------------------------------

CEraserCells::CEraserCells(CDlgEraserEditor* model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("eraserCells"));
    // Moves must arrive with no button down too, so that the model can follow the mouse with its
    // brush frame.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CEraserCells::sizeHint() const {
    const int n = m_model ? m_model->N() : 32;
    const int b = kEraserCellPixels * n;
    // With b pixels of cells from the inset of 2, the cells cover 2 to b + 1; the five extra
    // pixels hold the inset, the gap after the cells and the far frame line at b + 4.
    return QSize(b + 5, b + 5);
}

// Widget points to the client points the model works in, rounded to whole pixels: (2, 2) in the
// widget is (10, 10) for the model, the corner of the first cell.
QPoint CEraserCells::ToClient(const QPointF& p) {
    const QPoint q = p.toPoint();
    return QPoint(q.x() + CEraserCells::kFrameOffset, q.y() + CEraserCells::kFrameOffset);
}

void CEraserCells::paintEvent(QPaintEvent* /*e*/) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // The sunken frame round the cells.
    p.setPen(palette().dark().color());
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(palette().light().color());
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    if (!m_model) return;
    const int n = m_model->N();
    // The whole area is painted white first, so that only the other cells need a fill of their
    // own.
    p.fillRect(kInset, kInset, n * kEraserCellPixels, n * kEraserCellPixels, Qt::white);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (!m_model->CellIsWhite(i, j))
                p.fillRect(kInset + i * kEraserCellPixels, kInset + j * kEraserCellPixels,
                           kEraserCellPixels, kEraserCellPixels, Qt::black);
    RECT rc{};
    if (m_model->GetCursorFrame(&rc)) {
        // The brush under the mouse, in grey over the cells.
        p.setPen(QPen(QColor(126, 126, 126), 1));
        p.setBrush(Qt::NoBrush);
        const int o = CEraserCells::kFrameOffset;
        // drawRect with a one-pixel pen covers one pixel more than the width it is given, hence
        // the -1: left 10 and right 26 give x 2 and width 15, which paints the 16 pixels 2 to 17.
        p.drawRect(rc.left - o, rc.top - o, rc.right - rc.left - 1, rc.bottom - rc.top - 1);
    }
}

void CEraserCells::mousePressEvent(QMouseEvent* e) {
    if (!m_model) return;
    const QPoint c = ToClient(e->position());
    if (e->button() == Qt::LeftButton) m_model->OnButtonDown(true, c.x(), c.y());
    if (e->button() == Qt::RightButton) m_model->OnButtonDown(false, c.x(), c.y());
}

void CEraserCells::mouseMoveEvent(QMouseEvent* e) {
    if (!m_model) return;
    const QPoint c = ToClient(e->position());
    // A move event names no single button, so the buttons held down are read from buttons().
    m_model->OnMouseMove(c.x(), c.y(), (e->buttons() & Qt::LeftButton) != 0,
                         (e->buttons() & Qt::RightButton) != 0);
}

void CEraserCells::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_model) return;
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) m_model->OnButtonUp();
}

void CEraserCells::leaveEvent(QEvent* /*e*/) {
    if (m_model) m_model->OnMouseLeave();
}

// ---- the window ---------------------------------------------------------------------------

CEraserForm::CEraserForm(CDlgEraserEditor* model, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_model(model) {
    setObjectName(QStringLiteral("eraserEditor"));
    setWindowTitle(QString::fromUtf8(CDlgEraserEditor::Title()));
    setModal(false);
    m_cells = new CEraserCells(model, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar->setObjectName(QStringLiteral("hscroll"));
    m_vbar->setObjectName(QStringLiteral("vscroll"));
    m_r32 = new QRadioButton(QStringLiteral("32x32"), this);
    m_r64 = new QRadioButton(QStringLiteral("64x64"), this);
    m_r32->setObjectName(QStringLiteral("size32"));
    m_r64->setObjectName(QStringLiteral("size64"));
    m_pen = new QLineEdit(this);
    m_size = new QLineEdit(this);
    m_pen->setObjectName(QStringLiteral("penWidth"));
    m_size->setObjectName(QStringLiteral("eraserSize"));
    const int editWidth = m_pen->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16;
    m_pen->setFixedWidth(editWidth);
    m_size->setFixedWidth(editWidth);
    auto* penLabel = new QLabel(QString::fromUtf8("ﾍﾟﾝの幅(&W):"), this);
    auto* sizeLabel = new QLabel(QString::fromUtf8("消しｺﾞﾑのｻｲｽﾞ(&S):"), this);
    penLabel->setBuddy(m_pen);
    sizeLabel->setBuddy(m_size);
    auto* end = new QPushButton(QString::fromUtf8("終了"), this);
    end->setObjectName(QStringLiteral("end"));
    // An auto-default button with the focus would take Enter as a click and end the eraser; this
    // way Enter reaches keyPressEvent.
    end->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    grid->addWidget(m_cells, 0, 0);
    grid->addWidget(m_vbar, 0, 1);
    grid->addWidget(m_hbar, 1, 0);
    auto* radios = new QVBoxLayout;
    radios->addWidget(m_r32);
    radios->addWidget(m_r64);
    auto* edits = new QGridLayout;
    edits->addWidget(penLabel, 0, 0);
    edits->addWidget(m_pen, 0, 1);
    edits->addWidget(sizeLabel, 1, 0);
    edits->addWidget(m_size, 1, 1);
    auto* lower = new QHBoxLayout;
    lower->addLayout(radios);
    lower->addStretch(1);
    lower->addLayout(edits);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(end);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(lower);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The window keeps to its size hint, so it grows or shrinks with the cells when Refresh gets
    // kLayout.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_hbar, &QScrollBar::actionTriggered, this,
            [this](int action) { scrolled(kEraserHScroll, action); });
    connect(m_vbar, &QScrollBar::actionTriggered, this,
            [this](int action) { scrolled(kEraserVScroll, action); });
    // clicked and, below, textEdited come from the user's actions and not from setChecked or
    // setText, so Refresh does not echo values back to the model.
    connect(m_r32, &QRadioButton::clicked, this, [this] {
        if (m_model && !m_showing) m_model->SetSizeChoice(0);
    });
    connect(m_r64, &QRadioButton::clicked, this, [this] {
        if (m_model && !m_showing) m_model->SetSizeChoice(1);
    });
    connect(m_pen, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (m_model) m_model->SetEditText(kEraserPenWidth, t.toStdString());
    });
    connect(m_size, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (m_model) m_model->SetEditText(kEraserSize, t.toStdString());
    });
    connect(end, &QPushButton::clicked, this, [this] {
        if (m_model) m_model->OnEnd();
    });
    // Registered only when all widgets exist, since Refresh touches them. The model must not be
    // null here; only detach clears it.
    m_model->SetWindow(this);
    Refresh(kAll);
}

CEraserForm::~CEraserForm() { detach(); }

// Cuts the link on both sides, for the form and its cells. A second call, as from the destructor
// after the hold's, finds no model to tell.
void CEraserForm::detach() {
    if (m_model) m_model->SetWindow(nullptr);
    m_model = nullptr;
    m_cells->detach();
}

// The bits of what choose the parts to update. While m_showing is set, the scroll and size
// handlers ignore signals that the updates might cause.
void CEraserForm::Refresh(int what) {
    if (!m_model) return;
    m_showing = true;
    if (what & kLayout) m_cells->updateGeometry();
    if (what & kScrollBars) {
        const CDlgEraserEditor::ScrollBar& h = m_model->HScroll();
        const CDlgEraserEditor::ScrollBar& v = m_model->VScroll();
        const QSignalBlocker bh(m_hbar), bv(m_vbar);
        // The range goes before the value, because setValue clamps to the current range: position
        // 4 set while the range is still 0 to 0 would end as 0.
        m_hbar->setRange(h.min, h.max);
        // At least 1, as the division can give 0: N 32 with step 64 would leave a page click
        // without effect. The step must not be zero.
        m_hbar->setPageStep(std::max(1, m_model->N() / h.step));
        m_hbar->setValue(h.pos);
        m_vbar->setRange(v.min, v.max);
        m_vbar->setPageStep(std::max(1, m_model->N() / v.step));
        m_vbar->setValue(v.pos);
    }
    if (what & kFields) {
        m_r32->setChecked(m_model->SizeChoice() == 0);
        m_r64->setChecked(m_model->SizeChoice() == 1);
        m_pen->setText(QString::fromStdString(m_model->EditText(kEraserPenWidth)));
        m_size->setText(QString::fromStdString(m_model->EditText(kEraserSize)));
    }
    if (what & kCells) m_cells->update();
    m_showing = false;
}

// Turns a Qt slider action into the model's scroll code; actions without such a code return before
// the model is called.
void CEraserForm::scrolled(int bar, int action) {
    if (!m_model || m_showing) return;
    QScrollBar* sb = bar == kEraserHScroll ? m_hbar : m_vbar;
    int code = -1;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            code = kEraserLineBack;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            code = kEraserLineOn;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = kEraserPageBack;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = kEraserPageOn;
            break;
        case QAbstractSlider::SliderMove:
            code = kEraserThumbTrack;
            break;
        default:
            return;
    }
    m_model->OnScroll(bar, code, sb->sliderPosition());
    // The bar shows where the model put the window, not where the action would have.
    const CDlgEraserEditor::ScrollBar& s =
        bar == kEraserHScroll ? m_model->HScroll() : m_model->VScroll();
    // Qt emits actionTriggered with the slider position already moved but the value not yet set,
    // and takes the position as the value afterwards. Setting it here therefore overrides the
    // action: a step from 4 to 5 that the model leaves at 4 ends at 4.
    sb->setSliderPosition(s.pos);
}

void CEraserForm::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // ActivationChange comes for gaining and losing activation; only the loss, and only while the
    // window is shown, goes to the model.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_model && isVisible())
        m_model->OnDeactivate();
}

void CEraserForm::closeEvent(QCloseEvent* e) {
    // The window's close box acts as 終了: the eraser ends and takes the window with it.
    e->ignore();
    // With the event ignored Qt leaves the window open; it is hidden when the hold is destroyed.
    if (m_model) m_model->OnEnd();
}

void CEraserForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (m_model) m_model->OnEnter();
        return;
    }
    // QDialog would answer Escape by hiding the window while the model still ran, so the key ends
    // the eraser as the 終了 button does.
    if (e->key() == Qt::Key_Escape) {
        if (m_model) m_model->OnEnd();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- the tool's hold ------------------------------------------------------------------------

CEraserWindowHold::~CEraserWindowHold() {
    if (!m_form) return;
    // Detached before hiding, so that the loss of activation no longer reaches the model, nor does
    // anything else before the deferred deletion.
    m_form->detach();
    m_form->hide();
    // Not deleted here: the window may be in one of its own handlers (a message box's loop
    // ran the command that ended the eraser).
    m_form->deleteLater();
}

std::unique_ptr<CToolWindow> CQtToolDialogs::OpenEraserEditor(CDlgEraserEditor& dlg) {
    auto* form = new CEraserForm(&dlg, m_parent);
    // Beside the main window's right edge as far as the screen allows, so that it covers
    // as little of the drawing as it can.
    if (m_parent) {
        const QRect frame = m_parent->frameGeometry();
        // The layout's size is needed before the first show, for the width used below.
        form->adjustSize();
        int x = frame.right() + 8;
        if (const QScreen* screen = m_parent->screen())
            x = std::min(x, screen->availableGeometry().right() - form->frameGeometry().width());
        // Never left of the main window's left edge. With that window's right edge at 1919 on a
        // screen ending at 1919 and a form 340 wide, x is 1927, then 1579.
        form->move(std::max(x, frame.left()), frame.top() + 120);
    }
    form->show();
    // The caller keeps the window open by keeping this object; destroying it detaches and removes
    // the form.
    return std::make_unique<CEraserWindowHold>(form);
}
