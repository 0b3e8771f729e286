/*
 * Composes and edits drawing texts as CP932 byte strings, while every position counts the
 * characters the edit shows, not bytes. Button codes, a tolerance built from three typed values
 * and recalled stack entries all change one edit string, which becomes the result on OK. The text
 * input dialogs turn typed UTF-8 into that form and share the fixed-size switch and height in the
 * settings record, parts of which they write while still open. The replace dialog opens the markup
 * editor on its own text and converts the result back. A markup editor must be initialised before
 * use, because that step loads both its edit string and its stack.
 */
#include "dialogs/textedit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "dialogs/fontdlg.h"
#include "elements/text.h"
#include "platform/cp932.h"
#include "settings/settings.h"
#include "settings/textfont.h"

namespace {

// The F0 byte of a markup code falls in the second range, so a code such as F0 C3 counts as one
// character.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Byte offsets of the characters of an edited text, one past the end last.
std::vector<int> CharStarts(const CString& text) {
    const std::string& s = text.str();
    std::vector<int> starts;
    // The bytes "A", CR, LF and one two-byte character give the starts 0, 1, 3 and 5, so three
    // characters. A lead byte or CR at the very end has no partner and counts alone.
    std::size_t i = 0;
    while (i < s.size()) {
        starts.push_back(static_cast<int>(i));
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            i += 2;
        else if (IsLead(c) && i + 1 < s.size())
            i += 2;
        else
            ++i;
    }
    // The closing offset makes the list one longer than the text, so an empty text gives just 0,
    // and position n can be looked up like any other.
    starts.push_back(static_cast<int>(s.size()));
    return starts;
}

}  // namespace

// ---- markup editors --------------------------------------------------------------------------

const std::vector<CTextCodeButton>& TextMarkupButtons() {
    // Built once on the first call, so the returned reference stays valid. Labels repeat (通常
    // occurs twice), so the id is what tells buttons apart.
    static const std::vector<CTextCodeButton> buttons = {
        {3576, "上付", "\xF0\xC3", false}, {3577, "下付", "\xF0\xC4", false},
        {3578, "重書", "\xF0\xC6", false}, {3579, "通常", "\xF0\xC7", false},
        {3581, "縮小", "\xF0\xC8", false}, {3583, "通常", "\xF0\xC9", false},
        {3580, "上線", "\xF0\xCA", false}, {3582, "下線", "\xF0\xCB", false},
        {3584, "末端", "\xF0\xCD", false}, {3585, "改行", "\xF0\xC5", true},
    };
    return buttons;
}

const std::vector<CTextCodeButton>& TextSymbolButtons() {
    static const std::vector<CTextCodeButton> buttons = {
        {3588, "φ", "\x83\xD3", false}, {3589, "±", "\x81\x7D", false},
        {3590, "×", "\x81\x7E", false}, {3591, "°", "\x81\x8B", false},
        {3592, "′", "\x81\x8C", false}, {3593, "″", "\x81\x8D", false},
        {3594, "Ｒ", "\x82\x71", true},  {3595, "Ｃ", "\x82\x62", true},
        {3596, "□", "\x81\xA0", true},  {3597, "（", "\x81\x69", true},
        {3598, "）", "\x81\x6A", true},
    };
    return buttons;
}

int EditTextLength(const CString& text) { return static_cast<int>(CharStarts(text).size()) - 1; }

CDlgFailure TextLengthFailure(int field, const CString& text, int maxChars) {
    // The limit is inclusive: a text of exactly maxChars characters passes.
    if (EditTextLength(text) <= maxChars) return {};
    return {field, 0, std::to_string(maxChars) + " 文字以内で入力してください。", MB_ICONWARNING};
}

// Replacing position 1 to 2 of "ABC" by F0 C3 gives "A", the code, "C" and a caret of 2, since the
// two bytes are one character.
CString InsertTextCode(const CString& text, int start, int end, const CString& code, int* caret) {
    const std::vector<int> at = CharStarts(text);
    const int n = static_cast<int>(at.size()) - 1;
    // The selection may come from an earlier, longer text, so both ends are brought into 0..n
    // before they index the offsets. An end before the start becomes the start, which turns the
    // call into a plain insertion.
    start = std::max(0, std::min(start, n));
    end = std::max(start, std::min(end, n));
    const std::string& s = text.str();
    std::string out = s.substr(0, static_cast<std::size_t>(at[static_cast<std::size_t>(start)]));
    out += code.str();
    out += s.substr(static_cast<std::size_t>(at[static_cast<std::size_t>(end)]));
    if (caret) *caret = start + EditTextLength(code);
    return CString(std::move(out));
}

std::string EditTextToUtf8(const CString& text) {
    std::string utf8 = vq::ToUtf8(text.str());
    std::string out;
    // Only a CR directly before an LF is dropped; a lone CR is kept.
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) out += utf8[i];
    return out;
}

