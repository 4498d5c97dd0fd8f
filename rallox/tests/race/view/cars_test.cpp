/*
 * Checks the shapes that car_pieces builds for each car variant, and the pose that ghost_pose
 * reads from a recorded run. The piece tests compare counts and extents along x, where the nose
 * points to positive x and the tail to negative x. The ghost tests feed short lists of GhostFrame
 * and a race time, and expect a position and heading blended between two neighbouring frames, or
 * no pose once the run is over.
 */
#include "race/view/cars.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace rallox::game {
namespace {

using rallox_logic::CarVariant;
using rallox_profile::GhostFrame;

constexpr float pi = std::numbers::pi_v<float>;

float min_x(const LocalShape& shape) {
  // Starting at infinity lets the first point win whatever its value; a shape without points would
  // return infinity itself.
  float x = INFINITY;
  for (const plenvas::Float2& p : shape.points()) x = std::min(x, p[0]);
  return x;
}
float max_x(const LocalShape& shape) {
  float x = -INFINITY;
  for (const plenvas::Float2& p : shape.points()) x = std::max(x, p[0]);
  return x;
}

TEST(CarPieces, WheelsWindshieldsAndMarkers) {
  struct Case {
    CarVariant variant;
    std::size_t wheels;
    bool windshield;
    float marker_from;
    float marker_to;
    std::size_t details_b;
  };
  // Where both marker bounds are −3 the marker has no extent along x: its points share one x.
  const std::vector<Case> cases = {
      {CarVariant::Racer, 4, true, -4.0f, -2.0f, 1},   {CarVariant::Buggy, 4, true, -4.5f, -1.5f, 2},
      {CarVariant::Drifter, 4, true, -3.5f, -2.5f, 2}, {CarVariant::Tank, 4, true, -3.0f, -3.0f, 1},
      {CarVariant::Glass, 4, false, -3.0f, -3.0f, 1},  {CarVariant::Truck, 6, false, -5.0f, -1.0f, 2},
  };
  for (const Case& c : cases) {
    const CarPieces pieces = car_pieces(c.variant);
    // The variant as a number, to name the failing case in the messages.
    const int id = static_cast<int>(c.variant);
    EXPECT_EQ(pieces.wheel_count, c.wheels) << id;
    EXPECT_EQ(pieces.windshield.has_value(), c.windshield) << id;
    EXPECT_EQ(min_x(pieces.marker), c.marker_from) << id;
    EXPECT_EQ(max_x(pieces.marker), c.marker_to) << id;
    EXPECT_EQ(pieces.detail_b_count, c.details_b) << id;
  }
}

TEST(CarPieces, RacerIsAPointedPentagonAndTheTankHasAPlough) {
  const CarPieces racer = car_pieces(CarVariant::Racer);
  ASSERT_EQ(racer.roof.count, 5u);
  // Corner 2 is the nose, on the centre line, and corner 0 a tail corner, so the roof is 16 long.
  EXPECT_EQ(racer.roof.corners[2], (plenvas::Float2{8, 0}));
  EXPECT_EQ(racer.roof.corners[0], (plenvas::Float2{-8, -1.5f}));
  // Its strip behind the tail: x from −11 to −8.
  EXPECT_EQ(min_x(racer.detail_b[0]), -11.0f);
  EXPECT_EQ(max_x(racer.detail_b[0]), -8.0f);

  const CarPieces tank = car_pieces(CarVariant::Tank);
  EXPECT_EQ(tank.roof.count, 4u);
  EXPECT_EQ(max_x(tank.detail_b[0]), 11.0f);  // 4 ahead of the nose at 7

  // The Truck's wheels: rear, front and middle axles on both sides.
  const CarPieces truck = car_pieces(CarVariant::Truck);
  std::vector<float> axles;
  // Takes the x of each wheel's first corner, not of its centre. The wheels come in pairs, one
  // axle after the other: −6.84 for the rear, 3.24 for the front and −2.74 for the middle.
  for (const LocalShape& wheel : truck.wheel_shapes()) axles.push_back(wheel.corners[0][0]);
  EXPECT_NEAR(axles[0], 0.12f * 18 - 9, 1e-5f);
  EXPECT_NEAR(axles[2], 9 - 0.32f * 18, 1e-5f);
  EXPECT_NEAR(axles[4], 0.32f * 18 - 9 + 0.5f, 1e-5f);
  EXPECT_EQ(axles[4], axles[5]);
}

std::vector<GhostFrame> straight_run(std::size_t count) {
  std::vector<GhostFrame> frames;
  // The frames lie 10 apart in x, so the expected x shows directly which frames were blended and
  // how far.
  for (std::size_t i = 0; i < count; ++i) frames.push_back({10.0f * static_cast<float>(i), 5.0f, 0.25f});
  return frames;
}

TEST(Ghost, FollowsItsFramesAndVanishesAfterTheLast) {
  const std::vector<GhostFrame> frames = straight_run(4);
  struct Case {
    float race_time;
    std::optional<float> x;
  };
  // Frames are 0.05 s apart: 0.025 s is halfway between frames 0 and 1, hence x = 5, and 0.1 s is
  // frame 2. Frame 3 falls at 0.15 s and holds until 4 · 0.05 = 0.2 s, where the pose ends. Times
  // before the start give the first frame.
  const std::vector<Case> cases = {
      {-1.0f, 0.0f},
      {0.0f, 0.0f},
      {0.025f, 5.0f},
      {0.1f, 20.0f},
      // The last 0.05 s: frozen on the last frame.
      {0.16f, 30.0f},
      {0.199f, 30.0f},
      {0.2f, std::nullopt},
      {5.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<GhostPose> pose = ghost_pose(frames, c.race_time);
    ASSERT_EQ(pose.has_value(), c.x.has_value()) << c.race_time;
    if (pose) {
      EXPECT_NEAR(pose->position.x, *c.x, 1e-3f) << c.race_time;
      EXPECT_EQ(pose->position.y, 5.0f);
      EXPECT_FLOAT_EQ(pose->heading, 0.25f);
    }
  }
  // With no frames there is no pose, even at time 0.
  EXPECT_FALSE(ghost_pose({}, 0.0f));
}

TEST(Ghost, TurnsTheShorterWayBetweenFrames) {
  struct Case {
    float from_degrees;
    float to_degrees;
    float halfway_degrees;
  };
  // From 170 to −170 the short way is +20, so halfway is 180; the other way round it is −180,
  // which shows that the result is not wrapped into one range. From 0 to 360 there is no turn at
  // all, so the heading stays 0.
  const std::vector<Case> cases = {
      {170, -170, 180}, {-170, 170, -180}, {10, 30, 20}, {30, 10, 20}, {-90, 80, -5}, {0, 360, 0},
  };
  for (const Case& c : cases) {
    const float to_rad = pi / 180.0f;
    const std::vector<GhostFrame> frames = {{0, 0, c.from_degrees * to_rad}, {0, 0, c.to_degrees * to_rad}};
    const std::optional<GhostPose> pose = ghost_pose(frames, 0.025f);
    ASSERT_TRUE(pose);
    EXPECT_NEAR(pose->heading / to_rad, c.halfway_degrees, 0.01f) << c.from_degrees << " to " << c.to_degrees;
  }
}

}  // namespace
}  // namespace rallox::game
