#pragma once

// What the online scene's pictures read: online play and what of the rest of the game they show.
// Built by the caller for one frame; the drawing changes none of it.

#include "online/play.hpp"
#include "texts/texts.hpp"

#include <array>

namespace rallox::game {

struct OnlinePicture {
  const OnlinePlay& play;
  const Texts& texts;
  float time = 0.0f;              // the game clock
  std::array<float, 2> window{};  // pixels
};

}  // namespace rallox::game
