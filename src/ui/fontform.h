#pragma once
// The font dialog: face, style and size lists with a sample. While texts take the fixed
// height the size label and list are not there and the dialog closes the gap.
#include <QDialog>

#include "dialogs/fontdlg.h"

class QLabel;
class QListWidget;
class QLineEdit;

class CFontForm : public QDialog {
    Q_OBJECT
public:
    CFontForm(CDlgFont& model, QWidget* parent = nullptr);
    QListWidget* faceList() const { return m_faces; }
    QListWidget* styleList() const { return m_styles; }
    QListWidget* sizeList() const { return m_sizes; }
    QLabel* sizeLabel() const { return m_sizeLabel; }
    QLabel* sample() const { return m_sample; }
    void accept() override;

private:
    void updateSample();

    CDlgFont& m_model;
    QListWidget* m_faces;
    QListWidget* m_styles;
    QListWidget* m_sizes;
    QLabel* m_sizeLabel;
    QLabel* m_sample;
};

// Runs the font dialog on a record; TRUE when the user took a font (the record changed).
bool RunFontForm(LOGFONT* font, QWidget* parent);
