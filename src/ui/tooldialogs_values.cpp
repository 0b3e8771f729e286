// The value dialogs of the tools: their models shown by the one dialog form.
#include "platform/msgbox.h"
#include "tools/tooldlgs.h"
#include "ui/dialogform.h"
#include "ui/tooldialogs.h"

int CQtToolDialogs::ShowFixedRotation(double* degrees) {
    if (!degrees) return IDCANCEL;
    CDlgFixedRotation dlg(*degrees);
    if (RunDialogForm(dlg, m_parent) != IDOK) return IDCANCEL;
    *degrees = dlg.m_dAngle;
    return IDOK;
}

int CQtToolDialogs::ShowMagnification(CDlgMagnification& dlg) {
    return RunDialogForm(dlg, m_parent) == IDOK ? IDOK : IDCANCEL;
}

int CQtToolDialogs::RunModel(CDialogModel& model) {
    return RunDialogForm(model, m_parent) == IDOK ? IDOK : IDCANCEL;
}
