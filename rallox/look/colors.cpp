/*
 * Turns scaled colour channels into drawable colours, clamping after the scaling: 220 at factor
 * 0.8 gives 176, at 1.5 it stops at 255.
 */
#include "look/colors.hpp"

#include <algorithm>

#include "basis/saturate.hpp"

namespace rallox::game::rendering {

int channel(float value) { return std::clamp(basis::saturating_cast<int>(value), 0, 255); }

plenvas::Color shaded(const Rgb& rgb, float factor, int alpha) {
  return rgba(channel(static_cast<float>(rgb[0]) * factor), channel(static_cast<float>(rgb[1]) * factor),
              channel(static_cast<float>(rgb[2]) * factor), alpha);
}

}  // namespace rallox::game::rendering
