#pragma once

// What each part reads of the game for one call: built from the game's parts, read-only. The frame
// hands them to the views, the actions to the parts' functions.

#include "app/scene.hpp"
#include "editor/view.hpp"
#include "menu/menu.hpp"
#include "online/picture.hpp"
#include "race/picture.hpp"

namespace rallox::game {

class Game;

// What the race's pictures read of the game.
RacePicture race_picture(const Game& game);
// What the online scene's pictures read of the game.
OnlinePicture online_picture(const Game& game);
// What the editor's screen reads of the game. Needs an open editor.
EditorPicture editor_picture(const Game& game);
// What the menu's pages are built from.
menu::View menu_view(const Game& game);
// The scene as the menu tells it apart.
menu::Place menu_place(Scene scene);

}  // namespace rallox::game
