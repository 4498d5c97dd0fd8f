// The game in its real shell on an X display, driven as a player would drive it: key events and a
// virtual game controller go into SDL's own queue, the shell's event loop takes them out, and the
// game's window input and gamepad service act on them.

#include "app/game.hpp"
#include "app/views.hpp"
#include "menu/layout.hpp"
#include "menu/menu.hpp"
#include "menu/view.hpp"

#include "app/entry.hpp"
#include "look/theme.hpp"

#include "child_process.hpp"
#include "game_fixture.hpp"
#include "window_driver.hpp"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rallox::game {
namespace {

using hostrig_window::ActiveEventLoop;
using hostrig_window::WindowId;
using ui::Page;

// The game with a script of steps around it. Each frame, after the game's update, the current
// step runs; it answers whether it is done, and the script moves on. The events a step puts into
// SDL's queue reach the game in the loop's next pass.
class Scripted {
 public:
  using Step = std::function<bool(Scripted&)>;

  // Without its sound set: rendering a song takes seconds in a debug build, and the game runs
  // the same without one.
  explicit Scripted(std::vector<Step> steps) : steps_(std::move(steps)) { game.sounds.reset(); }

  void update(float step) {
    game.update(step);
    ++frames;
    if (window_id != 0 && next_ < steps_.size() && steps_[next_](*this)) ++next_;
    // A script that stalls must not hold the test: the quit event closes the window.
    if (frames == frame_limit) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }
  void render(GameCanvas& canvas) { game.render(canvas); }
  void input(WindowId id, const hostrig_window::WindowEvent& event, ActiveEventLoop& loop,
             hostrig_window::NoContext& user, GameWindows& windows) {
    window_id = id;
    game.input(id, event, loop, user, windows);
  }
  void present(GameCanvas& canvas, hostrig_window::WindowData& data) { game.present(canvas, data); }

  bool finished_script() const { return next_ == steps_.size(); }

