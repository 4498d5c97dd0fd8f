/*
 * Clears the canvas for the editor's screen and reads nothing of the game; the template is
 * instantiated here for both canvas types.
 */
#include "rallox/game/editor_view.hpp"

#include "rallox/game/rendering/canvases.hpp"
#include "rallox/game/ui/theme.hpp"

namespace rallox::game::editor_view {

template <class R>
void render_editor_view(Game&, plenvas::Canvas<R>& canvas) {
  ui::theme::clear_screen(canvas);
}

template void render_editor_view(Game&, GameCanvas&);
template void render_editor_view(Game&, RecordingCanvas&);

}  // namespace rallox::game::editor_view
