#pragma once

// The menus on the window: what the pointer is over, the menu scene as a whole, and the pause or
// results page laid over a race picture. Pages are drawn in the 1280×720 layout letterboxed into
// the window.

#include "rallox/game/ui/layout.hpp"

#include <plenvas/canvas/canvas.hpp>

namespace rallox::game {
class Game;
}

namespace rallox::game::ui::view {

// What a point of the window (pixels) is over on the current page: the point is mapped through
// the letterbox of the window size, and the current page's entries decide what can be hit.
layout::MenuHit hit_test(const Game& game, plenvas::Float2 window_point);

// The whole canvas cleared, then the backdrop under the letterbox; the pages are not drawn yet.
template <class R>
void render_menu(Game& game, plenvas::Canvas<R>& canvas);

// The pause or results page over the race picture already on the canvas. The pages themselves
// are not drawn yet: for now the race picture stays as it is.
template <class R>
void render_overlay(Game& game, plenvas::Canvas<R>& canvas);

}  // namespace rallox::game::ui::view
