/*
 * Checks how a scene is rebuilt from snapshots of car states: apply updates the player list,
 * derives timers and ground, adds skid marks and fades those already there. Changes go to copies
 * of the shared scene or to scenes built on the spot, so the tests do not affect each other.
 * car_at and road_point supply the cars. The snapshot that makes a mark also fades it once, which
 * the expected alphas and counts include.
 */
#include "online/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace rallox::online::scene {
namespace {

using rallox_logic::CarVariant;
using rallox_logic::GroundType;
using rallox_logic::Track;
using rallox_logic::TrackVariant;
using rallox_protocol::CarState;
using rallox_protocol::Driver;

// Halves an alpha in 3000 snapshots: after n of them it has been multiplied by 2 to the power of
// -n/3000.
const float fade = std::exp2(-1.0f / 3000.0f);

// A scene on the first course, built once: generating a course is the slow part.
const OnlineScene& normal_scene() {
  static const OnlineScene scene(0);
  return scene;
}

CarState car_at(planar2::Vector position, float angle = 0.0f) {
  CarState car;
  car.x = position.x;
  car.y = position.y;
  car.angle = angle;
  return car;
}

// Checks that the respawn point is road, since the skid tests rely on marks appearing there. The
// check is an EXPECT because the ASSERT macros need a function that returns void.
planar2::Vector road_point() {
  const planar2::Vector point = normal_scene().track.respawn;
  EXPECT_EQ(normal_scene().track.ground_at(point), GroundType::Road);
  return point;
}

// Index 11 is the last built-in course and 12 the first one past the end; 255 is the largest index
// a byte can hold.
TEST(OnlineScene, BuildsTheBuiltInCourseAndCourseZeroForLargerIndices) {
  EXPECT_EQ(OnlineScene(11).track.centerline, Track::generate(TrackVariant::Finale).centerline);
  const auto normal = Track::generate(TrackVariant::Normal).centerline;
  EXPECT_EQ(normal_scene().track.centerline, normal);
  EXPECT_EQ(OnlineScene(12).track.centerline, normal);
  EXPECT_EQ(OnlineScene(255).track.centerline, normal);
  EXPECT_TRUE(normal_scene().players.empty());
  EXPECT_TRUE(normal_scene().marks.empty());
}

TEST(OnlineScene, RebuildsEachCarFromItsState) {
  OnlineScene scene = normal_scene();
  CarState state = car_at(road_point(), 0.5f);
  state.car = 3;
  state.driver = Driver::Bot;
  state.velocity = {12.0f, -4.0f};
  state.damage = 0.25f;
  state.drift = 0.75f;
  state.boosting = true;
  state.laps = 2;
  state.lap_time = 14.5f;
  state.race_time = 61.25f;
  state.finished = true;
  // Variant 6 lies one past the six variants that have a half width below, and the car is expected
  // to come out as a Racer. The negative coordinates are outside the course and count as off-road.
  CarState odd_variant = car_at({-500.0f, -500.0f});
  odd_variant.car = 6;
  const CarState cars[] = {state, odd_variant};
  scene.apply(cars);

  ASSERT_EQ(scene.players.size(), 2u);
  EXPECT_EQ(scene.drivers, (std::vector<Driver>{Driver::Bot, Driver::Human}));
  const rallox_logic::RacePlayer& player = scene.players[0];
  const rallox_logic::Car expected_pose({state.x, state.y}, 0.5f, CarVariant::Tank);
  EXPECT_EQ(player.car.position, expected_pose.position);
  EXPECT_EQ(player.car.orientation.angle(), expected_pose.orientation.angle());
  EXPECT_EQ(player.car.variant, CarVariant::Tank);
  EXPECT_EQ(player.car.velocity, (planar2::Vector{12.0f, -4.0f}));
  EXPECT_EQ(player.car.damage, 0.25f);
  EXPECT_EQ(player.car.drift_timer, 0.75f);
  // The state only says whether the car is boosting, so a fixed 0.4 is expected here and 0 for the
  // second car, which is not boosting.
  EXPECT_EQ(player.car.boost_timer, 0.4f);
  EXPECT_EQ(player.car.respawn_timer, 0.0f);
  EXPECT_FALSE(player.car.wrecked);
  EXPECT_EQ(player.laps, 2u);
  EXPECT_EQ(player.lap_time, 14.5f);
  EXPECT_EQ(player.race_time, 61.25f);
  EXPECT_TRUE(player.finished);
  EXPECT_EQ(player.ground, GroundType::Road);

  EXPECT_EQ(scene.players[1].car.variant, CarVariant::Racer);
  EXPECT_EQ(scene.players[1].ground, GroundType::OffRoad);
  EXPECT_EQ(scene.players[1].car.boost_timer, 0.0f);
}

TEST(OnlineScene, TrimsAndAppendsPlayersAndKeepsWhatItDoesNotRewrite) {
  OnlineScene scene = normal_scene();
  const CarState three[] = {car_at({1, 1}), car_at({2, 2}), car_at({3, 3})};
  scene.apply(three);
  ASSERT_EQ(scene.players.size(), 3u);
  // apply does not rewrite these two, so finding them after the next snapshot shows that the
  // players were updated in place and not made anew.
  scene.players[0].lap_times = {30.0f};
  scene.players[1].fire = true;

  const CarState two[] = {car_at({4, 4}), car_at({5, 5})};
  scene.apply(two);
  ASSERT_EQ(scene.players.size(), 2u);
  EXPECT_EQ(scene.drivers.size(), 2u);
  EXPECT_EQ(scene.players[0].lap_times, std::vector<float>{30.0f});
  EXPECT_TRUE(scene.players[1].fire);
  EXPECT_EQ(scene.players[1].car.position, (planar2::Vector{5, 5}));
  // The previous position stays where the player was first made.
  EXPECT_EQ(scene.players[0].previous_position, (planar2::Vector{1, 1}));

  // The shorter snapshot cut player 2 away, so players 2 and 3 are new here: the old lap times and
  // fire flag are not inherited, and a new player's previous position is where it first appears.
  const CarState four[] = {car_at({6, 6}), car_at({7, 7}), car_at({8, 8}), car_at({9, 9})};
  scene.apply(four);
  ASSERT_EQ(scene.players.size(), 4u);
  EXPECT_EQ(scene.players[0].lap_times, std::vector<float>{30.0f});
  EXPECT_TRUE(scene.players[2].lap_times.empty());
  EXPECT_FALSE(scene.players[2].fire);
  EXPECT_EQ(scene.players[3].previous_position, (planar2::Vector{9, 9}));

  scene.apply({});
  EXPECT_TRUE(scene.players.empty());
  EXPECT_TRUE(scene.drivers.empty());
}

TEST(OnlineScene, RespawnTimerStartsAtAWreckAndCountsDownPerSnapshot) {
  OnlineScene scene = normal_scene();
  CarState wrecked = car_at({-500.0f, -500.0f});
  wrecked.wrecked = true;
  CarState whole = wrecked;
  whole.wrecked = false;

  // Losing 1/60 per snapshot, the timer reaches 0 after about 90 of them. The remaining rounds
  // show that it stays there and does not start again while the car is still wrecked.
  float expected = 1.5f;
  const CarState cars[] = {wrecked};
  scene.apply(cars);
  EXPECT_EQ(scene.players[0].car.respawn_timer, 1.5f);
  EXPECT_TRUE(scene.players[0].car.wrecked);
  for (int snapshot = 1; snapshot < 200; ++snapshot) {
    scene.apply(cars);
    expected = std::max(expected - 1.0f / 60.0f, 0.0f);
    ASSERT_EQ(scene.players[0].car.respawn_timer, expected) << snapshot;
  }
  EXPECT_EQ(expected, 0.0f);

  // A snapshot with the car whole clears the timer and rearms it, so the next wreck starts at 1.5
  // again.
  const CarState repaired[] = {whole};
  scene.apply(repaired);
  EXPECT_EQ(scene.players[0].car.respawn_timer, 0.0f);
  scene.apply(cars);
  EXPECT_EQ(scene.players[0].car.respawn_timer, 1.5f);
}

TEST(OnlineScene, SkidMarksFollowTheSidewaysSpeed) {
  const planar2::Vector at = road_point();
  // Sideways speed is the part of the velocity across the car's heading: y at angle 0, x after a
  // quarter turn. Its sign does not matter and 30 is still too slow. The expected alphas fit speed
  // / 150, capped at 0.4: 45 gives 0.3, 60 gives 0.4 and 600 still gives 0.4.
  struct Case {
    float angle;
    planar2::Vector velocity;
    std::uint8_t variant;
    std::optional<float> alpha;  // before the fade; none: no marks
  };
  const float quarter = 1.5707964f;
  const Case cases[] = {
      {0.0f, {0.0f, 30.0f}, 0, std::nullopt}, {0.0f, {500.0f, 0.0f}, 0, std::nullopt},  // straight ahead is no skid
      {0.0f, {0.0f, 45.0f}, 0, 0.3f},         {0.0f, {100.0f, -45.0f}, 1, 0.3f},       {0.0f, {0.0f, 60.0f}, 2, 0.4f},
      {0.0f, {0.0f, 600.0f}, 5, 0.4f},        {quarter, {-45.0f, 0.0f}, 4, 0.3f},
  };
  // Distance from the car's centre to each mark, indexed by variant; a new case needs a variant
  // from 0 to 5.
  const float half_widths[] = {3.5f, 4.5f, 3.25f, 5.0f, 3.0f, 5.5f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.velocity.x << "," << c.velocity.y << " variant " << int(c.variant));
    OnlineScene scene = normal_scene();
    CarState state = car_at(at, c.angle);
    state.velocity = {c.velocity.x, c.velocity.y};
    state.car = c.variant;
    const CarState cars[] = {state};
    scene.apply(cars);
    if (!c.alpha) {
      EXPECT_TRUE(scene.marks.empty());
      continue;
    }
    ASSERT_EQ(scene.marks.size(), 2u);
    const planar2::Vector right = scene.players[0].car.right();
    const float h = half_widths[c.variant];
    EXPECT_EQ(scene.marks[0].x, (at - right * h).x);
    EXPECT_EQ(scene.marks[0].y, (at - right * h).y);
    EXPECT_EQ(scene.marks[1].x, (at + right * h).x);
    EXPECT_EQ(scene.marks[1].y, (at + right * h).y);
    for (const OnlineMark& mark : scene.marks) {
      EXPECT_FLOAT_EQ(mark.alpha, *c.alpha * fade);
    }
  }
}

