/*
 * Checks the integer helpers at compile time and over every listed width, then the float clamp and
 * the abort on inverted bounds. The typed tests run the same small cases for each type and take
 * their extremes from highest_of and lowest_of. Separate tests cover what small shared values
 * cannot show: negative order, bits above the 64th, NaN and signed zero. The death tests match the
 * printed message.
 */
#include "numbrik/clamp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using numbrik::i128;
using numbrik::u128;

static_assert(numbrik::Clamp<std::int8_t> && numbrik::Clamp<std::int16_t> && numbrik::Clamp<std::int32_t> &&
              numbrik::Clamp<std::int64_t> && numbrik::Clamp<i128> && numbrik::Clamp<std::ptrdiff_t> &&
              numbrik::Clamp<std::uint8_t> && numbrik::Clamp<std::uint16_t> && numbrik::Clamp<std::uint32_t> &&
              numbrik::Clamp<std::uint64_t> && numbrik::Clamp<u128> && numbrik::Clamp<std::size_t>);
// float and double are outside the concept although clamp accepts them: they go through overloads
// of their own, and max and min do not take them.
static_assert(!numbrik::Clamp<bool> && !numbrik::Clamp<char> && !numbrik::Clamp<char32_t> && !numbrik::Clamp<float> &&
              !numbrik::Clamp<double>);
// Usable in constant expressions as long as the bounds are in order.
static_assert(numbrik::clamp(5, 1, 3) == 3);

// numeric_limits does not know the 128-bit types outside GNU mode, so the extremes are built by hand.
template <class T>
constexpr T highest_of() {
  // Shifting an all-ones 128-bit value right leaves just the bits wanted. A signed type loses one
  // more for its sign: int8_t shifts by 129 - 8 = 121 and keeps 7 ones, 127, while uint16_t shifts
  // by 112 and keeps 16 ones, 65535.
  constexpr int bits = sizeof(T) * 8;
  if constexpr (T(-1) < T(0)) {
    return T(~u128(0) >> (129 - bits));
  } else {
    return T(~u128(0) >> (128 - bits));
  }
}

template <class T>
constexpr T lowest_of() {
  if constexpr (T(-1) < T(0)) {
    // Two's complement reaches one further below zero than above, so the lowest value is built as
    // -127 - 1 = -128. Negating 128 directly would need a value that the type cannot hold.
    return T(-highest_of<T>() - 1);
  } else {
    return T(0);
  }
}

// Checks the two helpers against known values before the tests rely on them.
static_assert(highest_of<std::int8_t>() == 127 && lowest_of<std::int8_t>() == -128);
static_assert(highest_of<std::uint16_t>() == 65535 && highest_of<std::int64_t>() == INT64_MAX);

template <class T>
class ClampTest : public testing::Test {};

using Widths = testing::Types<std::int8_t, std::int16_t, std::int32_t, std::int64_t, i128, std::ptrdiff_t, std::uint8_t,
                              std::uint16_t, std::uint32_t, std::uint64_t, u128, std::size_t>;
TYPED_TEST_SUITE(ClampTest, Widths);

// Held as int and converted to the tested type in each test. The values must stay within 0 to 127,
// the range that all listed types share, or the conversion would change them.
struct Case {
  int value, min, max, expected;
};

TYPED_TEST(ClampTest, KeepsValueWithinBounds) {
  using T = TypeParam;
  const Case cases[] = {
      {5, 1, 3, 3}, {0, 1, 3, 1}, {2, 3, 3, 3}, {2, 1, 3, 2},       {1, 1, 3, 1},
      {3, 1, 3, 3}, {4, 4, 4, 4}, {0, 0, 0, 0}, {127, 0, 126, 126}, {100, 0, 127, 100},
  };
  for (const Case& c : cases) {
    // The message streams the original ints, since an int8_t would print as a character.
    EXPECT_EQ(numbrik::clamp(T(c.value), T(c.min), T(c.max)), T(c.expected))
        << "clamp(" << c.value << ", " << c.min << ", " << c.max << ")";
  }
}

TYPED_TEST(ClampTest, HandlesTheExtremesOfTheType) {
  using T = TypeParam;
  const T highest = highest_of<T>();
  const T lowest = lowest_of<T>();
  EXPECT_EQ(numbrik::clamp(highest, T(0), T(100)), T(100));
  // The lower bound is 1 and not 0 so that the unsigned types, whose lowest value is 0, also have
  // to be raised.
  EXPECT_EQ(numbrik::clamp(lowest, T(1), T(100)), T(1));
  EXPECT_EQ(numbrik::clamp(T(7), lowest, highest), T(7));
  // With the full range as bounds nothing may change, even at either end.
  EXPECT_EQ(numbrik::clamp(highest, lowest, highest), highest);
  EXPECT_EQ(numbrik::clamp(lowest, lowest, highest), lowest);
  EXPECT_EQ(numbrik::max(lowest, highest), highest);
  EXPECT_EQ(numbrik::min(highest, lowest), lowest);
}

