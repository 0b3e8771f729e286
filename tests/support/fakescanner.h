#pragma once
// A scanner for tests that hands over a page it was given, or the failure it was told to
// give, and reports progress in four steps on the way.
#include <string>

#include "platform/scanner.h"

namespace fakescan {

class FakeScanner : public CScanner {
public:
    bool IsAvailable() override { return available; }
    std::vector<CScanSource> Sources() override { return sources; }
    ScanResult Acquire(const std::string& source, double dpi, const ScanProgressFunc& progress,
                       CScanPage* out, std::string* err) override {
        ++scans;
        askedSource = source;
        askedDpi = dpi;
        for (int p = 25; p <= 100; p += 25)
            if (progress && !progress(p)) return ScanResult::Cancelled;
        *err = error;
        if (result == ScanResult::Ok) *out = page;
        return result;
    }
    bool available = true;
    std::vector<CScanSource> sources;
    CScanPage page;
    ScanResult result = ScanResult::Ok;
    std::string error;
    int scans = 0;
    std::string askedSource;
    double askedDpi = 0;
};

// A page of w x h pixels at dpi whose black pixels ink(x, y) tells.
template <class Ink>
CScanPage MakePage(int w, int h, double dpi, Ink ink) {
    CScanPage p;
    p.width = w;
    p.height = h;
    p.dpi = dpi;
    p.requestedDpi = 200;
    p.rows.assign(static_cast<size_t>(p.RowBytes()) * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y))
                p.rows[static_cast<size_t>(y) * static_cast<size_t>(p.RowBytes()) +
                       static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    return p;
}

}  // namespace fakescan
