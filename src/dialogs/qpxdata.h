#pragma once
// The data of the drawing-file manager's registration (プロパティの設定): the keys the
// manager's link file asks for, and the request file written from the typed values. The
// manager, its registration program and the window of the dialog are not part of this
// system; the files are.
#include <vector>

#include "platform/cstring.h"

inline constexpr int kQpxMaxKeys = 14;

struct CQpxKey {
    CString label;      // from the link file ("qPX01" ...)
    CString value;      // typed, or preset for the date and flag labels
    int maxLength = 0;  // greatest length in bytes ("qPX01L" ...)
};

struct CQpxForm {
    CString keyNumText;         // "Keynum" as read, "14" when missing or empty
    int count = kQpxMaxKeys;    // the number the link file gives
    std::vector<CQpxKey> keys;  // the keys shown: at most 14
};

// The keys of the link file (section "KEY"); today is the date in eight digits that a
// "入力年月日" key shows, a "登録フラグ" key shows "0".
CQpxForm LoadQpxForm(const char* linkFile, const char* today);

// Writes "KeyNum" and the keys ("label,value") into the request file, entry by entry over
// what it holds. A value longer than its key allows stops the writing with
// "%sの長さが不正です。" (the key's label): the key's index from 0 is returned, -1 when
// every key was written, -2 when the file could not be written.
int WriteQpxRequest(const char* requestFile, const CQpxForm& form);
