// Large blocks for the engines' allocators: aligned, zeroed, and pages handed back read
// as zero again while the bytes around them stay.
#include "platform/largepages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(LargePages, BlocksAreAlignedZeroedAndHandBackWholePagesOnly) {
    auto* block = static_cast<std::uint8_t*>(vq::LargeBlockAlloc());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % vq::kLargeBlockBytes, 0u);
    for (std::size_t i = 0; i < vq::kLargeBlockBytes; i += 4096) EXPECT_EQ(block[i], 0) << i;
    std::memset(block, 0xa5, vq::kLargeBlockBytes);

    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    // From the middle of one page to the middle of the fourth after it: the three whole
    // pages between go, the partial ones at either end keep their bytes.
    const std::size_t from = page + page / 2, to = 5 * page + page / 2;
    vq::ReleasePages(block + from, to - from);
    EXPECT_EQ(block[from], 0xa5);
    EXPECT_EQ(block[2 * page - 1], 0xa5);
    EXPECT_EQ(block[2 * page], 0);
    EXPECT_EQ(block[5 * page - 1], 0);
    EXPECT_EQ(block[5 * page], 0xa5);
    EXPECT_EQ(block[to], 0xa5);
    // Less than a page inside one page hands back nothing.
    vq::ReleasePages(block + 10, page - 20);
    EXPECT_EQ(block[10], 0xa5);
    vq::LargeBlockFree(block);
    vq::LargeBlockFree(nullptr);
}

// Regions of any size: aligned, zero to their last byte, writable throughout, and freed by
// their size. Nothing of no size.
TEST(LargePages, RegionsOfAnySizeAreAlignedZeroedAndWholeToTheirEnd) {
    for (const std::size_t bytes : {std::size_t(1), vq::kLargeBlockBytes - 1, vq::kLargeBlockBytes,
                                    vq::kLargeBlockBytes + 1, 3 * vq::kLargeBlockBytes + 5}) {
        auto* region = static_cast<std::uint8_t*>(vq::LargeAlloc(bytes));
        ASSERT_NE(region, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region) % vq::kLargeBlockBytes, 0u) << bytes;
        EXPECT_EQ(region[0], 0) << bytes;
        EXPECT_EQ(region[bytes - 1], 0) << bytes;
        std::memset(region, 0x5a, bytes);
        EXPECT_EQ(region[bytes - 1], 0x5a) << bytes;
        vq::LargeFree(region, bytes);
    }
    EXPECT_EQ(vq::LargeAlloc(0), nullptr);
    EXPECT_EQ(vq::LargeAlloc(SIZE_MAX - 10), nullptr);
    vq::LargeFree(nullptr, 5);
}

}  // namespace
