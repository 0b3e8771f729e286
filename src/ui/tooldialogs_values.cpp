// The dialog models, shown by the one dialog form or the layer list.
#include "platform/msgbox.h"
#include "tools/tooldlgs.h"
#include "ui/dialogform.h"
#include "ui/layerform.h"
#include "ui/tooldialogs.h"

int CQtToolDialogs::Run(CDialogModel& model) {
    // OK, Save and a button's own ending code go through; a closed window is a cancel.
    const int code = RunDialogForm(model, m_parent);
    if (code == IDOK || (code == kDlgSave && model.HasSave())) return code;
    for (const CDlgField& f : model.Fields())
        if (f.kind == CDlgField::Button && f.closeCode == code) return code;
    return IDCANCEL;
}

int CQtToolDialogs::RunLayerSettings(CLayerSettingsModel& model) {
    return RunLayerSettingsForm(model, m_parent);
}
