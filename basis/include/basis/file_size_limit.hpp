#pragma once

// Test support: lowers the process's file size limit for its lifetime, so that a write past it
// fails with "File too large" in the middle of writing, as on a full disk, also for root (whom
// no permission stops). SIGXFSZ is ignored meanwhile so the write fails instead of ending the
// process.

#include <csignal>

#include <sys/resource.h>

namespace basis::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*saved_signal_)(int) = SIG_DFL;
};

}  // namespace basis::testing
