// DXF import of a generated drawing of 100,000 entities (lines, circles, arcs, Japanese
// texts, polylines with bulges, multi-line texts) in R2000 form: the time to read it into
// the converted drawing, the time to take every entity out through the readers, and
// ezdxf (Debian's /usr/bin/python3) reading the same file in the same run. Then a file
// of 1.1 MB made of one header section repeated over and over, read by both. Last, a file
// of 4 KB whose block of one 4,000-byte text is inserted in a grid of 1,000 x 1,000, and a
// file of 21 MB whose one block holds 3,000,000 bare lines and is never inserted, each
// read in a child process: its time and the child's peak memory against the 1,024 MB the
// editor gives to opening a file.
//
// Usage: bench_dxfimport [drawing.dxf]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

#include "common/benchutil.h"
#include "exchange/dxfimport.h"

namespace {

constexpr int kEntities = 100000;

// CP932 texts: 図面 and 部品.
const char* const kTexts[] = {"\x90\x7D\x96\xCA", "\x95\x94\x95\x69", "A-001", "TITLE"};

void Group(std::string& s, int code, const std::string& value) {
    s += std::to_string(code);
    s += "\r\n";
    s += value;
    s += "\r\n";
}
void Group(std::string& s, int code, double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", value);
    Group(s, code, std::string(buf));
}

std::string Generate() {
    std::string s;
    Group(s, 0, "SECTION");
    Group(s, 2, "HEADER");
    Group(s, 9, "$ACADVER");
    Group(s, 1, "AC1015");
    Group(s, 9, "$DWGCODEPAGE");
    Group(s, 3, "ANSI_932");
    Group(s, 0, "ENDSEC");
    Group(s, 0, "SECTION");
    Group(s, 2, "ENTITIES");
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0.0, 1189.0), size(0.5, 20.0);
    for (int i = 0; i < kEntities; ++i) {
        std::string layer = "L";
        layer += std::to_string(i % 16);
        auto head = [&](const char* type, const char* sub) {
            Group(s, 0, type);
            Group(s, 100, "AcDbEntity");
            Group(s, 8, layer);
            Group(s, 100, sub);
        };
        const double x = pos(rng), y = pos(rng), r = size(rng);
        switch (i % 10) {
            case 0:
            case 1:
            case 2:
            case 3:
                head("LINE", "AcDbLine");
                Group(s, 10, x);
                Group(s, 20, y);
                Group(s, 11, x + r);
                Group(s, 21, y - r);
                break;
            case 4:
                head("CIRCLE", "AcDbCircle");
                Group(s, 10, x);
                Group(s, 20, y);
                Group(s, 40, r);
                break;
            case 5:
                head("ARC", "AcDbCircle");
                Group(s, 10, x);
                Group(s, 20, y);
                Group(s, 40, r);
                Group(s, 100, "AcDbArc");
                Group(s, 50, 30.0);
                Group(s, 51, 200.0);
                break;
            case 6:
                head("TEXT", "AcDbText");
                Group(s, 10, x);
                Group(s, 20, y);
                Group(s, 40, 3.5);
                Group(s, 1, kTexts[i % 4]);
                Group(s, 50, 15.0);
                Group(s, 100, "AcDbText");
                break;
            case 7:
            case 8:
                head("LWPOLYLINE", "AcDbPolyline");
                Group(s, 90, "5");
                Group(s, 70, "1");
                for (int k = 0; k < 5; ++k) {
                    Group(s, 10, x + k * r);
                    Group(s, 20, y + (k % 2) * r);
                    if (k == 2) Group(s, 42, 0.5);
                }
                break;
            default:
                head("MTEXT", "AcDbMText");
                Group(s, 10, x);
                Group(s, 20, y);
                Group(s, 40, 2.5);
                Group(s, 71, "1");
                std::string text = kTexts[0];
                text += "\\P{\\H1.5x;";
                text += kTexts[1];
                text += "}";
                Group(s, 1, text);
                break;
        }
    }
    Group(s, 0, "ENDSEC");
    Group(s, 0, "EOF");
    return s;
}

// A header section with a code page, repeated to 1.1 MB, and one line.
std::string GenerateRepeatedHeaders() {
    std::string header;
    Group(header, 0, "SECTION");
    Group(header, 2, "HEADER");
    Group(header, 9, "$ACADVER");
    Group(header, 1, "AC1015");
    Group(header, 9, "$DWGCODEPAGE");
    Group(header, 3, "ANSI_1252");
    Group(header, 9, "$CLAYER");
    Group(header, 8, "45\xB0");
    Group(header, 9, "$INSBASE");
    Group(header, 10, 1.5);
    Group(header, 20, 2.5);
    Group(header, 0, "ENDSEC");
    std::string s;
    while (s.size() < 1'100'000) s += header;
    Group(s, 0, "SECTION");
    Group(s, 2, "ENTITIES");
    Group(s, 0, "LINE");
    Group(s, 8, "0");
    Group(s, 10, 0.0);
    Group(s, 20, 0.0);
    Group(s, 11, 1.0);
    Group(s, 21, 1.0);
    Group(s, 0, "ENDSEC");
    Group(s, 0, "EOF");
    return s;
}

