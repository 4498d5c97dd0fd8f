#pragma once

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace basis {

namespace detail {

// 2^digits of I: the first value above I's range; a power of two is exact in every float type.
// A variable template, so that it is worked out once by the compiler and not on every call.
template <std::integral I, std::floating_point F>
inline constexpr F above_integer_range = [] {
  F value{1};
  for (int i = 0; i < std::numeric_limits<I>::digits; ++i) {
    value *= F{2};
  }
  return value;
}();

}  // namespace detail

// Float to integer conversion that is defined for every input: the value is truncated toward
// zero, NaN gives 0 and anything beyond the integer type's range (infinities included) gives
// the nearest bound. A plain static_cast of an out-of-range float is undefined behaviour.
template <std::integral I, std::floating_point F>
requires(!std::same_as<I, bool>) constexpr I saturating_cast(F v) {
  using limits = std::numeric_limits<I>;
  if (v != v) {
    return I{0};
  }
  constexpr F above_max = detail::above_integer_range<I, F>;
  if (v >= above_max) {
    return limits::max();
  }
  if constexpr (std::is_signed_v<I>) {
    const F min = -above_max;
    if (v <= min) {
      return limits::min();
    }
  } else {
    // Anything in (-1, 0) truncates to 0 as well.
    if (v <= F{0}) {
      return I{0};
    }
  }
  return static_cast<I>(v);
}

// Remainder of a / b that is never negative: 0 <= result < |b|. b == 0 is a broken invariant.
template <std::integral I>
requires(!std::same_as<I, bool>) constexpr I rem_euclid(I a, I b) {
  if (b == I{0}) {
    std::fputs("rem_euclid: division by zero\n", stderr);
    std::abort();
  }
  if constexpr (std::is_signed_v<I>) {
    // min % -1 overflows in the division, although the remainder is 0.
    if (b == I{-1}) {
      return I{0};
    }
    const I r = static_cast<I>(a % b);
    if (r < I{0}) {
      // b < 0: r - b cannot overflow because r lies in (b, 0).
      return static_cast<I>(b < I{0} ? r - b : r + b);
    }
    return r;
  } else {
    return static_cast<I>(a % b);
  }
}

}  // namespace basis
