/*
 * Frames and packs the messages between the program and its scan program. An Encode function fills
 * a Writer, Send puts kind and length before that body, Receive reads the frame back, and a Decode
 * function takes the body apart through a Reader. Bodies carry no field names or types, so a
 * Decode function must read in the exact order its Encode function wrote. After a failed read the
 * Reader yields only zeros and empty values, which lets DecodeScan read all its fields and test
 * Ok() once.
 */
#include "platform/scanwire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace scanwire {

namespace {

// Larger than a black-and-white A0 page at 1200 dpi, smaller than anything that would
// make a bad length allocate the machine away.
constexpr std::uint32_t kMaxBody = 1u << 30;

// A stream socket may take only part of the bytes, so the loop goes on from where the last call
// stopped; a call interrupted by a signal is simply repeated.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool ReadAll(int fd, char* p, size_t n) {
    while (n > 0) {
        const ssize_t k = ::read(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        // Zero is the end of the stream: a message cut off midway fails just like one that never
        // began.
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

}  // namespace

void Writer::Raw(const void* p, size_t n) {
    if (n == 0) return;
    const char* c = static_cast<const char*>(p);
    m_body.insert(m_body.end(), c, c + n);
}
void Writer::Int(std::int64_t v) { Raw(&v, sizeof v); }
void Writer::Real(double v) { Raw(&v, sizeof v); }
void Writer::Text(const std::string& s) {
    Int(static_cast<std::int64_t>(s.size()));
    Raw(s.data(), s.size());
}
void Writer::Bytes(const std::vector<BYTE>& b) {
    Int(static_cast<std::int64_t>(b.size()));
    Raw(b.data(), b.size());
}

bool Reader::Raw(void* p, size_t n) {
    // m_at never passes the body's size, so the subtraction cannot wrap, while m_at + n could.
    // With 10 bytes and m_at at 8, an 8-byte number fails as 8 > 2.
    if (!m_ok || n > m_body.size() - m_at) return m_ok = false;
    if (n == 0) return true;
    std::memcpy(p, m_body.data() + m_at, n);
    m_at += n;
    return true;
}
std::int64_t Reader::Int() {
    std::int64_t v = 0;
    return Raw(&v, sizeof v) ? v : 0;
}
double Reader::Real() {
    double v = 0;
    return Raw(&v, sizeof v) ? v : 0;
}
std::string Reader::Text() {
    const std::int64_t n = Int();
    // The length is tested before it sizes the string, or a corrupt one could ask for a huge
    // allocation.
    if (n < 0 || static_cast<std::uint64_t>(n) > m_body.size() - m_at) {
        m_ok = false;
        return {};
    }
    std::string s(static_cast<size_t>(n), '\0');
    Raw(s.data(), s.size());
    return s;
}
std::vector<BYTE> Reader::Bytes() {
    const std::int64_t n = Int();
    if (n < 0 || static_cast<std::uint64_t>(n) > m_body.size() - m_at) {
        m_ok = false;
        return {};
    }
    std::vector<BYTE> b(static_cast<size_t>(n));
    Raw(b.data(), b.size());
    return b;
}

bool Send(int fd, Kind kind, const std::vector<char>& body) {
    if (body.size() > kMaxBody) return false;
    char head[5];
    head[0] = kind;
    const std::uint32_t n = static_cast<std::uint32_t>(body.size());
    std::memcpy(head + 1, &n, 4);
    return WriteAll(fd, head, sizeof head) && WriteAll(fd, body.data(), body.size());
}

bool Receive(int fd, char* kind, std::vector<char>* body) {
    char head[5];
    if (!ReadAll(fd, head, sizeof head)) return false;
    std::uint32_t n = 0;
    std::memcpy(&n, head + 1, 4);
    if (n > kMaxBody) return false;
    *kind = head[0];
    body->assign(n, '\0');
    return ReadAll(fd, body->data(), n);
}

std::vector<char> EncodeScan(ScanResult r, const std::string& error, const CScanPage& page) {
    Writer w;
    w.Int(static_cast<int>(r));
    w.Text(error);
    w.Int(page.width);
    w.Int(page.height);
    w.Real(page.dpi);
    w.Int(page.requestedDpi);
    w.Bytes(page.rows);
    return w.Body();
}

// On false, *error, page->dpi and page->rows have already been overwritten; *r is set only on
// success.
bool DecodeScan(const std::vector<char>& body, ScanResult* r, std::string* error,
                CScanPage* page) {
    Reader rd(body);
    const std::int64_t code = rd.Int();
    *error = rd.Text();
    const std::int64_t width = rd.Int(), height = rd.Int();
    page->dpi = rd.Real();
    const std::int64_t requested = rd.Int();
    page->rows = rd.Bytes();
    constexpr std::int64_t kMaxSide = std::numeric_limits<int>::max() / 2;
    // Ranges are tested on the 64-bit values, before the casts to int could turn a bad number into
    // a plausible one.
    if (!rd.Ok() || code < static_cast<int>(ScanResult::Ok) ||
        code > static_cast<int>(ScanResult::Cancelled) || width < 0 || height < 0 ||
        width > kMaxSide || height > kMaxSide || requested < 0 || requested > kMaxSide)
        return false;
    page->width = static_cast<int>(width);
    page->height = static_cast<int>(height);
    page->requestedDpi = static_cast<int>(requested);
    // The rows must be exactly the page, or a reader of the page would run off its end.
    if (static_cast<std::uint64_t>(page->RowBytes()) * static_cast<std::uint64_t>(height) !=
        page->rows.size())
        return false;
    *r = static_cast<ScanResult>(code);
    return true;
}

std::vector<char> EncodeSources(const std::vector<CScanSource>& sources) {
    Writer w;
    w.Int(static_cast<std::int64_t>(sources.size()));
    for (const CScanSource& s : sources) {
        w.Text(s.name);
        w.Text(s.label);
    }
    return w.Body();
}

bool DecodeSources(const std::vector<char>& body, std::vector<CScanSource>* sources) {
    Reader rd(body);
    const std::int64_t n = rd.Int();
    sources->clear();
    // The count is not used to reserve space: a count of a million over a body holding two sources
    // fails on the third name and ends the loop. A negative count skips the loop and is refused at
    // the return.
    for (std::int64_t i = 0; rd.Ok() && i < n; ++i) {
        CScanSource s;
        s.name = rd.Text();
        s.label = rd.Text();
        if (rd.Ok()) sources->push_back(std::move(s));
    }
    return rd.Ok() && n >= 0;
}

}  // namespace scanwire
