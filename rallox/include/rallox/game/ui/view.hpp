#pragma once

// The menu as the window sees it: what the pointer is over.

#include "rallox/game/ui/layout.hpp"

namespace rallox::game {
class Game;
}

namespace rallox::game::ui::view {

// What a point of the window (pixels) is over on the current page: the point is mapped through
// the letterbox of the window size, and the current page's entries decide what can be hit.
layout::MenuHit hit_test(const Game& game, plenvas::Float2 window_point);

}  // namespace rallox::game::ui::view
