/*
 * Moves cars and resolves their collisions, using constant tables looked up by car variant and
 * ground type. Car::update advances one time step: it turns the car, pulls its velocity towards
 * the throttle's target, applies grip, pays out drift bonuses, moves the car and then runs down
 * timers and dash speed. Boosts, dashes and collisions change the same velocity between steps, so
 * their effect carries into the next update.
 */
#include "rallox_logic/car.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "numbrik/clamp.hpp"
#include "numbrik/float_functions.hpp"

namespace rallox_logic {

using planar2::Vector;

namespace {

// Columns in CarVariant order: Racer, Buggy, Drifter, Tank, Glass, Truck.
constexpr std::array<CarStats, car_variant_count> car_table{{
    {1.0f, 1.0f, 1.0f, 480.0f, 5.0f, 3.0f, 235.0f, 12.0f},
    {0.7f, 1.3f, 1.2f, 650.0f, 8.0f, 4.5f, 222.0f, 9.5f},
    {0.8f, 0.65f, 0.7f, 400.0f, 4.0f, 3.5f, 235.0f, 11.5f},
    {1.5f, 2.0f, 1.5f, 370.0f, 10.0f, 3.0f, 225.0f, 11.0f},
    {0.5f, 1.0f, 1.0f, 300.0f, 6.0f, 3.5f, 240.0f, 11.0f},
    {2.5f, 2.5f, 1.8f, 280.0f, 12.0f, 2.5f, 225.0f, 13.0f},
}};

// Rows follow the same CarVariant order as car_table. A row left out would still compile and be
// filled with default values, so both tables need a row for each variant.
constexpr std::array<ImpactStats, car_variant_count> impact_table{{
    {40.0f, 250000.0f},
    {35.0f, 200000.0f},
    {40.0f, 225000.0f},
    {60.0f, 400000.0f},
    {15.0f, 50000.0f},
    {80.0f, 750000.0f},
}};

// Rows in GroundType order: off-road, road, ice, mud, slippery, speed floor, lava, water.
constexpr std::array<GroundStats, 8> ground_table{{
    {5.0f, 8.0f, 0.3f, 0.0f},
    {3.0f, 15.0f, 1.0f, 0.0f},
    {0.5f, 1.5f, 0.85f, 0.0f},
    {5.0f, 9.0f, 0.25f, 0.0f},
    {1.5f, 2.5f, 0.8f, 0.0f},
    {4.0f, 12.0f, 2.0f, 0.0f},
    {2.0f, 6.0f, 0.7f, 2.0f},
    {1.0f, 3.0f, 0.6f, 0.0f},
}};

// Stops the program on a bad index, since the table lookups that follow have no bounds check of
// their own.
std::size_t checked_index(std::uint8_t value, std::size_t count, const char* what) {
  if (value >= count) {
    std::fprintf(stderr, "%s %u out of range\n", what, static_cast<unsigned>(value));
    std::abort();
  }
  return value;
}

// The fraction by which a value approaches its target in one step at k halvings per second.
float approach(float halvings_per_second, float dt) { return 1.0f - numbrik::exp2(-halvings_per_second * dt); }

Vector heading_vector(float angle) {
  const auto [sine, cosine] = numbrik::sin_cos(angle);
  return {cosine, sine};
}

}  // namespace

const CarStats& car_stats(CarVariant variant) {
  return car_table[checked_index(static_cast<std::uint8_t>(variant), car_variant_count, "car variant")];
}

const ImpactStats& impact_stats(CarVariant variant) {
  return impact_table[checked_index(static_cast<std::uint8_t>(variant), car_variant_count, "car variant")];
}

const GroundStats& ground_stats(GroundType ground) {
  return ground_table[checked_index(static_cast<std::uint8_t>(ground), ground_table.size(), "ground type")];
}

Car::Car(Vector position, float angle, CarVariant variant)
    : position(position), orientation(planar2::Rotor::from_angle(angle)), variant(variant) {}

Vector Car::forward() const { return heading_vector(angle()); }

// A quarter turn of forward: (1, 0) becomes (0, 1). update builds the same vector as side, so
// positive strafe and positive dash push the same way.
Vector Car::right() const {
  const Vector f = forward();
  return {-f.y, f.x};
}

void Car::update(float dt, float accel_factor, float grip_factor, float speed_factor) {
  const CarStats& stats = car_stats(variant);

  // Steering: a slow car turns slowly, but even a standing one turns a little.
  const float r = numbrik::clamp(planar2::length(velocity) / stats.top_speed, 0.05f, 1.0f);
  const float target_turn = stats.max_turn * steer * r;
  turn_rate += (target_turn - turn_rate) * approach(stats.steer_rate, dt);

  // The heading turns before fwd is taken, so the drive and grip below already act along the new
  // direction.
  orientation = orientation * planar2::Rotor::from_angle(turn_rate * dt);
  const Vector fwd = forward();
  const Vector side{-fwd.y, fwd.x};

  // speed_factor changes the speed being aimed for, while accel_factor only changes how quickly
  // the car gets there.
  const Vector target_velocity = fwd * (speed_factor * stats.top_speed * throttle);
  velocity += (target_velocity - velocity) * approach(accel_factor * stats.accel, dt);

  // A speed floor brings a car below top speed to top speed at once.
  if (speed_factor > 1.0f && planar2::length(velocity) < stats.top_speed) {
    // This replaces the whole velocity, so any sideways or backward motion is lost as well.
    velocity = fwd * stats.top_speed;
  }

  velocity += side * (strafe * stats.strafe_accel * dt);

  // The drift test below needs the sideways speed from before the grip takes it away.
  const float lateral = planar2::dot(velocity, side);
  velocity -= side * lateral * approach(grip_factor * stats.grip, dt);

  // A drift needs sideways slide, throttle and forward speed together. Each step that qualifies
  // refills the 0.2 s grace, so a short break does not end the drift.
  if (std::abs(lateral) > 40.0f && throttle > 0.2f && planar2::dot(velocity, fwd) > 60.0f) {
    drift_timer += dt;
    drift_grace = 0.2f;
  } else if (drift_timer > 0.0f) {
    drift_grace -= dt;
    if (drift_grace <= 0.0f) {
      // The bonus is paid once the grace runs out: 1 s of drifting gives 130, and 2 s or more
      // gives 260. A drift under 0.5 s pays nothing, but its timer is still cleared.
      if (drift_timer >= 0.5f) {
        const float bonus = (drift_timer < 2.0f ? drift_timer : 2.0f) * 130.0f;
        velocity += fwd * bonus;
        // Raises the timer to at least 0.35 s without cutting short a longer boost already
        // running.
        boost_timer = boost_timer < 0.35f ? 0.35f : boost_timer;
        drift_boost = bonus;
      }
      drift_timer = 0.0f;
    }
  }

  position += velocity * dt;

  boost_timer = boost_timer - dt > 0.0f ? boost_timer - dt : 0.0f;
  dash_cooldown = dash_cooldown - dt > 0.0f ? dash_cooldown - dt : 0.0f;

  // A dash's extra speed halves every 0.25 s.
  const Vector decayed = dash_velocity * approach(4.0f, dt);
  // Taking the same amount from both vectors fades out the dash while keeping dash_velocity as the
  // share still to be removed.
  velocity -= decayed;
  dash_velocity -= decayed;
}

void Car::apply_boost(float strength, float dt) {
  // Strength is an acceleration: 450 over a step of 0.02 s adds 9 to the speed.
  velocity += forward() * strength * dt;
  boost_timer = 0.4f;
  damage *= 0.85f;
}

void Car::dash(float side) {
  if (dash_cooldown > 0.0f || wrecked) {
    return;
  }
  // The sign of side picks the direction and its size scales the push. Zero gives no push but
  // still starts the cooldown.
  const Vector impulse = right() * side * 480.0f;
  velocity += impulse;
  dash_velocity += impulse;
  dash_cooldown = 0.6f;
}

void Car::collide_circle(Vector centre, float radius) {
  const Vector d = position - centre;
  const float dist = planar2::length(d);
  // Nearly coincident centres give no usable direction to push in, so they are skipped. The
  // negated test also returns when dist is NaN.
  if (!(radius + car_radius > dist && dist > 0.001f)) {
    return;
  }
  const Vector n = d / dist;
  position = centre + n * (radius + car_radius);
  const float vn = planar2::dot(n, velocity);
  if (vn < 0.0f) {
    // Removing 1.5 times the inward speed leaves a bounce at half speed: vn = -100 becomes +50.
    // Motion along the surface is unchanged.
    velocity -= n * vn * 1.5f;
  }
}

void Car::collide_car(Car& a, Car& b) {
  const Vector d = a.position - b.position;
  const float dist = planar2::length(d);
  if (!(dist < 2.0f * car_radius && dist > 0.001f)) {
    return;
  }
  const Vector n = d / dist;
  const float overlap = 2.0f * car_radius - dist;
  const float ma = car_stats(a.variant).mass;
  const float mb = car_stats(b.variant).mass;
  const float sum = ma + mb;
  // The lighter car moves further.
  a.position += n * (mb * overlap / sum);
  b.position -= n * (ma * overlap / sum);
  const float vn = planar2::dot(a.velocity - b.velocity, n);
  if (vn < 0.0f) {
    // An elastic impact that conserves momentum. For masses 1 and 3 with vn = -100, j is -50, so a
    // changes by 150 along n and b by -50, and the cars part at 100.
    const float j = 2.0f * vn / sum;
    a.velocity -= n * j * mb;
    b.velocity += n * j * ma;
  }
}

}  // namespace rallox_logic
