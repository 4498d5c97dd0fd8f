/*
 * Bakes a multi-stop gradient into a strip of premultiplied RGBA bytes. The part before the first
 * stop gets a flat colour, then each pair of neighbouring stops writes either a ramp or a flat run
 * up to the end of the strip. Offsets become texel indices through idx, and both writers treat the
 * second index as exclusive.
 */
#include "plenvas/gradient_store.hpp"

#include <algorithm>
#include <cmath>

#include "basis/saturate.hpp"
#include "numbrik/clamp.hpp"

namespace plenvas {
namespace {

using Strip = std::array<std::uint8_t, gradient_strip_width * 4>;

// The colour's alpha is final here; the texel is premultiplied.
void put_texel(Strip& strip, std::size_t index, const Color& c) {
  const float a = c.a;
  std::uint8_t* texel = strip.data() + index * 4;
  texel[0] = basis::saturating_cast<std::uint8_t>(c.r * a * 255.0f);
  texel[1] = basis::saturating_cast<std::uint8_t>(c.g * a * 255.0f);
  texel[2] = basis::saturating_cast<std::uint8_t>(c.b * a * 255.0f);
  texel[3] = basis::saturating_cast<std::uint8_t>(a * 255.0f);
}

// Offset 0.5 becomes index 128 and 1.0 becomes 256, which is one past the last of 256 texels and
// so serves only as an end.
std::size_t idx(float t) { return basis::saturating_cast<std::size_t>(t * 256.0f); }

void fill(Strip& strip, std::size_t i0, std::size_t i1, const Color& c) {
  for (std::size_t i = i0; i < i1 && i < gradient_strip_width; ++i) put_texel(strip, i, c);
}

void span(Strip& strip, std::size_t i0, std::size_t i1, const Color& c0, const Color& c1) {
  // An empty range must leave here, since n below would be 0 and the steps would divide by it.
  if (!(i1 > i0 && i1 <= gradient_strip_width)) return;
  const float n = static_cast<float>(i1 - i0);
  // Dividing by the texel count stops the ramp one step short of c1: from 0 to 1 over four texels
  // gives 0, 0.25, 0.5 and 0.75. The next span can then start on c1 itself.
  const Color step{(c1.r - c0.r) / n, (c1.g - c0.g) / n, (c1.b - c0.b) / n, (c1.a - c0.a) / n};
  Color c = c0;
  for (std::size_t i = i0; i < i1; ++i) {
    put_texel(strip, i, c);
    c.r += step.r;
    c.g += step.g;
    c.b += step.b;
    c.a += step.a;
  }
}

}  // namespace

Strip linear_gradient_stops(const MultiStopGradient& gradient) {
  Strip strip{};
  const auto stops = gradient.stops();

  // Without stops, the offset 2.0 is cut to 1.0 below, so the black fill runs from index 0 to 256.
  GradientStop first = stops.empty() ? GradientStop{2.0f, Color::black()} : stops.front();
  first.color.a *= gradient.alpha();
  if (first.offset > 0.0f) fill(strip, 0, idx(std::fmin(first.offset, 1.0f)), first.color);

  for (const auto& [a, b] : gradient.pairs()) {
    // A pair that crosses the end of the strip holds the colour of a and does not ramp towards b.
    if (a.offset < 1.0f && b.offset > 1.0f) {
      fill(strip, idx(std::fmax(a.offset, 0.0f)), gradient_strip_width, a.color);
    } else {
      const float t0 = numbrik::clamp(a.offset, 0.0f, 1.0f);
      const float t1 = numbrik::clamp(b.offset, 0.0f, 1.0f);
      // Stops that run backwards after clamping write nothing.
      if (t0 <= t1) span(strip, idx(t0), idx(t1), a.color, b.color);
    }
    if (a.offset > 1.0f) break;
  }
  return strip;
}

}  // namespace plenvas
