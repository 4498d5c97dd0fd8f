/*
 * Checks how many puffs and water rings car_effects makes for a car in a given state, and their
 * order, colour, alpha and place. Each test describes the car as a CarState, which player_in turns
 * into a full RacePlayer, and then reads puffs() and rings() of the returned CarEffects. The
 * checks by index rest on the drawing order: smoke before spray, and spray before flame. A wrecked
 * car gets the puffs of its explosion in place of those effects.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "race/view/cars.hpp"

namespace rallox::game {
namespace {

using rallox_logic::CarVariant;
using rallox_logic::GroundType;

// The defaults describe an undamaged Racer at rest on the road, which makes no puffs and no rings,
// so a case names just the fields that matter to it. Designated initialisers have to follow the
// order of these fields, so reordering them breaks the cases that set several.
struct CarState {
  CarVariant variant = CarVariant::Racer;
  GroundType ground = GroundType::Road;
  float speed = 0.0f;
  float damage = 0.0f;
  float drift = 0.0f;
  float boost = 0.0f;
  bool wrecked = false;
  float respawn = 0.0f;
};

rallox_logic::RacePlayer player_in(const CarState& state) {
  // The car stands at {100, 100}, yet the flame test expects its tail at x = −8: the centres of
  // the puffs are relative to the car, not to the course.
  rallox_logic::RacePlayer player({100, 100}, 0.4f, state.variant);
  player.ground = state.ground;
  player.car.velocity = {state.speed, 0.0f};
  player.car.damage = state.damage;
  player.car.drift_timer = state.drift;
  player.car.boost_timer = state.boost;
  player.car.wrecked = state.wrecked;
  player.car.respawn_timer = state.respawn;
  return player;
}

TEST(CarEffects, PuffCountsAndThresholds) {
  struct Case {
    std::string name;
    CarState state;
    std::size_t puffs;
    std::size_t rings;
  };
  // The next float above 0.1f. Together with the case at exactly 0.1 it pins the threshold from
  // both sides: the comparison is strict.
  const float just_above_tenth = std::nextafter(0.1f, 1.0f);
  const std::vector<Case> cases = {
      {"a car at rest on the road", {}, 0, 0},
      {"damage of exactly 0.1", {.damage = 0.1f}, 0, 0},
      {"damage just above 0.1", {.damage = just_above_tenth}, 15, 0},
      {"full damage", {.damage = 1.0f}, 44, 0},
      {"water at 10", {.ground = GroundType::Water, .speed = 10.0f}, 0, 0},
      {"water above 10", {.ground = GroundType::Water, .speed = 10.5f}, 17, 2},
      {"mud at 10", {.ground = GroundType::Mud, .speed = 10.0f}, 0, 0},
      {"mud above 10", {.ground = GroundType::Mud, .speed = 11.0f}, 7, 0},
      {"ice at 30", {.ground = GroundType::Ice, .speed = 30.0f}, 0, 0},
      {"ice above 30", {.ground = GroundType::Ice, .speed = 31.0f}, 5, 0},
      {"fast on the road", {.ground = GroundType::Road, .speed = 200.0f}, 0, 0},
      {"fast on lava", {.ground = GroundType::Lava, .speed = 200.0f}, 0, 0},
      {"drift of exactly 0.5", {.drift = 0.5f}, 0, 0},
      {"drifting", {.drift = 0.6f}, 6, 0},
      {"boosting", {.boost = 0.01f}, 8, 0},
      {"the heaviest car",
       {.ground = GroundType::Water, .speed = 200.0f, .damage = 1.0f, .drift = 2.0f, .boost = 1.0f},
       75,
       2},
      {"wrecked, whatever its timers",
       {.ground = GroundType::Water,
        .speed = 200.0f,
        .damage = 1.0f,
        .drift = 2.0f,
        .boost = 1.0f,
        .wrecked = true,
        .respawn = 1.0f},
       20,
       0},
  };
  // The counts add up: the heaviest car has 44 puffs of smoke, 17 of spray, 6 sparks and 8 of
  // flame, 75 in total. Being wrecked replaces them, rings included, with 20 puffs.
  for (const Case& c : cases) {
    const CarEffects effects = car_effects(player_in(c.state), 1.234f);
    EXPECT_EQ(effects.puffs().size(), c.puffs) << c.name;
    EXPECT_EQ(effects.rings().size(), c.rings) << c.name;
  }
}

TEST(CarEffects, SmokeComesFirstThenTheRingsThenTheSpray) {
  const CarEffects effects =
      car_effects(player_in({.ground = GroundType::Water, .speed = 200.0f, .damage = 1.0f, .boost = 1.0f}), 0.5f);
  // Full damage gives 44 smoke puffs, indices 0 to 43, so the rings go in after them and index 44
  // is the first of the spray. There is no drift and so no sparks: the last of the 44 + 17 + 8 =
  // 69 puffs ends the flame.
  EXPECT_EQ(effects.rings_after, 44u);
  const std::span<const Puff> puffs = effects.puffs();
  EXPECT_EQ(puffs[43].color, (rendering::Rgb{60, 60, 60}));
  EXPECT_EQ(puffs[44].color, (rendering::Rgb{195, 230, 255}));
  EXPECT_EQ(puffs[56].color, (rendering::Rgb{150, 205, 255}));
  EXPECT_EQ(puffs.back().color, (rendering::Rgb{172, 60, 0}));
}

TEST(CarEffects, SparksChangeColourWithTheDriftTime) {
  struct Case {
    float drift;
    rendering::Rgb color;
  };
  // Each bound belongs to the later colour: 1.0 is already orange and 1.5 already violet. The
  // cases start at 0.51 because a drift of 0.5 makes no sparks.
  const std::vector<Case> cases = {
      {0.51f, {80, 160, 255}}, {0.99f, {80, 160, 255}}, {1.0f, {255, 170, 40}},
      {1.49f, {255, 170, 40}}, {1.5f, {220, 80, 255}},  {9.0f, {220, 80, 255}},
  };
  for (const Case& c : cases) {
    const CarEffects effects = car_effects(player_in({.drift = c.drift}), 0.0f);
    ASSERT_EQ(effects.puffs().size(), 6u) << c.drift;
    for (const Puff& puff : effects.puffs()) {
      EXPECT_EQ(puff.color, c.color) << c.drift;
      EXPECT_EQ(puff.alpha, 220);
    }
  }
}

TEST(CarEffects, TheFlameGrowsToItsFullLengthAtAFifthOfASecond) {
  // Racer: the tail is at x = −8; the last of the eight puffs lies 7/8 of the length behind it.
  struct Case {
    float boost;
    float last_x;
    int first_alpha;
  };
  const std::vector<Case> cases = {
      {0.2f, -8.0f - 0.875f * 32.0f, 220}, {1.0f, -8.0f - 0.875f * 32.0f, 220}, {0.1f, -8.0f - 0.875f * 22.0f, 110}};
  // From 0.2 s on the length stays at 32, which puts the last puff at −8 − 28 = −36. At 0.1 s it
  // is 22, so the last puff is at −27.25, and the first alpha is half of 220.
  for (const Case& c : cases) {
    const CarEffects effects = car_effects(player_in({.boost = c.boost}), 0.0f);
    ASSERT_EQ(effects.puffs().size(), 8u);
    EXPECT_NEAR(effects.puffs().back().centre[0], c.last_x, 1e-4f) << c.boost;
    EXPECT_EQ(effects.puffs().front().alpha, c.first_alpha) << c.boost;
    EXPECT_EQ(effects.puffs().front().color, (rendering::Rgb{255, 255, 200}));
  }
}

TEST(CarEffects, TheExplosionGrowsAndFadesAsTheRespawnTimerRunsDown) {
  // Below any distance, so the first timer passes; each later, smaller timer must then reach
  // strictly farther than the one before.
  float previous_reach = -1.0f;
  for (const float respawn : {1.5f, 1.2f, 0.8f, 0.3f, 0.0f}) {
    const CarEffects effects = car_effects(player_in({.wrecked = true, .respawn = respawn}), 2.0f);
    ASSERT_EQ(effects.puffs().size(), 20u);
    float reach = 0.0f;
    for (const Puff& puff : effects.puffs()) {
      reach = std::max(reach, std::hypot(puff.centre[0], puff.centre[1]));
      // A timer of 1.5 gives 300, cut to 255, and 0.8 gives 160. At 0.0 the 20 puffs are still
      // there, with alpha 0.
      EXPECT_EQ(puff.alpha, std::min(static_cast<int>(200.0f * respawn), 255)) << respawn;
    }
    EXPECT_GT(reach, previous_reach) << respawn;
    previous_reach = reach;
  }
  // Yellow-white at the core, red at the last puffs.
  const CarEffects boom = car_effects(player_in({.wrecked = true, .respawn = 1.0f}), 0.0f);
  EXPECT_EQ(boom.puffs()[0].color, (rendering::Rgb{255, 255, 150}));
  EXPECT_EQ(boom.puffs()[8].color, (rendering::Rgb{255, 200, 0}));
  EXPECT_EQ(boom.puffs()[19].color, (rendering::Rgb{180, 35, 0}));
}

TEST(CarEffects, WaterRingsFadeAsTheyWiden) {
  // At full spray (s = 1) and t = 0 the two rings are at phases 0 and 0.5: radius 20·ph + L/2,
  // alpha (1 − ph)·100.
  const CarEffects fast = car_effects(player_in({.ground = GroundType::Water, .speed = 150.0f}), 0.0f);
  ASSERT_EQ(fast.rings().size(), 2u);
  EXPECT_EQ(fast.rings()[0].radius, 8.0f);
  EXPECT_EQ(fast.rings()[0].alpha, 100);
  EXPECT_EQ(fast.rings()[1].radius, 18.0f);
  EXPECT_EQ(fast.rings()[1].alpha, 50);
  // Slower, smaller and fainter: s = 0.5.
  const CarEffects slow = car_effects(player_in({.ground = GroundType::Water, .speed = 75.0f}), 0.0f);
  // Growth and alpha are both three quarters of the fast ones: 8 + 7.5 instead of 8 + 10, and
  // 37.5, truncated to 37, instead of 50.
  EXPECT_EQ(slow.rings()[1].radius, 15.5f);
  EXPECT_EQ(slow.rings()[1].alpha, 37);
}

}  // namespace
}  // namespace rallox::game
