// The markup editors and the text dialogs without their windows: every markup code and
// symbol goes into the text at the caret and survives the edit's UTF-8 form and the stored
// form unchanged; the tolerance builder; the text stack in the settings file; the fixed
// size switch and the notices the text tool previews from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "dialogs/fontdlg.h"
#include "document/dlgservice.h"
#include "dialogs/textedit.h"
#include "elements/text.h"
#include "platform/cp932.h"
#include "platform/filereplace.h"
#include "platform/msgbox.h"
#include "settings/settings.h"
#include "settings/textfont.h"

namespace fs = std::filesystem;

namespace {

class TextDialogs : public ::testing::Test {
protected:
    // The text stack and the font dialog's size switch are the application's settings
    // deep down: fresh ones for each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    // The settings the text dialogs are handed and change.
    CAppSettings m_values;
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = ::testing::TempDir() + "vq_text_" + info->name() + "/";
        fs::remove_all(m_root);
        fs::create_directories(m_root + "data");
        setenv("XDG_CONFIG_HOME", (m_root + "config").c_str(), 1);
        SetProgramFolder((m_root + "data").c_str());
        InitSettingsPaths(AppSettings());
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        SetProgramFolder(nullptr);
        fs::remove_all(m_root);
    }
    std::string m_root;
};

CString S(const std::string& utf8) { return vq::FromUtf8(utf8); }

// The font dialog and the markup editor a text dialog's buttons open, answered by the test.
struct Answers : CDialogService {
    std::function<bool(LOGFONT*)> font;
    std::function<int(CTextMarkupEditor&)> editor;
    std::optional<LOGFONT> ChooseFont(const LOGFONT& now) override {
        LOGFONT f = now;
        if (!font || !font(&f)) return {};
        return f;
    }
    int RunMarkupEditor(CTextMarkupEditor& e) override { return editor ? editor(e) : IDCANCEL; }
};

TEST_F(TextDialogs, EveryCodeGoesInAtTheCaretAndSurvivesTheEditAndTheStore) {
    // The markup and symbol buttons of each editor; 改行 and the five dimension symbols
    // belong to 389 only.
    const std::set<UINT> both = {3576, 3577, 3578, 3579, 3581, 3583, 3580, 3582,
                                 3584, 3588, 3589, 3590, 3591, 3592, 3593};
    const std::set<UINT> dimOnly = {3585, 3594, 3595, 3596, 3597, 3598};
    std::map<int, std::set<UINT>> offered;
    for (int tmpl : {kTextEditSymbolTemplate, kDimValueEditTemplate}) {
        for (const auto* list : {&TextMarkupButtons(), &TextSymbolButtons()}) {
            for (const CTextCodeButton& b : *list) {
                SCOPED_TRACE(std::to_string(tmpl) + " " + b.label);
                const bool shown = !b.dimOnly || tmpl == kDimValueEditTemplate;
                std::unique_ptr<CTextMarkupEditor> ed;
                if (tmpl == kTextEditSymbolTemplate)
                    ed = std::make_unique<CDlgTextEditSymbol>();
                else
                    ed = std::make_unique<CDlgDimValueEdit>();
                EXPECT_EQ(ed->HasButton(b.id), shown);
                if (!shown) continue;
                offered[tmpl].insert(b.id);
                // A two-line stored text (388) or one line (389), the caret after "A".
                const CString stored = tmpl == kTextEditSymbolTemplate
                                           ? CString("AB\xF0\xC5" "C")
                                           : CString("AB");
                ed->m_strResult = stored;
                ed->OnInitDialog();
                ed->SetSelection(1, 1);
                ed->Insert(b.id);
                EXPECT_EQ(ed->m_nCaret, 2);
                const std::string code = b.code;
                const std::string want =
                    tmpl == kTextEditSymbolTemplate ? "A" + code + "B\r\nC" : "A" + code + "B";
                EXPECT_EQ(ed->m_strEdit.str(), want);
                // Through the form's UTF-8 and back, then stored as the caller stores it.
                const std::string utf8 = EditTextToUtf8(ed->m_strEdit);
                EXPECT_EQ(utf8.find('\r'), std::string::npos);
                ed->m_strEdit = EditTextFromUtf8(utf8);
                ed->OnOK();
                const CString kept = TextToInternal(TextFromInternal(ed->m_strResult));
                const std::string storedWant =
                    tmpl == kTextEditSymbolTemplate ? "A" + code + "B\xF0\xC5" "C" : "A" + code + "B";
                EXPECT_EQ(kept.str(), storedWant);
            }
        }
    }
    EXPECT_EQ(offered[kTextEditSymbolTemplate], both);
    std::set<UINT> dim = both;
    dim.insert(dimOnly.begin(), dimOnly.end());
    EXPECT_EQ(offered[kDimValueEditTemplate], dim);
}

