#pragma once

#include "rallox_profile/options.hpp"
#include "rallox_profile/profile.hpp"

#include "rallox_logic/car.hpp"
#include "rallox_logic/simulation.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace rallox_profile {

// One local player of a race. Humans are the first players of a race, in seat order.
struct Human {
  std::size_t player = 0;  // index in the race's player list
  rallox_logic::CarVariant car = rallox_logic::CarVariant::Racer;
};

// What the local players' cars did during one race; start each race with a fresh tracker.
struct RaceTracker {
  float distance = 0.0f;  // race pixels
  std::uint32_t crashes = 0;

  // Once per race step, after the step, with that step's events. Players below `humans` are the
  // local players.
  void observe(const rallox_logic::RaceState& race, std::span<const rallox_logic::RaceEvent> events, float dt,
               std::size_t humans);

  // The result for the profile once the race is over. The winner is, in a derby, the car that
  // stayed longest among those not wrecked (the later index on a tie), otherwise the fastest
  // finisher (the earlier index on a tie); `won` when that is a local player. Candidate best
  // times of the finished local players are gathered only when `record_times` is set, all under
  // `slot`.
  RaceOutcome outcome(const rallox_logic::RaceState& race, ModeKind mode, std::span<const Human> humans,
                      bool record_times, std::uint64_t slot) const;
};

}  // namespace rallox_profile
