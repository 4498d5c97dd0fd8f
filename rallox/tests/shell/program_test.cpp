// The program run as a player would run it: its lines on standard error, nothing on standard
// output, its window on an X display, and how it ends.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

#include "x_display.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The tests compare the whole of standard error with this line, newline included, so one more
// logged line makes them fail.
const std::string start_line = "[rallox] starting, 1280\u00d7720\n";

// Polls the condition until it holds or the deadline passes.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last try catches a condition that came true during the final sleep, and it means that even
  // a limit of zero tests once.
  return condition();
}

// Stops at end of file or on an error. End of file comes only when every write end of the pipe is
// closed, so calling this while the child runs would block.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  return text;
}

// A child process with its standard output and error captured; killed when the test gives up on
// it or ends.
class Process {
 public:
  // Runs argv[0] with the test's own environment, in which the given variables replace those of
  // the same name. The strings and pointer arrays are built before the fork, which leaves the
  // child only a few system calls to make before execve. pid() stays -1 when a pipe or the fork
  // fails.
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
    int out[2], err[2];
    // Close-on-exec keeps these descriptors out of other children, where a stray write end would
    // hold back end of file. dup2 does not copy the flag, so descriptors 1 and 2 survive execve.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      // The session's own display and video driver are dropped, so the program gets one only when
      // the test names it.
      if (!environment.contains(name) && name != "DISPLAY" && name != "SDL_VIDEODRIVER") env_text.push_back(entry);
    }
    for (const auto& [name, value] : environment) env_text.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    // envp points into these strings, so env_text must not grow or change from here on.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The child dies with the test, whatever ends it, and starts with the signal handling a
      // program started from a terminal has (a test runner may ignore SIGINT).
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // If the parent died before prctl took effect, no death signal would follow; a changed
      // parent id reveals that, and the child leaves by itself.
      if (getppid() != parent) _exit(127);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      // execve keeps the blocked-signal mask, so a signal blocked in the test runner would stay
      // blocked in the program.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      dup2(out[1], 1);
      dup2(err[1], 2);
      execve(args[0], args.data(), envp.data());
      // Reached only when execve fails. _exit skips the exit handlers and the buffered output
      // copied from the parent.
      _exit(127);
    }
    // The parent has to give up its write ends, or read_all would wait for an end of file that the
    // parent itself holds back.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Process() {
    // Once status_ is set the child has been collected and its pid may be in use again, so it must
    // not be signalled.
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  pid_t pid() const { return pid_; }
  bool running() { return pid_ > 0 && !finished(); }
  // Whether it has ended, collecting its status and output once it has.
  bool finished() {
    if (status_) return true;
    int status = 0;
    // WNOHANG makes waitpid return 0 at once while the child runs, so this can be polled.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = status;
    // The pipes are read only after the end, so a program's output has to fit in the pipe buffer,
    // and out() and err() are empty until then.
    out_text_ = read_all(out_);
    err_text_ = read_all(err_);
    return true;
  }
  bool wait_for_end(std::chrono::milliseconds limit = 30s) {
    return wait_until([&] { return finished(); }, limit);
  }
  // The exit status, or -1 when a signal ended it.
  int exit_status() const { return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1; }
  const std::string& out() const { return out_text_; }
  const std::string& err() const { return err_text_; }

  // SDL turns SIGTERM and SIGINT into a quit once it has its handlers in place.
  bool catches_termination_signals() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      // The mask is hexadecimal and signal n has bit n - 1. SIGINT (2) is bit 1 and SIGTERM (15)
      // is bit 14, so a mask ending in 4002 has both.
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      return (caught >> (SIGTERM - 1) & 1) && (caught >> (SIGINT - 1) & 1);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::optional<int> status_;
  std::string out_text_, err_text_;
};

// emplace leaves an existing key alone, so a driver given in more wins over these defaults.
std::map<std::string, std::string> offscreen(std::map<std::string, std::string> more = {}) {
  more.emplace("SDL_VIDEODRIVER", "offscreen");
  more.emplace("SDL_AUDIODRIVER", "dummy");
  return more;
}

