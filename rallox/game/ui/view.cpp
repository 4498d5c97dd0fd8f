#include "rallox/game/ui/view.hpp"

#include "rallox/game/game.hpp"
#include "rallox/game/rendering/canvases.hpp"
#include "rallox/game/ui/theme.hpp"

namespace rallox::game::ui::view {

template <class R>
void render_menu(Game& game, plenvas::Canvas<R>& canvas) {
  theme::clear_screen(canvas);
  canvas.save();
  theme::Viewport::of_window({game.window_size[0], game.window_size[1]}).apply(canvas);
  theme::backdrop(canvas, game.time);
  canvas.restore();
}

template <class R>
void render_overlay(Game&, plenvas::Canvas<R>&) {}

template void render_menu(Game&, GameCanvas&);
template void render_menu(Game&, RecordingCanvas&);
template void render_overlay(Game&, GameCanvas&);
template void render_overlay(Game&, RecordingCanvas&);

}  // namespace rallox::game::ui::view
