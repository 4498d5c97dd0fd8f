// The event loop on SDL's offscreen driver: events pushed into SDL's own queue come out as window
// events, gamepad events or close requests.

#include "hostrig_window/event_loop.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace hostrig_window {
namespace {

class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = EventLoop::create();
    ASSERT_TRUE(created) << created.error().message;
    loop.emplace(std::move(*created));
    auto made = active.create_window({"events", std::pair<std::uint32_t, std::uint32_t>{320, 200}, false});
    ASSERT_TRUE(made) << made.error().message;
    window = *made;
    active.next_pass();  // the window's own shown, exposed and focus events
  }
  void TearDown() override {
    window.reset();
    loop.reset();
  }

  WindowId id() const { return window->id(); }

  void push_key(SDL_Scancode scancode, bool pressed, bool repeat = false) {
    SDL_Event e{};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id();
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id();
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

  std::optional<EventLoop> loop;
  ActiveEventLoop active;
  std::shared_ptr<Window> window;
};

TEST_F(EventLoopTest, KeysCarryTheirStandardCodes) {
  struct Case {
    SDL_Scancode scancode;
    std::string_view code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_W, "KeyW"},
      {SDL_SCANCODE_P, "KeyP"},
      {SDL_SCANCODE_UP, "ArrowUp"},
      {SDL_SCANCODE_LEFT, "ArrowLeft"},
      {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
      {SDL_SCANCODE_RETURN, "Enter"},
      {SDL_SCANCODE_SPACE, "Space"},
      {SDL_SCANCODE_ESCAPE, "Escape"},
      {SDL_SCANCODE_TAB, "Tab"},
      {SDL_SCANCODE_BACKSPACE, "Backspace"},
      {SDL_SCANCODE_DELETE, "Delete"},
      {SDL_SCANCODE_PAGEUP, "PageUp"},
      {SDL_SCANCODE_PAGEDOWN, "PageDown"},
      {SDL_SCANCODE_LSHIFT, "ShiftLeft"},
      {SDL_SCANCODE_RSHIFT, "ShiftRight"},
      {SDL_SCANCODE_RCTRL, "ControlRight"},
      {SDL_SCANCODE_7, "Digit7"},
      {SDL_SCANCODE_F11, "F11"},
      {SDL_SCANCODE_MUTE, ""},
  };
  for (const auto& c : cases) {
    push_key(c.scancode, true);
    const auto pass = active.next_pass();
    ASSERT_EQ(pass.size(), 1u);
    EXPECT_EQ(pass[0].first, id());
    const auto* input = std::get_if<KeyboardInput>(&pass[0].second);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->code, c.code) << SDL_GetScancodeName(c.scancode);
  }
}

// The text a press typed arrives right behind it and becomes part of the press; a release types
// nothing, and text that follows no press is not a key event.
TEST_F(EventLoopTest, TypedTextJoinsItsPress) {
  push_key(SDL_SCANCODE_W, true);
  push_text("W");
  push_key(SDL_SCANCODE_W, true, true);
  push_text("W");
  push_key(SDL_SCANCODE_W, false);
  push_key(SDL_SCANCODE_LSHIFT, true);
  push_text("x");
  const auto pass = active.next_pass();
  const std::vector<std::pair<WindowId, WindowEvent>> expected = {
      {id(), KeyboardInput{"KeyW", true, false, "W"}},
      {id(), KeyboardInput{"KeyW", true, true, "W"}},
      {id(), KeyboardInput{"KeyW", false, false, ""}},
      {id(), KeyboardInput{"ShiftLeft", true, false, "x"}},
  };
  EXPECT_EQ(pass, expected);
}

