#pragma once

// The picture of a local race: one view per local seat, side by side or in quarters, each showing
// the race from its seat's car with that seat's heads-up display.
//
//   background gradient in the course's colour, over the whole canvas
//   for each seat with a race player: render_scene from its car, then draw_hud
//
// Everything is in window pixels at fixed pixel sizes: a larger window shows more, not larger.

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/geometry.hpp"

#include "look/font_pair.hpp"
#include "race/picture.hpp"
#include "race/view/camera.hpp"

namespace rallox::game::rendering {

inline constexpr std::size_t max_split_views = 4;

// The views of the seats in seat order, covering the window without gaps or borders.
struct SplitViews {
  std::array<Viewport, max_split_views> views{};
  std::size_t count = 0;

  std::span<const Viewport> list() const { return {views.data(), count}; }
};

// One view for no seat or one, two side by side, two quarters above a full-width half for three,
// four quarters for four or more.
SplitViews split_views(std::size_t seats, plenvas::Float2 window);

// The camera scale of a view: the update's zoom once it has set one, else the base zoom of the
// view's height (the same base the update eases from).
float view_zoom(float zoom, const Viewport& view);

// Draws the race views and their displays; the first display loads the fonts into the cache, and
// without fonts the views go without displays. Without a race only the background is drawn; a
// seat without a race player is left out.
template <class R>
void render_all_players(plenvas::Canvas<R>& canvas, const RacePicture& picture, fonts::FontCache& fonts);

}  // namespace rallox::game::rendering
