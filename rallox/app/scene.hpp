/*
 * Names the scene that input, updates and tinting switch on.
 */
#pragma once

#include <cstdint>

namespace rallox::game {

enum class Scene : std::uint8_t {
  Menu = 0,
  Countdown = 1,
  Racing = 2,
  Paused = 3,
  Finished = 4,
  Online = 5,
  Editor = 6
};

}
