#pragma once

#include <cstdint>

namespace rallox_logic {

// The ground under a point. The race's ground table is indexed by it, so the values are fixed.
enum class GroundType : std::uint8_t {
  OffRoad = 0,  // anywhere the road field is not negative
  Road = 1,
  Ice = 2,
  Mud = 3,
  Slippery = 4,
  SpeedFloor = 5,
  Lava = 6,  // damages cars
  Water = 7,
};

}  // namespace rallox_logic
