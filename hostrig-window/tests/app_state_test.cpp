#include "hostrig_window/app_state.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_clock.hpp"
#include "fake_gpu.hpp"

namespace hostrig_window {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using hostrig::testing::FakeClock;

using Data = BasicWindowData<FakeGpu>;

struct TestCanvas {
  int number = 0;
};

// Records what the shell asks of it, in order, in a log it shares with the test.
struct RecordingApp {
  std::shared_ptr<Log> log;
  std::vector<float> steps;
  std::vector<std::pair<WindowId, WindowEvent>> inputs;

  ~RecordingApp() { log->push_back("app"); }
  void update(float step) {
    steps.push_back(step);
    log->push_back("update");
  }
  void render(TestCanvas& canvas) { log->push_back("render " + std::to_string(canvas.number)); }
  void present(TestCanvas& canvas, Data& data) {
    log->push_back("present " + std::to_string(canvas.number) + " in " + std::to_string(data.window->id()));
  }
  void input(WindowId id, const WindowEvent& event, ActiveEventLoop&, NoContext&, Windows<TestCanvas, Data>&) {
    inputs.emplace_back(id, event);
    log->push_back("input");
  }
};

using State = AppState<RecordingApp, TestCanvas, NoContext, Data, FakeClock>;

Data make_data(WindowId id, const std::shared_ptr<Log>& log) {
  return Data(FakeDevice{{"device", log}}, FakeQueue{{"queue", log}}, {}, FakeSurface{{"surface", log}, {}},
              std::make_shared<FakeWindow>(FakeWindow{id, {"window", log}}));
}

struct Shell {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  int starts = 0;
  ActiveEventLoop loop;
  State state;

  explicit Shell(std::vector<WindowId> ids = {7})
      : state(std::make_unique<RecordingApp>(log), 60, [this, ids](ActiveEventLoop&) {
          ++starts;
          Windows<TestCanvas, Data> windows;
          for (WindowId id : ids) windows.insert(make_data(id, log), TestCanvas{int(id)});
          return windows;
        }) {}

  RecordingApp& app() { return state.app(); }
  FakeClock& clock() { return state.clock(); }
  Data& data(WindowId id) { return state.windows()->find(id)->data; }
};

KeyboardInput key(std::string_view code) { return KeyboardInput{code, true, false, ""}; }

TEST(AppState, NothingHappensBeforeTheWindowsExistAndTheyAreMadeOnce) {
  Shell shell;
  shell.state.window_event(shell.loop, 7, key("KeyW"));
  shell.state.about_to_wait(shell.loop);
  EXPECT_TRUE(shell.log->empty());
  EXPECT_EQ(shell.state.windows(), nullptr);

  shell.state.resumed(shell.loop);
  shell.state.resumed(shell.loop);
  EXPECT_EQ(shell.starts, 1);
  ASSERT_NE(shell.state.windows(), nullptr);
  EXPECT_EQ(shell.state.windows()->size(), 1u);
}

// Each pass updates once with the constant step and asks every window for a redraw; the redraw
// then renders and presents after the application has seen the event.
TEST(AppState, PassUpdatesThenRedrawsEveryWindow) {
  Shell shell({3, 9});
  shell.state.resumed(shell.loop);
  shell.state.about_to_wait(shell.loop);
  EXPECT_EQ(shell.app().steps, std::vector<float>{16666666.0f / 1e9f});
  auto requested = shell.loop.redraw_requests();
  std::sort(requested.begin(), requested.end());
  EXPECT_EQ(requested, (std::vector<WindowId>{3, 9}));

  shell.log->clear();
  shell.state.window_event(shell.loop, 9, RedrawRequested{});
  EXPECT_EQ(*shell.log, (Log{"input", "render 9", "present 9 in 9"}));

  // A window the application has removed still has its events passed on, but nothing is drawn.
  shell.log->clear();
  shell.state.windows()->erase(9);
  shell.state.window_event(shell.loop, 9, RedrawRequested{});
  EXPECT_EQ(*shell.log, (Log{"device", "queue", "surface", "window", "input"}));
}

// Set-up failed: the start closure gave no window, and updates go on without redraws.
TEST(AppState, UpdatesRunWithoutWindowsAfterAFailedSetUp) {
  Shell shell(std::vector<WindowId>{});
  shell.state.resumed(shell.loop);
  shell.state.about_to_wait(shell.loop);
  shell.state.about_to_wait(shell.loop);
  EXPECT_EQ(shell.app().steps.size(), 2u);
  EXPECT_TRUE(shell.loop.redraw_requests().empty());
}

TEST(AppState, KeysAreDroppedFor50MsAfterFocusGain) {
  Shell shell;
  shell.state.resumed(shell.loop);
  shell.state.window_event(shell.loop, 7, Focused{true});
  shell.clock().advance(30ms);
  shell.state.window_event(shell.loop, 7, key("KeyW"));
  shell.state.window_event(shell.loop, 7, CursorMoved{4, 5});
  shell.clock().advance(30ms);
  shell.state.window_event(shell.loop, 7, key("KeyS"));

  const std::vector<std::pair<WindowId, WindowEvent>> delivered = {
      {7, Focused{true}}, {7, CursorMoved{4, 5}}, {7, key("KeyS")}};
  EXPECT_EQ(shell.app().inputs, delivered);
}

// A minimised window reports 0 × 0: the surface is configured at 1 × 1 while the application is
// told the real size.
TEST(AppState, ResizeReconfiguresTheSurfaceAtLeastOneByOne) {
  Shell shell;
  shell.state.resumed(shell.loop);
  shell.state.window_event(shell.loop, 7, Resized{0, 0});
  shell.state.window_event(shell.loop, 7, Resized{1920, 1080});
  shell.state.window_event(shell.loop, 8, Resized{640, 480});  // no such window

  const auto& configured = shell.data(7).surface.configured;
  ASSERT_EQ(configured.size(), 2u);
  EXPECT_EQ(configured[0].width, 1u);
  EXPECT_EQ(configured[0].height, 1u);
  EXPECT_EQ(configured[1].width, 1920u);
  EXPECT_EQ(configured[1].height, 1080u);
  const std::vector<std::pair<WindowId, WindowEvent>> delivered = {
      {7, Resized{0, 0}}, {7, Resized{1920, 1080}}, {8, Resized{640, 480}}};
  EXPECT_EQ(shell.app().inputs, delivered);
}

// Closing is the application's business: the shell passes the request on and keeps the window.
TEST(AppState, CloseRequestOnlyReachesTheApplication) {
  Shell shell;
  shell.state.resumed(shell.loop);
  shell.state.window_event(shell.loop, 7, CloseRequested{});
  EXPECT_EQ(shell.app().inputs.size(), 1u);
  EXPECT_EQ(shell.state.windows()->size(), 1u);
  EXPECT_FALSE(shell.loop.exiting());
}

// The application and what it holds go first, then each window's GPU bundle, the window last.
TEST(AppState, DropsTheApplicationBeforeTheWindows) {
  auto log = std::make_shared<Log>();
  {
    Shell shell;
    log = shell.log;
    shell.state.resumed(shell.loop);
    shell.log->clear();
  }
  EXPECT_EQ(*log, (Log{"app", "device", "queue", "surface", "window"}));
}

}  // namespace
}  // namespace hostrig_window
