/*
 * Checks the string table and the message boxes that quote from it. Table texts are read as UTF-8
 * and as CP932 and taken through both conversions. For the boxes, a recorder with scripted answers
 * becomes the current service while a scope object lives, and the id, text and flags it logged are
 * compared once the scope has ended. The rule for the default button is also tested alone, because
 * the recorder falls back on it when its script runs out.
 */
#include <gtest/gtest.h>

#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/strings.h"

namespace {

TEST(StringTable, TextsAreThoseTheMessagesQuote) {
    EXPECT_EQ(LoadStringId(kMsgCannotRead), "ファイルを読み込むことができません");
    EXPECT_EQ(LoadStringId(kMsgTooManyLayers),
              "レイヤの最大数は64です、これ以上レイヤを追加できません。");
    EXPECT_EQ(LoadStringId(kMsgReadAllPagesPrompt),
              "指定されたﾌｧｲﾙは複数のﾍﾟｰｼﾞを持っています。一括して読込みますか？\n\n\t[はい]"
              "：一括読込\n\t"
              "[いいえ]：ﾍﾟｰｼﾞ指定読込");
    EXPECT_EQ(LoadStringId(59143), "尺度 1/1      ");
    EXPECT_EQ(LoadStringId(kCmdPolylineEdit), "ポリラインの編集を行います\nポリライン編集");
    EXPECT_TRUE(LoadStringId(12345).empty());
    EXPECT_FALSE(HasStringId(12345));
    EXPECT_TRUE(LoadStringCp932(12345).IsEmpty());
    // "ファイル" in CP932.
    EXPECT_EQ(LoadStringCp932(kMsgCannotRead).Left(8), CString("\x83\x74\x83\x40\x83\x43\x83\x8B"));
}

TEST(StringTable, EveryEntryIsValidAndConvertsToCp932) {
    std::vector<UINT> ids = StringTableIds();
    ASSERT_FALSE(ids.empty());
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        if (i) {
            EXPECT_LT(ids[i - 1], ids[i]);  // sorted and unique, as the lookup needs
        }
        EXPECT_FALSE(LoadStringId(ids[i]).empty());
        std::string cp932, back;
        // The round trip must give back the same text, so an entry fails if CP932 lacks one of its
        // characters or maps it back to a different one.
        ASSERT_TRUE(vq::TryFromUtf8(LoadStringId(ids[i]), cp932));
        ASSERT_TRUE(vq::TryToUtf8(cp932, back));
        EXPECT_EQ(back, LoadStringId(ids[i]));
    }
}

TEST(MessageBoxes, RecorderLogsAndAnswersFromItsScript) {
    CMessageBoxRecorder rec;
    // One answer for five calls: the first box takes IDNO, and the other four get the default
    // button of their flags.
    rec.answers = {IDNO};
    {
        CScopedMessageBoxService scope(&rec);
        EXPECT_EQ(MessageBoxId(kMsgSaveVectorsPrompt, MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
        EXPECT_EQ(AfxMessageBox(kMsgCannotSave, MB_ICONERROR),
                  IDOK);  // script empty: default button
        EXPECT_EQ(MessageBoxId(kMsgBackupPrompt, MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
        // The bytes 0x95 0x5C are one CP932 character whose second byte equals a backslash. The
        // log holds UTF-8, so it must show that character whole, and id 0 because the caller
        // passed a text.
        EXPECT_EQ(AfxMessageBox(CString("C:\\\x95\x5C.rvx") + LoadStringCp932(kMsgExistsReplace),
                                MB_YESNO),
                  IDYES);
        EXPECT_EQ(MessageBoxId(1), IDOK);  // an id without text still shows something
    }
    ASSERT_EQ(rec.calls.size(), 5u);
    EXPECT_EQ(rec.calls[0].id, 50201u);
    EXPECT_EQ(rec.calls[0].text, "ベクトル情報(*.RVX)を保存していません。\n保存しますか？");
    EXPECT_EQ(rec.calls[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(rec.calls[3].id, 0u);
    EXPECT_EQ(rec.calls[3].text, "C:\\表.rvxは既に存在します。\n上書きしますか?");
    EXPECT_EQ(rec.calls[4].text, "1");
    EXPECT_NE(&GetMessageBoxService(), &rec);  // the scope put the previous service back
}

TEST(MessageBoxes, DefaultButtons) {
    struct Case {
        UINT flags;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultAnswer(c.flags), c.answer) << c.flags;
}

}  // namespace
