/*
 * Builds an arena from one table row: generate lays a round road, adds ground zones, boosts and a
 * circular centre line, and passes them to Track::build with the pillars from obstacles. Both
 * functions look up the recipe themselves, so pillars match the rest only because generate hands
 * on the same variant. Spiral pillars, hazard patches and boosts share one formula without random
 * numbers, so a variant gives the same layout each time.
 */
#include "rallox_logic/arena.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "numbrik/float_functions.hpp"

namespace rallox_logic::arena {

using planar2::Vector;

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float golden_angle = 2.3999631f;
constexpr float tile = 32.0f;

enum class Layout : std::uint8_t { None, Ring, Spiral, Cross };

// Ring uses all three numbers unless count is 1, Spiral ignores ring_tiles, and Cross reads none
// of them.
struct Pillars {
  Layout layout = Layout::None;
  std::uint32_t count = 0;
  float ring_tiles = 0.0f;  // the ring's radius
  float radius = 0.0f;      // of each pillar
};

// hazard is read only when hazard_count is above zero, so rows without patches can leave it at
// Road.
struct ArenaRecipe {
  Rgb color_a;
  Rgb color_b;
  GroundType floor = GroundType::Road;  // Road: no floor zone
  GroundType hazard = GroundType::Road;
  std::uint32_t hazard_count = 0;
  Pillars pillars;
  std::uint32_t boost_count = 0;
};

using G = GroundType;

// Indexed by TrackVariant.
constexpr std::array<ArenaRecipe, track_variant_count> arenas{{
    {{30, 130, 30}, {38, 148, 38}, G::Road, G::Road, 0, {Layout::Ring, 5, 4.0f, 15.0f}, 0},
    {{20, 60, 120}, {25, 70, 140}, G::Road, G::Water, 6, {Layout::Spiral, 4, 0.0f, 13.0f}, 0},
    {{200, 210, 220}, {210, 220, 230}, G::Ice, G::Road, 0, {Layout::Ring, 8, 12.0f, 12.0f}, 0},
    {{90, 65, 30}, {100, 72, 35}, G::Road, G::Mud, 7, {Layout::Spiral, 5, 0.0f, 13.0f}, 0},
    {{15, 15, 25}, {20, 20, 35}, G::Road, G::Road, 0, {Layout::None, 0, 0.0f, 0.0f}, 8},
    {{180, 160, 100}, {190, 170, 110}, G::SpeedFloor, G::Road, 0, {Layout::Ring, 4, 3.5f, 15.0f}, 0},
    {{40, 30, 25}, {50, 35, 28}, G::Road, G::Lava, 5, {Layout::Ring, 1, 0.0f, 15.0f}, 0},
    {{140, 100, 60}, {150, 110, 70}, G::Road, G::SpeedFloor, 3, {Layout::Ring, 6, 10.0f, 12.0f}, 0},
    {{180, 160, 100}, {190, 170, 110}, G::Road, G::Slippery, 4, {Layout::Spiral, 6, 0.0f, 13.0f}, 0},
    {{50, 55, 50}, {58, 63, 58}, G::SpeedFloor, G::Road, 0, {Layout::Cross, 9, 0.0f, 0.0f}, 6},
    {{35, 80, 35}, {40, 90, 40}, G::Road, G::Mud, 4, {Layout::Spiral, 5, 0.0f, 13.0f}, 2},
    {{25, 15, 40}, {35, 20, 55}, G::Road, G::Lava, 4, {Layout::Ring, 8, 13.0f, 12.0f}, 2},
}};

// An out-of-range variant gets the first recipe instead of an error, so the table is never indexed
// past its end.
const ArenaRecipe& recipe_of(TrackVariant variant) {
  const auto index = static_cast<std::size_t>(variant);
  return arenas[index < arenas.size() ? index : 0];
}

Vector unit(float angle) {
  const auto [sin, cos] = numbrik::sin_cos(angle);
  return {cos, sin};
}

// Item j of n on the golden-angle spiral reaching out to `reach_tiles`.
Vector spiral_point(std::uint32_t j, std::uint32_t n, float reach_tiles) {
  // The square root spreads items evenly by area instead of crowding them at the centre, and the
  // added half keeps item 0 off the centre. With n = 8 and a reach of 16, item 0 lies 16 *
  // sqrt(0.5 / 8) = 4 tiles, or 128 units, out. n must not be zero, which the callers ensure by
  // looping while j < n.
  const float r = reach_tiles * std::sqrt((static_cast<float>(j) + 0.5f) / static_cast<float>(n));
  return centre + unit(static_cast<float>(j) * golden_angle) * (tile * r);
}

Obstacle pillar(Vector at, float radius) { return {at, at, radius, ObstacleKind::Pillar}; }

}  // namespace

