// The program run as a player would run it: its lines on standard error, nothing on standard
// output, its window on an X display, and how it ends.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <stb_image_write.h>

#include "child_process.hpp"
#include "x_display.hpp"

namespace {

using namespace std::chrono_literals;
using rallox::testing::Process;
using rallox::testing::wait_until;
using rallox::testing::XServer;

// The tests compare the whole of standard error with this line, so one extra warning from the
// program fails them.
const std::string start_line = "[rallox] starting, 1280\u00d7720\n";

// The game reads its profile at start: the program runs on a data folder of its own, never the
// user's.
std::string data_home() {
  // The process id in the name keeps two test programs running at the same time out of each
  // other's folder.
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("rallox-program-test-" + std::to_string(getpid()));
    Folder() { std::filesystem::create_directories(path); }
    // Runs when the test process exits. The overload with an error code is used because an
    // exception leaving a destructor would end the process.
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  // Made by the first call and shared by the later ones, so the programs started by this test
  // process see the same data folder one after another.
  static const Folder folder;
  return folder.path.string();
}

// emplace leaves a key that is already there alone, so a value the caller passes in wins over the
// defaults set here.
std::map<std::string, std::string> offscreen(std::map<std::string, std::string> more = {}) {
  more.emplace("XDG_DATA_HOME", data_home());
  more.emplace("SDL_VIDEODRIVER", "offscreen");
  more.emplace("SDL_AUDIODRIVER", "dummy");
  return more;
}

TEST(Program, EndsOnATerminationSignal) {
  for (int signal : {SIGTERM, SIGINT}) {
    Process program({RALLOX_PROGRAM}, offscreen());
    ASSERT_GT(program.pid(), 0);
    // A signal sent before the program has its handlers would kill it by the default action, and
    // the exit status would not be 0. The second condition ends the wait early when the program
    // has already died, which the next line then reports.
    ASSERT_TRUE(wait_until([&] { return program.catches_termination_signals() || !program.running(); }));
    ASSERT_TRUE(program.running()) << program.err();
    kill(program.pid(), signal);
    ASSERT_TRUE(program.wait_for_end());
    EXPECT_EQ(program.exit_status(), 0) << strsignal(signal) << "\n" << program.err();
    EXPECT_EQ(program.err(), start_line);
    EXPECT_EQ(program.out(), "");
  }
}

TEST(Program, WithoutAVideoDriverTheEventLoopFails) {
  Process program({RALLOX_PROGRAM}, {{"SDL_VIDEODRIVER", "nonexistent"}});
  ASSERT_TRUE(program.wait_for_end());
  EXPECT_EQ(program.exit_status(), 1);
  const std::string failure = "[rallox] failed to create event loop: ";
  // rfind from position 0 can match at the start and nowhere else, so this is a prefix test.
  ASSERT_EQ(program.err().rfind(start_line + failure, 0), 0u) << program.err();
  // The 1 stands for the closing newline: at least one character of the reason must come between
  // the prefix and it.
  EXPECT_GT(program.err().size(), start_line.size() + failure.size() + 1);
  // The first newline after the start line is also the last character, so exactly one line follows
  // the start line.
  EXPECT_EQ(program.err().find('\n', start_line.size()), program.err().size() - 1) << program.err();
  EXPECT_EQ(program.out(), "");
}

// Unlike the failed event loop above, which gives status 1, a window that cannot be set up ends
// the program with status 0. The message on standard error is what tells it from a normal end.
TEST(Program, GpuWithoutSurfaceFormatsEndsAfterTheSetUpLine) {
  Process program({RALLOX_PROGRAM}, offscreen({{"GPU_SURFACE_FORMATS", ""}}));
  ASSERT_TRUE(program.wait_for_end());
  EXPECT_EQ(program.exit_status(), 0);
  EXPECT_EQ(program.err(), start_line + "Failed to set up window: surface is not supported by the adapter\n");
  EXPECT_EQ(program.out(), "");
}

// ---- on an X display ----

class ProgramOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server.name().empty()) GTEST_SKIP() << "no Xvfb (package xvfb)";
    ASSERT_TRUE(display.open(server.name()));
    // offscreen() is not used here: it would choose the offscreen video driver, and no window
    // would appear on the X display.
    program.emplace(std::vector<std::string>{RALLOX_PROGRAM},
                    std::map<std::string, std::string>{
                        {"DISPLAY", server.name()}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_DATA_HOME", data_home()}});
    // The lambda stores the id in the member as it polls. It also stops when the program ends, and
    // the check for 0 below then shows what the program printed.
    ASSERT_TRUE(wait_until([&] { return (window = display.find_window("Rallox")) != 0 || !program->running(); }))
        << "no window";
    ASSERT_NE(window, 0u) << program->err();
  }
  // Ends the program while the display and the server still exist. After a skipped SetUp there is
  // no program, and reset() does nothing.
  void TearDown() override { program.reset(); }

  // Members are destroyed in reverse order, so the server has to stay above the connection that
  // uses it.
  XServer server;
  rallox::testing::XDisplay display;
  std::optional<Process> program;
  std::uint64_t window = 0;
};

