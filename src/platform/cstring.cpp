/*
 * Implements the string operations on CP932 bytes held in m_s. Positions and lengths count bytes,
 * not characters. Searching, removing and changing case walk forward from a character start and
 * step two bytes over a lead byte, because a trail byte may have the value of an ASCII character
 * and cannot be recognised on its own. Out-of-range arguments are clamped or give an unchanged
 * string or -1.
 */
#include "platform/cstring.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/numfmt.h"

// Both sides are lowered in copies and then compared as bytes, which affects order too: 'Z' sorts
// after '_' here, though its own code is lower. A null s counts as empty.
int CString::CompareNoCase(const char* s) const {
    CString a(*this), b(s);
    a.MakeLower();
    b.MakeLower();
    return a.m_s.compare(b.m_s);
}

CString CString::Left(int n) const {
    n = std::clamp(n, 0, GetLength());
    return CString(m_s.substr(0, static_cast<size_t>(n)));
}

CString CString::Right(int n) const {
    n = std::clamp(n, 0, GetLength());
    return CString(m_s.substr(m_s.size() - static_cast<size_t>(n)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// first is clamped before n, so n is limited to what really follows: on 5 bytes, Mid(3, 10)
// returns the last 2. A negative first becomes 0 without shortening n.
CString CString::Mid(int first, int n) const {
    first = std::clamp(first, 0, GetLength());
    n = std::clamp(n, 0, GetLength() - first);
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(n)));
}

namespace {

// Offsets of the character starts at or after start (start itself must be one) whose
// bytes begin with sub. Double-byte characters are stepped over whole, so a trail byte
// (which can be '\\', ']' or a letter) never matches on its own.
size_t FindFrom(const std::string& s, std::string_view sub, size_t start) {
    if (sub.empty()) return start <= s.size() ? start : std::string::npos;
    for (size_t i = start; i + sub.size() <= s.size();) {
        if (s.compare(i, sub.size(), sub) == 0) return i;
        // For the bytes 83 5C and a search for 5C, i goes from 0 to 2 and the trail byte is not
        // reported.
        i += IsCp932LeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
    }
    return std::string::npos;
}

// The start of the character that holds byte index i, counting from the string's start.
size_t CharStartAtOrAfter(const std::string& s, size_t i) {
    size_t p = 0;
    while (p < i && p < s.size()) p += IsCp932LeadByte(static_cast<unsigned char>(s[p])) ? 2 : 1;
    return p;
}

}  // namespace

int CString::Find(char ch, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    auto p = FindFrom(m_s, std::string_view(&ch, 1),
                      CharStartAtOrAfter(m_s, static_cast<size_t>(start)));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* sub, int start) const {
    // start may equal the length here, unlike in the char version; an empty sub is then found at
    // the end.
    if (!sub || start < 0 || start > GetLength()) return -1;
    auto p = FindFrom(m_s, sub, CharStartAtOrAfter(m_s, static_cast<size_t>(start)));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const {
    int found = -1;
    for (size_t i = 0; i < m_s.size();) {
        if (m_s[i] == ch) found = static_cast<int>(i);
        i += IsCp932LeadByte(static_cast<unsigned char>(m_s[i])) ? 2 : 1;
    }
    return found;
}

// The result is built aside and inserted text is not searched again: replacing "a" by "aa" in
// "aba" gives "aabaa" and returns 2.
int CString::Replace(const char* from, const char* to) {
    if (!from || !*from) return 0;
    std::string f(from), t(to ? to : "");
    int count = 0;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = FindFrom(m_s, f, pos);
        if (hit == std::string::npos) break;
        out.append(m_s, pos, hit - pos);
        out += t;
        pos = hit + f.size();
        ++count;
    }
    if (count) {
        out.append(m_s, pos, std::string::npos);
        m_s = std::move(out);
    }
    return count;
}

int CString::Remove(char ch) {
    std::string out;
    out.reserve(m_s.size());
    int count = 0;
    for (size_t i = 0; i < m_s.size();) {
        size_t n = IsCp932LeadByte(static_cast<unsigned char>(m_s[i])) ? 2 : 1;
        // A double-byte character is kept even if one of its bytes equals ch.
        if (n == 1 && m_s[i] == ch) {
            ++count;
        } else {
            out.append(m_s, i, n);
        }
        i += n;
    }
    m_s = std::move(out);
    return count;
}

int CString::Insert(int index, const char* s) {
    index = std::clamp(index, 0, GetLength());
    m_s.insert(static_cast<size_t>(index), s ? s : "");
    return GetLength();
}

int CString::Delete(int index, int count) {
    // A negative count must stop here, because the cast to size_t would turn it into a huge one. A
    // count past the end is cut by erase.
    if (index < 0 || index >= GetLength() || count <= 0) return GetLength();
    m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

// Trail bytes can be letters: raising the 61 in 83 61 to 41 would produce a different character.
static void ChangeCase(std::string& s, bool upper) {
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (IsCp932LeadByte(c)) {
            ++i;  // keep the trail byte as it is
            continue;
        }
        if (upper && c >= 'a' && c <= 'z') s[i] = static_cast<char>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') s[i] = static_cast<char>(c + 32);
    }
}

CString& CString::MakeUpper() {
    ChangeCase(m_s, true);
    return *this;
}
CString& CString::MakeLower() {
    ChangeCase(m_s, false);
    return *this;
}

static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i])) ++i;
    m_s.erase(0, i);
    return *this;
}

// Scanning from the back is possible here because trail bytes start at 0x40, above every character
// IsSpace accepts.
CString& CString::TrimRight() {
    while (!m_s.empty() && IsSpace(m_s.back())) m_s.pop_back();
    return *this;
}

CString& CString::TrimLeft(char ch) {
    size_t i = 0;
    while (i < m_s.size() && m_s[i] == ch) ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char ch) {
    // Walk forward so that the trail byte of a double-byte character is never taken for ch.
    size_t keep = 0;
    for (size_t i = 0; i < m_s.size();) {
        size_t n = IsCp932LeadByte(static_cast<unsigned char>(m_s[i])) ? 2 : 1;
        // keep is the end of the last character that is not ch: "axbxx" trimmed of 'x' keeps 3
        // bytes. The min covers a lead byte standing last, where i + 2 would pass the end.
        if (n == 2 || m_s[i] != ch) keep = std::min(i + n, m_s.size());
        i += n;
    }
    m_s.resize(keep);
    return *this;
}

// The text is complete before m_s is replaced, so an argument may point into this string.
void CString::FormatV(const char* fmt, va_list args) { m_s = vq::FormatCV(fmt, args); }

void CString::Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    FormatV(fmt, ap);
    va_end(ap);
}

void CString::AppendFormat(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    m_s += vq::FormatCV(fmt, ap);
    va_end(ap);
}

// Grows the string if needed but does not shrink it. The pointer holds until the string is next
// changed; call ReleaseBuffer after writing to set the real length.
char* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength));
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length means up to the first zero byte: GetBuffer(10) on an empty string, filled
    // with "abc", ends up 3 long.
    if (newLength < 0) newLength = static_cast<int>(std::strlen(m_s.c_str()));
    m_s.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}
