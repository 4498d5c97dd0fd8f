/*
 * Bundles parts of the game into the values that the race, online, editor and menu code read. Each
 * brace list is matched by position, so its order must follow the bundle's declaration; menu_view
 * also passes the scene through menu_place.
 */
#include "app/views.hpp"

#include "app/game.hpp"

namespace rallox::game {

RacePicture race_picture(const Game& game) {
  return {game.race,         game.seats.lobby.slots.size(), game.texts, game.language,
          game.options.mode, game.options.weather,          game.time,  game.window_size};
}

OnlinePicture online_picture(const Game& game) { return {game.online, game.texts, game.time, game.window_size}; }

EditorPicture editor_picture(const Game& game) { return {*game.editor, game.texts, game.time, game.window_size}; }

menu::Place menu_place(Scene scene) {
  switch (scene) {
    case Scene::Menu:
      return menu::Place::Menu;
    case Scene::Online:
      return menu::Place::Online;
    // These scenes leave the switch for Place::Other. Without a default label, a compiler can warn
    // about a Scene that has no case.
    case Scene::Countdown:
    case Scene::Racing:
    case Scene::Paused:
    case Scene::Finished:
    case Scene::Editor:
      break;
  }
  return menu::Place::Other;
}

menu::View menu_view(const Game& game) {
  return {game.menu,       menu_place(game.scene), game.texts,   game.language, game.options, game.volumes,
          game.profile,    game.seats.lobby,       game.courses, game.race,     game.online,  game.time,
          game.window_size};
}

}  // namespace rallox::game
