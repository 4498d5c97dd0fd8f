#pragma once

// The game: one object that holds all game state and that the application shell drives on the
// event-loop thread. Input changes it, the fixed update moves it forward, rendering reads it:
//
//   shell ──input()──▶ Game ──update(step)──▶ Game ──render(canvas)──▶ picture ──present()──▶ window
//
// Each concern lives in its own module of a feature folder and works on these fields; this header
// only lists them.
//
// The scene machine (every change of `scene` is one of these):
//   Menu/Paused/Finished/Editor → Countdown   a race starts (Start race, Restart, Next race, test drive)
//   Countdown → Racing                          the race session's countdown ends
//   Racing → Finished                           the race is over (not a test drive)
//   Racing → Editor                             a test drive's race is over
//   Paused → Editor                             a test drive left through the pause menu
//   Racing ⇄ Paused                             pause keys / Resume
//   any → Menu                                  back to the main menu
//   Menu ⇄ Online                               Connect / leaving, a failed or closed connection
//   Menu ⇄ Editor                               the editor entry / the editor's leave command

#include "app/scene.hpp"
#include "editor/editor.hpp"
#include "look/theme.hpp"
#include "menu/menu.hpp"
#include "online/play.hpp"
#include "race/courses.hpp"
#include "race/cup.hpp"
#include "race/options.hpp"
#include "race/profile_link.hpp"
#include "race/state.hpp"
#include "race/tire_mark.hpp"
#include "seats/gamepads.hpp"
#include "seats/held_keys.hpp"
#include "seats/seats.hpp"
#include "sound/port.hpp"
#include "texts/texts.hpp"

#include "app/post_process.hpp"
#include "app/windows.hpp"
#include "hostrig_window/app_state.hpp"
#include "hostrig_window/window_data.hpp"

#include "rallox_logic/lang.hpp"
#include "rallox_logic/race_session.hpp"
#include "rallox_logic/simulation.hpp"
#include "rallox_logic/track.hpp"
#include "rallox_profile/options.hpp"
#include "rallox_profile/portal.hpp"
#include "rallox_profile/profile.hpp"
#include "rallox_profile/race_tracker.hpp"
#include "rallox_profile/records.hpp"
#include "rallox_profile/toasts.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rallox::game {

// The window mode that a menu action asked for and the input dispatch has not applied yet.
enum class FullscreenRequest : std::uint8_t { Windowed = 0, Fullscreen = 1, None = 2 };

class Game {
 public:
  // Builds everything the game holds before its first frame: gamepads, courses, profile, sound
  // set and the stored custom courses. Cannot fail: a part that cannot start is left out.
  Game();

  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Saves the profile; a failure prints one line and the profile stays in memory.
  void write_profile();

  // The fixed step: the shell calls it once per frame with 1/60 s (see update.cpp).
  void update(float step);

  // A window event from the shell: keys, pointer, resize, close, and the frame's chores on each
  // redraw request (see input.cpp).
  void input(hostrig_window::WindowId id, const hostrig_window::WindowEvent& event,
             hostrig_window::ActiveEventLoop& event_loop, hostrig_window::NoContext& user, GameWindows& windows);

  // Records the frame of the current scene on the canvas (see frame.cpp).
  void render(GameCanvas& canvas);
  // Draws the recorded frame through the post-process pass onto the window and shows it.
  void present(GameCanvas& canvas, hostrig_window::WindowData& window);

  // ---- Resources, released in reverse order ----
  Seats seats;  // the local seats with their devices
  Courses courses;
  std::optional<SoundPort> sounds;  // present for the whole run, silent without a device
  rallox_profile::Profile profile;
  rallox_profile::Toasts toasts;
  rallox_profile::Portal portal;
  LocalRace race;
  OnlinePlay online;
  std::optional<EditorState> editor;
  menu::MenuState menu;
  Texts texts;                               // the interface texts of `language`
  std::optional<ui::theme::FontPair> fonts;  // loaded by the first frame that draws text
  PostProcessCell post_process;              // made by the first presented frame

  // ---- The settings in use, chosen in the menus ----
  RaceOptions options;
  Volumes volumes;
  rallox_logic::Language language = rallox_logic::Language::English;

  // ---- Frame state ----
  Scene scene = Scene::Menu;
  float time = 0.0f;                                  // the game clock, seconds
  std::array<float, 2> window_size{1280.0f, 720.0f};  // physical pixels
  std::array<float, 2> mouse{};                       // window pixels
  // Carried out by the next frame's chores: the program ends, the window mode changes.
  bool quit_request = false;
  FullscreenRequest fullscreen_request = FullscreenRequest::None;
};

}  // namespace rallox::game