  Game game;
  WindowId window_id = 0;
  int frames = 0;
  std::vector<std::string> log;  // what the steps saw
  static constexpr int frame_limit = 600;

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

std::string shown(const Game& game) {
  return "scene " + std::to_string(int(game.scene)) + " page " + std::to_string(int(game.menu.stack.page)) +
         " selection " + std::to_string(game.menu.stack.selection);
}

// ---- steps ----

Scripted::Step wait_frames(int n) {
  return [n, left = n](Scripted&) mutable { return --left <= 0; };
}

Scripted::Step wait_for(std::function<bool(const Game&)> done) {
  return [done = std::move(done)](Scripted& s) { return done(s.game); };
}

Scripted::Step note() {
  return [](Scripted& s) {
    s.log.push_back(shown(s.game));
    return true;
  };
}

Scripted::Step act(std::function<void(Scripted&)> action) {
  return [action = std::move(action)](Scripted& s) {
    action(s);
    return true;
  };
}

void push_key(WindowId window, SDL_Scancode key, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = window;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = key;
  SDL_PushEvent(&event);
}

Scripted::Step key(SDL_Scancode code) {
  return act([code](Scripted& s) {
    push_key(s.window_id, code, true);
    push_key(s.window_id, code, false);
  });
}

// The X server's pointer starts in the middle of the screen, where it hovers over some entry of
// the main page and chooses it; the player puts it on Play (the window has the layout's size).
void pointer_to_play(Scripted& s) {
  const auto play = menu::page_layout(menu_view(s.game)).entry_rect(0);
  if (!play) return;
  SDL_WarpMouseInWindow(SDL_GetWindowFromID(s.window_id), static_cast<int>(play->x + play->w / 2),
                        static_cast<int>(play->y + play->h / 2));
}

// The countdown and the race itself take game time that the test need not wait for.
void fast_clock(Scripted& s) { s.game.portal.controls->time_scale = 20.0f; }
void normal_clock(Scripted& s) { s.game.portal.controls->time_scale = 1.0f; }

bool in_scene(const Game& game, Scene scene) { return game.scene == scene; }

// Runs the script in the real shell with a real window; the game is still there afterwards.
struct Run {
  std::unique_ptr<hostrig_window::AppState<Scripted, GameCanvas>> state;
  bool loop_ended = false;
};

class Devices : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    if (server_.name().empty()) GTEST_SKIP() << "no Xvfb (package xvfb)";
    ::setenv("DISPLAY", server_.name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  static Scripted& run(std::unique_ptr<hostrig_window::AppState<Scripted, GameCanvas>>& state,
                       std::vector<Scripted::Step> steps) {
    auto event_loop = hostrig_window::EventLoop::create();
    EXPECT_TRUE(event_loop.has_value());
    auto app = std::make_unique<Scripted>(std::move(steps));
    Scripted& scripted = *app;
    state = std::make_unique<hostrig_window::AppState<Scripted, GameCanvas>>(
        std::move(app), updates_per_second,
        [&scripted](ActiveEventLoop& active) { return open_windows(scripted, active, window_attributes(false)); });
    if (event_loop) event_loop->run(*state);
    return state->app();
  }

  rallox::testing::XServer server_;
};

// The window opens under the resting pointer, over an entry of the main page below Play. Resting
// is no choice of the player's: the main page keeps Play selected, and Enter opens it.
TEST_F(Devices, ThePointerRestingWhereTheWindowOpensChoosesNothing) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_WarpMouseGlobal(800, 450);  // the middle of the screen
  std::unique_ptr<hostrig_window::AppState<Scripted, GameCanvas>> state;
  Scripted& s = run(
      state,
      {
          wait_frames(5),
          act([](Scripted& s) {
            const ui::layout::MenuHit hit = ui::view::hit_test(menu_view(s.game), {s.game.mouse[0], s.game.mouse[1]});
            const bool over_another = hit.kind == ui::layout::MenuHit::Kind::Entry && hit.index > 0;
            s.log.push_back(over_another ? "over another entry" : "elsewhere");
          }),
          note(),
          key(SDL_SCANCODE_RETURN),
          wait_frames(1),
          note(),
          act([](Scripted&) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
          }),
      });
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  EXPECT_TRUE(s.finished_script());
  const std::vector<std::string> expected{"over another entry", "scene 0 page 0 selection 0",
                                          "scene 0 page 1 selection 0"};
  EXPECT_EQ(s.log, expected);
}

// Menu to race to results and out through the quit question, on the keyboard. The loop ends
// because the game asked it to, not because the script ran out of frames.
TEST_F(Devices, AKeyboardPlayerRacesAndQuits) {
  std::unique_ptr<hostrig_window::AppState<Scripted, GameCanvas>> state;
  Scripted& s = run(state, {
                               act(pointer_to_play),
                               wait_frames(5),  // past the keyboard gate of the first focus
                               key(SDL_SCANCODE_RETURN),
                               note(),  // Play
                               key(SDL_SCANCODE_RETURN),
                               note(),  // the course choice
                               key(SDL_SCANCODE_RETURN),
                               note(),  // players and cars
                               key(SDL_SCANCODE_SPACE),
                               key(SDL_SCANCODE_SPACE),
                               key(SDL_SCANCODE_SPACE),
                               wait_frames(1),
                               note(),  // the countdown
                               act(fast_clock),
                               wait_for([](const Game& g) { return in_scene(g, Scene::Racing); }),
                               note(),  // racing
                               act([](Scripted& s) { testing::finish_race_now(s.game); }),
                               wait_frames(1),
                               note(),  // the results
                               key(SDL_SCANCODE_DOWN),
                               key(SDL_SCANCODE_RETURN),
                               act(normal_clock),
                               wait_frames(1),
                               note(),  // the main menu
                               key(SDL_SCANCODE_ESCAPE),
                               key(SDL_SCANCODE_DOWN),
                               key(SDL_SCANCODE_RETURN),
                           });
  EXPECT_TRUE(s.finished_script());
  EXPECT_LT(s.frames, Scripted::frame_limit) << "the loop was ended by the test's quit event";
  EXPECT_TRUE(s.game.quit_request);
  const std::vector<std::string> expected{
      "scene 0 page 1 selection 0",   // Play, on the single race
      "scene 0 page 2 selection 0",   // the first course
      "scene 0 page 3 selection 8",   // on Start race
      "scene 1 page 3 selection 8",   // Countdown
      "scene 2 page 3 selection 8",   // Racing
      "scene 4 page 17 selection 0",  // Finished
      "scene 0 page 0 selection 0",   // the main menu
  };
  EXPECT_EQ(s.log, expected);
}

