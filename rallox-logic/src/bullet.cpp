/*
 * Handles shooting between cars: Weapons::fire creates a bullet through Bullet::fired_by and keeps
 * one cooldown per car index, while the free functions answer questions of distance, obstruction
 * and aim.
 */
#include "rallox_logic/bullet.hpp"

#include "numbrik/clamp.hpp"

namespace rallox_logic {

using planar2::Vector;

Bullet Bullet::fired_by(const Car& car, std::size_t index) {
  const Vector forward = car.forward();
  // The bullet inherits 30% of the car's velocity, so a car doing 400 straight ahead adds 120 to
  // its speed.
  return Bullet{car.position + forward * car_stats(car.variant).muzzle, forward * bullet_speed + car.velocity * 0.3f,
                index, bullet_life};
}

float segment_distance(Vector point, Vector a, Vector b) {
  const Vector d = b - a;
  const float length_squared = planar2::dot(d, d);
  float t = 0.0f;
  // A segment of zero length keeps t at 0, which avoids dividing by zero and measures the distance
  // to a.
  if (length_squared > 0.0f) {
    t = planar2::dot(point - a, d) / length_squared;
    t = numbrik::clamp(t, 0.0f, 1.0f);
  }
  return planar2::length(point - (a + d * t));
}

bool blocked(const Track& track, Vector point) {
  if (track.road.sample(point) > 0.0f) {
    return true;
  }
  for (const Obstacle& obstacle : track.obstacles) {
    if (obstacle.surface_distance(point) < 3.0f) {
      return true;
    }
  }
  return false;
}

bool in_line_of_fire(const Car& car, const Car& other) {
  if (other.wrecked) {
    return false;
  }
  const Vector offset = other.position - car.position;
  const float d = planar2::length(offset);
  // Testing d > 0 first protects the division. The quotient is the cosine of the angle off the
  // nose, so 0.7 allows about 45 degrees to either side.
  return d > 0.0f && d < 80.0f && planar2::dot(car.forward(), offset) / d > 0.7f;
}

bool Weapons::fire(std::size_t index, const Car& car) {
  if (car.wrecked) {
    return false;
  }
  if (index < cooldowns.size()) {
    if (cooldowns[index] > 0.0f) {
      return false;
    }
  } else {
    // Slots are created on a car's first shot; any lower indices added along with it start at
    // zero, ready to fire.
    cooldowns.resize(index + 1, 0.0f);
  }
  cooldowns[index] = fire_interval;
  bullets.push_back(Bullet::fired_by(car, index));
  return true;
}

float Weapons::cooldown_fraction(std::size_t index) const {
  if (index >= cooldowns.size()) {
    return 0.0f;
  }
  const float fraction = cooldowns[index] / fire_interval;
  return numbrik::clamp(fraction, 0.0f, 1.0f);
}

}  // namespace rallox_logic
