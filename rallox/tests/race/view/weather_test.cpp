/*
 * Checks the geometry of headlight beams and rain streaks as plain numbers, without a canvas. The
 * headlight tests compare beam corners in world coordinates, first for one car and then for a
 * whole field gathered into a single path. The rain tests sample streaks by index, time and
 * viewport, so position, spread and speed can each be checked without stepping a simulation.
 */
#include "race/view/weather.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace rallox::game::rendering {
namespace {

using rallox_logic::CarVariant;

TEST(Headlights, BeamsStartThreeWideAtTheLampsAndSpreadAhead) {
  // Heading 0 from the origin: forward is +x, the car's left is −y.
  const rallox_logic::Car racer({0, 0}, 0.0f, CarVariant::Racer);  // hL 8, hW 3.5
  const std::array<Beam, 2> beams = headlight_beams(racer, 1.0f);
  const Beam& left = beams[0];
  const Beam& right = beams[1];
  struct Corner {
    planar2::Vector actual;
    planar2::Vector expected;
  };
  // Both beams list their corners in the same rotation: left to right at the lamps, then right to
  // left at the far end. Lamp centres sit at 0.45·hW, so the left one is at -1.575 and its edges
  // 1.5 either side, at -3.075 and -0.075.
  const std::vector<Corner> corners = {
      {left[0], {7, -3.075f}}, {left[1], {7, -0.075f}}, {left[2], {93, -2}},     {left[3], {93, -19.5f}},
      {right[0], {7, 0.075f}}, {right[1], {7, 3.075f}}, {right[2], {93, 19.5f}}, {right[3], {93, 2}},
  };
  for (const Corner& c : corners) {
    EXPECT_NEAR(c.actual.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(c.actual.y, c.expected.y, 1e-4f);
  }
  // The narrow pass keeps 2k inside (hW + 16)·k.
  const std::array<Beam, 2> narrow = headlight_beams(racer, 0.55f);
  EXPECT_NEAR(narrow[0][2].y, -1.1f, 1e-4f);
  EXPECT_NEAR(narrow[0][3].y, -10.725f, 1e-4f);
}

TEST(Headlights, WreckedCarsHaveNone) {
  std::vector<rallox_logic::RacePlayer> players;
  players.emplace_back(planar2::Vector{0, 0}, 0.0f, CarVariant::Racer);
  players.emplace_back(planar2::Vector{50, 0}, 1.0f, CarVariant::Truck);
  players.emplace_back(planar2::Vector{90, 10}, 2.0f, CarVariant::Glass);
  players[1].car.wrecked = true;
  const plenvas::Path3 pass = headlight_pass(players, 1.0f);
  // Two unwrecked cars with two beams each give four subpaths.
  EXPECT_EQ(std::ranges::count(pass.verbs(), plenvas::PackedVerb::MoveTo), 4);
  // The first beam is the Racer's, the third the Glass's.
  EXPECT_NEAR(pass.coords()[0][0], 7.0f, 1e-4f);
  // Four corners per beam put the third beam's first corner at index 8. Its x is the car's x plus
  // 6 forward along cos, and the leftward offset turned through -sin.
  const float glass_lamp_x = 90.0f + 6.0f * std::cos(2.0f) + (-0.45f * 3.0f - 1.5f) * -std::sin(2.0f);
  EXPECT_NEAR(pass.coords()[8][0], glass_lamp_x, 1e-3f);
}

TEST(Rain, StreaksKeepTheirColumnAndFallWithinTheViewport) {
  const Viewport viewport{100, 50, 640, 360};
  std::vector<float> columns;
  for (std::size_t i = 0; i < rain_streak_count; ++i) {
    const auto [top, bottom] = rain_streak(i, 0.0f, viewport);
    columns.push_back(top[0]);
    EXPECT_GE(top[0], viewport.x);
    EXPECT_LT(top[0], viewport.x + viewport.w);
    EXPECT_EQ(bottom[0], top[0] - 4.0f);
    EXPECT_EQ(bottom[1], top[1] + 13.0f);
  }
  // Tops cycle through 390 pixels here, from y 35 up to 425, so 20 seconds takes every streak
  // through many wraps.
  for (float t = 0.25f; t < 20.0f; t += 1.37f) {
    for (std::size_t i = 0; i < rain_streak_count; ++i) {
      const auto [top, bottom] = rain_streak(i, t, viewport);
      EXPECT_EQ(top[0], columns[i]);
      EXPECT_GE(top[1], viewport.y - 15.0f);
      EXPECT_LT(top[1], viewport.y - 15.0f + viewport.h + 30.0f);
    }
  }
}

TEST(Rain, StreaksCoverTheWholeWidthOfTheView) {
  const Viewport viewport{100, 50, 640, 360};
  // Eight bands across the view, each must hold some rain.
  std::array<int, 8> per_band{};
  for (std::size_t i = 0; i < rain_streak_count; ++i) {
    const float x = rain_streak(i, 0.0f, viewport)[0][0];
    // The index stays below 8 only while x is left of the view's right edge; x = 180 lands in band
    // 1.
    per_band[static_cast<std::size_t>((x - viewport.x) / viewport.w * 8.0f)] += 1;
  }
  for (const int count : per_band) EXPECT_GE(count, 4);
}

TEST(Rain, StreaksFallBetween520And780PixelsPerSecond) {
  const Viewport viewport{0, 0, 1280, 720};
  float slowest = INFINITY;
  float fastest = 0.0f;
  for (std::size_t i = 0; i < rain_streak_count; ++i) {
    // 50 ms apart, away from the wrap-round.
    float t = 0.0f;
    while (rain_streak(i, t, viewport)[0][1] > 600.0f) t += 0.05f;
    // Starting at 600 or less, even 780 pixels per second adds just 39, well short of the wrap at
    // 735.
    const float fall = rain_streak(i, t + 0.05f, viewport)[0][1] - rain_streak(i, t, viewport)[0][1];
    slowest = std::min(slowest, fall / 0.05f);
    fastest = std::max(fastest, fall / 0.05f);
  }
  EXPECT_GT(slowest, 519.0f);
  EXPECT_LT(fastest, 781.0f);
  EXPECT_GT(fastest - slowest, 100.0f);
}

}  // namespace
}  // namespace rallox::game::rendering
