#pragma once
// Child processes for the program's tests: the program itself with its output captured, and a
// private Xvfb server to open its windows on.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace rallox::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls the condition until it holds or the deadline passes.
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

inline std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  return text;
}

// A child process with its standard output and error captured; killed when the test gives up on
// it or ends.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (!environment.contains(name) && name != "DISPLAY" && name != "SDL_VIDEODRIVER") env_text.push_back(entry);
    }
    for (const auto& [name, value] : environment) env_text.push_back(name + "=" + value);
    std::vector<char*> envp, args;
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
      if (getppid() != parent) _exit(127);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      dup2(out[1], 1);
      dup2(err[1], 2);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Process() {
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
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = status;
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

// A private Xvfb server for one test.
class XServer {
 public:
  XServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string displayfd = std::to_string(fds[1]);
    server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", displayfd, "-screen", "0", "1600x900x24",
                                             "-nolisten", "tcp"},
                    std::map<std::string, std::string>{});
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_name_ = ":" + number;
  }
  ~XServer() {
    if (server_ && server_->pid() > 0) {
      kill(server_->pid(), SIGTERM);
      server_->wait_for_end(10s);
    }
  }
  const std::string& name() const { return display_name_; }

 private:
  std::optional<Process> server_;
  std::string display_name_;
};

}  // namespace rallox::testing
