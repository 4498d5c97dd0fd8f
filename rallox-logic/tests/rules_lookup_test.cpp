// The course rules answer their many questions through lookups of their own: the ground under a
// point through runs of cells, the obstacles near a stretch through a coarse grid. Both must give
// what the plain questions to the track give, and the rules' findings must stay the ones recorded.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "basis/hash.hpp"

#include "bench_plans.hpp"
#include "ground_lookup.hpp"
#include "obstacle_grid.hpp"
#include "rallox_logic/arena.hpp"
#include "rallox_logic/course_editor.hpp"
#include "rallox_logic/rules.hpp"
#include "rallox_logic/track_plan.hpp"

namespace rallox_logic {
namespace {

using planar2::Vector;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The first point of a lattice over the track and a margin around it where the lookup and
// `Track::ground_at` part, or nothing.
std::optional<Vector> first_disagreement(const Track& track, float step) {
  const rules::GroundLookup lookup(track);
  const float width = static_cast<float>(track.road.width) * track.road.cell;
  const float height = static_cast<float>(track.road.height) * track.road.cell;
  for (float y = -20.0f; y < height + 20.0f; y += step) {
    for (float x = -20.0f; x < width + 20.0f; x += step) {
      if (lookup({x, y}) != track.ground_at({x, y})) {
        return Vector{x, y};
      }
    }
  }
  for (const Vector odd : {Vector{nan, 10.0f}, Vector{10.0f, nan}, Vector{inf, 10.0f}, Vector{-inf, -inf}}) {
    if (lookup(odd) != track.ground_at(odd)) {
      return odd;
    }
  }
  return std::nullopt;
}

TEST(GroundLookup, AgreesWithTheTrackOnBuiltInTracks) {
  for (std::uint8_t v = 0; v < track_variant_count; ++v) {
    const auto variant = static_cast<TrackVariant>(v);
    const auto course = first_disagreement(Track::generate(variant), 3.7f);
    EXPECT_FALSE(course) << "course " << int{v} << " at " << course->x << ", " << course->y;
    const auto derby = first_disagreement(arena::generate(variant), 3.7f);
    EXPECT_FALSE(derby) << "arena " << int{v} << " at " << derby->x << ", " << derby->y;
  }
}

// Surfaces the runs cannot hold are asked everywhere: one on another grid, one negative off its
// grid; and surfaces that overlap keep the track's order.
TEST(GroundLookup, AgreesWithTheTrackOnOddSurfaces) {
  Track track;
  track.road = Field(24, 20, 16.0f, -5.0f);
  track.road.outside = 256.0f;
  const auto dent = [](Field& field, std::size_t column, std::size_t row, std::size_t size) {
    for (std::size_t r = row; r < row + size && r < field.height; ++r) {
      for (std::size_t c = column; c < column + size && c < field.width; ++c) {
        field.values[r * field.width + c] = -3.0f;
      }
    }
  };
  Field mud(24, 20, 16.0f, 40.0f);
  dent(mud, 2, 3, 5);
  dent(mud, 20, 0, 4);  // at the grid's edge
  Field lava(24, 20, 16.0f, 40.0f);
  dent(lava, 5, 5, 6);  // overlapping the mud
  Field finer(48, 40, 8.0f, 40.0f);
  dent(finer, 30, 30, 5);
  Field everywhere_off_grid(24, 20, 16.0f, 40.0f);
  everywhere_off_grid.outside = -1.0f;
  dent(everywhere_off_grid, 12, 12, 2);
  track.surfaces = {{GroundType::Mud, mud},
                    {GroundType::Lava, lava},
                    {GroundType::Ice, finer},
                    {GroundType::Water, everywhere_off_grid}};
  for (const float road_outside : {256.0f, -1.0f}) {
    track.road.outside = road_outside;
    const auto at = first_disagreement(track, 1.3f);
    EXPECT_FALSE(at) << "road outside " << road_outside << " at " << at->x << ", " << at->y;
  }
}

// The obstacles that may come within `reach` of the box from a to b, by a plain test of each.
std::vector<std::uint32_t> near_by_hand(const std::vector<Obstacle>& obstacles, Vector a, Vector b, float extra) {
  std::vector<std::uint32_t> near;
  for (std::uint32_t i = 0; i < obstacles.size(); ++i) {
    const Obstacle& o = obstacles[i];
    const float reach = planar2::length(o.b - o.a) * 0.5f + o.radius + extra;
    const Vector centre = (o.a + o.b) * 0.5f;
    const float dx = std::max({std::min(a.x, b.x) - centre.x, 0.0f, centre.x - std::max(a.x, b.x)});
    const float dy = std::max({std::min(a.y, b.y) - centre.y, 0.0f, centre.y - std::max(a.y, b.y)});
    if (!(dx * dx + dy * dy > reach * reach)) {
      near.push_back(i);
    }
  }
  return near;
}

// Every obstacle whose reach comes to a stretch is gathered, each once and in order, among them
// those that cannot be filed; a stretch that is not finite gathers them all.
TEST(ObstacleGrid, GathersEveryObstacleThatComesNear) {
  std::mt19937 random(17);
  const auto coordinate = [&random] { return static_cast<float>(random() % 3000) * 0.5f - 100.0f; };
  std::vector<Obstacle> obstacles;
  for (int i = 0; i < 150; ++i) {
    Obstacle o;
    o.a = {coordinate(), coordinate()};
    o.b = i % 3 == 0 ? Vector{o.a.x + static_cast<float>(random() % 200) - 100.0f, o.a.y} : o.a;
    o.radius = static_cast<float>(random() % 30);
    obstacles.push_back(o);
  }
  obstacles[40].a = {nan, 5.0f};
  obstacles[41].b = {inf, 5.0f};
  const float extra = 8.0f;
  const rules::ObstacleGrid grid(obstacles, [extra](const Obstacle& o) -> std::optional<float> {
    return planar2::length(o.b - o.a) * 0.5f + o.radius + extra;
  });
  std::vector<std::uint32_t> near;
  for (int q = 0; q < 300; ++q) {
    const Vector a{coordinate(), coordinate()};
    const Vector b = q % 2 == 0 ? a : Vector{a.x + static_cast<float>(random() % 60), a.y - 20.0f};
    grid.gather(a, b, near);
    ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
    ASSERT_EQ(std::adjacent_find(near.begin(), near.end()), near.end());
    for (const std::uint32_t i : near_by_hand(obstacles, a, b, extra)) {
      ASSERT_TRUE(std::binary_search(near.begin(), near.end(), i))
          << "obstacle " << i << " near " << a.x << ", " << a.y;
    }
  }
  grid.gather({0.0f, 0.0f}, {nan, 0.0f}, near);
  EXPECT_EQ(near.size(), obstacles.size());
  grid.gather({-5000.0f, -5000.0f}, {-4990.0f, -5000.0f}, near);
  EXPECT_EQ(near, (std::vector<std::uint32_t>{40, 41}));
}

// Obstacles that the reach leaves out are never gathered.
TEST(ObstacleGrid, LeavesOutWhatTheReachLeavesOut) {
  std::vector<Obstacle> obstacles(4);
  for (std::size_t i = 0; i < obstacles.size(); ++i) {
    obstacles[i].a = obstacles[i].b = {10.0f * static_cast<float>(i), 0.0f};
    obstacles[i].radius = 5.0f;
    obstacles[i].kind = i % 2 == 0 ? ObstacleKind::Barrier : ObstacleKind::Pillar;
  }
  const rules::ObstacleGrid grid(obstacles, [](const Obstacle& o) -> std::optional<float> {
    return o.kind == ObstacleKind::Barrier ? std::nullopt : std::optional<float>(o.radius);
  });
  std::vector<std::uint32_t> near;
  grid.gather({0.0f, 0.0f}, {30.0f, 0.0f}, near);
  EXPECT_EQ(near, (std::vector<std::uint32_t>{1, 3}));
}

// A course plan of random straights, curves and items, some with obstacles strewn along the
// route: most break a rule or several, with places and widths in their findings.
std::optional<Track> strewn_track(std::mt19937& random, int index) {
  using namespace track_plan;
  const SectionGround grounds[] = {SectionGround::Speed, SectionGround::Ice, SectionGround::Water,
                                   SectionGround::Slippery};
  TrackPlan plan("Strewn");
  plan.theme = static_cast<std::uint8_t>(random() % theme_count);
  const auto count = 3 + random() % 30;
  for (std::uint32_t s = 0; s < count; ++s) {
    track_plan::Segment segment;
    segment.width = widths[random() % widths.size()];
    if (random() % 2 == 0) {
      std::optional<SectionGround> ground;
      if (random() % 3 == 0) {
        ground = grounds[random() % 4];
      }
      segment.shape = Straight{straight_lengths[random() % straight_lengths.size()], ground};
    } else {
      segment.shape = Curve{random() % 2 == 0 ? Side::Left : Side::Right, curve_angles[random() % curve_angles.size()],
                            curve_radii[random() % curve_radii.size()]};
    }
    const auto items = random() % 6;
    for (std::uint32_t i = 0; i < items; ++i) {
      segment.items.push_back({static_cast<ItemKind>(random() % 7), static_cast<std::uint8_t>(random() % 40),
                               static_cast<std::int8_t>(static_cast<int>(random() % 21) - 10)});
    }
    plan.segments.push_back(std::move(segment));
  }
  auto track = plan.build(TrackDetail::Checked);
  if (!track || index % 2 != 0 || track->centerline.empty()) {
    return track ? std::optional<Track>(std::move(*track)) : std::nullopt;
  }
  const auto offset = [&random] { return static_cast<float>(random() % 121) - 60.0f; };
  const auto strewn = random() % 30;
  for (std::uint32_t e = 0; e < strewn; ++e) {
    const Vector at = track->centerline[random() % track->centerline.size()];
    Obstacle o;
    o.a = {at.x + offset(), at.y + offset()};
    o.kind = static_cast<ObstacleKind>(random() % 4);
    o.b = o.kind == ObstacleKind::Barrier ? Vector{o.a.x + offset(), o.a.y + offset()} : o.a;
    o.radius = static_cast<float>(2 + random() % 16);
    track->obstacles.push_back(o);
  }
  return std::move(*track);
}

// A built-in course with a pillar in each shortcut and barriers across the road along its route,
// of lengths that leave lanes on either side from none to wide.
Track narrowed(Track track) {
  for (const Shortcut& shortcut : track.shortcuts) {
    const Vector middle = (shortcut.from + shortcut.to) * 0.5f;
    track.obstacles.push_back({middle, middle, shortcut.width - 6.0f, ObstacleKind::Pillar});
  }
  float half = 60.0f;
  for (std::size_t i = 3; i < track.centerline.size(); i += 7) {
    const Vector at = track.centerline[i];
    const Vector ahead = track.centerline[(i + 1) % track.centerline.size()] - at;
    const Vector across = Vector{-ahead.y, ahead.x} * (half / planar2::length(ahead));
    track.obstacles.push_back({at - across, at + across, 6.0f, ObstacleKind::Barrier});
    half = half >= 150.0f ? 60.0f : half + 13.0f;
  }
  return track;
}

// Findings as text: rule, detail and position bit for bit.
void add_findings(const std::vector<rules::Violation>& violations, std::string& text) {
  for (const rules::Violation& v : violations) {
    text += std::to_string(static_cast<int>(v.rule)) + " " + v.detail;
    if (v.position) {
      std::uint32_t bits[2];
      std::memcpy(&bits[0], &v.position->x, sizeof(float));
      std::memcpy(&bits[1], &v.position->y, sizeof(float));
      text += " @" + std::to_string(bits[0]) + "," + std::to_string(bits[1]);
    }
    text += "\n";
  }
  text += "--\n";
}

// The findings on every built-in course and arena, the courses narrowed, the benchmarks' plans
// and sixty strewn plans, recorded before the rules took their lookups; every rule is broken
// somewhere among them.
TEST(RulesFindings, RecordedDigest) {
  std::string text;
  std::vector<bool> broken(8, false);
  const auto check = [&](const Track& track) {
    const auto violations = rules::validate(track);
    for (const rules::Violation& v : violations) {
      broken[static_cast<std::size_t>(v.rule)] = true;
    }
    add_findings(violations, text);
  };
  for (std::uint8_t v = 0; v < track_variant_count; ++v) {
    check(Track::generate(static_cast<TrackVariant>(v)));
    check(arena::generate(static_cast<TrackVariant>(v)));
    check(narrowed(Track::generate(static_cast<TrackVariant>(v))));
  }
  check(*CourseEditor::starter("Findings").plan.build(TrackDetail::Checked));
  check(*bench::forty_segments().plan.build(TrackDetail::Checked));
  std::mt19937 random(7);
  for (int k = 0; k < 60; ++k) {
    const auto track = strewn_track(random, k);
    ASSERT_TRUE(track.has_value()) << "plan " << k;
    check(*track);
  }
  for (std::size_t rule = 0; rule < broken.size(); ++rule) {
    EXPECT_TRUE(broken[rule]) << "rule " << rule << " is never broken";
  }
  EXPECT_EQ(basis::fnv1a64(text), 0xf523b12411ee13c2u);
}

}  // namespace
}  // namespace rallox_logic
