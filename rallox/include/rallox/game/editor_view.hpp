#pragma once

// The course editor's screen: the course from above, the selected segment, the course rules and
// the key help.

#include <plenvas/canvas/canvas.hpp>

namespace rallox::game {
class Game;
}

namespace rallox::game::editor_view {

// Clears the whole canvas; the map and side panels are not drawn yet.
template <class R>
void render_editor_view(Game& game, plenvas::Canvas<R>& canvas);

}  // namespace rallox::game::editor_view
