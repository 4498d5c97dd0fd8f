/*
 * Reduces a scissor to a plain rectangle when it has no extent or its transform only translates.
 */
#include "plenvas/canvas/state.hpp"

namespace plenvas {

std::optional<Rect> Scissor::as_rect(float width, float height) const {
  if (!extent) return Rect{0.0f, 0.0f, width, height};
  const Transform2D& t = transform;
  if (t.a == 1.0f && t.b == 0.0f && t.c == 0.0f && t.d == 1.0f) {
    // The extent holds half sizes: centre (50, 40) with extent (10, 5) gives x 40, y 35, width 20,
    // height 10.
    const float hw = (*extent)[0];
    const float hh = (*extent)[1];
    return Rect{t.e - hw, t.f - hh, hw * 2.0f, hh * 2.0f};
  }
  return std::nullopt;
}

}  // namespace plenvas
