/*
 * Exercises searches in plain int arrays and the editing operations on CUIntArray: appending,
 * toggling, merging, ordered insertion, reserving and copying. Inputs are built from literal
 * lists, and the resulting contents are compared as vectors together with the returned index,
 * count or flag. Several tests keep changing one array from call to call, so their statements
 * depend on the order in which they stand.
 */
#include "geometry/intarray.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// Adds the values one by one, keeping their order and any duplicates, so a list meant to be sorted
// must be written sorted.
CUIntArray Make(std::initializer_list<UINT> v) {
    CUIntArray a;
    for (UINT x : v) a.Add(x);
    return a;
}

std::vector<UINT> V(const CUIntArray& a) { return a.vec(); }

TEST(IntArray, FindAndFindFromHint) {
    // The value 7 stands at both 0 and 2, so the returned index shows which place was looked at
    // first.
    const int v[4] = {7, 2, 7, 9};
    EXPECT_EQ(IntArrayFind(7, 4, v), 0);
    EXPECT_EQ(IntArrayFind(5, 4, v), -1);

    EXPECT_EQ(IntArrayFindFrom(7, 4, v, 2), 2);   // the hint holds the key
    EXPECT_EQ(IntArrayFindFrom(7, 4, v, -1), 0);  // no hint: last, then from the start
    EXPECT_EQ(IntArrayFindFrom(9, 4, v, 1), 3);   // the last element
    EXPECT_EQ(IntArrayFindFrom(2, 4, v, 99), 1);  // out-of-range hint is ignored
    EXPECT_EQ(IntArrayFindFrom(5, 4, v, 0), -1);
    EXPECT_EQ(IntArrayFindFrom(7, 0, v, 0), -1);
    const int last[3] = {1, 4, 4};
    EXPECT_EQ(IntArrayFindFrom(4, 3, last, -1), 2);  // the last element is tested before index 1

    EXPECT_EQ(IntArraySum(4, v), 25);
    EXPECT_EQ(IntArraySum(0, v), 0);
}

TEST(UIntArray, AppendUniqueSkipsOnlyOldValues) {
    CUIntArray dst = Make({1, 2, 3});
    // The result is the size of dst before the append, the index at which new values start, and
    // not how many were added. The self-append with TRUE below shows the difference: it adds
    // nothing and still returns 2.
    EXPECT_EQ(UIntArrayAppend(dst, Make({3, 4, 4, 1, 5}), TRUE), 3);
    EXPECT_EQ(V(dst), (std::vector<UINT>{1, 2, 3, 4, 4, 5}));  // duplicates inside src all added

    dst = Make({1, 2});
    EXPECT_EQ(UIntArrayAppend(dst, Make({2, 3}), FALSE), 2);
    EXPECT_EQ(V(dst), (std::vector<UINT>{1, 2, 2, 3}));

    // Appending an array to itself.
    dst = Make({8, 9});
    // The source grows along with the destination here, so its length has to be fixed before the
    // first value is added.
    EXPECT_EQ(UIntArrayAppend(dst, dst, FALSE), 2);
    EXPECT_EQ(V(dst), (std::vector<UINT>{8, 9, 8, 9}));
    dst = Make({8, 9});
    EXPECT_EQ(UIntArrayAppend(dst, dst, TRUE), 2);
    EXPECT_EQ(V(dst), (std::vector<UINT>{8, 9}));
}

TEST(UIntArray, AddUniqueAndToggle) {
    CUIntArray a = Make({5, 6, 5});
    EXPECT_EQ(UIntArrayFind(a, 5), 0);
    EXPECT_EQ(UIntArrayFind(a, 7), -1);
    // Returns 0 when the value is already present and 1 when it was added at the end.
    // UIntArrayToggle uses the same 1 for adding, while its 0 means that a value was removed.
    EXPECT_EQ(UIntArrayAddUnique(a, 6), 0);
    EXPECT_EQ(UIntArrayAddUnique(a, 7), 1);
    EXPECT_EQ(V(a), (std::vector<UINT>{5, 6, 5, 7}));
    EXPECT_EQ(UIntArrayToggle(a, 5), 0);  // first occurrence only
    EXPECT_EQ(V(a), (std::vector<UINT>{6, 5, 7}));
    EXPECT_EQ(UIntArrayToggle(a, 9), 1);
    EXPECT_EQ(V(a), (std::vector<UINT>{6, 5, 7, 9}));
}

