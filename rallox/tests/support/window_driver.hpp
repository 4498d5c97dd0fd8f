#pragma once

// Hands a headless game the window events the shell would: keys with their text, the pointer,
// and the frame loop's pass of update then redraw. The window map stays empty, so nothing is
// drawn, and the event loop is the shell's own loop state without a window library.

#include "app/game.hpp"
#include "app/windows.hpp"

#include "rallox_logic/race_session.hpp"

#include "hostrig_window/app_state.hpp"
#include "hostrig_window/event.hpp"
#include "hostrig_window/event_loop.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rallox::game::testing {

class WindowDriver {
 public:
  explicit WindowDriver(Game& game) : game_(game) {}

  void send(const hostrig_window::WindowEvent& event) {
    hostrig_window::NoContext none;
    game_.input(window_id, event, loop_, none, windows_);
  }

  // A press with the text it types (none for keys that type nothing), then its release.
  void key(std::string_view code, std::string text = "") {
    send(hostrig_window::KeyboardInput{code, true, false, std::move(text)});
    send(hostrig_window::KeyboardInput{code, false, false, ""});
  }
  void hold(std::string_view code) { send(hostrig_window::KeyboardInput{code, true, false, ""}); }
  void repeat(std::string_view code) { send(hostrig_window::KeyboardInput{code, true, true, ""}); }

  void move_to(float x, float y) { send(hostrig_window::CursorMoved{x, y}); }
  void click(hostrig_window::MouseButton button, float x, float y) {
    move_to(x, y);
    send(hostrig_window::MouseInput{button, true});
    send(hostrig_window::MouseInput{button, false});
  }

  void redraw() { send(hostrig_window::RedrawRequested{}); }
  // One pass of the frame loop: the fixed update, then the frame's redraw.
  void frame() {
    game_.update(rallox_logic::game_step);
    redraw();
  }
  // Frames until `done` holds, at most `limit`; whether it came to hold.
  bool frames_until(const std::function<bool(const Game&)>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      frame();
      if (done(game_)) return true;
    }
    return false;
  }
  // Frames until the countdown has given way to the race, at most `limit`; whether it did.
  bool frames_until_racing(int limit = 600) {
    return frames_until([](const Game& g) { return g.scene == Scene::Racing; }, limit);
  }

  hostrig_window::ActiveEventLoop& loop() { return loop_; }
  GameWindows& windows() { return windows_; }

  static constexpr hostrig_window::WindowId window_id = 1;

 private:
  Game& game_;
  hostrig_window::ActiveEventLoop loop_;
  GameWindows windows_;
};

// Ends the running race at once with car 0 first, as the race step notices a finished race, and
// runs that update.
inline void finish_race_now(Game& game) {
  float time = 30.0f;
  for (auto& player : game.race.state->players) {
    player.finished = true;
    player.race_time = time;
    player.lap_times = {time * 0.6f, time * 0.4f};
    time += 1.0f;
  }
  game.race.state->race_over = true;
  game.update(rallox_logic::game_step);
}

}  // namespace rallox::game::testing