TEST_F(TextDialogs, InsertionReplacesTheSelectionAndCountsCharactersAsShown) {
    CDlgTextEditSymbol ed;
    ed.m_strResult = S("ABC");
    ed.OnInitDialog();
    ed.SetSelection(1, 2);
    ed.Insert(3588);  // φ
    EXPECT_EQ(ed.m_strEdit, S("AφC"));
    EXPECT_EQ(ed.m_nCaret, 2);
    // A two-byte character and a line break count one each.
    ed.m_strEdit = S("図\r\n面");
    ed.SetSelection(2, 2);
    ed.Insert(3576);
    EXPECT_EQ(ed.m_strEdit.str(), S("図\r\n").str() + "\xF0\xC3" + S("面").str());
    EXPECT_EQ(ed.m_nCaret, 3);
    // −1 from the edit keeps the remembered insertion point (after the code).
    ed.SetSelection(-1, -1);
    ed.Insert(3579);
    EXPECT_EQ(ed.m_strEdit.str(), S("図\r\n").str() + "\xF0\xC3\xF0\xC7" + S("面").str());
    // An empty text takes the code alone.
    ed.m_strEdit = CString();
    ed.Insert(3582);
    EXPECT_EQ(ed.m_strEdit.str(), "\xF0\xCB");
}

// Each editor kind remembers its selection from one opening to the next in the dialog
// service that opens it; another service, and the other kind, start at 0.
TEST_F(TextDialogs, TheDialogServiceRemembersEachEditorsSelection) {
    Answers service;
    {
        CDlgTextEditSymbol ed(&service.MarkupSelections());
        ed.m_strResult = S("ABCD");
        ed.OnInitDialog();
        ed.SetSelection(2, 3);
    }
    {
        CDlgTextEditSymbol ed(&service.MarkupSelections());
        ed.m_strResult = S("ABCD");
        ed.OnInitDialog();
        EXPECT_EQ(ed.SelectionStart(), 2);
        ed.SetSelection(-1, -1);
        ed.Insert(3588);  // φ over "C"
        EXPECT_EQ(ed.m_strEdit, S("ABφD"));
    }
    CDlgDimValueEdit dim(&service.MarkupSelections());
    EXPECT_EQ(dim.SelectionStart(), 0);
    Answers other;
    CDlgTextEditSymbol fresh(&other.MarkupSelections());
    EXPECT_EQ(fresh.SelectionStart(), 0);
    CDlgTextEditSymbol own;
    EXPECT_EQ(own.SelectionStart(), 0);
}