TEST(UIntArray, MergeSortedDropsCommonValues) {
    struct Case {
        std::vector<UINT> a, b, expected;
    };
    const Case cases[] = {
        {{1, 3, 5}, {3, 4}, {1, 4, 5}},
        {{1, 2}, {1, 2}, {}},
        {{0x80000000u, 0xFFFFFFFFu}, {1, 0xFFFFFFFFu}, {1, 0x80000000u}},  // unsigned order
        {{}, {2, 3}, {2, 3}},
        {{4}, {}, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - &cases[0]);
        CUIntArray a, b, dst;
        a.vec() = c.a;
        b.vec() = c.b;
        // For {1, 3, 5} and {3, 4} the shared 3 disappears from the result altogether, leaving 1,
        // 4, 5. Both inputs must be in ascending unsigned order.
        EXPECT_EQ(UIntArrayMergeSorted(dst, a, b), static_cast<int>(c.expected.size()));
        EXPECT_EQ(V(dst), c.expected);
    }
    // The merge appends to what dst holds; an empty input makes dst a plain copy.
    CUIntArray dst = Make({100});
    // The returned 3 is the full size of dst, including the 100 that was there before.
    EXPECT_EQ(UIntArrayMergeSorted(dst, Make({1}), Make({2})), 3);
    EXPECT_EQ(V(dst), (std::vector<UINT>{100, 1, 2}));
    EXPECT_EQ(UIntArrayMergeSorted(dst, Make({}), Make({2})), 1);
    EXPECT_EQ(V(dst), (std::vector<UINT>{2}));
    // dst may be one of the inputs.
    CUIntArray a = Make({1, 3});
    EXPECT_EQ(UIntArrayMergeSorted(a, a, Make({})), 2);
    EXPECT_EQ(V(a), (std::vector<UINT>{1, 3}));
}

TEST(UIntArray, OrderedInsertion) {
    CUIntArray a = Make({2, 4, 4, 6});
    // The result is a position. With TRUE a value already present is not inserted again, and the
    // index of its first occurrence comes back.
    EXPECT_EQ(UIntArrayInsertAscending(a, 4, TRUE), 1);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_EQ(UIntArrayInsertAscending(a, 4, FALSE), 1);
    EXPECT_EQ(UIntArrayInsertAscending(a, 9, TRUE), 5);
    EXPECT_EQ(UIntArrayInsertAscending(a, 0, TRUE), 0);
    EXPECT_EQ(UIntArrayInsertAscending(a, 0x90000000u, TRUE), 7);  // unsigned: after 9
    EXPECT_EQ(V(a), (std::vector<UINT>{0, 2, 4, 4, 4, 6, 9, 0x90000000u}));

    CUIntArray d = Make({9, 5, 1});
    EXPECT_EQ(UIntArrayInsertDescending(d, 5, TRUE), 1);
    EXPECT_EQ(UIntArrayInsertDescending(d, 7, TRUE), 1);
    EXPECT_EQ(UIntArrayInsertDescending(d, 0, FALSE), 4);
    // As a signed number this value would be negative and go last; compared as unsigned it is the
    // largest and goes first.
    EXPECT_EQ(UIntArrayInsertDescending(d, 0xF0000000u, FALSE), 0);
    EXPECT_EQ(V(d), (std::vector<UINT>{0xF0000000u, 9, 7, 5, 1, 0}));
}

TEST(UIntArray, ReserveKeepsCountAndCopyReplaces) {
    CUIntArray a = Make({1, 2});
    EXPECT_EQ(UIntArrayReserve(a, 100, 16), 2);
    EXPECT_EQ(V(a), (std::vector<UINT>{1, 2}));
    EXPECT_GE(a.vec().capacity(), 100u);
    // A request below the current size must not cut the array. The return value is the element
    // count, not the capacity.
    EXPECT_EQ(UIntArrayReserve(a, 1, 16), 2);

    CUIntArray b = Make({7});
    UIntArrayCopy(b, a);
    EXPECT_EQ(V(b), (std::vector<UINT>{1, 2}));
    UIntArrayCopy(b, b);
    EXPECT_EQ(V(b), (std::vector<UINT>{1, 2}));
}

}  // namespace
