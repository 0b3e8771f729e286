#pragma once
// What a settings dialog is without its window: a list of fields bound to the model's
// values, the checks that run when the user confirms, and what the opener does with the
// result. One Qt form shows any model; tests drive the model directly.
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/dc.h"
#include "platform/types.h"

// The "保存(&S)" button's ending code: apply as OK and also write the settings file.
inline constexpr int kDlgSave = 3019;

// A list of text cells in rows, with a check box in front of each row when asked; the
// cells of the editable columns are typed into in place (a double click opens the cell).
struct CDlgTable {
    std::vector<std::string> columns;  // headings (UTF-8)
    std::vector<int> widths;           // pixels per column; 0 shares what is left
    std::vector<bool> editable;        // per column
    bool rightAligned = false;         // every cell
    bool checks = false;               // a check box in column 0 of each row
    bool checkEdited = false;          // a cell whose text the user changed checks its row
    std::vector<std::vector<std::string>> cells;  // rows of UTF-8 texts
    std::vector<int> checked;                     // per row, 0/1
};

struct CDlgField {
    enum Kind { Real, Integer, Check, Choice, Radio, Text, Button, Picture, Table };
    int id = 0;  // the control id, unique in the dialog
    Kind kind = Real;
    std::string label;  // UTF-8
    std::string group;  // fields with one group title share a frame (UTF-8)
    double* real = nullptr;
    int* integer = nullptr;  // Integer, Check (0/1), Choice and Radio (index)
    CString* text = nullptr;
    CDlgTable* table = nullptr;
    std::vector<std::string> items;  // Choice and Radio
    // Colour items: one swatch per item (RGB), drawn instead of a text.
    std::vector<COLORREF> swatches;
    // Line-type items: item i shows a sample line of line type i instead of a text.
    bool lineSamples = false;
    bool ranged = false;
    double min = 0, max = 0;
    bool enabled = true;
    bool visible = true;
    bool readOnly = false;  // shown, never typed into
    // A picture's height in text lines; a text above 1: many lines; a table: its rows shown.
    int lines = 1;
    // The least width of a text or a picture, in digits of the dialog's font; 0: the usual.
    // A field that holds a whole recognised line or a picture of one needs more.
    int chars = 0;
    std::string unit;       // shown after the field ("mm")
    // A button that ends the dialog with this code (0: the button only reports a change);
    // with closeReads the fields are read and checked first.
    int closeCode = 0;
    bool closeReads = true;
};

// Where confirming failed: the field that takes the focus and the message to show
// (a string-table id, or a literal UTF-8 text when id is 0). Field 0: no failure.
struct CDlgFailure {
    int field = 0;
    UINT id = 0;
    std::string text;
    UINT icon = 0;  // MB_ICONWARNING or MB_ICONERROR
    explicit operator bool() const { return field != 0 || id != 0 || !text.empty(); }
};

class CViewWindow;
class CDialogService;

class CDialogModel {
public:
    virtual ~CDialogModel() = default;
    virtual std::string Title() const = 0;
    std::vector<CDlgField>& Fields() { return m_fields; }
    CDlgField* Field(int id);
    // Whether the dialog carries the "保存(&S)" button.
    virtual bool HasSave() const { return true; }
    // The texts of the confirming and the closing button (UTF-8), and whether the
    // confirming button can be pressed while the dialog shows.
    virtual std::string OkText() const { return "了解(&O)"; }
    virtual std::string CancelText() const { return "ｷｬﾝｾﾙ(&C)"; }
    virtual bool CanConfirm() const { return true; }
    // Whether the dialog has a confirming button at all (one whose own buttons act shows
    // only the closing one).
    virtual bool HasOk() const { return true; }
    // Whether the dialog opens where such a dialog was last closed (one stored position).
    virtual bool KeepsPosition() const { return false; }
    // A choice, radio or check box changed (the form has put all values into the model
    // already): update the enabled and shown fields. FALSE refuses the change.
    virtual bool OnChanged(int /*field*/) { return true; }
    // A number field's text changed as the user typed: FALSE puts the text back as it was.
    // Pictures are repainted afterwards.
    virtual bool OnTextEdited(int /*field*/, const std::string& /*text*/) { return true; }
    // Paints a picture field in rc (device pixels) on a screen of the given pixels per mm.
    virtual void PaintField(int /*field*/, CDC* /*dc*/, const RECT& /*rc*/,
                            double /*pixelsPerMm*/) {}
    // The view whose window takes the wheel turned over the dialog; null: the dialog's
    // controls take it.
    virtual CViewWindow* WheelView() const { return nullptr; }
    // The range of every shown field, then the dialog's own checks (OK and Save).
    CDlgFailure Confirm(int code);
    // What the opener does with an ending code (IDOK, kDlgSave, IDCANCEL).
    virtual void Finish(int code) = 0;

    // The framework's range message for a field.
    static std::string RangeMessage(const CDlgField& f);

    // The service showing this dialog, for the choosers its buttons open (font, folder);
    // null while no service shows it.
    CDialogService* Dialogs() const { return m_pDialogs; }
    void SetDialogs(CDialogService* dialogs) { m_pDialogs = dialogs; }

protected:
    virtual CDlgFailure Check(int /*code*/) { return {}; }
    CDlgField& Add(CDlgField f) {
        m_fields.push_back(std::move(f));
        return m_fields.back();
    }
    CDlgField& AddReal(int id, const char* label, double* v, double mn, double mx,
                       const char* group = "");
    // An integer field; min > max: no range.
    CDlgField& AddInteger(int id, const char* label, int* v, int mn, int mx,
                          const char* group = "");
    CDlgField& AddText(int id, const char* label, CString* v, const char* group = "");
    CDlgField& AddTable(int id, const char* label, CDlgTable* v, const char* group = "");
    CDlgField& AddCheck(int id, const char* label, int* v, const char* group = "");
    // A button that only reports its click (OnChanged) unless given a close code.
    CDlgField& AddButton(int id, const char* label, const char* group = "");
    CDlgField& AddChoice(int id, const char* label, int* v, std::vector<std::string> items,
                         const char* group = "", bool radio = false);
    void Enable(int id, bool on);
    void Show(int id, bool on);

    std::vector<CDlgField> m_fields;

private:
    CDialogService* m_pDialogs = nullptr;
};
