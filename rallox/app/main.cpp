// The program's entry: the game, its menu music, and the window it opens in (fullscreen when the
// profile says so), run by the shell until the event loop ends.

#include "app/entry.hpp"
#include "app/game.hpp"

#include <memory>

int main() {
  using rallox::game::Game;
  return rallox::main<Game>([] {
    auto game = std::make_unique<Game>();
    // The song is ready before the window opens, so the menu never shows in silence.
    if (game->sounds) game->sounds->start_menu_music();
    const bool fullscreen = game->profile.settings.fullscreen;
    return rallox::Launch<Game>{std::move(game), fullscreen};
  });
}