std::vector<Obstacle> obstacles(TrackVariant variant) {
  const Pillars& pillars = recipe_of(variant).pillars;
  std::vector<Obstacle> result;
  switch (pillars.layout) {
    case Layout::Ring:
      if (pillars.count == 1) {
        // A ring of one would put the pillar off centre; the arena gets one big central pillar.
        result.push_back(pillar(centre, 16.0f));
        break;
      }
      for (std::uint32_t i = 0; i < pillars.count; ++i) {
        // With 4 pillars at 3.5 tiles, pillar 1 gets the angle pi / 2 and stands 112 units from
        // the centre along y.
        const float angle = static_cast<float>(i) * 2.0f * pi / static_cast<float>(pillars.count);
        result.push_back(pillar(centre + unit(angle) * (tile * pillars.ring_tiles), pillars.radius));
      }
      break;
    case Layout::Spiral:
      for (std::uint32_t j = 0; j < pillars.count; ++j) {
        result.push_back(pillar(spiral_point(j, pillars.count, 17.0f), pillars.radius));
      }
      break;
    case Layout::Cross:
      result.push_back(pillar(centre, 14.0f));
      // One central pillar plus four at each distance (7 and 13 tiles) makes nine; editing count
      // in the table does not change this.
      for (const float reach : {224.0f, 416.0f}) {
        result.push_back(pillar(centre + Vector{reach, 0.0f}, 12.0f));
        result.push_back(pillar(centre - Vector{reach, 0.0f}, 12.0f));
        result.push_back(pillar(centre + Vector{0.0f, reach}, 12.0f));
        result.push_back(pillar(centre - Vector{0.0f, reach}, 12.0f));
      }
      break;
    case Layout::None:
      break;
  }
  return result;
}

Track generate(TrackVariant variant) {
  const ArenaRecipe& recipe = recipe_of(variant);

  TrackGeometry geometry;
  geometry.road_shapes.push_back(Disc{road_radius, centre});
  geometry.width_tiles = size_tiles;
  geometry.height_tiles = size_tiles;
  // The floor zone is added before the patches, which are inserted ahead of it, so it ends up last
  // in the list.
  if (recipe.floor != GroundType::Road) {
    geometry.zones.emplace_back(recipe.floor, Disc{road_radius, centre});
  }
  // Each patch goes to the front, so the last patch is the first zone.
  for (std::uint32_t j = 0; j < recipe.hazard_count; ++j) {
    geometry.zones.emplace(geometry.zones.begin(), recipe.hazard,
                           Disc{102.4f, spiral_point(j, recipe.hazard_count, 17.0f)});
  }

  std::vector<Boost> boosts;
  for (std::uint32_t j = 0; j < recipe.boost_count; ++j) {
    boosts.push_back({spiral_point(j, recipe.boost_count, 16.0f), 22.0f, 450.0f});
  }

  std::vector<Vector> centerline;
  // The points are 15 degrees apart and the first is not repeated at the end. The loop bound and
  // the divisor must change together, or the points no longer go round exactly once.
  for (std::uint32_t k = 0; k < 24; ++k) {
    const float angle = static_cast<float>(k) * 2.0f * pi / 24.0f;
    centerline.push_back(centre + unit(angle) * 656.0f);
  }

  // The line lies off the map: a derby counts no laps.
  const FinishLine finish_line{{-1000.0f, -1000.0f}, {-1000.0f, -990.0f}, {0.0f, 1.0f}};
  return Track::build(geometry, obstacles(variant), std::move(boosts), finish_line, centre, 1,
                      {recipe.color_a, recipe.color_b}, std::move(centerline));
}

}  // namespace rallox_logic::arena
