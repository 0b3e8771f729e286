#include "view/scan.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "dialogs/settingsdlg.h"
#include "document/appcore.h"
#include "document/docengines.h"
#include "document/docfile.h"
#include "document/document.h"
#include "document/tiffwriter.h"
#include "platform/dib.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "view/frame.h"

namespace {

constexpr const char* kNoSourceText = "Unable to open default Data Source.";
constexpr const char* kNoScannerText = "スキャナが見つかりません。";
constexpr const char* kFailedText = "スキャナから画像を取り込めませんでした。";

// The scanner's message with its own words for the cause.
void ReportScanError(const char* text, const std::string& cause) {
    std::string s = text;
    if (!cause.empty()) s += "\n" + cause;
    MessageBoxUtf8(s, MB_OK | MB_ICONERROR);
}

// The first paper of the series (table indexes from..to, smallest first) that holds the
// page with room on both sides; -1 when none does.
int FirstHolding(int from, int to, int l, int s) {
    for (int i = from; i <= to; ++i) {
        int pl = 0, ps = 0;
        GetStandardPaperSides(i, &pl, &ps);
        if (l < pl && s < ps) return i;
    }
    return -1;
}

int Surplus(int paper, int l, int s) {
    int pl = 0, ps = 0;
    GetStandardPaperSides(paper, &pl, &ps);
    return pl * ps - l * s;
}

// The scan with the progress window around it, when there is one.
ScanResult AcquireWithProgress(const CScanning& scanning, double dpi, CScanPage* page,
                               std::string* error) {
    CScanProgressUi* ui = scanning.progress;
    if (ui) ui->Begin();
    const ScanResult r = scanning.scanner->Acquire(
        scanning.sourceName, dpi, [ui](int percent) { return !ui || ui->Step(percent); }, page,
        error);
    if (ui) ui->End();
    return r;
}

// The host's scanning when it has a scanner; null otherwise.
CScanning* ScanningOf(const CCmdContext& ctx) {
    CScanning* scanning = ctx.host ? ctx.host->Scanning() : nullptr;
    return scanning && scanning->scanner ? scanning : nullptr;
}

}  // namespace

int ChooseScanPaper(int widthMm, int heightMm, int* orientation) {
    *orientation = heightMm > widthMm ? 0 : 1;
    const int l = std::max(widthMm, heightMm), s = std::min(widthMm, heightMm);
    const int b = FirstHolding(6, 11, l, s);
    if (b < 0) return 12;
    const int a = FirstHolding(0, 5, l, s);
    if (a < 0) return b;
    return Surplus(a, l, s) < Surplus(b, l, s) ? a : b;
}

std::string ScanFilePath() { return MakeTempPath("_S_C_A_N.tif"); }

BOOL WriteScanPage(const char* path, const CScanPage& page, double dpi) {
    if (page.width <= 0 || page.height <= 0) return FALSE;
    BITMAPINFO1 info;
    info.bmiHeader.biWidth = page.width;
    info.bmiHeader.biHeight = page.height;
    info.bmiHeader.biBitCount = 1;
    info.bmiColors[0] = RGBQUAD{255, 255, 255, 0};
    info.bmiColors[1] = RGBQUAD{0, 0, 0, 0};
    const DWORD stride = DibRowStride(page.width, 1);
    info.bmiHeader.biSizeImage = stride * static_cast<DWORD>(page.height);
    // The DIB's rows run bottom-up.
    std::vector<BYTE> bits(info.bmiHeader.biSizeImage, 0);
    const size_t rb = static_cast<size_t>(page.RowBytes());
    for (int y = 0; y < page.height; ++y)
        std::copy_n(
            page.rows.begin() + static_cast<long>(static_cast<size_t>(y) * rb), rb,
            bits.begin() + static_cast<long>(static_cast<size_t>(page.height - 1 - y) * stride));
    return WriteTiffFile(path, info, bits.data(), dpi, dpi, kTiffCompressionG4, FALSE);
}

double ScanPageResolution(const CScanPage& page) {
    if (page.dpi >= 30 && page.dpi <= 2000) return page.dpi;
    return page.requestedDpi;
}

BOOL CanScan(const CCmdContext& ctx) {
    const CScanning* scanning = ScanningOf(ctx);
    return scanning && scanning->scanner->IsAvailable() ? TRUE : FALSE;
}

