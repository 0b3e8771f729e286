// Readers facing hostile headers: declared lengths that do not fit the fields that carry
// them on.
#include <unistd.h>

#include <cstdint>

#include "rastkit/rastfile_fixture.h"
#include "rastkit/rastfile_rcb.h"

namespace rkt {
namespace {

class HostileHeaderTest : public KitTest {};

// Refuses any block larger than a megabyte, so that a reader that goes for a giant
// block fails with "no memory" instead of taking the memory.
int RefuseLarge(std::size_t bytes, void*) { return bytes > (std::size_t(1) << 20) ? 1 : 0; }

// A GTX header whose extra block is longer than a signed 32-bit count can hold, in a
// sparse file long enough to hold the block, so that only the length check can stop it.
TEST_F(HostileHeaderTest, GtxExtraBlockBeyondA32BitCountIsABadHeader) {
    rastImage img = rastAllocImage(2, 16);
    const Bytes good = Export(img, RAST_FMT_GTX_RNL);
    rastFreeImage(img);
    ASSERT_GE(good.size(), 128u);

    struct Case {
        std::uint32_t headerLength;
        int status;
    } cases[] = {
        {0x7FFFFFFFu + 90u,
         RIO_NO_MEMORY},  // the largest block the count holds: tried, refused by the hook
        {0x7FFFFFFFu + 91u, RIO_BAD_HEADER},
        {0xFFFFFFFFu, RIO_BAD_HEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "headerLength " << c.headerLength << " "
                                        << "status " << c.status);
        Bytes b = good;
        rastkit::rio::putBe32(b.data() + 10, c.headerLength);
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fflush(f);
        ASSERT_EQ(ftruncate(fileno(f), off_t(c.headerLength) + 4096), 0);
        std::rewind(f);
        rastSetAllocHook(RefuseLarge, nullptr);
        void* info = nullptr;
        rastImage in = rastImportImage(f, 0, 0, nullptr, &info);
        rastSetAllocHook(nullptr, nullptr);
        std::fclose(f);
        EXPECT_EQ(in, nullptr) << c.headerLength;
        EXPECT_EQ(info, nullptr) << c.headerLength;
        EXPECT_EQ(rastFileStatus(), c.status) << c.headerLength;
        if (in) rastFreeImage(in);
        if (info) FreeMemory(info);
    }
}

}  // namespace
}  // namespace rkt
