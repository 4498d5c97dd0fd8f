// Start-up from nothing to the first presented frame, on SDL's offscreen driver: the event loop,
// the window with its GPU bundle and canvas, and the first frame (recording, the post-process
// pass's creation with its shaders, drawing and presenting).

#include "app/entry.hpp"
#include "app/present.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Presents one frame and ends the loop.
struct FirstFrame {
  // A new FirstFrame is made in each iteration, so this cell starts out fresh and the pass's
  // creation counts towards every measured frame.
  rallox::PostProcessCell post_process;
  // Stays at the clock's epoch until a frame has been presented; the handler below tests for that
  // value to decide when to stop.
  Clock::time_point presented;

  void update(float) {}
  void render(rallox::GameCanvas& canvas) {
    canvas.clear_rect({0, 0}, {float(canvas.width()), float(canvas.height())}, {0.1f, 0.1f, 0.2f, 1});
  }
  void input(hostrig_window::WindowId, const hostrig_window::WindowEvent&, hostrig_window::ActiveEventLoop&,
             hostrig_window::NoContext&, rallox::GameWindows&) {}
  void present(rallox::GameCanvas& canvas, hostrig_window::WindowData& data) {
    rallox::present(post_process, rallox::game::Scene::Menu, rallox_profile::Weather::Day, canvas, data);
    presented = Clock::now();
  }
};

void BM_StartToFirstFrame(benchmark::State& state) {
  // The last argument 0 keeps a driver already set in the environment. This has to come before the
  // event loop is created.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  double loop_s = 0, window_s = 0, frame_s = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto event_loop = hostrig_window::EventLoop::create();
    if (!event_loop) {
      state.SkipWithError(event_loop.error().message.c_str());
      return;
    }
    const auto loop_made = Clock::now();
    Clock::time_point window_made;
    auto app = std::make_unique<FirstFrame>();
    // Taken before the move, which leaves `app` null; the handler and the sums below still need
    // the object.
    FirstFrame* first = app.get();
    hostrig_window::AppState<FirstFrame, rallox::GameCanvas> shell(
        std::move(app), 60, [&](hostrig_window::ActiveEventLoop& active) {
          auto windows = rallox::create_windows(active, rallox::window_attributes(false));
          // Stamped once the windows exist, which ends the window span and starts the first-frame
          // span.
          window_made = Clock::now();
          return windows;
        });
    struct Handler {
      hostrig_window::AppState<FirstFrame, rallox::GameCanvas>& shell;
      FirstFrame* app;
      void resumed(hostrig_window::ActiveEventLoop& a) { shell.resumed(a); }
      void about_to_wait(hostrig_window::ActiveEventLoop& a) { shell.about_to_wait(a); }
      void window_event(hostrig_window::ActiveEventLoop& a, hostrig_window::WindowId id,
                        const hostrig_window::WindowEvent& e) {
        shell.window_event(a, id, e);
        // Checked after the event is forwarded, so a frame presented while handling it ends the
        // loop at once.
        if (app->presented != Clock::time_point{}) a.exit();
      }
    } handler{shell, first};
    event_loop->run(handler);
    // The three spans join end to end, from `start` to `presented`; building the app and shell
    // counts towards the window span.
    loop_s += seconds_between(start, loop_made);
    window_s += seconds_between(loop_made, window_made);
    frame_s += seconds_between(window_made, first->presented);
  }
  // The counters are means per iteration: 0.25 s summed over 5 iterations gives 1000 * 0.25 / 5 =
  // 50 ms.
  const double n = double(state.iterations());
  state.counters["event_loop_ms"] = 1000 * loop_s / n;
  state.counters["window_ms"] = 1000 * window_s / n;
  state.counters["first_frame_ms"] = 1000 * frame_s / n;
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
