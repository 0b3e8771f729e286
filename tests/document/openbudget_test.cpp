// The memory an open plans for: files that declare layers far larger than their bytes could
// fill are refused from their headers, before the layers' images are made.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime calls these on every allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*,
                                                                          std::size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#define VQ_HEAP_HOOKS 1
#endif

#include "docfile_fixture.h"
#include "platform/strings.h"
#include "rastkit/rastkit.h"
#include "settings/settings.h"

namespace {

using dftest::DocFileTest;
using Bytes = std::vector<char>;

void PutU16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void PutF64(Bytes& b, std::size_t at, double v) { std::memcpy(&b[at], &v, 8); }

// An .rvx of `count` blank layers of the given size, without elements: a header and the
// layers' empty names.
Bytes BlankRvx(int count, double side) {
    Bytes b(kRvxHeaderSize + 2 * static_cast<std::size_t>(count), 0);
    PutU32(b, 8, kRvxVersion);
    PutF64(b, 16, 400);
    PutF64(b, 24, 400);
    PutF64(b, 32, side);
    PutF64(b, 40, side);
    PutU32(b, 48, 1);
    PutU32(b, 52, 1);
    PutU32(b, 56, static_cast<std::uint32_t>(count));
    return b;
}

Bytes BlankRvd(double side) {
    Bytes b(kRvdHeaderSize, 0);
    PutU32(b, 0, kRvdVersion);
    PutF64(b, 264, 400);
    PutF64(b, 272, 400);
    PutF64(b, 280, side);
    PutF64(b, 288, side);
    PutU32(b, 296, 1);
    PutU32(b, 300, 1);
    return b;
}

// A little-endian TIFF of `pages` Group 4 pages of side x side pixels whose single strips
// all point at the same few kilobytes of white rows.
Bytes SharedStripTiff(int pages, std::uint32_t side, std::size_t stripBytes) {
    const std::size_t stripAt = 8, entries = 9, ifdBytes = 2 + 12 * entries + 4;
    Bytes b(stripAt + stripBytes + ifdBytes * static_cast<std::size_t>(pages), 0);
    b[0] = 'I';
    b[1] = 'I';
    PutU16(b, 2, 42);
    std::fill(b.begin() + stripAt, b.begin() + stripAt + stripBytes, char(0xff));  // V0 codes
    std::size_t at = stripAt + stripBytes;
    PutU32(b, 4, static_cast<std::uint32_t>(at));
    for (int p = 0; p < pages; ++p) {
        PutU16(b, at, entries);
        const struct {
            std::uint16_t tag, type;
            std::uint32_t value;
        } tags[entries] = {{256, 4, side}, {257, 4, side}, {258, 3, 1},
                           {259, 3, 4},    {262, 3, 0},    {273, 4, stripAt},
                           {277, 3, 1},    {278, 4, side}, {279, 4, std::uint32_t(stripBytes)}};
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t e = at + 2 + 12 * i;
            PutU16(b, e, tags[i].tag);
            PutU16(b, e + 2, tags[i].type);
            PutU32(b, e + 4, 1);
            if (tags[i].type == 3)
                PutU16(b, e + 8, static_cast<std::uint16_t>(tags[i].value));
            else
                PutU32(b, e + 8, tags[i].value);
        }
        const std::size_t next = p + 1 < pages ? at + ifdBytes : 0;
        PutU32(b, at + 2 + 12 * entries, static_cast<std::uint32_t>(next));
        at += ifdBytes;
    }
    return b;
}

#ifdef VQ_HEAP_HOOKS
// The growth of the process's heap from Start, at its highest: every allocation of every
// library counts, not only what the raster kit reports.
class HeapPeak {
public:
    static void Start() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
        (void)installed;
        s_now = 0;
        s_peak = 0;
        s_on = true;
    }
    static long long Stop() {
        s_on = false;
        return s_peak;
    }

private:
    static void OnMalloc(const volatile void*, std::size_t size) {
        if (!s_on) return;
        const long long now = s_now += static_cast<long long>(size);
        long long peak = s_peak;
        while (now > peak && !s_peak.compare_exchange_weak(peak, now)) {}
    }
    static void OnFree(const volatile void* p) {
        if (s_on) s_now -= static_cast<long long>(__sanitizer_get_allocated_size(p));
    }
    static inline std::atomic<long long> s_now{0}, s_peak{0};
    static inline std::atomic<bool> s_on{false};
};
#endif

