/*
 * Builds the arena for each track variant and compares it with a table of expected colours, ground
 * types and counts. Positions are recomputed here from polar formulas around a shared centre and
 * compared within a small tolerance where sines and cosines are involved. One row of the table
 * drives several tests, so a change to a variant's layout usually means changing its row as well
 * as the tests that spell out single layouts. The last test digests whole tracks, to show that
 * generation is repeatable and that no two variants coincide.
 */
#include "rallox_logic/arena.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "track_digest.hpp"

namespace rallox_logic {
namespace {

using planar2::Vector;

constexpr float pi = std::numbers::pi_v<float>;
// The middle of a 52 by 52 tile arena at 32 px per tile: 52 * 32 / 2 = 832.
constexpr Vector centre{832.0f, 832.0f};

// Angle 0 points along +x, so at(128, 0) is (960, 832).
Vector at(float radius, float angle) { return centre + Vector{std::cos(angle), std::sin(angle)} * radius; }

struct Expected {
  TrackVariant variant;
  Rgb color_a;
  Rgb color_b;
  GroundType ground_at_centre;
  // Read only when `hazards` is not zero; rows without hazards hold Road as a filler.
  GroundType hazard;
  std::size_t hazards;
  std::size_t pillars;
  // Zero turns off the radius check in the Pillars test: Turbo has no pillars, and Dragstrip mixes
  // two radii that PillarLayouts checks one by one.
  float pillar_radius;
  std::size_t boosts;
};

// clang-format off
const Expected arenas[] = {
  {TrackVariant::Normal,    {30, 130, 30},   {38, 148, 38},   GroundType::Road,       GroundType::Road,       0, 5, 15, 0},
  {TrackVariant::Water,     {20, 60, 120},   {25, 70, 140},   GroundType::Road,       GroundType::Water,      6, 4, 13, 0},
  {TrackVariant::Ice,       {200, 210, 220}, {210, 220, 230}, GroundType::Ice,        GroundType::Road,       0, 8, 12, 0},
  {TrackVariant::Mud,       {90, 65, 30},    {100, 72, 35},   GroundType::Road,       GroundType::Mud,        7, 5, 13, 0},
  {TrackVariant::Turbo,     {15, 15, 25},    {20, 20, 35},    GroundType::Road,       GroundType::Road,       0, 0, 0,  8},
  {TrackVariant::Speed,     {180, 160, 100}, {190, 170, 110}, GroundType::SpeedFloor, GroundType::Road,       0, 4, 15, 0},
  {TrackVariant::Lava,      {40, 30, 25},    {50, 35, 28},    GroundType::Road,       GroundType::Lava,       5, 1, 16, 0},
  {TrackVariant::Split,     {140, 100, 60},  {150, 110, 70},  GroundType::Road,       GroundType::SpeedFloor, 3, 6, 12, 0},
  {TrackVariant::Zigzag,    {180, 160, 100}, {190, 170, 110}, GroundType::Road,       GroundType::Slippery,   4, 6, 13, 0},
  {TrackVariant::Dragstrip, {50, 55, 50},    {58, 63, 58},    GroundType::SpeedFloor, GroundType::Road,       0, 9, 0,  6},
  {TrackVariant::Marathon,  {35, 80, 35},    {40, 90, 40},    GroundType::Road,       GroundType::Mud,        4, 5, 13, 2},
  {TrackVariant::Finale,    {25, 15, 40},    {35, 20, 55},    GroundType::Road,       GroundType::Lava,       4, 8, 12, 2},
};
// clang-format on

// Item j of n on the golden-angle spiral out to `reach` tiles.
Vector spiral(std::size_t j, std::size_t n, float reach) {
  // The square root gives each item an equal share of the disc's area, and the half keeps item 0
  // off the centre and the last item short of `reach`. For j = 0, n = 6, reach = 17 this is 17 *
  // sqrt(0.5 / 6), about 4.9 tiles. `n` must not be zero.
  const float r = reach * std::sqrt((static_cast<float>(j) + 0.5f) / static_cast<float>(n));
  return at(32.0f * r, static_cast<float>(j) * 2.3999631f);
}

TEST(Arena, FixedLayout) {
  for (const Expected& e : arenas) {
    // Adds the variant's number to failure messages, as all rows run through the same lines. A
    // failed ASSERT leaves the whole test, so later rows are then not tried.
    SCOPED_TRACE(static_cast<int>(e.variant));
    const Track track = arena::generate(e.variant);
    EXPECT_EQ(track.width_tiles, 52u);
    EXPECT_EQ(track.height_tiles, 52u);
    // Grid points, not cells: two cells for each of the 52 tiles, plus the point that closes the
    // row.
    EXPECT_EQ(track.road.width, 105u);
    EXPECT_EQ(track.laps, 1u);
    EXPECT_EQ(track.respawn, centre);
    EXPECT_TRUE(track.shortcuts.empty());
    EXPECT_EQ(track.ground_colors[0], e.color_a);
    EXPECT_EQ(track.ground_colors[1], e.color_b);
    // The finish line lies at negative coordinates, far outside the tile grid, which starts at
    // zero.
    EXPECT_EQ(track.finish_line.a, (Vector{-1000.0f, -1000.0f}));
    EXPECT_EQ(track.finish_line.b, (Vector{-1000.0f, -990.0f}));
    EXPECT_EQ(track.finish_line.direction, (Vector{0.0f, 1.0f}));
    ASSERT_EQ(track.centerline.size(), 24u);
    for (std::size_t k = 0; k < 24; ++k) {
      // Steps of 15 degrees on a circle of 20.5 tiles; the last point is at 345 degrees, so the
      // first one is not repeated.
      const Vector expected = at(656.0f, static_cast<float>(k) * pi / 12.0f);
      EXPECT_NEAR(track.centerline[k].x, expected.x, 1e-3f);
      EXPECT_NEAR(track.centerline[k].y, expected.y, 1e-3f);
    }
    EXPECT_FALSE(track.meshes.empty());
    EXPECT_FALSE(track.decorations.empty());
  }
}

TEST(Arena, GroundAtTheCentreAndBeyondTheDisc) {
  for (const Expected& e : arenas) {
    SCOPED_TRACE(static_cast<int>(e.variant));
    const Track track = arena::generate(e.variant);
    EXPECT_EQ(track.ground_at(centre), e.ground_at_centre);
    for (int step = 0; step < 16; ++step) {
      const float angle = static_cast<float>(step) * pi / 8.0f;
      // 704 px is 22 tiles. Together with the 690 px sample this pins the rim to a band of 14 px,
      // in 16 directions 22.5 degrees apart.
      EXPECT_EQ(track.ground_at(at(704.0f, angle)), GroundType::OffRoad) << step;
      EXPECT_EQ(track.ground_at(at(760.0f, angle)), GroundType::OffRoad) << step;
      EXPECT_NE(track.ground_at(at(690.0f, angle)), GroundType::OffRoad) << step;
    }
  }
}

TEST(Arena, HazardPatches) {
  for (const Expected& e : arenas) {
    SCOPED_TRACE(static_cast<int>(e.variant));
    const Track track = arena::generate(e.variant);
    if (e.hazards == 0) {
      continue;
    }
    // All patches of a variant share one surface entry, whatever their number. The ASSERT also
    // guards the index below.
    ASSERT_EQ(track.surfaces.size(), 1u);
    EXPECT_EQ(track.surfaces[0].first, e.hazard);
    for (std::size_t j = 0; j < e.hazards; ++j) {
      EXPECT_EQ(track.ground_at(spiral(j, e.hazards, 17.0f)), e.hazard) << j;
    }
  }
}

// The six water patches: the first 157 px out at angle 0, the last 521 px out; each 102.4 px wide.
TEST(Arena, WaterPatchRadii) {
  const Track track = arena::generate(TrackVariant::Water);
  const float first = 17.0f * std::sqrt(1.0f / 12.0f) * 32.0f;
  EXPECT_NEAR(first, 157.0f, 0.5f);
  EXPECT_EQ(track.ground_at(at(first, 0.0f)), GroundType::Water);
  // Samples at 95 and 110 px on both sides of the patch centre bracket its 102.4 px reach without
  // depending on the exact edge.
  EXPECT_EQ(track.ground_at(at(first + 95.0f, 0.0f)), GroundType::Water);
  EXPECT_EQ(track.ground_at(at(first + 110.0f, 0.0f)), GroundType::Road);
  EXPECT_EQ(track.ground_at(at(first - 95.0f, 0.0f)), GroundType::Water);
  EXPECT_EQ(track.ground_at(at(first - 110.0f, 0.0f)), GroundType::Road);

  // Item 5 of 6: (5 + 0.5) / 6 = 11/12.
  const float last = 17.0f * std::sqrt(11.0f / 12.0f) * 32.0f;
  EXPECT_NEAR(last, 521.0f, 0.5f);
  const float last_angle = 5.0f * 2.3999631f;
  EXPECT_EQ(track.ground_at(at(last, last_angle)), GroundType::Water);
  EXPECT_EQ(track.ground_at(at(last + 95.0f, last_angle)), GroundType::Water);
  // About 631 px from the centre, still inside the rim, so the ground here is Road and not
  // OffRoad.
  EXPECT_EQ(track.ground_at(at(last + 110.0f, last_angle)), GroundType::Road);
}

TEST(Arena, Pillars) {
  for (const Expected& e : arenas) {
    SCOPED_TRACE(static_cast<int>(e.variant));
    const Track track = arena::generate(e.variant);
    ASSERT_EQ(track.obstacles.size(), e.pillars);
    EXPECT_EQ(arena::obstacles(e.variant).size(), e.pillars);
    for (const Obstacle& o : track.obstacles) {
      EXPECT_EQ(o.kind, ObstacleKind::Pillar);
      // Equal end points make the obstacle round instead of elongated.
      EXPECT_EQ(o.a, o.b);
      if (e.pillar_radius != 0.0f) {
        EXPECT_EQ(o.radius, e.pillar_radius);
      }
    }
  }

  const Track lava = arena::generate(TrackVariant::Lava);
  ASSERT_EQ(lava.obstacles.size(), 1u);
  EXPECT_EQ(lava.obstacles[0].a, centre);
  EXPECT_EQ(lava.obstacles[0].radius, 16.0f);
  EXPECT_TRUE(arena::generate(TrackVariant::Turbo).obstacles.empty());
}

TEST(Arena, PillarLayouts) {
  // Ring: 5 pillars 4 tiles out, the first at angle 0.
  const std::vector<Obstacle> ring = arena::obstacles(TrackVariant::Normal);
  ASSERT_EQ(ring.size(), 5u);
  for (std::size_t i = 0; i < ring.size(); ++i) {
    // 4 tiles * 32 = 128 px, with 72 degrees between neighbours.
    const Vector expected = at(128.0f, static_cast<float>(i) * 2.0f * pi / 5.0f);
    EXPECT_NEAR(ring[i].a.x, expected.x, 1e-3f);
    EXPECT_NEAR(ring[i].a.y, expected.y, 1e-3f);
  }
  const std::vector<Obstacle> finale = arena::obstacles(TrackVariant::Finale);
  ASSERT_EQ(finale.size(), 8u);
  // Checks only how far out this pillar stands, 416 px, not its angle.
  EXPECT_NEAR(planar2::length(finale[3].a - centre), 13.0f * 32.0f, 1e-3f);

  // Spiral: radius 13 on the golden-angle spiral out to 17 tiles.
  const std::vector<Obstacle> spiral_pillars = arena::obstacles(TrackVariant::Zigzag);
  ASSERT_EQ(spiral_pillars.size(), 6u);
  for (std::size_t j = 0; j < spiral_pillars.size(); ++j) {
    const Vector expected = spiral(j, 6, 17.0f);
    EXPECT_NEAR(spiral_pillars[j].a.x, expected.x, 1e-3f);
    EXPECT_NEAR(spiral_pillars[j].a.y, expected.y, 1e-3f);
  }

  // Cross: the centre, then the inner and outer arms.
  const std::vector<Obstacle> cross = arena::obstacles(TrackVariant::Dragstrip);
  // The arms reach 7 and 13 tiles (224 and 416 px). Pillars are compared by index, so their order
  // counts too, and whole-number coordinates allow exact comparison.
  const Vector expected[] = {
      centre,
      centre + Vector{224.0f, 0.0f},
      centre - Vector{224.0f, 0.0f},
      centre + Vector{0.0f, 224.0f},
      centre - Vector{0.0f, 224.0f},
      centre + Vector{416.0f, 0.0f},
      centre - Vector{416.0f, 0.0f},
      centre + Vector{0.0f, 416.0f},
      centre - Vector{0.0f, 416.0f},
  };
  ASSERT_EQ(cross.size(), std::size(expected));
  for (std::size_t i = 0; i < cross.size(); ++i) {
    EXPECT_EQ(cross[i].a, expected[i]) << i;
    EXPECT_EQ(cross[i].radius, i == 0 ? 14.0f : 12.0f) << i;
  }
}

TEST(Arena, BoostPads) {
  for (const Expected& e : arenas) {
    SCOPED_TRACE(static_cast<int>(e.variant));
    const Track track = arena::generate(e.variant);
    ASSERT_EQ(track.boosts.size(), e.boosts);
    for (std::size_t j = 0; j < e.boosts; ++j) {
      // Pads use a reach of 16 tiles, not the 17 of hazards and spiral pillars. With 8 pads the
      // first is 16 * sqrt(0.5 / 8) = 4 tiles out.
      const Vector expected = spiral(j, e.boosts, 16.0f);
      EXPECT_NEAR(track.boosts[j].position.x, expected.x, 1e-3f);
      EXPECT_NEAR(track.boosts[j].position.y, expected.y, 1e-3f);
      EXPECT_EQ(track.boosts[j].radius, 22.0f);
      EXPECT_EQ(track.boosts[j].strength, 450.0f);
    }
  }
}

TEST(Arena, SameVariantGivesTheSameArena) {
  testing::TrackDigest digest;
  std::vector<std::uint64_t> digests;
  for (std::uint8_t v = 0; v < track_variant_count; ++v) {
    const auto variant = static_cast<TrackVariant>(v);
    const std::uint64_t first = digest.of(arena::generate(variant));
    // Generating a second time would expose state carried over from one call to the next.
    EXPECT_EQ(digest.of(arena::generate(variant)), first) << static_cast<int>(v);
    digests.push_back(first);
  }
  // Speed and Zigzag share their colours but not their layout: every arena differs.
  for (std::size_t a = 0; a < digests.size(); ++a) {
    // Starting at a + 1 compares each pair once and never a digest with itself.
    for (std::size_t b = a + 1; b < digests.size(); ++b) {
      EXPECT_NE(digests[a], digests[b]) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace rallox_logic
