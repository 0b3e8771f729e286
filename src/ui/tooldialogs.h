#pragma once
// The modal dialogs the tools ask for, as Qt forms over their Qt-free models.
#include <QWidget>

#include "tools/services.h"

class CQtToolDialogs : public CToolDialogs {
public:
    explicit CQtToolDialogs(QWidget* parent) : m_parent(parent) {}
    int ShowDistanceResult(const CDlgDistanceResult& dlg) override;
    int ShowAngleResult(const CDlgAngleResult& dlg) override;
    int ShowFixedRotation(double* degrees) override;
    int ShowMagnification(CDlgMagnification& dlg) override;
    int RunModel(CDialogModel& model) override;
    std::unique_ptr<CToolWindow> OpenEraserEditor(CDlgEraserEditor& dlg) override;

private:
    QWidget* m_parent;
};
