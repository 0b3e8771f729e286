/*
 * Builds a form from the numbered keys of one INI file and writes its values to another. A key's
 * position in form.keys decides its entry name on writing, so the order must stay as loaded. Date
 * and flag keys are recognised by their label alone.
 */
#include "dialogs/qpxdata.h"

#include <cstdio>
#include <string>

#include "platform/cp932.h"
#include "platform/ini.h"
#include "platform/msgbox.h"

namespace {

constexpr const char* kSection = "KEY";
const CString kDateLabel(vq::FromUtf8("入力年月日"));
const CString kFlagLabel(vq::FromUtf8("登録フラグ"));

std::string KeyName(int n) {
    char name[16];
    // Two digits either way: 1 gives "qPX01", 14 gives "qPX14".
    std::snprintf(name, sizeof name, n < 10 ? "qPX0%1d" : "qPX%2d", n);
    return name;
}

}  // namespace

CQpxForm LoadQpxForm(const char* linkFile, const char* today) {
    CIniFile ini;
    ini.Load(linkFile);
    CQpxForm form;
    std::string text;
    if (ini.Lookup(kSection, "Keynum", text) && !text.empty()) {
        form.keyNumText = CString(text);
        form.count = ini.GetInt(kSection, "Keynum", kQpxMaxKeys);
    } else {
        form.keyNumText = CString("14");
        form.count = kQpxMaxKeys;
    }
    // form.count keeps the number as read even when it is above the limit; zero or less loads no
    // keys.
    const int shown = form.count < kQpxMaxKeys ? form.count : kQpxMaxKeys;
    for (int n = 1; n <= shown; ++n) {
        CQpxKey key;
        key.label = ini.GetString(kSection, KeyName(n).c_str());
        // Without a length entry the limit is 0, and WriteQpxRequest then accepts only an empty
        // value.
        key.maxLength = ini.GetInt(kSection, (KeyName(n) + "L").c_str(), 0);
        if (key.label == kDateLabel) key.value = CString(today ? today : "");
        if (key.label == kFlagLabel) key.value = CString("0");
        form.keys.push_back(key);
    }
    return form;
}

int WriteQpxRequest(const char* requestFile, const CQpxForm& form) {
    CIniFile ini;
    ini.Load(requestFile);
    ini.Write(kSection, "KeyNum", form.keyNumText);
    int result = -1;
    for (int i = 0; i < static_cast<int>(form.keys.size()); ++i) {
        const CQpxKey& key = form.keys[static_cast<std::size_t>(i)];
        // The registration flag is always sent as not registered.
        const CString value = key.label == kFlagLabel ? CString("0") : key.value;
        if (value.GetLength() > key.maxLength) {
            MessageBoxUtf8(vq::ToUtf8(key.label.str()) + "の長さが不正です。", MB_OK);
            // Leaving the loop still reaches Save: if the third key is too long, the first two are
            // stored and 2 is returned.
            result = i;
            break;
        }
        ini.Write(kSection, KeyName(i + 1).c_str(), key.label + "," + value);
    }
    // A failed save takes precedence, so -2 also replaces the index of a key that was too long.
    return ini.Save(requestFile) ? result : -2;
}
