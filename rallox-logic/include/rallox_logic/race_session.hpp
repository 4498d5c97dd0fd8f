#pragma once

// The driver of one local race: places the cars, counts down the start, lets the computer drivers
// set their inputs and steps the race state until the race is over or a tick limit is reached.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/ai.hpp"
#include "rallox_logic/car.hpp"
#include "rallox_logic/simulation.hpp"
#include "rallox_logic/track.hpp"

namespace rallox_logic {

// The step of the game's frame loop: 16 666 666 ns in seconds, one ulp below 1/60 as a float.
inline constexpr float game_step = 0.016666666f;

// The centre and radius of every derby arena.
inline constexpr planar2::Vector derby_centre{832.0f, 832.0f};
inline constexpr float derby_radius = 704.0f;
inline constexpr float derby_ring = 422.4f;

struct RaceSetup {
  // Already reversed when the race runs the other way.
  Track track;
  // One per human seat, in seat order.
  std::vector<CarVariant> cars;
  std::optional<std::uint32_t> tick_limit;
  std::size_t bot_count = 0;
  float grip_mult = 1.0f;
  float accel_mult = 1.0f;
  float countdown = 1.0f;
  bool derby = false;
  bool no_collision = false;
  bool weapons = false;
  std::uint8_t difficulty = 0;
  std::uint8_t damage_mode = damage_off;
};

enum class RacePhase : std::uint8_t {
  Countdown = 0,
  Racing = 1,
  Over = 2,
};

struct SpawnPoint {
  planar2::Vector position;
  float angle = 0.0f;
};

// Race: rows of up to four cars 25 px apart, rows 30 px apart, the grid centred on the start
// point. Derby: evenly round a ring about the arena's centre, every car facing it. A start must
// lie on free, drivable ground: on the road with the car's whole body, neither on lava nor in
// water, and clear of every obstacle. A grid slot that is not moves to the nearest free place
// with the same heading, on its side of the finish line; a derby place moves along the ring to
// the nearest free one. Either keeps clear of the other starts.
std::vector<SpawnPoint> spawn_points(const Track& track, bool derby, std::size_t count);

// The variant of each of `bots` computer drivers: the six variants in order, skipping those the
// humans drive, over and over; all Racers when the humans drive every variant.
std::vector<CarVariant> bot_variants(const std::vector<CarVariant>& humans, std::size_t bots);

// Player indices in race order. Derby: standing cars first, then by time survived. Race: finished
// cars by race time, then the others by distance from the finish line. Ties keep index order.
// Times and distances compare by the total order of floats, so a NaN cannot break the sort.
std::vector<std::size_t> standings(const RaceState& state);

struct RaceSession {
  std::vector<AiDriver> bots;
  std::optional<std::uint32_t> tick_limit;
  std::size_t humans = 0;
  float countdown = 0.0f;
  std::uint32_t ticks = 0;
  RacePhase phase = RacePhase::Countdown;

  static std::pair<RaceSession, RaceState> create(const RaceSetup& setup);

  // One frame: counts down, or drives, fires and steps the race.
  std::vector<RaceEvent> tick(RaceState& state, float dt);
  std::vector<RaceEvent> tick_race(RaceState& state, float dt);
  // Takes a car out of a running race; later players move down by one.
  void remove_car(RaceState& state, std::size_t index);

 private:
  // The `finish_progress` of the race's track, which does not change during a race: every step
  // measures every computer driver's car against it.
  float line_progress_ = 0.0f;
  // Every step measures every car along the route: each search starts from the segment its car
  // was nearest to in the step before.
  SegmentFinder route_;
  std::vector<std::size_t> segment_hints_;
  // Reused every derby step so that a step allocates nothing but its events.
  std::vector<DerbyTarget> cars_;
  std::vector<bool> wrecked_;
  std::vector<DerbyTarget> targets_;
};

}  // namespace rallox_logic
