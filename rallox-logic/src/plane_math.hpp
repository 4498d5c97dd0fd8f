#pragma once

// Small helpers that several of the simulation's sources share, defined once so that the
// sources can also be compiled together in one batch.

#include <numbers>

#include "numbrik/float_functions.hpp"
#include "planar2/vector.hpp"

namespace rallox_logic {

inline constexpr float pi = std::numbers::pi_v<float>;
inline constexpr float degrees_to_radians = 0.017453292f;

// Written out so that NaN behaves the same everywhere in the simulation: larger(a, b) gives b
// only when a < b.
inline float larger(float a, float b) { return a < b ? b : a; }

// The unit vector of an angle in radians.
inline planar2::Vector unit(float angle) {
  const auto [sin, cos] = numbrik::sin_cos(angle);
  return {cos, sin};
}

}  // namespace rallox_logic
