#pragma once
// The scanner layer over SANE. Every call opens the library and closes it again, so a
// scanner plugged in while the program runs is seen by the next call and nothing stays
// open between scans.
#include <string>
#include <utility>
#include <vector>

#include "platform/scanner.h"

class CSaneScanner : public CScanner {
public:
    bool IsAvailable() override;
    std::vector<CScanSource> Sources() override;
    ScanResult Acquire(const std::string& source, double dpi, const ScanProgressFunc& progress,
                       CScanPage* page, std::string* error) override;

    // Options set on the device after the program's own, by name and value as text
    // (a file reader's file name, say). Empty in the program.
    std::vector<std::pair<std::string, std::string>> presets;
};
