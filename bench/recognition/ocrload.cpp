// Text recognition of a generated A1 page (200 dpi, 60 lines of mixed Japanese and
// Latin text spread over the sheet) on an idle machine and with every core kept busy by
// one spinning process each. Prints both times and their ratio (goal: at most 2).
//
// Usage: bench_ocrload
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/benchutil.h"
#include "common/spinners.h"
#include "recognition/ocrengine.h"
#include "recognition/page_render.h"
#include "recognition/tessbackend.h"
#include "settings/settings.h"

namespace {

const char* const kWords[] = {"図面番号", "東京都千代田区", "配管系統図", "第3工区",
                              "A-12",     "Rev.5",          "縮尺1/100",  "給水管",
                              "排水",     "B-204",          "設計",       "承認"};

}  // namespace

int main() {
    if (TesseractDataFolder().empty()) {
        std::printf("ocrload: no Japanese recognition data, nothing measured\n");
        return 0;
    }
    // A1 (594 x 841 mm) at 200 dpi; 60 lines of 30 px characters in three columns.
    const int w = 4677, h = 6622;
    std::mt19937 rng(7);
    std::vector<page::Text> texts;
    for (int i = 0; i < 60; ++i) {
        std::string line;
        while (true) {
            const std::string word = kWords[rng() % std::size(kWords)];
            if (line.size() + word.size() > 36) break;
            line += (line.empty() ? "" : " ") + word;
        }
        texts.push_back({QString::fromStdString(line), 200.0 + 1500 * (i % 3), 300.0 + 300 * (i / 3)});
    }
    const QImage img = page::Render(w, h, texts, 30);
    COcrWorkImage work;
    if (work.Path().empty() || !page::WriteTiff(img, work.Path())) {
        std::printf("ocrload: cannot write the work image\n");
        return 1;
    }
    const std::filesystem::path config = std::filesystem::path(work.Path()).concat(".config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    InitSettingsPaths(AppSettings());
    COcrEngine engine;
    engine.LoadSettings();
    int lines = 0;
    auto run = [&] {
        if (!OcrRecognizeWorkImage(engine, work.Path())) return;
        lines = engine.GetResult().GetLineCount();
        OcrFinishRun(engine, false);
    };
    run();  // loads the model
    const double idle = bench::BestMs(2, run);
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const std::vector<pid_t> spinners = bench::StartSpinners(cores > 0 ? cores : 1);
    const double loaded = bench::BestMs(2, run);
    bench::StopSpinners(spinners);

    bench::Figure("ocrload", "idle_time", idle / 1000.0, 2, "s");
    bench::Figure("ocrload", "loaded_time", loaded / 1000.0, 2, "s");
    bench::Figure("ocrload", "loaded_ratio_to_idle", loaded / idle, 2, "x");
    bench::Figure("ocrload", "loaded_ratio_to_goal", loaded / idle / 2.0, 2, "x");
    std::printf("ocrload_busy_processes: %ld\n", static_cast<long>(spinners.size()));
    std::printf("ocrload_lines: %d (20 rows of three strings)\n", lines);
    std::filesystem::remove_all(config);
    return 0;
}
