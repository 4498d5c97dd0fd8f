/*
 * Checks two integer helpers at their limits. saturating_cast turns a floating-point value into an
 * integer of any tested width without overflow: NaN becomes 0, values beyond the range become the
 * nearest bound, and the rest lose their fraction. rem_euclid gives a remainder from 0 up to, but
 * not including, the size of the divisor, and aborts on a zero divisor.
 */
#include "basis/saturate.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(SaturatingCast, NanGivesZeroAndInfinitiesGiveBounds) {
  EXPECT_EQ(basis::saturating_cast<std::int8_t>(nan), 0);
  EXPECT_EQ(basis::saturating_cast<std::uint64_t>(nan), 0u);
  // The sign of a NaN makes no difference.
  EXPECT_EQ(basis::saturating_cast<std::int32_t>(-nan), 0);
  EXPECT_EQ(basis::saturating_cast<std::int16_t>(inf), INT16_MAX);
  EXPECT_EQ(basis::saturating_cast<std::int16_t>(-inf), INT16_MIN);
  EXPECT_EQ(basis::saturating_cast<std::uint32_t>(-inf), 0u);
  EXPECT_EQ(basis::saturating_cast<std::uint32_t>(inf), UINT32_MAX);
  EXPECT_EQ(basis::saturating_cast<std::int64_t>(std::numeric_limits<double>::infinity()), INT64_MAX);
}

TEST(SaturatingCast, TruncatesTowardZeroInsideTheRange) {
  EXPECT_EQ(basis::saturating_cast<int>(2.9f), 2);
  EXPECT_EQ(basis::saturating_cast<int>(-2.9f), -2);
  // A negative value above -1 truncates to 0, which an unsigned type can hold.
  EXPECT_EQ(basis::saturating_cast<unsigned>(-0.9f), 0u);
  EXPECT_EQ(basis::saturating_cast<unsigned>(-0.0f), 0u);
  EXPECT_EQ(basis::saturating_cast<std::uint8_t>(255.9), 255);
  EXPECT_EQ(basis::saturating_cast<std::int8_t>(-128.9), -128);
}

// The edges: the largest float below 2^31 converts exactly, 2^31 itself is already too large.
TEST(SaturatingCast, ExactAtTheEdgesOfEveryWidth) {
  // Floats just below 2^31 are 128 apart, so this is the last one that fits. INT32_MAX is no float
  // and would round up to 2^31, so a bound compared as float must exclude 2^31 itself.
  EXPECT_EQ(basis::saturating_cast<std::int32_t>(2147483520.0f), 2147483520);
  EXPECT_EQ(basis::saturating_cast<std::int32_t>(2147483648.0f), INT32_MAX);
  EXPECT_EQ(basis::saturating_cast<std::int32_t>(-2147483648.0f), INT32_MIN);
  // A double holds INT32_MAX exactly, so here the bound is reached by conversion.
  EXPECT_EQ(basis::saturating_cast<std::int32_t>(2147483647.0), INT32_MAX);
  EXPECT_EQ(basis::saturating_cast<std::int32_t>(2147483647.5), INT32_MAX);
  EXPECT_EQ(basis::saturating_cast<std::int32_t>(-2147483648.5), INT32_MIN);
  EXPECT_EQ(basis::saturating_cast<std::int32_t>(-2147483649.0), INT32_MIN);
  EXPECT_EQ(basis::saturating_cast<std::uint8_t>(256.0f), 255);
  EXPECT_EQ(basis::saturating_cast<std::int8_t>(127.5f), 127);
  EXPECT_EQ(basis::saturating_cast<std::int8_t>(128.0f), 127);
  EXPECT_EQ(basis::saturating_cast<std::int8_t>(-129.0f), -128);
  EXPECT_EQ(basis::saturating_cast<std::uint16_t>(65535.0f), 65535);
  EXPECT_EQ(basis::saturating_cast<std::uint16_t>(70000.0f), 65535);
  EXPECT_EQ(basis::saturating_cast<std::int64_t>(9223372036854775808.0), INT64_MAX);
  // The largest double below 2^63, which is 1024 less; it must convert and not saturate.
  EXPECT_EQ(basis::saturating_cast<std::int64_t>(9223372036854774784.0), 9223372036854774784);
  EXPECT_EQ(basis::saturating_cast<std::int64_t>(-9223372036854775808.0f), INT64_MIN);
  EXPECT_EQ(basis::saturating_cast<std::uint64_t>(18446744073709551616.0f), UINT64_MAX);
  // The largest float below 2^64, which is 2^40 less.
  EXPECT_EQ(basis::saturating_cast<std::uint64_t>(18446742974197923840.0f), 18446742974197923840u);
  EXPECT_EQ(basis::saturating_cast<std::uint64_t>(1e30), UINT64_MAX);
  // Whether char is signed depends on the platform, so the bound is not written as a number.
  EXPECT_EQ(basis::saturating_cast<char>(1000.0f), std::numeric_limits<char>::max());
}

TEST(RemEuclid, NeverNegative) {
  struct Case {
    int a, b, expected;
  };
  // For -7 and 3 the % operator gives -1, and adding 3 gives 2; the sign of the divisor does not
  // matter. INT32_MIN % -1 overflows in C++ and needs care, as does the size of INT32_MIN, which
  // no int can hold: -1 rem INT32_MIN is 2^31 - 1.
  const Case cases[] = {
      {7, 3, 1},
      {-7, 3, 2},
      {7, -3, 1},
      {-7, -3, 2},
      {-6, 3, 0},
      {0, 5, 0},
      {-1, 5, 4},
      {INT32_MIN, -1, 0},
      {INT32_MIN, 1, 0},
      {INT32_MIN, INT32_MAX, INT32_MAX - 1},
      {-1, INT32_MIN, INT32_MAX},
      {INT32_MAX, INT32_MIN, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(basis::rem_euclid(c.a, c.b), c.expected) << c.a << " rem " << c.b;
  }
  // -128 + 2 * 127 is 126, a sum whose middle step does not fit std::int8_t.
  EXPECT_EQ(basis::rem_euclid<std::int8_t>(-128, 127), 126);
  EXPECT_EQ(basis::rem_euclid<std::int8_t>(-1, -128), 127);
  EXPECT_EQ(basis::rem_euclid<std::uint32_t>(7, 3), 1u);
  EXPECT_EQ(basis::rem_euclid<std::int64_t>(-1, 1'000'000'000'000), 999'999'999'999);
}

TEST(RemEuclidDeathTest, DivisionByZeroAborts) {
  // The call runs in a child process, and its error output must match the message.
  EXPECT_DEATH(basis::rem_euclid(5, 0), "rem_euclid: division by zero");
}

}  // namespace
