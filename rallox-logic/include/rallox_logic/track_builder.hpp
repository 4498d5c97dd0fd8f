#pragma once

// The pen that lays every course. It walks the plane in tiles of 32 px, drops a waypoint after
// each straight or arc step and collects obstacles, surface zones, boost pads and shortcuts
// relative to where it stands. `build` closes the loop, moves the course into a playing area
// with a margin, turns the waypoints into road shapes, makes the start line and assembles the
// `Track`.
//
// Frame: the pen faces `heading` (radians, y down, so a positive turn is clockwise on screen);
// dir = (cos heading, sin heading) and right = (-sin heading, cos heading). Operations that place
// things behind the pen take a distance back (along -dir) and a side offset (along right), both
// in tiles.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/ground_type.hpp"
#include "rallox_logic/track.hpp"
#include "rallox_logic/track_shape.hpp"

namespace rallox_logic {

// A ground zone in tiles: a section (a rectangle from a to b) or a patch (a disc, a == b).
struct SurfaceZone {
  planar2::Vector a;
  planar2::Vector b;
  // Half-width of a section or radius of a patch.
  float radius = 0.0f;
  GroundType ground = GroundType::Road;

  // The zone in px: a rectangle when its ends are at least 0.01 tiles apart, else a disc.
  Shape shape() const;
};

// The last arc the pen laid, for cones along its inside.
struct CurveRecord {
  planar2::Vector centre;    // tiles
  float radius = 0.0f;       // tiles
  float start_angle = 0.0f;  // radians, from the centre to the arc's first point
  float sweep = 0.0f;        // radians, signed
  float width = 0.0f;        // road half-width when the arc was laid
};

// One curve of a `close`: angle in degrees (positive turns right) and radius in tiles.
struct CurveStep {
  float angle = 0.0f;
  float radius = 0.0f;
};

class TrackBuilder {
 public:
  // Starts at `start` (tiles) facing `heading_degrees`, with a road half-width of 4 tiles,
  // 3 laps and the grass colours.
  TrackBuilder(planar2::Vector start, float heading_degrees);

  // --- Settings ---
  // The road half-width from the next waypoint on (and of the start waypoint while it is alone).
  TrackBuilder& width(float half_width);
  TrackBuilder& laps(std::uint32_t count);
  TrackBuilder& ground_colors(Rgb a, Rgb b);

  // --- The route ---
  TrackBuilder& straight(float length);
  // An arc; a positive angle turns right, zero or negative turns left.
  TrackBuilder& curve(float angle_degrees, float radius);
  TrackBuilder& curve_left(float angle_degrees, float radius);
  TrackBuilder& curve_right(float angle_degrees, float radius);
  // Lays the curves and one straight in front of one of them, chosen so that the course ends on
  // the line through the start point along the start heading.
  TrackBuilder& close(std::span<const CurveStep> curves);
  TrackBuilder& close(std::initializer_list<CurveStep> curves);
  // Returns to the first waypoint unless the pen already stands within half a tile of it.
  TrackBuilder& close_loop();

  // --- Things placed relative to the pen ---
  // Cones over the middle half of the last arc, 0.6 tiles in from its inner edge.
  TrackBuilder& apex_cones(std::uint32_t count);
  TrackBuilder& cone(float back, float side);
  TrackBuilder& tires(float back, float side);
  TrackBuilder& obstacle(float back, float side, float radius_px);
  TrackBuilder& obstacle_at(planar2::Vector point, float radius_px);
  TrackBuilder& barrier(std::array<float, 2> back, std::array<float, 2> side);
  // Walls from both edges leaving one gap of 2 * half_gap around the side offset `centre`; a wall
  // whose edge the gap reaches is left out.
  TrackBuilder& gate(float back, float centre, float half_gap);
  // A wall from the left edge, then `spacing` tiles further on one from the right edge, each
  // covering `fraction` of the road's full width.
  TrackBuilder& chicane(float back, float spacing, float fraction);
  TrackBuilder& staggered_row(float back, float span, std::uint32_t count);
  // A zone over the whole road width between `back` and `back + length` behind the pen.
  TrackBuilder& surface_section(GroundType ground, float back, float length);
  TrackBuilder& puddle(GroundType ground, float back, float side, float radius);
  TrackBuilder& boost(float back, float side, float radius_px, float strength);
  TrackBuilder& shortcut(planar2::Vector from, planar2::Vector to);

  // Consumes the builder and assembles the track.
  Track build(TrackDetail detail = TrackDetail::Drawn) &&;

  // --- Contents ---
  const std::vector<planar2::Vector>& waypoints() const { return waypoints_; }
  const std::vector<float>& widths() const { return widths_; }
  // In tiles until `build`.
  const std::vector<Shortcut>& shortcuts() const { return shortcuts_; }
  const std::vector<SurfaceZone>& zones() const { return zones_; }
  // In px from the start point.
  const std::vector<Obstacle>& obstacles() const { return obstacles_; }
  const std::vector<Boost>& boosts() const { return boosts_; }
  planar2::Vector position() const { return position_; }
  const std::optional<CurveRecord>& last_curve() const { return last_curve_; }
  float heading() const { return heading_; }
  float start_heading() const { return start_heading_; }
  float width() const { return width_; }
  std::uint32_t laps() const { return laps_; }
  const std::array<Rgb, 2>& ground_colors() const { return ground_colors_; }

 private:
  planar2::Vector direction() const;
  planar2::Vector right() const;
  // The point `back` tiles behind the pen and `side` tiles to its right.
  planar2::Vector behind(float back, float side) const;
  void add_waypoint(planar2::Vector point);
  void add_round_obstacle(float back, float side, float radius_px, ObstacleKind kind);

  std::vector<planar2::Vector> waypoints_;
  std::vector<float> widths_;
  std::vector<Shortcut> shortcuts_;
  std::vector<SurfaceZone> zones_;
  std::vector<Obstacle> obstacles_;
  std::vector<Boost> boosts_;
  planar2::Vector position_;
  std::optional<CurveRecord> last_curve_;
  float heading_ = 0.0f;
  float start_heading_ = 0.0f;
  float width_ = 4.0f;
  std::uint32_t laps_ = 3;
  std::array<Rgb, 2> ground_colors_{};
};

}  // namespace rallox_logic
