#pragma once
// What the program and its scan program say to each other over one socket: messages of a
// one-byte kind, a four-byte length and the body. Bodies are built of numbers, texts and
// byte runs in the machine's own order, as both ends are the same build on one machine.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scanner.h"

namespace scanwire {

// The socket is the scan program's descriptor 3; its standard output and error stay the
// program's, where scanner libraries write their own diagnostics.
inline constexpr int kChannelFd = 3;

enum Kind : char {
    kProgress = 'p',  // int percent, -1 while unknown
    kResult = 'r',    // the answer to the request the program was started with
    kStop = 's',      // from the program: stop the scan (no body)
};

class Writer {
public:
    void Int(std::int64_t v);
    void Real(double v);
    void Text(const std::string& s);
    void Bytes(const std::vector<BYTE>& b);
    const std::vector<char>& Body() const { return m_body; }

private:
    void Raw(const void* p, size_t n);
    std::vector<char> m_body;
};

// Reads a body back; every read past the end or of a length that does not fit fails the
// reader for good, so a truncated message is told, never read past.
class Reader {
public:
    explicit Reader(const std::vector<char>& body) : m_body(body) {}
    std::int64_t Int();
    double Real();
    std::string Text();
    std::vector<BYTE> Bytes();
    bool Ok() const { return m_ok; }

private:
    bool Raw(void* p, size_t n);
    const std::vector<char>& m_body;
    size_t m_at = 0;
    bool m_ok = true;
};

// Writes one whole message; false when the other end has gone. Never raises SIGPIPE.
bool Send(int fd, Kind kind, const std::vector<char>& body = {});

// Reads one whole message; false at the end of the stream, on an error, or on a body
// larger than any page (the other end is not ours, or is broken).
bool Receive(int fd, char* kind, std::vector<char>* body);

// A result's bodies, one per request.
std::vector<char> EncodeScan(ScanResult r, const std::string& error, const CScanPage& page);
bool DecodeScan(const std::vector<char>& body, ScanResult* r, std::string* error,
                CScanPage* page);
std::vector<char> EncodeSources(const std::vector<CScanSource>& sources);
bool DecodeSources(const std::vector<char>& body, std::vector<CScanSource>* sources);

}  // namespace scanwire