TEST(Program, EndsOnATerminationSignal) {
  for (int signal : {SIGTERM, SIGINT}) {
    Process program({RALLOX_PROGRAM}, offscreen());
    ASSERT_GT(program.pid(), 0);
    // A signal sent before the handlers are in place would kill the program, and exit_status()
    // would be -1. The second condition ends the wait early if the program quits by itself.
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
  ASSERT_EQ(program.err().rfind(start_line + failure, 0), 0u) << program.err();
  // The extra 1 stands for the newline, so at least one character of explanation has to follow the
  // prefix.
  EXPECT_GT(program.err().size(), start_line.size() + failure.size() + 1);
  // The first newline after the start line has to be the last character, which makes the failure
  // exactly one line.
  EXPECT_EQ(program.err().find('\n', start_line.size()), program.err().size() - 1) << program.err();
  EXPECT_EQ(program.out(), "");
}

TEST(Program, GpuWithoutSurfaceFormatsEndsAfterTheSetUpLine) {
  Process program({RALLOX_PROGRAM}, offscreen({{"GPU_SURFACE_FORMATS", ""}}));
  ASSERT_TRUE(program.wait_for_end());
  // Unlike the missing video driver above, which ends with 1, this failure is reported and the
  // program still ends with 0.
  EXPECT_EQ(program.exit_status(), 0);
  EXPECT_EQ(program.err(), start_line + "Failed to set up window: surface is not supported by the adapter\n");
  EXPECT_EQ(program.out(), "");
}

// ---- on an X display ----

// A private Xvfb server for one test.
class XServer {
 public:
  // name() stays empty when Xvfb is not installed or gives no display number, and ProgramOnX then
  // skips its tests.
  XServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    // Plain pipe() without close-on-exec, because Xvfb has to inherit the write end: -displayfd
    // tells it which descriptor to write its chosen display number to.
    if (pipe(fds) != 0) return;
    const std::string displayfd = std::to_string(fds[1]);
    server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", displayfd, "-screen", "0", "1600x900x24",
                                             "-nolisten", "tcp"},
                    std::map<std::string, std::string>{});
    // With this copy closed, the read below sees end of file if Xvfb dies without answering,
    // instead of waiting forever.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_name_ = ":" + number;
  }
  ~XServer() {
    if (server_ && server_->pid() > 0) {
      // SIGTERM lets the server remove its lock file and socket, which the SIGKILL in ~Process
      // would not.
      kill(server_->pid(), SIGTERM);
      server_->wait_for_end(10s);
    }
  }
  const std::string& name() const { return display_name_; }

 private:
  std::optional<Process> server_;
  std::string display_name_;
};

class ProgramOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server.name().empty()) GTEST_SKIP() << "no Xvfb (package xvfb)";
    ASSERT_TRUE(display.open(server.name()));
    program.emplace(std::vector<std::string>{RALLOX_PROGRAM},
                    std::map<std::string, std::string>{{"DISPLAY", server.name()}, {"SDL_AUDIODRIVER", "dummy"}});
    // The assignment keeps the window that was found. The wait also ends when the program quits,
    // and the next assertion then shows its error text.
    ASSERT_TRUE(wait_until([&] { return (window = display.find_window("Rallox")) != 0 || !program->running(); }))
        << "no window";
    ASSERT_NE(window, 0u) << program->err();
  }
  void TearDown() override { program.reset(); }

  // Members are destroyed in reverse order, so the server, declared first, outlives the connection
  // and the program that use it.
  XServer server;
  rallox::testing::XDisplay display;
  std::optional<Process> program;
  std::uint64_t window = 0;
};

// The window is 1280 × 720 and shows the frame path's output: the backdrop colour through the
// post-process pass, whose vignette darkens the corners by about a quarter.
TEST_F(ProgramOnX, ShowsItsFramesAndEndsOnACloseRequest) {
  rallox::testing::Shot shot;
  // The window exists before its first frame is drawn, so a capture counts only once its centre is
  // no longer black.
  ASSERT_TRUE(wait_until([&] {
    shot = display.capture(window);
    return shot.width > 0 && shot.at(shot.width / 2, shot.height / 2) != std::array<int, 3>{0, 0, 0};
  })) << "nothing drawn";
  EXPECT_EQ(shot.width, 1280);
  EXPECT_EQ(shot.height, 720);
  std::filesystem::create_directories(RALLOX_SCREENSHOT_DIR);
  const std::string path = std::string(RALLOX_SCREENSHOT_DIR) + "/first_frames.png";
  // Saved before the colour checks, so the picture their messages point to exists when they fail.
  // The last argument is the row length in bytes, 1280 * 3 = 3840.
  stbi_write_png(path.c_str(), shot.width, shot.height, 3, shot.rgb.data(), shot.width * 3);
  const auto centre = shot.at(shot.width / 2, shot.height / 2);
  const auto corner = shot.at(0, 0);
  const std::array<int, 3> backdrop = {18, 22, 34};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(centre[c], backdrop[c], 2) << "centre channel " << c << ", see " << path;
    // For red, 18 * 0.75 = 13.5, so 12 to 15 pass.
    EXPECT_NEAR(corner[c], backdrop[c] * 0.75, 2) << "corner channel " << c << ", see " << path;
  }

  display.request_close(window);
  ASSERT_TRUE(program->wait_for_end());
  EXPECT_EQ(program->exit_status(), 0) << program->err();
  EXPECT_EQ(program->err(), start_line);
  EXPECT_EQ(program->out(), "");
}

TEST_F(ProgramOnX, EndsOnSigint) {
  // A window on the display does not show that the signal handlers are in place, so they are
  // waited for separately.
  ASSERT_TRUE(wait_until([&] { return program->catches_termination_signals(); }));
  kill(program->pid(), SIGINT);
  ASSERT_TRUE(program->wait_for_end());
  EXPECT_EQ(program->exit_status(), 0) << program->err();
  EXPECT_EQ(program->err(), start_line);
}

}  // namespace
