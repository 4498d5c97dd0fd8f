#pragma once

// Colours of the race view, written as 0..255 channels with an alpha over 255, as the drawing
// tables give them.

#include <array>
#include <cmath>
#include <cstdint>

#include "plenvas/color.hpp"

namespace rallox::game::rendering {

using Rgb = std::array<std::uint8_t, 3>;

constexpr plenvas::Color rgba(int r, int g, int b, int alpha = 255) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
          static_cast<float>(alpha) / 255.0f};
}

constexpr plenvas::Color rgba(const Rgb& rgb, int alpha = 255) { return rgba(rgb[0], rgb[1], rgb[2], alpha); }

// A fraction (of a slider, a bar, a colour mix) clamped into 0..1; NaN gives 0.
inline float clamp_unit(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

// A 0..255 channel value clamped into range and truncated; NaN gives 0.
int channel(float value);

// Every channel times the factor, clamped and truncated: the darker sides of a coloured body.
plenvas::Color shaded(const Rgb& rgb, float factor, int alpha = 255);

}  // namespace rallox::game::rendering
