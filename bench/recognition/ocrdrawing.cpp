// Text recognition of generated drawings through the engine layer with the default
// settings (the Japanese mode): an A4 sheet at 300 dpi with its frame and zone labels, a
// title block, dimension values, pin numbers beside symbols, grid bubbles, notes of mixed
// Japanese and Latin text and two columns, once clean and once degraded (specks, broken
// strokes, a turn of 0.4 degrees). A text counts as located when a recognised line's
// centre lies within half a text height of the drawn text's centre, and as exact when that
// line also reads as drawn. The clean sheet is timed on an idle machine and with every
// core kept busy by a spinning process each.
//
// Usage: bench_ocrdrawing [--verbose]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/benchutil.h"
#include "common/spinners.h"
#include "platform/cp932.h"
#include "recognition/drawing_render.h"
#include "recognition/ocrengine.h"
#include "recognition/tessbackend.h"
#include "settings/settings.h"

namespace {

std::string FullWidth(const std::string& cp932) { return ToFullWidth(cp932.c_str()).str(); }
std::string Cp932(const std::string& utf8) { return vq::FromUtf8(utf8).str(); }

// The lines of the engine's result with the centres of their characters' corners.
std::vector<drawing::ReadLine> ReadLines(COcrResult& r) {
    std::vector<drawing::ReadLine> out;
    for (int i = 0; i < r.GetLineCount(); ++i) {
        const OcrLine* line = r.GetLine(i);
        const char* text = r.GetLineText(i, nullptr);
        if (!line || !text || line->chars.empty()) continue;
        double l = 1e300, t = 1e300, rr = -1e300, b = -1e300;
        for (const OcrChar& c : line->chars)
            for (const OcrPoint& p : c.corners) {
                l = std::min(l, p.x);
                rr = std::max(rr, p.x);
                t = std::min(t, p.y);
                b = std::max(b, p.y);
            }
        out.push_back({text, vq::ToUtf8(text), (l + rr) / 2, (t + b) / 2});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::strcmp(argv[1], "--verbose") == 0;
    if (TesseractDataFolder().empty()) {
        std::printf("ocrdrawing: no Japanese recognition data, nothing measured\n");
        return 0;
    }
    COcrWorkImage work;
    if (work.Path().empty()) {
        std::printf("ocrdrawing: cannot make the work image\n");
        return 1;
    }
    const std::filesystem::path config = std::filesystem::path(work.Path()).concat(".config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    InitSettingsPaths(AppSettings());
    COcrEngine engine;
    engine.LoadSettings();

    auto recognise = [&](const drawing::Drawing& d, drawing::Score* score) {
        if (!OcrRecognizeWorkImage(engine, work.Path())) return;
        if (score)
            *score = drawing::Compare(d.texts, ReadLines(engine.GetResult()), FullWidth, Cp932);
        OcrFinishRun(engine, false);
    };
    drawing::Options clean;
    const drawing::Drawing cleanSheet = drawing::RenderDrawing(clean);
    drawing::Options degradedOpt;
    degradedOpt.degraded = true;
    const drawing::Drawing degradedSheet = drawing::RenderDrawing(degradedOpt);

    drawing::Score cleanScore, degradedScore;
    if (!page::WriteTiff(degradedSheet.image, work.Path())) return 1;
    recognise(degradedSheet, &degradedScore);
    if (!page::WriteTiff(cleanSheet.image, work.Path())) return 1;
    const double alone = bench::BestMs(2, [&] { recognise(cleanSheet, &cleanScore); });
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const std::vector<pid_t> spinners = bench::StartSpinners(cores > 0 ? cores : 1);
    const double loaded = bench::BestMs(2, [&] { recognise(cleanSheet, nullptr); });
    bench::StopSpinners(spinners);

    auto rate = [](int part, int whole) { return whole ? 100.0 * part / whole : 0.0; };
    const double locatedClean = rate(cleanScore.located, cleanScore.texts);
    const double exactClean = rate(cleanScore.exact, cleanScore.texts);
    const double locatedDegraded = rate(degradedScore.located, degradedScore.texts);
    const double exactDegraded = rate(degradedScore.exact, degradedScore.texts);
    bench::Figure("ocrdrawing", "located_clean", locatedClean, 1, "%");
    bench::Figure("ocrdrawing", "located_clean_ratio_to_goal", locatedClean / 90.0, 2, "x");
    bench::Figure("ocrdrawing", "exact_clean", exactClean, 1, "%");
    bench::Figure("ocrdrawing", "exact_clean_ratio_to_goal", exactClean / 60.0, 2, "x");
    bench::Figure("ocrdrawing", "located_degraded", locatedDegraded, 1, "%");
    bench::Figure("ocrdrawing", "located_degraded_ratio_to_goal", locatedDegraded / 75.0, 2, "x");
    bench::Figure("ocrdrawing", "exact_degraded", exactDegraded, 1, "%");
    bench::Figure("ocrdrawing", "exact_degraded_ratio_to_clean",
                  exactClean > 0 ? exactDegraded / exactClean : 0.0, 2, "x");
    bench::Figure("ocrdrawing", "time_alone", alone / 1000.0, 2, "s");
    bench::Figure("ocrdrawing", "time_loaded", loaded / 1000.0, 2, "s");
    bench::Figure("ocrdrawing", "loaded_ratio_to_alone", loaded / alone, 2, "x");
    bench::Figure("ocrdrawing", "loaded_ratio_to_goal", loaded / alone / 2.0, 2, "x");
    std::printf("ocrdrawing_texts: %d per sheet\n", cleanScore.texts);
    std::printf("ocrdrawing_busy_processes: %ld\n", static_cast<long>(spinners.size()));
    if (verbose)
        std::printf("clean:\n%s\ndegraded:\n%s", cleanScore.misses.c_str(),
                    degradedScore.misses.c_str());
    std::filesystem::remove_all(config);
    return 0;
}
