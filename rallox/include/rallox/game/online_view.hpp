#pragma once

// The online scene once a connection is under way: the room's lobby, the start countdown, the
// race and its results, as the online state holds them.

#include <plenvas/canvas/canvas.hpp>

namespace rallox::game {
class Game;
}

namespace rallox::game::online_view {

// Clears the whole canvas; the lobby, countdown, race and results views are not drawn yet.
template <class R>
void render_online_view(Game& game, plenvas::Canvas<R>& canvas);

}  // namespace rallox::game::online_view
