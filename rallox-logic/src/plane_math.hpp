#pragma once

// Small helpers that several of the simulation's sources share, defined once so that the
// sources can also be compiled together in one batch.

#include <algorithm>
#include <numbers>

#include "numbrik/float_functions.hpp"
#include "planar2/vector.hpp"

#include "rallox_logic/simulation.hpp"
#include "rallox_logic/track.hpp"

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

// The least distance between segment a0-a1 and segment b0-b1: none where they cross.
inline float segments_distance(planar2::Vector a0, planar2::Vector a1, planar2::Vector b0, planar2::Vector b1) {
  if (segments_intersect(a0, a1, b0, b1)) {
    return 0.0f;
  }
  return std::min({point_to_segment_distance(a0, b0, b1), point_to_segment_distance(a1, b0, b1),
                   point_to_segment_distance(b0, a0, a1), point_to_segment_distance(b1, a0, a1)});
}

}  // namespace rallox_logic
