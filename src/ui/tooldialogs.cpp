/*
 * Shows measuring results in small modal windows. The distance and the angle go through the same
 * helper, which builds the window, waits until it is closed and gives nothing back. The value text
 * comes from the model and is not formatted here.
 */
#include "ui/tooldialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// A result: one line of caption, value and unit, and OK.
void ShowResult(QWidget* parent, const char* title, const char* caption, const std::string& value,
                const std::string& unit) {
    // The dialog lives on the stack and owns its widgets, so they go with it on return.
    QDialog dlg(parent);
    dlg.setWindowTitle(QString::fromUtf8(title));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8(caption), &dlg));
    auto* edit = new QLineEdit(Utf8(value), &dlg);
    edit->setReadOnly(true);
    edit->setObjectName(QStringLiteral("value"));
    // Wide enough for 14 characters, seven digits before the point and six after it.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000.000000")));
    row->addWidget(edit, 1);
    auto* unitLabel = new QLabel(Utf8(unit), &dlg);
    unitLabel->setObjectName(QStringLiteral("unit"));
    row->addWidget(unitLabel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addLayout(row);
    layout->addWidget(buttons);
    dlg.exec();
}

}  // namespace

void CQtToolDialogs::ShowDistanceResult(const CDlgDistanceResult& d) {
    ShowResult(m_parent, "2点間距離計測結果", "2点間距離 =", d.m_strValue, d.m_strUnit);
}

// The unit is fixed here, while a distance brings its own.
void CQtToolDialogs::ShowAngleResult(const CDlgAngleResult& d) {
    ShowResult(m_parent, "3点角度計測結果", "3点角度 =", d.m_strValue, "DEG");
}
