/*
 * Converts text between CP932 and UTF-8 in a strict and a lossy way. Both ways pass pure ASCII
 * through untouched and hand the rest to a per-thread Converter, whose Run appends output and
 * reports how far it got. The strict functions discard everything unless Run took the whole input.
 * The lossy ones use the consumed count to step over the offending bytes, put a mark in their
 * place and call Run again on the remainder.
 */
#include "platform/cp932.h"

#include <iconv.h>
#include <cerrno>

namespace vq {
namespace {

// One converter per direction and thread, opened on first use and reset before each call.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns the number of input bytes consumed. Stops at
    // the first sequence it cannot convert (complete == false then).
    size_t Run(std::string_view in, std::string& out, bool& complete) {
        complete = false;
        if (!ok()) return 0;
        // Returns the descriptor to its initial state, so nothing left from an earlier input that
        // stopped midway affects this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(in.data());
        size_t il = in.size();
        char buf[4096];
        for (;;) {
            char* op = buf;
            size_t ol = sizeof buf;
            size_t r = iconv(m_cd, &ip, &il, &op, &ol);
            // Append before looking at r: output made ahead of an error is valid and belongs to
            // the input bytes counted as consumed.
            out.append(buf, static_cast<size_t>(op - buf));
            if (r != static_cast<size_t>(-1)) {
                complete = il == 0;
                break;
            }
            // E2BIG only means buf is full. ip and il have already advanced, so the next pass goes
            // on from there with an empty buffer.
            if (errno != E2BIG) break;  // EILSEQ or EINVAL: a sequence it cannot take
        }
        if (complete) {
            // A call without input flushes whatever the converter still holds back.
            char* op = buf;
            size_t ol = sizeof buf;
            iconv(m_cd, nullptr, nullptr, &op, &ol);
            out.append(buf, static_cast<size_t>(op - buf));
        }
        return in.size() - il;
    }

private:
    iconv_t m_cd;
};

Converter& ToUtf8Converter() {
    // An iconv descriptor carries conversion state, so two threads must not use one at the same
    // time.
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& FromUtf8Converter() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Length of the well-formed UTF-8 sequence at the start of s, 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    size_t n;
    // lo and hi bound the second byte only. The narrowed cases exclude overlong forms (E0, F0),
    // surrogates (ED) and values above U+10FFFF (F4).
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    return n;
}

}  // namespace

// The output is cleared first, so the input must not be a view of that same string.
bool TryToUtf8(std::string_view cp932, std::string& utf8) {
    utf8.clear();
    if (IsAscii(cp932)) {
        utf8.assign(cp932);
        return true;
    }
    bool complete;
    ToUtf8Converter().Run(cp932, utf8, complete);
    if (!complete) utf8.clear();
    return complete;
}

bool TryFromUtf8(std::string_view utf8, std::string& cp932) {
    cp932.clear();
    if (IsAscii(utf8)) {
        cp932.assign(utf8);
        return true;
    }
    bool complete;
    FromUtf8Converter().Run(utf8, cp932, complete);
    if (!complete) cp932.clear();
    return complete;
}

std::string ToUtf8(std::string_view cp932) {
    std::string out;
    if (IsAscii(cp932)) return std::string(cp932);
    Converter& conv = ToUtf8Converter();
    while (!cp932.empty()) {
        bool complete;
        size_t used = conv.Run(cp932, out, complete);
        cp932.remove_prefix(used);
        if (complete || cp932.empty()) break;
        // Skip the character it could not read: a lead byte takes its trail byte along.
        size_t skip = 1;
        if (cp932.size() >= 2 && IsCp932LeadByte(static_cast<unsigned char>(cp932[0])) &&
            IsTrailByte(static_cast<unsigned char>(cp932[1])))
            skip = 2;
        // Without a converter Run consumes nothing, so one mark stands for the whole rest.
        if (!conv.ok()) skip = cp932.size();
        out += "\xEF\xBF\xBD";
        cp932.remove_prefix(skip);
    }
    return out;
}

CString FromUtf8(std::string_view utf8) {
    std::string out;
    if (IsAscii(utf8)) return CString(utf8);
    Converter& conv = FromUtf8Converter();
    while (!utf8.empty()) {
        bool complete;
        size_t used = conv.Run(utf8, out, complete);
        utf8.remove_prefix(used);
        if (complete || utf8.empty()) break;
        // A well-formed character that CP932 lacks is skipped whole and gives one '?'. A malformed
        // one loses a single byte: E3 41 becomes "?A".
        size_t skip = Utf8SequenceLength(utf8);
        if (skip == 0) skip = 1;
        if (!conv.ok()) skip = utf8.size();
        out += '?';
        utf8.remove_prefix(skip);
    }
    return CString(std::move(out));
}

}  // namespace vq
