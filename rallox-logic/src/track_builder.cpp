/*
 * Lays out a race course with a pen that has a position and a heading in tiles. Straights and
 * curves move the pen and record waypoints with half widths, while calls such as cone(), boost()
 * and puddle() place things relative to the pen as it stands, so they have to follow the road they
 * belong to. build() ends the chain: it joins a multi-lap course into a loop, shifts everything
 * into a grid starting at zero, converts what is still in tiles to pixels and calls
 * Track::build().
 */
#include "rallox_logic/track_builder.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <utility>

#include "basis/saturate.hpp"
#include "numbrik/float_functions.hpp"
#include "plane_math.hpp"

namespace rallox_logic {

using planar2::Vector;

namespace {

constexpr float radians_to_degrees = 57.29578f;
// Pixels per tile. Parameters ending in _px are pixels already and must not be scaled again.
constexpr float tile = 32.0f;

constexpr std::array<Rgb, 2> grass_colors{{{30, 130, 30}, {38, 148, 38}}};

constexpr float cone_radius = 6.0f;
constexpr float tires_radius = 15.0f;
constexpr float barrier_radius = 7.0f;

}  // namespace

Shape SurfaceZone::shape() const {
  const Vector from = a * tile;
  const Vector to = b * tile;
  const float r = radius * tile;
  if (planar2::length(to - from) >= 0.01f) {
    return OrientedRectangle{r, from, to};
  }
  return Disc{r, from};
}

TrackBuilder::TrackBuilder(Vector start, float heading_degrees)
    : waypoints_{start},
      widths_{4.0f},
      position_(start),
      heading_(heading_degrees * degrees_to_radians),
      start_heading_(heading_),
      ground_colors_(grass_colors) {}

Vector TrackBuilder::direction() const { return unit(heading_); }

Vector TrackBuilder::right() const {
  const auto [sin, cos] = numbrik::sin_cos(heading_);
  return {-sin, cos};
}

// A positive side lies to the right. With the pen at (20, 40) and heading 0, behind(5, 2) is (15,
// 42). The line runs straight back along the current heading, even after a curve.
Vector TrackBuilder::behind(float back, float side) const { return position_ - direction() * back + right() * side; }

// Both lists grow together, so that widths_[i] stays the half width at waypoints_[i].
void TrackBuilder::add_waypoint(Vector point) {
  waypoints_.push_back(point);
  widths_.push_back(width_);
}

void TrackBuilder::add_round_obstacle(float back, float side, float radius_px, ObstacleKind kind) {
  const Vector centre = behind(back, side) * tile;
  obstacles_.push_back({centre, centre, radius_px, kind});
}

TrackBuilder& TrackBuilder::width(float half_width) {
  width_ = half_width;
  // Before any road is laid, the first waypoint takes the new width too. Later calls leave earlier
  // waypoints alone, so the road tapers to the new width over the next piece.
  if (waypoints_.size() == 1 && widths_.size() == 1) {
    widths_[0] = half_width;
  }
  return *this;
}

TrackBuilder& TrackBuilder::laps(std::uint32_t count) {
  laps_ = count;
  return *this;
}

TrackBuilder& TrackBuilder::ground_colors(Rgb a, Rgb b) {
  ground_colors_ = {a, b};
  return *this;
}

TrackBuilder& TrackBuilder::straight(float length) {
  position_ += direction() * length;
  add_waypoint(position_);
  return *this;
}

TrackBuilder& TrackBuilder::curve(float angle_degrees, float radius) {
  const float sweep = angle_degrees * degrees_to_radians;
  // At most 15 degrees per piece: 90 degrees gives 6 steps and 100 gives 7. The minimum of 2 keeps
  // small angles bent.
  const int steps = std::max(2, basis::saturating_cast<int>(std::ceil(std::abs(angle_degrees) / 15.0f)));
  // A zero angle counts as a left turn: it only matters for where the unused centre lies.
  const float side_angle = angle_degrees <= 0.0f ? heading_ - pi / 2.0f : heading_ + pi / 2.0f;
  // start_angle points from the centre back to the pen. From (0, 0) at heading 0, a right turn of
  // 90 degrees with radius 5 has its centre at (0, 5), sweeps from 270 to 360 degrees and ends at
  // (5, 5).
  const Vector centre = position_ + unit(side_angle) * radius;
  const float start_angle = side_angle + pi;
  for (int k = 1; k <= steps; ++k) {
    const float fraction = static_cast<float>(k) / static_cast<float>(steps);
    position_ = centre + unit(start_angle + fraction * sweep) * radius;
    add_waypoint(position_);
  }
  // apex_cones() works from this record, so it still finds the bend after the pen has moved on or
  // the width has changed.
  last_curve_ = CurveRecord{centre, radius, start_angle, sweep, width_};
  heading_ += sweep;
  return *this;
}

TrackBuilder& TrackBuilder::curve_left(float angle_degrees, float radius) { return curve(-angle_degrees, radius); }

TrackBuilder& TrackBuilder::curve_right(float angle_degrees, float radius) { return curve(angle_degrees, radius); }

TrackBuilder& TrackBuilder::close(std::initializer_list<CurveStep> curves) {
  return close(std::span<const CurveStep>(curves.begin(), curves.size()));
}

// Lays the curves with at most one straight among them, chosen so that the pen ends on the line
// through the start point along the start heading. Where it ends along that line is left to
// build(). Example: start (10, 40) at heading 0, pen at (10, 60) heading 180 degrees, two right
// turns of 90 degrees with radius 5. Alone they would end at (10, 50); a straight of 10 before the
// second brings the pen to (10, 40).
TrackBuilder& TrackBuilder::close(std::span<const CurveStep> curves) {
  const Vector start = waypoints_.empty() ? position_ : waypoints_.front();
  const auto [sin_s, cos_s] = numbrik::sin_cos(start_heading_);

  // Lay the curves alone from the origin to learn how far they carry the pen.
  TrackBuilder dry_run({0.0f, 0.0f}, heading_ * radians_to_degrees);
  std::vector<float> headings;
  headings.reserve(curves.size());
  float heading = heading_;
  for (const CurveStep& step : curves) {
    dry_run.curve(step.angle, step.radius);
    headings.push_back(heading);
    heading += step.angle * degrees_to_radians;
  }
  const Vector displacement = dry_run.position_;

  // The distance across the start line that one straight has to cancel.
  const float gap = planar2::dot(start - position_ - displacement, Vector{sin_s, -cos_s});

  std::optional<std::size_t> chosen;
  float chosen_length = 0.0f;
  for (std::size_t k = 0; k < headings.size(); ++k) {
    const auto [sin_h, cos_h] = numbrik::sin_cos(headings[k]);
    // How far one tile of road in this heading moves the pen across the start line. In the example
    // the gap is 10: heading 180 gives about 0 and is skipped, heading 270 gives 1 and so a length
    // of 10.
    const float across = cos_h * sin_s - sin_h * cos_s;
    if (!(std::abs(across) > 0.1f)) {
      continue;  // a straight in this heading barely moves across the line
    }
    const float length = gap / across;
    // A negative length would mean driving backwards. The shortest remaining straight wins, and
    // the earlier place on a tie. If none qualifies, the curves are laid without a straight.
    if (length >= 0.0f && (!chosen || length < chosen_length)) {
      chosen = k;
      chosen_length = length;
    }
  }

  for (std::size_t k = 0; k < curves.size(); ++k) {
    if (chosen == k) {
      straight(chosen_length);
    }
    curve(curves[k].angle, curves[k].radius);
  }
  return *this;
}

TrackBuilder& TrackBuilder::close_loop() {
  if (!waypoints_.empty() && planar2::length(position_ - waypoints_.front()) > 0.5f) {
    add_waypoint(waypoints_.front());
  }
  return *this;
}

TrackBuilder& TrackBuilder::apex_cones(std::uint32_t count) {
  if (!last_curve_ || count == 0) {
    return *this;
  }
  const CurveRecord& arc = *last_curve_;
  for (std::uint32_t k = 0; k < count; ++k) {
    const float fraction = static_cast<float>(k + 1) / static_cast<float>(count + 1);
    // Keeps the cones in the middle half of the bend: one cone sits at 0.5 of the sweep, three at
    // 0.375, 0.5 and 0.625.
    const float angle = arc.start_angle + (fraction * 0.5f + 0.25f) * arc.sweep;
    const Vector centre = (arc.centre + unit(angle) * (arc.radius - arc.width + 0.6f)) * tile;
    obstacles_.push_back({centre, centre, cone_radius, ObstacleKind::Cone});
  }
  return *this;
}

TrackBuilder& TrackBuilder::cone(float back, float side) {
  add_round_obstacle(back, side, cone_radius, ObstacleKind::Cone);
  return *this;
}

TrackBuilder& TrackBuilder::tires(float back, float side) {
  add_round_obstacle(back, side, tires_radius, ObstacleKind::Tires);
  return *this;
}

TrackBuilder& TrackBuilder::obstacle(float back, float side, float radius_px) {
  add_round_obstacle(back, side, radius_px, ObstacleKind::Pillar);
  return *this;
}

TrackBuilder& TrackBuilder::obstacle_at(Vector point, float radius_px) {
  const Vector centre = point * tile;
  obstacles_.push_back({centre, centre, radius_px, ObstacleKind::Pillar});
  return *this;
}

TrackBuilder& TrackBuilder::barrier(std::array<float, 2> back, std::array<float, 2> side) {
  obstacles_.push_back(
      {behind(back[0], side[0]) * tile, behind(back[1], side[1]) * tile, barrier_radius, ObstacleKind::Barrier});
  return *this;
}

// The walls start half a tile outside the road. With half width 4, centre 0 and half_gap 1.5 they
// span -4.5 to -1.5 and 1.5 to 4.5. A gap that reaches a road edge leaves out the wall on that
// side.
TrackBuilder& TrackBuilder::gate(float back, float centre, float half_gap) {
  const float w = width_;
  if (centre - half_gap > -w) {
    barrier({back, back}, {-(w + 0.5f), centre - half_gap});
  }
  if (centre + half_gap < w) {
    barrier({back, back}, {centre + half_gap, w + 0.5f});
  }
  return *this;
}

TrackBuilder& TrackBuilder::chicane(float back, float spacing, float fraction) {
  const float w = width_;
  // fraction is the share of the road width that each wall blocks. With half width 4 and fraction
  // 0.6 the first wall reaches 0.8 and the second, coming from the right, reaches -0.8; above 0.5
  // the two overlap sideways.
  const float reach = 2.0f * w * fraction - w;
  barrier({back, back}, {-(w + 0.5f), reach});
  barrier({back - spacing, back - spacing}, {-reach, w + 0.5f});
  return *this;
}

TrackBuilder& TrackBuilder::staggered_row(float back, float span, std::uint32_t count) {
  const float w = width_;
  for (std::uint32_t i = 0; i < count; ++i) {
    // A single stack goes in the middle of the span, which also avoids dividing 0 by 0.
    const float f = count == 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(count - 1);
    const float side = i % 2 == 0 ? -0.45f * w : 0.45f * w;
    add_round_obstacle(back - f * span, side, tires_radius, ObstacleKind::Tires);
  }
  return *this;
}

// The zone is one straight strip along the current heading, so it has to be added before the pen
// turns. It is a tile wider than the road on each side, and Track::build() clips it.
TrackBuilder& TrackBuilder::surface_section(GroundType ground, float back, float length) {
  const Vector dir = direction();
  zones_.push_back({position_ - dir * (back + length), position_ - dir * back, width_ + 1.0f, ground});
  return *this;
}

TrackBuilder& TrackBuilder::puddle(GroundType ground, float back, float side, float radius) {
  const Vector centre = behind(back, side);
  zones_.push_back({centre, centre, radius, ground});
  return *this;
}

TrackBuilder& TrackBuilder::boost(float back, float side, float radius_px, float strength) {
  boosts_.push_back({behind(back, side) * tile, radius_px, strength});
  return *this;
}

TrackBuilder& TrackBuilder::shortcut(Vector from, Vector to) {
  shortcuts_.push_back({from, to, width_});
  return *this;
}

// Callable only on an rvalue, because it shifts the stored lists in place and moves obstacles and
// boosts out of the builder.
Track TrackBuilder::build(TrackDetail detail) && {
  // Close the loop and find the start point.
  Vector start = waypoints_.empty() ? position_ : waypoints_.front();
  if (laps_ >= 2) {
    bool pen_on_first_segment = false;
    if (waypoints_.size() >= 2) {
      const Vector w0 = waypoints_[0];
      const Vector w1 = waypoints_[1];
      const float length = planar2::length(w1 - w0);
      if (length >= 0.001f) {
        const Vector u = (w1 - w0) / length;
        const Vector r = position_ - w0;
        // With a first segment from (10, 40) to (40, 40) and the pen at (20, 40), along is 10 and
        // the limit is 20. The first waypoint then goes, and the closing piece runs from (20, 40)
        // to (40, 40).
        const float along = planar2::dot(r, u);
        const float lateral = std::abs(r.x * u.y - r.y * u.x);
        // Back on the first segment, inside it and at least 10 tiles before its end: the pen's
        // spot replaces the first waypoint.
        pen_on_first_segment = along > 0.5f && along <= length - 10.0f && lateral < 1.0f;
      }
    }
    if (pen_on_first_segment) {
      waypoints_.erase(waypoints_.begin());
      widths_.erase(widths_.begin());
      start = position_;
    } else {
      close_loop();
      start = waypoints_.empty() ? position_ : waypoints_.front();
    }
    // The last waypoint is joined to the first below, so a repeated first point would add a piece
    // of almost no length. Its width goes too, to keep both lists level.
    if (waypoints_.size() > 2 && planar2::length(waypoints_.back() - waypoints_.front()) <= 0.5f) {
      waypoints_.pop_back();
      if (widths_.size() > waypoints_.size()) {
        widths_.pop_back();
      }
    }
  }

  // Move the course into a playing area with a margin on every side.
  float margin = 0.0f;
  for (const float w : widths_) {
    margin = larger(margin, w);
  }
  margin += 5.0f;

  constexpr float infinity = std::numeric_limits<float>::infinity();
  Vector min{infinity, infinity};
  Vector max{-infinity, -infinity};
  const auto include = [&](Vector p) {
    min = {p.x < min.x ? p.x : min.x, p.y < min.y ? p.y : min.y};
    max = {max.x < p.x ? p.x : max.x, max.y < p.y ? p.y : max.y};
  };
  for (const Vector& p : waypoints_) {
    include(p);
  }
  for (const Shortcut& s : shortcuts_) {
    include(s.from);
    include(s.to);
  }
  // Bounds that are still inverted mean no point was included; zeros keep the offset finite.
  if (min.x > max.x) {
    min = max = Vector{0.0f, 0.0f};
  }

  // Moves the lowest corner to (margin, margin). Obstacles and boosts are in pixels already and
  // take offset_px. A list left out of this shift would no longer line up with the road.
  const Vector offset{margin - min.x, margin - min.y};
  const Vector offset_px = offset * tile;
  for (Vector& p : waypoints_) {
    p += offset;
  }
  start += offset;
  for (Shortcut& s : shortcuts_) {
    s.from += offset;
    s.to += offset;
  }
  for (SurfaceZone& zone : zones_) {
    zone.a += offset;
    zone.b += offset;
  }
  for (Obstacle& o : obstacles_) {
    o.a += offset_px;
    o.b += offset_px;
  }
  for (Boost& b : boosts_) {
    b.position += offset_px;
  }

  TrackGeometry geometry;
  geometry.width_tiles = basis::saturating_cast<std::size_t>(std::ceil(2.0f * margin + (max.x - min.x)));
  geometry.height_tiles = basis::saturating_cast<std::size_t>(std::ceil(2.0f * margin + (max.y - min.y)));

  // Road pieces between waypoints; a closed course also joins the last to the first.
  const std::size_t count = waypoints_.size();
  const auto width_at = [&](std::size_t i) { return i < widths_.size() ? widths_[i] : width_; };
  // An open course has one piece fewer than waypoints. The test for zero keeps the unsigned
  // subtraction from wrapping round.
  const std::size_t pieces = laps_ >= 2 ? count : (count == 0 ? 0 : count - 1);
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t next = (i + 1) % count;
    geometry.road_shapes.push_back(
        TaperedCapsule{waypoints_[i] * tile, waypoints_[next] * tile, width_at(i) * tile, width_at(next) * tile});
  }
  for (const Shortcut& s : shortcuts_) {
    geometry.road_shapes.push_back(TaperedCapsule{s.from * tile, s.to * tile, s.width * tile, s.width * tile});
  }

