#pragma once

// The game as a thin client of an online race: the server runs the race, the game forwards the
// player's input and turns the server's news into sounds, toasts and status texts.
//
// The lobby actions change nothing here: each asks the server once, and the server's next lobby
// state brings the change back. Without an online state they do nothing.

#include <string>

namespace rallox::game {

class Game;

// The update of the Online scene, with the unscaled step: the game clock runs on the raw step,
// neither scaled nor frozen. It applies the server's news, ends online play when the connection
// has closed or the server has not answered for 10 s, and while racing sends this frame's driving
// input from the first seat's device (both hands' keys without a seat), or zeros while the leave
// question is open.
void online_step(Game& game, float step);

// Ends online play with `text` as the online page's status, closes the leave question and goes
// back to the menu.
void fail_online(Game& game, std::string text);

// Asks for the next (+1) or previous (-1) car of the six.
void online_step_car(Game& game, int step);
// Asks for more or fewer computer drivers, kept within 0..3.
void online_step_bots(Game& game, int step);
// Asks for the next or previous course of the twelve.
void online_step_track(Game& game, int step);
// Asks for the next difficulty, wrapping after the third.
void online_step_difficulty(Game& game);

}  // namespace rallox::game