CString EditTextFromUtf8(const std::string& utf8) {
    std::string lines;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // The check for a preceding CR keeps an existing CR LF pair from gaining a second CR.
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) lines += '\r';
        lines += utf8[i];
    }
    return vq::FromUtf8(lines);
}

std::vector<CString> LoadTextStack() {
    CStringArray stored;
    ::LoadTextStack(stored);
    std::vector<CString> items;
    items.reserve(static_cast<std::size_t>(stored.GetSize()));
    for (int i = 0; i < stored.GetSize(); ++i) items.push_back(stored[i]);
    return items;
}

BOOL SaveTextStack(const std::vector<CString>& items) {
    CStringArray stored;
    // Empty entries are left out, so an entry's index in the file can be lower than in the list
    // passed in.
    for (const CString& item : items)
        if (!item.IsEmpty()) stored.Add(item);
    return ::SaveTextStack(stored);
}

bool CTextMarkupEditor::HasButton(UINT id) const {
    for (const auto* list : {&TextMarkupButtons(), &TextSymbolButtons()})
        for (const CTextCodeButton& b : *list)
            if (b.id == id) return !b.dimOnly || m_nTemplate == kDimValueEditTemplate;
    return false;
}

void CTextMarkupEditor::OnInitDialog() {
    // Only 388 converts the incoming text; 389 edits it exactly as stored. Recall makes the same
    // distinction for stack entries.
    m_strEdit = m_nTemplate == kTextEditSymbolTemplate ? TextFromInternal(m_strResult) : m_strResult;
    m_stack = LoadTextStack();
}

void CTextMarkupEditor::SetSelection(int start, int end) {
    if (start == -1 || end == -1) return;
    // Written through the pointer, so with a remembered selection the caller's array changes and
    // the next editor using it starts there.
    Selection()[0] = start;
    Selection()[1] = end;
}

void CTextMarkupEditor::InsertCode(const CString& code) {
    int* sel = Selection();
    // An empty edit takes the code whole and ignores the remembered selection.
    if (m_strEdit.IsEmpty()) {
        m_strEdit = code;
        m_nCaret = EditTextLength(code);
    } else {
        m_strEdit = InsertTextCode(m_strEdit, sel[0], sel[1], code, &m_nCaret);
    }
    // The selection collapses behind the new code, so a second insertion follows the first and
    // does not replace it.
    sel[0] = sel[1] = m_nCaret;
}

void CTextMarkupEditor::Insert(UINT button) {
    // Stops a button meant for 389 from acting in 388, as the search below looks at ids alone.
    if (!HasButton(button)) return;
    for (const auto* list : {&TextMarkupButtons(), &TextSymbolButtons()})
        for (const CTextCodeButton& b : *list)
            if (b.id == button) return InsertCode(CString(b.code));
}

bool CTextMarkupEditor::Recall(int index) {
    if (index < 0 || index >= static_cast<int>(m_stack.size())) return false;
    const CString& item = m_stack[static_cast<std::size_t>(index)];
    if (item.IsEmpty()) return false;
    // The selection is left as it was, even if the new text is shorter; InsertTextCode clamps it
    // at the next insertion.
    m_strEdit = m_nTemplate == kTextEditSymbolTemplate ? TextFromInternal(item) : item;
    return true;
}

void CTextMarkupEditor::OnOK() {
    m_strResult = m_strEdit;
    // The list's own search: an entry that begins with the text, letters in either case.
    auto begins = [](const std::string& entry, const std::string& text) {
        if (entry.size() < text.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(entry[i])) !=
                std::tolower(static_cast<unsigned char>(text[i])))
                return false;
        return true;
    };
    bool found = false;
    for (const CString& item : m_stack)
        if (begins(item.str(), m_strResult.str())) found = true;
    // With "ABC" on the stack, "ab" is not added, but "ABCD" is, because the entry must be at
    // least as long as the text. An empty text matches any entry.
    if (!found) m_stack.push_back(TextToInternal(m_strResult));
    // Saving also when nothing was added is what makes an earlier ClearStack reach the settings
    // file.
    SaveTextStack(m_stack);
}