  // Shortcuts and zones in px.
  for (const Shortcut& s : shortcuts_) {
    geometry.shortcuts.push_back({s.from * tile, s.to * tile, s.width * tile});
  }
  for (const SurfaceZone& zone : zones_) {
    geometry.zones.emplace_back(zone.ground, zone.shape());
  }

  // The start line and the start point.
  Vector respawn;
  Vector dir;
  Vector line_centre;
  float half_width = 0.0f;
  if (laps_ == 1) {
    respawn = start;
    const Vector last = count == 0 ? position_ : waypoints_.back();
    const Vector before_last = count >= 2 ? waypoints_[count - 2] : last;
    // Two coinciding last waypoints would divide 0 by 0; the floor keeps the line finite.
    dir = (last - before_last) / larger(planar2::length(last - before_last), 0.001f);
    line_centre = last - dir * 2.0f;
    half_width = count == 0 ? width_ : width_at(count - 1);
  } else {
    dir = unit(start_heading_);
    // Track::reverse() steps back these five tiles, as 160 px, to find the course's origin again,
    // so both values must change together.
    respawn = start + dir * 5.0f;  // three tiles before the line
    line_centre = start + dir * 8.0f;
    half_width = widths_.empty() ? width_ : widths_.front();
  }
  const Vector across{-dir.y, dir.x};
  const FinishLine finish_line{(line_centre + across * half_width) * tile, (line_centre - across * half_width) * tile,
                               dir};

  // Assemble.
  std::vector<Vector> centerline;
  centerline.reserve(count);
  for (const Vector& p : waypoints_) {
    centerline.push_back(p * tile);
  }
  return Track::build(geometry, std::move(obstacles_), std::move(boosts_), finish_line, respawn * tile, laps_,
                      ground_colors_, std::move(centerline), detail);
}

}  // namespace rallox_logic
