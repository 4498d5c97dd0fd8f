#include "lava_way.hpp"

#include <algorithm>

#include "numbrik/float_functions.hpp"

#include "rallox_logic/ai.hpp"

namespace rallox_logic {

using planar2::Vector;

namespace {

// The surface field of the lava under a point, when the ground there is lava.
const Field* lava_under(const Track& track, Vector point) {
  for (const auto& [ground, field] : track.surfaces) {
    if (ground == GroundType::Lava && field.sample(point) < 0.0f) {
      return track.ground_at(point) == GroundType::Lava ? &field : nullptr;
    }
  }
  return nullptr;
}

// Whether any lava lies within `reach` of a point. A surface field holds a distance that never
// exceeds the true distance to its ground, so a larger value rules the lava out.
bool lava_within(const Track& track, Vector point, float reach) {
  return std::ranges::any_of(track.surfaces, [&](const auto& surface) {
    return surface.first == GroundType::Lava && surface.second.sample(point) < reach;
  });
}

// Lava wrecks a car within half a second. A driver whose way to its aim point runs onto lava
// within `lava_lookahead` px takes another line; a driver on lava heads for the patch's nearest
// edge.
constexpr float lava_lookahead = 200.0f;
constexpr float lava_sample_step = 16.0f;
constexpr float lava_turn_step = 0.13f;
constexpr int lava_turn_steps = 12;
constexpr float lava_line_step = 16.0f;
constexpr int lava_line_steps = 10;

bool runs_onto_lava(const Track& track, Vector from, Vector direction) {
  for (float along = lava_sample_step; along < lava_lookahead; along += lava_sample_step) {
    if (lava_under(track, from + direction * along) != nullptr) {
      return true;
    }
  }
  return false;
}

// How far a car on lava heading along `direction` drives before it is off the lava and still on
// the road; the look-ahead when the road's edge or the look-ahead comes first.
float lava_run(const Track& track, Vector from, Vector direction) {
  for (float along = lava_sample_step; along < lava_lookahead; along += lava_sample_step) {
    const Vector point = from + direction * along;
    if (!(track.edge_distance(point) < -car_radius)) {
      break;
    }
    if (lava_under(track, point) == nullptr) {
      return along;
    }
  }
  return lava_lookahead;
}

struct RoutePoint {
  Vector point;
  Vector normal;  // to the right of the route
};

// The point `ahead` px along the route from the car's nearest point on the centerline, on segment
// `i`; at most the last point on an open course.
RoutePoint along_route(const Track& track, Vector position, std::size_t i, float ahead) {
  const auto& line = track.centerline;
  const std::size_t len = line.size();
  const std::size_t segments = is_circuit(track) ? len : len - 1;
  float remaining = ahead;
  bool first = true;
  RoutePoint result{line[i], {}};
  for (std::size_t n = 0; n < segments; ++n, i = (i + 1) % len) {
    const Vector a = line[i];
    const Vector s = line[(i + 1) % len] - a;
    const float length = planar2::length(s);
    if (!(length > 0.001f)) {
      continue;
    }
    const Vector unit = s / length;
    if (first) {
      remaining += std::clamp(planar2::dot(position - a, unit), 0.0f, length);
      first = false;
    }
    result = {a + unit * std::min(remaining, length), {-unit.y, unit.x}};
    if (remaining <= length || (!is_circuit(track) && i + 2 >= len)) {
      break;
    }
    remaining -= length;
  }
  return result;
}

// Whether the straight way from `from` to `to` stays on the road and off lava.
bool way_clear(const Track& track, Vector from, Vector to) {
  const Vector d = to - from;
  const float length = planar2::length(d);
  for (float along = lava_sample_step; along < length; along += lava_sample_step) {
    const Vector point = from + d * (along / length);
    if (!(track.edge_distance(point) < -car_radius) || lava_under(track, point) != nullptr) {
      return false;
    }
  }
  return true;
}

// The unit vector at `angle` turned by candidate `i`: 0, then one step right, one step left,
// two steps right and so on.
Vector candidate_direction(float angle, int i) {
  const float steps = static_cast<float>((i + 1) / 2);
  const float turn = i % 2 == 1 ? 1.0f : -1.0f;
  const auto [sine, cosine] = numbrik::sin_cos(angle + turn * lava_turn_step * steps);
  return {cosine, sine};
}

}  // namespace

Vector clear_of_lava(const Track& track, Vector position, Vector forward, Vector aim, float lane,
                     std::optional<std::size_t> nearest) {
  const Vector to_aim = aim - position;
  const float distance = planar2::length(to_aim);
  if (!(distance > 0.001f) || !lava_within(track, position, lava_lookahead)) {
    return aim;
  }
  const float angle = numbrik::atan2(to_aim.y, to_aim.x);
  constexpr int candidates = 2 * lava_turn_steps + 1;
  if (lava_under(track, position) != nullptr) {
    float shortest = lava_lookahead;
    Vector way = aim;
    for (int i = 0; i < candidates; ++i) {
      const Vector direction = candidate_direction(angle, i);
      const float run = lava_run(track, position, direction);
      if (run < shortest) {
        shortest = run;
        way = position + direction * distance;
      }
    }
    return way;
  }
  if (!runs_onto_lava(track, position, to_aim / distance) && !runs_onto_lava(track, position, forward)) {
    return aim;
  }
  const std::size_t segment = nearest ? *nearest : nearest_segment(track, position);
  const RoutePoint ahead = along_route(track, position, segment, lava_lookahead);
  for (int i = 0; i < 2 * lava_line_steps + 1; ++i) {
    const float steps = static_cast<float>((i + 1) / 2);
    const float offset = lane + (i % 2 == 1 ? 1.0f : -1.0f) * lava_line_step * steps;
    const Vector target = ahead.point + ahead.normal * offset;
    if (track.edge_distance(target) < -2.0f * car_radius && way_clear(track, position, target)) {
      return target;
    }
  }
  return aim;
}

}  // namespace rallox_logic
