#pragma once
// The scanner layer over SANE. The library never runs in the program's process: every
// call starts the scan program (platform/scanprog), which opens the library, answers one
// request and ends. A scanner plugged in while the program runs is seen by the next call,
// nothing stays open between scans, and a backend that hangs, crashes or breaks the
// memory allocator takes only the scan program with it.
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

// The scan program's path: beside the running program, else where the build put it.
std::string ScanProgramPath();
