#pragma once
// Number formatting and parsing that ignore the process locale: "%f" always writes a
// dot, and parsing always reads one, as the stored files expect.
#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

namespace vq {

std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatCV(const char* fmt, va_list args);

// Parses a whole decimal number (surrounding blanks allowed); nullopt on anything else.
std::optional<double> ParseDouble(std::string_view s);
std::optional<long long> ParseInt(std::string_view s);

// C library style: the longest valid prefix, 0 when there is none (atoi/atof in the C locale).
double AtoF(std::string_view s);
long long AtoI(std::string_view s);

}  // namespace vq
