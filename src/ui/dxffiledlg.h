#pragma once
// The DXF add tool's file chooser: the open dialog with the rotation, the scale and the
// text-width switch below its own controls.
#include <QFileDialog>
#include <optional>

#include "dialogs/dxfadddlg.h"

class QCheckBox;
class QLineEdit;

class CDxfFileDialog : public QFileDialog {
public:
    CDxfFileDialog(CDlgSelectDxf& model, QWidget* parent);
    // Takes the values first: out of range, the file is refused and the dialog stays.
    void accept() override;

private:
    CDlgSelectDxf& m_model;
    QLineEdit* m_rotation;
    QLineEdit* m_scale;
    QCheckBox* m_textWidth;
};

// The file and values chosen; none when cancelled.
std::optional<tagVqDxf> RunDxfFileDialog(QWidget* parent);
