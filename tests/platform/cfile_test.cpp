/*
 * Checks that integers and doubles go through a file in little-endian order, that reads past the
 * end fail, and that one handle can switch between writing and reading. The file tests use a path
 * made unique by the process id and remove it at the end, while the buffer reader works on an
 * array in memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/cfile.h"

TEST(CFile, LittleEndianRoundTripAndShortRead) {
    std::string path = ::testing::TempDir() + "cfile_le_" + std::to_string(::getpid()) + ".bin";
    {
        CFile f;
        ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        EXPECT_TRUE(f.WriteU16(0x1234));
        EXPECT_TRUE(f.WriteU32(199604));
        EXPECT_TRUE(f.WriteF64(-0.7));
    }
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead));
    // 2 + 4 + 8 bytes: the three values lie back to back with no padding.
    EXPECT_EQ(f.GetLength(), 14);
    BYTE first;
    ASSERT_TRUE(f.ReadU8(first));
    EXPECT_EQ(first, 0x34);  // low byte first
    f.SeekToBegin();
    WORD w;
    DWORD d;
    double v;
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
    // One byte is left after the 16-bit read, too few for four, and the failure also shows in
    // ok().
    EXPECT_FALSE(r.U32(b));
    EXPECT_FALSE(r.ok());
}

TEST(CFile, ReadAfterWriteOnOneHandle) {
    std::string path = ::testing::TempDir() + "cfile_rw_" + std::to_string(::getpid()) + ".bin";
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite));
    ASSERT_TRUE(f.WriteU32(0x11223344));
    ASSERT_TRUE(f.WriteU32(0x55667788));
    f.Seek(4, CFile::begin);
    DWORD d = 0;
    ASSERT_TRUE(f.ReadU32(d));
    EXPECT_EQ(d, 0x55667788u);
    f.Seek(0, CFile::begin);
    WORD w = 0;
    ASSERT_TRUE(f.ReadU16(w));
    ASSERT_TRUE(f.WriteU16(0xBEEF));  // write straight after a read
    // Two bytes read and two written put the position at 4, the start of the second value.
    ASSERT_TRUE(f.ReadU32(d));        // then a read straight after the write
    EXPECT_EQ(d, 0x55667788u);
    EXPECT_FALSE(f.ReadU8(reinterpret_cast<BYTE&>(w)));  // at the end: a clean failure
    f.SeekToBegin();
    std::uint8_t all[8];
    ASSERT_EQ(f.Read(all, 8), 8u);
    // Bytes 0 and 1 still hold 44 33 from the first value; the write replaced only 22 11.
    EXPECT_EQ(le::GetU16(all + 2), 0xBEEF);
    EXPECT_EQ(le::GetU32(all + 4), 0x55667788u);
    f.Close();
    std::remove(path.c_str());
}
