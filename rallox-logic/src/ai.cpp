#include "rallox_logic/ai.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include <numbrik/clamp.hpp>
#include <numbrik/float_functions.hpp>

namespace rallox_logic {

using planar2::Vector;

namespace {

constexpr std::array<DriverStats, 3> driver_table{{
    {1.0f, 0.7f},
    {0.8f, 0.85f},
    {0.6f, 1.0f},
}};

constexpr float pi = std::numbers::pi_v<float>;

float length_squared(Vector v) { return planar2::dot(v, v); }

// The turn from heading `theta` to the direction of `v`, in [-pi, pi).
float heading_error(Vector v, float theta) {
  float wrapped = std::fmod(numbrik::atan2(v.y, v.x) - theta + pi, 2.0f * pi);
  if (wrapped < 0.0f) {
    wrapped += 2.0f * pi;
  }
  return wrapped - pi;
}

std::size_t segment_count(const Track& track) {
  const std::size_t len = track.centerline.size();
  if (len == 0) {
    return 0;
  }
  return is_circuit(track) ? len : len - 1;
}

// A car held in place for more than 1.2 s backs out for 0.9 s.
void watch_for_stuck(AiDriver& driver, bool held, float dt) {
  if (!held) {
    driver.stuck_timer = 0.0f;
    return;
  }
  driver.stuck_timer += dt;
  if (driver.stuck_timer > 1.2f) {
    driver.stuck_timer = 0.0f;
    driver.reverse_timer = 0.9f;
  }
}

void back_out(AiDriver& driver, Car& car, float dt) {
  driver.reverse_timer -= dt;
  car.throttle = -0.6f;
  car.steer = 0.0f;
  car.strafe = 0.0f;
}

}  // namespace

const DriverStats& driver_stats(std::uint8_t difficulty) {
  if (difficulty >= driver_table.size()) {
    std::fprintf(stderr, "difficulty %u out of range\n", static_cast<unsigned>(difficulty));
    std::abort();
  }
  return driver_table[difficulty];
}

std::size_t nearest_segment(const Track& track, Vector position) {
  const auto& line = track.centerline;
  const std::size_t segments = segment_count(track);
  std::size_t best = 0;
  float best_distance = 0.0f;
  for (std::size_t i = 0; i < segments; ++i) {
    const float d =
        point_to_segment_distance(position, line[i], line[(i + 1) % line.size()]);
    if (i == 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

float progress(const Track& track, Vector position, std::uint32_t laps) {
  const auto& line = track.centerline;
  const std::size_t len = line.size();
  if (len <= 1) {
    return static_cast<float>(laps);
  }
  const std::size_t i = nearest_segment(track, position);
  const Vector s = line[(i + 1) % len] - line[i];
  const float s2 = length_squared(s);
  float f = planar2::dot(position - line[i], s) / s2;
  if (f < 0.0f) {
    f = 0.0f;
  }
  if (s2 > 0.001f) {
    f = f < 1.0f ? f : 1.0f;
  } else {
    f = 0.0f;
  }
  return static_cast<float>(laps) * static_cast<float>(len) + static_cast<float>(i) + f;
}

float race_distance(const Track& track, const RacePlayer& player) {
  const bool started = player.started || !is_circuit(track);
  const std::size_t len = track.centerline.size();
  if (len <= 1) {
    return static_cast<float>(player.laps) - (started ? 0.0f : 1.0f);
  }
  const float lap = static_cast<float>(len);
  const FinishLine& finish = track.finish_line;
  const Vector centre = (finish.a + finish.b) * 0.5f;
  float into_lap = progress(track, player.car.position, 0) - progress(track, centre, 0);
  if (into_lap < 0.0f) {
    into_lap += lap;
  }
  // Within a segment of the line, the nearest-segment projection and the crossing test may
  // disagree by a few px; the side of the line decides there, so that no car jumps a lap.
  const float side = planar2::dot(player.car.position - centre, finish.direction);
  if (into_lap > lap - 1.0f && side > 0.0f) {
    into_lap = 0.0f;
  } else if (into_lap < 1.0f && side < 0.0f) {
    into_lap = lap;
  }
  if (!started) {
    return into_lap - lap;
  }
  return static_cast<float>(player.laps) * lap + into_lap;
}

float rubber_band_factor(float own, float leading) {
  return numbrik::clamp(1.0f + 0.012f * (leading - own), 0.85f, 1.15f);
}

AiDriver::AiDriver(std::size_t player, std::uint8_t difficulty, float lane, const Track& track,
                   Vector position)
    : player(player), lane(lane), difficulty(difficulty) {
  const std::size_t len = track.centerline.size();
  waypoint = len == 0 ? 0 : (nearest_segment(track, position) + 1) % len;
}

void AiDriver::drive(RacePlayer& driven, const Track& track, float band, float dt) {
  Car& car = driven.car;
  const auto& line = track.centerline;
  if (car.wrecked || line.empty()) {
    return;
  }
  if (reverse_timer > 0.0f) {
    back_out(*this, car, dt);
    return;
  }

  const std::size_t len = line.size();
  const bool circuit = is_circuit(track);
  const auto point = [&](std::size_t k) {
    return circuit ? line[k % len] : line[k < len - 1 ? k : len - 1];
  };
  const Vector position = car.position;

  if (planar2::length(position - point(waypoint)) > 600.0f) {
    waypoint = (nearest_segment(track, position) + 1) % len;
  }

  for (std::size_t n = 0; n < len; ++n) {
    const Vector w = point(waypoint);
    const Vector s = point(waypoint + 1) - w;
    const bool passed = planar2::length(position - w) < 70.0f ||
                        (length_squared(s) > 0.001f && planar2::dot(position - w, s) > 0.0f);
    if (!passed) {
      break;
    }
    if (!circuit) {
      if (waypoint + 1 >= len) {
        break;
      }
      waypoint += 1;
    } else {
      waypoint = (waypoint + 1) % len;
    }
  }

  const Vector t0 = point(waypoint);
  const Vector t1 = point(waypoint + 1);
  const Vector s = t1 - t0;
  Vector aim = t0;
  if (length_squared(s) > 0.001f) {
    aim = t0 + Vector{-s.y, s.x} / planar2::length(s) * lane;
  }

  const float theta = car.angle();
  const float error = heading_error(aim - position, theta);
  float steer = numbrik::clamp(2.5f * error, -1.0f, 1.0f);

  float bend = 0.0f;
  if (length_squared(t1 - aim) > 0.001f) {
    bend = 0.3f * std::abs(heading_error(t1 - aim, theta));
  }

  const Vector forward = car.forward();
  const Vector right{-forward.y, forward.x};
  for (const Obstacle& obstacle : track.obstacles) {
    const Vector k = obstacle.closest_point(position) - position;
    const float ahead = planar2::dot(k, forward);
    const float side = planar2::dot(k, right);
    if (ahead <= 0.0f || ahead > 130.0f || std::abs(side) >= obstacle.radius + 14.0f) {
      continue;
    }
    const float urgency = 1.0f - ahead / 130.0f;
    float turn = 0.0f;
    if (obstacle.a == obstacle.b) {
      // Steer left of an obstacle on the right or dead ahead.
      turn = side >= 0.0f ? -1.0f : 1.0f;
    } else {
      // Pass a bar round its end that lies deeper inside the road.
      const bool a_deeper = track.road.sample(obstacle.a) <= track.road.sample(obstacle.b);
      const Vector end = a_deeper ? obstacle.a : obstacle.b;
      const Vector other = a_deeper ? obstacle.b : obstacle.a;
      const Vector out = end - other;
      const Vector past = end + out / planar2::length(out) * (obstacle.radius + 14.0f);
      turn = planar2::dot(past - position, right) >= 0.0f ? 1.0f : -1.0f;
    }
    steer = numbrik::clamp(steer + urgency * turn * 1.5f, -1.0f, 1.0f);
  }
  car.steer = steer;

  const DriverStats& stats = driver_stats(difficulty);
  if (driven.ground == GroundType::Lava) {
    car.throttle = 1.0f;  // drive straight out
  } else {
    const float slow = 1.0f - (0.8f * std::abs(error) + bend) * stats.caution;
    const float throttle = band * stats.pace * (slow > 0.35f ? slow : 0.35f);
    car.throttle = throttle < 1.0f ? throttle : 1.0f;
  }
  car.strafe = 0.0f;

  watch_for_stuck(*this, car.speed() < 15.0f && car.throttle > 0.3f, dt);
}

void AiDriver::drive_derby(RacePlayer& driven, std::span<const Vector> targets, Vector centre,
                           float radius, float dt) {
  Car& car = driven.car;
  if (car.wrecked) {
    return;
  }
  if (reverse_timer > 0.0f) {
    back_out(*this, car, dt);
    return;
  }
  const Vector position = car.position;
  Vector target = centre;
  float best = 0.0f;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const float d = length_squared(targets[i] - position);
    if (i == 0 || d < best) {
      best = d;
      target = targets[i];
    }
  }
  // Near the rim, head back to the middle first.
  if (planar2::length(position - centre) > 0.8f * radius) {
    target = centre;
  }
  const float error = heading_error(target - position, car.angle());
  car.steer = numbrik::clamp(2.5f * error, -1.0f, 1.0f);
  car.throttle = driver_stats(difficulty).pace;
  car.strafe = 0.0f;

  watch_for_stuck(*this, car.speed() < 15.0f, dt);
}

}  // namespace rallox_logic
