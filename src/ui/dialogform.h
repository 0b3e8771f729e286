#pragma once
// One Qt form for every dialog model: the model's fields in frames by group, in layouts
// that grow with the window and the font, and the buttons 了解, ｷｬﾝｾﾙ and 保存.
#include <QDialog>
#include <QHash>
#include <QString>

#include "dialogs/dlgmodel.h"

class QLabel;
class QWidget;

class CDialogForm : public QDialog {
    Q_OBJECT
public:
    CDialogForm(CDialogModel& model, QWidget* parent = nullptr);
    // The widget that shows a field (for tests), null when there is none.
    QWidget* fieldWidget(int id) const { return m_widgets.value(id); }
    // Puts the user's entries into the model; FALSE after telling the user what is wrong
    // (the field takes the focus).
    bool readFields();
    // Shows the model's values, labels and enabled and shown fields.
    void showFields();
    // Confirms with OK (IDOK) or Save (kDlgSave): reads, checks and closes on success.
    void confirm(int code);

private:
    void changed(int id);
    void edited(int id, const QString& text);
    void fail(const CDlgFailure& f);

    CDialogModel& m_model;
    QHash<int, QWidget*> m_widgets;
    QHash<int, QLabel*> m_labels;
    QHash<int, QLabel*> m_units;
    QHash<int, QString> m_lastText;  // a number field's last accepted text
    bool m_showing = false;
};

// Runs a model's form modally; IDOK, kDlgSave or IDCANCEL.
int RunDialogForm(CDialogModel& model, QWidget* parent);
