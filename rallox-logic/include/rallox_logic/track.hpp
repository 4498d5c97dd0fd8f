#pragma once

// A finished course: the ground, the walls and the route in pixel coordinates. A track is built
// once and then only read, apart from `reverse`, which turns it about for races run the other
// way. The playing area is the rectangle from (0, 0) to (32 * width_tiles, 32 * height_tiles).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "numbrik/clamp.hpp"
#include "planar2/vector.hpp"

#include "rallox_logic/field.hpp"
#include "rallox_logic/ground_type.hpp"
#include "rallox_logic/lang.hpp"
#include "rallox_logic/track_shape.hpp"

namespace rallox_logic {

// The twelve built-in courses, each also naming a derby arena.
enum class TrackVariant : std::uint8_t {
  Normal = 0,
  Water = 1,
  Ice = 2,
  Mud = 3,
  Turbo = 4,
  Speed = 5,
  Lava = 6,
  Split = 7,
  Zigzag = 8,
  Dragstrip = 9,
  Marathon = 10,
  Finale = 11,
};

inline constexpr std::size_t track_variant_count = 12;

// The display name of a built-in course in one of the interface languages.
std::string_view name(TrackVariant variant, Language language);

// The start and finish line. It runs across the road at right angles to `direction`, from
// a = centre + right * w to b = centre - right * w, with right = (-direction.y, direction.x).
struct FinishLine {
  planar2::Vector a;
  planar2::Vector b;
  // Unit vector of the driving direction across the line.
  planar2::Vector direction;
};

enum class ObstacleKind : std::uint8_t {
  Pillar = 0,
  Cone = 1,
  Tires = 2,
  Barrier = 3,
};

// A solid capsule: every point within `radius` of the segment a-b (a == b for a round one).
struct Obstacle {
  planar2::Vector a;
  planar2::Vector b;
  float radius = 0.0f;
  ObstacleKind kind = ObstacleKind::Pillar;

  // The point of the segment a-b nearest to the point.
  planar2::Vector closest_point(planar2::Vector point) const;
  // Distance to the body's surface: negative inside the obstacle.
  float surface_distance(planar2::Vector point) const;
};

struct Boost {
  planar2::Vector position;
  float radius = 0.0f;
  // Push along the car's heading while the car is on the pad.
  float strength = 0.0f;
};

// An extra road piece that leaves and rejoins the route; it is part of the road field.
struct Shortcut {
  planar2::Vector from;
  planar2::Vector to;
  // Half-width of the shortcut road in px.
  float width = 0.0f;
};

// Scenery beside the road; no effect on the race.
struct Decoration {
  planar2::Vector position;
  float size = 0.0f;      // 9 to 15
  std::uint8_t kind = 0;  // 0, 1 or 2
};

using Rgb = std::array<std::uint8_t, 3>;

// How much of a track `build` makes. Only the race view draws the meshes and the decorations;
// the race and the course rules never read them, so a track built to be checked goes without.
enum class TrackDetail : std::uint8_t {
  Drawn = 0,    // everything
  Checked = 1,  // no meshes and no decorations
};

// What the assembly of a track stamps into its fields, in px.
struct TrackGeometry {
  std::vector<Shape> road_shapes;
  // In the course's zone order, which decides the order of the surface fields.
  std::vector<std::pair<GroundType, Shape>> zones;
  std::vector<Shortcut> shortcuts;
  std::size_t width_tiles = 0;
  std::size_t height_tiles = 0;
};

struct Track {
  // Signed distance to the road's edge: negative on the road, 256 at most and off the grid.
  Field road;
  // One field per ground type of the course's zones, in the order of each type's first zone;
  // each shares the grid of `road` and is clipped to it.
  std::vector<std::pair<GroundType, Field>> surfaces;
  std::vector<MeshChunk> meshes;
  std::vector<Obstacle> obstacles;
  std::vector<Boost> boosts;
  // Waypoints in driving order; a closed course connects the last point back to the first.
  std::vector<planar2::Vector> centerline;
  std::vector<Shortcut> shortcuts;
  std::vector<Decoration> decorations;
  std::size_t width_tiles = 0;
  std::size_t height_tiles = 0;
  FinishLine finish_line;
  // Start point on the road; the grid is placed from it and cars are put back there.
  planar2::Vector respawn;
  // Laps to race: 1 for an open course (one run from start to finish), 2 or more for a closed
  // circuit as built; a race's laps option may set any count from 1 on either kind.
  std::uint32_t laps = 1;
  // Whether the route closes on itself (the course was built with 2 or more laps). Fixed at build
  // time, so a circuit raced for a single lap still starts its lap at the line instead of ending
  // the race there.
  bool closed = false;
  // The off-road chequer: colour A, then colour B.
  std::array<Rgb, 2> ground_colors{};

  // Stamps the road and the zones into fields, clips the surfaces to the road, cuts the meshes
  // and scatters the scenery (those two only for a drawn track). The same input always gives the
  // same track.
  static Track build(const TrackGeometry& geometry, std::vector<Obstacle> obstacles, std::vector<Boost> boosts,
                     FinishLine finish_line, planar2::Vector respawn, std::uint32_t laps,
                     std::array<Rgb, 2> ground_colors, std::vector<planar2::Vector> centerline,
                     TrackDetail detail = TrackDetail::Drawn);

  // The built-in course of a variant; a value outside the known variants builds Normal.
  static Track generate(TrackVariant variant);

  // The ground under a point. Where zones of different types overlap, the type whose zone came
  // first in the course wins.
  GroundType ground_at(planar2::Vector point) const;
  // Negative on the road, positive off it, about the distance to the nearest edge; 256 off the grid.
  float edge_distance(planar2::Vector point) const;
  // Unit direction in which the edge distance grows (outwards across the nearer edge), or (0, 0).
  planar2::Vector edge_normal(planar2::Vector point) const;
  // The start heading in radians.
  float start_angle() const;
  // Turns the course about in place: the same road driven the other way. The finish line and the
  // start point are recomputed from the current ones, so reversing twice does not restore them.
  void reverse();
};

// Distance from the point to the segment a-b. Inline: the computer drivers measure every car
// against every centerline segment in every step.
inline float point_to_segment_distance(planar2::Vector point, planar2::Vector a, planar2::Vector b) {
  const planar2::Vector d = b - a;
  const float length_squared = planar2::dot(d, d);
  float t = 0.0f;
  if (length_squared != 0.0f) {
    t = numbrik::clamp(planar2::dot(point - a, d) / length_squared, 0.0f, 1.0f);
  }
  return planar2::length(point - (a + d * t));
}

}  // namespace rallox_logic
