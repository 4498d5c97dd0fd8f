#pragma once
// The window and event-loop facility on SDL2: one event loop per program, its windows, and the
// loop that delivers each pass's window events (the requested redraws last) before it tells the
// handler that it is about to wait.
//
//   EventLoop::create ──► EventLoop::run(handler)
//                           handler.resumed(active)                       once, before any event
//                           repeat until active.exit() was called:
//                             handler.window_event(active, id, event)     each event of the pass
//                             handler.about_to_wait(active)               once per pass
//
// A termination signal (SIGTERM, SIGINT) reaches the loop as a close request to every window, and
// ends it at once when there is no window.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostrig_window/event.hpp"

struct SDL_Window;
union SDL_Event;

namespace hostrig_window {

// A failure of the window facility; the message is its display text.
struct Error {
  std::string message;
};

struct WindowAttributes {
  std::string title;
  // Physical pixels; none leaves the size to the facility.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> inner_size;
  // Borderless fullscreen on whichever monitor the window system chooses.
  bool borderless_fullscreen = false;
};

class ActiveEventLoop;

// An open window: resizable, decorated and shown, made for OpenGL drawing. Closed when the last
// shared handle goes.
class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowId id() const { return id_; }
  SDL_Window* sdl_window() const { return window_; }
  // The drawable size in physical pixels.
  std::pair<std::uint32_t, std::uint32_t> inner_size() const;
  // Borderless fullscreen on the window's current monitor, or windowed.
  void set_borderless_fullscreen(bool on);

 private:
  friend class ActiveEventLoop;
  Window(SDL_Window* window, WindowId id) : window_(window), id_(id) {}
  SDL_Window* window_;
  WindowId id_;
};

// The running loop as its handlers see it. It can be made without a window library for tests of
// handlers: everything but create_window works on its own.
class ActiveEventLoop {
 public:
  // Beyond this many undrained controller events the oldest are dropped, so an application that
  // does not drain the queue (no frames while the window is hidden) cannot make it grow without end.
  static constexpr std::size_t gamepad_queue_limit = 1024;

  ActiveEventLoop() = default;
  ActiveEventLoop(const ActiveEventLoop&) = delete;
  ActiveEventLoop& operator=(const ActiveEventLoop&) = delete;

  // Ends the loop after the event being handled.
  void exit() { exiting_ = true; }
  bool exiting() const { return exiting_; }

  // Creates and shows a window for OpenGL drawing (see gpu::prepare_window_attributes).
  std::expected<std::shared_ptr<Window>, Error> create_window(const WindowAttributes& attributes);

  // The window gets a redraw event in the next pass (once, however often it is asked).
  void request_redraw(WindowId id);
  const std::vector<WindowId>& redraw_requests() const { return redraw_requests_; }

  // Every controller event since the last call, oldest first.
  std::vector<GamepadEvent> take_gamepad_events();
  void queue_gamepad_event(const GamepadEvent& event);

  // One pass: everything the window library has queued, without waiting, turned into window
  // events, with the redraws requested since the previous pass at the end. Controller events go
  // to the gamepad queue instead.
  std::vector<std::pair<WindowId, WindowEvent>> next_pass();

 private:
  using Pass = std::vector<std::pair<WindowId, WindowEvent>>;
  void translate(const SDL_Event& event, const SDL_Event* next, Pass& out, bool& next_consumed);
  void close_every_window(Pass& out);

  bool exiting_ = false;
  std::vector<WindowId> redraw_requests_;
  std::deque<GamepadEvent> gamepad_events_;
  std::vector<WindowId> created_;  // ids of the windows made through this loop, open or closed
};

class EventLoop {
 public:
  // Starts the window facility; fails when it has no usable video driver.
  static std::expected<EventLoop, Error> create();
  ~EventLoop();
  EventLoop(EventLoop&& other) noexcept;
  EventLoop& operator=(EventLoop&&) = delete;
  EventLoop(const EventLoop&) = delete;

  template <class Handler>
  void run(Handler& handler) {
    ActiveEventLoop& active = *active_;
    handler.resumed(active);
    while (!active.exiting()) {
      for (auto& [id, event] : active.next_pass()) {
        handler.window_event(active, id, event);
        if (active.exiting()) return;
      }
      handler.about_to_wait(active);
    }
  }

 private:
  EventLoop();

  std::unique_ptr<ActiveEventLoop> active_;
};

}  // namespace hostrig_window