// ---- a virtual game controller ----

// A standard gamepad made by SDL's virtual joystick driver, so its events travel SDL's own path:
// the joystick update turns button changes into controller events in the queue.
struct VirtualPad {
  int device_index = -1;
  SDL_Joystick* joystick = nullptr;

  void plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Rallox test pad";
    device_index = SDL_JoystickAttachVirtualEx(&desc);
    if (device_index >= 0) joystick = SDL_JoystickOpen(device_index);
  }
  void unplug() {
    if (joystick == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
  }
  // Down and up again; `times` presses land in the queue before the game's next frame.
  void press(SDL_GameControllerButton button, int times = 1) {
    for (int i = 0; i < times; ++i) {
      SDL_JoystickSetVirtualButton(joystick, button, 1);
      SDL_JoystickUpdate();
      SDL_JoystickSetVirtualButton(joystick, button, 0);
      SDL_JoystickUpdate();
    }
  }
  void set_axis(SDL_GameControllerAxis axis, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick, axis, value); }
};

Scripted::Step pad_press(VirtualPad& pad, SDL_GameControllerButton button, int times = 1) {
  return act([&pad, button, times](Scripted&) { pad.press(button, times); });
}

float first_throttle(const Game& game) {
  return game.race.state && !game.race.state->players.empty() ? game.race.state->players[0].car.throttle : -1.0f;
}

Scripted::Step note_throttle() {
  return [](Scripted& s) {
    s.log.push_back(first_throttle(s.game) > 0.0f ? "throttle" : "no throttle");
    return true;
  };
}

