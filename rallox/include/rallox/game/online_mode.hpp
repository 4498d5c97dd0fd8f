#pragma once

// The game as a thin client of an online race: the server runs the race, the game forwards the
// player's input and turns the server's news into sounds, toasts and status texts.

namespace rallox::game {

class Game;

// The update of the Online scene, with the unscaled step: the game clock runs on the raw step,
// neither scaled nor frozen, while the connection is open.
void online_step(Game& game, float step);

}  // namespace rallox::game
