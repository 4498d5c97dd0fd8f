#pragma once

// The car model: one car's physical state, the six car types with their parameters, the per-step
// motion on a given ground, the boost and dash impulses and the two contact responses. A car knows
// nothing of courses, laps or other cars; the race step decides when each operation runs.
//
// Units: px, px/s, radians, rad/s and seconds, all 32-bit floats. The y axis points down the
// screen: heading t drives along (cos t, sin t) and the right-hand side is (-sin t, cos t).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "planar2/rotor.hpp"
#include "planar2/vector.hpp"

#include "rallox_logic/ground_type.hpp"

namespace rallox_logic {

// Indexes every per-car table and travels in profile records, ghost files and wire messages.
enum class CarVariant : std::uint8_t {
  Racer = 0,
  Buggy = 1,
  Drifter = 2,
  Tank = 3,
  Glass = 4,
  Truck = 5,
};

inline constexpr std::size_t car_variant_count = 6;

struct CarStats {
  float mass;
  float grip;
  float accel;
  float strafe_accel;  // px/s^2
  float steer_rate;    // halvings per second
  float max_turn;      // rad/s
  float top_speed;     // px/s
  float muzzle;        // px ahead of the centre where shots start
};

// How hard a knock must be to hurt a car type, and how much it hurts: a velocity change dv above
// the threshold adds (dv - threshold)^2 / toughness to the damage.
struct ImpactStats {
  float threshold;  // px/s
  float toughness;
};

struct GroundStats {
  float accel;
  float grip;
  float speed;
  float damage_per_second;
};

// The tables abort on a value outside the enumeration: that is a broken invariant of the caller.
const CarStats& car_stats(CarVariant variant);
const ImpactStats& impact_stats(CarVariant variant);
const GroundStats& ground_stats(GroundType ground);

// Contact radius of every car.
inline constexpr float car_radius = 7.0f;

struct Car {
  // Set when a drift ends with a boost, holding the boost in px/s; the race step reads and clears it.
  std::optional<float> drift_boost;
  planar2::Vector position;
  // The heading angle is always derived from the rotor.
  planar2::Rotor orientation;
  planar2::Vector velocity;
  // Smoothed towards the steering target.
  float turn_rate = 0.0f;
  // Driver inputs, -1 to 1; nothing here clamps them.
  float throttle = 0.0f;
  float steer = 0.0f;  // positive turns towards the right
  float strafe = 0.0f;
  float boost_timer = 0.0f;
  float dash_cooldown = 0.0f;
  // The part of `velocity` that came from dashes and has not decayed yet.
  planar2::Vector dash_velocity;
  float damage = 0.0f;  // 1 means wrecked
  float respawn_timer = 0.0f;
  float drift_timer = 0.0f;
  float drift_grace = 0.0f;
  bool wrecked = false;
  CarVariant variant = CarVariant::Racer;

  Car() = default;
  Car(planar2::Vector position, float angle, CarVariant variant);

  // One physics step. The race passes the ground's accel and grip (times its weather multipliers)
  // and the ground's speed factor.
  void update(float dt, float accel_factor, float grip_factor, float speed_factor);
  // A boost-pad push for one step; also repairs 15 % of the damage.
  void apply_boost(float strength, float dt);
  // A sideways dash; side is +1 (right) or -1 (left).
  void dash(float side);
  // Pushes the car out of a circular obstacle and reflects the inward speed at half strength.
  void collide_circle(planar2::Vector centre, float radius);
  // Separates two overlapping cars by mass and exchanges momentum along the contact normal.
  static void collide_car(Car& a, Car& b);

  float angle() const { return orientation.angle(); }
  planar2::Vector forward() const;
  planar2::Vector right() const;
  float speed() const { return planar2::length(velocity); }
};

}  // namespace rallox_logic