void OnNewScan(CCmdContext& ctx) {
    const CScanning* scanning = ScanningOf(ctx);
    if (!scanning) return;
    CAppSettings& settings = ctx.host->Settings();
    CScanPage page;
    std::string error;
    switch (AcquireWithProgress(*scanning, settings.m_dDefaultResolution, &page, &error)) {
        case ScanResult::Ok:
            break;
        case ScanResult::NoSource:
            ReportScanError(kNoSourceText, error);
            return;
        case ScanResult::Failed:
            ReportScanError(kFailedText, error);
            return;
        case ScanResult::Cancelled:
            return;
    }

    CDlgNewScan dlg;
    dlg.m_dDpi = ScanPageResolution(page);
    if (RunHostDialog(ctx, dlg) != IDOK) return;
    const double dpi = dlg.m_dDpi;

    const std::string path = ScanFilePath();
    const BOOL written = WriteScanPage(path.c_str(), page, dpi);
    const int w = static_cast<int>(std::trunc(UnitToMm(UNIT_PIXEL, page.width, dpi)));
    const int h = static_cast<int>(std::trunc(UnitToMm(UNIT_PIXEL, page.height, dpi)));
    page = CScanPage{};  // the image is not needed any more
    std::error_code ec;
    if (!written) {
        std::filesystem::remove(path, ec);
        return;
    }

    // The new drawing takes its resolution and paper from the settings: the scan's are put
    // there for the new drawing alone.
    const double savedDpi = settings.m_dDefaultResolution;
    CPaperSettings& ps = settings.m_PaperSettings;
    const int savedPaper = ps.m_nPaper, savedW = ps.m_nWidth, savedH = ps.m_nHeight,
              savedOrientation = ps.m_nOrientation;
    if (dpi > 0) settings.m_dDefaultResolution = dpi;
    // A custom paper keeps its long side in the width and its short side in the height,
    // as the document lays the two out by the orientation.
    if (w > 0 && h > 0) {
        ps.m_nWidth = std::max(w, h);
        ps.m_nHeight = std::min(w, h);
    }
    ps.m_nPaper = ChooseScanPaper(w, h, &ps.m_nOrientation);

    CQvelDoc* before = GetActiveDocument();
    {
        const CNewDocModeScope scanMode(2);
        ctx.host->FileNew();
    }
    settings.m_dDefaultResolution = savedDpi;
    ps.m_nPaper = savedPaper;
    ps.m_nWidth = savedW;
    ps.m_nHeight = savedH;
    ps.m_nOrientation = savedOrientation;

    CQvelDoc* doc = GetActiveDocument();
    if (!doc || doc == before || !doc->ActiveLayer()) {
        std::filesystem::remove(path, ec);
        return;
    }
    const CDocEngineScope bound(*doc);
    if (!doc->ActiveLayer()->LoadRaster(path.c_str())) {
        std::filesystem::remove(path, ec);
        MessageBoxId(kMsgCannotRead, MB_ICONERROR);
        // A drawing without its page is of no use: it goes again, asking nothing.
        doc->SetModifiedFlag(kDocSaved);
        ctx.host->FileClose();
        ctx.host->RefreshFrame();
        return;
    }
    doc->ClearSelection(FALSE);
    // The scanned page exists nowhere else: closing the drawing asks to save it.
    doc->SetModifiedFlag(kDocModified);
    doc->UpdateAllViews();
    std::filesystem::remove(path, ec);
    ctx.host->RefreshFrame();
}

void OnSelectScanner(CCmdContext& ctx) {
    CScanning* scanning = ScanningOf(ctx);
    if (!scanning) return;
    const std::vector<CScanSource> sources = scanning->scanner->Sources();
    if (sources.empty()) {
        MessageBoxUtf8(kNoScannerText, MB_OK | MB_ICONWARNING);
        return;
    }
    CDlgSelectScanner dlg(sources, &scanning->sourceName);
    if (RunHostDialog(ctx, dlg) == IDOK) dlg.Finish(IDOK);
}

CDlgSelectScanner::CDlgSelectScanner(const std::vector<CScanSource>& sources, std::string* chosen)
    : m_sources(sources), m_chosen(chosen) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < sources.size(); ++i) {
        labels.push_back(sources[i].label);
        if (sources[i].name == *chosen) m_nChoice = static_cast<int>(i);
    }
    AddChoice(3550, "スキャナ(&S):", &m_nChoice, labels);
}

void CDlgSelectScanner::Finish(int code) {
    if (code != IDOK || m_nChoice < 0 || m_nChoice >= static_cast<int>(m_sources.size())) return;
    *m_chosen = m_sources[static_cast<size_t>(m_nChoice)].name;
}
