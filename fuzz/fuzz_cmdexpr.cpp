// Values typed into the command bar: leading blanks, degree-minute-second groups and
// ratios rewritten, then the arithmetic evaluated.
#include <cstdint>
#include <string>

#include "tools/framework/cmdbar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;
    double value = 0;
    EvaluateExpression(text, &value);
    return 0;
}
