/*
 * Checks the integer square root, both rounded down and rounded to nearest, against one table
 * reaching from 0 to the largest 64-bit value.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/intmath.h"

namespace {

TEST(IntegerSquareRoot, FloorsAndRoundsEveryRange) {
    struct Case {
        std::uint64_t n, floor, round;
    };
    // With floor f, rounding goes up once n exceeds f * (f + 1), as (f + 0.5)^2 is a quarter more:
    // 6 gives 2, 7 gives 3. The last row's rounded root, 2^32, no longer fits 32 bits.
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, 1},
        {2, 1, 1},
        {3, 1, 2},
        {6, 2, 2},
        {7, 2, 3},
        {12, 3, 3},
        {13, 3, 4},
        {99980001, 9999, 9999},
        {4611686014132420609ull, 2147483647, 2147483647},
        // Near the top a floating-point root alone is off by one.
        {18446744065119617025ull, 4294967295ull, 4294967295ull},  // (2^32 - 1)^2
        {18446744065119617024ull, 4294967294ull, 4294967295ull},
        {18446744073709551615ull, 4294967295ull, 4294967296ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(IsqrtFloor(c.n), c.floor);
        EXPECT_EQ(IsqrtRound(c.n), c.round);
    }
}

}  // namespace
