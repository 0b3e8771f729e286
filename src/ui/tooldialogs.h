#pragma once
// The program's dialog service: every dialog the document, the frame's commands and the
// tools ask for, as Qt forms over their Qt-free models.
#include <QWidget>

#include "dialogs/editdlg.h"
#include "dialogs/measuredlg.h"
#include "tools/framework/services.h"

class CQtToolDialogs : public CModelDialogService {
public:
    explicit CQtToolDialogs(QWidget* parent) : m_parent(parent) {}
    int RunLayerSettings(CLayerSettingsModel& model) override;
    void ShowDistanceResult(const CDlgDistanceResult& dlg) override;
    void ShowAngleResult(const CDlgAngleResult& dlg) override;
    std::unique_ptr<CToolWindow> OpenEraserEditor(CDlgEraserEditor& dlg) override;
    std::optional<CSaveAsChoice> SaveAs(const CSaveAsDialogRequest& request) override;
    std::optional<CString> ChooseDirectory(const CString& start) override;
    std::optional<tagVqDxf> ChooseDxfFile() override;
    std::optional<LOGFONT> ChooseFont(const LOGFONT& now) override;
    int RunMarkupEditor(CTextMarkupEditor& editor) override;
    std::optional<int> ChooseOpenPage(const char* path, int pageCount) override;
    std::optional<int> ChooseSavePage(const char* path, int pageCount) override;

protected:
    int RunForm(CDialogModel& model) override;

private:
    QWidget* m_parent;
};
