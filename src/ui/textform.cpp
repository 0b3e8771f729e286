/*
 * Edits a text with markup codes in a Qt form while a Qt-free model owns the editing rules. The
 * edit widget holds each code as one object character, so that its positions agree with the
 * model's. A button press copies text and selection into the model, lets the model change them and
 * loads the result back into the widget. RunTextMarkupForm prepares the model first, then builds
 * and runs the form; only accepting it passes the final text to the model's OnOK.
 */
#include "ui/textform.h"

#include <QAbstractTextDocumentLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QVBoxLayout>
#include <map>

#include "elements/text.h"
#include "platform/cp932.h"

namespace {

QString U(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The object type picks the drawing handler, and the property carries the code's character within
// the format. Both lie in the ranges Qt leaves to applications.
constexpr int kMarkupObject = QTextFormat::UserObject + 17;
constexpr int kMarkupChar = QTextFormat::UserProperty + 1;

// The private-use character of each F0 xx code the editors know, with the label it shows.
struct CodeGlyph {
    QChar ch;
    QString label;
};
// Built on first use and kept. A code starts with its hex label, such as F0C1 for 0xC1, and takes
// a button's label when that button's second byte matches. Codes that do not convert to exactly
// one UTF-16 unit are left out, since the map is keyed by a single unit.
const std::map<ushort, CodeGlyph>& CodeGlyphs() {
    static const std::map<ushort, CodeGlyph> glyphs = [] {
        std::map<ushort, CodeGlyph> m;
        for (int b = 0xC1; b <= 0xCD; ++b) {
            const char code[3] = {'\xF0', static_cast<char>(b), 0};
            const QString s = U(vq::ToUtf8(code));
            if (s.size() != 1) continue;
            QString label = QString::asprintf("F0%02X", b);
            for (const CTextCodeButton& btn : TextMarkupButtons())
                if (static_cast<unsigned char>(btn.code[1]) == b) label = U(btn.label);
            m[s[0].unicode()] = CodeGlyph{s[0], label};
        }
        return m;
    }();
    return glyphs;
}

// Draws a markup code as its label in a small frame.
class CMarkupObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
        const QFontMetrics fm(smallFont(format));
        // The extra 6 and 2 pixels leave room for the frame that drawObject puts around the label.
        return QSizeF(fm.horizontalAdvance(label(format)) + 6, fm.height() + 2);
    }
    void drawObject(QPainter* p, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override {
        // The painter belongs to the text layout, so its pen and font are put back afterwards.
        p->save();
        p->setPen(QColor(0, 0, 160));
        // The half-pixel inset keeps the frame's line inside the rectangle reserved for the
        // object.
        p->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        p->setFont(smallFont(format));
        p->drawText(rect, Qt::AlignCenter, label(format));
        p->restore();
    }

private:
    static QFont smallFont(const QTextFormat& format) {
        QFont f = format.toCharFormat().font();
        // Three quarters of the text size, but at least 6 points: 12 becomes 9, while 7 would give
        // 5.25 and becomes 6. A font sized in pixels reports -1 and gets 6 too.
        f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.75));
        return f;
    }
    static QString label(const QTextFormat& format) {
        const ushort c = static_cast<ushort>(format.property(kMarkupChar).toUInt());
        const auto& g = CodeGlyphs();
        const auto it = g.find(c);
        return it == g.end() ? QStringLiteral("?") : it->second.label;
    }
};

}  // namespace

// ---- the edit -------------------------------------------------------------------------------------

CMarkupEdit::CMarkupEdit(bool singleLine, QWidget* parent)
    : QTextEdit(parent), m_bSingleLine(singleLine) {
    // Pasted text arrives without formats, so it cannot bring in foreign ones.
    setAcceptRichText(false);
    auto* handler = new CMarkupObject(this);
    // The handler has to be registered before setEditText inserts objects, or the layout would not
    // know how to size and draw them. As a child of the edit it lives as long as the edit.
    document()->documentLayout()->registerHandler(kMarkupObject, handler);
    if (singleLine) {
        setLineWrapMode(QTextEdit::NoWrap);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedHeight(fontMetrics().height() + 14);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setMinimumHeight(fontMetrics().lineSpacing() * 5 + 10);
    }
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 36);
}

