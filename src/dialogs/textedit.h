#pragma once
// The text dialogs without their windows.
//
// The two markup editors compose a text with symbols and layout markup: "文字編集" (388)
// for texts, "寸法値編集" (389) for dimension values with its tolerance builder. Their
// buttons put a Shift-JIS symbol or a two-byte F0 markup code at the caret; a stack of
// earlier texts lives in the settings file and is shared by both.
//
// "文字編集" (354) changes the text and font of the selected texts; "文字入力と置換" (356)
// takes the text the text tool places and tells the tool at every change so that the
// tool can preview it.
//
// Texts are CP932 byte strings as stored, their lines joined by CR LF while edited.
// Positions in an edited text count characters as the edit shows them: a two-byte
// character and a CR LF pair count one.
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "document/dlgservice.h"
#include "platform/cstring.h"
#include "platform/dc.h"
#include "platform/msgbox.h"

struct CAppSettings;

// ---- markup editors --------------------------------------------------------------------------

inline constexpr int kTextEditSymbolTemplate = 388;
inline constexpr int kDimValueEditTemplate = 389;

// Control ids of the editors.
enum : UINT {
    kMarkupEdit = 3128,
    kMarkupStack = 3601,
    kMarkupClearStack = 3541,
    kMarkupTolerance = 3562,
    kMarkupNominal = 3559,
    kMarkupUpper = 3560,
    kMarkupLower = 3561,
};

// One button that puts a code at the caret: its control id, its label (UTF-8) and the
// code's bytes (CP932).
struct CTextCodeButton {
    UINT id;
    const char* label;
    const char* code;
    bool dimOnly;  // only in 389
};
// The markup buttons (上付 .. 末端; 改行 in 389 only) and the symbol buttons, in the order
// the editors lay them out. The two user-defined glyph buttons are hidden in both editors
// and are left out.
const std::vector<CTextCodeButton>& TextMarkupButtons();
const std::vector<CTextCodeButton>& TextSymbolButtons();

// The number of characters of an edited text (see above).
int EditTextLength(const CString& text);
// The framework's length message on the field when the text has more than maxChars
// characters; no failure otherwise.
CDlgFailure TextLengthFailure(int field, const CString& text, int maxChars);
// The text with [start, end) replaced by code; *caret becomes the position right after it.
CString InsertTextCode(const CString& text, int start, int end, const CString& code, int* caret);
// An edited text as a Qt edit shows it (UTF-8, lines apart by LF, markup codes as the
// private-use characters of their user-defined codes) and back.
std::string EditTextToUtf8(const CString& text);
CString EditTextFromUtf8(const std::string& utf8);

// The text stack of the settings file: section [TextStack], TStackCount and TStackItem1..,
// through the settings store's one reader and saver (entries whole, the file replaced once;
// a save that fails tells the user and gives FALSE).
std::vector<CString> LoadTextStack();
BOOL SaveTextStack(const std::vector<CString>& items);

class CTextMarkupEditor {
public:
    // `remembered` is the selection kept between openings (the dialog service's); without
    // one the editor keeps its own, starting at 0.
    CTextMarkupEditor(int templateId, int* remembered)
        : m_nTemplate(templateId), m_pSelection(remembered ? remembered : m_ownSelection) {}
    virtual ~CTextMarkupEditor() = default;
    CTextMarkupEditor(const CTextMarkupEditor&) = delete;
    CTextMarkupEditor& operator=(const CTextMarkupEditor&) = delete;

    int TemplateId() const { return m_nTemplate; }
    std::string Title() const { return m_nTemplate == kDimValueEditTemplate ? "寸法値編集" : "文字編集"; }
    // Whether the editor carries the button (389 adds 改行 and five symbols).
    bool HasButton(UINT id) const;

    // The edit takes the result text (388: its F0 C5 line breaks as CR LF) and the stack
    // is read from the settings.
    void OnInitDialog();
    // The edit's selection as the form last saw it; −1 keeps the one remembered.
    void SetSelection(int start, int end);
    int SelectionStart() const { return Selection()[0]; }
    // A button's code replaces the selection; the caret follows the code.
    void Insert(UINT button);
    void InsertCode(const CString& code);
    // ｽﾀｯｸをｸﾘｱ.
    void ClearStack() { m_stack.clear(); }
    // A stack entry replaces the edit's text; FALSE for no entry or an empty one.
    bool Recall(int index);
    // The edit's text becomes the result; a text no entry begins with joins the stack,
    // which is written back.
    void OnOK();

