#pragma once

// The race camera's scale. The per-frame update eases the zoom towards a speed-dependent target
// below this base, and the split-screen views fall back to the base before the first racing
// step: both take it from here, so a view of any height shows the same stretch of course.

#include <cstddef>

namespace rallox::game {

// The base zoom of a race view `viewport_height` pixels high.
constexpr float zoom_base(float viewport_height) { return viewport_height / 60.0f; }

// The height of each split-screen view: one or two seats get the full window height (two side by
// side), three or four seats views of half the height.
constexpr float split_view_height(float window_height, std::size_t seats) {
  return seats >= 3 ? window_height / 2.0f : window_height;
}

}  // namespace rallox::game
