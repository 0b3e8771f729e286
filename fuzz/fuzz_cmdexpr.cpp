// Values typed into the command bar: the arithmetic expression evaluator behind them (the
// command bar's own degree-minute-second and ratio rewriting lives with the tools, which
// the fuzz build leaves out).
#include <cstdint>
#include <string>

#include "platform/scriptvalue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;
    double value = 0;
    ScriptGetValueReal(text.c_str(), &value);
    return 0;
}
