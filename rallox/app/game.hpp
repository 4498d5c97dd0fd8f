#pragma once

// The game: the composition of its parts, driven by the application shell on the event-loop
// thread. Input changes it, the fixed update moves it forward, rendering reads it:
//
//   shell ──input()──▶ Game ──update(step)──▶ Game ──render(canvas)──▶ picture ──present()──▶ window
//
// Each part owns its state and works on it in its own folder: the race (race/), the menus
// (menu/), the course editor (editor/), online play (online/). Beside them sit the state they
// share (the seats with their devices, the course lists, the race options and settings in use,
// the profile and its notices, the sound set) and the app's own (the scene, the clock, the
// window). The parts' functions take their own state and read-only views of the rest, and say
// what they need of the others; app/ carries that out (actions.cpp) and draws the frame
// (frame.cpp). This header only lists the parts.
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

#include "app/post_process.hpp"
#include "app/scene.hpp"
#include "editor/editor.hpp"
#include "look/font_pair.hpp"
#include "menu/state.hpp"
#include "online/play.hpp"
#include "race/courses.hpp"
#include "race/options.hpp"
#include "race/state.hpp"
#include "seats/seats.hpp"
#include "sound/port.hpp"
#include "texts/texts.hpp"

#include "hostrig_window/fwd.hpp"
#include "rallox_logic/lang.hpp"
#include "rallox_profile/portal.hpp"
#include "rallox_profile/profile.hpp"
#include "rallox_profile/toasts.hpp"

#include <array>
#include <cstdint>
#include <optional>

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

  // The shell's other three calls take the game's canvas and window map. They are member
  // templates only so that this header names no canvas, GPU or window type: input.cpp and
  // frame.cpp instantiate them for the game's own (GameWindows, GameCanvas and WindowData).

  // A window event from the shell: keys, pointer, resize, close, and the frame's chores on each
  // redraw request (see input.cpp).
  template <class Windows>
  void input(hostrig_window::WindowId id, const hostrig_window::WindowEvent& event,
             hostrig_window::ActiveEventLoop& event_loop, hostrig_window::NoContext& user, Windows& windows);

  // Records the frame of the current scene on the canvas (see frame.cpp).
  template <class Canvas>
  void render(Canvas& canvas);
  // Draws the recorded frame through the post-process pass onto the window and shows it.
  template <class Canvas, class WindowData>
  void present(Canvas& canvas, WindowData& window);

  // ---- Shared state and resources, released in reverse order ----
  Seats seats;  // the local seats with their devices
  Courses courses;
  std::optional<SoundPort> sounds;  // present for the whole run, silent without a device
  rallox_profile::Profile profile;
  rallox_profile::Toasts toasts;
  rallox_profile::Portal portal;

  // ---- The parts ----
  LocalRace race;
  OnlinePlay online;
  std::optional<EditorState> editor;  // while the editor is open
  menu::MenuState menu;

  // ---- The settings in use, chosen in the menus ----
  RaceOptions options;
  Volumes volumes;
  rallox_logic::Language language = rallox_logic::Language::English;
  Texts texts;  // the interface texts of `language`

  // ---- The app's own ----
  rallox::fonts::FontCache fonts;  // loaded by the first frame that draws text
  PostProcessCell post_process;    // made by the first presented frame
  Scene scene = Scene::Menu;
  float time = 0.0f;                                  // the game clock, seconds
  std::array<float, 2> window_size{1280.0f, 720.0f};  // physical pixels
  std::array<float, 2> mouse{};                       // window pixels
  bool mouse_known = false;                           // `mouse` was reported since start or focus
  // Carried out by the next frame's chores: the program ends, the window mode changes.
  bool quit_request = false;
  FullscreenRequest fullscreen_request = FullscreenRequest::None;
};

}  // namespace rallox::game
