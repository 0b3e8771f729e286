#pragma once
// The page set-up dialog: paper, orientation and margins, shown in millimetres or, with
// the inch display unit, in inches. It takes and gives the values in its own units
// (hundredths of a millimetre or thousandths of an inch); the caller converts.
#include <QDialog>

#include "document/appcore.h"

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

class CDlgPageNew : public QDialog {
    Q_OBJECT
public:
    // The results of exec: Ok, Save (the values also become the defaults) or Rejected.
    enum Result { Ok = QDialog::Accepted, Save = 3019 };

    explicit CDlgPageNew(const CPageSetupValues& values, QWidget* parent = nullptr);
    CPageSetupValues values() const;

private:
    void onPaperChosen(int index);
    void syncPaper();
    double toShown(int units) const;
    int fromShown(double shown) const;

    CPageSetupValues m_values;
    QComboBox* m_paper = nullptr;
    QDoubleSpinBox* m_width = nullptr;
    QDoubleSpinBox* m_height = nullptr;
    QRadioButton* m_portrait = nullptr;
    QRadioButton* m_landscape = nullptr;
    QDoubleSpinBox* m_margins[4] = {};
};
