#include "rallox_logic/track.hpp"

#include <algorithm>
#include <cmath>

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

float clamped_unit(float t) {
  if (t < 0.0f) {
    return 0.0f;
  }
  return 1.0f < t ? 1.0f : t;
}

// The unit vector to the right of a driving direction (y points down the screen).
Vector right_of(Vector direction) { return {-direction.y, direction.x}; }

}  // namespace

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
  const float t = clamped_unit(planar2::dot(point - a, d) / length_squared);
  return a + d * t;
}

float Obstacle::surface_distance(Vector point) const {
  return planar2::length(point - closest_point(point)) - radius;
}

float point_to_segment_distance(Vector point, Vector a, Vector b) {
  const Vector d = b - a;
  const float length_squared = planar2::dot(d, d);
  float t = 0.0f;
  if (length_squared != 0.0f) {
    t = clamped_unit(planar2::dot(point - a, d) / length_squared);
  }
  return planar2::length(point - (a + d * t));
}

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
  if (laps > 1 || centerline.size() < 2) {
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

  if (laps <= 1) {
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
