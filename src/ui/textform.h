#pragma once
// The markup editors' window: the text with its markup codes shown as small labelled
// boxes (one character each), the markup and symbol buttons, the stack of earlier texts
// and, for dimension values, the tolerance builder.
#include <QDialog>
#include <QTextEdit>
#include <string>

#include "dialogs/textedit.h"

class QLineEdit;
class QListWidget;

// A text edit that shows each F0 markup code as a labelled box. Its text goes in and out
// as UTF-8 with the codes as their private-use characters; positions count a code and a
// line break as one character, as the editor model does.
class CMarkupEdit : public QTextEdit {
    Q_OBJECT
public:
    CMarkupEdit(bool singleLine, QWidget* parent = nullptr);
    void setEditText(const std::string& utf8);
    std::string editText() const;
    void setCaret(int position);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_bSingleLine;
};

class CTextMarkupForm : public QDialog {
    Q_OBJECT
public:
    CTextMarkupForm(CTextMarkupEditor& model, QWidget* parent = nullptr);
    CMarkupEdit* edit() const { return m_edit; }
    QListWidget* stack() const { return m_stack; }
    // A markup or symbol button by its control id (null when the editor has none).
    QWidget* button(UINT id) const;
    void accept() override;

private:
    void insert(UINT id);
    void recall();
    void showStack();
    void takeSelection();

    CTextMarkupEditor& m_model;
    CMarkupEdit* m_edit;
    QListWidget* m_stack;
    QLineEdit* m_nominal = nullptr;
    QLineEdit* m_upper = nullptr;
    QLineEdit* m_lower = nullptr;
};

// Opens the editor on its result text: IDOK (the result holds the edited text) or IDCANCEL.
int RunTextMarkupForm(CTextMarkupEditor& model, QWidget* parent);
