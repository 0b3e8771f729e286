/*
 * Shows the command bar and passes what the user does there to the bar's logic. Enter in the line
 * calls onEnter, and a click or choice in an option control goes to COpCmdLineBar::OnOptionChanged
 * with the control's id; the logic reads the state back through GetEditText and GetOptionSel. The
 * options are rebuilt as a whole by SetOptions, which keeps two records of them: the tool bar
 * actions for showing, and the widgets by id for enabling and reading.
 */
#include "ui/cmdbarwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

constexpr int kEditChars = 28;
constexpr int kPopupMs = 4000;

}  // namespace

CCmdBarWidget::CCmdBarWidget(QWidget* parent)
    : QToolBar(parent),
      m_caption(new QLabel(this)),
      m_mode(new QLabel(this)),
      m_edit(new QLineEdit(this)) {
    setObjectName(QStringLiteral("commandBar"));
    setWindowTitle(QString::fromUtf8("コマンドライン"));
    m_caption->setObjectName(QStringLiteral("caption"));
    // The width of a long sample caption is reserved, so that shorter prompts do not shift the
    // controls behind it.
    m_caption->setMinimumWidth(m_caption->fontMetrics().horizontalAdvance(
        QString::fromUtf8("ｺﾏﾝﾄﾞﾗｲﾝ : ゾーン1点目を指定して")));
    m_mode->setObjectName(QStringLiteral("mode"));
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setFixedWidth(m_edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kEditChars);
    addWidget(m_caption);
    addSeparator();
    addWidget(m_mode);
    addWidget(m_edit);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (onEnter) onEnter();
    });
    m_edit->installEventFilter(this);
}

void CCmdBarWidget::SetCaption(const std::string& s) { m_caption->setText(Utf8(s)); }
void CCmdBarWidget::SetModeLabel(const std::string& s) { m_mode->setText(Utf8(s)); }
std::string CCmdBarWidget::GetEditText() const { return m_edit->text().toStdString(); }
void CCmdBarWidget::ClearEdit() { m_edit->clear(); }
void CCmdBarWidget::EnableEdit(BOOL on) { m_edit->setEnabled(on); }

void CCmdBarWidget::SetOptions(const std::vector<COptionControl>& controls) {
    // Each action owns the control it shows: deleting the action deletes the control.
    for (QAction* a : m_optionActions) {
        removeAction(a);
        delete a;
    }
    m_optionActions.clear();
    // The widget of an action a tool bar made for it goes with the action.
    m_options.clear();
    // The option widths are percentages of the command line's fixed width.
    const int base = m_edit->width();
    for (const COptionControl& c : controls) {
        QWidget* w = nullptr;
        if (c.items.empty()) {
            auto* b = new QPushButton(Utf8(c.label), this);
            // The id is copied for the handler, since c refers to the caller's list, which need
            // not live as long as the control.
            const int id = c.id;
            connect(b, &QPushButton::clicked, this, [this, id] {
                if (m_bar) m_bar->OnOptionChanged(id);
            });
            w = b;
        } else {
            auto* combo = new QComboBox(this);
            for (const std::string& item : c.items) combo->addItem(Utf8(item));
            combo->setCurrentIndex(c.selection);
            const int id = c.id;
            // activated comes from the user's choice and not from setCurrentIndex, so setting the
            // first selection above tells the bar nothing.
            connect(combo, &QComboBox::activated, this, [this, id](int) {
                if (m_bar) m_bar->OnOptionChanged(id);
            });
            w = combo;
        }
        w->setObjectName(QStringLiteral("option%1").arg(c.id));
        w->setMinimumWidth(std::max(w->sizeHint().width(), base * c.widthPercent / 100));
        m_optionActions.push_back(addWidget(w));
        m_options[c.id] = w;
    }
}

// Gives -1 for an unknown id, for a push button and for a list with nothing chosen.
int CCmdBarWidget::GetOptionSel(int id) const {
    auto it = m_options.find(id);
    if (it == m_options.end()) return -1;
    auto* combo = qobject_cast<QComboBox*>(it->second);
    return combo ? combo->currentIndex() : -1;
}

// Goes through the actions, because a tool bar shows and hides an added widget by its action, not
// by the widget's own visibility.
void CCmdBarWidget::ShowOptions(BOOL on) {
    for (QAction* a : m_optionActions) a->setVisible(on);
}

void CCmdBarWidget::EnableOptions(BOOL on) {
    for (auto& kv : m_options) kv.second->setEnabled(on);
}

void CCmdBarWidget::EnableCoordMode(BOOL on) {
    auto it = m_options.find(kOptCoordMode);
    if (it != m_options.end()) it->second->setEnabled(on);
}

void CCmdBarWidget::FocusEdit() {
    if (m_edit->isEnabled()) m_edit->setFocus(Qt::OtherFocusReason);
}

// The popup is built at the first error and used again afterwards. Starting the timer anew gives a
// later message its full four seconds, even while an earlier one still shows.
BOOL CCmdBarWidget::ShowErrorPopup(const std::string& line1, const std::string& line2) {
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::ToolTip);
        m_popup->setObjectName(QStringLiteral("inputError"));
        m_popup->setFrameShape(QFrame::Box);
        auto* icon = new QLabel(m_popup);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
        auto* texts = new QVBoxLayout;
        for (QLabel*& l : m_popupLines) {
            l = new QLabel(m_popup);
            texts->addWidget(l);
        }
        auto* layout = new QHBoxLayout(m_popup);
        layout->addWidget(icon);
        layout->addLayout(texts);
        m_popupTimer = new QTimer(this);
        m_popupTimer->setSingleShot(true);
        connect(m_popupTimer, &QTimer::timeout, m_popup, &QWidget::hide);
        m_popup->installEventFilter(this);
    }
    m_popupLines[0]->setText(Utf8(line1));
    m_popupLines[1]->setText(Utf8(line2));
    m_popupLines[1]->setVisible(!line2.empty());
    // The size is taken after the texts are set and an empty second line is hidden, so the popup
    // fits this message.
    m_popup->adjustSize();
    m_popup->move(m_edit->mapToGlobal(QPoint(0, m_edit->height())));
    m_popup->show();
    m_popupTimer->start(kPopupMs);
    return TRUE;
}

bool CCmdBarWidget::eventFilter(QObject* watched, QEvent* event) {
    // The running tool keeps the keyboard in the command line. While nothing is typed
    // there, the main window's shortcuts (Ctrl+Z, Del...) reach the drawing, which the
    // line's own editing keys would otherwise swallow; Enter stays the line's. Select all
    // is the line's own while a drawing or editing tool waits for input: there it would
    // take the whole drawing and end the tool the user is typing into.
    if (watched == m_edit && event->type() == QEvent::ShortcutOverride &&
        m_edit->text().isEmpty()) {
        // Accepting a ShortcutOverride gives the key to the line as an ordinary key press;
        // ignoring it leaves the key to the shortcuts. Returning true in both cases keeps
        // QLineEdit from giving its own answer.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter) {
            if (key->matches(QKeySequence::SelectAll) && m_bar && !m_bar->EmptyLinePassesKeys()) {
                event->accept();
                return true;
            }
            event->ignore();
            return true;
        }
    }
    if (watched == m_popup && event->type() == QEvent::MouseButtonPress) {
        // Stopped so that the old timeout has no popup left to hide.
        m_popupTimer->stop();
        m_popup->hide();
        return true;
    }
    return QToolBar::eventFilter(watched, event);
}
