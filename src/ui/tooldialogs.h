#pragma once
// The program's dialog service: every dialog the document, the frame's commands and the
// tools ask for, as Qt forms over their Qt-free models.
#include <QWidget>

#include "dialogs/editdlg.h"
#include "tools/services.h"

class CQtToolDialogs : public CModelDialogService {
public:
    explicit CQtToolDialogs(QWidget* parent) : m_parent(parent) {}
    int Run(CDialogModel& model) override;
    int RunLayerSettings(CLayerSettingsModel& model) override;
    void ShowDistanceResult(const CDlgDistanceResult& dlg) override;
    void ShowAngleResult(const CDlgAngleResult& dlg) override;
    std::unique_ptr<CToolWindow> OpenEraserEditor(CDlgEraserEditor& dlg) override;

private:
    QWidget* m_parent;
};
