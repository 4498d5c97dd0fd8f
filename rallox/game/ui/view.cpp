#include "rallox/game/ui/view.hpp"

#include "rallox/game/game.hpp"
#include "rallox/game/menu.hpp"
#include "rallox/game/ui/theme.hpp"

#include <vector>

namespace rallox::game::ui::view {

layout::MenuHit hit_test(const Game& game, plenvas::Float2 window_point) {
  const plenvas::Float2 point = theme::Viewport::of_window(game.window_size).to_layout(window_point);
  std::vector<RowStyle> styles;
  for (const menu::Entry& entry : menu::entries_of(game, game.menu.stack.page)) {
    styles.push_back(menu::row(game, entry).style);
  }
  return layout::hit_test(menu::page_layout(game), point, styles, game.lobby.slots.size());
}

}  // namespace rallox::game::ui::view