void CDlgDimValueEdit::BuildTolerance() {
    if (m_strNominal.IsEmpty() && m_strUpper.IsEmpty() && m_strLower.IsEmpty()) return;
    // An empty or non-numeric deviation reads as 0, so the branches below test the strings, not
    // the values, to learn what was typed.
    const double u = std::atof(m_strUpper.c_str());
    const double l = std::atof(m_strLower.c_str());
    auto sign = [](double v) {
        if (v < 0) return vq::FromUtf8("－");
        // A zero deviation gets a full-width space where the sign would stand.
        if (std::fabs(v) < 1e-6) return vq::FromUtf8("　");
        return vq::FromUtf8("＋");
    };
    auto num = [](double v) {
        char buf[64];
        // The sign is written separately, so the number is always absolute; %g drops trailing
        // zeros, turning 0.50 into 0.5.
        std::snprintf(buf, sizeof buf, "%g", std::fabs(v));
        return CString(buf);
    };
    const CString up("\xF0\xC3"), down("\xF0\xC4"), over("\xF0\xC6"), normal("\xF0\xC7");
    CString d;
    const bool hasU = !m_strUpper.IsEmpty(), hasL = !m_strLower.IsEmpty();
    // The equal and opposite cases must come before the general pair: 0.2 and 0.2 give ＋0.2, 0.1
    // and -0.1 give ±0.1, and only unequal values such as 0.2 and -0.1 are written as upper and
    // lower parts.
    if (hasU && !hasL) {
        d = up + sign(u) + num(u) + normal;
    } else if (hasU && hasL && u == l) {
        d = sign(u) + num(u);
    } else if (hasU && hasL && u == -l) {
        d = vq::FromUtf8("±") + num(u);
    } else if (hasU && hasL) {
        d = up + sign(u) + num(u) + over + down + sign(l) + num(l) + normal;
    } else if (hasL) {
        d = up + over + down + sign(l) + num(l) + normal;
    }
    const CString text = m_strNominal + d;
    // Nominal value and deviations go in as one code, so the selection is replaced once and the
    // caret ends behind the whole.
    if (!text.IsEmpty()) InsertCode(text);
}


// ---- text input dialogs ------------------------------------------------------------------------

BOOL RunFontDialog(CDialogService* dialogs, LOGFONT* font, bool keepSize) {
    if (!dialogs || !font) return FALSE;
    // The font form hides its size list while the application's fixed-size switch is on.
    CAppSettings& settings = AppSettings();
    const int saved = settings.m_bFixedTextSize;
    if (keepSize) settings.m_bFixedTextSize = 1;
    const std::optional<LOGFONT> chosen = dialogs->ChooseFont(*font);
    // Restored before the answer is examined, so the switch is back in place whether the user
    // chose a font or cancelled.
    settings.m_bFixedTextSize = saved;
    if (!chosen) return FALSE;
    *font = *chosen;
    return TRUE;
}

BOOL ChooseTextFont(CDialogService* dialogs, LOGFONT* font, bool keepSize) {
    if (!font) return FALSE;
    LOGFONT work = *font;
    if (!RunFontDialog(dialogs, &work, keepSize)) return FALSE;
    // Done on the copy, so a cancelled dialog leaves the caller's font untouched.
    work.lfEscapement = font->lfEscapement;
    CDlgFont::Normalize(&work);
    *font = work;
    return TRUE;
}

namespace {

// Accepts a number with optional trailing spaces: "3.5 " passes, "3mm" and an empty text fail, and
// a failure leaves *out unchanged.
bool ParseSize(const std::string& text, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    while (*end == ' ') ++end;
    if (*end) return false;
    *out = v;
    return true;
}

}  // namespace

void CDlgTextFields::AddSizeFields(CString* text, int textLines, int* fixed, double* size) {
    AddText(kTextDlgText, "文字列", text).lines = textLines;
    AddCheck(kTextDlgFixed, "文字サイズ固定(&S)", fixed);
    CDlgField& h = AddReal(kTextDlgSize, "文字サイズ", size, 0, 10000);
    h.unit = "mm";
    // Reads the switch at once, so the caller must have set it before this call; both constructors
    // do so in their initialiser lists.
    h.enabled = *fixed != 0;
    AddButton(kTextDlgFont, "フォント(&F)...");
}

CDlgTextReplace::CDlgTextReplace(CAppSettings& settings, std::function<void()> notify)
    : m_bFixed(settings.m_bFixedTextSize),
      m_dSize(settings.m_dFixedTextHeight),
      m_notify(std::move(notify)),
      m_settings(settings) {
    AddSizeFields(&m_strText, 4, &m_bFixed, &m_dSize);
    AddButton(kTextDlgEdit, "文字編集(&E)...");
    // The button ends the dialog with its own id, which Finish recognises.
    AddButton(kTextDlgPlace, "入力(&I)").closeCode = kTextDlgPlace;
    AddButton(kTextDlgReplace, "置換(&R)").closeCode = kTextDlgReplace;
}

void CDlgTextReplace::Notify() {
    // The callback is optional, and calling an empty std::function would throw.
    if (m_notify) m_notify();
}

bool CDlgTextReplace::OnTextEdited(int field, const std::string& text) {
    if (field == kTextDlgText) {
        m_strText = EditTextFromUtf8(text);
        Notify();
    } else if (field == kTextDlgSize) {
        double v = 0;
        // A half-typed or out-of-range size keeps the last good one and sends no notice. The range
        // test also rejects "inf" and "nan", which strtod can read.
        if (ParseSize(text, &v) && v >= 0 && v <= 10000) {
            m_dSize = v;
            Notify();
        }
    }
    return true;
}

