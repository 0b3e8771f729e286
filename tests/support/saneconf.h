#pragma once
// Scanners for tests, with no hardware: SANE's own "pnm" backend, which scans a picture
// file, and its "test" backend, whose configuration makes it fail in chosen ways. The
// process gets one configuration folder of its own (SANE keeps the folder once read);
// each test rewrites the files in it. The network backend is never listed.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace saneconf {

inline const std::string& Folder() {
    static const std::string dir = [] {
        const std::filesystem::path p =
            std::filesystem::path(::testing::TempDir()) / ("vq_sane_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        setenv("SANE_CONFIG_DIR", p.c_str(), 1);
        return p.string();
    }();
    return dir;
}

// dll.conf names the backends (none: no scanner at all); test.conf takes the test
// backend's settings, one "key value" a line.
inline void Configure(const std::vector<std::string>& backends,
                      const std::vector<std::string>& testSettings = {}) {
    const std::string dir = Folder();
    std::ofstream dll(dir + "/dll.conf", std::ios::trunc);
    for (const std::string& b : backends) dll << b << "\n";
    std::ofstream test(dir + "/test.conf", std::ios::trunc);
    test << "number_of_devices 1\n";
    for (const std::string& s : testSettings) test << s << "\n";
}

// A bilevel page with something in every corner, odd sides and a width that is no
// multiple of eight.
struct Page {
    int width = 203, height = 157;
    bool Black(int x, int y) const {
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return true;  // frame
        if (std::abs(x * height - y * width) < width) return true;               // diagonal
        if (x >= 20 && x < 61 && y >= 100 && y < 121) return true;               // block
        return (x / 3 + y / 5) % 7 == 0 && x > 150;                              // hatching
    }
};

// Writes the page as a PBM (P4), a grey PGM (P5) or a colour PPM (P6); grey and colour
// use dark and light values that are not pure black and white.
inline bool WritePnm(const std::string& path, const Page& page, int kind) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << "P" << kind << "\n" << page.width << " " << page.height << "\n";
    if (kind != 4) f << "255\n";
    for (int y = 0; y < page.height; ++y) {
        if (kind == 4) {
            std::vector<char> row(static_cast<size_t>((page.width + 7) / 8), 0);
            for (int x = 0; x < page.width; ++x)
                if (page.Black(x, y)) row[static_cast<size_t>(x / 8)] |= char(0x80 >> (x % 8));
            f.write(row.data(), static_cast<std::streamsize>(row.size()));
            continue;
        }
        for (int x = 0; x < page.width; ++x) {
            const bool ink = page.Black(x, y);
            if (kind == 5) {
                f.put(static_cast<char>(ink ? 40 : 220));
            } else {
                // A dark blue line on a pale yellow sheet.
                f.put(static_cast<char>(ink ? 20 : 250));
                f.put(static_cast<char>(ink ? 30 : 240));
                f.put(static_cast<char>(ink ? 110 : 190));
            }
        }
    }
    return static_cast<bool>(f);
}

}  // namespace saneconf
