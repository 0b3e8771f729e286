#pragma once
// CDlgNewDocument: resolution, paper and orientation of a new empty drawing. The sides of
// a custom paper are entered in millimetres as the page lies; margins come from the
// caller and are checked against the paper before the dialog closes.
#include <QDialog>

#include "document/document.h"

class QButtonGroup;
class QDoubleSpinBox;
class QSpinBox;

class CDlgNewDocument : public QDialog {
    Q_OBJECT
public:
    explicit CDlgNewDocument(const CNewDocumentValues& values, QWidget* parent = nullptr);
    CNewDocumentValues values() const;

    // Shows the dialog as the document's new-drawing path asks for it.
    static BOOL Run(CNewDocumentValues& values, QWidget* parent);
    // Closes only when the margins leave paper (else the message and the dialog stays).
    void accept() override;

private:
    void enableCustom();

    CNewDocumentValues m_values;
    QDoubleSpinBox* m_dpi = nullptr;
    QButtonGroup* m_paper = nullptr;
    QButtonGroup* m_orientation = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
};
