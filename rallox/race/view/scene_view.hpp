#pragma once

// What one race view draws: the course, the cars and what they leave behind, borrowed for a call.

#include <span>

#include "rallox_logic/bullet.hpp"
#include "rallox_logic/simulation.hpp"
#include "rallox_logic/track.hpp"
#include "rallox_profile/options.hpp"
#include "rallox_profile/records.hpp"

#include "race/tire_mark.hpp"

namespace rallox::game::rendering {

// A borrowed view of one race, built by the caller for the call.
struct SceneView {
  const rallox_logic::Track& track;
  std::span<const rallox_logic::RacePlayer> players;
  std::span<const TireMark> tire_marks;
  // Empty when the race has no weapons.
  std::span<const rallox_logic::Bullet> bullets;
  // The stored run of the course, when the race carries one.
  const rallox_profile::Ghost* ghost = nullptr;
  // Game time in seconds: pulses and animations.
  float time = 0.0f;
  rallox_profile::Weather weather = rallox_profile::Weather::Day;
};

}  // namespace rallox::game::rendering
