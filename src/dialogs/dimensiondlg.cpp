/*
 * The text dialogs of dimensions, leaders, balloons and markers, built on a shared base that holds
 * a font and a fixed text size. The base copies both from the settings when constructed, and each
 * dialog then adds its own fields around AddSizeAndFont. While the form runs, OnChanged reacts to
 * switches and buttons. On confirming, Confirm tests the ranges and then calls Check, and Finish
 * stores the height. The chosen font stays in m_font and is not written to the settings here.
 */
#include "dialogs/dimensiondlg.h"

#include <optional>

#include "dialogs/fontdlg.h"
#include "dialogs/textedit.h"
#include "document/dlgservice.h"
#include "platform/msgbox.h"
#include "settings/settings.h"
#include "settings/units.h"

// ---- shared: font and fixed size -----------------------------------------------------------------

CDlgTextBase::CDlgTextBase(CAppSettings& settings)
    : m_font(settings.m_DimensionFont),
      m_bFixed(settings.m_bFixedTextSize),
      m_dHeight(settings.m_dFixedTextHeight),
      m_settings(settings) {}

// Called from the derived constructors, so each dialog decides where this block stands among its
// fields. h refers to an element of m_fields and must be done with before AddButton, since another
// push_back may move the elements.
void CDlgTextBase::AddSizeAndFont(const char* fixedLabel) {
    AddCheck(kFieldFixedSize, fixedLabel, &m_bFixed);
    CDlgField& h = AddReal(kFieldFixedHeight, "", &m_dHeight, 0, 10000);
    h.unit = "mm";
    h.enabled = m_bFixed != 0;
    AddButton(kFieldFont, "フォント(&F)...");
}

// The switch goes into the settings at once and Finish does not undo it, so cancelling keeps it.
// The height field follows the switch.
bool CDlgTextBase::OnChanged(int field) {
    if (field == kFieldFixedSize) {
        m_settings.m_bFixedTextSize = m_bFixed;
        Enable(kFieldFixedHeight, m_bFixed != 0);
        return true;
    }
    if (field == kFieldFont) {
        std::optional<LOGFONT> chosen;
        // Without a service, or when nothing is chosen, m_font keeps its face and size.
        if (Dialogs()) chosen = Dialogs()->ChooseFont(m_font);
        if (chosen) m_font = *chosen;
        // The drawing's settings of the font, whatever the user answered.
        CDlgFont::Normalize(&m_font);
    }
    return true;
}

// Only the height waits for OK; any other ending code leaves the stored one as it was.
void CDlgTextBase::Finish(int code) {
    if (code == IDOK) m_settings.m_dFixedTextHeight = m_dHeight;
}

// ---- 321 ---------------------------------------------------------------------------------------------

CDlgDimText::CDlgDimText(CAppSettings& settings, int showUnit) : CDlgTextBase(settings) {
    AddText(kFieldDimText, "入力文字(&T):", &m_strText).unit =
        showUnit ? LengthUnitName(settings.m_nDisplayUnit) : "";
    AddSizeAndFont("文字サイズ固定(&S)");
    AddButton(kFieldDimValueEdit, "寸法値編集(&E)...");
}

bool CDlgDimText::OnChanged(int field) {
    if (field != kFieldDimValueEdit) return CDlgTextBase::OnChanged(field);
    if (!Dialogs()) return true;
    // The editor works on its own copy in m_strResult, so m_strText changes only when it ends with
    // IDOK.
    CDlgDimValueEdit editor(&Dialogs()->MarkupSelections());
    editor.m_strResult = m_strText;
    if (Dialogs()->RunMarkupEditor(editor) == IDOK) m_strText = editor.m_strResult;
    return true;
}

CDlgFailure CDlgDimText::Check(int code) {
    if (code != IDOK) return {};
    return TextLengthFailure(kFieldDimText, m_strText, kDimTextMaxChars);
}

// ---- 323 ---------------------------------------------------------------------------------------------

CDlgNumberText::CDlgNumberText(CAppSettings& settings) : CDlgTextBase(settings) {
    AddChoice(kFieldNumberMode, "", &m_nMode, {"通常(&I)：", "連続(&U)："}, "", true);
    AddText(kFieldDimText, "", &m_strText);
    AddChoice(kFieldNumberType, "", &m_nType, {"数字(&N)", "文字(&R)"}, "タイプ", true);
    AddInteger(kFieldNumberStart, "開始値", &m_nNumberStart, 0, 99999, "数値");
    AddInteger(kFieldDigits, "桁数", &m_nDigits, 0, 125, "数値");
    AddInteger(kFieldNumberStep, "増分", &m_nNumberStep, 0, 99999, "数値");
    AddText(kFieldLetterStart, "開始文字", &m_strLetterStart, "文字");
    AddInteger(kFieldLetterStep, "増分", &m_nLetterStep, 0, 99999, "文字");
    AddCheck(kFieldAffix, "文字付(&M)：", &m_bAffix);
    AddText(kFieldPrefix, "接頭語(&S)：", &m_strPrefix);
    AddText(kFieldSuffix, "接尾語(&E)：", &m_strSuffix);
    AddSizeAndFont("文字サイズ固定(&X):");
    // Sets the initial state; later every change passes through OnChanged, which does the same.
    EnableFields();
}

// Derives the enabled state from mode, type and affix alone, so it can be called at any time. With
// mode 1, type 0 and no affix, the three number fields are on, while the typed text, the letter
// fields, prefix and suffix are off.
void CDlgNumberText::EnableFields() {
    const bool running = m_nMode == 1;
    Enable(kFieldDimText, !running);
    Enable(kFieldNumberType, running);
    Enable(kFieldAffix, running);
    Enable(kFieldPrefix, running && m_bAffix);
    Enable(kFieldSuffix, running && m_bAffix);
    for (int id : {kFieldNumberStart, kFieldDigits, kFieldNumberStep})
        Enable(id, running && m_nType == 0);
    for (int id : {kFieldLetterStart, kFieldLetterStep}) Enable(id, running && m_nType == 1);
}

bool CDlgNumberText::OnChanged(int field) {
    CDlgTextBase::OnChanged(field);
    EnableFields();
    return true;
}

CDlgFailure CDlgNumberText::Check(int code) {
    if (code != IDOK) return {};
    // Cuts the members themselves, so the shortened texts remain even if a test below then keeps
    // the dialog open.
    for (CString* t : {&m_strLetterStart, &m_strPrefix, &m_strSuffix})
        if (t->GetLength() > 8) *t = t->Left(8);
    // Running letters need a start letter. The failure carries a field but no text, so it only
    // names where the focus goes.
    if (m_nMode == 1 && m_nType == 1 && m_strLetterStart.IsEmpty()) {
        CDlgFailure f;
        f.field = kFieldLetterStart;
        return f;
    }
    // Brings the step into one alphabet: 27 becomes 1 and 30 becomes 4, while 26 itself stays.
    if (m_nLetterStep > 26) m_nLetterStep %= 26;
    if (m_nMode == 0) return TextLengthFailure(kFieldDimText, m_strText, kDimTextMaxChars);
    return {};
}
