// Values typed into the command bar: the expression evaluator with its degree-minute-
// second and ratio forms, and the script-value reader behind it.
#include <cstdint>
#include <string>

#include "platform/scriptvalue.h"
#include "tools/cmdbar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    double value = 0;
    EvaluateExpression(text, &value);
    std::string dms = text;
    ConvertDegMinSec(dms);
    std::string ratio = text;
    ConvertRatioToAngle(ratio);
    if (text.find('\0') == std::string::npos) ScriptGetValueReal(text.c_str(), &value);
    return 0;
}
