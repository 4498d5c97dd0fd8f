/*
 * Tests the exponential, logarithm and trigonometric functions for float and double in two ways.
 * Results are compared bit for bit with the C library over one shared list of ordinary and special
 * inputs, which exposes a wrong width or a wrong routine. A typed suite then checks mathematical
 * constants that owe nothing to that comparison. The concept checks run at compile time, so a type
 * wrongly accepted or refused stops the build before a test runs.
 */
#include "numbrik/float_functions.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

static_assert(numbrik::Exp<float> && numbrik::Exp<double>);
static_assert(numbrik::Logarithm<float> && numbrik::Logarithm<double>);
static_assert(numbrik::Trigonometry<float> && numbrik::Trigonometry<double>);
static_assert(numbrik::InverseTrigonometry<float> && numbrik::InverseTrigonometry<double>);
// Rejection needs its own check: a concept satisfied by every type would pass the four assertions
// above.
static_assert(!numbrik::Exp<int> && !numbrik::Trigonometry<long double>);

// Bit patterns, so that NaN compares equal to NaN and -0 differs from +0.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
// Overloading on the argument keeps its width: 1.0f gives 0x3F800000 but 1.0 gives
// 0x3FF0000000000000, so a result of the wrong type fails instead of being converted.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The values reach past the functions' domains on purpose: acos(2) and ln(-1) are NaN, ln(0) is
// -infinity, and exp(100), about 2.7e43, overflows float but not double. Negative zero is written
// -T(0) because T(-0) would negate the integer 0 and lose the sign.
template <class T>
std::vector<T> sample_inputs() {
  return {T(0),
          -T(0),
          T(0.5),
          T(1),
          -T(1),
          T(2),
          T(0.3),
          -T(3.7),
          T(10),
          T(100),
          T(1e-30),
          T(-1e-7),
          T(0.99),
          T(-0.5),
          std::numeric_limits<T>::infinity(),
          -std::numeric_limits<T>::infinity(),
          std::numeric_limits<T>::quiet_NaN()};
}

// Each function must give exactly what the C library of the same width gives: a double routine
// rounded to float, or a mix-up of two functions, shows up as a different bit pattern.
TEST(FloatFunctions, FloatMatchesSinglePrecisionLibrary) {
  const std::vector<float> inputs = sample_inputs<float>();
  for (float x : inputs) {
    SCOPED_TRACE(testing::Message() << "x = " << x);
    EXPECT_EQ(bits(numbrik::exp(x)), bits(expf(x)));
    EXPECT_EQ(bits(numbrik::exp2(x)), bits(exp2f(x)));
    EXPECT_EQ(bits(numbrik::ln(x)), bits(logf(x)));
    EXPECT_EQ(bits(numbrik::log2(x)), bits(log2f(x)));
    EXPECT_EQ(bits(numbrik::tan(x)), bits(tanf(x)));
    const auto [sine, cosine] = numbrik::sin_cos(x);
    EXPECT_EQ(bits(sine), bits(sinf(x)));
    EXPECT_EQ(bits(cosine), bits(cosf(x)));
    EXPECT_EQ(bits(numbrik::acos(x)), bits(acosf(x)));
    EXPECT_EQ(bits(numbrik::asin(x)), bits(asinf(x)));
    EXPECT_EQ(bits(numbrik::atan(x)), bits(atanf(x)));
    // All 17 x 17 ordered pairs run, so swapped arguments cannot hide. Signed zeros matter here
    // too: atan2(+0, -1) is pi while atan2(-0, -1) is -pi.
    for (float y : inputs) {
      EXPECT_EQ(bits(numbrik::powf(x, y)), bits(powf(x, y))) << "y = " << y;
      EXPECT_EQ(bits(numbrik::atan2(x, y)), bits(atan2f(x, y))) << "y = " << y;
    }
  }
}

