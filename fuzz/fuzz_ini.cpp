// The INI engine: the input is parsed as a file; every key found must be found again by
// name, and a write whose names and value come from the input must read back as written
// when it is accepted, also after the text is parsed afresh.
#include <cstdint>
#include <string>

#include "platform/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CIniFile ini;
    ini.Parse(bytes);
    for (const auto& s : ini.GetSectionNames()) {
        if (s.str().find('\0') != std::string::npos) continue;
        for (const auto& k : ini.GetKeyNames(s)) {
            std::string v;
            if (k.str().find('\0') == std::string::npos && !ini.Lookup(s, k, v)) __builtin_trap();
        }
    }
    // The last three NUL-separated pieces of the input name a section, a key and a value.
    std::string parts[3];
    std::size_t at = bytes.size();
    for (int i = 2; i >= 0 && at > 0; --i) {
        const std::size_t nul = bytes.rfind('\0', at - 1);
        const std::size_t from = nul == std::string::npos ? 0 : nul + 1;
        parts[i] = bytes.substr(from, at - from);
        at = nul == std::string::npos ? 0 : nul;
    }
    auto trimmed = [](std::string s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
        std::size_t b = 0;
        while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
        return s.substr(b);
    };
    if (ini.Write(parts[0].c_str(), parts[1].c_str(), parts[2].c_str())) {
        const std::string want = trimmed(parts[2]);
        std::string got;
        if (!ini.Lookup(parts[0].c_str(), parts[1].c_str(), got) || got != want) __builtin_trap();
        CIniFile again;
        again.Parse(ini.Text());
        if (!again.Lookup(parts[0].c_str(), parts[1].c_str(), got) || got != want) __builtin_trap();
    }
    return 0;
}
