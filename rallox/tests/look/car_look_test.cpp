/*
 * Checks the darkened colours drawn for a car's shade and walls, and the look used for an unknown
 * car type. Results are turned back into 0 to 255 integers before comparing, so a channel that was
 * rounded where it should be truncated shows up as one too many.
 */
#include "look/car_look.hpp"

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace rallox::game {
namespace {

using rallox_logic::CarVariant;

// Rounds to the nearest integer, because a channel scaled by 255 may come out a hair below the
// whole number it stands for, and a plain cast would then lose one.
std::array<int, 3> channels_of(plenvas::Color color) {
  return {static_cast<int>(std::lround(color.r * 255.0f)), static_cast<int>(std::lround(color.g * 255.0f)),
          static_cast<int>(std::lround(color.b * 255.0f))};
}

TEST(CarTable, ShadeAndWallColoursTruncateEachChannel) {
  struct Case {
    CarVariant variant;
    std::array<int, 3> shade;
    std::array<int, 3> wall;
  };
  const std::vector<Case> cases = {
      {CarVariant::Racer, {176, 24, 24}, {132, 18, 18}},     {CarVariant::Buggy, {24, 144, 24}, {18, 108, 18}},
      {CarVariant::Drifter, {144, 40, 176}, {108, 30, 132}}, {CarVariant::Tank, {48, 64, 112}, {36, 48, 84}},
      {CarVariant::Glass, {144, 176, 192}, {108, 132, 144}}, {CarVariant::Truck, {160, 128, 40}, {120, 96, 30}},
  };
  for (const Case& c : cases) {
    const rendering::Rgb base = car_look(c.variant).color;
    EXPECT_EQ(channels_of(rendering::shaded(base, shade_factor)), c.shade) << static_cast<int>(c.variant);
    EXPECT_EQ(channels_of(rendering::shaded(base, wall_factor)), c.wall) << static_cast<int>(c.variant);
  }
  // A channel that would pass 255 is clamped; 0.99 of 101 truncates to 99.
  EXPECT_EQ(channels_of(rendering::shaded({200, 101, 0}, 1.5f)), (std::array<int, 3>{255, 151, 0}));
  EXPECT_EQ(channels_of(rendering::shaded({200, 101, 0}, 0.99f)), (std::array<int, 3>{198, 99, 0}));
  // An unknown car type is drawn as a Racer.
  EXPECT_EQ(&car_look(static_cast<CarVariant>(9)), &car_look(CarVariant::Racer));
}

}  // namespace
}  // namespace rallox::game