TEST(FloatFunctions, DoubleMatchesDoublePrecisionLibrary) {
  const std::vector<double> inputs = sample_inputs<double>();
  for (double x : inputs) {
    SCOPED_TRACE(testing::Message() << "x = " << x);
    // Names without numbrik:: are the C library's. Keep numbrik's names out of this scope, or the
    // two sides of a comparison could become the same function.
    EXPECT_EQ(bits(numbrik::exp(x)), bits(exp(x)));
    EXPECT_EQ(bits(numbrik::exp2(x)), bits(exp2(x)));
    EXPECT_EQ(bits(numbrik::ln(x)), bits(log(x)));
    EXPECT_EQ(bits(numbrik::log2(x)), bits(log2(x)));
    EXPECT_EQ(bits(numbrik::tan(x)), bits(tan(x)));
    const auto [sine, cosine] = numbrik::sin_cos(x);
    EXPECT_EQ(bits(sine), bits(sin(x)));
    EXPECT_EQ(bits(cosine), bits(cos(x)));
    EXPECT_EQ(bits(numbrik::acos(x)), bits(acos(x)));
    EXPECT_EQ(bits(numbrik::asin(x)), bits(asin(x)));
    EXPECT_EQ(bits(numbrik::atan(x)), bits(atan(x)));
    for (double y : inputs) {
      // The reference is pow, since C's powf would narrow both doubles to float.
      EXPECT_EQ(bits(numbrik::powf(x, y)), bits(pow(x, y))) << "y = " << y;
      EXPECT_EQ(bits(numbrik::atan2(x, y)), bits(atan2(x, y))) << "y = " << y;
    }
  }
}

// Known values, independent of the library comparison above: they pin the meaning of each
// name and the order of arguments and results.
template <class T>
class KnownValues : public testing::Test {};
using FloatWidths = testing::Types<float, double>;
TYPED_TEST_SUITE(KnownValues, FloatWidths);

TYPED_TEST(KnownValues, NamesAndArgumentOrder) {
  using T = TypeParam;
  const T pi = std::numbers::pi_v<T>;
  // Four epsilons is about 4.8e-7 for float and 8.9e-16 for double, so each width is held to its
  // own precision.
  const T tolerance = std::numeric_limits<T>::epsilon() * 4;

  const auto [sine, cosine] = numbrik::sin_cos(T(0));
  EXPECT_EQ(sine, T(0));
  EXPECT_EQ(cosine, T(1));
  const auto [sine_half_pi, cosine_half_pi] = numbrik::sin_cos(pi / 2);
  EXPECT_NEAR(sine_half_pi, T(1), tolerance);
  // pi / 2 is rounded, so its cosine is a tiny nonzero value, about -4.4e-8 in float.
  EXPECT_NEAR(cosine_half_pi, T(0), tolerance);

  EXPECT_EQ(numbrik::exp(T(0)), T(1));
  // Floats between 2 and 4 lie two epsilons apart, so this wider bound of 16 epsilons allows eight
  // steps around e.
  EXPECT_NEAR(numbrik::exp(T(1)), std::numbers::e_v<T>, tolerance * 4);
  EXPECT_EQ(numbrik::exp2(T(10)), T(1024));
  EXPECT_EQ(numbrik::exp2(T(-1)), T(0.5));
  EXPECT_EQ(numbrik::ln(T(1)), T(0));
  EXPECT_NEAR(numbrik::ln(std::numbers::e_v<T>), T(1), tolerance);
  EXPECT_EQ(numbrik::log2(T(8)), T(3));
  EXPECT_EQ(numbrik::powf(T(2), T(10)), T(1024));
  EXPECT_EQ(numbrik::powf(T(10), T(2)), T(100));
  EXPECT_NEAR(numbrik::tan(pi / 4), T(1), tolerance);

  EXPECT_EQ(numbrik::acos(T(1)), T(0));
  EXPECT_NEAR(numbrik::asin(T(1)), pi / 2, tolerance);
  EXPECT_NEAR(numbrik::atan(T(1)), pi / 4, tolerance);
  // y comes first: with the arguments swapped this would give 0 instead of pi / 2.
  EXPECT_NEAR(numbrik::atan2(T(1), T(0)), pi / 2, tolerance);
  EXPECT_EQ(numbrik::atan2(T(0), T(1)), T(0));
  EXPECT_NEAR(numbrik::atan2(T(0), T(-1)), pi, tolerance);
}

}  // namespace
