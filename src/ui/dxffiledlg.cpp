/*
 * Adds a row for rotation, scale and text-width fitting to Qt's own file dialog, filled from the
 * model when the dialog is built. On accept the entries go back into the model, which checks them
 * before Qt looks at the chosen file. RunDxfFileDialog runs the dialog once and joins the chosen
 * path with the checked values into one record.
 */
#include "ui/dxffiledlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "platform/msgbox.h"
#include "ui/filepreview.h"

namespace {

// At most 12 significant digits and no trailing zeros: 1.0 shows as 1, 0.25 as 0.25.
QString Number(double v) { return QString::number(v, 'g', 12); }

}  // namespace

CDxfFileDialog::CDxfFileDialog(CDlgSelectDxf& model, QWidget* parent)
    : QFileDialog(parent, QString::fromUtf8("DXF/DWGファイル追加"), DialogFolder(QString())),
      m_model(model) {
    // The extra row needs the widget layout of Qt's own dialog; a system dialog has none to
    // extend.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setNameFilters({QString::fromUtf8("DXF/DWG ﾌｧｲﾙ (*.dxf *.DXF *.dwg *.DWG)"),
                    QString::fromUtf8("すべてのﾌｧｲﾙ (*)")});
    setJapaneseLabels(this, QString::fromUtf8("開く(&O)"));

    auto* row = new QWidget(this);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    auto edit = [&](const char* label, double value, const char* unit) {
        auto* l = new QLabel(QString::fromUtf8(label), row);
        auto* e = new QLineEdit(Number(value), row);
        e->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
        l->setBuddy(e);
        lay->addWidget(l);
        lay->addWidget(e);
        if (unit) lay->addWidget(new QLabel(QString::fromUtf8(unit), row));
        return e;
    };
    m_rotation = edit("回転角", m_model.m_dRotation, "°");
    m_rotation->setObjectName(QStringLiteral("field%1").arg(kFieldDxfRotation));
    lay->addSpacing(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 2);
    m_scale = edit("倍率", m_model.m_dScale, nullptr);
    m_scale->setObjectName(QStringLiteral("field%1").arg(kFieldDxfScale));
    lay->addSpacing(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 2);
    m_textWidth = new QCheckBox(QString::fromUtf8("文字幅調整"), row);
    m_textWidth->setChecked(m_model.m_bAdjustTextWidth != 0);
    lay->addWidget(m_textWidth);
    lay->addStretch(1);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
    giveRoomToTexts(this);
}

void CDxfFileDialog::accept() {
    bool okRotation = false, okScale = false;
    const double rotation = m_rotation->text().trimmed().toDouble(&okRotation);
    const double scale = m_scale->text().trimmed().toDouble(&okScale);
    // Text that is no number fails as a value out of range does.
    m_model.m_dRotation = okRotation ? rotation : kDxfRotationMax * 2;
    m_model.m_dScale = okScale ? scale : -1.0;
    m_model.m_bAdjustTextWidth = m_textWidth->isChecked() ? 1 : 0;
    if (const CDlgFailure f = m_model.Confirm(IDOK)) {
        MessageBoxUtf8(f.text, f.icon);
        QLineEdit* field = f.field == kFieldDxfRotation ? m_rotation : m_scale;
        field->setFocus();
        field->selectAll();
        return;
    }
    // Qt may still keep the dialog open here, for instance when the name is a folder; the model
    // then already holds the new values.
    QFileDialog::accept();
}

std::optional<tagVqDxf> RunDxfFileDialog(QWidget* parent) {
    CDlgSelectDxf model;
    CDxfFileDialog dlg(model, parent);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    RememberChosen(dlg.selectedFiles());
    // The path goes on in the local 8-bit encoding, not in UTF-8 like the labels.
    return model.Record(CString(dlg.selectedFiles().first().toLocal8Bit().constData()));
}