// A block of one text of 4,000 bytes, inserted once in a grid of 1,000 x 1,000 cells.
std::string GenerateTextGrid() {
    std::string s;
    Group(s, 0, "SECTION");
    Group(s, 2, "BLOCKS");
    Group(s, 0, "BLOCK");
    Group(s, 2, "T");
    Group(s, 0, "TEXT");
    Group(s, 40, 2.5);
    Group(s, 1, std::string(4000, 'A'));
    Group(s, 0, "ENDBLK");
    Group(s, 0, "ENDSEC");
    Group(s, 0, "SECTION");
    Group(s, 2, "ENTITIES");
    Group(s, 0, "INSERT");
    Group(s, 2, "T");
    Group(s, 70, "1000");
    Group(s, 71, "1000");
    Group(s, 44, 10.0);
    Group(s, 45, 10.0);
    Group(s, 0, "ENDSEC");
    Group(s, 0, "EOF");
    return s;
}

// One block of bare lines, LF line ends, and an empty entity section.
std::string GenerateBlockLines() {
    std::string s = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n";
    for (int i = 0; i < 3'000'000; ++i) s += "0\nLINE\n";
    s += "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
    return s;
}

// Reads the file in a child process; the child's time in milliseconds, its peak resident
// memory in MB and the reader's error (0: read) come back.
bool ReadInChild(const std::string& path, double* ms, double* peakMb, int* error) {
    const double t0 = bench::NowMs();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        CDxfImport dxf;
        const int ok = dxf.ReadFile(path.c_str(), 0);
        _exit(ok ? 0 : dxf.LastError() & 0x7F);
    }
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status)) return false;
    *ms = bench::NowMs() - t0;
    *peakMb = static_cast<double>(use.ru_maxrss) / 1024.0;
    *error = WEXITSTATUS(status);
    return true;
}

// The file written as name into the folder work, read in a child process, and its figures;
// false when the child did not end normally.
bool ReadInChildAndReport(const std::string& work, const std::string& name,
                          const std::string& content) {
    const std::string path = work + "/" + name + ".dxf";
    std::ofstream(path, std::ios::binary) << content;
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    if (bytes < 1e6)
        std::printf("%s_file: %.1f KB\n", name.c_str(), bytes / 1e3);
    else
        std::printf("%s_file: %.1f MB\n", name.c_str(), bytes / 1e6);
    double ms = 0.0, peakMb = 0.0;
    int error = 0;
    const bool ran = ReadInChild(path, &ms, &peakMb, &error);
    std::filesystem::remove(path);
    if (!ran) {
        std::printf("%s: the child did not end normally\n", name.c_str());
        return false;
    }
    std::printf("%s_outcome: %s (error %d)\n", name.c_str(),
                error == 0                     ? "read"
                : error == DXFCNV_ERR_TOOLARGE ? "too large"
                                               : "failed",
                error);
    bench::Figure(name.c_str(), "read", ms, 1, "ms");
    bench::Figure(name.c_str(), "peak", peakMb, 1, "MB");
    bench::Figure(name.c_str(), "peak_share_of_open_budget", peakMb / 1024.0, 3, "x");
    return true;
}

// Every entity through its reader, hashed: the same figure before and after a change
// says the change kept the records.
std::uint64_t ReadAll(const CDxfImport& dxf, int* delivered) {
    bench::Fnv64 h;
    *delivered = 0;
    const int n = dxf.GetEntityCount();
    for (int i = 0; i < n; ++i) {
        switch (dxf.GetEntityType(i)) {
            case DXFCNV_LINE: {
                CDxfLine e;
                if (!dxf.GetLine(i, &e)) continue;
                h.Add(e.m_dStart, sizeof e.m_dStart);
                h.Add(e.m_dEnd, sizeof e.m_dEnd);
                break;
            }
            case DXFCNV_CIRCLE: {
                CDxfCircle e;
                if (!dxf.GetCircle(i, &e)) continue;
                h.Add(e.m_dCenter, sizeof e.m_dCenter);
                h.Add(&e.m_dRadius, sizeof e.m_dRadius);
                break;
            }
            case DXFCNV_ARC: {
                CDxfArc e;
                if (!dxf.GetArc(i, &e)) continue;
                h.Add(e.m_dCenter, sizeof e.m_dCenter);
                h.Add(&e.m_dStartAngle, sizeof e.m_dStartAngle);
                break;
            }
            case DXFCNV_TEXT: {
                CDxfText e;
                if (!dxf.GetText(i, &e)) continue;
                h.Add(e.m_dInsert, sizeof e.m_dInsert);
                h.Add(e.m_strText.c_str(), static_cast<std::size_t>(e.m_strText.GetLength()));
                break;
            }
            case DXFCNV_POLYLINE: {
                CDxfPolyline e;
                if (!dxf.GetPolyline(i, &e)) continue;
                for (const CDxfVertex& v : e.m_vertices) {
                    h.Add(v.m_dLocation, sizeof v.m_dLocation);
                    h.Add(&v.m_dBulge, sizeof v.m_dBulge);
                }
                break;
            }
            default:
                continue;
        }
        ++*delivered;
    }
    return h.Value();
}

