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

// Whether this process has opened the scanner library. A backend stops its reading
// thread by cancelling it, and one cancelled inside the C library can leave the C
// library's locale lock held: a shared library's destructor that takes the lock then
// hangs the process's exit. A process that scanned ends without those destructors.
bool SaneLibraryWasOpened();