bool CDlgTextReplace::OnChanged(int field) {
    switch (field) {
        case kTextDlgFixed:
            Enable(kTextDlgSize, m_bFixed != 0);
            // Stored before the notice, so the tool finds the new switch in the settings when it
            // redraws its preview.
            m_settings.m_bFixedTextSize = m_bFixed;
            Notify();
            return true;
        case kTextDlgFont: {
            // The font list shows no size here: the frame gives the height.
            LOGFONT chosen = m_settings.m_TextLogFont;
            if (!ChooseTextFont(Dialogs(), &chosen, true)) return true;
            // Only the style, character set and face are taken over; height and escapement of the
            // current text font stay.
            m_settings.m_TextLogFont.lfWeight = chosen.lfWeight;
            m_settings.m_TextLogFont.lfItalic = chosen.lfItalic;
            m_settings.m_TextLogFont.lfUnderline = chosen.lfUnderline;
            m_settings.m_TextLogFont.lfStrikeOut = chosen.lfStrikeOut;
            m_settings.m_TextLogFont.lfCharSet = chosen.lfCharSet;
            std::memcpy(m_settings.m_TextLogFont.lfFaceName, chosen.lfFaceName,
                        sizeof chosen.lfFaceName);
            Notify();
            return true;
        }
        case kTextDlgEdit: {
            if (!Dialogs()) return true;
            CDlgTextEditSymbol editor(&Dialogs()->MarkupSelections());
            editor.m_strResult = m_strText;
            if (Dialogs()->RunMarkupEditor(editor) != IDOK) return true;
            // The editor's result may hold internal line breaks, which this text keeps as CR LF.
            m_strText = TextFromInternal(editor.m_strResult);
            Notify();
            return true;
        }
        default:
            return true;
    }
}

void CDlgTextReplace::Finish(int code) {
    // The height waits for a closing button, unlike the switch and the font, which OnChanged has
    // already stored.
    if (code == kTextDlgPlace || code == kTextDlgReplace || code == IDOK)
        m_settings.m_dFixedTextHeight = m_dSize;
}

CDlgTextEdit::CDlgTextEdit(CAppSettings& settings)
    : m_bFixed(settings.m_bFixedTextSize),
      m_dSize(settings.m_dFixedTextHeight),
      m_settings(settings) {
    AddSizeFields(&m_strText, 4, &m_bFixed, &m_dSize);
}

void CDlgTextEdit::SetTextAndFont(const CString& text, const LOGFONT& font) {
    m_strText = text;
    m_font = font;
    // Several texts share no string: only their font and size can change.
    Enable(kTextDlgText, !m_strText.IsEmpty());
    // Only changes made after loading count; Check relies on this when the text field is disabled.
    m_bModified = false;
}

bool CDlgTextEdit::OnTextEdited(int field, const std::string& text) {
    if (field == kTextDlgText) m_strText = EditTextFromUtf8(text);
    if (field == kTextDlgSize) {
        // Set even when the typed size cannot be read, so the flag says the field was touched, not
        // that the size changed.
        m_bModified = true;
        double v = 0;
        if (ParseSize(text, &v) && v >= 0 && v <= 10000)
            m_settings.m_dFixedTextHeight = m_dSize = v;
    }
    return true;
}

bool CDlgTextEdit::OnChanged(int field) {
    if (field == kTextDlgFixed) {
        m_bModified = true;
        Enable(kTextDlgSize, m_bFixed != 0);
        m_settings.m_bFixedTextSize = m_bFixed;
    } else if (field == kTextDlgFont) {
        if (ChooseTextFont(Dialogs(), &m_font, false)) m_bModified = true;
    }
    return true;
}

CDlgFailure CDlgTextEdit::Check(int code) {
    // Other codes pass unchecked, so cancelling is not held up by an empty text.
    if (code != IDOK) return {};
    const CDlgField* text = Field(kTextDlgText);
    const bool enabled = text && text->enabled;
    // The dialog stays open without a message.
    if (enabled && m_strText.IsEmpty()) return {kTextDlgText, 0, "", 0};
    // With no text to edit, OK needs a changed font, size or switch.
    if (!enabled && !m_bModified) return {kTextDlgFont, 0, "", 0};
    // The limit counts characters, so 128 two-byte characters, 256 bytes, still pass.
    if (enabled) return TextLengthFailure(kTextDlgText, m_strText, 128);
    return {};
}

void CDlgTextEdit::Finish(int code) {
    if (code == IDOK) m_settings.m_dFixedTextHeight = m_dSize;
}
