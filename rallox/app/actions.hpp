#pragma once

// The game's actions, each one part's function run with what it reads of the others and followed
// by what it asks of them: a race that starts turns the scene to its countdown, a finished race
// shows its results, a menu entry that leaves the race goes back to the main menu, and so on. The
// window input and the gamepads turn devices into these calls, and the update calls the race's
// and online play's.
//
//   start_race          race (from the options, or the editor's course for a test drive) → Countdown
//   finish_race         race over: a test drive goes back to the editor, else the race is filed
//                       and the results page comes up (Finished)
//   finish_test_drive   race dropped → Editor, engines off, menu music
//   fail_online         online play ended with a status text → Menu, menu music
//   leave_online        online play ended → Menu, menu music
//   open_editor         a new course in the editor → Editor
//   editor_command      the editor's command; a save reads the stored courses again, a test drive
//                       seats the commanding device and starts the race, leaving → Menu
//   confirm, back, ...  the menu's actions, then their outcome (act_on): races, the main menu
//                       (the cup's end), Resume, connecting, the editor, quitting, the window mode

#include "editor/editor.hpp"
#include "menu/actions.hpp"
#include "menu/menu.hpp"
#include "menu/setting_id.hpp"
#include "seats/player.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace rallox::game {

class Game;

// What a menu action works on in the game, with the menu shown in `place`.
menu::Context menu_context(Game& game, menu::Place place);

// ---- races ----

// Starts a race from the current choices; the scene turns Countdown. Does nothing (and leaves any
// previous race as it was) without a seat, for a course index that names no course, or when the
// course plan does not build.
void start_race(Game& game);

// The racing update found the race over: a test drive goes back to the editor; any other race is
// filed and its results shown.
void finish_race(Game& game);

// Back from a test drive to the editor: the race is dropped, the engines stop and the menu music
// plays again.
void finish_test_drive(Game& game);

// ---- online play ----

// Ends online play with `text` as the online page's status, closes the leave question and goes
// back to the menu.
void fail_online(Game& game, std::string text);

// Ends online play from the menu: disconnects, shows the menu scene and its music.
void leave_online(Game& game);

// ---- the editor ----

// Opens the editor on a new course; the scene turns Editor.
void open_editor(Game& game);

// One editor command from a device (see editor_command of the editor) carried out in the game.
void editor_command(Game& game, const EditorCommand& command, player::InputSource source);

// An editor key pressed on the keyboard, with Shift read from the held keys; the keyboard stands
// for the arrows seat.
void editor_key(Game& game, std::string_view code);

// ---- the menu ----

// The menu's actions (menu/actions.hpp) run on the game, then their outcome.
void menu_button(Game& game, menu::MenuButton button);
void confirm(Game& game);
void adjust_selected(Game& game, int delta);
void adjust_setting(Game& game, SettingId id, int delta);
void back(Game& game);
bool lobby_device(Game& game, player::InputSource source, menu::SeatAction action);
void step_slot_car(Game& game, std::size_t seat, int d);
void enforce_unlocks(Game& game);

// Ends a running cup (recording the win when the player earned it) and shows the main menu. A
// test drive left this way goes straight back to the editor.
void return_to_main_menu(Game& game);

// The results page, set up once per finish (see menu::show_results).
void show_results(Game& game);

}  // namespace rallox::game