TEST_F(TextDialogs, ToleranceTexts) {
    struct Case {
        const char* nominal;
        const char* upper;
        const char* lower;
        std::string want;
    };
    const std::string up = "\xF0\xC3", down = "\xF0\xC4", over = "\xF0\xC6", normal = "\xF0\xC7";
    auto s = [](const char* u) { return S(u).str(); };
    const Case cases[] = {
        {"10", "0.1", "-0.2",
         "10" + up + s("＋") + "0.1" + over + down + s("－") + "0.2" + normal},
        {"10", "0.05", "-0.05", "10" + s("±") + "0.05"},
        {"10", "0.1", "0.1", "10" + s("＋") + "0.1"},
        {"10", "0", "", "10" + up + s("　") + "0" + normal},
        {"", "", "-0.3", up + over + down + s("－") + "0.3" + normal},
        {"25", "", "", "25"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        CDlgDimValueEdit ed;
        ed.OnInitDialog();
        ed.m_strNominal = c.nominal;
        ed.m_strUpper = c.upper;
        ed.m_strLower = c.lower;
        ed.BuildTolerance();
        EXPECT_EQ(ed.m_strEdit.str(), c.want);
    }
}

TEST_F(TextDialogs, StackKeepsNewTextsInTheSettingsFile) {
    {
        CDlgTextEditSymbol ed;
        ed.OnInitDialog();
        EXPECT_TRUE(ed.m_stack.empty());
        ed.m_strEdit = S("一行目\r\n二行目");
        ed.OnOK();
    }
    std::vector<CString> stack = LoadTextStack();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0], S("一行目").str() + "\xF0\xC5" + S("二行目").str());
    {
        // A text an entry begins with adds nothing; both editors share the stack.
        CDlgDimValueEdit ed;
        ed.OnInitDialog();
        ASSERT_EQ(ed.m_stack.size(), 1u);
        ed.m_strEdit = S("一行目");
        ed.OnOK();
        EXPECT_EQ(LoadTextStack().size(), 1u);
        // Recalled in the text editor with its line break as the edit shows it.
        CDlgTextEditSymbol sym;
        sym.OnInitDialog();
        ASSERT_TRUE(sym.Recall(0));
        EXPECT_EQ(sym.m_strEdit, S("一行目\r\n二行目"));
        EXPECT_FALSE(sym.Recall(1));
    }
    {
        CDlgTextEditSymbol ed;
        ed.OnInitDialog();
        ed.ClearStack();
        ed.m_strEdit = S("φ10");
        ed.OnOK();
    }
    stack = LoadTextStack();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0], S("φ10"));
}

TEST_F(TextDialogs, TheEditorsKeepLongEntriesWholeAndTellWhenTheStackCannotBeSaved) {
    // A damaged count reads the keys that are there; an entry of 600 bytes stays whole
    // through the editor's OK.
    const std::string longItem = std::string(600, 'z');
    {
        std::ofstream f(GetSettingsIniPath(), std::ios::binary);
        f << "[TextStack]\r\nTStackCount=2147483647\r\nTStackItem1=" << longItem << "\r\n";
    }
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scope(&boxes);
    {
        CDlgDimValueEdit ed;
        ed.OnInitDialog();
        ASSERT_EQ(ed.m_stack.size(), 1u);
        EXPECT_EQ(ed.m_stack[0].str(), longItem);
        ed.m_strEdit = CString("R5");
        ed.OnOK();
    }
    std::vector<CString> stack = LoadTextStack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0].str(), longItem);
    EXPECT_EQ(stack[1].str(), "R5");
    EXPECT_TRUE(boxes.calls.empty());
    // The OK whose stack cannot be written says so, and the stored stack stays whole.
    SetReplaceFileHook([](const char*, const char*) { return FALSE; });
    {
        CDlgTextEditSymbol ed;
        ed.OnInitDialog();
        ed.m_strEdit = CString("C2");
        ed.OnOK();
    }
    SetReplaceFileHook(nullptr);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].id, 50016u);
    EXPECT_EQ(LoadTextStack().size(), 2u);
}

