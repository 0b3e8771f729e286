#include "platform/scanner.h"

#include "platform/sanescanner.h"

namespace {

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
