/*
 * Checks the vector operators, dot product and length with inputs mostly chosen so that float
 * arithmetic is exact and == can be used. Tolerances appear only where sines, cosines or tenths
 * bring in rounding.
 */
#include "planar2/vector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using planar2::Vector;

TEST(Vector, ArithmeticIsComponentwise) {
  const Vector a{1.5f, -2.0f};
  const Vector b{0.25f, 4.0f};
  const struct {
    const char* name;
    Vector actual, expected;
  } cases[] = {
      {"a + b", a + b, {1.75f, 2.0f}},        {"a - b", a - b, {1.25f, -6.0f}},   {"b - a", b - a, {-1.25f, 6.0f}},
      {"a * 2.5", a * 2.5f, {3.75f, -5.0f}},  {"a * 0", a * 0.0f, {0.0f, -0.0f}}, {"a / 4", a / 4.0f, {0.375f, -0.5f}},
      {"a / -0.5", a / -0.5f, {-3.0f, 4.0f}},
  };
  // Float == treats -0 and +0 as equal, so the "a * 0" row does not check the sign of its zero.
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, c.expected) << c.name << " = (" << c.actual.x << ", " << c.actual.y << ")";
  }
}

TEST(Vector, CompoundAssignmentsMatchTheOperators) {
  const Vector a{1.5f, -2.0f};
  const Vector b{0.25f, 4.0f};
  Vector v = a;
  v += b;
  EXPECT_EQ(v, a + b);
  v = a;
  v -= b;
  EXPECT_EQ(v, a - b);
  v = a;
  v *= 3.0f;
  EXPECT_EQ(v, a * 3.0f);
  v = a;
  v /= 8.0f;
  EXPECT_EQ(v, a / 8.0f);
}

TEST(Vector, DivisionByZeroIsNotGuarded) {
  const Vector v = Vector{1.0f, -2.0f} / 0.0f;
  EXPECT_EQ(v.x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(v.y, -std::numeric_limits<float>::infinity());
  // NaN differs even from itself, so this needs isnan rather than EXPECT_EQ.
  EXPECT_TRUE(std::isnan((Vector{0.0f, 0.0f} / 0.0f).x));
}

TEST(Vector, DotAndLength) {
  EXPECT_EQ(planar2::dot({1.0f, 2.0f}, {3.0f, 4.0f}), 11.0f);
  EXPECT_EQ(planar2::dot({1.0f, 2.0f}, {-3.0f, 0.5f}), -2.0f);
  // Forward and right of one heading are perpendicular.
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  // The two products cancel, but a fused multiply-add may leave a rounding remainder.
  EXPECT_NEAR(planar2::dot({c, s}, {-s, c}), 0.0f, 1e-7f);

  EXPECT_EQ(planar2::length({3.0f, 4.0f}), 5.0f);
  EXPECT_EQ(planar2::length({-3.0f, -4.0f}), 5.0f);
  EXPECT_EQ(planar2::length({0.0f, 0.0f}), 0.0f);
  EXPECT_EQ(planar2::length({0.0f, -2.5f}), 2.5f);
}

// The usual way callers make a direction: divide by the length once it passes their own minimum.
TEST(Vector, DividingByTheLengthGivesAUnitVector) {
  const Vector d{-30.0f, 40.0f};
  const Vector n = d / planar2::length(d);
  // The length is exactly 50, and -30 / 50 rounds to the same float as the literal -0.6f, so
  // equality holds.
  EXPECT_EQ(n, (Vector{-0.6f, 0.8f}));
  EXPECT_NEAR(planar2::length(n), 1.0f, 1e-7f);
}

}  // namespace
