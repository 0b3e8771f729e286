#pragma once
// Integer square roots, exact for every 64-bit value (a floating-point root alone is off by
// one for large squares).
#include <cmath>
#include <cstdint>

// The largest s with s * s <= n.
inline std::uint64_t IsqrtFloor(std::uint64_t n) {
    constexpr std::uint64_t kMax = 0xffffffffull;
    auto s = static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(n)));
    if (s > kMax) s = kMax;
    while (s * s > n) --s;
    while (s < kMax && (s + 1) * (s + 1) <= n) ++s;
    return s;
}

// The square root rounded to the nearest whole number (never a tie for integers).
inline std::uint64_t IsqrtRound(std::uint64_t n) {
    const std::uint64_t s = IsqrtFloor(n);
    // (s + 1/2)^2 = s^2 + s + 1/4, so n rounds up when n - s^2 > s.
    return n - s * s > s ? s + 1 : s;
}