TEST(OnlineScene, SkidMarksOnlyOnRoadSlipperyAndSpeedFloorAndNotWhenWrecked) {
  const planar2::Vector sideways{0.0f, 60.0f};
  {
    OnlineScene scene = normal_scene();
    CarState wrecked = car_at(road_point());
    wrecked.velocity = {sideways.x, sideways.y};
    wrecked.wrecked = true;
    const CarState cars[] = {wrecked};
    scene.apply(cars);
    EXPECT_TRUE(scene.marks.empty());
  }
  const std::pair<GroundType, bool> grounds[] = {
      {GroundType::OffRoad, false}, {GroundType::Road, true},     {GroundType::Ice, false},
      {GroundType::Mud, false},     {GroundType::Slippery, true}, {GroundType::SpeedFloor, true},
      {GroundType::Lava, false},    {GroundType::Water, false},
  };
  for (const auto& [ground, marks] : grounds) {
    SCOPED_TRACE(static_cast<int>(ground));
    bool found = false;
    for (std::size_t course = 0; course < 12; ++course) {
      OnlineScene scene(course);
      std::optional<planar2::Vector> point;
      // Samples every 8 units, four times per 32-unit tile in each direction. Both loops test
      // point, so the first hit ends them both.
      for (float y = 0.0f; !point && y < 32.0f * static_cast<float>(scene.track.height_tiles); y += 8.0f) {
        for (float x = 0.0f; !point && x < 32.0f * static_cast<float>(scene.track.width_tiles); x += 8.0f) {
          if (scene.track.ground_at({x, y}) == ground) {
            point = planar2::Vector{x, y};
          }
        }
      }
      // A course without this ground is passed over; the test fails only if none of the 12 has it.
      if (!point) {
        continue;
      }
      CarState state = car_at(*point);
      state.velocity = {sideways.x, sideways.y};
      const CarState cars[] = {state};
      scene.apply(cars);
      EXPECT_EQ(scene.players[0].ground, ground);
      EXPECT_EQ(scene.marks.size(), marks ? 2u : 0u);
      found = true;
      break;
    }
    EXPECT_TRUE(found) << "no built-in course has this ground";
  }
}

