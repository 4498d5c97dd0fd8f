#pragma once

// Window events and gamepad presses turned into game actions. Keys and the mouse act when their
// event arrives; the redraw event, once a frame just before drawing, drains the gamepads and runs
// the frame's chores:
//
//   keyboard ──▶ held keys, then by scene: menu_key │ pause │ online keys │ editor keys
//   pointer  ──▶ (menus only) hover selects, a click confirms, moves a slider or a seat, right = Back
//   redraw   ──▶ 1 pause/results page kept, gamepad presses by scene (input_gamepad.cpp)
//                2 leaderboard answers and queries  3 live split  4 fullscreen  5 quit
//
// Driving does not come through here: the racing update reads the held keys and the pads' state.

#include "menu/menu.hpp"
#include "seats/gamepads.hpp"
#include "seats/player.hpp"

#include "app/windows.hpp"
#include "hostrig_window/event.hpp"
#include "hostrig_window/event_loop.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

namespace rallox::game {
class Game;
}

namespace rallox::game::input {

using menu::MenuButton;

// One window event from the shell. A close request removes the window and ends the loop when no
// window is left.
void handle_window_event(Game& game, hostrig_window::WindowId id, const hostrig_window::WindowEvent& event,
                         hostrig_window::ActiveEventLoop& event_loop, GameWindows& windows);

// A key pressed on a menu page (scenes Menu, Paused and Finished, and the online leave question).
void menu_key(Game& game, std::string_view code, const hostrig_window::KeyboardInput& key);

// Racing → Paused, on the pause page with its first entry.
void pause_race(Game& game);

// The question whether to leave a running online race, over the race.
void ask_to_leave_online_race(Game& game);
// Out of online play back to the menu; the leave question of a race is taken down first, so the
// menu comes back on the page it was left on.
void leave_online_play(Game& game);

// The question whether to leave a running online race is the menu's page over the race.
bool leave_question_open(const Game& game);

// A ready seat of the device becomes unready, an unready one leaves; with the back tone.
void seat_back(Game& game, player::InputSource source);

// ---- gamepads ----

// The button presses of one frame. A seat cares which pads pressed (a set: twice in one frame is
// once), the menus how often a direction was pressed.
struct GamepadPresses {
  std::vector<MenuButton> directions;  // in the order pressed
  std::set<GamepadId> south;
  std::set<GamepadId> east;
  std::set<GamepadId> left_shoulder;
  std::set<GamepadId> right_shoulder;
  bool start = false;
  bool north = false;
  bool west = false;
};

// Only presses count: releases, connections and disconnections are skipped.
GamepadPresses collect_presses(std::span<const GamepadEvent> events);

// A pad button of a frame; 0 to 5 are the directions, with the code of their MenuButton.
enum class PadButton : std::uint8_t {
  Up = 0,
  Down = 1,
  Left = 2,
  Right = 3,
  Confirm = 4,
  Back = 5,
  South = 6,
  East = 7,
  West = 8,
  North = 9,
  Start = 10,
  LeftShoulder = 11,
  RightShoulder = 12,
};

constexpr PadButton direction(MenuButton button) { return static_cast<PadButton>(button); }

// South, East, West, North, Start, the shoulders (each once when any pad pressed it), then one
// direction per press.
std::vector<PadButton> pad_buttons(const GamepadPresses& presses);

// What a pad button asks of the online lobby.
struct OnlineLobbyCommand {
  enum class Kind : std::uint8_t { Car = 0, Track = 1, Bots = 2, Difficulty = 3, Weapons = 4, Ready = 5, Start = 6 };
  Kind kind = Kind::Ready;
  int step = 0;  // Car, Track and Bots

  friend bool operator==(const OnlineLobbyCommand&, const OnlineLobbyCommand&) = default;
};

std::optional<OnlineLobbyCommand> online_lobby_command(PadButton button);

// The frame's presses, acted on by scene.
void dispatch_gamepads(Game& game, const GamepadPresses& presses);

// The pads on the menu pages and on the players-and-cars page.
void gamepad_menus(Game& game, const GamepadPresses& presses);

}  // namespace rallox::game::input