// ezdxf's own reading time of the file in milliseconds (the interpreter's start-up left
// out); negative when ezdxf is not there.
double EzdxfMs(const std::string& path) {
    const std::string out = path + ".ezdxf";
    const std::string cmd =
        "/usr/bin/python3 -c 'import sys, time, ezdxf\n"
        "t = time.perf_counter(); ezdxf.readfile(sys.argv[1])\n"
        "print((time.perf_counter() - t) * 1000.0)' '" +
        path + "' > '" + out + "' 2>/dev/null";
    double ms = -1.0;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(out);
        in >> ms;
    }
    std::filesystem::remove(out);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string work = bench::ScratchFolder("vq_bench_dxfimport");
    if (work.empty()) {
        std::printf("cannot make a work folder\n");
        return 1;
    }
    std::string path;
    bool generated = false;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = work + "/dxfimport.dxf";
        std::ofstream(path, std::ios::binary) << Generate();
        generated = true;
    }
    std::printf("dxf_file: %.1f MB\n", std::filesystem::file_size(path) / 1e6);

    CDxfImport dxf;
    int ok = 0;
    const double readMs = bench::BestMs(3, [&] {
        dxf.FreeDrawing();
        ok = dxf.ReadFile(path.c_str(), 0);
    });
    if (!ok) {
        std::printf("dxf_import: failed (error %d)\n", dxf.LastError());
        return 1;
    }
    int delivered = 0;
    std::uint64_t fingerprint = 0;
    const double takeMs = bench::BestMs(3, [&] { fingerprint = ReadAll(dxf, &delivered); });
    std::printf("dxf_entries: %d\n", dxf.GetEntityCount());
    std::printf("dxf_delivered: %d records\n", delivered);
    std::printf("dxf_fingerprint: %016llx\n", static_cast<unsigned long long>(fingerprint));
    bench::Figure("", "dxf_import_read", readMs, 1, "ms");
    bench::Figure("", "dxf_import_records", takeMs, 1, "ms");
    const double ezdxf = EzdxfMs(path);
    if (ezdxf < 0.0) {
        std::printf("ezdxf_read: unavailable\n");
    } else {
        bench::Figure("", "ezdxf_read", ezdxf, 1, "ms");
        bench::Figure("", "dxf_import_speedup_vs_ezdxf", ezdxf / (readMs + takeMs), 1, "x");
    }
    dxf.FreeDrawing();
    if (generated) std::filesystem::remove(path);

    const std::string repeated = work + "/dxfheaders.dxf";
    std::ofstream(repeated, std::ios::binary) << GenerateRepeatedHeaders();
    const double headersMs = bench::BestMs(3, [&] {
        dxf.FreeDrawing();
        ok = dxf.ReadFile(repeated.c_str(), 0);
    });
    if (!ok) {
        std::printf("dxf_repeated_headers: failed (error %d)\n", dxf.LastError());
        return 1;
    }
    bench::Figure("", "dxf_repeated_headers_read", headersMs, 1, "ms");
    const double ezdxfHeaders = EzdxfMs(repeated);
    if (ezdxfHeaders >= 0.0) {
        bench::Figure("", "ezdxf_repeated_headers_read", ezdxfHeaders, 1, "ms");
        bench::Figure("", "dxf_repeated_headers_speedup_vs_ezdxf", ezdxfHeaders / headersMs, 1,
                      "x");
    }
    dxf.FreeDrawing();
    std::filesystem::remove(repeated);

    const bool ran = ReadInChildAndReport(work, "dxf_text_grid", GenerateTextGrid()) &&
                     ReadInChildAndReport(work, "dxf_block_lines", GenerateBlockLines());
    std::filesystem::remove_all(work);
    return ran ? 0 : 1;
}