// Applies empty snapshots until the marks are gone; returns the number of fades, the first one
// (during the snapshot that made the marks) included.
int fades_until_gone(float sideways_speed) {
  OnlineScene scene = normal_scene();
  CarState state = car_at(road_point());
  state.velocity = {0.0f, sideways_speed};
  const CarState cars[] = {state};
  scene.apply(cars);
  int fades = 1;
  // The cap ends the loop should the marks never vanish; the returned count then misses the
  // expected one.
  while (!scene.marks.empty() && fades < 100000) {
    scene.apply({});
    ++fades;
  }
  return fades;
}

// Marks go once their alpha is below 0.01. Speed 60 starts at 0.4, and 3000 * log2(0.4 / 0.01) is
// about 15965.8, so fade 15966 removes them. A speed just above 30 starts at about 0.2, where 3000
// * log2(20) is about 12965.8, hence 12966.
TEST(OnlineScene, MarksFadeOncePerSnapshotUntilTheyAreFaint) {
  EXPECT_EQ(fades_until_gone(60.0f), 15966);
  EXPECT_EQ(fades_until_gone(30.0001f), 12966);
}

TEST(OnlineScene, AnEmptySnapshotStillFadesAndKeepsOrder) {
  OnlineScene scene = normal_scene();
  // One fade takes the middle mark from 0.010001 to about 0.0099987, just below the limit, so it
  // is removed from between the other two.
  scene.marks = {{1, 1, 0.4f}, {2, 2, 0.010001f}, {3, 3, 0.2f}};
  scene.apply({});
  ASSERT_EQ(scene.marks.size(), 2u);
  EXPECT_EQ(scene.marks[0], (OnlineMark{1, 1, 0.4f * fade}));
  EXPECT_EQ(scene.marks[1], (OnlineMark{3, 3, 0.2f * fade}));
}

}  // namespace
}  // namespace rallox::online::scene
