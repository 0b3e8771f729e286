#pragma once
// The SANE session of the scan program: the only code that calls the scanner library. It
// runs in a process of its own because a backend may cancel its reading thread at any
// instruction, inside the memory allocator too, and leave a lock held for good; a
// backend may also hang or crash. Either takes only this process with it.
#include <string>
#include <utility>
#include <vector>

#include "platform/scanner.h"

// The library, open for the length of one request.
class CSaneSession {
public:
    CSaneSession();
    ~CSaneSession();
    CSaneSession(const CSaneSession&) = delete;
    CSaneSession& operator=(const CSaneSession&) = delete;
    bool ok() const { return m_ok; }
    void* m_handle = nullptr;  // the open device, closed with the session

private:
    bool m_ok = false;
};

std::vector<CScanSource> SaneSources(CSaneSession& session);

// Scans one page from the named scanner (empty: the first), in black and white where the
// scanner can; options are set after the program's own, by name and value as text.
ScanResult SaneAcquire(CSaneSession& session, const std::string& source, double dpi,
                       const std::vector<std::pair<std::string, std::string>>& options,
                       const ScanProgressFunc& progress, CScanPage* page, std::string* error);
