/*
 * Formatting and parsing of numbers run under one C locale object: formatting switches the calling
 * thread to it while vsnprintf works, and floating-point parsing hands it to strtod_l. The strict
 * parsers trim blanks and insist that the whole text is used up, while the C-style ones keep
 * whatever prefix converts. All parsers copy their view into a string first, because the C
 * functions need a terminating zero.
 */
#include "platform/numfmt.h"

#include <locale.h>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vq {
namespace {

locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches this thread to the C locale for the life of the object.
class CLocaleScope {
public:
    CLocaleScope() : m_old(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string FormatCV(const char* fmt, va_list args) {
    CLocaleScope scope;
    va_list copy;
    // An argument list can be walked only once, so the first pass uses a copy and leaves args for
    // the second.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    // n leaves out the terminating zero: 255 characters still fit, 256 need the big buffer of 257
    // bytes.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string FormatC(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = FormatCV(fmt, ap);
    va_end(ap);
    return s;
}

std::optional<double> ParseDouble(std::string_view s) {
    s = TrimBlanks(s);
    if (s.empty() || s.size() > 400) return std::nullopt;
    std::string buf(s);
    char* end = nullptr;
    double v = strtod_l(buf.c_str(), &end, CLocale());
    // Parsing "1.5mm" stops at the first "m", short of the end, so it is refused.
    if (end != buf.c_str() + buf.size()) return std::nullopt;
    return v;
}

std::optional<long long> ParseInt(std::string_view s) {
    s = TrimBlanks(s);
    if (s.empty() || s.size() > 40) return std::nullopt;
    std::string buf(s);
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it; an old error would refuse a good number.
    errno = 0;
    long long v = std::strtoll(buf.c_str(), &end, 10);
    if (errno != 0 || end != buf.c_str() + buf.size()) return std::nullopt;
    return v;
}

double AtoF(std::string_view s) {
    std::string buf(s.substr(0, 400));
    return strtod_l(buf.c_str(), nullptr, CLocale());
}

long long AtoI(std::string_view s) {
    std::string buf(s.substr(0, 40));
    return std::strtoll(buf.c_str(), nullptr, 10);
}

}  // namespace vq