    CString m_strEdit;    // the edit's text
    CString m_strResult;  // in before the editor opens, out after OK
    std::vector<CString> m_stack;
    int m_nCaret = 0;  // where the form puts the caret after an insertion

private:
    int* Selection() const { return m_pSelection; }

    int m_nTemplate;
    int m_ownSelection[2] = {0, 0};
    int* m_pSelection;
};

class CDlgTextEditSymbol : public CTextMarkupEditor {
public:
    explicit CDlgTextEditSymbol(CMarkupSelections* remembered = nullptr)
        : CTextMarkupEditor(kTextEditSymbolTemplate, remembered ? remembered->symbol : nullptr) {}
};

class CDlgDimValueEdit : public CTextMarkupEditor {
public:
    explicit CDlgDimValueEdit(CMarkupSelections* remembered = nullptr)
        : CTextMarkupEditor(kDimValueEditTemplate, remembered ? remembered->dim : nullptr) {}
    // "公差文字入力": the nominal value with its deviations, put at the caret.
    void BuildTolerance();
    CString m_strNominal, m_strUpper, m_strLower;
};


// ---- text input dialogs ------------------------------------------------------------------------

enum : int {
    kTextDlgText = 3032,
    kTextDlgFixed = 3229,
    kTextDlgSize = 3025,
    kTextDlgFont = 3031,
    kTextDlgEdit = 3540,
    kTextDlgPlace = 3608,    // "入力(&I)"
    kTextDlgReplace = 3607,  // "置換(&R)"
};

// The font dialog of the service on font; TRUE when the user took a font. keepSize forces
// the fixed-size switch on while the dialog is open, so that it offers no size.
BOOL RunFontDialog(CDialogService* dialogs, LOGFONT* font, bool keepSize);
// The font button of the text dialogs: RunFontDialog on a copy of font; on OK the
// escapement stays and the drawing's fixed precision, quality and pitch are set.
BOOL ChooseTextFont(CDialogService* dialogs, LOGFONT* font, bool keepSize);

// The text dialogs' common fields: the text, the fixed-size switch, the size and the font
// button.
class CDlgTextFields : public CDialogModel {
protected:
    void AddSizeFields(CString* text, int textLines, int* fixed, double* size);
};

// "文字入力と置換" (356): the text tool's text, its fixed size and its font.
class CDlgTextReplace : public CDlgTextFields {
public:
    // notify: the tool's command 33100, sent at every change of the text, the size, the
    // fixed-size box and the font.
    // The fixed-size switch and height and the current text font are those of the
    // settings given, which the dialog changes.
    explicit CDlgTextReplace(CAppSettings& settings, std::function<void()> notify = {});
    std::string Title() const override { return "文字入力と置換"; }
    bool HasSave() const override { return false; }
    bool KeepsPosition() const override { return true; }
    bool OnChanged(int field) override;
    bool OnTextEdited(int field, const std::string& text) override;
    void Finish(int code) override;
    void SetText(const CString& text) { m_strText = text; }
    const CString& GetText() const { return m_strText; }

    CString m_strText;  // lines apart by CR LF
    int m_bFixed = 0;
    double m_dSize = 3.0;  // mm

private:
    void Notify();
    std::function<void()> m_notify;
    CAppSettings& m_settings;
};

// "文字編集" (354): the text of one selected text (empty for several: then only the font
// and the size change) and the font of the first.
class CDlgTextEdit : public CDlgTextFields {
public:
    explicit CDlgTextEdit(CAppSettings& settings);
    std::string Title() const override { return "文字編集"; }
    bool HasSave() const override { return false; }
    bool KeepsPosition() const override { return true; }
    bool OnChanged(int field) override;
    bool OnTextEdited(int field, const std::string& text) override;
    void Finish(int code) override;
    void SetTextAndFont(const CString& text, const LOGFONT& font);

    CString m_strText;
    LOGFONT m_font{};
    int m_bFixed = 0;
    double m_dSize = 3.0;
    bool m_bModified = false;

protected:
    CDlgFailure Check(int code) override;

private:
    CAppSettings& m_settings;
};
