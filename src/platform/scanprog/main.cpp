// The scan program: runs one request of the scanner layer against the scanner library
// and answers on descriptor 3.
//   vqscan available
//   vqscan sources
//   vqscan scan <source> <dpi> [<option> <value>]...
// It stops a scan when the program asks or goes away.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/scanprog/sanesession.h"
#include "platform/scanwire.h"

namespace {

constexpr int kFd = scanwire::kChannelFd;

// Whether the program has asked to stop, or has gone (the end of the stream).
bool StopAsked() {
    pollfd p{kFd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c = 0;
    const ssize_t n = ::read(kFd, &c, 1);
    return n <= 0 || c == scanwire::kStop;
}

int Scan(CSaneSession& session, int argc, char** argv) {
    if (argc < 4 || (argc - 4) % 2 != 0) return 2;
    const std::string source = argv[2];
    char* end = nullptr;
    const double dpi = std::strtod(argv[3], &end);
    if (end == argv[3] || *end != '\0') return 2;
    std::vector<std::pair<std::string, std::string>> options;
    for (int i = 4; i + 1 < argc; i += 2) options.emplace_back(argv[i], argv[i + 1]);

    int told = -2;
    bool gone = false;
    const ScanProgressFunc progress = [&told, &gone](int percent) {
        if (percent != told) {
            scanwire::Writer w;
            w.Int(percent);
            gone = !scanwire::Send(kFd, scanwire::kProgress, w.Body());
            told = percent;
        }
        return !gone && !StopAsked();
    };
    CScanPage page;
    std::string error;
    const ScanResult r = SaneAcquire(session, source, dpi, options, progress, &page, &error);
    return scanwire::Send(kFd, scanwire::kResult, scanwire::EncodeScan(r, error, page)) ? 0 : 1;
}

int Run(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string request = argv[1];
    CSaneSession session;
    if (request == "available") {
        scanwire::Writer w;
        w.Int(session.ok() ? 1 : 0);
        return scanwire::Send(kFd, scanwire::kResult, w.Body()) ? 0 : 1;
    }
    if (request == "sources")
        return scanwire::Send(kFd, scanwire::kResult,
                              scanwire::EncodeSources(SaneSources(session)))
                   ? 0
                   : 1;
    if (request == "scan") return Scan(session, argc, argv);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rc = Run(argc, argv);
    // The session is closed by now and the answer sent. A backend that cancelled its
    // reading thread can leave the C library's locale lock held, and a shared library's
    // destructor that takes it would hang the exit: end without them.
    std::fflush(nullptr);
    std::_Exit(rc);
}
