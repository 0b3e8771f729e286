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
    // A button's own ending code goes through; a closed window is a cancel.
    const int code = RunDialogForm(model, m_parent);
    if (code == IDOK) return IDOK;
    for (const CDlgField& f : model.Fields())
        if (f.kind == CDlgField::Button && f.closeCode == code) return code;
    return IDCANCEL;
}