// Mean colour of a square of the shot.
std::array<double, 3> mean_colour(const rallox::testing::Shot& shot, int x0, int y0, int side) {
  // The square must lie within the shot, since at() does not check its coordinates.
  std::array<double, 3> sum{};
  for (int y = y0; y < y0 + side; ++y) {
    for (int x = x0; x < x0 + side; ++x) {
      const auto pixel = shot.at(x, y);
      for (int c = 0; c < 3; ++c) sum[c] += pixel[c];
    }
  }
  for (double& channel : sum) channel /= double(side) * side;
  return sum;
}

// The window is 1280 × 720 and shows the game's menu through the frame path: the dark blue
// backdrop of the menu, whose corners the post-process pass's vignette darkens.
TEST_F(ProgramOnX, ShowsItsFramesAndEndsOnACloseRequest) {
  rallox::testing::Shot shot;
  ASSERT_TRUE(wait_until([&] {
    shot = display.capture(window);
    // The width is tested first because an empty shot has no pixel to read. A pure black centre
    // counts as not drawn yet.
    return shot.width > 0 && shot.at(shot.width / 2, shot.height / 2) != std::array<int, 3>{0, 0, 0};
  })) << "nothing drawn";
  EXPECT_EQ(shot.width, 1280);
  EXPECT_EQ(shot.height, 720);
  std::filesystem::create_directories(RALLOX_SCREENSHOT_DIR);
  const std::string path = std::string(RALLOX_SCREENSHOT_DIR) + "/first_frames.png";
  stbi_write_png(path.c_str(), shot.width, shot.height, 3, shot.rgb.data(), shot.width * 3);
  // Covers 600 to 679 across and 320 to 399 down, around the middle of the window at (640, 360).
  const auto centre = mean_colour(shot, 600, 320, 80);
  const auto corner = mean_colour(shot, 0, 0, 40);
  EXPECT_GT(centre[2], centre[0]) << "a blue backdrop, see " << path;
  // The sum of three channels below 180 means an average below 60 of 255.
  EXPECT_LT(centre[0] + centre[1] + centre[2], 3 * 60.0) << "a dark backdrop, see " << path;
  EXPECT_LT(corner[0] + corner[1] + corner[2], 0.9 * (centre[0] + centre[1] + centre[2])) << "vignette, see " << path;

  display.request_close(window);
  ASSERT_TRUE(program->wait_for_end());
  EXPECT_EQ(program->exit_status(), 0) << program->err();
  EXPECT_EQ(program->err(), start_line);
  EXPECT_EQ(program->out(), "");
}

TEST_F(ProgramOnX, EndsOnSigint) {
  // A window on the display does not show that the handlers are in place, so this is waited for
  // separately.
  ASSERT_TRUE(wait_until([&] { return program->catches_termination_signals(); }));
  kill(program->pid(), SIGINT);
  ASSERT_TRUE(program->wait_for_end());
  EXPECT_EQ(program->exit_status(), 0) << program->err();
  EXPECT_EQ(program->err(), start_line);
}

}  // namespace
