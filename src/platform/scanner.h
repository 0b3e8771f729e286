#pragma once
// The scanner layer: which scanners there are and one page from one of them, as a
// bilevel image with the resolution it was scanned at. The program sees only this
// interface; the SANE library stands behind it (platform/sanescanner), tests put a double
// in its place.
#include <functional>
#include <string>
#include <vector>

#include "platform/progress.h"
#include "platform/types.h"

// One scanned page, top row first, (width + 7) / 8 bytes a row, the leftmost pixel in
// the high bit, a set bit black.
struct CScanPage {
    int width = 0;
    int height = 0;
    // The resolution the scanner reports for the page (0 when it tells none) and the
    // whole-number resolution it was asked for, taken when the first is unusable.
    double dpi = 0;
    int requestedDpi = 0;
    std::vector<BYTE> rows;
    int RowBytes() const { return (width + 7) / 8; }
    bool Black(int x, int y) const {
        return (rows[static_cast<size_t>(y) * static_cast<size_t>(RowBytes()) +
                     static_cast<size_t>(x / 8)] &
                (0x80 >> (x % 8))) != 0;
    }
};

struct CScanSource {
    std::string name;   // what the scanner is opened by
    std::string label;  // vendor and model, for people
};

enum class ScanResult {
    Ok,
    NoSource,   // no scanner, or the chosen one cannot be opened
    Failed,     // the scanner broke off or delivered nothing usable
    Cancelled,  // stopped by the user
};

// Told how far the page has come (percent, -1 while unknown); false stops the scan.
using ScanProgressFunc = std::function<bool(int percent)>;

class CScanner {
public:
    virtual ~CScanner() = default;
    // Whether scanners can be used at all (the scanner library answers).
    virtual bool IsAvailable() = 0;
    // The scanners present now; empty when there are none.
    virtual std::vector<CScanSource> Sources() = 0;
    // Scans one page from the named scanner (empty: the first one), in black and white
    // where the scanner can, asking for the resolution dpi. error receives the scanner's
    // own words for a failure.
    virtual ScanResult Acquire(const std::string& source, double dpi,
                               const ScanProgressFunc& progress, CScanPage* page,
                               std::string* error) = 0;
};

// Shows a long scan's progress with a way to stop it.
using CScanProgressUi = CProgressUi;

// What a window scans with: the device, the window showing a long scan's progress and the
// scanner the user chose, for the rest of the run. The main window owns one with the SANE
// scanner; tests build one with a double.
struct CScanning {
    CScanner* scanner = nullptr;          // not owned; null: no scanner can be used
    CScanProgressUi* progress = nullptr;  // not owned; null: the scan runs to its end
    std::string sourceName;               // empty: the first scanner found
};
