// The whole conversion (open the TIFF into a document, vectorize all in CAD mode, write
// the DXF) on one, two, four and all cores, on an A0 sheet at 400 dpi, an A1 sheet at
// 300 dpi and an A0 building plan at 400 dpi (its frame, walls, table rules and dimension
// lines one object holding most of the ink), beside potrace tracing the same page. Each
// conversion runs in a child process of its own, so that its peak memory is its own.
//
// Prints per sheet and thread count the wall time, the processor time (and its system
// share), the page faults, the peak memory, the wall time of the run's named steps on the
// calling thread (the largest object's steps on the thread that converts it) and the
// DXF's fingerprint (the same on any number of threads), and the ratio of the
// wall time to potrace's (reading the file and tracing it, in a child process too). Times
// are the shortest of three runs, and beside them the middle one.
//
// Usage: bench_convert_threads [plan [threads ...]]   (plan: the building plan only, on the
// thread counts given, else on one, two, four and all)
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/benchutil.h"
#include "common/convwork.h"
#include "common/g4sheet.h"
#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/docfile.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "platform/steptimes.h"
#include "rastkit/rastkit.h"

#ifdef VQ_HAVE_POTRACE
#include <potracelib.h>
#endif

namespace {

using bench::Clock;
using bench::Seconds;

CQvelDoc* g_doc = nullptr;
CQvelDoc* ActiveDoc() { return g_doc; }

struct Outcome {
    double seconds = -1;
    double cpuSeconds = 0;  // user and system time of the child, filled in by the parent
    double systemSeconds = 0;  // of which system time
    long pageFaults = 0;       // the child's minor page faults, filled in by the parent
    double openSeconds = 0, vectorizeSeconds = 0;  // the first two steps of `seconds`
    int status = -1;
    int elements = 0;
    // Black pixels of the sheet, and of them those left on the layer as raster.
    long long ink = 0, rasterLeft = 0;
    std::uint64_t dxfHash = 0;
    // The named steps of the run on its calling thread (platform/steptimes.h).
    struct Step {
        char name[32];
        double seconds;
    };
    Step steps[48];
    int stepCount = 0;
};

// Black pixels on the active layer, its selection included.
long long InkOf(const CQvelDoc& doc) {
    if (!doc.m_pLayers || doc.m_nActiveLayer < 0) return 0;
    const CRasterLayer& layer = doc.m_pLayers[doc.m_nActiveLayer];
    long long n = layer.m_hRaster ? CountBlackTPicture(layer.m_hRaster) : 0;
    if (layer.m_hSelection && layer.m_hSelection != layer.m_hRaster)
        n += CountBlackTPicture(layer.m_hSelection);
    return n;
}

// Open, vectorize all, export: in the calling process.
Outcome Convert(const std::string& input, const std::string& dxf, int threads) {
    Outcome out;
    CQvelDoc doc;
    g_doc = &doc;
    CommandUi().activeDocument = ActiveDoc;
    doc.Engines().conversion.State().threads = threads;
    vq::RecordStepTimes(true);
    const auto t0 = Clock::now();
    if (doc.OnOpenDocument(input.c_str())) {
        // The counts of ink are no part of the times.
        const auto t1 = Clock::now();
        out.ink = InkOf(doc);
        const auto t1b = Clock::now();
        doc.OnVectorizeAll();
        const auto t2 = Clock::now();
        out.rasterLeft = InkOf(doc);
        const auto t2b = Clock::now();
        out.openSeconds = Seconds(t0, t1);
        out.vectorizeSeconds = Seconds(t1b, t2);
        out.status = doc.Engines().conversion.State().lastStatus;
        doc.m_nOutputMode = 1;
        if (doc.ExportDrawing(dxf.c_str()))
            out.seconds = Seconds(t0, Clock::now()) - Seconds(t1, t1b) - Seconds(t2, t2b);
        out.elements = doc.m_elements.GetCount();
    }
    g_doc = nullptr;
    for (const auto& [name, seconds] : vq::TakeStepTimes()) {
        if (out.stepCount == int(std::size(out.steps))) break;
        Outcome::Step& step = out.steps[out.stepCount++];
        std::snprintf(step.name, sizeof step.name, "%s", name.c_str());
        step.seconds = seconds;
    }
    std::ifstream in(dxf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bench::Fnv64 hash;
    hash.Add(bytes.data(), bytes.size());
    out.dxfHash = hash.Value();
    return out;
}

// `work` in a child process, so that its peak resident memory (MiB, through `peakMb`)
// and its processor time are its own.
template <class Work>
Outcome OnceInChild(Work&& work, double* peakMb) {
    int fds[2];
    *peakMb = 0;
    if (::pipe(fds) != 0) return Outcome{};
    std::fflush(stdout);
    // The child starts with the parent's resident pages: what the sheets before this one
    // left free in the heap would count in its peak.
    ::malloc_trim(0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const Outcome out = work();
        const ssize_t n = ::write(fds[1], &out, sizeof out);
        ::_exit(n == ssize_t(sizeof out) ? 0 : 1);
    }
    ::close(fds[1]);
    Outcome out;
    if (pid < 0 || ::read(fds[0], &out, sizeof out) != ssize_t(sizeof out)) out = Outcome{};
    ::close(fds[0]);
    int wstatus = 0;
    rusage usage{};
    if (pid > 0) ::wait4(pid, &wstatus, 0, &usage);
    *peakMb = double(usage.ru_maxrss) / 1024.0;
    out.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
                     1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    out.systemSeconds = double(usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_stime.tv_usec);
    out.pageFaults = usage.ru_minflt;
    return out;
}

// The least disturbed of three runs of `work` (each in a child process), with the
// highest peak memory of the three and, through `median`, the middle time of the three.
// The processor time, its system share and the page faults are the middle ones of the
// three.
constexpr int kRepeats = 3;
template <class Work>
Outcome InChild(Work&& work, double* peakMb, double* median = nullptr) {
    Outcome best;
    *peakMb = 0;
    std::vector<double> times, cpu, system;
    std::vector<long> faults;
    for (int i = 0; i < kRepeats; ++i) {
        double peak = 0;
        const Outcome o = OnceInChild(work, &peak);
        if (o.seconds < 0) return o;
        times.push_back(o.seconds);
        cpu.push_back(o.cpuSeconds);
        system.push_back(o.systemSeconds);
        faults.push_back(o.pageFaults);
        if (best.seconds < 0 || o.seconds < best.seconds) best = o;
        if (peak > *peakMb) *peakMb = peak;
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    std::sort(system.begin(), system.end());
    std::sort(faults.begin(), faults.end());
    if (median) *median = times[times.size() / 2];
    best.cpuSeconds = cpu[cpu.size() / 2];
    best.systemSeconds = system[system.size() / 2];
    best.pageFaults = faults[faults.size() / 2];
    return best;
}

#ifdef VQ_HAVE_POTRACE
// potrace on the same file: libtiff's decoding into potrace's bitmap, then the trace.
double Potrace(const std::string& path, long* paths) {
    const auto t0 = Clock::now();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return -1;
    std::uint32_t w = 0, h = 0;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    constexpr int kBits = 8 * sizeof(potrace_word);
    const int dy = int((w + kBits - 1) / kBits);
    std::vector<potrace_word> map(std::size_t(dy) * h, 0);
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tif)));
    const std::uint8_t flip = photometric == PHOTOMETRIC_MINISBLACK ? 0x00 : 0xff;
    for (std::uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) break;
        potrace_word* out = &map[std::size_t(h - 1 - y) * std::size_t(dy)];
        for (std::size_t b = 0; b < row.size(); ++b) {
            // MINISWHITE: a set bit is black already; potrace wants black set.
            const std::uint8_t v = std::uint8_t(row[b] ^ flip ^ 0xff);
            const std::size_t word = b / sizeof(potrace_word);
            const int shift = int(kBits - 8 - 8 * (b % sizeof(potrace_word)));
            out[word] |= potrace_word(v) << shift;
        }
    }
    TIFFClose(tif);
    potrace_bitmap_t bm{int(w), int(h), dy, map.data()};
    potrace_param_t* param = potrace_param_default();
    potrace_state_t* st = potrace_trace(param, &bm);
    const double seconds = Seconds(t0, Clock::now());
    *paths = 0;
    if (st && st->status == POTRACE_STATUS_OK)
        for (potrace_path_t* p = st->plist; p; p = p->next) ++*paths;
    potrace_state_free(st);
    potrace_param_free(param);
    return seconds;
}
#endif

