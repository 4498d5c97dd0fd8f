#include "planar2/rotor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using planar2::Rotor;

constexpr float pi = std::numbers::pi_v<float>;

TEST(Rotor, FromAngleHalvesAndNegatesTheAngle) {
  EXPECT_EQ(Rotor::from_angle(0.0f), (Rotor{1.0f, 0.0f}));
  EXPECT_EQ(Rotor{}, (Rotor{1.0f, 0.0f}));

  const Rotor quarter = Rotor::from_angle(pi / 2.0f);
  EXPECT_EQ(quarter.s, std::cos(-pi / 4.0f));
  EXPECT_EQ(quarter.b, std::sin(-pi / 4.0f));
  EXPECT_LT(quarter.b, 0.0f);

  const Rotor half_turn = Rotor::from_angle(pi);
  EXPECT_NEAR(half_turn.s, 0.0f, 1e-7f);
  EXPECT_NEAR(half_turn.b, -1.0f, 1e-7f);
}

TEST(Rotor, AngleReadsBackTheAngleItWasMadeFrom) {
  // Angles past pi read back unwrapped: a rotor covers two full turns.
  const float angles[] = {0.0f, 0.3f, -0.3f, pi / 2.0f, -1.0f, 3.0f, -3.0f, 3.5f, -4.0f, 6.0f};
  for (float angle : angles) {
    EXPECT_NEAR(Rotor::from_angle(angle).angle(), angle, 1e-6f * std::max(1.0f, std::fabs(angle))) << "angle " << angle;
  }
  EXPECT_EQ(Rotor{}.angle(), 0.0f);
}

TEST(Rotor, ProductAddsAngles) {
  const struct {
    float first, second;
  } cases[] = {{0.3f, 0.4f}, {0.4f, 0.3f}, {1.0f, -1.0f}, {-0.25f, -0.5f}, {2.5f, 1.0f}, {0.0f, 1.2f}};
  for (const auto& c : cases) {
    const Rotor product = Rotor::from_angle(c.first) * Rotor::from_angle(c.second);
    EXPECT_NEAR(product.angle(), c.first + c.second, 2e-6f) << c.first << " + " << c.second;
  }
  EXPECT_NEAR((Rotor::from_angle(0.3f) * Rotor::from_angle(0.4f)).angle(), 0.7f, 1e-6f);
}

// Rotors that are not unit show every term of the product on its own.
TEST(Rotor, ProductFollowsTheFormulaTermByTerm) {
  EXPECT_EQ((Rotor{2.0f, 3.0f} * Rotor{5.0f, 7.0f}), (Rotor{-11.0f, 29.0f}));
  EXPECT_EQ((Rotor{3.0f, -2.0f} * Rotor{7.0f, 5.0f}), (Rotor{31.0f, 1.0f}));

  Rotor r{2.0f, 3.0f};
  r *= Rotor{5.0f, 7.0f};
  EXPECT_EQ(r, (Rotor{-11.0f, 29.0f}));
}

TEST(Rotor, ProductIsNeverRenormalised) {
  const Rotor step = Rotor::from_angle(0.5f);
  const Rotor doubled = Rotor{2.0f, 0.0f} * step;
  EXPECT_EQ(doubled, (Rotor{2.0f * step.s, 2.0f * step.b}));
  EXPECT_NEAR(doubled.angle(), 0.5f, 1e-6f);
}

// How a car turns: its orientation is multiplied by the rotor of each step's small turn.
TEST(Rotor, RepeatedStepsRotateTheHeading) {
  const struct {
    float start, step;
    int steps;
    float expected;
  } cases[] = {
      {0.0f, 0.05f, 60, 3.0f},   // a right turn past a quarter
      {3.0f, 0.05f, 10, 3.5f},   // through pi without a jump
      {0.0f, -0.1f, 20, -2.0f},  // turning left
      {1.0f, 0.0f, 100, 1.0f},   // straight on
  };
  for (const auto& c : cases) {
    Rotor heading = Rotor::from_angle(c.start);
    const Rotor step = Rotor::from_angle(c.step);
    for (int i = 0; i < c.steps; ++i) {
      heading *= step;
    }
    EXPECT_NEAR(heading.angle(), c.expected, 2e-5f) << c.start << " + " << c.steps << " x " << c.step;
    EXPECT_NEAR(std::hypot(heading.s, heading.b), 1.0f, 1e-5f);
  }
}

}  // namespace
