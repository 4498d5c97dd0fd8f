#pragma once

namespace rallox::game {

// One skid mark left on the course: a world position in pixels and its opacity, 0 to 1.
struct TireMark {
  float x = 0.0f;
  float y = 0.0f;
  float alpha = 0.0f;
};

}  // namespace rallox::game
