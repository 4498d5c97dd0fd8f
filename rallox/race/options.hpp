#pragma once

// The race options chosen in the menus: what the next local race is driven on and with. The menus
// change them and store them in the profile; a race reads them when it starts, and a cup round
// sets the weather of its own.

#include "rallox_profile/options.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rallox::game {

struct RaceOptions {
  std::size_t selected_track = 0;  // 0 to 11 built-in (or arena), 12 + k custom course k
  std::optional<std::uint32_t> laps;
  std::size_t bots = 0;
  bool ghost_option = false;  // cars drive through each other
  bool weapons = false;
  bool reversed = false;
  rallox_profile::Damage damage = rallox_profile::Damage::Respawn;
  rallox_profile::Difficulty difficulty = rallox_profile::Difficulty::Medium;
  rallox_profile::Weather weather = rallox_profile::Weather::Day;  // cup rounds overwrite it
  rallox_profile::ModeKind mode = rallox_profile::ModeKind::SingleRace;

  // The options as the profile stores them, on the first course.
  static RaceOptions from(const rallox_profile::RaceOptions& stored) {
    RaceOptions options;
    options.laps = stored.laps;
    options.bots = stored.bots;
    options.ghost_option = stored.ghost;
    options.weapons = stored.weapons;
    options.reversed = stored.direction == rallox_profile::Direction::Reverse;
    options.difficulty = stored.difficulty;
    options.weather = stored.weather;
    options.damage = stored.damage;
    options.mode = stored.mode;
    return options;
  }
};

}  // namespace rallox::game
