/*
 * Checks update_tire_marks, which in one step adds marks for sliding or braking cars, fades the
 * list, removes marks that have grown too faint and keeps the list within a cap. The table test
 * gives it one car and an empty list; the two tests after it start from existing marks to look at
 * fading and at the cap.
 */
#include "race/simulation.hpp"

#include "numbrik/float_functions.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rallox::game::simulation {
namespace {

using rallox_logic::CarVariant;
using rallox_logic::GroundType;
using rallox_logic::RacePlayer;

constexpr float dt = 1.0f / 60.0f;
// Opacity factor of one step: 2 to the power -0.02 * dt halves a mark in 50 seconds and leaves
// about 0.99977 of it after 1/60 second.
const float fade = numbrik::exp2(-0.02f * dt);

// A Racer at (100, 200) heading along +x, so its right-hand side is +y.
RacePlayer car_moving(float forward, float sideways, GroundType ground, float throttle = 0.0f) {
  RacePlayer player({100.0f, 200.0f}, 0.0f, CarVariant::Racer);
  player.car.velocity = {forward, sideways};
  player.car.throttle = throttle;
  player.ground = ground;
  return player;
}

struct MarkCase {
  const char* name;
  RacePlayer player;
  float alpha;  // before this step's fade; 0: no marks
};

class TireMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(TireMarks, SlidingOrBrakingOnHardGroundLeavesTwoMarks) {
  const MarkCase& c = GetParam();
  std::vector<TireMark> marks;
  update_tire_marks(marks, std::vector<RacePlayer>{c.player}, dt);
  if (c.alpha == 0.0f) {
    EXPECT_TRUE(marks.empty());
    return;
  }
  ASSERT_EQ(marks.size(), 2u);
  const float half = half_track_width[0];
  EXPECT_FLOAT_EQ(marks[0].x, 100.0f);
  EXPECT_FLOAT_EQ(marks[0].y, 200.0f - half);
  EXPECT_FLOAT_EQ(marks[1].y, 200.0f + half);
  // New marks already fade in the step that makes them, hence the factor.
  for (const TireMark& mark : marks) EXPECT_FLOAT_EQ(mark.alpha, c.alpha * fade);
}

// Slides at 45, which leaves marks of 0.3 when the car is not wrecked.
RacePlayer wrecked_slider() {
  RacePlayer player = car_moving(0.0f, 45.0f, GroundType::Road);
  player.car.wrecked = true;
  return player;
}

// A sideways speed of 30 is not yet a slide, and the sign does not matter. Braking gives 0.2 when
// straight and reaches the 0.4 cap with 36 sideways.
INSTANTIATE_TEST_SUITE_P(
    Table, TireMarks,
    ::testing::Values(MarkCase{"sliding_45_on_road", car_moving(100.0f, 45.0f, GroundType::Road), 0.3f},
                      MarkCase{"sliding_fast_caps_at_0_4", car_moving(0.0f, -90.0f, GroundType::SpeedFloor), 0.4f},
                      MarkCase{"sliding_on_slippery", car_moving(0.0f, 45.0f, GroundType::Slippery), 0.3f},
                      MarkCase{"sliding_off_road", car_moving(0.0f, 45.0f, GroundType::OffRoad), 0.0f},
                      MarkCase{"sliding_on_ice", car_moving(0.0f, 45.0f, GroundType::Ice), 0.0f},
                      MarkCase{"sliding_just_30", car_moving(0.0f, 30.0f, GroundType::Road), 0.0f},
                      MarkCase{"braking_straight", car_moving(50.0f, 0.0f, GroundType::Road, -0.6f), 0.2f},
                      MarkCase{"braking_while_sliding", car_moving(50.0f, 36.0f, GroundType::Road, -0.6f), 0.4f},
                      MarkCase{"reversing_slowly", car_moving(8.0f, 0.0f, GroundType::Road, -0.6f), 0.0f},
                      MarkCase{"wrecked", wrecked_slider(), 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TireMarksFade, HalveInFiftySecondsAndGoBelowAHundredth) {
  std::vector<TireMark> marks{{0, 0, 0.4f}, {1, 1, 0.0101f}, {2, 2, 0.3f}};
  update_tire_marks(marks, {}, dt);
  // The second mark fades to 0.0101 * 0.99977 = 0.010098 and stays; the order is kept.
  ASSERT_EQ(marks.size(), 3u);
  // The factor is now 0.5: 0.4 goes to 0.2 and 0.3 to 0.15, while 0.0101 drops to about 0.005 and
  // is removed.
  update_tire_marks(marks, {}, 50.0f);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].x, 0.0f);
  EXPECT_EQ(marks[1].x, 2.0f);
  EXPECT_NEAR(marks[0].alpha, 0.2f, 1e-4f);
}

TEST(TireMarksCap, DropsTheOldestMarks) {
  std::vector<TireMark> marks;
  constexpr std::size_t cap = 10;
  for (std::size_t i = 0; i < cap; ++i) marks.push_back({static_cast<float>(i), 0.0f, 0.5f});
  const std::vector<RacePlayer> sliding{car_moving(0.0f, 60.0f, GroundType::Road),
                                        car_moving(0.0f, 60.0f, GroundType::Road)};
  // Ten old marks and two from each of the two cars make 14, four over the cap, so x = 0 to 3 go
  // from the front.
  update_tire_marks(marks, sliding, dt, cap);
  ASSERT_EQ(marks.size(), cap);
  EXPECT_EQ(marks.front().x, 4.0f);                // the four oldest went
  EXPECT_FLOAT_EQ(marks.back().y, 200.0f + 3.5f);  // the newest stayed
}

}  // namespace
}  // namespace rallox::game::simulation