// Collects ordinary characters in a run and flushes it before each code, so the order is kept. A,
// a code and B become three insertions and take up three positions.
void CMarkupEdit::setEditText(const std::string& utf8) {
    const QString text = U(utf8);
    clear();
    QTextCursor c(document());
    QTextCharFormat plain;
    const auto& glyphs = CodeGlyphs();
    QString run;
    for (const QChar ch : text) {
        const auto it = glyphs.find(ch.unicode());
        if (it == glyphs.end()) {
            run += ch;
            continue;
        }
        // The plain format is given explicitly, so text after a code does not inherit the object's
        // format.
        c.insertText(run, plain);
        run.clear();
        QTextCharFormat object;
        object.setObjectType(kMarkupObject);
        object.setProperty(kMarkupChar, static_cast<uint>(ch.unicode()));
        c.insertText(QString(QChar::ObjectReplacementCharacter), object);
    }
    c.insertText(run, plain);
}

// The reverse of setEditText: blocks are joined with a line feed, and objects turn back into the
// characters stored in their formats. An empty block adds just its line feed.
std::string CMarkupEdit::editText() const {
    QString out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b != document()->begin()) out += QLatin1Char('\n');
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            const QTextCharFormat fmt = f.charFormat();
            if (fmt.objectType() == kMarkupObject) {
                const QChar ch(static_cast<ushort>(fmt.property(kMarkupChar).toUInt()));
                // Neighbouring codes with equal formats can share one fragment, so the character
                // is repeated for the fragment's length.
                out += QString(f.length(), ch);
            } else {
                out += f.text();
            }
        }
    }
    return out.toStdString();
}

void CMarkupEdit::setCaret(int position) {
    QTextCursor c(document());
    // characterCount() includes the final paragraph mark, so the last caret position is one less.
    // For AB it is 3 and the caret may go to 2; an empty text allows 0.
    c.setPosition(std::max(0, std::min(position, document()->characterCount() - 1)));
    setTextCursor(c);
}

