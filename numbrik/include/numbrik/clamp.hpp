#pragma once

// Ordering helpers for integers of every width, 128-bit included, and the one clamp of floats.
//
// max and min keep their first argument on a tie. clamp treats bounds given in the wrong order
// as a bug in the caller: it prints the two bounds and aborts instead of guessing which was meant.

#include <concepts>
#include <cstddef>

namespace numbrik {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

namespace detail {

template <class T, class... Ts>
inline constexpr bool is_one_of = (std::same_as<T, Ts> || ...);

// Every signed and unsigned integer type of the platform (the fixed-width, size and pointer-difference
// types are all among them). Characters and bool are not numbers here. __int128 is listed by hand
// because the standard traits only know it in GNU mode.
template <class T>
inline constexpr bool is_clamp_integer =
    is_one_of<T, signed char, short, int, long, long long, i128, unsigned char, unsigned short, unsigned int,
              unsigned long, unsigned long long, u128>;

[[noreturn]] void inverted_clamp_bounds(i128 min, i128 max);
[[noreturn]] void inverted_clamp_bounds(u128 min, u128 max);
[[noreturn]] void inverted_clamp_bounds(double min, double max);

template <class F>
constexpr F clamp_float(F value, F min, F max) {
  if (max < min) {
    inverted_clamp_bounds(static_cast<double>(min), static_cast<double>(max));
  }
  if (!(value >= min)) {
    return min;
  }
  return max < value ? max : value;
}

}  // namespace detail

template <class T>
concept Clamp = detail::is_clamp_integer<T>;

template <Clamp T>
constexpr T max(T a, T b) {
  return a < b ? b : a;
}

template <Clamp T>
constexpr T min(T a, T b) {
  return b < a ? b : a;
}

// Aborts with "min > max. min = {}, max = {}" when max < min.
template <Clamp T>
constexpr T clamp(T value, T min, T max) {
  if (max < min) {
    if constexpr (static_cast<T>(-1) < static_cast<T>(0)) {
      detail::inverted_clamp_bounds(static_cast<i128>(min), static_cast<i128>(max));
    } else {
      detail::inverted_clamp_bounds(static_cast<u128>(min), static_cast<u128>(max));
    }
  }
  if (value < min) {
    return min;
  }
  return numbrik::min(value, max);
}

// Floats follow the integer rule, and a NaN value gives `min`: no NaN leaves a clamp, and the
// lower bound is the quiet end of what gets clamped (a level, a gain, a mix, a pan's left, a
// speed ratio at standstill). This is what fmin(fmax(value, min), max) gives for a NaN value.
// Infinities clamp like any other value, and a value equal to a bound is returned as it is
// (-0 stays -0). Bounds in the wrong order abort as above.
constexpr float clamp(float value, float min, float max) { return detail::clamp_float(value, min, max); }
constexpr double clamp(double value, double min, double max) { return detail::clamp_float(value, min, max); }

}  // namespace numbrik
