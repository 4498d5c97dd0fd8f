/*
 * Checks how a bullet turns its velocity into 16-bit eighths of a pixel per second and back, and
 * that its position passes through unchanged. A table covers rounding, clamping, infinities and
 * NaN.
 */
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "rallox_protocol/records.hpp"

namespace {

using rallox_protocol::BulletState;

TEST(BulletState, StoresVelocityInEighthsRoundedAndClamped) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float velocity;
    std::int16_t eighths;
  };
  // 0.0625 × 8 is 0.5 and rounds to 1, while 0.06 × 8 is 0.48 and gives 0. 4095.9375 × 8 is
  // 32767.5, which rounds to 32768 and is clamped to 32767.
  const Case cases[] = {
      {1000.0f, 8000},
      {-5000.0f, -32768},
      {0.0f, 0},
      {-0.0f, 0},
      {0.0625f, 1},
      {-0.0625f, -1},
      {0.1875f, 2},
      {-0.1875f, -2},  // halves away from zero
      {0.06f, 0},
      {0.07f, 1},
      {-0.07f, -1},
      {4095.875f, 32767},
      {4095.9375f, 32767},
      {-4096.0f, -32768},
      {-4096.0625f, -32768},
      {1e30f, 32767},
      {-1e30f, -32768},
      {inf, 32767},
      {-inf, -32768},
      {nan, 0},
  };
  for (const Case& c : cases) {
    const BulletState bullet({0.0f, 0.0f}, {c.velocity, c.velocity});
    EXPECT_EQ(bullet.velocity_eighths[0], c.eighths) << c.velocity;
    EXPECT_EQ(bullet.velocity_eighths[1], c.eighths) << c.velocity;
  }
}

TEST(BulletState, KeepsThePositionAndReadsVelocityBackInPixels) {
  const BulletState bullet({-12.5f, std::numeric_limits<float>::quiet_NaN()}, {1000.0f, -5000.0f});
  EXPECT_EQ(bullet.x, -12.5f);
  EXPECT_TRUE(std::isnan(bullet.y));
  EXPECT_EQ(bullet.velocity_eighths, (std::array<std::int16_t, 2>{8000, -32768}));
  // The clamped component does not come back as -5000: -32768 / 8 is -4096, the lowest velocity
  // that fits.
  EXPECT_EQ(bullet.velocity(), (std::array<float, 2>{1000.0f, -4096.0f}));

  BulletState raw;
  raw.velocity_eighths = {32767, -3};
  EXPECT_EQ(raw.velocity(), (std::array<float, 2>{4095.875f, -0.375f}));
}

}  // namespace
