#pragma once

// What the pictures of a local race read: the race itself and what of the rest of the game they
// show. Built by the caller for one frame; the drawing changes none of it.

#include "race/state.hpp"
#include "texts/texts.hpp"

#include "rallox_logic/lang.hpp"
#include "rallox_profile/options.hpp"

#include <array>
#include <cstddef>

namespace rallox::game {

struct RacePicture {
  const LocalRace& race;
  std::size_t seats = 0;  // the local seats, one view each
  const Texts& texts;
  rallox_logic::Language language = rallox_logic::Language::English;
  rallox_profile::ModeKind mode = rallox_profile::ModeKind::SingleRace;  // a derby counts the cars left
  rallox_profile::Weather weather = rallox_profile::Weather::Day;
  float time = 0.0f;              // the game clock
  std::array<float, 2> window{};  // pixels
};

}  // namespace rallox::game
