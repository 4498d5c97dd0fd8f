// The start closure's window set-up on SDL's offscreen driver.

#include "app/entry.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace rallox {
namespace {

// Opens the game's window through `create_windows` without a visible display and checks the SDL
// window, the surface configuration and the canvas against each other. `SetUp` makes the event
// loop first, then each test passes `active` to the call and reads from it afterwards whether an
// exit was requested.
class CreateWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver must be chosen before the event loop is created, since SDL reads this variable
    // when its video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto created = hostrig_window::EventLoop::create();
    ASSERT_TRUE(created) << created.error().message;
    loop.emplace(std::move(*created));
  }
  // The environment belongs to the whole process, so the variable goes here, where it is removed
  // even after a failed assertion.
  void TearDown() override { unsetenv("GPU_SURFACE_FORMATS"); }

  std::optional<hostrig_window::EventLoop> loop;
  hostrig_window::ActiveEventLoop active;
};

TEST_F(CreateWindows, OpensTheRalloxWindowWithACanvasOfItsSize) {
  GameWindows windows = create_windows(active, window_attributes(false));
  // An assertion, not an expectation: `begin()` of an empty map must not be dereferenced.
  ASSERT_EQ(windows.size(), 1u);
  auto& [id, entry] = *windows.begin();
  SDL_Window* window = entry.data.window->sdl_window();
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Rallox");
  // SDL's desktop fullscreen flag contains this bit too, so zero rules out both fullscreen modes.
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(entry.data.config.width, 1280u);
  EXPECT_EQ(entry.data.config.height, 720u);
  EXPECT_EQ(entry.canvas.width(), 1280u);
  EXPECT_EQ(entry.canvas.height(), 720u);
  EXPECT_EQ(entry.canvas.device_px_ratio(), 1.0f);
  EXPECT_FALSE(active.exiting());
}

// A fullscreen window takes the display's size and may never report a resize: the canvas starts
// at the surface's size, not at the requested 1280 × 720.
TEST_F(CreateWindows, FullscreenCanvasStartsAtTheSurfaceSize) {
  GameWindows windows = create_windows(active, window_attributes(true));
  ASSERT_EQ(windows.size(), 1u);
  auto& [id, entry] = *windows.begin();
  EXPECT_NE(SDL_GetWindowFlags(entry.data.window->sdl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  const auto [width, height] = entry.data.window->inner_size();
  EXPECT_EQ(entry.data.config.width, width);
  EXPECT_EQ(entry.data.config.height, height);
  EXPECT_EQ(entry.canvas.width(), width);
  EXPECT_EQ(entry.canvas.height(), height);
  // At exactly 1280 × 720 the checks above pass but cannot tell the surface's size from the
  // requested one.
  if (width == 1280 && height == 720) GTEST_SKIP() << "the display is as large as the window";
}

TEST_F(CreateWindows, FailedSetUpPrintsItsLineAndAsksTheLoopToExit) {
  setenv("GPU_SURFACE_FORMATS", "", 1);
  ::testing::internal::CaptureStderr();
  GameWindows windows = create_windows(active, window_attributes(false));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(windows.empty());
  EXPECT_TRUE(active.exiting());
  EXPECT_EQ(printed, "Failed to set up window: surface is not supported by the adapter\n");
}

}  // namespace
}  // namespace rallox