void Sheet(const std::string& work, const char* tag, double wMm, double hMm, double dpi,
           const std::vector<int>& counts, bool plan = false) {
    const std::string input = work + "/" + tag + ".tif";
    if (!bench::WriteSheet(input, wMm, hMm, dpi, 42, plan)) {
        std::printf("%s: cannot write %s\n", tag, input.c_str());
        return;
    }
    double reference = -1, referenceMedian = -1;
    double peak = 0;
#ifdef VQ_HAVE_POTRACE
    const Outcome traced = InChild(
        [&] {
            Outcome o;
            long paths = 0;
            o.seconds = Potrace(input, &paths);
            o.elements = int(paths);
            return o;
        },
        &peak, &referenceMedian);
    reference = traced.seconds;
    std::printf("%s_potrace_time: %.3f s\n", tag, reference);
    std::printf("%s_potrace_median_time: %.3f s\n", tag, referenceMedian);
    std::printf("%s_potrace_peak_memory: %.1f MiB\n", tag, peak);
    std::printf("%s_potrace_paths: %d paths\n", tag, traced.elements);
#else
    std::printf("%s_potrace_time: not measured (potrace not found at build time)\n", tag);
#endif
    std::uint64_t firstHash = 0;
    bool same = true;
    for (const int threads : counts) {
        const std::string dxf = work + "/" + tag + "_" + std::to_string(threads) + ".dxf";
        double median = -1;
        const Outcome o = InChild([&] { return Convert(input, dxf, threads); }, &peak, &median);
        if (o.seconds < 0) {
            std::printf("%s_threads%d: conversion failed (status %d)\n", tag, threads, o.status);
            same = false;
            continue;
        }
        if (threads == counts.front()) firstHash = o.dxfHash;
        same = same && o.dxfHash == firstHash;
        std::printf("%s_threads%d_total_time: %.3f s\n", tag, threads, o.seconds);
        std::printf("%s_threads%d_median_total_time: %.3f s\n", tag, threads, median);
        std::printf("%s_threads%d_median_cpu_time: %.3f s\n", tag, threads, o.cpuSeconds);
        std::printf("%s_threads%d_median_system_time: %.3f s\n", tag, threads, o.systemSeconds);
        std::printf("%s_threads%d_median_page_faults: %ld\n", tag, threads, o.pageFaults);
        // The steps of the quickest run: open, vectorize all, and the DXF written.
        std::printf("%s_threads%d_open_time: %.3f s\n", tag, threads, o.openSeconds);
        std::printf("%s_threads%d_vectorize_time: %.3f s\n", tag, threads, o.vectorizeSeconds);
        std::printf("%s_threads%d_export_time: %.3f s\n", tag, threads,
                    o.seconds - o.openSeconds - o.vectorizeSeconds);
        for (int i = 0; i < o.stepCount; ++i)
            std::printf("%s_threads%d_step_%s: %.3f s\n", tag, threads, o.steps[i].name,
                        o.steps[i].seconds);
        std::printf("%s_threads%d_peak_memory: %.1f MiB\n", tag, threads, peak);
        std::printf("%s_threads%d_elements: %d elements\n", tag, threads, o.elements);
        std::printf("%s_threads%d_raster_left: %lld dots (%.2f%% of the sheet's ink)\n", tag,
                    threads, o.rasterLeft, o.ink ? 100.0 * double(o.rasterLeft) / double(o.ink) : 0.0);
        std::printf("%s_threads%d_dxf_hash: %016llx fnv64\n", tag, threads,
                    (unsigned long long)o.dxfHash);
        if (reference > 0)
            std::printf("%s_threads%d_to_potrace_ratio: %.2f x\n", tag, threads,
                        o.seconds / reference);
        if (referenceMedian > 0)
            std::printf("%s_threads%d_median_to_potrace_median_ratio: %.2f x\n", tag, threads,
                        median / referenceMedian);
        std::filesystem::remove(dxf);
    }
    std::printf("%s_dxf_same_on_all_thread_counts: %s\n", tag, same ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
    const bool planOnly = argc > 1 && std::string(argv[1]) == "plan";
    const std::string work = bench::BeginConversionRun("bench_convert_threads");
    if (work.empty()) {
        std::printf("cannot make a work folder\n");
        return 1;
    }
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    std::vector<int> counts;
    for (int i = 2; planOnly && i < argc; ++i)
        if (const int n = std::atoi(argv[i]); n > 0) counts.push_back(n);
    if (counts.empty()) counts = {1, 2, 4, int(std::thread::hardware_concurrency())};
    if (!planOnly) {
        Sheet(work, "a0_400dpi", 841.0, 1189.0, 400.0, counts);
        Sheet(work, "a1_300dpi", 594.0, 841.0, 300.0, counts);
    }
    Sheet(work, "plan_a0_400dpi", 841.0, 1189.0, 400.0, counts, true);
    bench::EndConversionRun(work);
    return 0;
}
