#pragma once

// What the menu entries do: confirming, adjusting left and right, Back on every page, the settings
// with their write-back into the profile, the players-and-cars page's seats, the leaderboard's
// query and the results page.
//
//   menu_button ──▶ selection moves │ adjust_selected ──▶ adjust_setting ──▶ settings write-back
//               │                   │                                        (profile saved)
//               └──▶ confirm / back ──▶ page stack, and an Outcome for the game: races, the main
//                                        menu, connecting, the editor, quitting, ...
//
// An action does the menu's part at once (pages, tones, settings, seats) and returns what the
// rest of the game is to do; the keyboard, mouse and gamepad dispatch only turn devices into these
// calls and carry the outcome out.

#include "menu/menu.hpp"
#include "menu/setting_id.hpp"
#include "menu/state.hpp"
#include "online/play.hpp"
#include "race/courses.hpp"
#include "race/options.hpp"
#include "race/state.hpp"
#include "seats/player.hpp"
#include "seats/seats.hpp"
#include "sound/port.hpp"
#include "texts/texts.hpp"

#include "rallox_logic/lang.hpp"
#include "rallox_profile/profile.hpp"
#include "rallox_profile/toasts.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace rallox::game::menu {

// What a menu action asks of the rest of the game, after doing its own part.
enum class Outcome : std::uint8_t {
  None = 0,
  StartRace = 1,            // start a race from the current choices
  NextCupRace = 2,          // the cup's next round, then its race
  MainMenu = 3,             // the main menu (the page stack is reset already): a cup ends, a test drive
                            // goes back to the editor instead
  Resume = 4,               // the paused race drives on
  Quit = 5,                 // the program is to end
  Connect = 6,              // connect with the online options stored in the profile
  LeaveOnline = 7,          // end online play
  OpenEditor = 8,           // the course editor on a new course
  ForgetConnectStatus = 9,  // the online page was left: what it said about connecting goes
  Windowed = 10,            // the window is to leave fullscreen
  Fullscreen = 11,          // the window is to go fullscreen
};

// What a menu action works on: the menu, the shared state that the menus change (seats, race
// options, the settings in use and the profile they are stored in, notices, the sound set), and
// what it only reads.
struct Context {
  MenuState& menu;
  SeatLobby& lobby;
  RaceOptions& options;
  Volumes& volumes;
  rallox_logic::Language& language;
  Texts& texts;  // the table of `language`, replaced with it
  rallox_profile::Profile& profile;
  rallox_profile::Toasts& toasts;
  std::optional<SoundPort>& sounds;

  const Courses& courses;
  const LocalRace& race;
  const OnlinePlay& online;
  Place place = Place::Menu;
  float time = 0.0f;              // the game clock
  std::array<float, 2> window{};  // pixels

  // The same state, read-only, for the pages.
  View view() const;
};

// Moves the selection (the track grid steps by rows and columns) or runs the selected entry.
Outcome menu_button(const Context& at, MenuButton button);
Outcome confirm(const Context& at);
// Left (-1) or right (+1) on the selected entry: a setting changes, a leaderboard filter part
// steps; other entries do nothing.
Outcome adjust_selected(const Context& at, int delta);
// Changes one setting, hands the volumes to the sound set and stores the settings in the
// profile, which is saved.
Outcome adjust_setting(const Context& at, SettingId id, int delta);
Outcome back(const Context& at);
// Moves seats with a locked car, and a locked built-in course, to the next unlocked ones.
void enforce_unlocks(const Context& at);
// The main page with an empty history; the rest of going back to the main menu is the game's.
Outcome return_to_main_menu(const Context& at);
// Asks the server for the leaderboard of the filter, connecting first when needed.
void query_leaderboard(MenuState& menu, float time);

// The results page with its first entry chosen, set up once per finish, and a finished time
// trial's times sent to the leaderboard connection. The finish does it in the same step, so keys
// that come before the next frame already act on the results page.
void show_results(const Context& at);

// ---- seats ----

// One device's action on the players-and-cars page: true when it was used there, false when it
// is ordinary menu input.
bool lobby_device(const Context& at, player::InputSource source, SeatAction action);

// Moves the seat's car choice to the next unlocked car in direction `d` (+1 or -1), makes the
// seat unready and plays the navigate tone, even when no other car is unlocked. A seat index
// beyond the seats does nothing.
void step_slot_car(const Context& at, std::size_t seat, int d);

}  // namespace rallox::game::menu
