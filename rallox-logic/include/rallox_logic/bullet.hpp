#pragma once

// Weapons: every car may fire straight ahead; shots fly for a limited time, stop at obstacles and
// at the edge of the road area, and push and hurt the first car they touch. `Weapons` exists in a
// race only when weapons are on; the race step owns it.

#include <cstddef>
#include <functional>
#include <iterator>
#include <ranges>
#include <utility>
#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/car.hpp"
#include "rallox_logic/track.hpp"

namespace rallox_logic {

inline constexpr float fire_interval = 0.15f;
inline constexpr float bullet_speed = 500.0f;
inline constexpr float bullet_life = 2.0f;
inline constexpr float bullet_hit_radius = 10.0f;
inline constexpr float bullet_push = 25.0f;

struct Bullet {
  planar2::Vector position;
  planar2::Vector velocity;
  std::size_t owner = 0;
  float life = bullet_life;  // seconds left

  // The shot that player `index` fires from `car`: from the muzzle, at 500 px/s plus 30 % of the
  // car's own velocity.
  static Bullet fired_by(const Car& car, std::size_t index);
};

struct BulletHit {
  std::size_t target = 0;
  std::size_t shooter = 0;
  planar2::Vector position;  // the hit car's position
  bool destroyed = false;    // the hit brought the target's damage to 1
};

// Distance from the point to the segment a-b.
float segment_distance(planar2::Vector point, planar2::Vector a, planar2::Vector b);

// Whether a shot at this point is stopped: off the road area, or within 3 px of an obstacle.
bool blocked(const Track& track, planar2::Vector point);

// Whether a car would fire at this other car: a live target closer than 80 px within about 45.6
// degrees of straight ahead.
bool in_line_of_fire(const Car& car, const Car& other);

// The computer drivers' trigger: false for a wrecked car, else whether any other live player (the
// shooter itself skipped by its index) is in its line of fire. `car_of` maps an element of
// `players` to its Car.
template <std::ranges::random_access_range Players, class CarOf = std::identity>
bool ai_wants_to_fire(const Car& car, std::size_t own_index, const Players& players, CarOf car_of = {}) {
  if (car.wrecked) {
    return false;
  }
  std::size_t index = 0;
  for (const auto& player : players) {
    if (index++ == own_index) {
      continue;
    }
    if (in_line_of_fire(car, std::invoke(car_of, player))) {
      return true;
    }
  }
  return false;
}

struct Weapons {
  // In firing order.
  std::vector<Bullet> bullets;
  // Seconds until each player may fire again; grows on demand, an index beyond it is ready.
  std::vector<float> cooldowns;

  // Fires for player `index` unless its car is wrecked or its cooldown runs.
  bool fire(std::size_t index, const Car& car);

  // Advances cooldowns and bullets by dt and reports each hit to `on_hit` in the order the hits
  // happen. Hit cars are pushed and damaged here but not wrecked: that is the race step's job.
  // `cars` holds every car of the race in player order (through `car_of`). Nothing is allocated.
  template <std::ranges::random_access_range Cars, class OnHit, class CarOf = std::identity>
  void advance(float dt, const Track& track, Cars& cars, float damage_per_hit, OnHit&& on_hit, CarOf car_of = {});

  // `advance`, collecting the hits into a list.
  template <std::ranges::random_access_range Cars, class CarOf = std::identity>
  std::vector<BulletHit> tick(float dt, const Track& track, Cars& cars, float damage_per_hit, CarOf car_of = {}) {
    std::vector<BulletHit> hits;
    advance(
        dt, track, cars, damage_per_hit, [&hits](const BulletHit& hit) { hits.push_back(hit); }, car_of);
    return hits;
  }

  // The cooldown as a share of the fire interval, 0 to 1; 0 for a player who never fired.
  float cooldown_fraction(std::size_t index) const;
};

template <std::ranges::random_access_range Cars, class OnHit, class CarOf>
void Weapons::advance(float dt, const Track& track, Cars& cars, float damage_per_hit, OnHit&& on_hit, CarOf car_of) {
  for (float& cooldown : cooldowns) {
    cooldown = cooldown - dt > 0.0f ? cooldown - dt : 0.0f;
  }

  const auto car_count = static_cast<std::size_t>(std::ranges::size(cars));
  std::size_t kept = 0;
  for (std::size_t b = 0; b < bullets.size(); ++b) {
    Bullet bullet = bullets[b];
    const planar2::Vector old = bullet.position;
    bullet.position += bullet.velocity * dt;
    bullet.life -= dt;

    bool hit = false;
    for (std::size_t i = 0; i < car_count && !hit; ++i) {
      if (i == bullet.owner) {
        continue;
      }
      Car& car = std::invoke(car_of, std::ranges::begin(cars)[static_cast<std::ptrdiff_t>(i)]);
      if (car.wrecked || !(segment_distance(car.position, old, bullet.position) < bullet_hit_radius)) {
        continue;
      }
      const float speed = planar2::length(bullet.velocity);
      if (speed > 0.0f) {
        car.velocity += bullet.velocity / speed * bullet_push;
      }
      const float damage = car.damage + damage_per_hit;
      car.damage = damage < 1.0f ? damage : 1.0f;
      on_hit(BulletHit{i, bullet.owner, car.position, car.damage >= 1.0f});
      hit = true;
    }
    if (!hit && bullet.life > 0.0f && !blocked(track, bullet.position)) {
      bullets[kept++] = bullet;
    }
  }
  bullets.resize(kept);
}

}  // namespace rallox_logic
