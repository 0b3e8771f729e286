#include "platform/scanner.h"

#include "platform/sanescanner.h"

namespace {

// The scanner device and the scan's progress window stand in for the one device and the one
// main window the process has; not yet handed down through the frame host.
CScanner* g_scanner = nullptr;
CScanProgressUi* g_progressUi = nullptr;

CScanner& Sane() {
    static CSaneScanner sane;
    return sane;
}

}  // namespace

CScanner& GetScanner() { return g_scanner ? *g_scanner : Sane(); }

CScanner* SetScanner(CScanner* scanner) {
    CScanner* prev = g_scanner;
    g_scanner = scanner;
    return prev;
}

std::string& ScanSourceName() {
    static std::string name;
    return name;
}

CScanProgressUi* SetScanProgressUi(CScanProgressUi* ui) {
    CScanProgressUi* prev = g_progressUi;
    g_progressUi = ui;
    return prev;
}

CScanProgressUi* GetScanProgressUi() { return g_progressUi; }
