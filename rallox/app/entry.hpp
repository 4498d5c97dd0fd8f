#pragma once
// The program: the start line, the event loop, the application, and the shell that runs it in a
// window of 1280 × 720 pixels.
//
//   rallox::main(make_app)
//     start line on standard error
//     event loop               failure: "[rallox] failed to create event loop: …", status 1
//     make_app()               the application, before any window exists
//     rallox::start            the shell runs the application until the loop ends; on the first
//                              "resumed" it calls open_windows (window, GPU, canvas, and the
//                              window's real size told to the application)
//     status 0

#include <cstdint>
#include <expected>
#include <memory>
#include <utility>
#include <vector>

#include "hostrig_window/app_state.hpp"
#include "hostrig_window/event_loop.hpp"

#include "app/windows.hpp"

namespace rallox {

inline constexpr std::uint32_t window_width = 1280;
inline constexpr std::uint32_t window_height = 720;
inline constexpr std::uint32_t updates_per_second = 60;

template <class App>
concept GameApplication =
    hostrig_window::Application<App, GameCanvas, hostrig_window::NoContext, hostrig_window::WindowData>;

// What the program starts: the application and whether its window opens fullscreen.
template <class App>
struct Launch {
  std::unique_ptr<App> app;
  bool fullscreen = false;
};

// "[rallox] starting, 1280×720" on standard error.
void print_start_line();

// The event loop, or the failure line on standard error.
std::expected<hostrig_window::EventLoop, hostrig_window::Error> create_event_loop();

// Title "Rallox", 1280 × 720 physical pixels, borderless fullscreen when asked.
hostrig_window::WindowAttributes window_attributes(bool fullscreen);

// The start closure's work: the window with its GPU bundle and canvas. A failure is one line on
// standard error, asks the loop to exit and gives no window.
GameWindows create_windows(hostrig_window::ActiveEventLoop& event_loop,
                           const hostrig_window::WindowAttributes& attributes);

// The start closure's whole work for `app`: the windows of `create_windows`, each size told to
// the application as a resize. A window may open at another size than it asked for (fullscreen
// takes the display's) without ever reporting a resize, and the application lays out its
// pages and finds what the pointer is over by the size it was told.
template <GameApplication App>
GameWindows open_windows(App& app, hostrig_window::ActiveEventLoop& event_loop,
                         const hostrig_window::WindowAttributes& attributes) {
  GameWindows windows = create_windows(event_loop, attributes);
  std::vector<std::pair<hostrig_window::WindowId, hostrig_window::Resized>> sizes;
  for (auto& [id, entry] : windows)
    sizes.emplace_back(id, hostrig_window::Resized{entry.data.config.width, entry.data.config.height});
  hostrig_window::NoContext none;
  for (const auto& [id, size] : sizes) app.input(id, hostrig_window::WindowEvent{size}, event_loop, none, windows);
  return windows;
}

// Runs the application in the shell until the event loop ends; the application is gone when
// this returns.
template <GameApplication App>
void start(std::unique_ptr<App> app, hostrig_window::EventLoop event_loop, bool fullscreen) {
  // The shell owns the application from here until after its last window is gone.
  App& application = *app;
  hostrig_window::run<App, GameCanvas>(
      std::move(app), std::move(event_loop), updates_per_second,
      [&application, attributes = window_attributes(fullscreen)](hostrig_window::ActiveEventLoop& active) {
        return open_windows(application, active, attributes);
      });
}

// The whole program; `make_app` builds the application (and may take its time: no window is
// open yet) and returns a Launch. The exit status: 1 when there is no event loop, else 0.
template <GameApplication App, class MakeApp>
int main(MakeApp&& make_app) {
  print_start_line();
  auto event_loop = create_event_loop();
  if (!event_loop) return 1;
  Launch<App> launch = std::forward<MakeApp>(make_app)();
  start(std::move(launch.app), std::move(*event_loop), launch.fullscreen);
  return 0;
}

}  // namespace rallox
