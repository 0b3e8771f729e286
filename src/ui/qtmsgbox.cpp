/*
 * Turns a Win32-style message request into a modal QMessageBox and the click back into an ID code.
 * The request's flags give the icon and, through ButtonsOf and DefaultAnswer, the answers to offer
 * and the preselected one. Each answer is looked up twice, once for Qt's standard button and once
 * for its label, so the two tables must cover the same codes.
 */
#include "ui/qtmsgbox.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::StandardButton ButtonOf(int answer) {
    switch (answer) {
        case IDOK:
            return QMessageBox::Ok;
        case IDCANCEL:
            return QMessageBox::Cancel;
        case IDABORT:
            return QMessageBox::Abort;
        case IDRETRY:
            return QMessageBox::Retry;
        case IDIGNORE:
            return QMessageBox::Ignore;
        case IDYES:
            return QMessageBox::Yes;
        case IDNO:
            return QMessageBox::No;
        default:
            return QMessageBox::NoButton;
    }
}

const char* ButtonText(int answer) {
    switch (answer) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "キャンセル";
        case IDABORT:
            return "中止(&A)";
        case IDRETRY:
            return "再試行(&R)";
        case IDIGNORE:
            return "無視(&I)";
        case IDYES:
            return "はい(&Y)";
        case IDNO:
            return "いいえ(&N)";
        default:
            return "";
    }
}

}  // namespace

int CQtMessageBoxService::Show(const MessageBoxRequest& request) {
    QMessageBox box(m_parent);
    box.setWindowTitle(request.caption.empty() ? QStringLiteral("Varnelquist")
                                               : QString::fromStdString(request.caption));
    box.setText(QString::fromStdString(request.text));
    switch (request.flags & MB_ICONMASK) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    const std::vector<int> answers = ButtonsOf(request.flags);
    const int deflt = DefaultAnswer(request.flags);
    for (int a : answers) {
        QPushButton* b = box.addButton(ButtonOf(a));
        b->setText(QString::fromUtf8(ButtonText(a)));
        if (a == deflt) box.setDefaultButton(b);
    }
    // Names the button that Escape and the closing of the window stand for. A box with OK alone
    // answers OK, one with OK and Cancel answers Cancel.
    if (answers.size() == 1 || std::find(answers.begin(), answers.end(), IDCANCEL) != answers.end())
        box.setEscapeButton(ButtonOf(answers.size() == 1 ? answers[0] : IDCANCEL));
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // The click comes back as a Qt button, so the offered answers are mapped again until one
    // matches. Without a matching click the default answer is returned.
    for (int a : answers)
        if (clicked && box.standardButton(clicked) == ButtonOf(a)) return a;
    return deflt;
}
