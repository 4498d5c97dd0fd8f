#include "race/view/obstacles.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace rallox::game::rendering::obstacles {
namespace {

using plenvas::PackedVerb;
using rallox_logic::Obstacle;
using rallox_logic::ObstacleKind;

std::size_t count_verbs(const plenvas::Path3& path, PackedVerb kind) {
  return static_cast<std::size_t>(std::ranges::count(path.verbs(), kind));
}

// A view from the origin reaching 500 pixels; its projection is not used by the layers.
Sight sight_from_origin(float radius = 500.0f) { return {{}, {0, 0}, {0, -40}, radius}; }

TEST(Obstacles, PillarsAreTwiceAsHighAsTheirRadiusWithinLimits) {
  struct Case {
    float radius;
    float height;
  };
  for (const Case& c : std::vector<Case>{{5, 16}, {8, 16}, {14, 28}, {24, 48}, {30, 48}}) {
    EXPECT_EQ(pillar_height(c.radius), c.height) << c.radius;
  }
  const Obstacle pillar{{100, 0}, {100, 0}, 14, ObstacleKind::Pillar};
  const Layers layers = build_layers(std::span(&pillar, 1), sight_from_origin());
  ASSERT_EQ(layers.pillars.caps.coords().size(), 13u);
  EXPECT_EQ(layers.pillars.caps.coords()[0][2], 28.0f);
  float top = 0.0f;
  for (const plenvas::Float3& p : layers.pillars.sides.coords()) top = std::max(top, p[2]);
  EXPECT_EQ(top, 28.0f);
}

// Every face of a batched body is marked solid, so that faces seen from behind add to the
// coverage of the faces in front instead of cancelling it.
TEST(Obstacles, EveryBatchedFaceIsWoundSolid) {
  const std::vector<Obstacle> obstacles = {
      {{100, 0}, {100, 0}, 10, ObstacleKind::Pillar},
      {{0, 100}, {0, 100}, 6, ObstacleKind::Cone},
      {{-100, 0}, {-100, 0}, 15, ObstacleKind::Tires},
      {{0, -100}, {60, -100}, 7, ObstacleKind::Barrier},
  };
  const Layers layers = build_layers(obstacles, sight_from_origin());
  struct Case {
    const char* name;
    const plenvas::Path3& path;
    std::size_t faces;
  };
  const std::vector<Case> cases = {
      {"pillar sides", layers.pillars.sides, 14},  {"cone sides", layers.cones.sides, 14},
      {"cone stripes", layers.cone_stripes, 14},   {"tire sides", layers.tires.sides, 3 * 14},
      {"barrier sides", layers.barriers.sides, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_verbs(c.path, PackedVerb::MoveTo), c.faces) << c.name;
    EXPECT_EQ(count_verbs(c.path, PackedVerb::Solid), c.faces) << c.name;
    EXPECT_EQ(count_verbs(c.path, PackedVerb::Close), c.faces) << c.name;
  }
  EXPECT_EQ(count_verbs(layers.cones.caps, PackedVerb::MoveTo), 1u);
  EXPECT_EQ(count_verbs(layers.tires.caps, PackedVerb::MoveTo), 1u);
  EXPECT_EQ(count_verbs(layers.tire_holes, PackedVerb::MoveTo), 1u);
  EXPECT_EQ(count_verbs(layers.barriers.caps, PackedVerb::MoveTo), 1u);
}

TEST(Cylinder, FourteenFacesFromTheLowerRingToTheUpperOne) {
  plenvas::Path3 path;
  cylinder(path, {10, 20}, {6, 1.2f}, {0, 18});
  ASSERT_EQ(path.coords().size(), 14u * 4u);
  EXPECT_EQ(path.coords()[0], (plenvas::Float3{16, 20, 0}));
  EXPECT_NEAR(path.coords()[3][0], 11.2f, 1e-5f);
  EXPECT_EQ(path.coords()[3][2], 18.0f);
  // The last face closes the ring where the first began.
  EXPECT_NEAR(path.coords()[14 * 4 - 3][0], 16.0f, 1e-4f);
  EXPECT_NEAR(path.coords()[14 * 4 - 3][1], 20.0f, 1e-4f);
}

TEST(BarrierBox, FootprintAlongAndAcrossTheAxisWithFourFaces) {
  const Obstacle barrier{{0, 0}, {30, 0}, 5, ObstacleKind::Barrier};
  plenvas::Path3 sides;
  const std::array<planar2::Vector, 4> corners = barrier_box(barrier, sides, 12);
  EXPECT_EQ(corners[0], (planar2::Vector{-5, 5}));
  EXPECT_EQ(corners[1], (planar2::Vector{35, 5}));
  EXPECT_EQ(corners[2], (planar2::Vector{35, -5}));
  EXPECT_EQ(corners[3], (planar2::Vector{-5, -5}));
  ASSERT_EQ(sides.coords().size(), 16u);
  EXPECT_EQ(sides.coords()[2], (plenvas::Float3{35, 5, 12}));
  EXPECT_EQ(sides.coords()[13], (plenvas::Float3{-5, 5, 0}));

  // A round capsule still has a footprint: the axis direction falls back to the zero vector.
  const Obstacle dot{{7, 7}, {7, 7}, 2, ObstacleKind::Barrier};
  for (const planar2::Vector& corner : barrier_footprint(dot)) EXPECT_EQ(corner, (planar2::Vector{7, 7}));
}

TEST(BarrierStripes, EveryOtherTwentyFourPixelPieceFromTheAEnd) {
  struct Case {
    float length;
    std::size_t pieces;
    std::size_t stripes;
  };
  const std::vector<Case> cases = {{0, 1, 1}, {10, 1, 1}, {24, 1, 1}, {24.5f, 2, 1}, {72, 3, 2}, {100, 5, 3}};
  for (const Case& c : cases) {
    const Obstacle barrier{{0, 0}, {c.length, 0}, 7, ObstacleKind::Barrier};
    EXPECT_EQ(barrier_pieces(barrier), c.pieces) << c.length;
    const Layers layers = build_layers(std::span(&barrier, 1), sight_from_origin());
    EXPECT_EQ(count_verbs(layers.barrier_stripes, PackedVerb::MoveTo), c.stripes) << c.length;
  }

  // One piece: the stripe covers the whole footprint, 0.2 wider and 0.1 above the cap.
  const Obstacle short_barrier{{0, 0}, {20, 0}, 7, ObstacleKind::Barrier};
  const Layers one = build_layers(std::span(&short_barrier, 1), sight_from_origin());
  EXPECT_NEAR(one.barrier_stripes.coords()[0][0], -7.2f, 1e-5f);
  EXPECT_NEAR(one.barrier_stripes.coords()[0][1], 7.2f, 1e-5f);
  EXPECT_EQ(one.barrier_stripes.coords()[0][2], 12.1f);
  EXPECT_EQ(one.barriers.caps.coords()[0], (plenvas::Float3{-7, 7, 12}));

  // Length 100 in five pieces of 20: stripes on pieces 0, 2 and 4.
  const Obstacle long_barrier{{0, 0}, {100, 0}, 7, ObstacleKind::Barrier};
  const Layers three = build_layers(std::span(&long_barrier, 1), sight_from_origin());
  const auto stripe_start = [&](std::size_t k) { return three.barrier_stripes.coords()[4 * k][0] + 7.2f; };
  EXPECT_NEAR(stripe_start(0), 0.0f, 1e-4f);
  EXPECT_NEAR(stripe_start(1), 40.0f, 1e-4f);
  EXPECT_NEAR(stripe_start(2), 80.0f, 1e-4f);
}

TEST(Obstacles, InViewWhenTheAxisComesNearerThanRadiusPlusViewRadius) {
  const Sight sight = sight_from_origin(300.0f);
  struct Case {
    Obstacle obstacle;
    bool seen;
  };
  const std::vector<Case> cases = {
      {{{310, 0}, {310, 0}, 10, ObstacleKind::Pillar}, false},  // exactly at R + r
      {{{309.9f, 0}, {309.9f, 0}, 10, ObstacleKind::Cone}, true},
      {{{0, -400}, {0, 400}, 7, ObstacleKind::Barrier}, true},  // its ends are far, its middle is not
      {{{400, 400}, {500, 500}, 7, ObstacleKind::Barrier}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_view(c.obstacle, sight), c.seen) << c.obstacle.a.x << ", " << c.obstacle.a.y;
  }
  std::vector<Obstacle> obstacles;
  for (const Case& c : cases) obstacles.push_back(c.obstacle);
  // Two in view: one shadow circle and one barrier footprint.
  const plenvas::Path3 shadow = shadows(obstacles, sight);
  EXPECT_EQ(count_verbs(shadow, PackedVerb::MoveTo), 2u);
}

TEST(Obstacles, ShadowsLieDownAndRightOfTheirObstacle) {
  const std::vector<Obstacle> obstacles = {
      {{50, 50}, {50, 50}, 10, ObstacleKind::Tires},
      {{0, 0}, {40, 0}, 7, ObstacleKind::Barrier},
  };
  const plenvas::Path3 shadow = shadows(obstacles, sight_from_origin());
  // The circle starts at its centre − radius along the first axis of the ground plane.
  const plenvas::Float3 first = shadow.coords()[0];
  EXPECT_EQ(first[2], 0.0f);
  EXPECT_NEAR(std::hypot(first[0] - 52.0f, first[1] - 53.0f), 12.0f, 1e-4f);
  // The barrier's shadow: moved by (2, 3) and one wider.
  EXPECT_EQ(shadow.coords()[13], (plenvas::Float3{-6, 11, 0}));
  EXPECT_EQ(shadow.coords()[15], (plenvas::Float3{50, -5, 0}));
}

}  // namespace
}  // namespace rallox::game::rendering::obstacles
