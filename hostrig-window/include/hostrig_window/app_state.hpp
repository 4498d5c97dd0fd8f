#pragma once
// The application shell: binds an application to the event loop. It owns the application for
// the whole run, makes the windows once through a start closure, runs one fixed update step per
// pass of the loop, and routes window events, redraws and presentation to the application.
//
//   resumed        the start closure makes the windows (once)
//   window_event   focus → keyboard gate; keys dropped while it is shut; resize → surface
//                  reconfigured; every kept event → App::input; redraw → App::render, App::present
//   about_to_wait  App::update with the fixed step, sleep the rest of the step, request redraws

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "hostrig/app.hpp"
#include "hostrig/keyboard_gate.hpp"
#include "hostrig/pacing.hpp"

#include "hostrig_window/event.hpp"
#include "hostrig_window/event_loop.hpp"
#include "hostrig_window/fwd.hpp"
#include "hostrig_window/windows.hpp"

namespace hostrig_window {

// Hands every window event that the shell keeps to the application, with the loop (to exit or
// make windows), the user context and the windows (to add, remove or resize them).
template <class App, class Canvas, class User, class Data>
concept WindowInput = requires(App& app, WindowId id, const WindowEvent& event, ActiveEventLoop& loop, User& user,
                               Windows<Canvas, Data>& windows) {
  app.input(id, event, loop, user, windows);
};

// Finishes a frame recorded on the canvas and shows it in the window.
template <class App, class Canvas, class Data>
concept Present = requires(App& app, Canvas& canvas, Data& data) {
  app.present(canvas, data);
};

template <class App, class Canvas, class User, class Data>
concept Application = hostrig::Update<App> && hostrig::Render<App, Canvas> && WindowInput<App, Canvas, User, Data> &&
    Present<App, Canvas, Data>;

// The user context of an application that needs none.
struct NoContext {};

template <class Canvas, class Data = WindowData>
using StartClosure = std::move_only_function<Windows<Canvas, Data>(ActiveEventLoop&)>;

template <class App, class Canvas, class User = NoContext, class Data = WindowData,
          hostrig::Clock Clock = hostrig::SteadyClock>
requires Application<App, Canvas, User, Data>
class AppState {
 public:
  AppState(std::unique_ptr<App> app, std::uint32_t updates_per_second, StartClosure<Canvas, Data> start,
           Clock clock = {}, User user = {})
      : app_(std::move(app)),
        clock_(std::move(clock)),
        pacing_(updates_per_second, clock_.now()),
        start_(std::move(start)),
        user_(std::move(user)) {}

  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The application and its GPU objects go before the windows they draw into.
  ~AppState() {
    app_.reset();
    windows_.reset();
  }

  void resumed(ActiveEventLoop& event_loop) {
    if (windows_ || !start_) return;
    auto start = std::exchange(start_, std::nullopt);
    windows_.emplace((*start)(event_loop));
    pacing_.restart(clock_.now());
  }

  void about_to_wait(ActiveEventLoop& event_loop) {
    if (!windows_) return;
    pacing_.step(*app_, clock_, [&] {
      for (auto& [id, entry] : *windows_) event_loop.request_redraw(id);
    });
  }

  void window_event(ActiveEventLoop& event_loop, WindowId id, const WindowEvent& event) {
    if (!windows_) return;
    if (const auto* focus = std::get_if<Focused>(&event)) keyboard_gate_.focus_changed(focus->gained, clock_.now());
    if (std::holds_alternative<KeyboardInput>(event) && keyboard_gate_.drops_keys_at(clock_.now())) return;
    if (const auto* resize = std::get_if<Resized>(&event)) {
      if (auto* entry = windows_->find(id)) entry->data.reconfigure(resize->width, resize->height);
    }
    app_->input(id, event, event_loop, user_, *windows_);
    if (std::holds_alternative<RedrawRequested>(event)) {
      if (auto* entry = windows_->find(id)) {
        app_->render(entry->canvas);
        app_->present(entry->canvas, entry->data);
      }
    }
  }

  App& app() { return *app_; }
  Clock& clock() { return clock_; }
  const hostrig::FixedStep& pacing() const { return pacing_; }
  const hostrig::KeyboardGate& keyboard_gate() const { return keyboard_gate_; }
  Windows<Canvas, Data>* windows() { return windows_ ? &*windows_ : nullptr; }

 private:
  std::unique_ptr<App> app_;
  Clock clock_;
  hostrig::FixedStep pacing_;
  hostrig::KeyboardGate keyboard_gate_;
  std::optional<StartClosure<Canvas, Data>> start_;
  std::optional<Windows<Canvas, Data>> windows_;
  User user_;
};

// Runs the event loop with the application until the loop ends, then drops the application and
// every window. An update rate of 0 stops the program.
template <class App, class Canvas, class User = NoContext>
requires Application<App, Canvas, User, WindowData>
void run(std::unique_ptr<App> app, EventLoop event_loop, std::uint32_t updates_per_second,
         StartClosure<Canvas, WindowData> start) {
  AppState<App, Canvas, User> state(std::move(app), updates_per_second, std::move(start));
  event_loop.run(state);
}

}  // namespace hostrig_window
