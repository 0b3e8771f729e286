#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/cfile.h"

TEST(CFile, LittleEndianRoundTripAndShortRead) {
    std::string path = ::testing::TempDir() + "cfile_le.bin";
    {
        CFile f;
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        EXPECT_TRUE(f.WriteU16(0x1234));
        EXPECT_TRUE(f.WriteU32(199604));
        EXPECT_TRUE(f.WriteF64(-0.7));
    }
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead));
    EXPECT_EQ(f.GetLength(), 14);
    BYTE first;
    ASSERT_TRUE(f.ReadU8(first));
    EXPECT_EQ(first, 0x34);  // low byte first
    f.SeekToBegin();
    WORD w; DWORD d; double v;
    ASSERT_TRUE(f.ReadU16(w));
    ASSERT_TRUE(f.ReadU32(d));
    ASSERT_TRUE(f.ReadF64(v));
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 199604u);
    EXPECT_EQ(v, -0.7);
    EXPECT_FALSE(f.ReadU32(d));  // at the end: a clean failure
    std::remove(path.c_str());
}

TEST(LeReader, StopsAtTheEndOfTheBuffer) {
    const std::uint8_t data[] = {1, 0, 0};
    le::Reader r(data, sizeof data);
    std::uint16_t a;
    std::uint32_t b;
    EXPECT_TRUE(r.U16(a));
    EXPECT_EQ(a, 1);
    EXPECT_FALSE(r.U32(b));
    EXPECT_FALSE(r.ok());
}
