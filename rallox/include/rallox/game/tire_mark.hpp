#pragma once

namespace rallox::game {

// A fading skid mark of the local race, in world pixels.
struct TireMark {
  float x = 0.0f;
  float y = 0.0f;
  float alpha = 0.0f;  // 0 to 1
};

}  // namespace rallox::game