class OpenBudgetTest : public DocFileTest {};

TEST_F(OpenBudgetTest, HugeDeclaredLayersAreRefusedFromTheHeader) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"one.rvx", BlankRvx(1, 1048576)},
        {"one.rvd", BlankRvd(1048576)},
        {"many.rvx", BlankRvx(64, 65536)},
        {"pages.tif", SharedStripTiff(64, 65536, 6000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), std::size_t(16000));
        const std::string path = Path(c.name);
        dftest::WriteBytes(path, c.bytes);
        boxes_.calls.clear();
        RastKitScope kit;
        CQvelDoc doc;
        {
            const CNewDocModeScope quiet(1);  // every page of a multi-page TIFF, without asking
            EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
        }
        EXPECT_EQ(Ids(), std::vector<UINT>{kMsgCannotReadRaster});
        EXPECT_LT(rastMemoryPeak(), std::size_t(64) << 20);
        EXPECT_TRUE(doc.GetPathName().IsEmpty());
    }
}

// Blank layers of 8192 x 8192 pixels against a budget of 16 MB: whatever the budget lets
// in must open within it, measured as the process's own heap peak.
TEST_F(OpenBudgetTest, WhatTheBudgetLetsInStaysWithinItAtThePeak) {
#ifndef VQ_HEAP_HOOKS
    GTEST_SKIP() << "the heap peak is measured through the address sanitizer's hooks";
#else
    constexpr long long kBudgetMb = 16;
    CAppSettings settings = DefaultAppSettings();
    settings.m_nOpenMemoryMb = kBudgetMb;
    int opened = 0;
    for (int layers = 1; layers <= 8; ++layers) {
        SCOPED_TRACE(testing::Message() << layers << " layers");
        const std::string path = Path("blank.rvx");
        dftest::WriteBytes(path, BlankRvx(layers, 8192));
        RastKitScope kit;
        HeapPeak::Start();
        bool ok;
        {
            CQvelDoc doc(settings);
            ok = doc.OnOpenDocument(path.c_str()) != FALSE;
        }
        const long long peak = HeapPeak::Stop();
        if (ok) {
            opened = layers;
            EXPECT_LE(peak, kBudgetMb << 20);
        }
    }
    // The budget is not so wide that it refuses what fits.
    EXPECT_GE(opened, 4);
#endif
}

TEST_F(OpenBudgetTest, TheLimitIsASettingThatOpensRealDrawings) {
    // An A0 sheet at 400 dpi, 64 layers: what the default must take.
    EXPECT_TRUE(FitsOpenBudget(kDefaultOpenMemoryMb, 64, 18724, 13244));
    EXPECT_FALSE(FitsOpenBudget(kDefaultOpenMemoryMb, 64, 65536, 65536));
    EXPECT_FALSE(FitsOpenBudget(kDefaultOpenMemoryMb, 1, 1048576, 1048576));

    // A lower limit refuses what the default opens, by the same rule for every form.
    const std::string rvx = Path("mid.rvx");
    dftest::WriteBytes(rvx, BlankRvx(4, 8192));
    for (const long long limit : {kDefaultOpenMemoryMb, 8LL}) {
        SCOPED_TRACE(limit);
        CAppSettings settings = DefaultAppSettings();
        settings.m_nOpenMemoryMb = limit;
        CQvelDoc a(settings);
        EXPECT_EQ(a.OnOpenDocument(rvx.c_str()) != FALSE, limit == kDefaultOpenMemoryMb);
        EXPECT_EQ(FitsOpenBudget(limit, 4, 8192, 8192) != FALSE, limit == kDefaultOpenMemoryMb);
        EXPECT_EQ(FitsOpenBudget(limit, 1, 8192, 8192) != FALSE, true);
    }
    EXPECT_FALSE(FitsOpenBudget(8, 1, 32768, 32768));
    const std::string big = Path("big.tif");
    dftest::WriteBytes(big, SharedStripTiff(1, 32768, 4100));
    boxes_.calls.clear();
    // A single page is read below the document, on the application's settings.
    CAppSettings small = DefaultAppSettings();
    small.m_nOpenMemoryMb = 8;
    const CAppSettingsScope scope(small);
    CQvelDoc b;
    EXPECT_FALSE(b.OnOpenDocument(big.c_str()));
    EXPECT_EQ(Ids(), std::vector<UINT>{kMsgCannotReadRaster});
}

}  // namespace
