/*
 * Finds the menu entry under the pointer and draws the menu scene's background. Both use the
 * letterbox of the same window size, so what is hit matches what is seen.
 */
#include "rallox/game/ui/view.hpp"

#include "rallox/game/game.hpp"
#include "rallox/game/menu.hpp"
#include "rallox/game/rendering/canvases.hpp"
#include "rallox/game/ui/theme.hpp"

#include <vector>

namespace rallox::game::ui::view {

layout::MenuHit hit_test(const Game& game, plenvas::Float2 window_point) {
  const plenvas::Float2 point = theme::Viewport::of_window(game.window_size).to_layout(window_point);
  // One style per entry, in the page's entry order.
  std::vector<RowStyle> styles;
  for (const menu::Entry& entry : menu::entries_of(game, game.menu.stack.page)) {
    styles.push_back(menu::row(game, entry).style);
  }
  return layout::hit_test(menu::page_layout(game), point, styles, game.lobby.slots.size());
}

template <class R>
void render_menu(Game& game, plenvas::Canvas<R>& canvas) {
  // Cleared before the letterbox applies, so the bars outside the layout are covered too.
  theme::clear_screen(canvas);
  canvas.save();
  theme::Viewport::of_window({game.window_size[0], game.window_size[1]}).apply(canvas);
  theme::backdrop(canvas, game.time);
  // Takes the letterbox off again, so later drawing starts from the caller's transform.
  canvas.restore();
}

template <class R>
void render_overlay(Game&, plenvas::Canvas<R>&) {}

template void render_menu(Game&, GameCanvas&);
template void render_menu(Game&, RecordingCanvas&);
template void render_overlay(Game&, GameCanvas&);
template void render_overlay(Game&, RecordingCanvas&);

}  // namespace rallox::game::ui::view