TYPED_TEST(ClampTest, MaxAndMinPickTheRightArgument) {
  using T = TypeParam;
  const struct { int a, b, max, min; } cases[] = {{2, 3, 3, 2}, {3, 2, 3, 2}, {2, 2, 2, 2}, {0, 127, 127, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(numbrik::max(T(c.a), T(c.b)), T(c.max)) << "max(" << c.a << ", " << c.b << ")";
    EXPECT_EQ(numbrik::min(T(c.a), T(c.b)), T(c.min)) << "min(" << c.a << ", " << c.b << ")";
  }
}

TEST(Clamp, SignedWidthsOrderNegativeValues) {
  // -100 lies below -50 and is raised to it; in the next line -3 lies above -4 and is lowered to
  // it.
  EXPECT_EQ(numbrik::clamp<std::int8_t>(-100, -50, 50), -50);
  EXPECT_EQ(numbrik::clamp<std::int16_t>(-3, -5, -4), -4);
  EXPECT_EQ(numbrik::clamp<std::int64_t>(-7, -10, 10), -7);
  EXPECT_EQ(numbrik::max<std::int32_t>(-1, -2), -1);
  EXPECT_EQ(numbrik::min<std::int32_t>(-1, -2), -2);
}

// Values that agree in their low 64 bits: a comparison that looked only at those would get these wrong.
TEST(Clamp, WideTypesCompareAllBits) {
  const i128 two_to_64 = i128(1) << 64;
  // The low 64 bits of 2^64 are all zero and those of 2^64 - 1 all ones, so a narrow comparison
  // would take the value for the smaller one and return it unchanged.
  EXPECT_EQ(numbrik::clamp(two_to_64, i128(0), two_to_64 - 1), two_to_64 - 1);
  EXPECT_EQ(numbrik::clamp(-two_to_64, i128(-1), i128(1)), i128(-1));
  EXPECT_EQ(numbrik::max(two_to_64, i128(1)), two_to_64);
  EXPECT_EQ(numbrik::min(-two_to_64, i128(0)), -two_to_64);

  const u128 two_to_100 = u128(1) << 100;
  EXPECT_EQ(numbrik::clamp(two_to_100, u128(0), u128(5)), u128(5));
  // In the low 64 bits alone the bounds would read 0 and 9, and 3 would wrongly pass as lying
  // between them.
  EXPECT_EQ(numbrik::clamp(u128(3), two_to_100, two_to_100 + 9), two_to_100);
  EXPECT_EQ(numbrik::max(u128(7), two_to_100), two_to_100);
}

// Floats: the integer rule, and a NaN value gives the lower bound.
TEST(Clamp, FloatsKeepValueWithinBoundsAndTurnNaNIntoTheLowerBound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value, min, max, expected;
  } cases[] = {
      {0.5f, 0.0f, 1.0f, 0.5f},  {-0.5f, 0.0f, 1.0f, 0.0f},  {1.5f, 0.0f, 1.0f, 1.0f},
      {1.0f, 0.0f, 1.0f, 1.0f},  {inf, 0.0f, 1.0f, 1.0f},    {-inf, -1.0f, 1.0f, -1.0f},
      {nan, 0.05f, 1.0f, 0.05f}, {-nan, -1.0f, 1.0f, -1.0f}, {2.0f, 2.0f, 2.0f, 2.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numbrik::clamp(c.value, c.min, c.max), c.expected)
        << "clamp(" << c.value << ", " << c.min << ", " << c.max << ")";
    // Widening a float to double is exact, so the same table serves both overloads, 0.05f
    // included.
    EXPECT_EQ(numbrik::clamp(double{c.value}, double{c.min}, double{c.max}), double{c.expected})
        << "clamp(" << c.value << ", " << c.min << ", " << c.max << ") in double";
  }
  // A value equal to a bound comes back as it is, sign of zero included.
  EXPECT_TRUE(std::signbit(numbrik::clamp(-0.0f, 0.0f, 1.0f)));
  // Zero and minus zero compare equal, so the value is not below the bound and is returned itself,
  // not replaced by the bound.
  EXPECT_FALSE(std::signbit(numbrik::clamp(0.0f, -0.0f, 1.0f)));
  static_assert(numbrik::clamp(3.0f, 1.0f, 2.0f) == 2.0f);
}

// gtest runs each call in a child process, so the abort does not end the test run. The messages
// are regular expressions, hence the escaped dots. The cases reach all three reporting overloads:
// signed, unsigned and floating point.
TEST(ClampDeathTest, InvertedBoundsAbortShowingBothBounds) {
  const i128 i128_max = highest_of<i128>();
  const struct {
    // A std::function rather than a function pointer, because the i128 case captures its bound.
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[] { numbrik::clamp(2, 4, 3); }, "min > max\\. min = 4, max = 3\n"},
      {[] { numbrik::clamp<std::int8_t>(0, -1, -128); }, "min > max\\. min = -1, max = -128\n"},
      {[] { numbrik::clamp<std::uint8_t>(0, 200, 100); }, "min > max\\. min = 200, max = 100\n"},
      {[] { numbrik::clamp<std::uint64_t>(0, ~std::uint64_t(0), 0); },
       "min > max\\. min = 18446744073709551615, max = 0\n"},
      {[=] { numbrik::clamp<i128>(0, i128_max, -i128_max - 1); },
       "min > max\\. min = 170141183460469231731687303715884105727, "
       "max = -170141183460469231731687303715884105728\n"},
      {[] { numbrik::clamp<u128>(0, ~u128(0), u128(1) << 64); },
       "min > max\\. min = 340282366920938463463374607431768211455, max = 18446744073709551616\n"},
      // Bounds one apart: an off-by-one check (max <= min) would pass this one.
      {[] { numbrik::clamp<std::size_t>(1, 2, 1); }, "min > max\\. min = 2, max = 1\n"},
      {[] { numbrik::clamp(0.5f, 1.0f, 0.0f); }, "min > max\\. min = 1, max = 0\n"},
      {[] { numbrik::clamp(0.0, 0.25, -2.5); }, "min > max\\. min = 0\\.25, max = -2\\.5\n"},
  };
  for (const auto& c : cases) {
    EXPECT_DEATH(c.call(), c.message);
  }
}

}  // namespace
