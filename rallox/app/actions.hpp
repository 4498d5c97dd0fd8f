#pragma once

// The game's actions, each one part's function run with what it reads of the others and followed
// by what it asks of them: a race that starts turns the scene to its countdown, a finished race
// shows its results, and so on. The window input and the gamepads turn devices into these calls,
// and the update calls the race's.
//
//   start_race         race (from the options, or the editor's course for a test drive) → Countdown
//   finish_race        race over: a test drive goes back to the editor, else the race is filed
//                      and the results page comes up (Finished)
//   finish_test_drive  race dropped → Editor, engines off, menu music
//   fail_online        online play ended with a status text → Menu, menu music
//   open_editor        a new course in the editor → Editor
//   editor_command     the editor's command; a save reads the stored courses again, a test drive
//                      seats the commanding device and starts the race, leaving → Menu

#include "editor/editor.hpp"
#include "editor/view.hpp"
#include "online/picture.hpp"
#include "race/picture.hpp"
#include "seats/player.hpp"

#include <string>
#include <string_view>

namespace rallox::game {

class Game;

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

// Ends online play with `text` as the online page's status, closes the leave question and goes
// back to the menu.
void fail_online(Game& game, std::string text);

// Opens the editor on a new course; the scene turns Editor.
void open_editor(Game& game);

// One editor command from a device (see editor_command of the editor) carried out in the game.
void editor_command(Game& game, const EditorCommand& command, player::InputSource source);

// An editor key pressed on the keyboard, with Shift read from the held keys; the keyboard stands
// for the arrows seat.
void editor_key(Game& game, std::string_view code);

// What the race's pictures read of the game this frame.
RacePicture race_picture(const Game& game);
// What the online scene's pictures read of the game this frame.
OnlinePicture online_picture(const Game& game);
// What the editor's screen reads of the game this frame. Needs an open editor.
EditorPicture editor_picture(const Game& game);

}  // namespace rallox::game
