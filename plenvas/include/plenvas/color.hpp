#pragma once
// Straight (not premultiplied) RGBA colours; premultiplication happens only in shader parameters.

#include <cstdint>
#include <string_view>

namespace plenvas {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  static constexpr Color rgbaf(float r, float g, float b, float a) { return {r, g, b, a}; }
  static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

  // "#rrggbb" or "#rrggbbaa" (any number of leading '#'); any other length is opaque black.
  static Color hex(std::string_view text);
  static Color hsl(float h, float s, float l);
  static Color hsla(float h, float s, float l, float a);

  // (r·a, g·a, b·a, a)
  Color premultiplied() const { return {r * a, g * a, b * a, a}; }

  friend bool operator==(const Color&, const Color&) = default;
};

// Two characters read as an unsigned hexadecimal number (an optional leading '+' allowed);
// anything that does not parse gives 0.
std::uint8_t hex_to_u8(std::string_view two_bytes);

}  // namespace plenvas
