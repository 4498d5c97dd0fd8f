#pragma once

// The simulated world of one race and its step. `RaceState::tick_inner` advances every car, the
// weapons, the contacts, the explosions and the end of the race by one step of dt seconds and
// returns what happened as a list of events, in the order in which it happened.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "planar2/vector.hpp"

#include "rallox_logic/bullet.hpp"
#include "rallox_logic/car.hpp"
#include "rallox_logic/ground_type.hpp"
#include "rallox_logic/track.hpp"

namespace rallox_logic {

enum class RaceEventKind : std::uint32_t {
  WreckExplosion = 0,  // in the step after a car was wrecked
  HardImpact = 1,      // value: dv / 300 (walls), min(dv / 300, 1) (derby contact)
  LightImpact = 2,     // value: dv / 200
  BoostPad = 3,
  DriftBoost = 4,  // value: the boost in px/s
  Lap = 5,
  Finished = 6,
  Splash = 7,
  Backwards = 8,  // the finish line crossed against the driving direction
  Shot = 9,
  Hit = 10,  // player: the hit car; other: the shooter
};

struct RaceEvent {
  RaceEventKind kind = RaceEventKind::WreckExplosion;
  float value = 0.0f;  // only for HardImpact, LightImpact and DriftBoost
  std::size_t player = 0;
  std::size_t other = 0;  // only for Hit

  friend bool operator==(const RaceEvent&, const RaceEvent&) = default;
};

inline constexpr float respawn_time = 1.5f;
inline constexpr float race_finish_time = 10.0f;
inline constexpr float derby_finish_time = 4.0f;

// Damage modes of a race.
inline constexpr std::uint8_t damage_off = 0;
inline constexpr std::uint8_t damage_respawn = 1;
inline constexpr std::uint8_t damage_permanent = 2;

// One car's race record. Invariant: lap_times holds one entry per completed lap.
struct RacePlayer {
  std::vector<float> lap_times;
  // The car's position at its last lap check; the line test runs from here to the position now.
  planar2::Vector previous_position;
  Car car;
  std::uint32_t laps = 0;
  float lap_time = 0.0f;
  float race_time = 0.0f;
  bool finished = false;
  // The driver wants to fire this step.
  bool fire = false;
  GroundType ground = GroundType::Road;
  // On a circuit the grid stands behind the line: the first forward crossing starts lap 1 and
  // sets this; backing over the line before completing a lap clears it again.
  bool started = false;
  // The car was wrecked and its explosion has not been reported yet.
  bool explosion_pending = false;

  RacePlayer() = default;
  RacePlayer(planar2::Vector position, float angle, CarVariant variant);

  // Puts the player back on the grid at rest, heading 0; `fire` keeps its value.
  void reset_for_race(planar2::Vector position, CarVariant variant);
};

// A course whose route closes on itself; laps start and end at its line. An open course is one
// run from the start point to the line at its end.
inline bool is_circuit(const Track& track) { return track.closed; }

// Wrecks a car: it stops, its inputs are cleared and its respawn time starts.
void wreck(RacePlayer& player);

// Whether segment p1-p2 crosses segment q1-q2 (parallel segments never do).
bool segments_intersect(planar2::Vector p1, planar2::Vector p2, planar2::Vector q1, planar2::Vector q2);

// Keeps a car's 7 px body inside the road: the road's edge acts as a wall.
void wall_push(Car& car, const Track& track);

// The parts of a race state that one step works on: `RaceState::tick` passes its own, and
// `tick_players` its own with the caller's players.
struct RaceParts {
  const Track& track;
  std::span<RacePlayer> players;
  std::optional<float>& finish_timer;
  bool& race_over;
  std::optional<Weapons>& weapons;
  std::uint8_t damage_mode = damage_off;
  bool no_collision = false;
  bool derby = false;
  float grip_mult = 1.0f;
  float accel_mult = 1.0f;
};

struct RaceState {
  Track track;
  // Humans first; a car's index here is its player index everywhere.
  std::vector<RacePlayer> players;
  std::optional<Weapons> weapons;
  // Absent until the first car finishes (10 s) or, in a derby, at most one car is left (4 s).
  std::optional<float> finish_timer;
  float grip_mult = 1.0f;
  float accel_mult = 1.0f;
  bool no_collision = false;
  bool race_over = false;
  bool derby = false;
  std::uint8_t damage_mode = damage_off;

  // One step on the given parts of a race: the cars, the weapons, the contacts between cars,
  // the explosions' push, and the end of the race.
  static std::vector<RaceEvent> tick_inner(const RaceParts& race, float dt);

  std::vector<RaceEvent> tick(float dt);
  std::vector<RaceEvent> tick_players(std::span<RacePlayer> players, float dt);
  // This state's parts, with the given players.
  RaceParts parts_with(std::span<RacePlayer> players);
  void add_player(planar2::Vector position, float angle, CarVariant variant);
  // Sets the fire flag of every computer-driven car (each driver names its player).
  template <class Drivers>
  void aim_bots(const Drivers& drivers);
};

template <class Drivers>
void RaceState::aim_bots(const Drivers& drivers) {
  if (!weapons) {
    return;
  }
  for (const auto& driver : drivers) {
    if (driver.player >= players.size()) {
      continue;
    }
    RacePlayer& player = players[driver.player];
    player.fire = !player.car.wrecked && ai_wants_to_fire(player.car, driver.player, players, &RacePlayer::car);
  }
}

}  // namespace rallox_logic
