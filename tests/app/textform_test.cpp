// The markup editor's window offscreen: every markup code shows as one labelled box, its
// text comes back from the edit unchanged, a button puts its code at the caret, and the
// window's texts are whole in the Japanese font.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>

#include "app_fixture.h"
#include "dialogs/textedit.h"
#include "platform/cp932.h"
#include "ui/textform.h"

namespace apptest {
namespace {

class TextFormTest : public AppTest {};

TEST_F(TextFormTest, MarkupShowsAsBoxesAndComesBackUnchanged) {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPointSize(10);
    const QFont saved = QApplication::font();
    QApplication::setFont(font);
    for (int tmpl : {kTextEditSymbolTemplate, kDimValueEditTemplate}) {
        SCOPED_TRACE(tmpl);
        CDlgTextEditSymbol sym;
        CDlgDimValueEdit dim;
        CTextMarkupEditor& model = tmpl == kTextEditSymbolTemplate
                                       ? static_cast<CTextMarkupEditor&>(sym)
                                       : static_cast<CTextMarkupEditor&>(dim);
        // A text that holds every markup code the editors insert.
        std::string stored = "A";
        for (const CTextCodeButton& b : TextMarkupButtons())
            if (model.HasButton(b.id)) stored += std::string(b.code) + "x";
        model.m_strResult = CString(stored);
        model.OnInitDialog();
        CTextMarkupForm form(model);
        form.show();
        ExpectTextsWhole(&form, font);
        CMarkupEdit* edit = form.edit();
        // Each code is one character of the edit, drawn as a box, not a glyph.
        int objects = 0;
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().objectType() != QTextFormat::NoObject)
                    objects += it.fragment().length();
        int codes = 0;
        for (const CTextCodeButton& b : TextMarkupButtons())
            codes += model.HasButton(b.id) && b.code[1] != '\xC5';
        EXPECT_GE(objects, codes);
        EXPECT_EQ(EditTextFromUtf8(edit->editText()), model.m_strEdit);

        // 上付 after the first character: the code goes in at the caret.
        edit->setCaret(1);
        auto* up = qobject_cast<QPushButton*>(form.button(3576));
        ASSERT_NE(up, nullptr);
        up->click();
        const std::string now = EditTextFromUtf8(edit->editText()).str();
        EXPECT_EQ(now.substr(0, 3), "A\xF0\xC3");
        EXPECT_EQ(edit->textCursor().position(), 2);
        // 改行 only in the dimension value editor.
        EXPECT_EQ(form.button(3585) != nullptr, tmpl == kDimValueEditTemplate);
        form.close();
    }
    QApplication::setFont(saved);
}

}  // namespace
}  // namespace apptest
