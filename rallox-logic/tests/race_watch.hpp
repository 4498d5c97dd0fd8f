#pragma once

// Watches a whole race of computer drivers as a player would: who finished, how long any car sat
// still or went without gaining ground, whether a car began its race inside a pillar or on lava,
// when the race ended, and a digest of everything that happened, so that two versions of the
// drivers can be compared race by race.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "basis/hash.hpp"

#include "rallox_logic/race_session.hpp"

namespace rallox_logic::testing {

// A car below this speed that is neither wrecked nor finished is stuck.
inline constexpr float stuck_speed = 15.0f;

struct RaceWatch {
  std::size_t cars = 0;
  std::size_t finishers = 0;
  // Cars that completed at least one lap or finished.
  std::size_t lapped = 0;
  // Cars that neither completed a lap nor came half a lap's way (on an open course: half the
  // route) by the end.
  std::size_t fell_short = 0;
  // Cars wrecked for good at the end (permanent damage).
  std::size_t out = 0;
  // Cars whose start overlapped an obstacle or stood on lava.
  std::size_t blocked_starts = 0;
  // The longest time any car was stuck in a row, which car and where it ended.
  float longest_stuck = 0.0f;
  std::size_t stuck_player = 0;
  planar2::Vector stuck_at{};
  // Race: the longest time any car drove without gaining ground along the course, and where.
  float longest_without_gain = 0.0f;
  planar2::Vector gainless_at{};
  // The most wrecks of any one car.
  std::size_t most_wrecks = 0;
  // Seconds from the start signal to the end of the race, or to the cap.
  float race_time = 0.0f;
  bool over = false;
  // Of every event and of every car's final state.
  std::uint64_t digest = basis::fnv1a64_offset_basis;
};

inline bool overlaps_obstacle(const Track& track, planar2::Vector position) {
  return std::ranges::any_of(track.obstacles, [&](const Obstacle& obstacle) {
    return planar2::length(position - obstacle.closest_point(position)) < obstacle.radius + car_radius;
  });
}

inline bool blocked_start(const Track& track, planar2::Vector position) {
  return overlaps_obstacle(track, position) || track.ground_at(position) == GroundType::Lava;
}

class RaceDigest {
 public:
  template <class T>
  void add(const T& value) {
    const auto bytes = std::bit_cast<std::array<char, sizeof(T)>>(value);
    state_ = basis::fnv1a64_continue(state_, std::string_view(bytes.data(), bytes.size()));
  }
  void add(const RaceEvent& event) {
    add(event.kind);
    add(event.value);
    add(event.player);
    add(event.other);
  }
  void add(const RacePlayer& player) {
    const Car& car = player.car;
    add(car.position);
    add(car.velocity);
    add(car.orientation);
    add(car.damage);
    add(car.wrecked);
    add(player.laps);
    add(player.race_time);
    add(player.finished);
    for (const float lap : player.lap_times) {
      add(lap);
    }
  }
  std::uint64_t value() const { return state_; }

 private:
  std::uint64_t state_ = basis::fnv1a64_offset_basis;
};

// What one car has been doing, step by step.
struct CarRecord {
  float stuck = 0.0f;
  float without_gain = 0.0f;
  float best_distance = 0.0f;
  bool wrecked = false;
  std::size_t wrecks = 0;
};

// Runs the race from its countdown until it is over or `time_cap` seconds after the start. With
// a `stand_in` difficulty the setup's first human car is driven by a computer driver of that
// difficulty at an even band, so that the other drivers race against a human as in the game.
inline RaceWatch watch_race(const RaceSetup& setup, float time_cap,
                            std::optional<std::uint8_t> stand_in = std::nullopt) {
  auto [session, state] = RaceSession::create(setup);
  RaceWatch watch;
  watch.cars = state.players.size();
  for (const RacePlayer& player : state.players) {
    watch.blocked_starts += blocked_start(state.track, player.car.position) ? 1 : 0;
  }
  std::optional<AiDriver> human;
  if (stand_in && !setup.cars.empty()) {
    human.emplace(0, *stand_in, 0.0f, state.track, state.players[0].car.position);
  }

  RaceDigest digest;
  std::vector<CarRecord> records(state.players.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].best_distance = race_distance(state.track, state.players[i]);
  }
  while (session.phase == RacePhase::Countdown) {
    session.tick(state, game_step);
  }
  const auto tick_cap = static_cast<std::uint32_t>(time_cap / game_step);
  while (session.phase == RacePhase::Racing && session.ticks < tick_cap) {
    if (human) {
      human->drive(state.players[0], state.track, 1.0f, game_step);
    }
    for (const RaceEvent& event : session.tick(state, game_step)) {
      digest.add(event);
    }
    for (std::size_t i = 0; i < state.players.size(); ++i) {
      const RacePlayer& player = state.players[i];
      CarRecord& record = records[i];
      const bool driving = !player.car.wrecked && !player.finished;
      const bool was_wrecked = record.wrecked;
      record.wrecks += player.car.wrecked && !was_wrecked ? 1 : 0;
      record.wrecked = player.car.wrecked;
      record.stuck = driving && player.car.speed() < stuck_speed ? record.stuck + game_step : 0.0f;
      if (record.stuck > watch.longest_stuck) {
        watch.longest_stuck = record.stuck;
        watch.stuck_player = i;
        watch.stuck_at = player.car.position;
      }
      if (setup.derby) {
        continue;
      }
      // A respawn puts the car back behind the line: it gains ground again from there.
      const float distance = race_distance(state.track, player);
      if (!driving || was_wrecked || distance > record.best_distance) {
        record.without_gain = 0.0f;
        record.best_distance = distance;
      } else {
        record.without_gain += game_step;
      }
      if (record.without_gain > watch.longest_without_gain) {
        watch.longest_without_gain = record.without_gain;
        watch.gainless_at = player.car.position;
      }
    }
  }
  watch.over = session.phase == RacePhase::Over;
  watch.race_time = static_cast<float>(session.ticks) * game_step;

  const float half_lap = 0.5f * static_cast<float>(state.track.centerline.size());
  for (std::size_t i = 0; i < state.players.size(); ++i) {
    const RacePlayer& player = state.players[i];
    digest.add(player);
    const bool lapped = player.finished || !player.lap_times.empty();
    watch.finishers += player.finished ? 1 : 0;
    watch.lapped += lapped ? 1 : 0;
    watch.fell_short += !setup.derby && !lapped && race_distance(state.track, player) < half_lap ? 1 : 0;
    watch.out += player.car.wrecked && setup.damage_mode == damage_permanent ? 1 : 0;
    watch.most_wrecks = std::max(watch.most_wrecks, records[i].wrecks);
  }
  watch.digest = digest.value();
  return watch;
}

}  // namespace rallox_logic::testing
