#include "rallox_logic/track.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "numbrik/clamp.hpp"

namespace rallox_logic {

using planar2::Vector;

namespace {

using NameRow = std::array<std::string_view, language_count>;

// Columns in Language order: de, en, fr, es, zh, ja.
constexpr std::array<NameRow, track_variant_count> variant_names{{
    {"Normal", "Normal", "Normal", "Normal", "普通", "ノーマル"},
    {"Wasser", "Water", "Eau", "Agua", "水域", "ウォーター"},
    {"Eis", "Ice", "Glace", "Hielo", "冰面", "アイス"},
    {"Schlamm", "Mud", "Boue", "Barro", "泥地", "マッド"},
    {"Turbo", "Turbo", "Turbo", "Turbo", "涡轮", "ターボ"},
    {"Tempo", "Speed", "Vitesse", "Velocidad", "极速", "スピード"},
    {"Lava", "Lava", "Lave", "Lava", "熔岩", "溶岩"},
    {"Gabelung", "Fork", "Bifurcation", "Bifurcación", "分叉", "分岐"},
    {"Zickzack", "Zigzag", "Zigzag", "Zigzag", "之字形", "ジグザグ"},
    {"Rennstrecke", "Drag Strip", "Ligne Droite", "Pista Recta", "直线赛", "直線"},
    {"Marathon", "Marathon", "Marathon", "Maratón", "马拉松", "マラソン"},
    {"Finale", "Finale", "Finale", "Final", "终章", "フィナーレ"},
}};

// The unit vector to the right of a driving direction (y points down the screen).
Vector right_of(Vector direction) { return {-direction.y, direction.x}; }

// Scenery is scattered by an integer hash of the tile, so the same course always gets the same
// decorations. All arithmetic wraps around in 32 bits.
void scatter_decorations(Track& track) {
  for (std::size_t row = 0; row < track.height_tiles; ++row) {
    for (std::size_t column = 0; column < track.width_tiles; ++column) {
      const auto x = static_cast<std::uint32_t>(column);
      const auto y = static_cast<std::uint32_t>(row);
      std::uint32_t k = (x * 0x9E3779B9u) ^ (y * 0x85EBCA6Bu);
      k ^= k >> 16;
      k *= 0x045D9F3Bu;
      k ^= k >> 13;
      if (k % 4 != 0) {
        continue;
      }
      const Vector position{(static_cast<float>(x) + 0.5f) * 32.0f - 10.0f + static_cast<float>((k >> 8) % 21),
                            (static_cast<float>(y) + 0.5f) * 32.0f - 10.0f + static_cast<float>((k >> 13) % 21)};
      // Between 1.5 and 5.5 tiles beside the road: never on it, never off the grid.
      const float d = track.road.sample(position);
      if (!(d >= 48.0f && d <= 176.0f)) {
        continue;
      }
      const std::uint32_t kind_roll = k % 10;
      const std::uint8_t kind = kind_roll < 5 ? 0 : (kind_roll < 7 ? 1 : 2);
      track.decorations.push_back({position, static_cast<float>((k >> 8) % 7 + 9), kind});
    }
  }
}

}  // namespace

Track Track::build(const TrackGeometry& geometry, std::vector<Obstacle> obstacles, std::vector<Boost> boosts,
                   FinishLine finish_line, Vector respawn, std::uint32_t laps, std::array<Rgb, 2> ground_colors,
                   std::vector<Vector> centerline, TrackDetail detail) {
  constexpr float cell = 16.0f;
  constexpr float far = 256.0f;
  const std::size_t columns = 2 * geometry.width_tiles;
  const std::size_t rows = 2 * geometry.height_tiles;

  Track track;
  track.width_tiles = geometry.width_tiles;
  track.height_tiles = geometry.height_tiles;
  track.road = Field(columns + 1, rows + 1, cell, far);
  for (const Shape& shape : geometry.road_shapes) {
    stamp(track.road, shape);
  }

  // One field per ground type, in the order of each type's first zone. Each field holds `far`
  // outside the grid points its zones reached, and no road value exceeds `far`, so clipping it to
  // the road changes nothing there; it is clipped zone by zone (clipping twice changes nothing).
  std::vector<std::vector<std::array<std::size_t, 4>>> stamped;
  for (const auto& [ground, shape] : geometry.zones) {
    auto entry = std::find_if(track.surfaces.begin(), track.surfaces.end(),
                              [ground](const auto& surface) { return surface.first == ground; });
    if (entry == track.surfaces.end()) {
      track.surfaces.emplace_back(ground, Field(columns + 1, rows + 1, cell, far));
      stamped.emplace_back();
      entry = std::prev(track.surfaces.end());
    }
    stamp(entry->second, shape);
    if (const auto range = entry->second.stamp_range(shape.stamp_bounds())) {
      stamped[static_cast<std::size_t>(entry - track.surfaces.begin())].push_back(*range);
    }
  }
  for (std::size_t i = 0; i < track.surfaces.size(); ++i) {
    for (const auto& range : stamped[i]) {
      track.surfaces[i].second.intersect(track.road, range);
    }
  }

  if (detail == TrackDetail::Drawn) {
    track.meshes = build_mesh(track.road, track.surfaces, columns, rows);
    scatter_decorations(track);
  }

  track.obstacles = std::move(obstacles);
  track.boosts = std::move(boosts);
  track.centerline = std::move(centerline);
  track.shortcuts = geometry.shortcuts;
  track.finish_line = finish_line;
  track.respawn = respawn;
  track.laps = laps;
  track.closed = laps >= 2;
  track.ground_colors = ground_colors;
  return track;
}

std::string_view name(TrackVariant variant, Language language) {
  const auto row = static_cast<std::size_t>(variant);
  const auto column = static_cast<std::size_t>(language);
  if (row >= variant_names.size() || column >= language_count) {
    return {};
  }
  return variant_names[row][column];
}

Vector Obstacle::closest_point(Vector point) const {
  const Vector d = b - a;
  const float length_squared = planar2::dot(d, d);
  if (length_squared < 0.0001f) {
    return a;
  }
  const float t = numbrik::clamp(planar2::dot(point - a, d) / length_squared, 0.0f, 1.0f);
  return a + d * t;
}

float Obstacle::surface_distance(Vector point) const { return planar2::length(point - closest_point(point)) - radius; }

GroundType Track::ground_at(Vector point) const {
  // Off the grid the road samples as 256; a NaN reads as not on the road.
  if (!(road.sample(point) < 0.0f)) {
    return GroundType::OffRoad;
  }
  for (const auto& [ground, field] : surfaces) {
    if (field.sample(point) < 0.0f) {
      return ground;
    }
  }
  return GroundType::Road;
}

float Track::edge_distance(Vector point) const { return road.sample(point); }

Vector Track::edge_normal(Vector point) const { return road.gradient(point); }

float Track::start_angle() const {
  if (closed || centerline.size() < 2) {
    return std::atan2(finish_line.direction.y, finish_line.direction.x);
  }
  const Vector c0 = centerline[0];
  const Vector c1 = centerline[1];
  return std::atan2(c1.y - c0.y, c1.x - c0.x);
}

void Track::reverse() {
  if (centerline.size() < 2) {
    return;
  }
  const float half = planar2::length(finish_line.b - finish_line.a) / 2.0f;

  if (!closed) {
    std::reverse(centerline.begin(), centerline.end());
    const Vector start = centerline.front();
    const Vector end = centerline.back();
    const Vector before_end = centerline[centerline.size() - 2];
    const Vector step = end - before_end;
    const float step_length = planar2::length(step);
    const Vector dir = step / (step_length < 0.001f ? 0.001f : step_length);
    // The new finish lies two tiles before the old start.
    const Vector centre = end - dir * 64.0f;
    finish_line.a = centre + right_of(dir) * half;
    finish_line.b = centre - right_of(dir) * half;
    finish_line.direction = dir;
    respawn = start;
    return;
  }

  const Vector d = finish_line.direction;
  // Five tiles behind the start point: where the builder started laying the course.
  const Vector e = respawn - d * 160.0f;
  const float g0 = planar2::dot(centerline[0] - e, d);
  const float g1 = planar2::dot(centerline[1] - e, d);
  const float g = g0 > 32.0f ? g0 : g1;
  float line_distance = 0.0f;
  float start_distance = 0.0f;
  if (g >= 288.0f) {
    line_distance = g - 192.0f;
    start_distance = g - 96.0f;
  } else {
    // A short first segment: both distances shrink with it.
    line_distance = 0.35f * g;
    start_distance = 0.7f * g;
  }
  const Vector centre = e + d * line_distance;
  finish_line.a = centre + right_of(d) * half;
  finish_line.b = centre - right_of(d) * half;
  finish_line.direction = Vector{-d.x, -d.y};
  respawn = e + d * start_distance;
  std::reverse(centerline.begin(), centerline.end());
}

}  // namespace rallox_logic
