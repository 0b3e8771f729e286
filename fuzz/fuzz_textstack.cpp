// The text stack of the settings INI: the input is the settings file. The stack is read,
// saved back and read again: what was read must come back whole and in order, and every
// other section must keep its keys.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_common.h"
#include "platform/arrays.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "settings/settings.h"

namespace {

// Every section but the stack's, with its keys, as the file holds them.
std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> Others(
    const std::string& path) {
    CIniFile ini;
    ini.Load(path.c_str());
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> out;
    // A name holding a NUL cannot be asked for by name: it is not compared.
    for (const CString& name : ini.GetSectionNames())
        if (name.CompareNoCase("TextStack") != 0 && name.str().find('\0') == std::string::npos)
            out.emplace_back(name.str(), ini.GetSectionKeys(name.c_str()));
    // A CR that ends the file without its LF becomes a line end once a section follows it,
    // as with every write that adds a section, and the blanks before it are then trimmed
    // as at the end of any line.
    for (auto& section : out)
        for (auto& key : section.second)
            while (!key.second.empty() && (key.second.back() == '\r' || key.second.back() == ' ' ||
                                           key.second.back() == '\t'))
                key.second.pop_back();
    return out;
}

std::vector<std::string> Stack() {
    CStringArray items;
    LoadTextStack(items);
    std::vector<std::string> out;
    for (int i = 0; i < items.GetSize(); ++i) out.push_back(items[i].str());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CMessageBoxRecorder boxes;
    static const bool once = [] {
        SetMessageBoxService(&boxes);
        setenv("XDG_CONFIG_HOME", fuzz::ScratchFolder().c_str(), 1);
        InitSettingsPaths(AppSettings());
        return true;
    }();
    (void)once;
    boxes.calls.clear();
    const std::string path = GetSettingsIniPath();
    fuzz::PutFileAt(path, data, size);
    const std::vector<std::string> read = Stack();
    for (const std::string& item : read)
        if (item.empty()) std::abort();
    const auto others = Others(path);
    CStringArray items;
    for (const std::string& item : read) items.Add(CString(item));
    if (!SaveTextStack(items)) return 0;  // told to the user; the file is as it was
    if (Stack() != read) std::abort();
    if (Others(path) != others) std::abort();
    return 0;
}