TEST_F(EventLoopTest, MouseFocusResizeAndCloseBecomeWindowEvents) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = id();
  motion.motion.x = 12;
  motion.motion.y = 34;
  push(motion);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.windowID = id();
  button.button.button = SDL_BUTTON_RIGHT;
  push(button);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = id();
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  push(close);
  SDL_Event focus = close;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(focus);
  SDL_SetWindowSize(window->sdl_window(), 400, 300);

  const auto pass = active.next_pass();
  std::vector<std::pair<WindowId, WindowEvent>> expected = {
      {id(), CursorMoved{12, 34}},
      {id(), MouseInput{MouseButton::Right, true}},
      {id(), CloseRequested{}},
      {id(), Focused{false}},
  };
  const auto [width, height] = window->inner_size();
  if (width == 400) expected.push_back({id(), Resized{400, 300}});
  EXPECT_EQ(pass, expected);
}

// Redraws come at the end of the pass, once per window however often they were asked for.
TEST_F(EventLoopTest, RequestedRedrawsEndTheNextPass) {
  active.request_redraw(id());
  active.request_redraw(id());
  push_key(SDL_SCANCODE_A, true);
  const auto pass = active.next_pass();
  ASSERT_EQ(pass.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<KeyboardInput>(pass[0].second));
  EXPECT_EQ(pass[1], (std::pair<WindowId, WindowEvent>{id(), RedrawRequested{}}));
  EXPECT_TRUE(active.next_pass().empty());
}

// Controller events wait in the gamepad queue until drained; the queue keeps the newest ones.
TEST_F(EventLoopTest, ControllerEventsGoToTheGamepadQueue) {
  SDL_Event press{};
  press.type = SDL_CONTROLLERBUTTONDOWN;
  press.cbutton.which = 3;
  press.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  push(press);
  SDL_Event axis{};
  axis.type = SDL_CONTROLLERAXISMOTION;
  axis.caxis.which = 3;
  axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
  axis.caxis.value = -20000;
  push(axis);
  EXPECT_TRUE(active.next_pass().empty());
  const std::vector<GamepadEvent> expected = {
      {GamepadEvent::Kind::ButtonDown, 3, SDL_CONTROLLER_BUTTON_A, 0},
      {GamepadEvent::Kind::AxisMotion, 3, SDL_CONTROLLER_AXIS_LEFTX, -20000},
  };
  EXPECT_EQ(active.take_gamepad_events(), expected);
  EXPECT_TRUE(active.take_gamepad_events().empty());

  for (std::size_t i = 0; i < ActiveEventLoop::gamepad_queue_limit + 5; ++i)
    active.queue_gamepad_event({GamepadEvent::Kind::ButtonUp, std::int32_t(i), 0, 0});
  const auto kept = active.take_gamepad_events();
  ASSERT_EQ(kept.size(), ActiveEventLoop::gamepad_queue_limit);
  EXPECT_EQ(kept.front().which, 5);
}

// SIGTERM and SIGINT reach the loop as a quit, which asks every open window to close; with no
// window left the loop ends.
TEST_F(EventLoopTest, TerminationSignalsAskEveryWindowToClose) {
  for (int signal : {SIGTERM, SIGINT}) {
    std::raise(signal);
    const auto pass = active.next_pass();
    ASSERT_EQ(pass.size(), 1u) << signal;
    EXPECT_EQ(pass[0], (std::pair<WindowId, WindowEvent>{id(), CloseRequested{}}));
    EXPECT_FALSE(active.exiting());
  }
  window.reset();
  std::raise(SIGTERM);
  EXPECT_TRUE(active.next_pass().empty());
  EXPECT_TRUE(active.exiting());
}

}  // namespace
}  // namespace hostrig_window

namespace hostrig_window {
namespace {

// The loop resumes its handler once, then runs passes, each ending with about_to_wait, until the
// handler asks it to exit.
TEST(EventLoopRun, ResumesOnceThenRunsPassesUntilExit) {
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop) << loop.error().message;
  struct Handler {
    std::vector<std::string> calls;
    void resumed(ActiveEventLoop&) { calls.push_back("resumed"); }
    void window_event(ActiveEventLoop&, WindowId, const WindowEvent&) { calls.push_back("event"); }
    void about_to_wait(ActiveEventLoop& active) {
      calls.push_back("wait");
      if (calls.size() == 4) active.exit();
    }
  } handler;
  loop->run(handler);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"resumed", "wait", "wait", "wait"}));
}

}  // namespace
}  // namespace hostrig_window