TEST_F(TextDialogs, TextReplaceTellsTheToolAndKeepsTheSwitch) {
    int notices = 0;
    CDlgTextReplace d(m_values, [&] { ++notices; });
    EXPECT_FALSE(d.Field(kTextDlgSize)->enabled);
    d.OnTextEdited(kTextDlgText, "一\n二");
    EXPECT_EQ(d.GetText(), S("一\r\n二"));
    EXPECT_EQ(notices, 1);
    d.m_bFixed = 1;
    d.OnChanged(kTextDlgFixed);
    EXPECT_TRUE(d.Field(kTextDlgSize)->enabled);
    EXPECT_EQ(m_values.m_bFixedTextSize, 1);
    EXPECT_EQ(notices, 2);
    d.OnTextEdited(kTextDlgSize, "7.5");
    EXPECT_EQ(notices, 3);
    d.OnTextEdited(kTextDlgSize, "x");
    EXPECT_EQ(notices, 3);
    // Cancel leaves the switch on and the fixed height as it was.
    d.Finish(IDCANCEL);
    EXPECT_EQ(m_values.m_bFixedTextSize, 1);
    EXPECT_DOUBLE_EQ(m_values.m_dFixedTextHeight, 3.0);
    d.Finish(kTextDlgPlace);
    EXPECT_DOUBLE_EQ(m_values.m_dFixedTextHeight, 7.5);
    // The markup editor behind 文字編集: its result comes back with CR LF line breaks.
    Answers answers;
    d.SetDialogs(&answers);
    answers.editor = [](CTextMarkupEditor& e) {
        e.OnInitDialog();
        EXPECT_EQ(e.TemplateId(), kTextEditSymbolTemplate);
        e.m_strEdit = e.m_strEdit + CString("\xF0\xC3") + "2";
        e.OnOK();
        return IDOK;
    };
    d.OnChanged(kTextDlgEdit);
    EXPECT_EQ(d.GetText().str(), S("一\r\n二").str() + "\xF0\xC3" "2");
    EXPECT_EQ(notices, 4);
}

TEST_F(TextDialogs, TextReplaceFontGoesIntoTheProgramFont) {
    LOGFONT before = m_values.m_TextLogFont;
    before.lfEscapement = 900;
    m_values.m_TextLogFont = before;
    Answers answers;
    answers.font = [](LOGFONT* lf) {
        EXPECT_FALSE(CDlgFont::SizeShown());
        lf->lfItalic = 1;
        lf->lfWeight = 700;
        lf->lfHeight = -99;
        return true;
    };
    int notices = 0;
    CDlgTextReplace d(m_values, [&] { ++notices; });
    d.SetDialogs(&answers);
    d.OnChanged(kTextDlgFont);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(m_values.m_TextLogFont.lfItalic, 1);
    EXPECT_EQ(m_values.m_TextLogFont.lfWeight, 700);
    EXPECT_EQ(m_values.m_TextLogFont.lfHeight, before.lfHeight);
    EXPECT_EQ(m_values.m_TextLogFont.lfEscapement, 900);
    // The switch that hid the size list while the font dialog was open is off again.
    EXPECT_EQ(AppSettings().m_bFixedTextSize, 0);
    EXPECT_EQ(m_values.m_bFixedTextSize, 0);
}

TEST_F(TextDialogs, TextEditWithoutAStringChangesOnlyFontAndSize) {
    CDlgTextEdit d(m_values);
    d.SetTextAndFont(CString(), m_values.m_TextLogFont);
    EXPECT_FALSE(d.Field(kTextDlgText)->enabled);
    // Nothing changed: OK keeps the dialog open, without a message.
    CDlgFailure f = d.Confirm(IDOK);
    EXPECT_TRUE(static_cast<bool>(f));
    EXPECT_TRUE(f.text.empty());
    d.m_bFixed = 1;
    d.OnChanged(kTextDlgFixed);
    EXPECT_FALSE(static_cast<bool>(d.Confirm(IDOK)));

    CDlgTextEdit one(m_values);
    one.SetTextAndFont(S("文字"), m_values.m_TextLogFont);
    one.OnTextEdited(kTextDlgText, "");
    EXPECT_TRUE(static_cast<bool>(one.Confirm(IDOK)));
    one.OnTextEdited(kTextDlgText, std::string(129, 'a'));
    f = one.Confirm(IDOK);
    EXPECT_FALSE(f.text.empty());
    one.OnTextEdited(kTextDlgText, std::string(128, 'a'));
    EXPECT_FALSE(static_cast<bool>(one.Confirm(IDOK)));
}

TEST_F(TextDialogs, ProgramFontStartsAsTheDrawingDefault) {
    const CAppSettings fresh;
    const LOGFONT& font = fresh.m_TextLogFont;
    EXPECT_EQ(vq::ToUtf8(font.lfFaceName), "ＭＳ ゴシック");
    EXPECT_EQ(font.lfEscapement, 450);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfCharSet, 1);
    EXPECT_EQ(font.lfOutPrecision, 7);
    EXPECT_EQ(font.lfHeight, 0);
}

}  // namespace