void CMarkupEdit::keyPressEvent(QKeyEvent* e) {
    // A dimension value is one line: Return belongs to the dialog.
    if (m_bSingleLine && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // An ignored key goes on to the parent, where QDialog presses the default button, OK.
        e->ignore();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

// ---- the dialog --------------------------------------------------------------------------------

CTextMarkupForm::CTextMarkupForm(CTextMarkupEditor& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    // The form keeps a reference to the model, so the model must outlive it.
    setWindowTitle(U(model.Title()));
    const bool dim = model.TemplateId() == kDimValueEditTemplate;
    auto* top = new QVBoxLayout(this);
    auto* editLabel = new QLabel(U(dim ? "寸法値(&V)：" : "文字(&X)："), this);
    m_edit = new CMarkupEdit(dim, this);
    m_edit->setObjectName(QStringLiteral("markupEdit"));
    editLabel->setBuddy(m_edit);
    top->addWidget(editLabel);
    top->addWidget(m_edit);

    auto addButtons = [&](const std::vector<CTextCodeButton>& list, const char* title) {
        auto* box = new QGroupBox(U(title), this);
        auto* grid = new QGridLayout(box);
        int n = 0;
        for (const CTextCodeButton& b : list) {
            if (!model.HasButton(b.id)) continue;
            auto* button = new QPushButton(U(b.label), box);
            button->setObjectName(QString::number(b.id));
            // Keeps Return for the OK button.
            button->setAutoDefault(false);
            // A click leaves the keyboard focus in the edit.
            button->setFocusPolicy(Qt::NoFocus);
            // The id is copied into the lambda, because the loop's reference is gone when the
            // click comes.
            connect(button, &QPushButton::clicked, this, [this, id = b.id] { insert(id); });
            // n counts the buttons actually made, so skipped ones leave no gaps; the eighth, n =
            // 7, goes to row 1, column 1.
            grid->addWidget(button, n / 6, n % 6);
            ++n;
        }
        top->addWidget(box);
    };
    addButtons(TextMarkupButtons(), "書式");
    addButtons(TextSymbolButtons(), "記号");

    if (dim) {
        auto* box = new QGroupBox(U("公差文字"), this);
        auto* grid = new QGridLayout(box);
        m_nominal = new QLineEdit(box);
        m_upper = new QLineEdit(box);
        m_lower = new QLineEdit(box);
        grid->addWidget(new QLabel(U("寸法数値(&C)："), box), 0, 0);
        grid->addWidget(m_nominal, 0, 1);
        grid->addWidget(new QLabel(U("上限(&J)："), box), 1, 0);
        grid->addWidget(m_upper, 1, 1);
        grid->addWidget(new QLabel(U("下限(&G)："), box), 2, 0);
        grid->addWidget(m_lower, 2, 1);
        auto* build = new QPushButton(U("公差文字入力"), box);
        build->setObjectName(QString::number(kMarkupTolerance));
        build->setAutoDefault(false);
        grid->addWidget(build, 0, 2, 3, 1);
        connect(build, &QPushButton::clicked, this, [this] {
            // The model must have the current text and selection before it builds the tolerance
            // text into them.
            takeSelection();
            // The cast relies on the template id tested above: this button exists just for the
            // dimension value editor.
            auto& d = static_cast<CDlgDimValueEdit&>(m_model);
            d.m_strNominal = vq::FromUtf8(m_nominal->text().toStdString());
            d.m_strUpper = vq::FromUtf8(m_upper->text().toStdString());
            d.m_strLower = vq::FromUtf8(m_lower->text().toStdString());
            d.BuildTolerance();
            m_edit->setEditText(EditTextToUtf8(m_model.m_strEdit));
            m_edit->setCaret(m_model.m_nCaret);
            m_edit->setFocus();
        });
        top->addWidget(box);
    }

    auto* stackLabel = new QLabel(U(dim ? "スタック(&E)：" : "ｽﾀｯｸ(&Y)："), this);
    m_stack = new QListWidget(this);
    stackLabel->setBuddy(m_stack);
    m_stack->setMinimumHeight(fontMetrics().lineSpacing() * 4);
    connect(m_stack, &QListWidget::itemDoubleClicked, this, [this] { recall(); });
    top->addWidget(stackLabel);
    top->addWidget(m_stack);

    auto* row = new QHBoxLayout;
    auto* clearStack = new QPushButton(U("ｽﾀｯｸをｸﾘｱ"), this);
    clearStack->setAutoDefault(false);
    connect(clearStack, &QPushButton::clicked, this, [this] {
        m_model.ClearStack();
        showStack();
        m_edit->setFocus();
    });
    auto* ok = new QPushButton(U("ＯＫ"), this);
    auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
    ok->setDefault(true);
    // accept is virtual, so this reaches the form's own version, which stores the text.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(clearStack);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    top->addLayout(row);

    m_edit->setEditText(EditTextToUtf8(m_model.m_strEdit));
    m_edit->setCaret(m_model.SelectionStart());
    showStack();
    m_edit->setFocus();
}

// Looks the button up by its object name, the decimal id set in the constructor; the search also
// goes into the group boxes.
QWidget* CTextMarkupForm::button(UINT id) const {
    return findChild<QPushButton*>(QString::number(id));
}

// Brings the model up to date with the widget. Positions need no conversion, as a code counts as
// one character on both sides; the start is never behind the end, whichever way the user dragged.
void CTextMarkupForm::takeSelection() {
    const QTextCursor c = m_edit->textCursor();
    m_model.m_strEdit = EditTextFromUtf8(m_edit->editText());
    m_model.SetSelection(c.selectionStart(), c.selectionEnd());
}

// The text is pushed to the model, changed there and pulled back. Without the first step, typing
// since the last button press would be lost.
void CTextMarkupForm::insert(UINT id) {
    takeSelection();
    m_model.Insert(id);
    m_edit->setEditText(EditTextToUtf8(m_model.m_strEdit));
    m_edit->setCaret(m_model.m_nCaret);
    m_edit->setFocus();
}

void CTextMarkupForm::recall() {
    // The row is the index into the model's stack, and is -1 when no entry is current. If the
    // model refuses, the edit keeps its text.
    if (!m_model.Recall(m_stack->currentRow())) return;
    m_edit->setEditText(EditTextToUtf8(m_model.m_strEdit));
    m_edit->setCaret(EditTextLength(m_model.m_strEdit));
    m_edit->setFocus();
}

// Rows must stay in the order of m_stack, since recall passes the row number on. Line breaks
// become spaces for display alone; the model keeps the real text.
void CTextMarkupForm::showStack() {
    m_stack->clear();
    for (const CString& item : m_model.m_stack) {
        QString shown = U(vq::ToUtf8(TextFromInternal(item).str()));
        shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        m_stack->addItem(shown);
    }
}

void CTextMarkupForm::accept() {
    // Enter in the stack list recalls the entry instead of closing.
    if (m_stack->hasFocus() && m_stack->currentItem()) {
        recall();
        return;
    }
    // The text must be in the model before OnOK works on it, and the window closes last.
    m_model.m_strEdit = EditTextFromUtf8(m_edit->editText());
    m_model.OnOK();
    QDialog::accept();
}

int RunTextMarkupForm(CTextMarkupEditor& model, QWidget* parent) {
    // Runs before the form is built, because the constructor reads the title, text, selection and
    // stack from the model.
    model.OnInitDialog();
    CTextMarkupForm form(model, parent);
    return form.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

#include "textform.moc"
