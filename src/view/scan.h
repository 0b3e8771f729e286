#pragma once
// 新規スキャン and スキャナ指定: one page from the scanner becomes a new drawing whose
// paper is the smallest standard size that holds it. Qt-free: the scanner, the dialogs
// and the progress window are reached through the scanner layer and the frame host.
#include <string>
#include <vector>

#include "dialogs/dlgmodel.h"
#include "platform/cmdids.h"
#include "platform/scanner.h"
#include "platform/types.h"

struct CCmdContext;
struct CDlgFailure;

// The paper a page of widthMm x heightMm (whole millimetres) is given: the index of the
// paper table (0 A5 .. 11 B0, 12 custom) and in *orientation 0 portrait (taller than
// wide) or 1 landscape.
int ChooseScanPaper(int widthMm, int heightMm, int* orientation);

// The scan's temporary file in the work folder.
std::string ScanFilePath();

// Writes the page as a one-page Group 4 TIFF at dpi in both directions.
BOOL WriteScanPage(const char* path, const CScanPage& page, double dpi);

// The resolution the new-scan dialog starts with: the page's own, or the one asked for
// when the scanner reports none between 30 and 2000.
double ScanPageResolution(const CScanPage& page);

// Both commands are usable exactly when the host has a scanner and its library can be used.
BOOL CanScan(const CCmdContext& ctx);
void OnNewScan(CCmdContext& ctx);
void OnSelectScanner(CCmdContext& ctx);

// スキャナ指定: the scanners found, one of them chosen.
class CDlgSelectScanner : public CDialogModel {
public:
    // chosen: the scanner's name the dialog starts on and sets when it is confirmed.
    CDlgSelectScanner(const std::vector<CScanSource>& sources, std::string* chosen);
    std::string Title() const override { return "スキャナ指定"; }
    bool HasSave() const override { return false; }
    void Finish(int code) override;
    int m_nChoice = 0;

private:
    std::vector<CScanSource> m_sources;
    std::string* m_chosen;
};