// The same way from the menu into a race on a pad, then the pause, and the pad pulled out
// while the car drives.
TEST_F(Devices, AGamepadPlayerRacesAndUnplugsThePadMidRace) {
  VirtualPad pad;
  std::unique_ptr<hostrig_window::AppState<Scripted, GameCanvas>> state;
  Scripted& s =
      run(state, {
                     act(pointer_to_play),
                     wait_frames(5),
                     act([&pad](Scripted&) { pad.plug(); }),
                     wait_for([](const Game& g) { return g.seats.gamepads && !g.seats.gamepads->connected().empty(); }),
                     pad_press(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2),
                     wait_frames(1),
                     note(),  // two steps down in one frame
                     pad_press(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, 2),
                     wait_frames(1),
                     note(),  // and back on Play
                     pad_press(pad, SDL_CONTROLLER_BUTTON_A),
                     wait_frames(1),
                     pad_press(pad, SDL_CONTROLLER_BUTTON_A),
                     wait_frames(1),
                     pad_press(pad, SDL_CONTROLLER_BUTTON_A),
                     wait_frames(1),
                     note(),  // players and cars
                     pad_press(pad, SDL_CONTROLLER_BUTTON_A),
                     wait_frames(1),
                     pad_press(pad, SDL_CONTROLLER_BUTTON_A),
                     wait_frames(1),
                     act([](Scripted& s) {
                       s.log.push_back(s.game.seats.lobby.slots.size() == 1 && s.game.seats.lobby.slots[0].ready
                                           ? "one ready seat"
                                           : "seats not as expected");
                     }),
                     pad_press(pad, SDL_CONTROLLER_BUTTON_A),
                     wait_frames(1),
                     note(),  // the countdown
                     act(fast_clock),
                     wait_for([](const Game& g) { return in_scene(g, Scene::Racing); }),
                     act(normal_clock),
                     pad_press(pad, SDL_CONTROLLER_BUTTON_START),
                     wait_frames(1),
                     note(),  // paused
                     pad_press(pad, SDL_CONTROLLER_BUTTON_START),
                     wait_frames(1),
                     note(),  // resumed at once
                     act([&pad](Scripted&) { pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767); }),
                     wait_frames(2),
                     note_throttle(),
                     act([&pad](Scripted&) { pad.unplug(); }),
                     wait_frames(2),
                     note_throttle(),
                     act([](Scripted& s) {
                       s.log.push_back(s.game.seats.gamepads->connected().empty() ? "no pad" : "a pad");
                       SDL_Event quit{};
                       quit.type = SDL_QUIT;
                       SDL_PushEvent(&quit);
                     }),
                 });
  pad.unplug();
  EXPECT_TRUE(s.finished_script());
  EXPECT_LT(s.frames, Scripted::frame_limit);
  const std::vector<std::string> expected{
      "scene 0 page 0 selection 2",  // D-pad down twice
      "scene 0 page 0 selection 0",  // up twice
      "scene 0 page 3 selection 8",  // on Start race
      "one ready seat",
      "scene 1 page 3 selection 8",   // Countdown
      "scene 3 page 16 selection 0",  // Paused
      "scene 2 page 16 selection 0",  // Racing again
      "throttle",
      "no throttle",
      "no pad",
  };
  EXPECT_EQ(s.log, expected);
}

// A fullscreen window takes the display's size and need not report a resize. The game learns its
// real size when it opens, so the pages are laid out, letterboxed and hit in the real window.
TEST_F(GameFixture, AFullscreenStartLaysOutAndHitsThePagesInTheRealSize) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto loop = hostrig_window::EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error().message;
  ActiveEventLoop active;
  Game game;
  game.sounds.reset();
  GameWindows windows = open_windows(game, active, window_attributes(true));
  ASSERT_EQ(windows.size(), 1u);
  auto& [id, entry] = *windows.begin();
  const float width = static_cast<float>(entry.data.config.width);
  const float height = static_cast<float>(entry.data.config.height);
  if (width == 1280.0f && height == 720.0f) GTEST_SKIP() << "the display is as large as the window";
  EXPECT_EQ(game.window_size, (std::array<float, 2>{width, height}));
  EXPECT_EQ(entry.canvas.width(), entry.data.config.width);

  // The middle of the Settings row, in the real window's pixels under its letterbox.
  const std::vector<menu::Entry> entries = menu::entries_of(menu_view(game), Page::Main);
  const auto settings_index = static_cast<std::size_t>(
      std::find(entries.begin(), entries.end(), menu::Entry{menu::Entry::Page{Page::Settings}}) - entries.begin());
  const auto row = menu::page_layout(menu_view(game)).entry_rect(settings_index);
  ASSERT_TRUE(row.has_value());
  const auto viewport = ui::theme::Viewport::of_window({width, height});
  const float x = viewport.offset[0] + viewport.scale * (row->x + row->w / 2.0f);
  const float y = viewport.offset[1] + viewport.scale * (row->y + row->h / 2.0f);
  const auto send = [&](const hostrig_window::WindowEvent& event) {
    hostrig_window::NoContext none;
    game.input(id, event, active, none, windows);
  };
  send(hostrig_window::CursorMoved{5.0, 5.0});
  send(hostrig_window::CursorMoved{x, y});
  EXPECT_EQ(game.menu.stack.selection, settings_index);
  send(hostrig_window::MouseInput{hostrig_window::MouseButton::Left, true});
  EXPECT_EQ(game.menu.stack.page, Page::Settings);
}

}  // namespace
}  // namespace rallox::game
