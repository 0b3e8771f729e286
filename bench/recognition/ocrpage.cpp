// Recognition of a generated A4 page at 300 dpi: 40 lines of mixed Japanese and Latin
// text in IPA Gothic. Prints the time of one recognition through the engine layer (the
// text commands' road: work image, deskew, recognition, records, result), the same page
// through the plain Tesseract interface as the peer, and the character error rate of
// both against the generated text (spaces left out of both sides).
//
// Usage: bench_ocrpage
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/benchutil.h"
#include "platform/cp932.h"
#include "recognition/ocrengine.h"
#include "recognition/page_render.h"
#include "recognition/tessbackend.h"
#include "settings/settings.h"

namespace {

const char* const kWords[] = {"図面番号", "東京都千代田区", "配管系統図", "第3工区",
                              "A-12",     "Rev.5",          "縮尺1/100",  "給水管",
                              "排水",     "B-204",          "設計",       "承認",
                              "平面図",   "No.17",          "電気設備",   "GL+350"};

double ErrorRate(const std::string& reference, const std::string& read) {
    const std::vector<int> ref = page::Cp932Chars(reference);
    return ref.empty() ? 0.0 : 100.0 * page::EditDistance(ref, page::Cp932Chars(read)) / ref.size();
}

}  // namespace

int main() {
    if (TesseractDataFolder().empty()) {
        std::printf("ocrpage: no Japanese recognition data, nothing measured\n");
        return 0;
    }
    // A4 at 300 dpi, 40 lines at 80 px with 44 px characters (about 10.5 pt).
    const int w = 2480, h = 3508;
    std::mt19937 rng(41);
    std::vector<page::Text> texts;
    std::string reference;
    for (int i = 0; i < 40; ++i) {
        std::string line;
        while (true) {
            const std::string word = kWords[rng() % std::size(kWords)];
            if (line.size() + word.size() > 44) break;
            line += (line.empty() ? "" : " ") + word;
        }
        texts.push_back({QString::fromStdString(line), 180, 200.0 + 80 * i});
        reference += vq::FromUtf8(line).str() + "\n";
    }
    const QImage img = page::Render(w, h, texts, 44);
    COcrWorkImage work;
    if (work.Path().empty() || !page::WriteTiff(img, work.Path())) {
        std::printf("ocrpage: cannot write the work image\n");
        return 1;
    }

    // The user dictionary goes to a settings folder of the run's own.
    const std::filesystem::path config = std::filesystem::path(work.Path()).concat(".config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    InitSettingsPaths(AppSettings());
    COcrEngine engine;
    engine.LoadSettings();
    std::string read;
    // The first run loads the model; the figure is the best of three.
    const double ours = bench::BestMs(3, [&] {
        read.clear();
        if (!OcrRecognizeWorkImage(engine, work.Path())) return;
        COcrResult& r = engine.GetResult();
        for (int i = 0; i < r.GetLineCount(); ++i)
            if (const char* t = r.GetLineText(i, nullptr)) read += std::string(t) + "\n";
        OcrFinishRun(engine, false);
    });

    tesseract::TessBaseAPI api;
    api.Init(TesseractDataFolder().c_str(), "jpn", tesseract::OEM_LSTM_ONLY);
    PIX* pix = pixRead(work.Path().c_str());
    std::string peerText;
    const double peer = bench::BestMs(3, [&] {
        api.SetImage(pix);
        api.SetSourceResolution(300);
        char* t = api.GetUTF8Text();
        peerText = t ? t : "";
        delete[] t;
    });
    pixDestroy(&pix);
    api.End();

    bench::Figure("ocrpage", "time", ours / 1000.0, 2, "s");
    bench::Figure("ocrpage", "tesseract_time", peer / 1000.0, 2, "s");
    bench::Figure("ocrpage", "time_ratio_to_tesseract", ours / peer, 2, "x");
    const double cer = ErrorRate(reference, read);
    bench::Figure("ocrpage", "char_error_rate", cer, 2, "%");
    bench::Figure("ocrpage", "tesseract_char_error_rate",
                  ErrorRate(reference, vq::FromUtf8(peerText).str()), 2, "%");
    bench::Figure("ocrpage", "char_error_rate_ratio_to_goal", cer / 3.0, 2, "x");
    std::printf("ocrpage_lines: %d of 40\n", engine.GetResult().GetLineCount());
    std::filesystem::remove_all(config);
    return 0;
}
