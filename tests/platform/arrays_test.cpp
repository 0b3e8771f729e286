/*
 * Checks the array class at two edges: appending an array to itself and using indexes outside the
 * stored elements.
 */
#include <gtest/gtest.h>

#include "platform/arrays.h"

TEST(CArray, AppendToItselfDoublesTheContents) {
    CUIntArray a;
    for (UINT v : {1u, 2u, 3u}) a.Add(v);
    EXPECT_EQ(a.Append(a), 3);
    ASSERT_EQ(a.GetSize(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], static_cast<UINT>(i % 3 + 1));
}

TEST(CArray, OutOfRangeIndexesThrowInsteadOfReadingPastTheStorage) {
    CUIntArray a;
    a.Add(7);
    EXPECT_THROW(a.GetAt(1), std::out_of_range);
    // Index 0 is valid here, but a count of 2 runs past the single element.
    EXPECT_THROW(a.RemoveAt(0, 2), std::out_of_range);
    EXPECT_THROW(a.InsertAt(2, 1), std::out_of_range);
    a.InsertAt(1, 9);  // at the end is allowed
    EXPECT_EQ(a[1], 9u);
}
