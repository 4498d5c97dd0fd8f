/*
 * Turns hex text, or hue, saturation and lightness, into colours with float channels. Malformed
 * hex reports no error: a wrong length yields black, while a bad digit zeroes just its own
 * channel.
 */
#include "plenvas/color.hpp"

#include <cmath>

#include "numbrik/clamp.hpp"

namespace plenvas {
namespace {

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

float hue(float t, float m1, float m2) {
  // The caller shifts a hue between 0 and 1 by at most a third, so one wrap either way is enough.
  if (t < 0.0f) t += 1.0f;
  if (t > 1.0f) t -= 1.0f;
  if (t < 1.0f / 6.0f) return m1 + (m2 - m1) * t * 6.0f;
  if (t < 1.0f / 2.0f) return m2;
  if (t < 2.0f / 3.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - t) * 6.0f;
  return m1;
}

}  // namespace

std::uint8_t hex_to_u8(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  unsigned value = 0;
  for (char ch : s) {
    const int digit = hex_digit(ch);
    if (digit < 0) return 0;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value > 0xffu ? 0 : static_cast<std::uint8_t>(value);
}

Color Color::hex(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // "80" gives 128 / 255, about 0.502; the length checks below keep substr in range.
  const auto channel = [&](std::size_t pair) { return hex_to_u8(text.substr(pair * 2, 2)) / 255.0f; };
  if (text.size() == 6) return {channel(0), channel(1), channel(2), 1.0f};
  if (text.size() == 8) return {channel(0), channel(1), channel(2), channel(3)};
  return black();
}

Color Color::hsl(float h, float s, float l) { return hsla(h, s, l, 1.0f); }

Color Color::hsla(float h, float s, float l, float a) {
  h = std::fmod(h, 1.0f);
  // fmod keeps the sign, so -0.25 is still negative here and becomes 0.75.
  if (h < 0.0f) h += 1.0f;
  s = numbrik::clamp(s, 0.0f, 1.0f);
  l = numbrik::clamp(l, 0.0f, 1.0f);
  // The largest and smallest channel, with l as their mean: s = 1, l = 0.25 gives 0.5 and 0.
  const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float m1 = 2.0f * l - m2;
  return {
      numbrik::clamp(hue(h + 1.0f / 3.0f, m1, m2), 0.0f, 1.0f),
      numbrik::clamp(hue(h, m1, m2), 0.0f, 1.0f),
      numbrik::clamp(hue(h - 1.0f / 3.0f, m1, m2), 0.0f, 1.0f),
      a,
  };
}

}  // namespace plenvas
