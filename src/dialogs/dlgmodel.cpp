/*
 * Builds the field list of a dialog, checks it and lends it a service while it shows. The Add
 * functions bind each field to a variable of the derived model by pointer, so those variables must
 * live as long as the fields. Confirm reads the current values through these pointers and then
 * hands over to the model's own Check. CDialogService::Run wraps RunForm so that buttons can open
 * further dialogs through Dialogs().
 */
#include "dialogs/dlgmodel.h"

#include <cstdio>

#include "document/dlgservice.h"
#include "platform/msgbox.h"

// Null when no field has the id; of two fields with one id, the first added wins.
CDlgField* CDialogModel::Field(int id) {
    for (CDlgField& f : m_fields)
        if (f.id == id) return &f;
    return nullptr;
}

std::string CDialogModel::RangeMessage(const CDlgField& f) {
    char buf[160];
    // The limits are stored as double for both kinds, hence the casts for %d.
    if (f.kind == CDlgField::Integer)
        std::snprintf(buf, sizeof buf, "%d から %d までの整数を入力してください。",
                      static_cast<int>(f.min), static_cast<int>(f.max));
    else
        std::snprintf(buf, sizeof buf, "%g から %g までの数値を入力してください。", f.min, f.max);
    return buf;
}

// Stops at the first failing field, in the order added. Hidden fields are skipped but disabled
// ones are not, so a greyed field out of its range still blocks confirming.
CDlgFailure CDialogModel::Confirm(int code) {
    for (const CDlgField& f : m_fields) {
        if (!f.ranged || !f.visible) continue;
        const double v = f.real ? *f.real : f.integer ? static_cast<double>(*f.integer) : 0.0;
        // Written as a negated test so that NaN, which fails every comparison, counts as out of
        // range.
        if (!(v >= f.min && v <= f.max)) return {f.id, 0, RangeMessage(f), MB_ICONWARNING};
    }
    return Check(code);
}

namespace {
CDlgField MakeField(int id, CDlgField::Kind kind, const char* label, const char* group) {
    CDlgField f;
    f.id = id;
    f.kind = kind;
    f.label = label;
    f.group = group;
    return f;
}
}  // namespace

CDlgField& CDialogModel::AddReal(int id, const char* label, double* v, double mn, double mx,
                                 const char* group) {
    CDlgField f = MakeField(id, CDlgField::Real, label, group);
    f.real = v;
    // A minimum above the maximum means no range: 1 and 0 switch the test off, while 5 and 5 would
    // accept only 5.
    f.ranged = mn <= mx;
    f.min = mn;
    f.max = mx;
    return Add(std::move(f));
}

CDlgField& CDialogModel::AddInteger(int id, const char* label, int* v, int mn, int mx,
                                    const char* group) {
    CDlgField f = MakeField(id, CDlgField::Integer, label, group);
    f.integer = v;
    f.ranged = mn <= mx;
    f.min = mn;
    f.max = mx;
    return Add(std::move(f));
}

// Texts carry no range, so a length limit belongs in the model's Check.
CDlgField& CDialogModel::AddText(int id, const char* label, CString* v, const char* group) {
    CDlgField f = MakeField(id, CDlgField::Text, label, group);
    f.text = v;
    return Add(std::move(f));
}

CDlgField& CDialogModel::AddTable(int id, const char* label, CDlgTable* v, const char* group) {
    CDlgField f = MakeField(id, CDlgField::Table, label, group);
    f.table = v;
    return Add(std::move(f));
}

CDlgField& CDialogModel::AddCheck(int id, const char* label, int* v, const char* group) {
    CDlgField f = MakeField(id, CDlgField::Check, label, group);
    f.integer = v;
    return Add(std::move(f));
}

CDlgField& CDialogModel::AddButton(int id, const char* label, const char* group) {
    return Add(MakeField(id, CDlgField::Button, label, group));
}

CDlgField& CDialogModel::AddChoice(int id, const char* label, int* v,
                                   std::vector<std::string> items, const char* group, bool radio) {
    // Radio buttons and lists differ only in kind; both keep the index of the chosen item in v.
    CDlgField f = MakeField(id, radio ? CDlgField::Radio : CDlgField::Choice, label, group);
    f.integer = v;
    f.items = std::move(items);
    return Add(std::move(f));
}

// An id the dialog lacks is ignored, so shared code may name fields that not every dialog adds.
void CDialogModel::Enable(int id, bool on) {
    if (CDlgField* f = Field(id)) f->enabled = on;
}
void CDialogModel::Show(int id, bool on) {
    if (CDlgField* f = Field(id)) f->visible = on;
}

int CDialogService::Run(CDialogModel& model) {
    // The previous service is put back afterwards, which returns the model to null when it was not
    // being shown before.
    CDialogService* outer = model.Dialogs();
    model.SetDialogs(this);
    const int code = RunForm(model);
    model.SetDialogs(outer);
    return code;
}
